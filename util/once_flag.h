/* Once-only flags of generated code: static flags of the library, shared by
 * every instance on every thread. They are read and claimed atomically, so
 * instances that cross the same limit at the same time on different threads
 * still issue its warning exactly once per loaded library. */
#ifndef UTIL_ONCE_FLAG_H
#define UTIL_ONCE_FLAG_H

/* Non-zero once the flag's warning was claimed. */
static inline int vnk_once_done(const int* flag) { return __atomic_load_n(flag, __ATOMIC_ACQUIRE); }
static inline int vnk_once_done(const unsigned char* flag) { return __atomic_load_n(flag, __ATOMIC_ACQUIRE); }

/* Sets the flag; 1 for the one caller that set it first, 0 for all others. */
static inline int vnk_once_claim(int* flag) { return __atomic_exchange_n(flag, 1, __ATOMIC_ACQ_REL) == 0; }
static inline int vnk_once_claim(unsigned char* flag) {
  return __atomic_exchange_n(flag, (unsigned char)1, __ATOMIC_ACQ_REL) == 0;
}

#endif

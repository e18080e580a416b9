/* What the runtime keeps per thread: the head of the thread's region pool,
 * the line layout of its log messages and the state of its temporary-name
 * digits. It lives in a block the unit allocates itself, behind a
 * thread-specific key, on the thread's first call: a thread for which that
 * memory is missing gets a failed call, where storage the loader allocates
 * on first use (thread_local in a loaded library) ends the process. */
#ifndef UTIL_THREAD_STATE_H
#define UTIL_THREAD_STATE_H

#include <stdint.h>

/* The number of log streams (SIM_LOG_MAX, checked where they are named). */
#define VNK_THREAD_LOG_STREAMS 42

struct MEMORY_POOL;

typedef struct VNK_THREAD_STATE {
  struct MEMORY_POOL* memoryPools; /* newest block of the thread's pool, NULL for none */
  int32_t level[VNK_THREAD_LOG_STREAMS];
  int32_t lastType[VNK_THREAD_LOG_STREAMS];
  int32_t lastStream;
  uint64_t randomState;
  /* every thread's state is listed, so unloading the library frees them */
  struct VNK_THREAD_STATE* next;
  struct VNK_THREAD_STATE* previous;
} VNK_THREAD_STATE;

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the calling thread's state when it has none. 1 when the thread has
 * its own state, 0 when the memory (or a key) for it is missing. */
int vnk_thread_state_ready(void);
/* The calling thread's state, made when needed. A thread whose state cannot
 * be made gets a zeroed process-wide spare, so runtime code never follows a
 * null pointer; the FMI layer refuses every call on such a thread first, so
 * no unit call works on the spare. */
VNK_THREAD_STATE* vnk_thread_state(void);

#ifdef __cplusplus
}

/* The thread's fields under their old names, so that the runtime reads and
 * writes them as the variables they were: memory_pools = block,
 * level[stream]++, lastStream == stream. */
struct VnkThreadPoolHead {
  operator struct MEMORY_POOL *() const { return vnk_thread_state()->memoryPools; }
  struct MEMORY_POOL* operator->() const {
    return vnk_thread_state()->memoryPools;
  }
  const VnkThreadPoolHead& operator=(struct MEMORY_POOL* head) const {
    vnk_thread_state()->memoryPools = head;
    return *this;
  }
};

struct VnkThreadLevels {
  int32_t& operator[](int stream) const { return vnk_thread_state()->level[stream]; }
};

struct VnkThreadLastTypes {
  int32_t& operator[](int stream) const { return vnk_thread_state()->lastType[stream]; }
};

struct VnkThreadLastStream {
  operator int32_t() const { return vnk_thread_state()->lastStream; }
  const VnkThreadLastStream& operator=(int32_t stream) const {
    vnk_thread_state()->lastStream = stream;
    return *this;
  }
};
#endif

#endif

/* The oldest C library a unit's library runs on: glibc 2.17.
 *
 * A library linked on a newer glibc binds each C library function to the
 * newest version of it, and the static libstdc++ and libgcc linked into the
 * unit ask for functions that came later still. The unit is linked with
 * -Wl,--wrap=<name> for each such name (UNIT_GLIBC_BASELINE_LINK_OPTIONS),
 * so that every reference to <name>, in our objects and in the archives
 * alike, lands on __wrap_<name> here, which calls the version every glibc
 * since 2.17 has, or does the work itself where no such version exists.
 *
 * Before glibc 2.34 the pthread functions below lived in libpthread.so.0,
 * which the unit therefore names as needed (an empty library in later
 * glibc). All definitions here are hidden, like the rest of the unit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fmi/glibc_baseline.h"

/* The versions of x86-64's first glibc release, present in every later one. */
#define OLDEST_VERSION(function, alias) __asm__(".symver " #alias ", " #function "@GLIBC_2.2.5")

int compat_pthread_once(pthread_once_t* once, void (*routine)(void));
OLDEST_VERSION(pthread_once, compat_pthread_once);
int compat_pthread_key_create(pthread_key_t* key, void (*destructor)(void*));
OLDEST_VERSION(pthread_key_create, compat_pthread_key_create);
int compat_pthread_key_delete(pthread_key_t key);
OLDEST_VERSION(pthread_key_delete, compat_pthread_key_delete);
void* compat_pthread_getspecific(pthread_key_t key);
OLDEST_VERSION(pthread_getspecific, compat_pthread_getspecific);
int compat_pthread_setspecific(pthread_key_t key, const void* value);
OLDEST_VERSION(pthread_setspecific, compat_pthread_setspecific);
/* Until glibc 2.33 stat and fstat were inline calls of these, with the
 * layout version as first argument; they are still the default versions
 * (binding them explicitly would also break the link against the
 * sanitizers' runtimes, which define them without a version). */
int __xstat(int layout, const char* path, struct stat* status);
int __fxstat(int layout, int fd, struct stat* status);
/* logf@GLIBC_2.2.5 goes through the older error handling first; see
 * __wrap_logf for where its results differ. */
float compat_logf(float x);
OLDEST_VERSION(logf, compat_logf);

/* struct stat's layout on x86-64 (_STAT_VER_LINUX of the older headers). */
enum { STAT_LAYOUT_X86_64 = 1 };

int __wrap_pthread_once(pthread_once_t* once, void (*routine)(void)) { return compat_pthread_once(once, routine); }

int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return compat_pthread_key_create(key, destructor);
}

/* libstdc++ and libgcc take the address of this name to tell whether the
 * process can have threads; every glibc the unit runs on has them. */
int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return compat_pthread_key_create(key, destructor);
}

int __wrap_pthread_key_delete(pthread_key_t key) { return compat_pthread_key_delete(key); }

void* __wrap_pthread_getspecific(pthread_key_t key) { return compat_pthread_getspecific(key); }

int __wrap_pthread_setspecific(pthread_key_t key, const void* value) { return compat_pthread_setspecific(key, value); }

int __wrap_stat(const char* path, struct stat* status) { return __xstat(STAT_LAYOUT_X86_64, path, status); }

int __wrap_fstat(int fd, struct stat* status) { return __fxstat(STAT_LAYOUT_X86_64, fd, status); }

/* Since glibc 2.27 both versions compute with the same code. For a
 * negative argument the older one returns a positive NaN, the default one
 * the negative NaN of 0/0; both raise FE_INVALID and set EDOM. The
 * default's result is kept; every other argument gives the same result,
 * flags and errno. The test is a quiet comparison, so that a quiet NaN
 * raises no flag. (A glibc before 2.27 has older code, which may differ in
 * the last bit; the only caller is LAPACK's iparmq, which rounds the ratio
 * of two logarithms to an integer and which the units' solves never reach.) */
float __wrap_logf(float x) {
  if (isless(x, 0.0f)) {
    errno = EDOM;
    return (x - x) / (x - x);
  }
  return compat_logf(x);
}

/* glibc 2.32 tells libstdc++ through this flag that the process has no
 * second thread yet, so that it may skip atomic operations. Never claiming
 * so keeps them always: the same results, taken the safe way. */
char __wrap___libc_single_threaded = 0;

/* The static unwinder of libgcc asks _dl_find_object (glibc 2.35) for the
 * exception-handling data of the object holding an address. This finds the
 * same through dl_iterate_phdr: the object whose mapping holds the address,
 * the bounds of that mapping as the loader sets them, and its
 * PT_GNU_EH_FRAME segment. No link map is given (the unwinder reads none). */
struct object_search {
  uintptr_t address;
  uintptr_t page_size;
  struct dl_find_object* result;
};

static int find_object_holding(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct object_search* search = (struct object_search*)data;
  uintptr_t start = UINTPTR_MAX, end = 0;
  void* eh_frame = NULL;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
    if (segment->p_type == PT_LOAD) {
      uintptr_t segment_start = (info->dlpi_addr + segment->p_vaddr) & ~(search->page_size - 1);
      uintptr_t segment_end = info->dlpi_addr + segment->p_vaddr + segment->p_memsz;
      if (segment_start < start) start = segment_start;
      if (segment_end > end) end = segment_end;
    } else if (segment->p_type == PT_GNU_EH_FRAME) {
      eh_frame = (void*)(info->dlpi_addr + segment->p_vaddr);
    }
  }
  if (search->address < start || search->address >= end) return 0;
  struct dl_find_object* result = search->result;
  result->dlfo_flags = 0;
  result->dlfo_map_start = (void*)start;
  result->dlfo_map_end = (void*)end;
  result->dlfo_link_map = NULL;
  result->dlfo_eh_frame = eh_frame;
  return 1;
}

int __wrap__dl_find_object(void* address, struct dl_find_object* result) {
  struct object_search search = {(uintptr_t)address, (uintptr_t)getpagesize(), result};
  return dl_iterate_phdr(find_object_holding, &search) ? 0 : -1;
}

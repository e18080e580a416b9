/* Region pool: a chain of large zeroed blocks from which short-lived data is
 * cut by advancing a fill mark; released block-wise, never per request.
 * Each thread has its own chain, so one thread's release never frees what
 * another thread's call uses. */
#ifndef UTIL_MEMORY_POOL_H
#define UTIL_MEMORY_POOL_H

#include <stddef.h>
#include <stdint.h>

#include "util/thread_state.h"
#include "util/vnk_gc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MEMORY_POOL {
  void* memory;                 /* the block's zeroed storage */
  uint64_t used;                /* bytes handed out, a multiple of 8 */
  uint64_t size;                /* capacity in bytes */
  struct MEMORY_POOL* previous; /* next older block, NULL for the oldest */
  /* 1 when memory is a private mapping of fresh pages (released with
   * munmap), 0 when it came from the allocation table's zeroed slot. */
  unsigned char freshPages;
} MEMORY_POOL;

/* 1 when blocks are private mappings of fresh pages (with the table's own
 * zeroed slot in force). Under AddressSanitizer they stay with the
 * allocation table, so that its allocator keeps seeing and checking them
 * (and its quarantine of freed memory keeps the share it had). */
#if defined(__unix__) && !defined(__SANITIZE_ADDRESS__)
#define VNK_POOL_FRESH_PAGES 1
#else
#define VNK_POOL_FRESH_PAGES 0
#endif

/* Size of a fresh pool's first block. */
#define VNK_POOL_FIRST_BLOCK_SIZE ((uint64_t)2097152)

/* Newest block (head) of the calling thread's pool, NULL when the thread has
 * none. */
extern const VnkThreadPoolHead memory_pools;

/* Creates a new 2 MiB head when the calling thread has no pool; an existing
 * pool is kept (so a second instantiation never drops blocks a live instance
 * uses). When the memory for it is missing, memory_pools stays NULL: nothing
 * is raised. Every function below works on the calling thread's pool. */
void pool_init(void);
/* n bytes (raised to a multiple of 8) of zeroed pool memory. Requests that
 * cannot be satisfied (size overflow, no memory) end in qrl_do_out_of_memory. */
void* pool_malloc(size_t n);
/* Frees every block behind the head; returns 0. When the head is larger
 * than VNK_POOL_RESET_THRESHOLD its fill mark is also reset to 0, so that
 * repeated calls settle on one block of bounded size instead of opening ever
 * larger ones (safe because nothing cut from the pool outlives the FMI call
 * that ends with this release). */
int pool_free_extra_list(void);
/* Frees every block of the calling thread's pool; the next pool_malloc on
 * that thread starts a new pool. A thread's pool is also freed when the
 * thread ends, and every pool when the library is unloaded. */
void free_memory_pool(void);
/* calloc of one element of n bytes. */
void* malloc_zero(size_t n);

#define VNK_POOL_RESET_THRESHOLD VNK_POOL_FIRST_BLOCK_SIZE

/* Number of blocks and bytes held (for diagnostics and tests). */
size_t pool_block_count(void);
uint64_t pool_total_size(void);

/* Typed array allocators of generated code (count n; n < 0 or a byte count
 * that does not fit is refused as out of memory). */
double* real_alloc(int n);
int64_t* integer_alloc(int n);
signed char* boolean_alloc(int n);
void** string_alloc(int n);
size_t* size_alloc(int n);
int64_t* index_alloc(int n);
void* generic_alloc(int n, size_t itemSize);

#ifdef __cplusplus
}
#endif

#endif

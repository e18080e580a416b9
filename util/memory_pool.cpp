/* Region pool and the typed array allocators on top of the allocation table. */
#include "util/memory_pool.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "util/vnk_error.h"

extern "C" {

MEMORY_POOL* memory_pools = NULL;
static pthread_mutex_t memory_pool_mutex = PTHREAD_MUTEX_INITIALIZER;

void* malloc_zero(size_t n) { return calloc(1, n); }

/* New block record with zeroed storage, or NULL when either allocation fails. */
static MEMORY_POOL* new_block(uint64_t size, MEMORY_POOL* previous) {
  if (size > (uint64_t)SIZE_MAX) {
    return NULL;
  }
  MEMORY_POOL* block = (MEMORY_POOL*)vnk_alloc_interface.alloc_zeroed_persistent(sizeof *block);
  if (block == NULL) {
    return NULL;
  }
  block->memory = vnk_alloc_interface.alloc_zeroed_persistent((size_t)size);
  if (block->memory == NULL) {
    vnk_alloc_interface.free_persistent(block);
    return NULL;
  }
  block->used = 0;
  block->size = size;
  block->previous = previous;
  return block;
}

void pool_init(void) {
  /* A live pool may hold data of another instance of this library. */
  if (memory_pools != NULL) {
    return;
  }
  /* No out-of-memory assertion here: before an instance exists there is no
   * recovery point for it. The caller finds memory_pools still null. */
  memory_pools = new_block(VNK_POOL_FIRST_BLOCK_SIZE, NULL);
}

/* Smallest power of two >= n; 0 when that does not fit in 64 bits. */
static uint64_t next_power_of_two(uint64_t n) {
  uint64_t p = 1;
  while (p < n) {
    if (p > UINT64_MAX / 2) {
      return 0;
    }
    p <<= 1;
  }
  return p;
}

void* pool_malloc(size_t n) {
  /* requests within 8 bytes of the address space wrap when rounded up */
  if ((uint64_t)n > UINT64_MAX - 7) {
    qrl_do_out_of_memory();
  }
  uint64_t len = ((uint64_t)n + 7) & ~(uint64_t)7;

  pthread_mutex_lock(&memory_pool_mutex);
  if (memory_pools == NULL) {
    memory_pools = new_block(VNK_POOL_FIRST_BLOCK_SIZE, NULL);
    if (memory_pools == NULL) {
      pthread_mutex_unlock(&memory_pool_mutex);
      qrl_do_out_of_memory();
    }
  }
  if (memory_pools->size - memory_pools->used < len) {
    uint64_t grown = (3 * memory_pools->size) / 2;
    uint64_t size = 0;
    if (len <= UINT64_MAX - grown) {
      size = next_power_of_two(grown + len);
    }
    MEMORY_POOL* block = size != 0 ? new_block(size, memory_pools) : NULL;
    if (block == NULL) {
      pthread_mutex_unlock(&memory_pool_mutex);
      qrl_do_out_of_memory();
    }
    memory_pools = block;
  }
  void* result = (char*)memory_pools->memory + memory_pools->used;
  memory_pools->used += len;
  pthread_mutex_unlock(&memory_pool_mutex);
  memset(result, 0, (size_t)len);
  return result;
}

static void free_chain(MEMORY_POOL* block) {
  while (block != NULL) {
    MEMORY_POOL* previous = block->previous;
    vnk_alloc_interface.free_persistent(block->memory);
    vnk_alloc_interface.free_persistent(block);
    block = previous;
  }
}

int pool_free_extra_list(void) {
  if (memory_pools == NULL) {
    return 0;
  }
  free_chain(memory_pools->previous);
  memory_pools->previous = NULL;
  /* Once the head has grown past the first block size, start it over: the
   * head would otherwise fill across calls and be replaced by ever larger
   * blocks. Nothing cut from the pool is used after the call that ends with
   * this release. */
  if (memory_pools->size > VNK_POOL_RESET_THRESHOLD) {
    memory_pools->used = 0;
  }
  return 0;
}

void free_memory_pool(void) {
  if (memory_pools == NULL) {
    return;
  }
  free_chain(memory_pools);
  memory_pools = NULL;
}

size_t pool_block_count(void) {
  size_t count = 0;
  for (MEMORY_POOL* block = memory_pools; block != NULL; block = block->previous) {
    ++count;
  }
  return count;
}

uint64_t pool_total_size(void) {
  uint64_t total = 0;
  for (MEMORY_POOL* block = memory_pools; block != NULL; block = block->previous) {
    total += block->size;
  }
  return total;
}

/* ---- typed allocators ----------------------------------------------------- */

/* n items of itemSize bytes through the given slot; negative counts and
 * products that do not fit are out of memory. */
static void* alloc_items(void* (*slot)(size_t), int n, size_t itemSize) {
  if (n < 0 || (itemSize != 0 && (size_t)n > SIZE_MAX / itemSize)) {
    qrl_do_out_of_memory();
  }
  return slot((size_t)n * itemSize);
}

double* real_alloc(int n) {
  return (double*)alloc_items(vnk_alloc_interface.alloc_pointerfree, n, 8);
}
int64_t* integer_alloc(int n) {
  return (int64_t*)alloc_items(vnk_alloc_interface.alloc_pointerfree, n, 8);
}
signed char* boolean_alloc(int n) {
  return (signed char*)alloc_items(vnk_alloc_interface.alloc_pointerfree, n, 1);
}
void** string_alloc(int n) { return (void**)alloc_items(vnk_alloc_interface.alloc, n, 8); }
size_t* size_alloc(int n) { return (size_t*)alloc_items(vnk_alloc_interface.alloc, n, 8); }
int64_t* index_alloc(int n) { return (int64_t*)alloc_items(vnk_alloc_interface.alloc, n, 8); }
void* generic_alloc(int n, size_t itemSize) {
  return alloc_items(vnk_alloc_interface.alloc, n, itemSize);
}

} /* extern "C" */

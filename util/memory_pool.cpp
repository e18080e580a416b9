/* Region pool and the typed array allocators on top of the allocation table.
 *
 * Every thread has a pool of its own: instances of a unit run on many
 * threads at once, and a release at the end of one thread's call must never
 * free what another thread's call is still using. Within a thread the
 * promise is the one a single pool gives: what a call takes lives until the
 * next release on that thread. A thread's pool is freed when the thread
 * ends, by fmi2FreeInstance on that thread, and, for every thread still
 * running, when the library is unloaded. Per-thread rather than per-instance
 * pools keep the allocation path free of any lookup and bound the memory by
 * the number of threads, not of instances. */
#include "util/memory_pool.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#if VNK_POOL_FRESH_PAGES
#include <sys/mman.h>
#endif

#include <atomic>

#include "util/vnk_error.h"

extern "C" {

const VnkThreadPoolHead memory_pools = {};

void* malloc_zero(size_t n) { return calloc(1, n); }

/* Zeroed storage of a block. With the table's own zeroed slot in force the
 * storage is a private mapping of fresh pages, which the system hands out
 * zeroed: calloc would take a block of this size from memory freed before
 * (the heap keeps it after the first release) and fill all of it, a cost
 * paid by every instantiation that no request needs, since pool_malloc zeroes
 * what it hands out. Pages the pool never reaches are never touched. A
 * table whose zeroed slot was replaced is used as it is. */
static void* block_storage(size_t size, unsigned char* freshPages) {
  *freshPages = 0;
#if VNK_POOL_FRESH_PAGES
  if (vnk_alloc_interface.alloc_zeroed_persistent == malloc_zero) {
    void* pages = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
      return NULL;
    }
#if defined(MADV_NOHUGEPAGE)
    /* A huge page would be zeroed whole at the first touch. */
    (void)madvise(pages, size, MADV_NOHUGEPAGE);
#endif
    *freshPages = 1;
    return pages;
  }
#endif
  return vnk_alloc_interface.alloc_zeroed_persistent(size);
}

static void free_block_storage(MEMORY_POOL* block) {
#if VNK_POOL_FRESH_PAGES
  if (block->freshPages) {
    (void)munmap(block->memory, (size_t)block->size);
    return;
  }
#endif
  vnk_alloc_interface.free_persistent(block->memory);
}

/* New block record with zeroed storage, or NULL when either allocation fails. */
static MEMORY_POOL* new_block(uint64_t size, MEMORY_POOL* previous) {
  if (size > (uint64_t)SIZE_MAX) {
    return NULL;
  }
  MEMORY_POOL* block = (MEMORY_POOL*)vnk_alloc_interface.alloc_zeroed_persistent(sizeof *block);
  if (block == NULL) {
    return NULL;
  }
  block->memory = block_storage((size_t)size, &block->freshPages);
  if (block->memory == NULL) {
    vnk_alloc_interface.free_persistent(block);
    return NULL;
  }
  block->used = 0;
  block->size = size;
  block->previous = previous;
  return block;
}

static void free_chain(MEMORY_POOL* block) {
  while (block != NULL) {
    MEMORY_POOL* previous = block->previous;
    free_block_storage(block);
    vnk_alloc_interface.free_persistent(block);
    block = previous;
  }
}

/* ---- the threads' states ------------------------------------------------------ */

/* Every thread that has made a call has a state block (its pool head among
 * it), listed so that the pools of running threads can be freed at unload;
 * the list is touched only when a thread makes its block and when it ends,
 * never on the allocation path. */
static pthread_mutex_t thread_states_mutex = PTHREAD_MUTEX_INITIALIZER;
static VNK_THREAD_STATE* thread_states = NULL;
static pthread_key_t thread_state_key;
static pthread_once_t thread_state_key_once = PTHREAD_ONCE_INIT;
static int thread_state_key_ready = 0;
/* Set once the key's creation ran: every access after it skips pthread_once. */
static std::atomic<int> thread_state_key_made{0};
/* Where a thread's block cannot be made; see vnk_thread_state. */
static VNK_THREAD_STATE spare_thread_state;

static void unlink_state(VNK_THREAD_STATE* state) {
  if (state->previous != NULL) {
    state->previous->next = state->next;
  } else {
    thread_states = state->next;
  }
  if (state->next != NULL) {
    state->next->previous = state->previous;
  }
  state->next = state->previous = NULL;
}

/* Thread exit: the ending thread's pool and state go with it. */
static void release_thread_state(void* value) {
  VNK_THREAD_STATE* state = (VNK_THREAD_STATE*)value;
  pthread_mutex_lock(&thread_states_mutex);
  unlink_state(state);
  pthread_mutex_unlock(&thread_states_mutex);
  free_chain(state->memoryPools);
  free(state);
}

static void create_thread_state_key(void) {
  thread_state_key_ready = pthread_key_create(&thread_state_key, release_thread_state) == 0;
  thread_state_key_made.store(1, std::memory_order_release);
}

/* The calling thread's block, made and listed when it has none; NULL when
 * the memory or the key for it is missing. */
static VNK_THREAD_STATE* own_thread_state(void) {
  if (!thread_state_key_made.load(std::memory_order_acquire)) {
    pthread_once(&thread_state_key_once, create_thread_state_key);
  }
  if (!thread_state_key_ready) {
    return NULL;
  }
  VNK_THREAD_STATE* state = (VNK_THREAD_STATE*)pthread_getspecific(thread_state_key);
  if (state != NULL) {
    return state;
  }
  state = (VNK_THREAD_STATE*)calloc(1, sizeof *state);
  if (state == NULL) {
    return NULL;
  }
  if (pthread_setspecific(thread_state_key, state) != 0) {
    free(state);
    return NULL;
  }
  pthread_mutex_lock(&thread_states_mutex);
  state->next = thread_states;
  if (thread_states != NULL) {
    thread_states->previous = state;
  }
  thread_states = state;
  pthread_mutex_unlock(&thread_states_mutex);
  return state;
}

int vnk_thread_state_ready(void) { return own_thread_state() != NULL; }

VNK_THREAD_STATE* vnk_thread_state(void) {
  VNK_THREAD_STATE* state = own_thread_state();
  return state != NULL ? state : &spare_thread_state;
}

/* Unload: every pool and state still held, whichever thread holds it. No
 * call into the library runs any more, so no thread uses them. */
__attribute__((destructor)) static void release_all_pools_on_unload(void) {
  pthread_mutex_lock(&thread_states_mutex);
  while (thread_states != NULL) {
    VNK_THREAD_STATE* state = thread_states;
    unlink_state(state);
    free_chain(state->memoryPools);
    free(state);
  }
  if (thread_state_key_ready) {
    thread_state_key_ready = 0;
    pthread_key_delete(thread_state_key);
  }
  pthread_mutex_unlock(&thread_states_mutex);
  free_chain(spare_thread_state.memoryPools);
  spare_thread_state.memoryPools = NULL;
}

/* The calling thread's first block. */
static MEMORY_POOL* new_first_block(void) { return new_block(VNK_POOL_FIRST_BLOCK_SIZE, NULL); }

void pool_init(void) {
  /* A live pool may hold data of another instance on this thread. */
  if (memory_pools != NULL) {
    return;
  }
  /* No out-of-memory assertion here: before an instance exists there is no
   * recovery point for it. The caller finds memory_pools still null. */
  memory_pools = new_first_block();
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

  MEMORY_POOL* head = memory_pools;
  if (head == NULL) {
    head = memory_pools = new_first_block();
    if (head == NULL) {
      qrl_do_out_of_memory();
    }
  }
  if (head->size - head->used < len) {
    uint64_t grown = (3 * head->size) / 2;
    uint64_t size = 0;
    if (len <= UINT64_MAX - grown) {
      size = next_power_of_two(grown + len);
    }
    MEMORY_POOL* block = size != 0 ? new_block(size, head) : NULL;
    if (block == NULL) {
      qrl_do_out_of_memory();
    }
    head = memory_pools = block;
  }
  void* result = (char*)head->memory + head->used;
  head->used += len;
  memset(result, 0, (size_t)len);
  return result;
}

int pool_free_extra_list(void) {
  /* Every guarded call ends here: the thread's head is looked up once. */
  MEMORY_POOL* const head = memory_pools;
  if (head == NULL) {
    return 0;
  }
  free_chain(head->previous);
  head->previous = NULL;
  /* Once the head has grown past the first block size, start it over: the
   * head would otherwise fill across calls and be replaced by ever larger
   * blocks. Nothing cut from the pool is used after the call that ends with
   * this release. */
  if (head->size > VNK_POOL_RESET_THRESHOLD) {
    head->used = 0;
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

double* real_alloc(int n) { return (double*)alloc_items(vnk_alloc_interface.alloc_pointerfree, n, 8); }
int64_t* integer_alloc(int n) { return (int64_t*)alloc_items(vnk_alloc_interface.alloc_pointerfree, n, 8); }
signed char* boolean_alloc(int n) { return (signed char*)alloc_items(vnk_alloc_interface.alloc_pointerfree, n, 1); }
void** string_alloc(int n) { return (void**)alloc_items(vnk_alloc_interface.alloc, n, 8); }
size_t* size_alloc(int n) { return (size_t*)alloc_items(vnk_alloc_interface.alloc, n, 8); }
int64_t* index_alloc(int n) { return (int64_t*)alloc_items(vnk_alloc_interface.alloc, n, 8); }
void* generic_alloc(int n, size_t itemSize) { return alloc_items(vnk_alloc_interface.alloc, n, itemSize); }

} /* extern "C" */

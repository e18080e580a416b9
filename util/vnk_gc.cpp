/* The two allocation tables; both hold the region-pool entries at load. */
#include "util/vnk_gc.h"

#include <stdlib.h>
#include <string.h>

#include "util/memory_pool.h"

extern "C" {

// Wraps malloc, strdup and free for use as table entries and fills both tables with the same
// functions.
static void* heap_malloc(size_t size) { return malloc(size); }
static char* heap_strdup(const char* text) { return strdup(text); }
static void heap_free(void* ptr) { free(ptr); }

ALLOC_INTERFACE vnk_alloc_interface = {
    pool_init,   pool_malloc, pool_malloc, heap_malloc, heap_strdup, pool_free_extra_list,
    malloc_zero, heap_free,   heap_malloc, heap_free,
};

ALLOC_INTERFACE vnk_alloc_interface_pooled = {
    pool_init,   pool_malloc, pool_malloc, heap_malloc, heap_strdup, pool_free_extra_list,
    malloc_zero, heap_free,   heap_malloc, heap_free,
};

} /* extern "C" */

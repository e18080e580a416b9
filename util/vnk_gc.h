/* The allocation table through which runtime and generated code allocate. */
#ifndef UTIL_VNK_GC_H
#define UTIL_VNK_GC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ALLOC_INTERFACE {
  void (*init)(void);                            /* 0: pool_init */
  void* (*alloc)(size_t size);                   /* 1: pool memory that may hold pointers */
  void* (*alloc_pointerfree)(size_t size);       /* 2: pool memory for numbers and text */
  void* (*alloc_heap)(size_t size);              /* 3: malloc */
  char* (*dup_string)(const char* text);         /* 4: strdup */
  int (*release_older_blocks)(void);             /* 5: pool_free_extra_list */
  void* (*alloc_zeroed_persistent)(size_t size); /* 6: malloc_zero */
  void (*free_persistent)(void* ptr);            /* 7: free */
  void* (*alloc_string_persistent)(size_t size); /* 8: malloc */
  void (*free_string_persistent)(void* ptr);     /* 9: free */
} ALLOC_INTERFACE;

/* The active table, and the region-pool table that fmi2Instantiate copies
 * over it when its thread has no current thread data and the two differ
 * (both hold the same entries at load, so the shipped units never write the
 * active table while other threads read it). The boxed-record constructors
 * use the pooled one. */
extern ALLOC_INTERFACE vnk_alloc_interface;
extern ALLOC_INTERFACE vnk_alloc_interface_pooled;

#ifdef __cplusplus
}
#endif

#endif

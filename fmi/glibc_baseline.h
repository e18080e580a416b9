/* Stand-ins of a unit's library for C library functions newer than glibc
 * 2.17 (see glibc_baseline.c), declared for the tests that check them. */
#ifndef FMI_GLIBC_BASELINE_H
#define FMI_GLIBC_BASELINE_H

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>

#ifdef __cplusplus
extern "C" {
#endif

/* As _dl_find_object: 0 and *result filled when a loaded object's mapping
 * holds address (dlfo_link_map left null), else -1. */
int __wrap__dl_find_object(void* address, struct dl_find_object* result);

/* As the default logf of glibc 2.27 and later, bit for bit, errno and flags. */
float __wrap_logf(float x);

#ifdef __cplusplus
}
#endif

#endif

/* What a unit's library uses in place of _dl_find_object (glibc 2.35), so
 * that it runs on glibc 2.17 and later; see glibc_baseline.c. */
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

#ifdef __cplusplus
}
#endif

#endif

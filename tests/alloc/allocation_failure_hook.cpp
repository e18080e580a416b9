/* Test-only allocation hook, linked only into the copies of the units that
 * the allocation-failure sweep loads (never into the shipped units): the
 * link wraps the unit's own malloc, calloc, realloc and strdup calls
 * (-Wl,--wrap), counts them, and lets the one the sweep names fail. */
#include <stddef.h>
#include <string.h>

#include <atomic>

#include "util/vnk_export.h"

extern "C" {

void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
char* __real_strdup(const char* text);

/* Atomic, as a copy may allocate on several threads at once (the exception
 * probes do); the sweep itself runs on one. */
static std::atomic<long> allocationsCounted{0};
static std::atomic<long> failingAllocation{0}; /* 0: none fails */

/* Starts counting afresh; the allocation numbered failAt (from 1) fails,
 * none when failAt is 0. */
VNK_EXPORT void vnk_test_fail_allocation(long failAt) {
  allocationsCounted = 0;
  failingAllocation = failAt;
}

VNK_EXPORT long vnk_test_allocation_count(void) { return allocationsCounted; }

/* Counts one allocation and tells whether it is the one to fail; the
 * sweep's host allocator asks it too, so one count covers both sides. */
VNK_EXPORT int vnk_test_allocation_fails(void) { return ++allocationsCounted == failingAllocation; }

void* __wrap_malloc(size_t size) { return vnk_test_allocation_fails() ? NULL : __real_malloc(size); }

void* __wrap_calloc(size_t count, size_t size) {
  return vnk_test_allocation_fails() ? NULL : __real_calloc(count, size);
}

void* __wrap_realloc(void* block, size_t size) {
  return vnk_test_allocation_fails() ? NULL : __real_realloc(block, size);
}

char* __wrap_strdup(const char* text) { return vnk_test_allocation_fails() ? NULL : __real_strdup(text); }

}  // extern "C"

// Test-only probes, linked only into a copy of a unit (never into the
// shipped units): C++ exceptions thrown inside the unit's code and caught
// there, so that the unit's own unwinder (the static libgcc's, finding the
// unit's frames through the stand-in of fmi/glibc_baseline.c) is what
// carries them. The copy also has the allocation hook, so that the unit's
// operator new can be made to fail.
#include <cstddef>
#include <cstdio>
#include <new>

#include "util/vnk_export.h"

extern "C" void vnk_test_fail_allocation(long failAt);

namespace {

struct ProbeError {
  int depth;
};

// Frames with something to clean up, so that unwinding has work in each.
struct CleanupCounter {
  int* cleanups;
  ~CleanupCounter() { ++*cleanups; }
};

__attribute__((noinline)) void throw_from_depth(int depth, int* cleanups) {
  CleanupCounter counter{cleanups};
  if (depth <= 1) throw ProbeError{depth};
  throw_from_depth(depth - 1, cleanups);
}

__attribute__((noinline)) int* allocate_block() { return new int[16]; }

}  // namespace

extern "C" {

// The unit's next allocation fails, so its operator new throws; 1 and the
// exception's text in what when the unit caught std::bad_alloc, else 0.
VNK_EXPORT int vnk_test_catch_failed_allocation(char* what, size_t size) {
  int caught = 0;
  vnk_test_fail_allocation(1);
  try {
    int* block = allocate_block();
    delete[] block;
  } catch (const std::bad_alloc& error) {
    std::snprintf(what, size, "%s", error.what());
    caught = 1;
  }
  vnk_test_fail_allocation(0);
  return caught;
}

// Throws from depth nested frames and catches; the number of frames cleaned
// up on the way, or -1 when nothing was caught.
VNK_EXPORT int vnk_test_catch_thrown_error(int depth) {
  int cleanups = 0;
  try {
    throw_from_depth(depth, &cleanups);
  } catch (const ProbeError&) {
    return cleanups;
  }
  return -1;
}

}  // extern "C"

#include "util/quorel_catch.h"

/* Kept out of line (noinline) so the call stays in every guarded exit. */
extern "C" __attribute__((noinline)) void qrl_catch_dummy_fn(void) { __asm__ volatile(""); }

/* Stands in for a system library (named by the build: libstdc++.so.6,
 * liblapack.so.3, ...) that a self-contained unit must not need: loading it
 * ends the process at once with a status the test recognizes. */
#include <unistd.h>

#ifndef STUB_EXIT_STATUS
#error "STUB_EXIT_STATUS must be defined"
#endif

__attribute__((constructor)) static void refuse_to_be_loaded(void) { _exit(STUB_EXIT_STATUS); }

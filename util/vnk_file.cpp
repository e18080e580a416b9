/*
 * Passes each call straight to fopen, stat or unlink, leaving failures in errno.
 */
#include "util/vnk_file.h"

#include <unistd.h>

extern "C" {

FILE* vnk_fopen(const char* path, const char* mode) { return fopen(path, mode); }

int vnk_stat(const char* path, struct stat* status) { return stat(path, status); }

int vnk_unlink(const char* path) { return unlink(path); }

} /* extern "C" */

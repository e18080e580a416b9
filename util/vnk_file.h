/* File access by UTF-8 path name. Each returns what the platform call
 * returns; on this platform paths are bytes, so UTF-8 passes unchanged. */
#ifndef UTIL_VNK_FILE_H
#define UTIL_VNK_FILE_H

#include <stdio.h>
#include <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif

FILE* vnk_fopen(const char* path, const char* mode);
int vnk_stat(const char* path, struct stat* status);
int vnk_unlink(const char* path);

#ifdef __cplusplus
}
#endif

#endif

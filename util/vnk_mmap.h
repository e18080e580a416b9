/* Whole-file images in memory. Errors are thrown (throwStreamPrint with the
 * current thread data) and end the current guarded call. */
#ifndef UTIL_VNK_MMAP_H
#define UTIL_VNK_MMAP_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vnk_mmap_read_inmemory {
  uint64_t size; /* bytes of the file */
  char* data;    /* malloc buffer of size + 1 bytes; data[size] is NUL */
} vnk_mmap_read_inmemory;

typedef struct vnk_mmap_write_inmemory {
  uint64_t size;
  FILE* file;
  char* data; /* malloc buffer of size + 1 bytes; data[size] is NUL */
} vnk_mmap_write_inmemory;

/* Read the whole file ("rb"). Throws "Failed to open file %s for reading: %s\n"
 * or "Failed to read file data: %s\n" (also for an empty file), and for
 * anything but a regular file of at most 64 MiB "Failed to read file data:
 * %s (not a regular file)\n" or "Failed to read file data: %s (larger than
 * 64 MiB)\n"; a FIFO is refused without waiting for a writer. The image is
 * NUL-terminated so that text scanners can never run past it. */
vnk_mmap_read_inmemory vnk_mmap_open_read_inmemory(const char* path);
void vnk_mmap_close_read_inmemory(vnk_mmap_read_inmemory image);

/* Open for update ("rb+") into a buffer of the given size (0: the file's
 * length; larger than the file: the rest zeroed); the stream stays open. */
vnk_mmap_write_inmemory vnk_mmap_open_write_inmemory(const char* path, uint64_t size);
/* Write size bytes back from the start of the file and free the buffer;
 * throws "Failed to write back to file". The stream stays open. */
void vnk_mmap_close_write_inmemory(vnk_mmap_write_inmemory image);

/* Shared part: open, measure, allocate and read. */
FILE* vnk_mmap_common(const char* path, const char* mode, uint64_t* size, char** data);

#ifdef __cplusplus
}
#endif

#endif

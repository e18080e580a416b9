#include "util/vnk_mmap.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>

#include "util/vnk_error.h"

extern "C" {

/* The largest file the runtime reads whole: its own model-information and
 * flags files are far smaller. */
#define VNK_MMAP_MAX_FILE_SIZE ((uint64_t)64 * 1024 * 1024)

FILE* vnk_mmap_common(const char* path, const char* mode, uint64_t* size, char** data) {
  *data = NULL;
  /* Opened without blocking, so a FIFO in the file's place cannot hang the
   * caller; only a regular file is read. */
  int flags = (strchr(mode, '+') ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
  int fd = open(path, flags);
  if (fd < 0) {
    throwStreamPrint(NULL, "Failed to open file %s for reading: %s\n", path, strerror(errno));
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    throwStreamPrint(NULL, "Failed to read file data: %s (not a regular file)\n", path);
  }
  if ((uint64_t)status.st_size > VNK_MMAP_MAX_FILE_SIZE) {
    close(fd);
    throwStreamPrint(NULL, "Failed to read file data: %s (larger than 64 MiB)\n", path);
  }
  FILE* file = fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, mode) : NULL;
  if (file == NULL) {
    int error = errno;
    close(fd);
    throwStreamPrint(NULL, "Failed to open file %s for reading: %s\n", path, strerror(error));
  }
  long fileLength = -1;
  if (fseek(file, 0, SEEK_END) == 0) {
    fileLength = ftell(file);
  }
  rewind(file);
  if (fileLength <= 0) {
    /* an empty file, or one that cannot be measured, delivers no data */
    fclose(file);
    throwStreamPrint(NULL, "Failed to read file data: %s\n", path);
  }
  uint64_t length = (uint64_t)fileLength;
  uint64_t bufferSize = *size == 0 ? length : *size;
  uint64_t toRead = bufferSize < length ? bufferSize : length;
  if (bufferSize >= (uint64_t)SIZE_MAX) {
    fclose(file);
    throwStreamPrint(NULL, "Failed to read file data: %s\n", path);
  }
  char* buffer = (char*)calloc((size_t)bufferSize + 1, 1);
  if (buffer == NULL) {
    fclose(file);
    throwStreamPrint(NULL, "Failed to read file data: %s\n", path);
  }
  if (fread(buffer, 1, (size_t)toRead, file) != (size_t)toRead) {
    free(buffer);
    fclose(file);
    throwStreamPrint(NULL, "Failed to read file data: %s\n", path);
  }
  *size = bufferSize;
  *data = buffer;
  return file;
}

vnk_mmap_read_inmemory vnk_mmap_open_read_inmemory(const char* path) {
  vnk_mmap_read_inmemory image;
  image.size = 0;
  image.data = NULL;
  FILE* file = vnk_mmap_common(path, "rb", &image.size, &image.data);
  fclose(file);
  return image;
}

void vnk_mmap_close_read_inmemory(vnk_mmap_read_inmemory image) { free(image.data); }

vnk_mmap_write_inmemory vnk_mmap_open_write_inmemory(const char* path, uint64_t size) {
  vnk_mmap_write_inmemory image;
  image.size = size;
  image.data = NULL;
  image.file = vnk_mmap_common(path, "rb+", &image.size, &image.data);
  return image;
}

void vnk_mmap_close_write_inmemory(vnk_mmap_write_inmemory image) {
  rewind(image.file);
  size_t written = fwrite(image.data, 1, (size_t)image.size, image.file);
  free(image.data);
  if (written != (size_t)image.size) {
    throwStreamPrint(NULL, "Failed to write back to file");
  }
}

} /* extern "C" */

#include "util/vnk_uri.h"

#include "util/thread_data.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "util/corvel_string.h"
#include "util/file_info.h"
#include "util/memory_pool.h"
#include "util/utility.h"
#include "util/vnk_error.h"
#include "util/vnk_file.h"

extern "C" {

static int vnk_hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static int vnk_is_drive_path(const char* p) {
  return isalpha((unsigned char)p[0]) && p[1] == ':' && (p[2] == '\0' || p[2] == '/' || p[2] == '\\');
}

char* Varnak_parseFmuResourcePath(const char* uri) {
  if (uri == NULL || strncasecmp(uri, "file:", 5) != 0) {
    return NULL;
  }
  const char* rest = uri + 5;
  if (rest[0] == '/' && rest[1] == '/') {
    /* authority: empty or "localhost" name this machine */
    const char* host = rest + 2;
    const char* hostEnd = strchr(host, '/');
    size_t hostLength = hostEnd != NULL ? (size_t)(hostEnd - host) : strlen(host);
    if (!(hostLength == 0 || (hostLength == 9 && strncasecmp(host, "localhost", 9) == 0))) {
      return NULL;
    }
    if (hostEnd == NULL) {
      return NULL;
    }
    rest = hostEnd;
  }

  size_t encodedLength = strlen(rest);
  char* path = (char*)malloc(encodedLength + 1);
  if (path == NULL) {
    return NULL;
  }
  size_t n = 0;
  for (size_t i = 0; i < encodedLength; ++i) {
    char c = rest[i];
    if (c == '%') {
      int hi = i + 1 < encodedLength ? vnk_hex_value(rest[i + 1]) : -1;
      int lo = i + 2 < encodedLength ? vnk_hex_value(rest[i + 2]) : -1;
      if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
        free(path);
        return NULL;
      }
      c = (char)(hi * 16 + lo);
      i += 2;
    }
    path[n++] = c;
  }
  path[n] = '\0';

  /* a run of leading slashes counts as one */
  size_t start = 0;
  while (path[start] == '/' && path[start + 1] == '/') {
    ++start;
  }
  /* "/C:/x" is the drive path "C:/x" */
  if (path[start] == '/' && vnk_is_drive_path(path + start + 1)) {
    ++start;
  }
  if (start > 0) {
    memmove(path, path + start, n - start + 1);
    n -= start;
  }
  /* trailing slashes do not change the directory */
  while (n > 1 && path[n - 1] == '/' && !(n == 3 && vnk_is_drive_path(path))) {
    path[--n] = '\0';
  }
  if (n == 0) {
    free(path);
    return NULL;
  }
  return path;
}

/* ======================================================================== */
/* URIs of model code                                                       */
/* ======================================================================== */

static const char kNotInResources[] =
    "Returning path (%s) not in the resources directory. The FMU might not work as expected if you send it to a "
    "different system";

/* Boxed pool copy; one-character texts are the shared constants. */
static void* vnk_box(const char* text) {
  size_t n = strlen(text);
  if (n == 1) {
    return qrl_strings_len1[(unsigned char)text[0]];
  }
  return corvel_string_from_c(text);
}

static int vnk_exists(const char* path, int* isDirectory) {
  struct stat st;
  if (vnk_stat(path, &st) != 0) {
    return 0;
  }
  if (isDirectory != NULL) {
    *isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
  }
  return 1;
}

/* Pool copy of [s, s + n). */
static char* vnk_pool_copy(const char* s, size_t n) {
  char* copy = (char*)vnk_alloc_interface.alloc_pointerfree(n + 1);
  if (copy == NULL) {
    qrl_do_out_of_memory();
  }
  memcpy(copy, s, n);
  copy[n] = '\0';
  return copy;
}

// Stores the pointer itself, not a copy, so the array has to stay alive while URIs are resolved
// through it.
void Varnak_updateUriMapping(THREAD_DATA* threadData, void* nameDirArray) { threadData->nameDirArray = nameDirArray; }

int findString(const void* name, const void* pair) {
  void* const* p = (void* const*)pair;
  return strcmp((const char*)name, VNK_STRINGDATA(p[0]));
}

void* uriToFilename(void* uri) {
  (void)uri;
  abort();
}

void* uriToFilenameRegularPaths(void* unchanged, const char* path, char* buffer, const char* uri,
                                const char* resourcesDir) {
  int isDirectory = 0;
  const int exists = vnk_exists(path, &isDirectory);
  const size_t pathLength = strlen(path);

  if (resourcesDir != NULL) {
    size_t rLength = strlen(resourcesDir);
    if (rLength + pathLength + 2 < VNK_PATH_MAX) {
      char* b = buffer;
      memcpy(b, resourcesDir, rLength);
      b += rLength;
      *b++ = '/';
      if (vnk_is_drive_path(path)) {
        /* "C:\\x" inside the resources directory is "C/x" */
        *b++ = path[0];
        for (const char* c = path + 2; *c != '\0'; ++c) *b++ = *c == '\\' ? '/' : *c;
        *b = '\0';
      } else {
        memcpy(b, path, pathLength + 1);
      }
      if (!exists || vnk_exists(buffer, NULL)) {
        char inResources[VNK_PATH_MAX];
        char scratch[VNK_PATH_MAX];
        memcpy(inResources, buffer, strlen(buffer) + 1);
        return uriToFilenameRegularPaths(NULL, inResources, scratch, uri, NULL);
      }
    } else {
      vnk_assert_warning(dummyFILE_INFO, "Path longer than PATH_MAX: %s/%s", resourcesDir, path);
    }
    if (exists) {
      vnk_assert_warning(dummyFILE_INFO, kNotInResources, path);
    }
  }

  if (exists) {
    const char* absolute = vnk_realpath(path, buffer);
    size_t aLength = strlen(absolute);
    size_t uLength = strlen(uri);
    if (isDirectory && aLength > 0 && absolute[aLength - 1] != '/' && uLength > 0 && uri[uLength - 1] == '/') {
      if (aLength + 1 >= VNK_PATH_MAX) {
        vnk_assert_warning(dummyFILE_INFO, "Path longer than PATH_MAX: %s/, returning %s", absolute, absolute);
        return unchanged != NULL ? unchanged : vnk_box(path);
      }
      if (absolute != buffer) {
        memcpy(buffer, absolute, aLength + 1);
      }
      buffer[aLength] = '/';
      buffer[aLength + 1] = '\0';
      absolute = buffer;
    }
    if (unchanged != NULL && strcmp(path, absolute) == 0) {
      return unchanged;
    }
    return vnk_box(absolute);
  }

  if (path[0] == '/' || vnk_is_drive_path(path)) {
    return unchanged != NULL ? unchanged : vnk_box(path);
  }

  const char* cwd = vnk_realpath("./", buffer);
  size_t cLength = strlen(cwd);
  if (cLength + pathLength + 1 < VNK_PATH_MAX) {
    char joined[VNK_PATH_MAX];
    int slash = cLength > 0 && cwd[cLength - 1] == '/';
    snprintf(joined, sizeof joined, "%s%s%s", cwd, slash ? "" : "/", path);
    return vnk_box(joined);
  }
  vnk_assert_warning(dummyFILE_INFO, "Path longer than PATH_MAX: %s/%s, returning %s", cwd, path, path);
  return unchanged != NULL ? unchanged : vnk_box(path);
}

void* Varnak_uriToFilename_impl(THREAD_DATA* threadData, void* uri, const char* resourcesDir) {
  const char* text = VNK_STRINGDATA(uri);
  char buffer[VNK_PATH_MAX];

  if (strncasecmp(text, "corvel://", 9) == 0) {
    const char* name = text + 9;
    size_t nameLength = strcspn(name, "./");
    if (nameLength == 0) {
      vnk_assert(threadData, dummyFILE_INFO, "Malformed URI (couldn't get a class name): %s", text);
      return qrl_emptystring;
    }
    if (threadData->nameDirArray == NULL) {
      vnk_assert(threadData, dummyFILE_INFO, "Failed to lookup URI (no class-directory map is installed) %s", text);
      return qrl_emptystring;
    }
    const char* className = vnk_pool_copy(name, nameLength);
    void* map = threadData->nameDirArray;
    size_t pairs = VNK_HDRSLOTS(VNK_GETHDR(map)) / 2;
    void* const* found = (void* const*)bsearch(className, VNK_STRUCTDATA(map), pairs, 2 * sizeof(void*), findString);
    if (found == NULL || VNK_STRLEN(found[1]) == 0) {
      vnk_assert(threadData, dummyFILE_INFO, "Failed to lookup URI (is the package loaded?) %s", text);
      return qrl_emptystring;
    }
    /* the directory in a buffer of its own that every step below checks */
    const char* d = VNK_STRINGDATA(found[1]);
    size_t dLength = strlen(d);
    char* dir = (char*)vnk_alloc_interface.alloc_pointerfree(dLength + VNK_PATH_MAX + 2);
    if (dir == NULL) {
      qrl_do_out_of_memory();
    }
    memcpy(dir, d, dLength + 1);

    if (resourcesDir != NULL) {
      size_t rLength = strlen(resourcesDir);
      if (rLength + dLength + 2 < VNK_PATH_MAX) {
        snprintf(buffer, sizeof buffer, "%s/%s", resourcesDir, dir);
        if (vnk_exists(dir, NULL) && !vnk_exists(buffer, NULL)) {
          vnk_assert_warning(dummyFILE_INFO, kNotInResources, dir);
        } else {
          dLength = strlen(buffer);
          memcpy(dir, buffer, dLength + 1);
        }
      } else {
        vnk_assert_warning(dummyFILE_INFO,
                           "Resources directory %s and class directory %s do not fit into one path; the resources "
                           "directory is ignored",
                           resourcesDir, dir);
      }
    }

    const char* p = name + nameLength;
    while (*p == '.') {
      const char* segment = p + 1;
      size_t segmentLength = strcspn(segment, "./");
      if (segmentLength == 0) {
        if (segment[0] == '.') {
          vnk_assert(threadData, dummyFILE_INFO, "Malformed URI (double dot in class name): %s", text);
          return qrl_emptystring;
        }
        break;
      }
      if (dLength + segmentLength + 1 > VNK_PATH_MAX - 1) {
        vnk_assert(threadData, dummyFILE_INFO, "Failed to resolve URI; path longer than PATH_MAX(%d): %s", VNK_PATH_MAX,
                   text);
        return qrl_emptystring;
      }
      snprintf(buffer, sizeof buffer, "%s/%.*s", dir, (int)segmentLength, segment);
      int isDirectory = 0;
      if (!vnk_exists(buffer, &isDirectory) || !isDirectory) {
        break;
      }
      dLength = strlen(buffer);
      memcpy(dir, buffer, dLength + 1);
      p = segment + segmentLength;
    }

    const char* rest = strchr(text + 9, '/');
    char scratch[VNK_PATH_MAX];
    if (rest == NULL || rest[1] == '\0') {
      return uriToFilenameRegularPaths(NULL, dir, scratch, text, NULL);
    }
    size_t restLength = strlen(rest);
    if (dLength + restLength > VNK_PATH_MAX - 1) {
      vnk_assert_warning(dummyFILE_INFO, "Path longer than PATH_MAX: %s%s", dir, rest);
      return qrl_emptystring;
    }
    memcpy(dir + dLength, rest, restLength + 1);
    return uriToFilenameRegularPaths(NULL, dir, scratch, text, NULL);
  }
  if (strncasecmp(text, "file://", 7) == 0) {
    return uriToFilenameRegularPaths(NULL, text + 7, buffer, text, resourcesDir);
  }
  if (strstr(text, "://") != NULL) {
    vnk_assert(threadData, dummyFILE_INFO, "Unknown URI schema: %s", text);
    return qrl_emptystring;
  }
  return uriToFilenameRegularPaths(uri, text, buffer, text, resourcesDir);
}

} /* extern "C" */

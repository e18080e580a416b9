#include "util/vnk_uri.h"

#include "util/thread_data.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

extern "C" {

static int vnk_hex_value(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static int vnk_is_drive_path(const char* p)
{
  return isalpha((unsigned char)p[0]) && p[1] == ':' &&
         (p[2] == '\0' || p[2] == '/' || p[2] == '\\');
}

char* Varnak_parseFmuResourcePath(const char* uri)
{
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

void Varnak_updateUriMapping(THREAD_DATA* threadData, void* nameDirArray) {
  threadData->nameDirArray = nameDirArray;
}

} /* extern "C" */

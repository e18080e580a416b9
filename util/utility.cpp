/*
 * Formats into heap buffers, creates temporary directories, builds absolute paths and does a few
 * numeric jobs that must not depend on locale or intermediate overflow. Path building works on
 * text alone: vnk_realpath feeds the current directory (for relative input) and then the path
 * through vnk_normalise_into, which hands each segment to vnk_push_segment. The only state kept
 * between calls is the per-thread random state behind directory names and one shared locale
 * object.
 */
#include "util/utility.h"

#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "util/file_info.h"
#include "util/vnk_error.h"

extern "C" {

// Formats twice, first to measure and then to write. Each pass runs on its own va_copy because
// vsnprintf consumes its list; args itself stays unread, and the caller still has to end it.
int vnk_vasprintf(char** out, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int n = vsnprintf(NULL, 0, format, measure);
  va_end(measure);
  *out = NULL;
  if (n < 0) {
    return -1;
  }
  char* buffer = (char*)malloc((size_t)n + 1);
  if (buffer == NULL) {
    return -1;
  }
  va_list write;
  va_copy(write, args);
  int written = vsnprintf(buffer, (size_t)n + 1, format, write);
  va_end(write);
  if (written != n) {
    free(buffer);
    return -1;
  }
  *out = buffer;
  return n;
}

int vnk_asprintf(char** out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vnk_vasprintf(out, format, args);
  va_end(args);
  return n;
}

/* Pseudo-random digits for temporary names; no security property is
 * needed, only that concurrent processes rarely pick the same name. One
 * state per thread, so threads never share (or race on) it. */
static unsigned vnk_next_random(void) {
  uint64_t& vnk_random_state = vnk_thread_state()->randomState;
  // Zero marks an unseeded state, and the shifts below would map zero to zero forever, so the seed
  // is mixed from process id, time, address and a constant.
  if (vnk_random_state == 0) {
    vnk_random_state = ((uint64_t)getpid() << 32) ^ (uint64_t)time(NULL) ^ (uint64_t)(uintptr_t)&vnk_random_state ^
                       0x9e3779b97f4a7c15ULL;
  }
  vnk_random_state ^= vnk_random_state << 13;
  vnk_random_state ^= vnk_random_state >> 7;
  vnk_random_state ^= vnk_random_state << 17;
  return (unsigned)(vnk_random_state >> 11);
}

char* vnk_mkdtemp(char* pathTemplate) {
  if (pathTemplate == NULL) {
    return NULL;
  }
  size_t len = strlen(pathTemplate);
  // The length test comes first so that the pointer len - 6 never falls before the start of the
  // string.
  if (len < 6 || strcmp(pathTemplate + len - 6, "XXXXXX") != 0) {
    return NULL;
  }
  char* digits = pathTemplate + len - 6;
  for (int attempt = 0; attempt < 256; ++attempt) {
    for (int i = 0; i < 6; ++i) {
      digits[i] = (char)('0' + vnk_next_random() % 10);
    }
    // mkdir fails on an existing name, so success means this call created the directory. Every
    // failure leads to another try, even one that new digits cannot cure, such as a missing
    // parent.
    if (mkdir(pathTemplate, 0700) == 0) {
      return pathTemplate;
    }
  }
  return NULL;
}

/* Append the segment [s, s+n) to the normalised path in out (length *len),
 * resolving "." and "..". Returns 0, or -1 when the result does not fit. */
static int vnk_push_segment(char* out, size_t* len, const char* s, size_t n) {
  // Relies on out starting with "/" and *len being at least 1, which also keeps out[*len - 1]
  // valid. Empty segments come from trailing slashes.
  if (n == 0 || (n == 1 && s[0] == '.')) {
    return 0;
  }
  if (n == 2 && s[0] == '.' && s[1] == '.') {
    /* drop the last segment; the root stays */
    while (*len > 1 && out[*len - 1] != '/') {
      // For "/a/b" the loop stops at "/a/" and the step after it removes the slash, leaving "/a";
      // for "/a" it stops at the root.
      --*len;
    }
    if (*len > 1) {
      --*len;
    }
    out[*len] = '\0';
    return 0;
  }
  // Appending "bc" to "/a" needs 2 + 1 + 2 = 5 characters; need must stay below VNK_PATH_MAX to
  // leave room for the NUL.
  size_t need = *len + (out[*len - 1] == '/' ? 0 : 1) + n;
  if (need >= VNK_PATH_MAX) {
    return -1;
  }
  if (out[*len - 1] != '/') {
    out[(*len)++] = '/';
  }
  memcpy(out + *len, s, n);
  *len += n;
  out[*len] = '\0';
  return 0;
}

static int vnk_normalise_into(char* out, size_t* len, const char* path) {
  const char* p = path;
  while (*p != '\0') {
    while (*p == '/') {
      ++p;
    }
    const char* start = p;
    while (*p != '\0' && *p != '/') {
      ++p;
    }
    if (vnk_push_segment(out, len, start, (size_t)(p - start)) != 0) {
      return -1;
    }
  }
  return 0;
}

// Symbolic links are not followed, and ".." just removes the preceding segment. Callers must use
// the returned pointer: on failure it is path itself, possibly NULL, and resolved is left
// unwritten.
const char* vnk_realpath(const char* path, char resolved[VNK_PATH_MAX]) {
  int err = 0;
  char work[VNK_PATH_MAX];
  size_t len = 1;
  work[0] = '/';
  work[1] = '\0';
  if (path == NULL || path[0] == '\0') {
    err = EINVAL;
  } else {
    if (path[0] != '/') {
      char cwd[VNK_PATH_MAX];
      if (getcwd(cwd, sizeof cwd) == NULL) {
        err = errno != 0 ? errno : ENAMETOOLONG;
      } else if (vnk_normalise_into(work, &len, cwd) != 0) {
        err = ENAMETOOLONG;
      }
    }
    if (err == 0 && vnk_normalise_into(work, &len, path) != 0) {
      err = ENAMETOOLONG;
    }
  }
  if (err != 0) {
    vnk_assert_warning(dummyFILE_INFO, "System.realpath failed on %s with errno: %d", path != NULL ? path : "(null)",
                       err);
    return path;
  }
  memcpy(resolved, work, len + 1);
  return resolved;
}

double vn_strtod(const char* text, char** end) {
  /* One "C" locale object for the life of the library; strtod_l does not
   * depend on the process or thread locale. */
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  if (cLocale == (locale_t)0) {
    return strtod(text, end);
  }
  return strtod_l(text, end, cLocale);
}

double real_int_pow(THREAD_DATA* threadData, double x, int64_t n) {
  if (n == 0) {
    return 1.0;
  }
  if (x == 0.0 && n < 0) {
    vnk_assert(threadData, dummyFILE_INFO, "Model error. 0^(%i) is not defined", (int)n);
  }
  /* The magnitude as unsigned, so that INT64_MIN does not overflow. */
  uint64_t m = n < 0 ? (uint64_t)0 - (uint64_t)n : (uint64_t)n;
  double result = 1.0;
  double base = x;
  // Each bit of m decides whether the current square joins the product. For n = 5 (binary 101)
  // result takes x, skips x^2, then takes x^4, giving x^5.
  while (m != 0) {
    if (m & 1u) {
      result *= base;
    }
    m >>= 1;
    if (m != 0) {
      base *= base;
    }
  }
  return n < 0 ? 1.0 / result : result;
}

int vnk_get_thread_num(void) { return 0; }
int vnk_get_max_threads(void) { return 1; }

// Scaling keeps the squares near 1: for 3e200 and 4e200 the plain sum overflows, while 4e200 *
// sqrt(0.75^2 + 1) gives 5e200. The two parts must not both be zero, which the inline caller sorts
// out before.
double vnk_phasor_magnitude_scaled(double re, double im, double sumOfSquares) {
  const double larger = fmax(fabs(re), fabs(im));
  if (!isfinite(larger)) {
    return sqrt(sumOfSquares);
  }
  const double a = re / larger;
  const double b = im / larger;
  return larger * sqrt(a * a + b * b);
}

} /* extern "C" */

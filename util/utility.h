/* Small platform services: allocating formatting, temporary directories,
 * absolute paths, locale-independent number parsing, an integer power and
 * the thread-number queries of a runtime without parallelism.
 *
 * The formatting and path helpers carry the vnk_ prefix so they never stand
 * in for the C library's functions of the plain names. */
#ifndef UTIL_UTILITY_H
#define UTIL_UTILITY_H

#include <float.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>

#include "util/thread_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Limit of every path the runtime builds, terminating NUL included. */
#define VNK_PATH_MAX 260

/* Format into a new heap buffer (free() it). Return the length, or -1 with
 * *out = NULL when the buffer cannot be had or the format fails. */
int vnk_asprintf(char** out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vnk_vasprintf(char** out, const char* format, va_list args);

/* Replace the six trailing "X" of the template by random digits and create
 * that directory; up to 256 tries. Returns the template or NULL. */
char* vnk_mkdtemp(char* pathTemplate);

/* Absolute, normalised form of path (made absolute against the current
 * directory; the path need not exist) in the caller's buffer of
 * VNK_PATH_MAX characters. When that fails (also when the result would not
 * fit) the warning "System.realpath failed on %s with errno: %d" goes through
 * vnk_assert_warning and the path itself is returned. */
const char* vnk_realpath(const char* path, char resolved[VNK_PATH_MAX]);

/* strtod in the "C" locale, whatever the process locale is. */
double vn_strtod(const char* text, char** end);

/* x to the power n by repeated squaring; 0 to a negative power raises
 * vnk_assert "Model error. 0^(%i) is not defined". */
double real_int_pow(THREAD_DATA* threadData, double x, int64_t n);

/* |re + j im| from the computed re * re + im * im: the root of that sum
 * when it is a normal number (or 0 from re = im = 0), else the magnitude
 * from re and im divided by the larger of them, so that it neither
 * overflows nor underflows where re and im are finite. NaN gives NaN. */
double vnk_phasor_magnitude_scaled(double re, double im, double sumOfSquares);
static inline double vnk_phasor_magnitude(double re, double im, double sumOfSquares) {
  if ((sumOfSquares >= DBL_MIN && sumOfSquares <= DBL_MAX) || (re == 0.0 && im == 0.0)) {
    return sqrt(sumOfSquares);
  }
  return vnk_phasor_magnitude_scaled(re, im, sumOfSquares);
}

/* The runtime runs every computation on the calling thread. */
int vnk_get_thread_num(void);
int vnk_get_max_threads(void);

#ifdef __cplusplus
}
#endif

#endif

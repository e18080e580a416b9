/* Division guards of the medium-voltage model: the runtime side of the
 * guarded-division pattern that its generated equation blocks inline. */
#ifndef QUENMOOR_DIVISION_H
#define QUENMOOR_DIVISION_H

#include "util/thread_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when x is finite, 0 for an infinity or NaN. */
int valid_number(double x);

/* Zero divisor b of a / b in the block of the equation-index list. With
 * noThrow set: a warning, then b is returned so the caller's quotient
 * becomes non-finite; otherwise a thrown error. */
double division_error_equation_time(THREAD_DATA* threadData, double a, double b, const char* division_str,
                                    const int* equationIndexes, double time, unsigned char noThrow);
double division_error_time(THREAD_DATA* threadData, double b, const char* division_str, double time, const char* file,
                           long line, unsigned char noThrow);
double division_error(THREAD_DATA* threadData, double b, const char* division_str, const char* file, long line);
double isnan_error(THREAD_DATA* threadData, double value, const char* division_str, const char* file, long line);

#ifdef __cplusplus
}
#endif

#endif

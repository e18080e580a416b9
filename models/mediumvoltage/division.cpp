/* Division guards of the medium-voltage model. Whether a failure throws or
 * only warns is the caller's no-throw flag (the simulation state's
 * divisionGuard, which the equation-system solvers raise). */
#include "models/mediumvoltage/division.h"

#include <math.h>

#include "util/vnk_error.h"

extern "C" {

int valid_number(double x) { return isfinite(x) ? 1 : 0; }

// No return follows the throw, so the function relies on the throw never coming back. The dividend
// a appears only in the thrown message.
double division_error_equation_time(THREAD_DATA* threadData, double a, double b, const char* division_str,
                                    const int* equationIndexes, double time, unsigned char noThrow) {
  if (noThrow) {
    warningStreamPrintWithEquationIndexes(LOG_UTIL, 0, equationIndexes,
                                          "solver will try to handle division by zero at time %.16g: %s", time,
                                          division_str);
    // The caller still does the division itself: with a = 3 and b = 0 it gets 3 / 0, an infinity,
    // for which valid_number gives 0.
    return b;
  }
  throwStreamPrintWithEquationIndexes(
      threadData, equationIndexes,
      "division by zero at time %.16g, (a=%.16g) / (b=%.16g), where divisor b expression is: %s", time, a, b,
      division_str);
}

double division_error_time(THREAD_DATA* threadData, double b, const char* division_str, double time, const char* file,
                           long line, unsigned char noThrow) {
  // The tolerated case goes to LOG_UTIL without file and line; those are printed only ahead of a
  // throw.
  if (noThrow) {
    warningStreamPrint(LOG_UTIL, 0,
                       "division by zero in partial equation: %s\nat Time=%f\nsolver will try to handle that.",
                       division_str, time);
    return b;
  }
  // Expression and place go out as a warning first, because the thrown text carries neither.
  warningStreamPrint(LOG_STDOUT, 0, "division by zero in partial equation: %s\nat Time=%f\n[line] %ld | [file] %s",
                     division_str, time, line, file);
  throwStreamPrint(threadData, "division by zero");
}

// There is no noThrow here, so every call ends in the throw.
double division_error(THREAD_DATA* threadData, double b, const char* division_str, const char* file, long line) {
  (void)b;
  warningStreamPrint(LOG_STDOUT, 0, "division by zero in partial equation: %s\n[line] %ld | [file] %s", division_str,
                     line, file);
  throwStreamPrint(threadData, "division by zero");
}

// Only NaN is refused, such as the result of 0 / 0. An infinity, such as 1 / 0, is handed back
// unchanged like any other value.
double isnan_error(THREAD_DATA* threadData, double value, const char* division_str, const char* file, long line) {
  if (isnan(value)) {
    warningStreamPrint(LOG_STDOUT, 0, "division result in NAN in partial equation: %s\n[line] %ld | [file] %s",
                       division_str, line, file);
    throwStreamPrint(threadData, "division by zero");
  }
  return value;
}

}  // extern "C"

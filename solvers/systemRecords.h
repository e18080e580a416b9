/* What the records of linear and nonlinear systems share: their value
 * arrays, the names of their iteration variables and the list of those
 * variables in a failure report. */
#ifndef SOLVERS_SYSTEMRECORDS_H
#define SOLVERS_SYSTEMRECORDS_H

#include <stddef.h>

#include "simulation/simulation_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* count zeroed doubles (room for one when count is 0); failureText is
 * thrown when they cannot be had. */
double* allocSystemValues(THREAD_DATA* threadData, size_t count, const char* failureText);
/* Free an array of a record and null its pointer. */
void freeSystemValues(double** values);

/* Name of the i-th variable the equation defines, "" where it has none. */
const char* systemVariableName(const EQUATION_ENTRY* eq, long i);

/* What a check of a system makes of its status: 2 for a solution with
 * status 2 (the status then goes back to 1), 0 for one with status 1, 1
 * for a failed system. Inline: every solve ends in a check. */
static inline int takeSystemCheckResult(unsigned char* status) {
  if (*status == 2) {
    *status = 1;
    return 2;
  }
  return *status == 1 ? 0 : 1;
}

/* One warning line on stream for each variable the system's equation
 * defines, with its start and nominal value where the model has a real
 * variable of that name. */
void printSystemVariableStarts(SIM_DATA* data, long eqIndex, int stream);

#ifdef __cplusplus
}
#endif

#endif

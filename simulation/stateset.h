/* Dynamic state selection: for each state set, choose which candidates act
 * as states by full pivoting of the Jacobian of the set's constraints.
 * Neither model has state sets; every call then returns at once. */
#ifndef SIMULATION_STATESET_H
#define SIMULATION_STATESET_H

#include <stdint.h>

#include "simulation/simulation_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Initialize each set's Jacobian (throws "can not initialze Jacobians for
 * dynamic state selection" when jacInitFn fails), then the pivoting. */
void initializeStateSetJacobians(SIM_DATA* data, THREAD_DATA* threadData);
void initializeStateSetPivoting(SIM_DATA* data);
/* Free the arrays of every set (nulling them). */
void freeStateSetData(SIM_DATA* data);

int stateSelection(SIM_DATA* data, THREAD_DATA* threadData, char reportError, int switchStates);
int stateSelectionSet(SIM_DATA* data, THREAD_DATA* threadData, char reportError, int switchStates, int64_t setIndex,
                      int globalres);
void printStateSelectionInfo(SIM_DATA* data, STATE_SET* set);

/* Full pivoting of the column-major matrix A (leading dimension numRows)
 * under the permutations rowInd/colInd; 0, or -1 when the rest is zero. */
int pivot(double* A, int64_t numRows, int64_t numCols, int64_t* rowInd, int64_t* colInd);
int maxsearch(double* A, int64_t start, int64_t numRows, int64_t numCols, const int64_t* rowInd, const int64_t* colInd,
              int64_t* maxrow, int64_t* maxcol, double* maxValue);

#ifdef __cplusplus
}
#endif

#endif

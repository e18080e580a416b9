/*
 * Set-up and release of the simulation data, the analytic-Jacobian helpers,
 * the copies between the value sets (current, older time points, pre, old,
 * start values), the event iteration, relations with and without hysteresis,
 * the event-generating math functions and the evaluation context.
 */
#ifndef SIMULATION_MODEL_HELP_H
#define SIMULATION_MODEL_HELP_H

#include <stdint.h>

#include "simulation/options.h"
#include "simulation/simulation_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- life cycle of the simulation data --------------------------------- */

/* Size and allocate every array from the model description's counts, set
 * the defaults and let the model fill its equation-system records. Throws
 * through throwStreamPrint on exhausted memory; what was allocated before
 * the throw is released by deInitializeDataStruc. */
void initializeDataStruc(SIM_DATA* data, THREAD_DATA* threadData);

/* Release everything initializeDataStruc and the model-information reader
 * allocated (also the model-information file path) and null each pointer,
 * so that it may run after a set-up that failed half way, and twice. */
void deInitializeDataStruc(SIM_DATA* data);

/* Free seed, work, result and the sparsity pattern of a Jacobian (nulling
 * them); sizes and the record itself stay. */
void freeAnalyticJacobian(JACOBIAN_DATA* jac);
/* Free the arrays of a pattern (nulling them); NULL does nothing. */
void freeSparsePattern(SPARSITY_PATTERN* pattern);
/* Free the arrays and the record of a pattern the model allocated with
 * malloc, and null the pointer; a null pattern does nothing. */
void releaseSparsePattern(SPARSITY_PATTERN** pattern);

/* ---- analytic Jacobian by colours -------------------------------------- */

/* Optional transformation of each entry on its way into the matrix
 * (the linear solver negates, the homotopy solver scales). */
typedef double (*JACOBIAN_ENTRY_TRANSFORM)(void* context, uint32_t row, uint32_t col, double value);

/* Evaluate jac into the dense column-major matrix (numRows x numCols,
 * column stride numRows): clear the matrix, call the constant part once if
 * present, then one call of columnFn per colour; each column j of the colour
 * gets result[r] for every row r its pattern lists (times columnScale[j]
 * when columnScale is given, then through the transform when one is given),
 * and its seed goes back to 0. Returns 0, or the first non-zero result of a
 * model call (the seeds of that colour are reset before returning). */
int evaluateAnalyticJacobianByColors(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                     JACOBIAN_DATA* parentJac, JACOBIAN_COLUMN_FN columnFn, double* matrix,
                                     const double* columnScale, JACOBIAN_ENTRY_TRANSFORM transform,
                                     void* transformContext);

/* ---- value copies and start values -------------------------------------- */

void storePreValues(SIM_DATA* data);
void overwriteOldSimulationData(SIM_DATA* data);
void restoreExtrapolationDataOld(SIM_DATA* data);
void storeOldValues(SIM_DATA* data);
void restoreOldValues(SIM_DATA* data);
void updateRelationsPre(SIM_DATA* data);
void storeRelations(SIM_DATA* data);
int checkRelations(SIM_DATA* data);
int checkForDiscreteChanges(SIM_DATA* data, THREAD_DATA* threadData);
/* The text that ends an event iteration at its limit, with the limit and
 * the name of its runtime flag ("mei"); the dash before the flag name is an
 * en dash. */
#define TOO_MANY_EVENT_ITERATIONS_FORMAT                                                \
  "Simulation terminated due to too many, i.e. %d, event iterations.\n"                 \
  "This could either indicate an inconsistent system or an undersized limit of event "  \
  "iterations.\nThe limit of event iterations can be specified using the runtime flag " \
  "'\xE2\x80\x93%s=<value>'."
void updateDiscreteSystem(SIM_DATA* data, THREAD_DATA* threadData);
void saveZeroCrossings(SIM_DATA* data, THREAD_DATA* threadData);
void setAllParamsToStart(SIM_DATA* data);
void setAllVarsToStart(SIM_DATA* data);
void setAllStartToVars(SIM_DATA* data);
void copyStartValuestoInitValues(SIM_DATA* data);
double getNextSampleTimeFMU(SIM_DATA* data);
void copyRingBufferSimulationData(SIM_DATA* data, THREAD_DATA* threadData, TIME_POINT_DATA** destData,
                                  RINGBUFFER* destRing);

/* ---- diagnostic prints (nothing unless the stream is on) ---------------- */

void printRelations(SIM_DATA* data, int stream);
void printZeroCrossings(SIM_DATA* data, int stream);
void printParameters(SIM_DATA* data, int stream);
void printAllVars(SIM_DATA* data, int timePointIndex, int stream);
void printSparseStructure(SPARSITY_PATTERN* pattern, int rows, int cols, int stream, const char* name);

/* ---- relations, zero crossings, event functions ------------------------- */

/* The zero-crossing tolerance max(tolerance, 1e-12) * 1e-4 of the instance
 * whose thread data is current (each instance keeps its own); without
 * current thread data it goes to the process-wide tolZC of the option
 * values. */
void setZCtol(double relativeTolerance);
/* The tolerance the hysteresis relations use now: the current instance's,
 * or tolZC without current thread data. */
double currentZCtol(void);

/* ---- homotopy settings of one instance ---------------------------------- */

/* The homotopy mode in force for this instance: the model's, or 1 while the
 * global adaptive homotopy first tries the plain problem. (Inline: the
 * solve frame asks at every solve.) */
static inline int initHomotopyModeInForce(const SIM_DATA* data) {
  return data->simulationInfo->plainTryBeforeAdaptiveHomotopy ? 1 : data->callbacks->initHomotopyMode;
}
/* Whether this instance goes straight to the homotopy: the runtime flag
 * homotopyOnFirstTry was given, or its initialization decided so. */
static inline int homotopyOnFirstTryInForce(const SIM_DATA* data) {
  return vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY] != 0 || data->simulationInfo->homotopyOnFirstTry != 0;
}

uint8_t Less(double a, double b);
uint8_t LessEq(double a, double b);
uint8_t Greater(double a, double b);
uint8_t GreaterEq(double a, double b);
uint8_t LessZC(double a, double b, uint8_t direction);
uint8_t LessEqZC(double a, double b, uint8_t direction);
uint8_t GreaterZC(double a, double b, uint8_t direction);
uint8_t GreaterEqZC(double a, double b, uint8_t direction);

int64_t _event_integer(double x, int64_t index, SIM_DATA* data);
double _event_floor(double x, int64_t index, SIM_DATA* data);
double _event_ceil(double x, int64_t index, SIM_DATA* data);
int64_t _event_mod_integer(int64_t x1, int64_t x2, int64_t index, SIM_DATA* data);
double _event_mod_real(double x1, double x2, int64_t index, SIM_DATA* data);
int64_t _event_div_integer(int64_t x1, int64_t x2, int64_t index, SIM_DATA* data, THREAD_DATA* threadData);
double _event_div_real(double x1, double x2, int64_t index, SIM_DATA* data);

/* ---- evaluation context -------------------------------------------------- */

void setContext(SIM_DATA* data, double* currentTime, EVAL_CONTEXT context);
void increaseJacContext(SIM_DATA* data);
void unsetContext(SIM_DATA* data);

#ifdef __cplusplus
}
#endif

#endif

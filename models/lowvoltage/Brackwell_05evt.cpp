/* Samples, zero crossings and relations of the low-voltage model: it has
 * none, so these hooks only count their calls or describe nothing. */
#include <stddef.h>

#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

void Brackwell_function_initSample(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
}

const char* Brackwell_zeroCrossingDescription(int i, int** out_EquationIndexes) {
  (void)i;
  *out_EquationIndexes = NULL;
  return "empty";
}

int Brackwell_function_ZeroCrossingsEquations(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  data->simulationInfo->callCounters.zcEquationCalls++;
  return 0;
}

int Brackwell_function_ZeroCrossings(SIM_DATA* data, THREAD_DATA* threadData, double* gout) {
  (void)threadData;
  (void)gout;
  data->simulationInfo->callCounters.zcCalls++;
  return 0;
}

const char* Brackwell_relationDescription(int i) {
  (void)i;
  return "empty";
}

int Brackwell_function_updateRelations(SIM_DATA* data, THREAD_DATA* threadData, int evaluateZeroCrossings) {
  (void)data;
  (void)threadData;
  (void)evaluateZeroCrossings;
  return 0;
}

} /* extern "C" */

/* Samples, zero crossings and relations of the medium-voltage model: it has
 * none, so the hooks only count their calls. */
#include <stddef.h>

#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

void Quenmoor_function_initSample(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
}

const char* Quenmoor_zeroCrossingDescription(int i, int** out_EquationIndexes) {
  (void)i;
  *out_EquationIndexes = NULL;
  return "empty";
}

int Quenmoor_function_ZeroCrossingsEquations(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  data->simulationInfo->callCounters.zcEquationCalls++;
  return 0;
}

int Quenmoor_function_ZeroCrossings(SIM_DATA* data, THREAD_DATA* threadData, double* gout) {
  (void)threadData;
  (void)gout;
  data->simulationInfo->callCounters.zcCalls++;
  return 0;
}

const char* Quenmoor_relationDescription(int i) {
  (void)i;
  return "empty";
}

int Quenmoor_function_updateRelations(SIM_DATA* data, THREAD_DATA* threadData, int evalforZeroCross) {
  (void)data;
  (void)threadData;
  (void)evalforZeroCross;
  return 0;
}

}  // extern "C"

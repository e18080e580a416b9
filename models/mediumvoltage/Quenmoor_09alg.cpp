/* Algebraic evaluation of the medium-voltage model. */
#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

int Quenmoor_functionAlgebraics(SIM_DATA* data, THREAD_DATA* threadData) {
  data->simulationInfo->callCounters.algebraicCalls++;
  Quenmoor_simulationBlocks(data, threadData);
  Quenmoor_function_savePreSynchronous(data, threadData);
  return 0;
}

}  // extern "C"

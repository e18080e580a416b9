/* Evaluation after continuous steps: the same blocks as functionDAE, counted,
 * without touching the event-iteration flags. */
#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

int Brackwell_functionAlgebraics(SIM_DATA* data, THREAD_DATA* threadData) {
  data->simulationInfo->callCounters.algebraicCalls++;
  Brackwell_evaluateSimulationBlocks(data, threadData);
  Brackwell_function_savePreSynchronous(data, threadData);
  return 0;
}

} /* extern "C" */

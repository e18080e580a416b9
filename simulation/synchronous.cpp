/*
 * Builds and releases the list of clock timers kept in simulationInfo. The model's own set-up runs
 * first, then any old list is dropped and a fresh one receives a timer for each base clock that is
 * not an event clock.
 */
#include "simulation/synchronous.h"

#include "util/list.h"
#include "util/vnk_error.h"

extern "C" {

void freeSynchronous(SIM_DATA* data) {
  if (data->simulationInfo->clockTimers != NULL) {
    freeList(data->simulationInfo->clockTimers);
    data->simulationInfo->clockTimers = NULL;
  }
}

void initSynchronous(SIM_DATA* data, THREAD_DATA* threadData, double startTime) {
  const MODEL_DESCRIPTION* m = data->model;
  data->callbacks->function_initSynchronous(data, threadData);
  /* an initialization that runs again must not leak the earlier list */
  freeSynchronous(data);
  LIST* timers = allocList((int)sizeof(CLOCK_TIMER));
  // Stored before the sub-clock check can throw, so freeSynchronous can still reach the list.
  data->simulationInfo->clockTimers = timers;
  for (int32_t i = 0; i < m->numBaseClocks; ++i) {
    if (m->baseClocks[i].isEventClock == 0) {
      CLOCK_TIMER timer;
      timer.clockIndex = i;
      timer.kind = 0;
      timer.activationTime = startTime;
      listPushFront(timers, &timer);
    }
  }
  for (int32_t i = 0; i < m->numSubClocks; ++i) {
    if (m->subClocks[i].solverMethod == NULL) {
      throwStreamPrint(threadData, "Continuous clocked systems aren't supported yet");
    }
  }
}

} /* extern "C" */

/* Synchronous partitions of the low-voltage model: none. A request for a
 * partition is an internal error. */
#include "models/lowvoltage/Brackwell_internal.h"
#include "util/vnk_error.h"

extern "C" {

void Brackwell_function_initSynchronous(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
}

void Brackwell_function_updateSynchronous(SIM_DATA* data, THREAD_DATA* threadData, int64_t partition) {
  (void)data;
  (void)threadData;
  throwStreamPrint(NULL, "Internal Error: unknown base partition %ld", (long)partition);
}

void Brackwell_function_equationsSynchronous(SIM_DATA* data, THREAD_DATA* threadData, int64_t partition) {
  (void)data;
  (void)threadData;
  throwStreamPrint(NULL, "Internal Error: unknown sub partition %ld", (long)partition);
}

void Brackwell_function_savePreSynchronous(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
}

} /* extern "C" */

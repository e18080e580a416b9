/* Synchronous partitions of the medium-voltage model: it has none. */
#include <stddef.h>

#include "models/mediumvoltage/Quenmoor_internal.h"
#include "util/vnk_error.h"

extern "C" {

// Returns without an error, unlike the update and equations entries: with no partitions there is
// nothing to set up.
void Quenmoor_function_initSynchronous(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
}

void Quenmoor_function_updateSynchronous(SIM_DATA* data, THREAD_DATA* threadData, int64_t base_idx) {
  (void)data;
  (void)threadData;
  // No index can be valid here, so the call fails whatever base_idx holds. The cast fits the
  // argument to %ld where int64_t is not long.
  throwStreamPrint(NULL, "Internal Error: unknown base partition %ld", (long)base_idx);
}

void Quenmoor_function_equationsSynchronous(SIM_DATA* data, THREAD_DATA* threadData, int64_t base_idx) {
  (void)data;
  (void)threadData;
  throwStreamPrint(NULL, "Internal Error: unknown sub partition %ld", (long)base_idx);
}

void Quenmoor_function_savePreSynchronous(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
}

}  // extern "C"

/* Delay buffers of the medium-voltage model: it has none. */
#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

int Quenmoor_function_storeDelayed(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

}  // extern "C"

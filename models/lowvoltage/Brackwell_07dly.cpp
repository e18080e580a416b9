/* Delay expressions of the low-voltage model: none to store. */
#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

int Brackwell_function_storeDelayed(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

} /* extern "C" */

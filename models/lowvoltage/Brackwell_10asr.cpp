/* Separate assertion pass of the low-voltage model: its checks sit inside the
 * equation blocks, so there is nothing to check here. */
#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

int Brackwell_checkForAsserts(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

} /* extern "C" */

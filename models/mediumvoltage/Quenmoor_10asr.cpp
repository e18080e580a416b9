/* Separate assertion pass of the medium-voltage model: its checks sit in
 * the equation blocks, so there is nothing left to check here. */
#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

int Quenmoor_checkForAsserts(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

}  // extern "C"

/* Inline integration of the medium-voltage model: no inline step. */
#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

int Quenmoor_symbolicInlineSystem(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return -1;
}

}  // extern "C"

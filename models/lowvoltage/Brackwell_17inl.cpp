/* Inline integration step: the model has none. */
#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

int Brackwell_symbolicInlineSystem(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return -1;
}

} /* extern "C" */

/* DAE-mode residual: the model has none; the record stays zeroed. */
#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

int Brackwell_initializeDAEmodeData(SIM_DATA* data, DAE_RESIDUAL_DATA* daeData) {
  (void)data;
  (void)daeData;
  return -1;
}

} /* extern "C" */

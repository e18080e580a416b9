/* DAE mode of the medium-voltage model: no DAE-mode residual. */
#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

int Quenmoor_initializeDAEmodeData(SIM_DATA* data, DAE_RESIDUAL_DATA* daeModeData) {
  (void)data;
  (void)daeModeData;
  return -1;
}

}  // extern "C"

/* State sets of the medium-voltage model: it has none. */
#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

void Quenmoor_initializeStateSets(int32_t nStateSets, STATE_SET* statesets, SIM_DATA* data) {
  (void)nStateSets;
  (void)statesets;
  (void)data;
}

}  // extern "C"

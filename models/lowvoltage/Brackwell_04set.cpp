/* Dynamic state selection of the low-voltage model: it has no states, hence
 * no state sets. */
#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

void Brackwell_initializeStateSets(int32_t n, STATE_SET* sets, SIM_DATA* data) {
  (void)n;
  (void)sets;
  (void)data;
}

} /* extern "C" */

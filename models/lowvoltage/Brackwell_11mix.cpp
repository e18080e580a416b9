/* Mixed (discrete/continuous) systems of the low-voltage model: none. */
#include "models/lowvoltage/Brackwell_internal.h"

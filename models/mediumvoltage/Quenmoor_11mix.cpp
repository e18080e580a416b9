/* Mixed discrete-continuous loops of the medium-voltage model: it has none. */
#include "models/mediumvoltage/Quenmoor_internal.h"

/* Nonlinear loops of the medium-voltage model: it has none (its four loops
 * are linear, see Quenmoor_03lsy.cpp). */
#include "models/mediumvoltage/Quenmoor_internal.h"

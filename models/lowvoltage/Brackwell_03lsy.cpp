/* Linear algebraic loops of the low-voltage model: none. Its loops are all
 * nonlinear (Brackwell_02nls.cpp); the table's initialLinearSystem is null. */
#include "models/lowvoltage/Brackwell_internal.h"

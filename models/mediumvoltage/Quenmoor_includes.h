/* The name under which the unit's value-reference glue (fmi/Quenmoor_glue.cpp)
 * includes the model's shared declarations, with the earlier names it reads:
 * the four interface variables, the variable records and the value-reference
 * bound. It goes once the glue includes Quenmoor_internal.h and uses the QM_*
 * names, Quenmoor_varRecords and MODEL_VR_BOUND. */
#ifndef QUENMOOR_INCLUDES_H
#define QUENMOOR_INCLUDES_H

#include "models/mediumvoltage/Quenmoor_internal.h"

enum QUENMOOR_GLUE_NAMES { V_i_im = QM_i_im, V_i_re = QM_i_re, V_v_im = QM_v_im, V_v_re = QM_v_re };
#define Quenmoor_varTable Quenmoor_varRecords
#define QUENMOOR_VR_BOUND MODEL_VR_BOUND

#endif

/* Value-reference glue of the medium-voltage unit: start values, real
 * access by value reference with the alias table, and the input and output
 * position maps. Value references 0-33 are variables, 34-74 parameters,
 * 75-100 aliases; nothing exists from 101 on. */
#include <math.h>

#include "fmi/model_glue.h"
#include "models/mediumvoltage/Quenmoor_internal.h"
#include "simulation/simulation_data.h"

extern "C" {

/* One entry per alias value reference (75 + position): e >= 0 aliases value
 * reference e, e < 0 the negated value of ~e. */
const int realAliasIndexes[QUENMOOR_NUM_REAL_ALIAS] = {32,  33,  0,   1,  -1, -2, 32, 33, 32, 33, 23, 24, -31,
                                                       -32, -15, -16, 16, 17, -8, -9, 9,  10, 0,  1,  32, 33};

void setDefaultStartValues(FMU_INSTANCE* comp) {
  MODEL_DESCRIPTION* model = comp->simData->model;
  for (int i = 0; i < QUENMOOR_NUM_REAL_VARS; ++i) {
    model->realVarInfos[i].start = Quenmoor_varRecords[i].start;
  }
  for (int j = 0; j < QUENMOOR_NUM_REAL_PARAMS; ++j) {
    model->realParamInfos[j].start = Quenmoor_varRecords[QUENMOOR_NUM_REAL_VARS + j].start;
  }
}

void setStartValues(FMU_INSTANCE* comp) {
  SIM_DATA* data = comp->simData;
  for (int i = 0; i < QUENMOOR_NUM_REAL_VARS; ++i) {
    data->model->realVarInfos[i].start = data->timePoints[0]->realValues[i];
  }
  for (int j = 0; j < QUENMOOR_NUM_REAL_PARAMS; ++j) {
    data->model->realParamInfos[j].start = data->simulationInfo->paramRealValues[j];
  }
}

fmi2Real getReal(FMU_INSTANCE* comp, const fmi2ValueReference vr) {
  SIM_DATA* data = comp->simData;
  fmi2ValueReference r = vr;
  double sign = 1.0;
  /* Every alias target is a variable, so the walk ends after one step; the
   * bound on the steps only guards the table. */
  for (int step = 0; step <= QUENMOOR_NUM_REAL_ALIAS; ++step) {
    if (r < QUENMOOR_FIRST_PARAM_VR) {
      return sign * data->timePoints[0]->realValues[r];
    }
    if (r < QUENMOOR_FIRST_ALIAS_VR) {
      return sign * data->simulationInfo->paramRealValues[r - QUENMOOR_FIRST_PARAM_VR];
    }
    if (r >= MODEL_VR_BOUND) {
      return NAN;
    }
    int e = realAliasIndexes[r - QUENMOOR_FIRST_ALIAS_VR];
    if (e >= 0) {
      r = (fmi2ValueReference)e;
    } else {
      sign = -sign;
      r = (fmi2ValueReference)~e;
    }
  }
  return NAN;
}

fmi2Status setReal(FMU_INSTANCE* comp, const fmi2ValueReference vr, const fmi2Real value) {
  SIM_DATA* data = comp->simData;
  fmi2ValueReference r = vr;
  double x = value;
  for (int step = 0; step <= QUENMOOR_NUM_REAL_ALIAS; ++step) {
    if (r < QUENMOOR_FIRST_PARAM_VR) {
      data->timePoints[0]->realValues[r] = x;
      return fmi2OK;
    }
    if (r < QUENMOOR_FIRST_ALIAS_VR) {
      data->simulationInfo->paramRealValues[r - QUENMOOR_FIRST_PARAM_VR] = x;
      return fmi2OK;
    }
    if (r >= MODEL_VR_BOUND) {
      return fmi2Error;
    }
    int e = realAliasIndexes[r - QUENMOOR_FIRST_ALIAS_VR];
    if (e >= 0) {
      r = (fmi2ValueReference)e;
    } else {
      x = -x;
      r = (fmi2ValueReference)~e;
    }
  }
  return fmi2Error;
}

int mapInputReference2InputNumber(const fmi2ValueReference vr) {
  switch (vr) {
    case QM_i_im:
      return 0;
    case QM_i_re:
      return 1;
    default:
      return -1;
  }
}

int mapOutputReference2OutputNumber(const fmi2ValueReference vr) {
  switch (vr) {
    case QM_v_im:
      return 0;
    case QM_v_re:
      return 1;
    default:
      return -1;
  }
}

fmi2ValueReference realAliasTarget(const fmi2ValueReference vr) {
  if (vr < QUENMOOR_FIRST_ALIAS_VR || vr >= MODEL_VR_BOUND) {
    return vr;
  }
  const int e = realAliasIndexes[vr - QUENMOOR_FIRST_ALIAS_VR];
  return (fmi2ValueReference)(e >= 0 ? e : ~e);
}

/* One letter per parameter 34-74: F fixed, C calculated. Every parameter of
 * the medium-voltage model feeds a calculated one or is calculated itself:
 * none is tunable. */
static const char parameterKinds[QUENMOOR_NUM_REAL_PARAMS + 1] = "FFCFFFCCCCFFFFFFCFFFCCCCCCFFFFCFFFCCCCCCF";

REAL_VARIABLE_KIND realVariableKind(const fmi2ValueReference vr) {
  if (vr < QUENMOOR_FIRST_PARAM_VR) {
    return vr == QM_i_im || vr == QM_i_re ? REAL_INPUT : vr == QM_v_im || vr == QM_v_re ? REAL_OUTPUT : REAL_LOCAL;
  }
  return parameterKinds[vr - QUENMOOR_FIRST_PARAM_VR] == 'C' ? REAL_CALCULATED_PARAMETER : REAL_FIXED_PARAMETER;
}

const char* realVariableName(FMU_INSTANCE* comp, const fmi2ValueReference vr) {
  MODEL_DESCRIPTION* model = comp->simData->model;
  return vr < QUENMOOR_FIRST_PARAM_VR ? model->realVarInfos[vr].info.name
                                      : model->realParamInfos[vr - QUENMOOR_FIRST_PARAM_VR].info.name;
}

}  // extern "C"

/* Value-reference glue of the low-voltage unit: start values, access by
 * value reference, aliases and the input/output positions.
 *
 * Value references: 0-45 real variables (current time point), 46-101 real
 * parameters, 102-129 aliases resolved through realAliasIndexes. */
#include <math.h>

#include "fmi/model_glue.h"
#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

/* One entry per alias 102-129: e >= 0 aliases value reference e, e < 0
 * aliases ~e with the opposite sign. */
const int realAliasIndexes[BRACKWELL_NUM_REAL_ALIAS] = {
    0, 1, 0, 1, 0, 1, 44, 45, 44, 45, 44, 45, 44, 45, 37, 38, 44, 45, -43, -44, -10, -11, 11, 12, -21, -22, 29, 30,
};

void setDefaultStartValues(FMU_INSTANCE* comp) {
  MODEL_DESCRIPTION* model = comp->simData->model;
  for (int i = 0; i < BRACKWELL_NUM_REAL_VARS; ++i) {
    model->realVarInfos[i].start = Brackwell_varRecords[i].start;
  }
  for (int j = 0; j < BRACKWELL_NUM_REAL_PARAMS; ++j) {
    model->realParamInfos[j].start = Brackwell_varRecords[BRACKWELL_FIRST_PARAM_VR + j].start;
  }
}

void setStartValues(FMU_INSTANCE* comp) {
  SIM_DATA* data = comp->simData;
  MODEL_DESCRIPTION* model = data->model;
  const double* values = data->timePoints[0]->realValues;
  const double* params = data->simulationInfo->paramRealValues;
  for (int i = 0; i < BRACKWELL_NUM_REAL_VARS; ++i) {
    model->realVarInfos[i].start = values[i];
  }
  for (int j = 0; j < BRACKWELL_NUM_REAL_PARAMS; ++j) {
    model->realParamInfos[j].start = params[j];
  }
}

fmi2Real getReal(FMU_INSTANCE* comp, const fmi2ValueReference vr) {
  SIM_DATA* data = comp->simData;
  fmi2ValueReference r = vr;
  double sign = 1.0;
  /* Every alias target is a variable, so the walk ends after one step; the
   * loop form keeps it correct for chained targets as well. */
  for (;;) {
    if (r < BRACKWELL_FIRST_PARAM_VR) {
      return sign * data->timePoints[0]->realValues[r];
    }
    if (r < BRACKWELL_FIRST_ALIAS_VR) {
      return sign * data->simulationInfo->paramRealValues[r - BRACKWELL_FIRST_PARAM_VR];
    }
    if (r >= MODEL_VR_BOUND) {
      return NAN;
    }
    const int e = realAliasIndexes[r - BRACKWELL_FIRST_ALIAS_VR];
    if (e >= 0) {
      r = (fmi2ValueReference)e;
    } else {
      r = (fmi2ValueReference)~e;
      sign = -sign;
    }
  }
}

fmi2Status setReal(FMU_INSTANCE* comp, const fmi2ValueReference vr, const fmi2Real value) {
  SIM_DATA* data = comp->simData;
  fmi2ValueReference r = vr;
  double x = value;
  for (;;) {
    if (r < BRACKWELL_FIRST_PARAM_VR) {
      data->timePoints[0]->realValues[r] = x;
      return fmi2OK;
    }
    if (r < BRACKWELL_FIRST_ALIAS_VR) {
      data->simulationInfo->paramRealValues[r - BRACKWELL_FIRST_PARAM_VR] = x;
      return fmi2OK;
    }
    if (r >= MODEL_VR_BOUND) {
      return fmi2Error;
    }
    const int e = realAliasIndexes[r - BRACKWELL_FIRST_ALIAS_VR];
    if (e >= 0) {
      r = (fmi2ValueReference)e;
    } else {
      r = (fmi2ValueReference)~e;
      x = -x;
    }
  }
}

int mapInputReference2InputNumber(const fmi2ValueReference vr) {
  switch (vr) {
    case BW_v_im:
      return 0;
    case BW_v_re:
      return 1;
    default:
      return -1;
  }
}

int mapOutputReference2OutputNumber(const fmi2ValueReference vr) {
  switch (vr) {
    case BW_i_im:
      return 0;
    case BW_i_re:
      return 1;
    default:
      return -1;
  }
}

fmi2ValueReference realAliasTarget(const fmi2ValueReference vr) {
  if (vr < BRACKWELL_FIRST_ALIAS_VR || vr >= MODEL_VR_BOUND) {
    return vr;
  }
  const int e = realAliasIndexes[vr - BRACKWELL_FIRST_ALIAS_VR];
  return (fmi2ValueReference)(e >= 0 ? e : ~e);
}

/* One letter per parameter 46-101: F fixed, T tunable, C calculated. The
 * loads' powers feed no calculated parameter: they alone stay settable once
 * the model is initialized. */
static const char parameterKinds[BRACKWELL_NUM_REAL_PARAMS + 1] =
    "FFCFFFCCCCFFFCFFFCCCCFFFCFFFCCCCFTTFCCCCTTFCCCCTTFCCCCFF";

REAL_VARIABLE_KIND realVariableKind(const fmi2ValueReference vr) {
  if (vr < BRACKWELL_FIRST_PARAM_VR) {
    return vr == BW_v_im || vr == BW_v_re ? REAL_INPUT : vr == BW_i_im || vr == BW_i_re ? REAL_OUTPUT : REAL_LOCAL;
  }
  switch (parameterKinds[vr - BRACKWELL_FIRST_PARAM_VR]) {
    case 'T':
      return REAL_TUNABLE_PARAMETER;
    case 'C':
      return REAL_CALCULATED_PARAMETER;
    default:
      return REAL_FIXED_PARAMETER;
  }
}

const char* realVariableName(FMU_INSTANCE* comp, const fmi2ValueReference vr) {
  MODEL_DESCRIPTION* model = comp->simData->model;
  return vr < BRACKWELL_FIRST_PARAM_VR ? model->realVarInfos[vr].info.name
                                       : model->realParamInfos[vr - BRACKWELL_FIRST_PARAM_VR].info.name;
}

} /* extern "C" */

/* Value arrays, variable names and the variable list of the failure report
 * of the linear and nonlinear system records. */
#include "solvers/systemRecords.h"

#include <stdlib.h>
#include <string.h>

#include "simulation/simulation_info_json.h"
#include "util/vnk_error.h"

// Allocates and frees the value arrays of system records, and lists a system's variables on a
// warning stream. The listing fetches the system's equation, takes each defined name from it and
// searches the model's real variables for that name to find the start and nominal values.
double* allocSystemValues(THREAD_DATA* threadData, size_t count, const char* failureText) {
  double* values = (double*)calloc(count > 0 ? count : 1, sizeof(double));
  if (values == NULL) {
    throwStreamPrint(threadData, "%s", failureText);
  }
  return values;
}

// A second call on the same pointer does nothing, since free ignores NULL.
void freeSystemValues(double** values) {
  free(*values);
  *values = NULL;
}

// Expects i from 0 up. The result is never null, so it can go straight to strcmp or a %s format.
const char* systemVariableName(const EQUATION_ENTRY* eq, long i) {
  if (eq->defines != NULL && i < eq->numDefines && eq->defines[i] != NULL) {
    return eq->defines[i];
  }
  return "";
}

/* First real variable of the model with that name, or null. */
static const REAL_VAR_DATA* findRealVariable(SIM_DATA* data, const char* name) {
  const MODEL_DESCRIPTION* model = data->model;
  // A model without a variable table skips the search and gives NULL, which the report shows as
  // question marks.
  for (int32_t i = 0; model->realVarInfos != NULL && i < model->numRealVars; ++i) {
    const char* candidate = model->realVarInfos[i].info.name;
    if (candidate != NULL && strcmp(candidate, name) == 0) {
      return &model->realVarInfos[i];
    }
  }
  return NULL;
}

void printSystemVariableStarts(SIM_DATA* data, long eqIndex, int stream) {
  // Tested first, so a silent stream costs neither the equation lookup nor the name searches.
  if (!ACTIVE_WARNING_STREAM(stream)) {
    return;
  }
  EQUATION_ENTRY eq = modelInfoGetEquation(&data->model->modelInfo, (int)eqIndex);
  for (long i = 0; i < eq.numDefines; ++i) {
    const char* name = systemVariableName(&eq, i);
    const REAL_VAR_DATA* variable = findRealVariable(data, name);
    if (variable != NULL) {
      warningStreamPrint(stream, 0, "[%ld] Real %s(start=%g, nominal=%g)", i + 1, name, variable->start,
                         variable->nominal);
    } else {
      warningStreamPrint(stream, 0, "[%ld] Real %s(start=?, nominal=?)", i + 1, name);
    }
  }
}

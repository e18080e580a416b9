/* The model's values: the lazy evaluation behind the getters, and the
 * getters and setters by value reference.
 *
 * Built once per model with VNK_MODEL_HEADER naming its value-reference
 * bound. */
#include <stdio.h>
#include <string.h>

#include VNK_MODEL_HEADER

#include "fmi/fmi2_boundary.h"
#include "fmi/model_glue.h"
#include "simulation/initialization.h"
#include "simulation/model_help.h"
#include "simulation/simulation_data.h"

/* ------------------------------------------------------------------------ */
/* Lazy evaluation                                                          */
/* ------------------------------------------------------------------------ */

/* An evaluation failed; its cause is kept for the calls that would only
 * repeat it. */
void evaluationFailedWith(FMU_INSTANCE* comp) {
  comp->evaluationFailed = 1;
  snprintf(comp->failedEvaluationCause, sizeof comp->failedEvaluationCause, "%s",
           comp->errorCause[0] ? comp->errorCause : "failed.");
}

/* The model code of an evaluation: in Initialization Mode the initial
 * equations (a failed initialization leaves its result in arg), else the
 * equations at the current time. */
static void evaluateModel(FMU_INSTANCE* comp, THREAD_DATA* td, void* arg) {
  int* initializationResult = (int*)arg;
  SIM_DATA* data = comp->simData;
  if (comp->state == stateInitializationMode) {
    int result = initialization(data, td, "fmi", "", 0.0);
    if (result != 0) {
      *initializationResult = result;
    } else {
      comp->initializationRan = 1;
    }
  } else {
    MODEL_CALLBACKS* callbacks = data->callbacks;
    callbacks->functionODE(data, td);
    overwriteOldSimulationData(data);
    callbacks->functionAlgebraics(data, td);
    callbacks->output_function(data, td);
    callbacks->function_storeDelayed(data, td);
    storePreValues(data);
  }
}

/* Evaluates the model when inputs, time or states changed since the last
 * evaluation. Returns 0, or fmi2Error when the evaluation failed. */
int updateIfNeeded(FMU_INSTANCE* comp, const char* f) {
  if (!comp->evalPending) {
    return 0;
  }
  /* Before an initialization the bound parameters are not computed yet: the
   * values stand as they are (the start values), and the evaluation stays
   * pending for the initialization. Evaluating here would also spend the
   * model's once-only warnings on a model that is not set up. */
  if (comp->state != stateInitializationMode && !comp->modelInitialized) {
    return 0;
  }
  /* Nothing changed since the evaluation failed: the same solves would fail
   * the same way, at their full cost and with one more report each time. */
  if (comp->evaluationFailed) {
    noteErrorCause(comp, "%s", comp->failedEvaluationCause);
    return fmi2Error;
  }
  int initializationResult = 0;
  if (runGuarded(comp, f, evaluateModel, &initializationResult)) {
    comp->simData->simulationInfo->initialPhase = 0;
    evaluationFailedWith(comp);
    return fmi2Error;
  }
  if (initializationResult != 0) {
    /* A getter that ran a failed initialization reports it; the instance
     * stays pending, so fmi2ExitInitializationMode reports the failure
     * too. */
    noteInitializationFailure(comp, initializationResult);
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: initialization failed.", f)
    evaluationFailedWith(comp);
    return fmi2Error;
  }
  comp->evalPending = 0;
  return 0;
}

/* ------------------------------------------------------------------------ */
/* Variable access                                                          */
/* ------------------------------------------------------------------------ */

FMI_ENTRY(fmi2GetReal, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2GetRealImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2GetReal", ALLOWED_GETTERS) || refusedAfterFailedReset(comp, "fmi2GetReal")) {
    return fmi2Error;
  }
  if (nvr == 0) {
    return updateIfNeeded(comp, "fmi2GetReal") ? fmi2Error : fmi2OK;
  }
  if (nullPointer(comp, "fmi2GetReal", "vr[]", vr) || nullPointer(comp, "fmi2GetReal", "value[]", value)) {
    return fmi2Error;
  }
  if (updateIfNeeded(comp, "fmi2GetReal")) {
    return fmi2Error;
  }
  for (size_t i = 0; i < nvr; i++) {
    if (vrOutOfRange(comp, "fmi2GetReal", vr[i], MODEL_VR_BOUND)) {
      return fmi2Error;
    }
    value[i] = getReal(comp, vr[i]);
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2GetReal: #r%u# = %.16g", vr[i], value[i])
  }
  return fmi2OK;
}

/* The models have no integer, boolean or string variables: every reference
 * is out of range (bound 0). */
static fmi2Status getNoValues(FMU_INSTANCE* comp, const char* f, const fmi2ValueReference vr[], size_t nvr,
                              const void* value) {
  if (invalidState(comp, f, ALLOWED_GETTERS) || refusedAfterFailedReset(comp, f)) {
    return fmi2Error;
  }
  if (nvr == 0) {
    return fmi2OK;
  }
  if (nullPointer(comp, f, "vr[]", vr) || nullPointer(comp, f, "value[]", value)) {
    return fmi2Error;
  }
  for (size_t i = 0; i < nvr; i++) {
    if (vrOutOfRange(comp, f, vr[i], 0)) {
      return fmi2Error;
    }
  }
  return fmi2OK;
}

FMI_ENTRY(fmi2GetInteger, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2GetIntegerImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]) {
  return getNoValues((FMU_INSTANCE*)c, "fmi2GetInteger", vr, nvr, value);
}

FMI_ENTRY(fmi2GetBoolean, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2GetBooleanImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]) {
  return getNoValues((FMU_INSTANCE*)c, "fmi2GetBoolean", vr, nvr, value);
}

FMI_ENTRY(fmi2GetString, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2GetStringImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]) {
  return getNoValues((FMU_INSTANCE*)c, "fmi2GetString", vr, nvr, value);
}

/* What the host may write, as modelDescription.xml declares each variable:
 * inputs and tunable parameters always; the other parameters until the
 * initialization, since what is calculated from them would stay as it is;
 * outputs, locals and calculated parameters never, since the model
 * calculates them and a written value would be lost or, worse, used. */
static int refusedWrite(FMU_INSTANCE* comp, fmi2ValueReference vr, int initialized) {
  const fmi2ValueReference target = realAliasTarget(vr);
  const char* reason;
  switch (realVariableKind(target)) {
    case REAL_INPUT:
    case REAL_TUNABLE_PARAMETER:
      return 0;
    case REAL_FIXED_PARAMETER:
      if (!initialized) {
        return 0;
      }
      reason = "can only be set before fmi2ExitInitializationMode.";
      break;
    case REAL_CALCULATED_PARAMETER:
      reason = "is a calculated parameter; it cannot be set.";
      break;
    case REAL_OUTPUT:
      reason = "is an output; it cannot be set.";
      break;
    default:
      reason = "is a local variable; it cannot be set.";
      break;
  }
  char name[300];
  if (target != vr) {
    snprintf(name, sizeof name, "#r%u# (an alias of %s)", vr, realVariableName(comp, target));
  } else {
    snprintf(name, sizeof name, "%s", realVariableName(comp, target));
  }
  logAndKeepCause(comp, "fmi2SetReal", fmi2Error, "%s %s", name, reason);
  comp->state = stateError;
  return 1;
}

FMI_ENTRY(fmi2SetReal, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2SetRealImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2SetReal", ALLOWED_SET_REAL) || refusedAfterFailedReset(comp, "fmi2SetReal")) {
    return fmi2Error;
  }
  if (nvr > 0 && (nullPointer(comp, "fmi2SetReal", "vr[]", vr) || nullPointer(comp, "fmi2SetReal", "value[]", value))) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2SetReal: nvr = %d", (int)nvr)
  THREAD_DATA* saved = enterInstanceThread(comp);
  fmi2Status status = fmi2OK;
  size_t written = 0;
  int changed = 0;
  const int initialized = comp->modelInitialized && (comp->state & (stateContinuousTimeMode | stateEventMode));
  for (; written < nvr; written++) {
    if (vrOutOfRange(comp, "fmi2SetReal", vr[written], MODEL_VR_BOUND)) {
      status = fmi2Error;
      break;
    }
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2SetReal: #r%d# = %.16g", (int)vr[written], value[written])
    if (refusedWrite(comp, vr[written], initialized)) {
      status = fmi2Error;
      break;
    }
    /* The same value written again changes nothing (bit for bit: a NaN
     * written over a NaN, too). */
    const double before = getReal(comp, vr[written]);
    if (setReal(comp, vr[written], value[written]) != fmi2OK) {
      status = fmi2Error;
      break;
    }
    changed |= memcmp(&before, &value[written], sizeof before) != 0;
  }
  if (changed) {
    inputsChanged(comp);
  }
  leaveInstanceThread(saved);
  /* Values written before a refused reference changed the model's inputs
   * too, so they are evaluated like any other change. */
  if (status == fmi2OK || written > 0) {
    comp->evalPending = 1;
  }
  return status;
}

static fmi2Status setNoValues(FMU_INSTANCE* comp, const char* f, const fmi2ValueReference vr[], size_t nvr,
                              const void* value) {
  if (invalidState(comp, f, ALLOWED_SET_OTHER) || refusedAfterFailedReset(comp, f)) {
    return fmi2Error;
  }
  if (nvr > 0 && (nullPointer(comp, f, "vr[]", vr) || nullPointer(comp, f, "value[]", value))) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "%s: nvr = %d", f, (int)nvr)
  for (size_t i = 0; i < nvr; i++) {
    if (vrOutOfRange(comp, f, vr[i], 0)) {
      return fmi2Error;
    }
  }
  comp->evalPending = 1;
  return fmi2OK;
}

FMI_ENTRY(fmi2SetInteger, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2SetIntegerImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     const fmi2Integer value[]) {
  return setNoValues((FMU_INSTANCE*)c, "fmi2SetInteger", vr, nvr, value);
}

FMI_ENTRY(fmi2SetBoolean, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Boolean value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2SetBooleanImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     const fmi2Boolean value[]) {
  return setNoValues((FMU_INSTANCE*)c, "fmi2SetBoolean", vr, nvr, value);
}

FMI_ENTRY(fmi2SetString, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2SetStringImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                    const fmi2String value[]) {
  return setNoValues((FMU_INSTANCE*)c, "fmi2SetString", vr, nvr, value);
}

/* Model Exchange: the event and continuous-time modes, the event update
 * and the continuous-state calls (the models have no states). The
 * Co-Simulation step runs through these calls too. */
#include <math.h>
#include <string.h>

#include "fmi/fmi2_boundary.h"
#include "simulation/model_help.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "simulation/stateset.h"
#include "util/vnk_error.h"

/* A Co-Simulation instance lets the event and step calls through in any
 * state, but before an initialization its bound parameters are not computed:
 * like the getters, these calls then evaluate nothing, change nothing, and
 * leave the model's once-only warnings for a model that is set up. */
static int coSimulationNotInitialized(FMU_INSTANCE* comp) {
  // Holds only for Co-Simulation: a Model Exchange instance gets 0 here whatever its
  // modelInitialized flag says, so its calls go on to the model code.
  return comp->fmuType == fmi2CoSimulation && !comp->modelInitialized;
}

/* ------------------------------------------------------------------------ */
/* Model Exchange                                                           */
/* ------------------------------------------------------------------------ */

FMI_ENTRY(fmi2EnterEventMode, (fmi2Component c), (c))
static fmi2Status fmi2EnterEventModeImpl(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  // Both checks come before the log and before any field is written, so a refused call leaves the
  // state and the event record as they were. The second check runs only when the first lets the
  // call through.
  if (invalidState(comp, "fmi2EnterEventMode", ALLOWED_ENTER_EVENT_MODE) ||
      refusedAfterFailedReset(comp, "fmi2EnterEventMode")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_EVENTS, "fmi2EnterEventMode")
  if (coSimulationNotInitialized(comp)) {
    return fmi2OK;
  }
  comp->state = stateEventMode;
  // Clears the instance's own event record, so no flag or event time from an earlier event phase
  // is carried into this one. The record a host passes to fmi2NewDiscreteStates is a separate
  // argument and is not touched here.
  memset(&comp->eventInfo, 0, sizeof comp->eventInfo);
  return fmi2OK;
}

/* The model code of an event update; arg is the host's event record. */
static void updateEvents(FMU_INSTANCE* comp, THREAD_DATA* td, void* arg) {
  fmi2EventInfo* eventInfo = (fmi2EventInfo*)arg;
  SIM_DATA* data = comp->simData;
  SIMULATION_STATE* info = data->simulationInfo;
  MODEL_DESCRIPTION* model = data->model;
  double now = data->timePoints[0]->time;
  if (stateSelection(data, td, 1, 1)) {
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EventUpdate: Need to iterate state values changed!")
    eventInfo->valuesOfContinuousStatesChanged = fmi2True;
  }
  // Saves the values from before the event as the pre values. This has to happen before
  // functionDAE runs, because the test for discrete changes further down compares the new values
  // with these.
  storePreValues(data);
  for (long i = 0; i < model->numSamples; i++) {
    // The test is >= so that a sample whose time was stepped over still fires. With a next time of
    // 0.5, the sample stays idle at 0.49 and becomes active at 0.5 or 0.6.
    if (now >= info->sampleNextTimes[i]) {
      info->sampleActive[i] = 1;
      infoStreamPrint(LOG_UNKNOWN, 0, "[%ld] sample(%g, %g)", i, model->samples[i].start, model->samples[i].interval);
    }
  }
  // Evaluates the model while the due samples are flagged active. The flags must be set before
  // this call and cleared after it, or a sample would be missed or seen again by a later
  // evaluation.
  data->callbacks->functionDAE(data, td);
  for (long i = 0; i < model->numSamples; i++) {
    if (info->sampleActive[i]) {
      info->sampleActive[i] = 0;
      // Advances from the scheduled time, not from the current one, so late handling does not
      // shift the sampling grid: a sample due at 1.0 with interval 0.5 that is handled at 1.2 is
      // next due at 1.5. Each pass adds one interval only; handled at 1.7, the sample is still due
      // at 1.5 and fires again in the next pass.
      info->sampleNextTimes[i] += model->samples[i].interval;
    }
  }
  // Publishes the earliest of the next sample times: 1.5, 1.2 and 2.0 give 1.2. The guard also
  // protects the read of element 0; without samples, nextSampleTime keeps its value.
  if (model->numSamples > 0) {
    double next = info->sampleNextTimes[0];
    for (long i = 1; i < model->numSamples; i++) {
      if (info->sampleNextTimes[i] < next) {
        next = info->sampleNextTimes[i];
      }
    }
    info->nextSampleTime = next;
  }
  // Has to run before the pre values are stored again below, since after that the changes made by
  // this pass could no longer be detected. The tests stop at the first one that holds.
  if (checkForDiscreteChanges(data, td) || info->iterateAgain || checkRelations(data)) {
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EventUpdate: Need to iterate(discrete changes)!")
    eventInfo->newDiscreteStatesNeeded = fmi2True;
    eventInfo->valuesOfContinuousStatesChanged = fmi2True;
  } else {
    // The flag must be cleared explicitly: fmi2EventIteration sets it to true before its first
    // pass and relies on this line to end its loop.
    eventInfo->newDiscreteStatesNeeded = fmi2False;
  }
  eventInfo->terminateSimulation = fmi2False;
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EventUpdate: newDiscreteStatesNeeded %s",
               eventInfo->newDiscreteStatesNeeded ? "true" : "false")
  overwriteOldSimulationData(data);
  // Makes the results of this pass the pre values of the next one, so another pass at the same
  // time reports only what changes from here on.
  storePreValues(data);
  updateRelationsPre(data);
  double nextSampleTime = getNextSampleTimeFMU(data);
  // The value -1.0 stands for no coming sample. In that case nextEventTime is not written, so a
  // reader must look at nextEventTimeDefined first.
  if (nextSampleTime == -1.0) {
    eventInfo->nextEventTimeDefined = fmi2False;
  } else {
    eventInfo->nextEventTimeDefined = fmi2True;
    eventInfo->nextEventTime = nextSampleTime;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EventUpdate: Checked for Sample Events! Next Sample Event %g",
               eventInfo->nextEventTime)
}

/* One pass of event handling at the current time. */
fmi2Status fmi2EventUpdate(FMU_INSTANCE* comp, fmi2EventInfo* eventInfo) {
  // Must come before the log below, which already reads a field of the record.
  if (nullPointer(comp, "fmi2EventUpdate", "eventInfo", eventInfo)) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EventUpdate: Start Event Update! Next Sample Event %g",
               eventInfo->nextEventTime)
  if (runGuarded(comp, "fmi2EventUpdate", updateEvents, eventInfo)) {
    // A failure can leave the host's record partly filled, so its contents count only after
    // fmi2OK. The evaluation is marked pending again, which makes a later call such as
    // fmi2GetDerivatives run it anew.
    evaluationFailedWith(comp);
    comp->evalPending = 1;
    return fmi2Error;
  }
  comp->evaluationFailed = 0;
  return fmi2OK;
}

/* Repeats fmi2NewDiscreteStates until the model needs no new discrete
 * states; part of the generated interface, without a caller here. */
fmi2Status fmi2EventIteration(FMU_INSTANCE* comp, fmi2EventInfo* eventInfo) {
  fmi2Status status = fmi2OK;
  // Both flags are preset because the loop condition reads them before the first pass: leftover
  // values from the caller could otherwise skip the loop. The caller must pass a valid record, as
  // it is written here ahead of the null check in fmi2NewDiscreteStates.
  eventInfo->newDiscreteStatesNeeded = fmi2True;
  eventInfo->terminateSimulation = fmi2False;
  for (int pass = 0; eventInfo->newDiscreteStatesNeeded && !eventInfo->terminateSimulation; pass++) {
    /* A model that keeps asking for new discrete states never settles. */
    if (pass == maxEventIterations) {
      // With a limit of 3, passes 0, 1 and 2 run, and the error comes only if the third still asks
      // for more. A model that settles in the last permitted pass leaves through the loop
      // condition instead.
      logAndKeepCause(comp, NULL, fmi2Error, TOO_MANY_EVENT_ITERATIONS_FORMAT, (int)maxEventIterations, "mei");
      return fmi2Error;
    }
    status = fmi2NewDiscreteStates(comp, eventInfo);
    // Any status other than fmi2OK ends the loop, and that status is returned unchanged.
    if (status != fmi2OK) {
      break;
    }
  }
  return status;
}

FMI_ENTRY(fmi2NewDiscreteStates, (fmi2Component c, fmi2EventInfo* eventInfo), (c, eventInfo))
static fmi2Status fmi2NewDiscreteStatesImpl(fmi2Component c, fmi2EventInfo* eventInfo) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2NewDiscreteStates", ALLOWED_NEW_DISCRETE_STATES) ||
      refusedAfterFailedReset(comp, "fmi2NewDiscreteStates")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2NewDiscreteStates")
  if (coSimulationNotInitialized(comp)) {
    // This path returns before fmi2EventUpdate, which holds the usual null check, so the pointer
    // is checked here before it is cleared.
    if (nullPointer(comp, "fmi2NewDiscreteStates", "eventInfo", eventInfo)) {
      return fmi2Error;
    }
    // An all-zero record tells the host that no further pass is needed and that no next event time
    // is defined.
    memset(eventInfo, 0, sizeof *eventInfo);
    return fmi2OK;
  }
  return fmi2EventUpdate(comp, eventInfo);
}

// Only the state changes here. Nothing is evaluated, and an evaluation that is already pending
// stays pending for a later call.
FMI_ENTRY(fmi2EnterContinuousTimeMode, (fmi2Component c), (c))
static fmi2Status fmi2EnterContinuousTimeModeImpl(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2EnterContinuousTimeMode", ALLOWED_ENTER_CONTINUOUS_TIME_MODE) ||
      refusedAfterFailedReset(comp, "fmi2EnterContinuousTimeMode")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EnterContinuousTimeMode")
  comp->state = stateContinuousTimeMode;
  return fmi2OK;
}

/* Where fmi2CompletedIntegratorStep answers the host. */
typedef struct INTEGRATOR_STEP_ANSWERS {
  // The two pointers travel together because runGuarded hands the model code a single argument.
  // Both have passed the null check before the struct is filled.
  fmi2Boolean* enterEventMode;
  fmi2Boolean* terminateSimulation;
} INTEGRATOR_STEP_ANSWERS;

/* The model code of a completed integrator step: the outputs at the step's
 * end, and whether the states call for an event. */
static void completeIntegratorStep(FMU_INSTANCE* comp, THREAD_DATA* td, void* arg) {
  INTEGRATOR_STEP_ANSWERS* answers = (INTEGRATOR_STEP_ANSWERS*)arg;
  SIM_DATA* data = comp->simData;
  MODEL_CALLBACKS* callbacks = data->callbacks;
  // The algebraic values come first, then the outputs and the stored delay values, so that the
  // later calls work with values of the step's end.
  callbacks->functionAlgebraics(data, td);
  callbacks->output_function(data, td);
  callbacks->function_storeDelayed(data, td);
  storePreValues(data);
  *answers->enterEventMode = fmi2False;
  *answers->terminateSimulation = fmi2False;
  // A nonzero result becomes a request for event mode. The last argument is 0 here, while
  // updateEvents makes the same call with 1. The terminate answer stays false: a completed step
  // does not ask to end the simulation.
  if (stateSelection(data, td, 1, 0)) {
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL,
                 "fmi2CompletedIntegratorStep: Need to iterate state values changed!")
    *answers->enterEventMode = fmi2True;
  }
  overwriteOldSimulationData(data);
}

FMI_ENTRY(fmi2CompletedIntegratorStep,
          (fmi2Component c, fmi2Boolean noSetFMUStatePriorToCurrentPoint, fmi2Boolean* enterEventMode,
           fmi2Boolean* terminateSimulation),
          (c, noSetFMUStatePriorToCurrentPoint, enterEventMode, terminateSimulation))
static fmi2Status fmi2CompletedIntegratorStepImpl(fmi2Component c, fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                                  fmi2Boolean* enterEventMode, fmi2Boolean* terminateSimulation) {
  (void)noSetFMUStatePriorToCurrentPoint;
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2CompletedIntegratorStep", ALLOWED_COMPLETED_INTEGRATOR_STEP) ||
      refusedAfterFailedReset(comp, "fmi2CompletedIntegratorStep")) {
    return fmi2Error;
  }
  // Both answers are checked before either is written, in the early return below as well as in the
  // model code.
  if (nullPointer(comp, "fmi2CompletedIntegratorStep", "enterEventMode", enterEventMode) ||
      nullPointer(comp, "fmi2CompletedIntegratorStep", "terminateSimulation", terminateSimulation)) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2CompletedIntegratorStep")
  if (coSimulationNotInitialized(comp)) {
    *enterEventMode = fmi2False;
    *terminateSimulation = fmi2False;
    return fmi2OK;
  }
  INTEGRATOR_STEP_ANSWERS answers = {enterEventMode, terminateSimulation};
  if (runGuarded(comp, "fmi2CompletedIntegratorStep", completeIntegratorStep, &answers)) {
    evaluationFailedWith(comp);
    return fmi2Error;
  }
  comp->evaluationFailed = 0;
  return fmi2OK;
}

FMI_ENTRY(fmi2SetTime, (fmi2Component c, fmi2Real time), (c, time))
static fmi2Status fmi2SetTimeImpl(fmi2Component c, fmi2Real time) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2SetTime", ALLOWED_SET_TIME) || refusedAfterFailedReset(comp, "fmi2SetTime")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2SetTime: time=%.16g", time)
  /* An earlier time stays allowed: integrators step back. */
  if (!isfinite(time)) {
    // Catches NaN and both infinities. The old time and the pending flag stay unchanged.
    refusedArgument(comp, "fmi2SetTime", "Invalid argument time = %g.", time);
    return fmi2Error;
  }
  // The comparison needs the old time, so it must precede the assignment. Setting 0.5 over 0.5
  // skips inputsChanged but still marks the evaluation as pending.
  if (time != comp->simData->timePoints[0]->time) {
    inputsChanged(comp);
  }
  comp->simData->timePoints[0]->time = time;
  comp->evalPending = 1;
  return fmi2OK;
}

FMI_ENTRY(fmi2SetContinuousStates, (fmi2Component c, const fmi2Real x[], size_t nx), (c, x, nx))
static fmi2Status fmi2SetContinuousStatesImpl(fmi2Component c, const fmi2Real x[], size_t nx) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2SetContinuousStates", ALLOWED_SET_CONTINUOUS_STATES) ||
      refusedAfterFailedReset(comp, "fmi2SetContinuousStates")) {
    return fmi2Error;
  }
  // The count is checked against 0, since the models have no states. A null x is accepted as long
  // as nx is 0.
  if (invalidNumber(comp, "fmi2SetContinuousStates", "nx", nx, 0) ||
      (nx > 0 && nullPointer(comp, "fmi2SetContinuousStates", "x[]", x))) {
    return fmi2Error;
  }
  // There is no state value to store and x is not read; the call's one effect is to make the next
  // evaluation due.
  comp->evalPending = 1;
  return fmi2OK;
}

FMI_ENTRY(fmi2GetDerivatives, (fmi2Component c, fmi2Real derivatives[], size_t nx), (c, derivatives, nx))
static fmi2Status fmi2GetDerivativesImpl(fmi2Component c, fmi2Real derivatives[], size_t nx) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2GetDerivatives", ALLOWED_GET_DERIVATIVES) ||
      refusedAfterFailedReset(comp, "fmi2GetDerivatives")) {
    return fmi2Error;
  }
  if (invalidNumber(comp, "fmi2GetDerivatives", "nx", nx, 0) ||
      (nx > 0 && nullPointer(comp, "fmi2GetDerivatives", "derivatives[]", derivatives))) {
    return fmi2Error;
  }
  // No derivative is ever written. What the call does is bring a pending evaluation up to date,
  // and with none pending it returns at once.
  if (!comp->evalPending) {
    return fmi2OK;
  }
  /* The outputs are part of the pending evaluation: run all of it, so that a
   * later getter does not read stale outputs. */
  return updateIfNeeded(comp, "fmi2GetDerivatives") ? fmi2Error : fmi2OK;
}

FMI_ENTRY(fmi2GetEventIndicators, (fmi2Component c, fmi2Real eventIndicators[], size_t ni), (c, eventIndicators, ni))
static fmi2Status fmi2GetEventIndicatorsImpl(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
  (void)eventIndicators;
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2GetEventIndicators", ALLOWED_GET_EVENT_INDICATORS) ||
      refusedAfterFailedReset(comp, "fmi2GetEventIndicators")) {
    return fmi2Error;
  }
  if (invalidNumber(comp, "fmi2GetEventIndicators", "nx", ni, 0)) {
    return fmi2Error;
  }
  // No indicator is computed between the two calls. The value returned on entry has to be handed
  // back on leaving.
  THREAD_DATA* saved = enterInstanceThread(comp);
  leaveInstanceThread(saved);
  return fmi2OK;
}

FMI_ENTRY(fmi2GetContinuousStates, (fmi2Component c, fmi2Real x[], size_t nx), (c, x, nx))
static fmi2Status fmi2GetContinuousStatesImpl(fmi2Component c, fmi2Real x[], size_t nx) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2GetContinuousStates", ALLOWED_GETTERS) ||
      refusedAfterFailedReset(comp, "fmi2GetContinuousStates")) {
    return fmi2Error;
  }
  if (invalidNumber(comp, "fmi2GetContinuousStates", "nx", nx, 0) ||
      (nx > 0 && nullPointer(comp, "fmi2GetContinuousStates", "states[]", x))) {
    return fmi2Error;
  }
  // With no states there is nothing to copy, so the call ends after its checks and leaves x
  // unwritten.
  return fmi2OK;
}

FMI_ENTRY(fmi2GetNominalsOfContinuousStates, (fmi2Component c, fmi2Real x_nominal[], size_t nx), (c, x_nominal, nx))
static fmi2Status fmi2GetNominalsOfContinuousStatesImpl(fmi2Component c, fmi2Real x_nominal[], size_t nx) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2GetNominalsOfContinuousStates", ALLOWED_GET_NOMINALS) ||
      refusedAfterFailedReset(comp, "fmi2GetNominalsOfContinuousStates")) {
    return fmi2Error;
  }
  if (invalidNumber(comp, "fmi2GetNominalsOfContinuousStates", "nx", nx, 0) ||
      (nx > 0 && nullPointer(comp, "fmi2GetNominalsOfContinuousStates", "x_nominal[]", x_nominal))) {
    return fmi2Error;
  }
  // The cast is applied before the subtraction, so nx = 0 prints -1 as the upper index;
  // subtracting from the unsigned size_t first would wrap around.
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2GetNominalsOfContinuousStates: x_nominal[0..%d] = 1.0",
               (int)nx - 1)
  for (size_t i = 0; i < nx; i++) {
    x_nominal[i] = 1.0;
  }
  return fmi2OK;
}

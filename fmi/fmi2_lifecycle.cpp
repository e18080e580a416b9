/* The life cycle of an instance: the model's set-up and release, and the
 * calls from fmi2Instantiate to fmi2Terminate, fmi2Reset and
 * fmi2FreeInstance.
 *
 * Built once per model with VNK_MODEL_HEADER naming the model's
 * configuration (identifier, GUID, kind of equation systems and set-up
 * entry). */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include VNK_MODEL_HEADER

#include "fmi/fmi2_boundary.h"
#include "fmi/model_glue.h"
#include "simulation/initialization.h"
#include "simulation/model_help.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "simulation/simulation_info_json.h"
#include "simulation/stateset.h"
#include "solvers/solver_interface.h"
#include "util/memory_pool.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"
#include "util/vnk_uri.h"

/* ------------------------------------------------------------------------ */
/* Model set-up and release                                                 */
/* ------------------------------------------------------------------------ */

static void setupEquationSystems(SIM_DATA* data, THREAD_DATA* td) {
#if MODEL_HAS_NONLINEAR_SYSTEMS
  initializeNonlinearSystems(data, td);
#endif
#if MODEL_HAS_LINEAR_SYSTEMS
  initializeLinearSystems(data, td);
#endif
}

static void freeEquationSystems(SIM_DATA* data, THREAD_DATA* td) {
#if MODEL_HAS_NONLINEAR_SYSTEMS
  freeNonlinearSystems(data, td);
#endif
#if MODEL_HAS_LINEAR_SYSTEMS
  freeLinearSystems(data, td);
#endif
}

/* Builds the model's data: set-up, data structures, start values, variable
 * records, model information, equation systems, state sets. Errors leave by
 * a jump to the caller's recovery point. */
static void setupModelData(FMU_INSTANCE* comp) {
  SIM_DATA* data = comp->simData;
  THREAD_DATA* td = comp->instanceThreadData;
  MODEL_SETUP_DATA_STRUC(data, td);
  /* Released also when the set-up below stops half-way: the release is safe
   * on a partly built structure. */
  comp->modelDataBuilt = 1;
  initializeDataStruc(data, td);
  setDefaultStartValues(comp);
  setAllParamsToStart(data);
  setAllVarsToStart(data);
  data->callbacks->read_input_fmu(data->model, data->simulationInfo);
  modelInfoInit(&data->model->modelInfo);
  comp->equationSystemsBuilt = 1; /* their release is safe on a partial set-up */
  setupEquationSystems(data, td);
  initializeStateSetJacobians(data, td);
}

/* Releases what setupModelData built, also when it was cut short. */
static void releaseModelData(FMU_INSTANCE* comp) {
  SIM_DATA* data = comp->simData;
  THREAD_DATA* td = comp->instanceThreadData;
  if (comp->modelDataBuilt && data->callbacks && data->callbacks->callExternalObjectDestructors) {
    data->callbacks->callExternalObjectDestructors(data, td);
  }
  if (comp->equationSystemsBuilt) {
    freeEquationSystems(data, td);
    comp->equationSystemsBuilt = 0;
  }
  if (comp->modelDataBuilt) {
    deInitializeDataStruc(data);
    comp->modelDataBuilt = 0;
  } else {
    modelInfoDeinit(&data->model->modelInfo);
  }
}

static void freeDirectionalDerivativeJacobian(FMU_INSTANCE* comp) {
  if (comp->dirDerJacobian) {
    JACOBIAN_DATA* jac = comp->dirDerJacobian;
    free(jac->seed);
    free(jac->result);
    free(jac->work);
    if (jac->sparsity) {
      free(jac->sparsity->colStart);
      free(jac->sparsity->rowIndex);
      free(jac->sparsity->colColor);
      free(jac->sparsity);
    }
    comp->functions->freeMemory(jac);
  }
  comp->dirDerJacobian = NULL;
  comp->hasDirDerJacobian = 0;
}

static void setupDirectionalDerivativeJacobian(FMU_INSTANCE* comp) {
  comp->hasDirDerJacobian = 0;
  comp->dirDerJacobian = NULL;
  MODEL_CALLBACKS* callbacks = comp->simData->callbacks;
  if (!callbacks->initDirectionalDerivativeJacobian) {
    return;
  }
  JACOBIAN_DATA* jac = (JACOBIAN_DATA*)comp->functions->allocateMemory(1, sizeof(JACOBIAN_DATA));
  if (!jac) {
    throwStreamPrint(comp->instanceThreadData, "fmi2Instantiate: Out of memory.");
  }
  comp->dirDerJacobian = jac;
  if (callbacks->initDirectionalDerivativeJacobian(comp->simData, comp->instanceThreadData, jac) == 0) {
    comp->hasDirDerJacobian = 1;
  }
}

/* The model code of instantiation and reset: model set-up through the
 * stepper and its flags file; arg says whether the directional-derivative
 * Jacobian is set up too. */
static void buildModel(FMU_INSTANCE* comp, THREAD_DATA* td, void* arg) {
  (void)td;
  const int withDirectionalDerivative = *(const int*)arg;
  setupModelData(comp);
  if (withDirectionalDerivative) {
    setupDirectionalDerivativeJacobian(comp);
  }
  comp->evalPending = 1;
  if (comp->fmuType == fmi2CoSimulation) {
    FMI2CS_initializeSolverData(comp);
  } else {
    comp->coSimSolver = NULL;
  }
}

/* The part of instantiation and reset that runs model code, under one
 * recovery point (the caller has made the instance's thread data current).
 * On an error the thrown text is in the thread data and 1 is returned; what
 * was built is released. */
static int buildInstanceData(FMU_INSTANCE* comp, int withDirectionalDerivative) {
  THREAD_DATA* td = comp->instanceThreadData;
  td->lastErrorMessage[0] = '\0';
  if (!runUnderRecoveryPoint(comp, buildModel, &withDirectionalDerivative)) {
    return 0;
  }
  if (td->lastErrorMessage[0] == '\0') {
    snprintf(td->lastErrorMessage, sizeof td->lastErrorMessage, "%s", "the model set-up ended with an error.");
  }
  /* The host gets the text as one message, without the line end that file
   * errors carry. */
  size_t length = strlen(td->lastErrorMessage);
  while (length > 0 && (td->lastErrorMessage[length - 1] == '\n' || td->lastErrorMessage[length - 1] == '\r')) {
    td->lastErrorMessage[--length] = '\0';
  }
  FMI2CS_discardSolverData(comp);
  if (withDirectionalDerivative) {
    freeDirectionalDerivativeJacobian(comp);
  }
  releaseModelData(comp);
  return 1;
}

/* Texts thrown by the FMI layer itself already name their function. */
static int setUpErrorNamesItsFunction(FMU_INSTANCE* comp) {
  return strncmp(comp->instanceThreadData->lastErrorMessage, "fmi2", 4) == 0;
}

/* Frees the instance's records (not the model data) with the host's free. */
static void freeInstanceRecords(FMU_INSTANCE* comp) {
  fmi2CallbackFreeMemory freeMemory = comp->hostFreeMemory;
  if (comp->simData) {
    if (comp->simData->model) {
      if (comp->simData->model->resourcesDir) {
        freeMemory(comp->simData->model->resourcesDir);
      }
      freeMemory(comp->simData->model);
    }
    if (comp->simData->simulationInfo) {
      freeMemory(comp->simData->simulationInfo);
    }
    freeMemory(comp->simData);
  }
  if (comp->instanceThreadData) {
    freeMemory(comp->instanceThreadData);
  }
  if (comp->instanceName) {
    freeMemory(comp->instanceName);
  }
  if (comp->fmuGUID) {
    freeMemory(comp->fmuGUID);
  }
  if (comp->functions) {
    freeMemory(comp->functions);
  }
  freeMemory(comp);
}

static char* copyString(fmi2CallbackAllocateMemory allocateMemory, const char* text) {
  size_t length = strlen(text);
  char* copy = (char*)allocateMemory(length + 1, 1);
  if (copy) {
    memcpy(copy, text, length + 1);
  }
  return copy;
}

/* ------------------------------------------------------------------------ */
/* Life cycle                                                               */
/* ------------------------------------------------------------------------ */

FMI_EXPORT const char* fmi2GetTypesPlatform(void) { return fmi2TypesPlatform; }

FMI_EXPORT const char* fmi2GetVersion(void) { return fmi2Version; }

FMI_ENTRY(fmi2SetDebugLogging,
          (fmi2Component c, fmi2Boolean loggingOn, size_t nCategories, const fmi2String categories[]),
          (c, loggingOn, nCategories, categories))
static fmi2Status fmi2SetDebugLoggingImpl(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                                          const fmi2String categories[]) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (!comp) {
    return fmi2Error;
  }
  if (nCategories > 0 && nullPointer(comp, "fmi2SetDebugLogging", "categories[]", categories)) {
    return fmi2Error;
  }
  comp->loggingOn = loggingOn;
  /* Without names the switch applies to every category, as the standard
   * asks of a unit. */
  for (int j = 0; j < NUMBER_OF_CATEGORIES; j++) {
    comp->categoryEnabled[j] = nCategories == 0 ? loggingOn : fmi2False;
  }
  if (nCategories == 0) {
    return fmi2OK;
  }
  for (size_t i = 0; i < nCategories; i++) {
    const char* name = categories[i];
    int found = 0;
    for (int j = 0; name && j < NUMBER_OF_CATEGORIES; j++) {
      if (strcmp(logCategoriesNames[j], name) == 0) {
        comp->categoryEnabled[j] = loggingOn;
        found = 1;
        break;
      }
    }
    if (!found) {
      comp->functions->logger(comp->functions->componentEnvironment, comp->instanceName, fmi2Warning,
                              logCategoriesNames[LOG_CATEGORY_STATUS_ERROR],
                              "logging category '%s' is not supported by model", name ? name : "(null)");
    }
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2SetDebugLogging")
  return fmi2OK;
}

/* The early refusals of fmi2Instantiate precede the instance, so they go to
 * the host's logger under the fixed category "error", unfiltered. */
#define INSTANTIATE_REFUSAL(functions, name, ...) \
  (functions)->logger((functions)->componentEnvironment, name, fmi2Error, "error", __VA_ARGS__)

FMI_EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                                         fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                                         fmi2Boolean visible, fmi2Boolean loggingOn) {
  (void)visible;
  const char* name = instanceName ? instanceName : "";
  if (!functions || !functions->logger) {
    return NULL;
  }
  if (!functions->allocateMemory || !functions->freeMemory) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Missing callback function.");
    return NULL;
  }
  if (fmuType != fmi2ModelExchange && fmuType != fmi2CoSimulation) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Unknown fmuType %d.", (int)fmuType);
    return NULL;
  }

  if (!vnk_thread_state_ready()) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
    return NULL;
  }
  qrl_init_nogc();
  if (!qrl_thread_key_ready()) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Could not create the thread-local storage key.");
    return NULL;
  }
  THREAD_DATA* callerThreadData = qrl_get_thread_data();
  /* Other threads' calls read the active table all the time: it is written
   * only when the copy would change it, which the tables as shipped never
   * ask for. */
  if (!callerThreadData && memcmp(&vnk_alloc_interface, &vnk_alloc_interface_pooled, sizeof vnk_alloc_interface) != 0) {
    vnk_alloc_interface = vnk_alloc_interface_pooled;
  }
  vnk_alloc_interface.init();
  if (memory_pools == NULL) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
    return NULL;
  }

  if (name[0] == '\0') {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Missing instance name.");
    return NULL;
  }
  if (!fmuGUID || strcmp(fmuGUID, MODEL_GUID) != 0) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Wrong GUID %s. Expected %s.", fmuGUID ? fmuGUID : "(null)",
                        MODEL_GUID);
    return NULL;
  }

  FMU_INSTANCE* comp = (FMU_INSTANCE*)functions->allocateMemory(1, sizeof(FMU_INSTANCE));
  if (!comp) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
    return NULL;
  }
  comp->hostFreeMemory = functions->freeMemory;
  /* Hosts hand out zeroed memory as the standard asks; the bookkeeping does
   * not rely on it. */
  comp->initializationRan = 0;
  comp->modelInitialized = 0;
  comp->terminated = 0;
  comp->callDepth = 0;
  comp->errorCause[0] = '\0';
  comp->evaluationFailed = 0;
  comp->instanceName = copyString(functions->allocateMemory, name);
  comp->fmuGUID = comp->instanceName ? copyString(functions->allocateMemory, fmuGUID) : NULL;
  comp->functions =
      comp->fmuGUID ? (fmi2CallbackFunctions*)functions->allocateMemory(1, sizeof(fmi2CallbackFunctions)) : NULL;
  if (!comp->functions) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
    freeInstanceRecords(comp);
    return NULL;
  }
  memcpy((void*)comp->functions, functions, sizeof(fmi2CallbackFunctions));
  comp->simData = (SIM_DATA*)functions->allocateMemory(1, sizeof(SIM_DATA));
  if (!comp->simData) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Could not initialize the global data structure file.");
    freeInstanceRecords(comp);
    return NULL;
  }
  comp->simData->model = (MODEL_DESCRIPTION*)functions->allocateMemory(1, sizeof(MODEL_DESCRIPTION));
  comp->simData->simulationInfo =
      comp->simData->model ? (SIMULATION_STATE*)functions->allocateMemory(1, sizeof(SIMULATION_STATE)) : NULL;
  comp->instanceThreadData =
      comp->simData->simulationInfo ? (THREAD_DATA*)functions->allocateMemory(1, sizeof(THREAD_DATA)) : NULL;
  if (!comp->instanceThreadData) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
    freeInstanceRecords(comp);
    return NULL;
  }
  memset(comp->instanceThreadData, 0, sizeof(THREAD_DATA));
  comp->instanceThreadData->ownerInstance = (struct FMU_INSTANCE*)comp;
  comp->callerThreadData = callerThreadData;

  for (int j = 0; j < NUMBER_OF_CATEGORIES; j++) {
    comp->categoryEnabled[j] = loggingOn;
  }
  qrl_set_thread_data(comp->instanceThreadData);
  installAssertionHooks();

  comp->fmuType = fmuType;
  comp->componentEnvironment = functions->componentEnvironment;
  comp->loggingOn = loggingOn;
  comp->state = stateInstantiated;

  /* Without its resources the unit has no model information to run on. */
  if (!fmuResourceLocation) {
    INSTANTIATE_REFUSAL(functions, name,
                        "fmi2Instantiate: Missing fmuResourceLocation (NULL); the unit needs "
                        "its resources folder.");
    qrl_set_thread_data(callerThreadData);
    freeInstanceRecords(comp);
    return NULL;
  }
  char* resourcesDir = Varnak_parseFmuResourcePath(fmuResourceLocation);
  if (resourcesDir) {
    comp->simData->model->resourcesDir = copyString(functions->allocateMemory, resourcesDir);
    free(resourcesDir);
    if (!comp->simData->model->resourcesDir) {
      INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
      qrl_set_thread_data(callerThreadData);
      freeInstanceRecords(comp);
      return NULL;
    }
  } else {
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_STATUS_WARNING, "fmi2Instantiate: Ignoring unknown resource URI: %s",
                 fmuResourceLocation)
  }

  useStream[LOG_STDOUT] = 1;
  useStream[LOG_ASSERT] = 1;

  if (buildInstanceData(comp, 1)) {
    INSTANTIATE_REFUSAL(functions, name, "%s%s", setUpErrorNamesItsFunction(comp) ? "" : "fmi2Instantiate: ",
                        comp->instanceThreadData->lastErrorMessage);
    qrl_set_thread_data(callerThreadData);
    freeInstanceRecords(comp);
    vnk_alloc_interface.release_older_blocks();
    return NULL;
  }

  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2Instantiate: GUID=%s", fmuGUID)
  /* Every call switches to its instance's thread data, so the slot goes back
   * to what the caller had, also when that was nothing: it never keeps thread
   * data that a later fmi2FreeInstance on another thread could free. */
  qrl_set_thread_data(callerThreadData);
  vnk_alloc_interface.release_older_blocks();
  return comp;
}

FMI_EXPORT void fmi2FreeInstance(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (!comp || invalidState(comp, "fmi2FreeInstance", ALLOWED_FREE_INSTANCE)) {
    return;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2FreeInstance")
  THREAD_DATA* saved = qrl_get_thread_data();
  qrl_set_thread_data(comp->instanceThreadData);
  releaseModelData(comp);
  freeDirectionalDerivativeJacobian(comp);
  if (comp->coSimSolver) {
    FMI2CS_deInitializeSolverData(comp);
  }
  THREAD_DATA* freed = comp->instanceThreadData;
  freeInstanceRecords(comp);
  /* Never leave the freed thread data current. */
  qrl_set_thread_data(saved == freed ? NULL : saved);
  free_memory_pool();
}

FMI_ENTRY(fmi2Reset, (fmi2Component c), (c))
static fmi2Status fmi2ResetImpl(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2Reset", ALLOWED_RESET)) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2Reset")
  THREAD_DATA* saved = enterInstanceThread(comp);
  /* Whatever the state, the previous life's data goes before the new one is
   * built (also after fmi2Terminate, so nothing leaks). */
  releaseModelData(comp);
  if (comp->coSimSolver) {
    FMI2CS_deInitializeSolverData(comp);
  }
  comp->modelDataLost = 0;
  useStream[LOG_STDOUT] = 1;
  useStream[LOG_ASSERT] = 1;
  if (buildInstanceData(comp, 0)) {
    logAndKeepCause(comp, setUpErrorNamesItsFunction(comp) ? NULL : "fmi2Reset", fmi2Error, "%s",
                    comp->instanceThreadData->lastErrorMessage);
    comp->modelDataLost = 1;
    comp->state = stateError;
    leaveInstanceThread(saved);
    return fmi2Error;
  }
  comp->evalPending = 1;
  comp->evaluationFailed = 0;
  comp->initializationRan = 0;
  comp->modelInitialized = 0;
  comp->terminated = 0;
  comp->state = stateInstantiated;
  leaveInstanceThread(saved);
  return fmi2OK;
}

FMI_ENTRY(fmi2SetupExperiment,
          (fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance, fmi2Real startTime,
           fmi2Boolean stopTimeDefined, fmi2Real stopTime),
          (c, toleranceDefined, tolerance, startTime, stopTimeDefined, stopTime))
static fmi2Status fmi2SetupExperimentImpl(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                                          fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2SetupExperiment", ALLOWED_SETUP_EXPERIMENT) ||
      refusedAfterFailedReset(comp, "fmi2SetupExperiment")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL,
               "fmi2SetupExperiment: toleranceDefined=%d tolerance=%g startTime=%g stopTimeDefined=%d "
               "stopTime=%g",
               toleranceDefined, tolerance, startTime, stopTimeDefined, stopTime)
  /* The tolerance is used whether defined or not (the zero-crossing
   * tolerance), the stop time only when defined. */
  static const char f[] = "fmi2SetupExperiment";
  if (!isfinite(startTime)) {
    refusedArgument(comp, f, "Invalid argument startTime = %g.", startTime);
    return fmi2Error;
  }
  if (!isfinite(tolerance)) {
    refusedArgument(comp, f, "Invalid argument tolerance = %g.", tolerance);
    return fmi2Error;
  }
  if (stopTimeDefined && !isfinite(stopTime)) {
    refusedArgument(comp, f, "Invalid argument stopTime = %g.", stopTime);
    return fmi2Error;
  }
  if (stopTimeDefined && stopTime < startTime) {
    refusedArgument(comp, f, "Invalid argument stopTime = %.16g: before startTime = %.16g.", stopTime, startTime);
    return fmi2Error;
  }
  comp->toleranceDefined = toleranceDefined;
  comp->tolerance = tolerance;
  comp->startTime = startTime;
  comp->stopTimeDefined = stopTimeDefined;
  comp->stopTime = stopTime;
  return fmi2OK;
}

FMI_ENTRY(fmi2EnterInitializationMode, (fmi2Component c), (c))
static fmi2Status fmi2EnterInitializationModeImpl(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2EnterInitializationMode", ALLOWED_ENTER_INITIALIZATION) ||
      refusedAfterFailedReset(comp, "fmi2EnterInitializationMode")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EnterInitializationMode...")
  THREAD_DATA* saved = enterInstanceThread(comp);
  setZCtol(comp->tolerance);
  setStartValues(comp);
  copyStartValuestoInitValues(comp->simData);
  /* A Co-Simulation host may initialize again: the new start values are
   * solved afresh. */
  comp->initializationRan = 0;
  comp->modelInitialized = 0;
  comp->evaluationFailed = 0;
  comp->state = stateInitializationMode;
  leaveInstanceThread(saved);
  return fmi2OK;
}

/* The model code of fmi2ExitInitializationMode: the initial equations
 * solved (unless a getter solved them already), the samples set up and the
 * first events handled. A failed initialization leaves its result in arg. */
static void initializeModel(FMU_INSTANCE* comp, THREAD_DATA* td, void* arg) {
  int* initializationResult = (int*)arg;
  SIM_DATA* data = comp->simData;
  /* Also when a getter cleared evalPending without initializing. */
  if (comp->evalPending || !comp->initializationRan) {
    int result = initialization(data, td, "fmi", "", 0.0);
    if (result != 0) {
      *initializationResult = result;
      return;
    }
    comp->initializationRan = 1;
  }
  initSample(data, td, data->timePoints[0]->time, comp->stopTimeDefined ? comp->stopTime : 100.0);
  overwriteOldSimulationData(data);
  comp->eventInfo.terminateSimulation = fmi2False;
  comp->eventInfo.valuesOfContinuousStatesChanged = fmi2True;
  double nextSampleTime = getNextSampleTimeFMU(data);
  if (nextSampleTime == -1.0) {
    comp->eventInfo.nextEventTimeDefined = fmi2False;
  } else {
    comp->eventInfo.nextEventTimeDefined = fmi2True;
    comp->eventInfo.nextEventTime = nextSampleTime;
    fmi2EventUpdate(comp, &comp->eventInfo);
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EnterInitializationMode: succeed")
}

FMI_ENTRY(fmi2ExitInitializationMode, (fmi2Component c), (c))
static fmi2Status fmi2ExitInitializationModeImpl(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (!comp) {
    return fmi2Error;
  }
  THREAD_DATA* td = comp->instanceThreadData;
  /* From here on, thrown errors of this instance go to the simulation
   * recovery point; the stage is never lowered again. */
  td->errorStage = ERROR_STAGE_SIMULATION;
  if (invalidState(comp, "fmi2ExitInitializationMode", ALLOWED_EXIT_INITIALIZATION) ||
      refusedAfterFailedReset(comp, "fmi2ExitInitializationMode")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2ExitInitializationMode...")
  int initializationResult = 0;
  if (runGuarded(comp, "fmi2EnterInitializationMode", initializeModel, &initializationResult)) {
    /* An error that ended the initialization left its phase flag set. */
    comp->simData->simulationInfo->initialPhase = 0;
    /* An initialization that an error ended is as final as one that failed:
     * nothing of the model is solved, so nothing may run on it. */
    comp->state = stateError;
    return fmi2Error;
  }
  if (initializationResult != 0) {
    comp->state = stateError;
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_FMI2_CALL, "fmi2EnterInitializationMode: failed")
    noteInitializationFailure(comp, initializationResult);
    return fmi2Error;
  }
  comp->state = stateEventMode;
  comp->modelInitialized = 1;
  comp->evaluationFailed = 0;
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2ExitInitializationMode: succeed")
  return fmi2OK;
}

FMI_ENTRY(fmi2Terminate, (fmi2Component c), (c))
static fmi2Status fmi2TerminateImpl(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2Terminate", ALLOWED_TERMINATE) || refusedAfterFailedReset(comp, "fmi2Terminate")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2Terminate")
  THREAD_DATA* saved = enterInstanceThread(comp);
  comp->state = stateTerminated;
  comp->terminated = 1;
  leaveInstanceThread(saved);
  return fmi2OK;
}

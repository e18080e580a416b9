/* What the sources of a unit's FMI boundary share: the entry frame of the
 * exported calls, the table of allowed states, the error report and the
 * refusals, the evaluation guard. The small checks every call makes are
 * inline here, so that a call pays no more for the split into files than
 * it did in one text. */
#ifndef FMI_FMI2_BOUNDARY_H
#define FMI_FMI2_BOUNDARY_H

#include <setjmp.h>
#include <stddef.h>

#include "fmi/fmi2_api.h"
#include "fmi/fmi2_internal.h"
#include "fmi/fmu_instance.h"
#include "util/thread_data.h"
#include "util/thread_state.h"
#include "util/vnk_export.h"

#define FMI_EXPORT extern "C" VNK_EXPORT

/* ------------------------------------------------------------------------ */
/* The instance state machine                                               */
/* ------------------------------------------------------------------------ */

#define MASK_ANY (~0)
#define MASK_ALL_SIX                                                                             \
  (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode |      \
   stateTerminated | stateError)

/* Allowed states per function, one row per function as in the standard's
 * table: Model Exchange mask, Co-Simulation mask. */
#define ALLOWED_SETUP_EXPERIMENT stateInstantiated, MASK_ANY
#define ALLOWED_ENTER_INITIALIZATION stateInstantiated, MASK_ANY
/* Co-Simulation lets most calls through in any state, but an instance is
 * initialized only through fmi2EnterInitializationMode, and only an
 * initialized one can be terminated (a terminated one again). */
#define ALLOWED_EXIT_INITIALIZATION stateInitializationMode, (MASK_ANY & ~stateInstantiated)
#define ALLOWED_TERMINATE                                                                        \
  (stateContinuousTimeMode | stateEventMode), (MASK_ANY & ~(stateInstantiated | stateInitializationMode))
#define ALLOWED_RESET MASK_ALL_SIX, MASK_ANY
#define ALLOWED_FREE_INSTANCE MASK_ALL_SIX, MASK_ALL_SIX
#define ALLOWED_GETTERS                                                                          \
  (stateInitializationMode | stateContinuousTimeMode | stateEventMode | stateTerminated |        \
   stateError),                                                                                  \
      MASK_ANY
#define ALLOWED_SET_REAL                                                                         \
  (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode),      \
      (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode)
#define ALLOWED_SET_OTHER                                                                        \
  (stateInstantiated | stateInitializationMode | stateEventMode),                                \
      (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode)
#define ALLOWED_SET_CONTINUOUS_STATES                                                            \
  (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode),      \
      MASK_ANY
#define ALLOWED_SET_TIME (stateInstantiated | stateContinuousTimeMode | stateEventMode), MASK_ANY
#define ALLOWED_DIRECTIONAL_DERIVATIVE ALLOWED_SET_TIME
/* Initialization Mode is left only through fmi2ExitInitializationMode. */
#define ALLOWED_ENTER_EVENT_MODE (stateContinuousTimeMode | stateEventMode), MASK_ANY
#define ALLOWED_ENTER_CONTINUOUS_TIME_MODE stateEventMode, MASK_ANY
#define ALLOWED_NEW_DISCRETE_STATES stateEventMode, MASK_ANY
#define ALLOWED_COMPLETED_INTEGRATOR_STEP stateContinuousTimeMode, MASK_ANY
#define ALLOWED_GET_DERIVATIVES                                                                  \
  (stateContinuousTimeMode | stateEventMode | stateTerminated | stateError), MASK_ANY
#define ALLOWED_GET_NOMINALS                                                                     \
  (stateInstantiated | stateContinuousTimeMode | stateEventMode | stateTerminated | stateError), \
      MASK_ANY
#define ALLOWED_GET_EVENT_INDICATORS MASK_ALL_SIX, MASK_ANY
/* Model Exchange masks of the functions answered through unsupportedFunction
 * (any state for Co-Simulation). */
#define UNSUPPORTED_FMU_STATE MASK_ALL_SIX
#define UNSUPPORTED_OTHER MASK_ANY
#define UNSUPPORTED_DIRECTIONAL_DERIVATIVE                                                       \
  (stateInitializationMode | stateContinuousTimeMode | stateEventMode | stateTerminated |        \
   stateError)

/* ------------------------------------------------------------------------ */
/* The error report of a failing call                                       */
/* ------------------------------------------------------------------------ */

/* Keeps why the host's call in progress fails; the first cause found wins,
 * since later failures of a call follow from it. */
void noteErrorCause(FMU_INSTANCE* comp, const char* format, ...);
/* The text of the thrown error or assertion that ended a guarded call, as
 * the cause of the call's failure. */
void noteThrownErrorCause(FMU_INSTANCE* comp);
/* An initialization that ended without an error but did not solve its
 * equations: which kind of system stayed unsolved. */
void noteInitializationFailure(FMU_INSTANCE* comp, int result);

static inline void beginHostCall(FMU_INSTANCE* comp) {
  if (comp && comp->callDepth++ == 0) {
    comp->errorCause[0] = '\0';
    comp->instanceThreadData->lastErrorMessage[0] = '\0';
  }
}

/* Hosts leave debug logging off as a rule, so a call that fails tells the
 * host why whatever the switches say: one message with the call's status,
 * naming the function the host called and the cause. Calls the unit makes
 * on itself (fmi2DoStep's event iteration, say) only add to the cause. */
static inline fmi2Status endHostCall(FMU_INSTANCE* comp, const char* f, fmi2Status status) {
  if (!comp || --comp->callDepth > 0 || (status != fmi2Error && status != fmi2Fatal)) {
    return status;
  }
  int category = status == fmi2Fatal ? LOG_CATEGORY_STATUS_FATAL : LOG_CATEGORY_STATUS_ERROR;
  comp->functions->logger(comp->functions->componentEnvironment, comp->instanceName, status,
                          logCategoriesNames[category], "%s: %s", f,
                          comp->errorCause[0] ? comp->errorCause : "failed.");
  return status;
}

/* The runtime's state of the calling thread is made on the thread's first
 * call; without memory for it the call fails, with its report, before any
 * runtime code runs. */
static inline int refusedWithoutThreadState(FMU_INSTANCE* comp, const char* f) {
  if (vnk_thread_state_ready()) {
    return 0;
  }
  if (comp) {
    comp->functions->logger(comp->functions->componentEnvironment, comp->instanceName, fmi2Error,
                            logCategoriesNames[LOG_CATEGORY_STATUS_ERROR], "%s: %s", f,
                            "Out of memory (no room for the thread's runtime state).");
  }
  return 1;
}

/* Every exported call that answers a status runs through the report. */
#define FMI_ENTRY(name, params, args)                                                            \
  static fmi2Status name##Impl params;                                                           \
  FMI_EXPORT fmi2Status name params {                                                            \
    FMU_INSTANCE* comp = (FMU_INSTANCE*)c;                                                       \
    if (refusedWithoutThreadState(comp, #name)) {                                                \
      return fmi2Error;                                                                          \
    }                                                                                            \
    beginHostCall(comp);                                                                         \
    return endHostCall(comp, #name, name##Impl args);                                            \
  }

/* An instance whose fmi2Reset failed has lost its model data; everything but
 * fmi2Reset and fmi2FreeInstance is refused so nothing touches it. */
static inline int refusedAfterFailedReset(FMU_INSTANCE* comp, const char* f) {
  if (!comp->modelDataLost) {
    return 0;
  }
  static const char reason[] =
      "The instance lost its model data in a failed fmi2Reset; only fmi2Reset and fmi2FreeInstance are "
      "possible.";
  FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: %s", f, reason)
  noteErrorCause(comp, "%s", reason);
  return 1;
}

/* The illegal-call refusal: its message, and the Error state. */
void refuseIllegalCall(FMU_INSTANCE* comp, const char* f, const char* stateName);
/* A refused argument value: the message naming it, and the Error state, as
 * for the other argument checks. Always 1. */
int refusedArgument(FMU_INSTANCE* comp, const char* f, const char* format, ...);

/* ------------------------------------------------------------------------ */
/* The evaluation guard                                                     */
/* ------------------------------------------------------------------------ */

/* The guard's restore sequence: recovery points back, the catch hook. */
void restoreRecoveryPoints(THREAD_DATA* td, jmp_buf* savedSimulation, jmp_buf* savedJumper);

/* The evaluation guard of a call: the instance's thread data made current
 * and one recovery point installed as both the simulation and the assertion
 * target. The caller owns the jump buffer and calls setjmp on it. */
typedef struct GUARD_FRAME {
  THREAD_DATA* td;
  THREAD_DATA* savedSlot;
  jmp_buf* savedSimulation;
  jmp_buf* savedJumper;
} GUARD_FRAME;

void enterGuard(GUARD_FRAME* guard, FMU_INSTANCE* comp, jmp_buf* recovery);
/* Recovery points back, catch hook, thread data back, pool release. */
void leaveGuard(GUARD_FRAME* guard);

/* Points the runtime's assertion hooks at the FMI handlers, once for the
 * library. */
void installAssertionHooks(void);

/* ------------------------------------------------------------------------ */
/* Lazy evaluation                                                          */
/* ------------------------------------------------------------------------ */

/* An input, a parameter or the time changed: an evaluation that failed
 * before may succeed now. */
static inline void inputsChanged(FMU_INSTANCE* comp) { comp->evaluationFailed = 0; }

/* An evaluation failed; its cause is kept for the calls that would only
 * repeat it. */
void evaluationFailedWith(FMU_INSTANCE* comp);

#endif

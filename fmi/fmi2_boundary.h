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
#define MASK_ALL_SIX                                                                                          \
  (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode | stateTerminated | \
   stateError)

/* Allowed states per function, one row per function as in the standard's
 * table: Model Exchange mask, Co-Simulation mask. */
#define ALLOWED_SETUP_EXPERIMENT stateInstantiated, MASK_ANY
#define ALLOWED_ENTER_INITIALIZATION stateInstantiated, MASK_ANY
/* Co-Simulation lets most calls through in any state, but an instance is
 * initialized only through fmi2EnterInitializationMode, and only an
 * initialized one can be terminated (a terminated one again). */
#define ALLOWED_EXIT_INITIALIZATION stateInitializationMode, (MASK_ANY & ~stateInstantiated)
#define ALLOWED_TERMINATE \
  (stateContinuousTimeMode | stateEventMode), (MASK_ANY & ~(stateInstantiated | stateInitializationMode))
#define ALLOWED_RESET MASK_ALL_SIX, MASK_ANY
#define ALLOWED_FREE_INSTANCE MASK_ALL_SIX, MASK_ALL_SIX
#define ALLOWED_GETTERS \
  (stateInitializationMode | stateContinuousTimeMode | stateEventMode | stateTerminated | stateError), MASK_ANY
#define ALLOWED_SET_REAL                                                                    \
  (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode), \
      (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode)
#define ALLOWED_SET_OTHER                                         \
  (stateInstantiated | stateInitializationMode | stateEventMode), \
      (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode)
#define ALLOWED_SET_CONTINUOUS_STATES \
  (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode), MASK_ANY
#define ALLOWED_SET_TIME (stateInstantiated | stateContinuousTimeMode | stateEventMode), MASK_ANY
#define ALLOWED_DIRECTIONAL_DERIVATIVE ALLOWED_SET_TIME
/* Initialization Mode is left only through fmi2ExitInitializationMode. */
#define ALLOWED_ENTER_EVENT_MODE (stateContinuousTimeMode | stateEventMode), MASK_ANY
#define ALLOWED_ENTER_CONTINUOUS_TIME_MODE stateEventMode, MASK_ANY
#define ALLOWED_NEW_DISCRETE_STATES stateEventMode, MASK_ANY
#define ALLOWED_COMPLETED_INTEGRATOR_STEP stateContinuousTimeMode, MASK_ANY
#define ALLOWED_GET_DERIVATIVES (stateContinuousTimeMode | stateEventMode | stateTerminated | stateError), MASK_ANY
#define ALLOWED_GET_NOMINALS \
  (stateInstantiated | stateContinuousTimeMode | stateEventMode | stateTerminated | stateError), MASK_ANY
#define ALLOWED_GET_EVENT_INDICATORS MASK_ALL_SIX, MASK_ANY
/* Model Exchange masks of the functions answered through unsupportedFunction
 * (any state for Co-Simulation). */
#define UNSUPPORTED_FMU_STATE MASK_ALL_SIX
#define UNSUPPORTED_OTHER MASK_ANY
#define UNSUPPORTED_DIRECTIONAL_DERIVATIVE \
  (stateInitializationMode | stateContinuousTimeMode | stateEventMode | stateTerminated | stateError)

/* ------------------------------------------------------------------------ */
/* The error report of a failing call                                       */
/* ------------------------------------------------------------------------ */

/* Keeps why the host's call in progress fails; the first cause found wins,
 * since later failures of a call follow from it. */
void noteErrorCause(FMU_INSTANCE* comp, const char* format, ...);
/* A refusal or failure of the call in progress, f (null when the text names
 * its function already): the text goes to the host's logger behind f's name
 * when its category passes the filter, and is kept as the call's cause. The
 * category follows the status: logStatusFatal for fmi2Fatal, logStatusError
 * for the rest. The instance's state is the caller's to set. Always 1. */
int logAndKeepCause(FMU_INSTANCE* comp, const char* f, fmi2Status status, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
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
#define FMI_ENTRY(name, params, args)                 \
  static fmi2Status name##Impl params;                \
  FMI_EXPORT fmi2Status name params {                 \
    FMU_INSTANCE* comp = (FMU_INSTANCE*)c;            \
    if (refusedWithoutThreadState(comp, #name)) {     \
      return fmi2Error;                               \
    }                                                 \
    beginHostCall(comp);                              \
    return endHostCall(comp, #name, name##Impl args); \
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
  return logAndKeepCause(comp, f, fmi2Error, "%s", reason);
}

/* The illegal-call refusal: its message, and the Error state. */
void refuseIllegalCall(FMU_INSTANCE* comp, const char* f, const char* stateName);

/* Argument checks: 0 when the call may go on, 1 when it must return
 * fmi2Error at once (the refusal is logged and the instance is in Error).
 * Inline, as every call makes them; only a refusal leaves the caller. */
static inline int invalidState(FMU_INSTANCE* comp, const char* f, int meStates, int csStates) {
  if (!comp) {
    return 1;
  }
  int allowed = comp->fmuType == fmi2ModelExchange ? meStates : csStates;
  if (!(comp->state & allowed)) {
    refuseIllegalCall(comp, f, stateToString(comp));
    return 1;
  }
  return 0;
}

static inline int nullPointer(FMU_INSTANCE* comp, const char* f, const char* arg, const void* p) {
  if (!p) {
    comp->state = stateError;
    return logAndKeepCause(comp, f, fmi2Error, "Invalid argument %s = NULL.", arg);
  }
  return 0;
}

static inline int invalidNumber(FMU_INSTANCE* comp, const char* f, const char* arg, size_t n, size_t expected) {
  if (n != expected) {
    comp->state = stateError;
    return logAndKeepCause(comp, f, fmi2Error, "Invalid argument %s = %d. Expected %d.", arg, (int)n, (int)expected);
  }
  return 0;
}

static inline int vrOutOfRange(FMU_INSTANCE* comp, const char* f, fmi2ValueReference vr, unsigned int end) {
  if (vr >= end) {
    comp->state = stateError;
    return logAndKeepCause(comp, f, fmi2Error, "Illegal value reference %u.", vr);
  }
  return 0;
}
/* A refused argument value: the message naming it, and the Error state, as
 * for the other argument checks. Always 1. */
int refusedArgument(FMU_INSTANCE* comp, const char* f, const char* format, ...);

/* ------------------------------------------------------------------------ */
/* The evaluation guard                                                     */
/* ------------------------------------------------------------------------ */

/* Model code of one call, run by the guard with the instance's thread data
 * current (td); what it finds goes back through arg. It ends by returning
 * or by a jump. What arg points at lives in the guard's caller, a frame the
 * jump does not cross, so it needs no volatile. */
typedef void (*GUARDED_WORK)(FMU_INSTANCE* comp, THREAD_DATA* td, void* arg);

/* Runs work(comp, td, arg) under one recovery point, installed as both the
 * simulation and the assertion target; the targets it replaced go back on
 * both ways out. 0 when the work ran to its end, 1 when a thrown error or
 * an assertion jumped back (its text is in the thread data). The instance's
 * thread data must be current. */
int runUnderRecoveryPoint(FMU_INSTANCE* comp, GUARDED_WORK work, void* arg);

/* The evaluation guard of a call f that runs model code: the instance's
 * thread data made current whatever thread calls, the work run under one
 * recovery point, then the caller's thread data back and the pool's older
 * blocks released. After a jump the call's report is made ("f: terminated
 * by an assertion." and the thrown text as the cause) and 1 returned; the
 * caller adds what the failure means for the instance. */
int runGuarded(FMU_INSTANCE* comp, const char* f, GUARDED_WORK work, void* arg);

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

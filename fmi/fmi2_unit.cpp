/* The FMI 2.0 boundary of a unit: every exported FMI function, the instance
 * state machine, the argument checks, the host-logger filter and the
 * evaluation guard around model code.
 *
 * One text for every unit: the build compiles it once per model with
 * VNK_MODEL_HEADER naming the model's configuration (identifier, GUID,
 * value-reference bound, kind of equation systems and set-up entry). */
#include <math.h>
#include <pthread.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include VNK_MODEL_HEADER

#include "fmi/fmi2_api.h"
#include "fmi/fmi2_internal.h"
#include "fmi/fmu_instance.h"
#include "fmi/model_glue.h"
#include "simulation/initialization.h"
#include "simulation/model_help.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "simulation/simulation_info_json.h"
#include "simulation/stateset.h"
#include "solvers/solver_interface.h"
#include "util/corvel_string.h"
#include "util/memory_pool.h"
#include "util/quorel_catch.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"
#include "util/vnk_export.h"
#include "util/vnk_gc.h"
#include "util/vnk_init.h"
#include "util/vnk_uri.h"

// C linkage keeps the exported names unmangled, so a host can look them up under the plain FMI
// names whatever C++ compiler built the unit.
#define FMI_EXPORT extern "C" VNK_EXPORT

/* ------------------------------------------------------------------------ */
/* Log categories and the host-logger filter                                */
/* ------------------------------------------------------------------------ */

const char* const logCategoriesNames[NUMBER_OF_CATEGORIES] = {
    "logEvents",        "logSingularLinearSystems", "logNonlinearSystems", "logDynamicStateSelection",
    "logStatusWarning", "logStatusDiscard",         "logStatusError",      "logStatusFatal",
    "logStatusPending", "logAll",                   "logFmi2Call"};

// Used by the filter and the assertion handlers to decide whether a message reaches the host. The
// switch of LOG_CATEGORY_ALL opens every category: with only logAll on, a message under
// logFmi2Call passes although its own switch is off. An index outside the table, such as -1,
// answers 0 instead of reading past the array.
int isCategoryLogged(FMU_INSTANCE* comp, int categoryIndex) {
  if (categoryIndex < 0 || categoryIndex >= NUMBER_OF_CATEGORIES) {
    return 0;
  }
  return comp->categoryEnabled[categoryIndex] || comp->categoryEnabled[LOG_CATEGORY_ALL];
}

/* ------------------------------------------------------------------------ */
/* The instance state machine                                               */
/* ------------------------------------------------------------------------ */

#define MASK_ANY (~0)
// The states are used as single bits, so one AND against a mask tests membership. The difference
// from MASK_ANY shows only for a state value that holds none of the six bits: MASK_ANY still
// accepts another bit, this mask refuses it. A value of 0 fails both.
#define MASK_ALL_SIX                                                                             \
  (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode |      \
   stateTerminated | stateError)

/* Allowed states per function, one row per function as in the standard's
 * table: Model Exchange mask, Co-Simulation mask. */
#define ALLOWED_SETUP_EXPERIMENT stateInstantiated, MASK_ANY
// Each row expands to two arguments separated by a comma, which fill meStates and csStates of
// invalidState together. A row therefore has to stand as the last argument of that call, and an
// edit must keep both halves.
#define ALLOWED_ENTER_INITIALIZATION stateInstantiated, MASK_ANY
/* Co-Simulation lets most calls through in any state, but an instance is
 * initialized only through fmi2EnterInitializationMode, and only an
 * initialized one can be terminated (a terminated one again). */
#define ALLOWED_EXIT_INITIALIZATION stateInitializationMode, (MASK_ANY & ~stateInstantiated)
// Initialization Mode is excluded for both kinds of instance, so a host has to leave it before it
// can terminate. For Co-Simulation the complement also admits Terminated and Error.
#define ALLOWED_TERMINATE                                                                        \
  (stateContinuousTimeMode | stateEventMode), (MASK_ANY & ~(stateInstantiated | stateInitializationMode))
#define ALLOWED_RESET MASK_ALL_SIX, MASK_ANY
#define ALLOWED_FREE_INSTANCE MASK_ALL_SIX, MASK_ALL_SIX
// A Model Exchange host cannot read values while the instance is Instantiated. A Co-Simulation
// host can, and then gets the values as they stand, because updateIfNeeded evaluates nothing
// before an initialization.
#define ALLOWED_GETTERS                                                                          \
  (stateInitializationMode | stateContinuousTimeMode | stateEventMode | stateTerminated |        \
   stateError),                                                                                  \
      MASK_ANY
// This is one of the few rows that restricts Co-Simulation too: a write in Terminated or Error is
// refused for both kinds of instance.
#define ALLOWED_SET_REAL                                                                         \
  (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode),      \
      (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode)
// The halves differ in Continuous-Time Mode. Model Exchange refuses the write there, since
// discrete values may change only at events, while a Co-Simulation instance is in that mode
// between its steps and must accept it.
#define ALLOWED_SET_OTHER                                                                        \
  (stateInstantiated | stateInitializationMode | stateEventMode),                                \
      (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode)
#define ALLOWED_SET_CONTINUOUS_STATES                                                            \
  (stateInstantiated | stateInitializationMode | stateContinuousTimeMode | stateEventMode),      \
      MASK_ANY
// fmi2DoStep moves the time through fmi2SetTime itself, on a Co-Simulation instance, where the
// second half of the row lets it through in any state.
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
// This mask is applied after ALLOWED_DIRECTIONAL_DERIVATIVE, so a Model Exchange call has to pass
// both of them before it is answered with "Function not implemented."
#define UNSUPPORTED_DIRECTIONAL_DERIVATIVE                                                       \
  (stateInitializationMode | stateContinuousTimeMode | stateEventMode | stateTerminated |        \
   stateError)

// Supplies the state names for the refusal messages. The comparison is by equality and not by bit,
// so a value with two bits set gives "Unknown".
const char* stateToString(FMU_INSTANCE* comp) {
  switch (comp->state) {
    case stateInstantiated: return "Instantiated";
    case stateInitializationMode: return "Initialization Mode";
    case stateContinuousTimeMode: return "Continuous-Time Mode";
    case stateEventMode: return "Event Mode";
    case stateTerminated: return "Terminated";
    case stateError: return "Error";
    default: return "Unknown";
  }
}

/* ------------------------------------------------------------------------ */
/* The error report of a failing call                                       */
/* ------------------------------------------------------------------------ */

/* Keeps why the host's call in progress fails; the first cause found wins,
 * since later failures of a call follow from it. */
static void noteErrorCause(FMU_INSTANCE* comp, const char* format, ...) {
  // An empty errorCause means that no cause is noted yet, and beginHostCall empties it when a host
  // call starts. A null instance is accepted because there is nowhere to keep the text.
  if (!comp || comp->errorCause[0] != '\0') {
    return;
  }
  va_list args;
  va_start(args, format);
  // A text longer than the buffer is cut and still terminated, so a long model message costs its
  // tail and nothing else.
  vsnprintf(comp->errorCause, sizeof comp->errorCause, format, args);
  va_end(args);
}

/* The runtime's messages end with advice for its command line, which no
 * host has; the host is told instead what it can switch on. */
static const char commandLineAdvice[] = "For more information please use -lv ";
static const char hostAdvice[] =
    "For more information switch on the log categories logStatusWarning and logFmi2Call, or logAll "
    "(fmi2SetDebugLogging); the solver messages are on standard output.";

/* The text of the thrown error or assertion that ended a guarded call, as
 * the cause of the call's failure; without the line end file errors carry. */
static void noteThrownErrorCause(FMU_INSTANCE* comp) {
  // The text is empty when a jump came without a message. That reading holds because beginHostCall
  // clears lastErrorMessage at the start of the host's call, so a text found here belongs to the
  // call in progress.
  const char* text = comp->instanceThreadData->lastErrorMessage;
  if (text[0] == '\0') {
    noteErrorCause(comp, "%s", "terminated by an assertion.");
    return;
  }
  size_t length = strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
    length--;
  }
  // The runtime's advice and all that follows it is replaced by hostAdvice. A text "Solver
  // stopped. For more information please use -lv X" becomes "Solver stopped. " followed by the
  // host's version. The comparison with length ignores a match that would start in the stripped
  // line end.
  const char* advice = strstr(text, commandLineAdvice);
  if (advice && (size_t)(advice - text) < length) {
    noteErrorCause(comp, "%.*s%s", (int)(advice - text), text, hostAdvice);
    return;
  }
  noteErrorCause(comp, "%.*s", (int)length, text);
}

/* An initialization that ended without an error but did not solve its
 * equations: which kind of system stayed unsolved. */
static void noteInitializationFailure(FMU_INSTANCE* comp, int result) {
  // The three negative codes name the kind of system that stayed unsolved. Another non-zero result
  // falls through to the general wording, so a new code of initialization still gives a usable
  // message.
  const char* what = result == -2   ? "a nonlinear system was not solved"
                     : result == -3 ? "a linear system was not solved"
                     : result == -4 ? "a mixed system was not solved"
                                    : "the initial equations were not solved";
  noteErrorCause(comp, "initialization failed: %s.", what);
}

// callDepth counts exported calls that are open on this instance. When fmi2DoStep calls
// fmi2EnterEventMode the depth goes 0, 1, 2, and only the step from 0 to 1 clears the texts.
// Clearing at the inner level would drop a cause that the outer call has yet to report.
static void beginHostCall(FMU_INSTANCE* comp) {
  if (comp && comp->callDepth++ == 0) {
    comp->errorCause[0] = '\0';
    comp->instanceThreadData->lastErrorMessage[0] = '\0';
  }
}

/* Hosts leave debug logging off as a rule, so a call that fails tells the
 * host why whatever the switches say: one message with the call's status,
 * naming the function the host called and the cause. Calls the unit makes
 * on itself (fmi2DoStep's event iteration, say) only add to the cause. */
static fmi2Status endHostCall(FMU_INSTANCE* comp, const char* f, fmi2Status status) {
  // The decrement stands before the status tests so that it runs for each call on an instance,
  // successful or not. Behind them, short-circuit evaluation would skip it for some calls, the
  // depth would never return to 0, and later failures would go unreported.
  if (!comp || --comp->callDepth > 0 || (status != fmi2Error && status != fmi2Fatal)) {
    return status;
  }
  int category = status == fmi2Fatal ? LOG_CATEGORY_STATUS_FATAL : LOG_CATEGORY_STATUS_ERROR;
  // The logger is called directly and not through FILTERED_LOG, so the message arrives with all
  // categories switched off. With no cause noted the host reads, for example, "fmi2Reset: failed."
  comp->functions->logger(comp->functions->componentEnvironment, comp->instanceName, status,
                          logCategoriesNames[category], "%s: %s", f,
                          comp->errorCause[0] ? comp->errorCause : "failed.");
  return status;
}

/* The runtime's state of the calling thread is made on the thread's first
 * call; without memory for it the call fails, with its report, before any
 * runtime code runs. */
static int refusedWithoutThreadState(FMU_INSTANCE* comp, const char* f) {
  // The wrapper asks this before beginHostCall. A refusal therefore returns without endHostCall
  // and the depth count stays balanced, which is also why the report is written here and not left
  // to endHostCall.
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
static int refusedAfterFailedReset(FMU_INSTANCE* comp, const char* f) {
  // The flag is raised by fmi2Reset when its rebuild fails and lowered by the next fmi2Reset. The
  // instance is read without a null test, so callers put invalidState or their own null test in
  // front and rely on the short circuit of the || operator.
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
static void refuseIllegalCall(FMU_INSTANCE* comp, const char* f, const char* stateName) {
  // The state name comes in as text because fmi2DoStep refuses a terminated instance as
  // "Terminated" even when comp->state has moved on since. The state changes after the messages,
  // and from Error a Model Exchange instance is left with the calls whose mask names stateError,
  // such as the getters, fmi2Reset and fmi2FreeInstance.
  FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: Illegal call sequence. %s is not allowed in %s state.",
               f, f, stateName)
  noteErrorCause(comp, "Illegal call sequence. %s is not allowed in %s state.", f, stateName);
  comp->state = stateError;
}

// The gate in front of most calls. A null instance is refused without a message, as there is no
// logger to reach. A refusal is not a pure test: it moves the instance to Error, so this must not
// be used to ask whether a call would be allowed.
int invalidState(FMU_INSTANCE* comp, const char* f, int meStates, int csStates) {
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

/* A Co-Simulation instance lets the event and step calls through in any
 * state, but before an initialization its bound parameters are not computed:
 * like the getters, these calls then evaluate nothing, change nothing, and
 * leave the model's once-only warnings for a model that is set up. */
static int coSimulationNotInitialized(FMU_INSTANCE* comp) {
  return comp->fmuType == fmi2CoSimulation && !comp->modelInitialized;
}

// Expects a valid instance, so it runs after invalidState or an explicit null test. Like the other
// argument checks it answers 1 for "refused", which lets callers chain the checks with || and stop
// at the first failure.
int nullPointer(FMU_INSTANCE* comp, const char* f, const char* arg, const void* p) {
  if (!p) {
    comp->state = stateError;
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: Invalid argument %s = NULL.", f, arg)
    noteErrorCause(comp, "Invalid argument %s = NULL.", arg);
    return 1;
  }
  return 0;
}

// The comparison uses the full size_t and only the message narrows to int. With nx = 3 and
// expected 0 the host reads "Invalid argument nx = 3. Expected 0."
int invalidNumber(FMU_INSTANCE* comp, const char* f, const char* arg, size_t n, size_t expected) {
  if (n != expected) {
    comp->state = stateError;
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: Invalid argument %s = %d. Expected %d.",
                 f, arg, (int)n, (int)expected)
    noteErrorCause(comp, "Invalid argument %s = %d. Expected %d.", arg, (int)n, (int)expected);
    return 1;
  }
  return 0;
}

// The end is exclusive: with end = 5 the references 0 to 4 pass and 5 is refused. An end of 0
// refuses each reference, which getNoValues and setNoValues use for the variable types the models
// do not have.
int vrOutOfRange(FMU_INSTANCE* comp, const char* f, fmi2ValueReference vr, unsigned int end) {
  if (vr >= end) {
    comp->state = stateError;
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: Illegal value reference %u.", f, vr)
    noteErrorCause(comp, "Illegal value reference %u.", vr);
    return 1;
  }
  return 0;
}

/* A refused argument value: the message naming it, and the Error state, as
 * for the other argument checks. Always 1. */
static int refusedArgument(FMU_INSTANCE* comp, const char* f, const char* format, ...) {
  // The text is formatted once and then passed on as an argument of "%s", so a percent sign in it
  // is not read as a format again. Texts beyond 199 characters are cut; the ones used here, with
  // their numbers, stay below that.
  char text[200];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: %s", f, text)
  noteErrorCause(comp, "%s", text);
  comp->state = stateError;
  return 1;
}

// The answer is 1 on both paths, so callers can ignore it and return fmi2Error. A call in an
// allowed state only logs and notes its cause: the instance keeps its state and stays usable,
// unlike after an illegal call, which ends in Error.
int unsupportedFunction(FMU_INSTANCE* comp, const char* f, int meStates) {
  if (invalidState(comp, f, meStates, MASK_ANY)) {
    return 1;
  }
  FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: Function not implemented.", f)
  noteErrorCause(comp, "%s", "Function not implemented.");
  return 1;
}

/* ------------------------------------------------------------------------ */
/* Thread data switch and pool release around calls that run runtime code   */
/* ------------------------------------------------------------------------ */

/* Makes the instance's thread data current on the calling thread and
 * returns what was there, whatever thread created the instance, so an
 * instance can be driven from any thread as long as the host serialises
 * its calls. */
THREAD_DATA* enterInstanceThread(FMU_INSTANCE* comp) {
  // The saved pointer may be null when the calling thread had no thread data. It must be handed to
  // leaveInstanceThread on each way out, error returns included; otherwise the thread keeps
  // pointing at data that fmi2FreeInstance will free.
  THREAD_DATA* saved = qrl_get_thread_data();
  qrl_set_thread_data(comp->instanceThreadData);
  return saved;
}

void leaveInstanceThread(THREAD_DATA* saved) {
  qrl_set_thread_data(saved);
  vnk_alloc_interface.release_older_blocks();
}

/* The guard's restore sequence: recovery points back, the catch hook. */
static void restoreRecoveryPoints(THREAD_DATA* td, jmp_buf* savedSimulation, jmp_buf* savedJumper) {
  // Both pointers have to go back before the function that owns the jump buffer returns. A longjmp
  // to a buffer whose function has already returned is undefined behaviour.
  td->simulationJumpBuffer = savedSimulation;
  qrl_catch_dummy_fn();
  td->qrl_jumper = savedJumper;
}

/* The evaluation guard of a call: the instance's thread data made current
 * and one recovery point installed as both the simulation and the assertion
 * target. The caller owns the jump buffer and calls setjmp on it. */
typedef struct GUARD_FRAME {
  THREAD_DATA* td;
  // The thread data that was current on the calling thread before the guard, possibly null.
  THREAD_DATA* savedSlot;
  // The earlier recovery points are kept because guards nest: fmi2ExitInitializationMode runs
  // fmi2EventUpdate inside its own guard, and the inner guard has to give the outer target back.
  jmp_buf* savedSimulation;
  jmp_buf* savedJumper;
} GUARD_FRAME;

static void enterGuard(GUARD_FRAME* guard, FMU_INSTANCE* comp, jmp_buf* recovery) {
  // The old pointers are read before they are overwritten. The setjmp itself cannot move in here,
  // since a jump buffer is valid only while the function that called setjmp is still running.
  // Nothing that can throw may stand between this call and the caller's setjmp, because the buffer
  // is already installed but not yet filled.
  guard->td = comp->instanceThreadData;
  guard->savedSlot = enterInstanceThread(comp);
  guard->savedSimulation = guard->td->simulationJumpBuffer;
  guard->savedJumper = guard->td->qrl_jumper;
  guard->td->simulationJumpBuffer = recovery;
  guard->td->qrl_jumper = recovery;
}

/* Recovery points back, catch hook, thread data back, pool release. */
static void leaveGuard(GUARD_FRAME* guard) {
  // Needed after the normal path and after a jump alike. A jump lands in the caller with the
  // recovery points and the thread data still switched, so the error path must undo them too.
  restoreRecoveryPoints(guard->td, guard->savedSimulation, guard->savedJumper);
  leaveInstanceThread(guard->savedSlot);
}

/* ------------------------------------------------------------------------ */
/* Assertion handlers installed for generated code                          */
/* ------------------------------------------------------------------------ */

static void vnk_assert_fmi_common(THREAD_DATA* threadData, fmi2Status status, int category,
                                  FILE_INFO* info, const char* msg, va_list args) {
  // The instance is found through the back pointer that fmi2Instantiate stores in the thread data.
  // Without it there is no logger and no filter to consult, and the message is dropped here.
  FMU_INSTANCE* comp = threadData ? (FMU_INSTANCE*)threadData->ownerInstance : NULL;
  if (!comp || !isCategoryLogged(comp, category)) {
    return;
  }
  const char* text = NULL;
  // If formatting fails, the raw format string is reported in place of the finished text, so the
  // host still learns which message was meant.
  if (GC_vasprintf(&text, msg, args) < 0 || !text) {
    text = msg;
  }
  // A lineStart of 0 stands for "no position". With a position the message starts with file and
  // line, as in "Tank.mo:12: level too high"; without one the text goes out alone.
  if (info->lineStart) {
    comp->functions->logger(comp->functions->componentEnvironment, comp->instanceName, status,
                            logCategoriesNames[category], "%s:%d: %s", info->fileName, info->lineStart,
                            text);
  } else {
    comp->functions->logger(comp->functions->componentEnvironment, comp->instanceName, status,
                            logCategoriesNames[category], "%s", text);
  }
}

// Handler for a failed assertion: it keeps the text in the thread data, reports it through the
// filter, then leaves by a jump to the installed recovery point. It does not return to the model
// code, so what has to be cleaned up belongs on the guard's error path. A null threadData is
// replaced by the data current on this thread.
static void vnk_assert_fmi(THREAD_DATA* threadData, FILE_INFO info, const char* msg, ...) {
  if (!threadData) {
    threadData = qrl_get_thread_data();
  }
  va_list args;
  va_start(args, msg);
  /* Kept whatever the filter says: a set-up error hands it to the host. */
  va_list kept;
  va_copy(kept, args);
  const char* text = NULL;
  if (GC_vasprintf(&text, msg, kept) >= 0 && text) {
    vnk_keep_error_message(threadData, text);
  }
  va_end(kept);
  vnk_assert_fmi_common(threadData, fmi2Error, LOG_CATEGORY_STATUS_ERROR, &info, msg, args);
  va_end(args);
  // The value 1 becomes the result of the guard's setjmp and selects its error branch. Both va_end
  // calls stand above because nothing after the jump is executed.
  if (threadData && threadData->qrl_jumper) {
    longjmp(*threadData->qrl_jumper, 1);
  }
  /* No recovery point: the thrown-error path reports and ends as its stage
   * table says. */
  throwStreamPrint(threadData, "Untreated assertion has been detected.");
}

// The warning variant reports and returns, so the model code carries on after it. Its signature
// has no thread data, and it takes the instance from the thread's slot, which is one reason why
// calls into model code switch that slot first.
static void vnk_assert_fmi_warning(FILE_INFO info, const char* msg, ...) {
  THREAD_DATA* threadData = qrl_get_thread_data();
  va_list args;
  va_start(args, msg);
  vnk_assert_fmi_common(threadData, fmi2Warning, LOG_CATEGORY_STATUS_WARNING, &info, msg, args);
  va_end(args);
}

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

// The same two compile-time switches decide here as in setupEquationSystems, so a unit releases
// the kinds of system it set up. A new kind of system needs a line in both.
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
  // Each flag below is raised before the work it covers and not after it. A throw can leave at any
  // point, and releaseModelData has only the flags to tell it how far the set-up came.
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
  // The order runs against the set-up: external objects are destroyed while the model data they
  // may use still exists, then the equation systems go, then the data structures. Flags are
  // lowered on the way, so a second call does not release the same part twice. That happens when a
  // failed fmi2Reset is followed by fmi2FreeInstance.
  SIM_DATA* data = comp->simData;
  THREAD_DATA* td = comp->instanceThreadData;
  // The callbacks are tested as well as the flag because the set-up may have stopped early, and a
  // model need not have a destructor callback.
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
    // With no data structures built, only the model information is released. This is the path of a
    // set-up that ended inside MODEL_SETUP_DATA_STRUC and of a repeated release.
    modelInfoDeinit(&data->model->modelInfo);
  }
}

// Two allocators meet here. The record itself came from the host's allocateMemory and goes back
// through the host's freeMemory, while the arrays inside it are released with the C library's
// free. Mixing the two up would corrupt one of the heaps.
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

// Optional part of the set-up: a model without the callback leaves both fields cleared and the
// function returns. It runs inside the recovery point of buildInstanceData, which is what lets it
// throw.
static void setupDirectionalDerivativeJacobian(FMU_INSTANCE* comp) {
  comp->hasDirDerJacobian = 0;
  comp->dirDerJacobian = NULL;
  MODEL_CALLBACKS* callbacks = comp->simData->callbacks;
  if (!callbacks->initDirectionalDerivativeJacobian) {
    return;
  }
  JACOBIAN_DATA* jac = (JACOBIAN_DATA*)comp->functions->allocateMemory(1, sizeof(JACOBIAN_DATA));
  if (!jac) {
    // The text names its function itself, so setUpErrorPrefix adds nothing in front of it when
    // fmi2Instantiate reports it.
    throwStreamPrint(comp->instanceThreadData, "fmi2Instantiate: Out of memory.");
  }
  // The record is attached to the instance before the model fills it. If the callback throws,
  // freeDirectionalDerivativeJacobian can still find the record and release it.
  comp->dirDerJacobian = jac;
  // A result of 0 means success. Otherwise the record stays attached for its later release, but
  // hasDirDerJacobian remains 0.
  if (callbacks->initDirectionalDerivativeJacobian(comp->simData, comp->instanceThreadData, jac) == 0) {
    comp->hasDirDerJacobian = 1;
  }
}

/* The part of instantiation and reset that runs model code: model set-up
 * through the stepper and its flags file, under one recovery point. On an
 * error the thrown text is in the thread data and 1 is returned; what was
 * built is released. */
static int buildInstanceData(FMU_INSTANCE* comp, int withDirectionalDerivative) {
  // Shared by fmi2Instantiate, which asks for the Jacobian, and fmi2Reset, which does not and
  // keeps the one it has. Both make the instance's thread data current before the call, since only
  // the recovery points are switched here.
  THREAD_DATA* td = comp->instanceThreadData;
  jmp_buf recovery;
  // These two locals are not changed after setjmp. That keeps their values defined after a
  // longjmp, so the error path can restore from them.
  jmp_buf* savedSimulation = td->simulationJumpBuffer;
  jmp_buf* savedJumper = td->qrl_jumper;
  td->simulationJumpBuffer = &recovery;
  td->qrl_jumper = &recovery;
  // Emptied so that an empty text after a jump means that the error brought none, and not that an
  // older message is still lying there.
  td->lastErrorMessage[0] = '\0';
  if (setjmp(recovery) == 0) {
    setupModelData(comp);
    if (withDirectionalDerivative) {
      setupDirectionalDerivativeJacobian(comp);
    }
    // The values just built have not been evaluated. The mark stays until updateIfNeeded completes
    // an evaluation, which it will not attempt before Initialization Mode.
    comp->evalPending = 1;
    if (comp->fmuType == fmi2CoSimulation) {
      FMI2CS_initializeSolverData(comp);
    } else {
      // A null stepper marks a Model Exchange instance; refusedStep and fmi2FreeInstance read it
      // that way.
      comp->coSimSolver = NULL;
    }
    restoreRecoveryPoints(td, savedSimulation, savedJumper);
    return 0;
  }
  restoreRecoveryPoints(td, savedSimulation, savedJumper);
  // Callers print this text unconditionally, so a jump without a message gets a general one.
  if (td->lastErrorMessage[0] == '\0') {
    snprintf(td->lastErrorMessage, sizeof td->lastErrorMessage, "%s",
             "the model set-up ended with an error.");
  }
  /* The host gets the text as one message, without the line end that file
   * errors carry. */
  size_t length = strlen(td->lastErrorMessage);
  while (length > 0 && (td->lastErrorMessage[length - 1] == '\n' || td->lastErrorMessage[length - 1] == '\r')) {
    td->lastErrorMessage[--length] = '\0';
  }
  // Error path: the stepper's data goes first and the model data last.
  FMI2CS_discardSolverData(comp);
  // Only the call that set the Jacobian up removes it. After a failed fmi2Reset the record from
  // the instantiation stays attached until fmi2FreeInstance.
  if (withDirectionalDerivative) {
    freeDirectionalDerivativeJacobian(comp);
  }
  releaseModelData(comp);
  return 1;
}

/* Texts thrown by the FMI layer itself already name their function. */
static const char* setUpErrorPrefix(FMU_INSTANCE* comp, const char* prefix) {
  // Example: "fmi2Instantiate: Out of memory." starts with "fmi2" and gets an empty prefix, while
  // "Cannot open the flags file" becomes "fmi2Instantiate: Cannot open the flags file". The result
  // points to a literal or to the caller's prefix, so there is nothing to free.
  return strncmp(comp->instanceThreadData->lastErrorMessage, "fmi2", 4) == 0 ? "" : prefix;
}

/* Frees the instance's records (not the model data) with the host's free. */
static void freeInstanceRecords(FMU_INSTANCE* comp) {
  // The host's free is taken from its own field and copied to a local. comp->functions may not
  // exist yet when an instantiation is broken off, and comp itself is released in the last line.
  // Records go from the inside out, because each pointer is stored in the record that encloses it.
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

// The copy lives in host memory and is released with the host's freeMemory. The terminator is
// counted in: "tank" has length 4 and takes 5 bytes. Null means that the host gave no memory; the
// text itself must not be null.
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

// Answers a string and not a status, needs no instance, and so does not go through FMI_ENTRY.
FMI_EXPORT const char* fmi2GetVersion(void) { return fmi2Version; }

// The macro defines the exported function and forwards to the Impl body that follows. The first
// parameter has to be called c, because the wrapper casts that name, and the argument list must
// repeat the parameter names in the same order.
FMI_ENTRY(fmi2SetDebugLogging, (fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                                const fmi2String categories[]),
          (c, loggingOn, nCategories, categories))
static fmi2Status fmi2SetDebugLoggingImpl(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                                          const fmi2String categories[]) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  // There is no state check and no refusal after a failed reset: the switches are plain fields of
  // the instance, and a host may want messages most when something has gone wrong.
  if (!comp) {
    return fmi2Error;
  }
  // The array is demanded only when names are announced, so a null pointer with a count of 0 is
  // accepted.
  if (nCategories > 0 && nullPointer(comp, "fmi2SetDebugLogging", "categories[]", categories)) {
    return fmi2Error;
  }
  comp->loggingOn = loggingOn;
  /* Without names the switch applies to every category, as the standard
   * asks of a unit. */
  for (int j = 0; j < NUMBER_OF_CATEGORIES; j++) {
    // With names given, all switches go off first and the loop below sets the named ones. Calls do
    // not add up: enabling logEvents and then logAll in a second call leaves logAll alone switched
    // on. With loggingOn false the result is that everything is off.
    comp->categoryEnabled[j] = nCategories == 0 ? loggingOn : fmi2False;
  }
  if (nCategories == 0) {
    return fmi2OK;
  }
  for (size_t i = 0; i < nCategories; i++) {
    const char* name = categories[i];
    int found = 0;
    // A null entry skips the search, counts as not found, and is reported below as "(null)".
    for (int j = 0; name && j < NUMBER_OF_CATEGORIES; j++) {
      if (strcmp(logCategoriesNames[j], name) == 0) {
        comp->categoryEnabled[j] = loggingOn;
        found = 1;
        break;
      }
    }
    if (!found) {
      // An unknown name is reported without the filter but does not fail the call; the remaining
      // names are still handled and the status is fmi2OK.
      comp->functions->logger(comp->functions->componentEnvironment, comp->instanceName, fmi2Warning,
                              logCategoriesNames[LOG_CATEGORY_STATUS_ERROR],
                              "logging category '%s' is not supported by model", name ? name : "(null)");
    }
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2SetDebugLogging")
  return fmi2OK;
}

/* The hooks are the library's, read by every instance's calls on every
 * thread: the first fmi2Instantiate points them at the FMI handlers, and no
 * later one writes them again. */
static pthread_once_t assertionHooksOnce = PTHREAD_ONCE_INIT;
// Run through pthread_once: when two threads instantiate at the same time, one executes this and
// the other waits until both hooks are written.
static void installAssertionHooks(void) {
  vnk_assert = vnk_assert_fmi;
  vnk_assert_warning = vnk_assert_fmi_warning;
}

/* The early refusals of fmi2Instantiate precede the instance, so they go to
 * the host's logger under the fixed category "error", unfiltered. */
#define INSTANTIATE_REFUSAL(functions, name, ...)                                                \
  (functions)->logger((functions)->componentEnvironment, name, fmi2Error, "error", __VA_ARGS__)

// Works from the outside in: callbacks, kind of unit, thread state, memory pool, name and GUID are
// checked before anything is allocated; then the records are made and the model is built by
// buildInstanceData. From the switch of the thread's slot onwards, each way out restores the slot,
// and the failing ones also free the records. The caller gets a finished instance in state
// Instantiated, or null.
FMI_EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                                         fmi2String fmuResourceLocation,
                                         const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                                         fmi2Boolean loggingOn) {
  (void)visible;
  const char* name = instanceName ? instanceName : "";
  // Without a logger there is no way to say what is wrong, so this refusal is silent and comes
  // before all those that report.
  if (!functions || !functions->logger) {
    return NULL;
  }
  if (!functions->allocateMemory || !functions->freeMemory) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Missing callback function.");
    return NULL;
  }
  // The value crosses a C interface, where an enum can hold another integer than the two named
  // ones.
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
    INSTANTIATE_REFUSAL(functions, name,
                        "fmi2Instantiate: Could not create the thread-local storage key.");
    return NULL;
  }
  // Read before the slot is switched. It is the value that each later exit puts back.
  THREAD_DATA* callerThreadData = qrl_get_thread_data();
  /* Other threads' calls read the active table all the time: it is written
   * only when the copy would change it, which the tables as shipped never
   * ask for. */
  if (!callerThreadData &&
      memcmp(&vnk_alloc_interface, &vnk_alloc_interface_pooled, sizeof vnk_alloc_interface) != 0) {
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
  // The GUID ties the binary to its model description. A mismatch means that value references in
  // the host's description could denote other variables here.
  if (!fmuGUID || strcmp(fmuGUID, MODEL_GUID) != 0) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Wrong GUID %s. Expected %s.",
                        fmuGUID ? fmuGUID : "(null)", MODEL_GUID);
    return NULL;
  }

  FMU_INSTANCE* comp = (FMU_INSTANCE*)functions->allocateMemory(1, sizeof(FMU_INSTANCE));
  if (!comp) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
    return NULL;
  }
  // Set first among the fields, because freeInstanceRecords takes its free function from here and
  // is called from the failure exits below.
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
  // The three allocations form a chain in which each is tried only if the one before it succeeded.
  // One test of the last pointer therefore covers all three.
  comp->functions = comp->fmuGUID ? (fmi2CallbackFunctions*)functions->allocateMemory(
                                        1, sizeof(fmi2CallbackFunctions))
                                  : NULL;
  if (!comp->functions) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
    freeInstanceRecords(comp);
    return NULL;
  }
  // The instance keeps its own copy, so later calls do not depend on the host's structure still
  // being there.
  memcpy((void*)comp->functions, functions, sizeof(fmi2CallbackFunctions));
  comp->simData = (SIM_DATA*)functions->allocateMemory(1, sizeof(SIM_DATA));
  if (!comp->simData) {
    INSTANTIATE_REFUSAL(functions, name,
                        "fmi2Instantiate: Could not initialize the global data structure file.");
    freeInstanceRecords(comp);
    return NULL;
  }
  comp->simData->model = (MODEL_DESCRIPTION*)functions->allocateMemory(1, sizeof(MODEL_DESCRIPTION));
  comp->simData->simulationInfo =
      comp->simData->model ? (SIMULATION_STATE*)functions->allocateMemory(1, sizeof(SIMULATION_STATE))
                           : NULL;
  // The same chain again: if the model or the simulation record could not be made, the thread data
  // is null too, and the single test below catches all of them.
  comp->instanceThreadData = comp->simData->simulationInfo
                                 ? (THREAD_DATA*)functions->allocateMemory(1, sizeof(THREAD_DATA))
                                 : NULL;
  if (!comp->instanceThreadData) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
    freeInstanceRecords(comp);
    return NULL;
  }
  // Clears the recovery points, the kept message and the back pointer regardless of what the
  // host's allocator returned. A stray recovery pointer would be taken as a jump target.
  memset(comp->instanceThreadData, 0, sizeof(THREAD_DATA));
  // The way back from the runtime to the instance: the assertion handlers receive only thread data
  // and find the logger and the switches through this pointer.
  comp->instanceThreadData->ownerInstance = (struct FMU_INSTANCE*)comp;
  comp->callerThreadData = callerThreadData;

  for (int j = 0; j < NUMBER_OF_CATEGORIES; j++) {
    // loggingOn applies to each category until fmi2SetDebugLogging makes a finer choice.
    comp->categoryEnabled[j] = loggingOn;
  }
  qrl_set_thread_data(comp->instanceThreadData);
  pthread_once(&assertionHooksOnce, installAssertionHooks);

  comp->fmuType = fmuType;
  comp->componentEnvironment = functions->componentEnvironment;
  comp->loggingOn = loggingOn;
  comp->state = stateInstantiated;

  /* Without its resources the unit has no model information to run on. */
  if (!fmuResourceLocation) {
    INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Missing fmuResourceLocation (NULL); the unit needs "
                        "its resources folder.");
    qrl_set_thread_data(callerThreadData);
    freeInstanceRecords(comp);
    return NULL;
  }
  char* resourcesDir = Varnak_parseFmuResourcePath(fmuResourceLocation);
  if (resourcesDir) {
    // The parsed path is released with the C library's free, so a copy in host memory is stored in
    // its place. freeInstanceRecords can then release it like the other records.
    comp->simData->model->resourcesDir = copyString(functions->allocateMemory, resourcesDir);
    free(resourcesDir);
    if (!comp->simData->model->resourcesDir) {
      INSTANTIATE_REFUSAL(functions, name, "fmi2Instantiate: Out of memory.");
      qrl_set_thread_data(callerThreadData);
      freeInstanceRecords(comp);
      return NULL;
    }
  } else {
    // A location that cannot be parsed does not end the instantiation here. It is reported as a
    // warning category message, and the set-up below goes on without a resources folder.
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_STATUS_WARNING,
                 "fmi2Instantiate: Ignoring unknown resource URI: %s", fmuResourceLocation)
  }

  useStream[LOG_STDOUT] = 1;
  useStream[LOG_ASSERT] = 1;

  if (buildInstanceData(comp, 1)) {
    // The message is stored in the instance's thread data, so it has to go out before
    // freeInstanceRecords below releases that memory.
    INSTANTIATE_REFUSAL(functions, name, "%s%s", setUpErrorPrefix(comp, "fmi2Instantiate: "),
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

// Returns nothing, so it stands outside FMI_ENTRY and its failure report. A null instance is
// ignored, as with the C library's free. After this call the handle is invalid.
FMI_EXPORT void fmi2FreeInstance(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (!comp || invalidState(comp, "fmi2FreeInstance", ALLOWED_FREE_INSTANCE)) {
    return;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2FreeInstance")
  THREAD_DATA* saved = qrl_get_thread_data();
  // Destructors of external objects are model code and expect the instance's thread data to be
  // current while they run.
  qrl_set_thread_data(comp->instanceThreadData);
  releaseModelData(comp);
  freeDirectionalDerivativeJacobian(comp);
  if (comp->coSimSolver) {
    FMI2CS_deInitializeSolverData(comp);
  }
  // The pointer is remembered before the records go, because the comparison below can no longer
  // read it from the instance.
  THREAD_DATA* freed = comp->instanceThreadData;
  freeInstanceRecords(comp);
  /* Never leave the freed thread data current. */
  qrl_set_thread_data(saved == freed ? NULL : saved);
  free_memory_pool();
}

// Tears the model down and builds it again inside the same instance, so the host's handle stays
// valid. It is allowed in all six states and does not ask refusedAfterFailedReset, since it is the
// way out of that condition. The logging switches and the values of fmi2SetupExperiment are not
// touched here.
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
  // Lowered before the rebuild and raised again below if that fails, so a second attempt after a
  // failed one can bring the instance back into use.
  comp->modelDataLost = 0;
  useStream[LOG_STDOUT] = 1;
  useStream[LOG_ASSERT] = 1;
  if (buildInstanceData(comp, 0)) {
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s%s", setUpErrorPrefix(comp, "fmi2Reset: "),
                 comp->instanceThreadData->lastErrorMessage)
    noteErrorCause(comp, "%s", comp->instanceThreadData->lastErrorMessage);
    comp->modelDataLost = 1;
    comp->state = stateError;
    leaveInstanceThread(saved);
    return fmi2Error;
  }
  // From here the bookkeeping is put back to what a new instance has, so no result of the previous
  // life, neither a solved initialization nor a remembered failure, counts for the new one.
  comp->evalPending = 1;
  comp->evaluationFailed = 0;
  comp->initializationRan = 0;
  comp->modelInitialized = 0;
  comp->terminated = 0;
  comp->state = stateInstantiated;
  leaveInstanceThread(saved);
  return fmi2OK;
}

// Only stores the experiment's values after checking all of them, so a refused call leaves the
// earlier ones unchanged. The tolerance is used by fmi2EnterInitializationMode, the stop time by
// the sample set-up in fmi2ExitInitializationMode and by fmi2DoStep.
FMI_ENTRY(fmi2SetupExperiment, (fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                                fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime),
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
  // NaN and both infinities are refused. A NaN would otherwise slip through the later comparisons,
  // because each ordered comparison with it is false.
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
  // Equal times are accepted: start 2 and stop 2 pass, start 2 and stop 1 are refused.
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

// Prepares the initialization but solves nothing. The equations are solved later, by the first
// getter that calls updateIfNeeded in this mode or, failing that, by fmi2ExitInitializationMode,
// so values set in between are taken into account.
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
  // The start values are put in place first and then copied to the init values; the reverse order
  // would copy the values from before this call.
  setStartValues(comp);
  copyStartValuestoInitValues(comp->simData);
  /* A Co-Simulation host may initialize again: the new start values are
   * solved afresh. */
  comp->initializationRan = 0;
  comp->modelInitialized = 0;
  comp->evaluationFailed = 0;
  // With this state updateIfNeeded runs the initialization in place of the ordinary equations, and
  // refusedWrite lets fixed parameters be set again.
  comp->state = stateInitializationMode;
  leaveInstanceThread(saved);
  return fmi2OK;
}

// Solves the initial equations if that is still to be done, sets up the sample events and runs a
// first event update when one is scheduled. Success leads to Event Mode and raises
// modelInitialized, which is what opens evaluation and stepping. Both an error thrown on the way
// and an unsolved system lead to the Error state.
FMI_ENTRY(fmi2ExitInitializationMode, (fmi2Component c), (c))
static fmi2Status fmi2ExitInitializationModeImpl(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  // The null test cannot be left to invalidState here, because the thread data is read before that
  // check.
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
  jmp_buf recovery;
  GUARD_FRAME guard;
  enterGuard(&guard, comp, &recovery);
  volatile int terminatedByAssertion = 0;
  // setjmp answers 0 when it is first called. An error thrown in the block comes back to this line
  // with a non-zero answer and continues in the else branch.
  if (setjmp(recovery) == 0) {
    SIM_DATA* data = comp->simData;
    /* Also when a getter cleared evalPending without initializing. */
    if (comp->evalPending || !comp->initializationRan) {
      // Skipped when a getter has already solved the initialization and nothing was set since. A
      // fmi2SetReal after that getter raises evalPending again, and the equations are solved once
      // more with the new value.
      int result = initialization(data, td, "fmi", "", 0.0);
      if (result != 0) {
        comp->state = stateError;
        // This return lies inside the guarded block, so it has to leave the guard itself.
        // Otherwise the recovery points would go on naming a buffer of a function that has
        // returned.
        leaveGuard(&guard);
        FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_FMI2_CALL, "fmi2EnterInitializationMode: failed")
        noteInitializationFailure(comp, result);
        return fmi2Error;
      }
      comp->initializationRan = 1;
    }
    // Without a defined stop time the sample events are set up for an end time of 100.0.
    initSample(data, td, data->timePoints[0]->time, comp->stopTimeDefined ? comp->stopTime : 100.0);
    overwriteOldSimulationData(data);
    comp->eventInfo.terminateSimulation = fmi2False;
    comp->eventInfo.valuesOfContinuousStatesChanged = fmi2True;
    double nextSampleTime = getNextSampleTimeFMU(data);
    // -1.0 is the answer for "no sample event ahead". nextEventTime is then left as it is and has
    // a meaning only while nextEventTimeDefined is true.
    if (nextSampleTime == -1.0) {
      comp->eventInfo.nextEventTimeDefined = fmi2False;
    } else {
      comp->eventInfo.nextEventTimeDefined = fmi2True;
      comp->eventInfo.nextEventTime = nextSampleTime;
      // The update installs a recovery point of its own and restores this one when it returns, so
      // the rest of the block stays guarded.
      fmi2EventUpdate(comp, &comp->eventInfo);
    }
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EnterInitializationMode: succeed")
  } else {
    terminatedByAssertion = 1;
    /* An error that ended the initialization left its phase flag set. */
    comp->simData->simulationInfo->initialPhase = 0;
  }
  /* An initialization that an error ended is as final as one that failed:
   * nothing of the model is solved, so nothing may run on it. */
  comp->state = terminatedByAssertion ? stateError : stateEventMode;
  // Both ways out of the guarded block, the normal one and the jump, meet here and leave the guard
  // once.
  leaveGuard(&guard);
  if (terminatedByAssertion) {
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_FMI2_CALL,
                 "fmi2EnterInitializationMode: terminated by an assertion.")
    noteThrownErrorCause(comp);
    return fmi2Error;
  }
  // Set only after success. From now on getters evaluate in the later modes, fixed parameters are
  // closed to fmi2SetReal, and fmi2DoStep is possible for Co-Simulation.
  comp->modelInitialized = 1;
  comp->evaluationFailed = 0;
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2ExitInitializationMode: succeed")
  return fmi2OK;
}

// Runs no model code and releases nothing, so the final values can still be read. The data goes
// with fmi2Reset or fmi2FreeInstance.
FMI_ENTRY(fmi2Terminate, (fmi2Component c), (c))
static fmi2Status fmi2TerminateImpl(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2Terminate", ALLOWED_TERMINATE) ||
      refusedAfterFailedReset(comp, "fmi2Terminate")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2Terminate")
  THREAD_DATA* saved = enterInstanceThread(comp);
  comp->state = stateTerminated;
  // Kept apart from the state because a Co-Simulation host may enter the initialization again,
  // which overwrites the state. refusedStep reads this flag, and fmi2Reset is what lowers it.
  comp->terminated = 1;
  leaveInstanceThread(saved);
  return fmi2OK;
}

/* ------------------------------------------------------------------------ */
/* Lazy evaluation                                                          */
/* ------------------------------------------------------------------------ */

/* An input, a parameter or the time changed: an evaluation that failed
 * before may succeed now. */
static void inputsChanged(FMU_INSTANCE* comp) { comp->evaluationFailed = 0; }

/* An evaluation failed; its cause is kept for the calls that would only
 * repeat it. */
static void evaluationFailedWith(FMU_INSTANCE* comp) {
  // Call this after the cause has been noted. The text is copied because the next host call
  // empties errorCause, whereas this copy has to serve the later calls that meet the same failure.
  comp->evaluationFailed = 1;
  snprintf(comp->failedEvaluationCause, sizeof comp->failedEvaluationCause, "%s",
           comp->errorCause[0] ? comp->errorCause : "failed.");
}

/* Evaluates the model when inputs, time or states changed since the last
 * evaluation. Returns 0, or fmi2Error when the evaluation failed. */
int updateIfNeeded(FMU_INSTANCE* comp, const char* f) {
  // The pending mark makes repeated getters cheap: setters only raise it, and the first reader
  // afterwards pays for one evaluation however many values were written.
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
  jmp_buf recovery;
  GUARD_FRAME guard;
  enterGuard(&guard, comp, &recovery);
  THREAD_DATA* td = guard.td;
  // The values tell the failures apart: 1 is a jump out of model code, 2 an initialization that
  // returned without a solution. The variable is volatile because it is changed after setjmp, and
  // an ordinary local changed there has no defined value after a longjmp.
  volatile int failed = 0;
  if (setjmp(recovery) == 0) {
    SIM_DATA* data = comp->simData;
    if (comp->state == stateInitializationMode) {
      int result = initialization(data, td, "fmi", "", 0.0);
      if (result != 0) {
        /* A getter that ran a failed initialization reports it; the
         * instance stays pending, so fmi2ExitInitializationMode reports the
         * failure too. */
        failed = 2;
        noteInitializationFailure(comp, result);
      } else {
        comp->initializationRan = 1;
      }
    } else {
      MODEL_CALLBACKS* callbacks = data->callbacks;
      // storePreValues comes last, so it records the outcome of the whole evaluation and not an
      // intermediate stage.
      callbacks->functionODE(data, td);
      overwriteOldSimulationData(data);
      callbacks->functionAlgebraics(data, td);
      callbacks->output_function(data, td);
      callbacks->function_storeDelayed(data, td);
      storePreValues(data);
    }
  } else {
    failed = 1;
    // A jump out of the initialization skips the code that would end its phase, so the flag is
    // cleared by hand. In the other branch this has no harmful effect, as the phase is then over
    // already.
    comp->simData->simulationInfo->initialPhase = 0;
  }
  leaveGuard(&guard);
  if (failed == 1) {
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_FMI2_CALL, "%s: terminated by an assertion.", f)
    noteThrownErrorCause(comp);
    evaluationFailedWith(comp);
    return fmi2Error;
  }
  if (failed == 2) {
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: initialization failed.", f)
    evaluationFailedWith(comp);
    return fmi2Error;
  }
  // Reached only after success. A failed evaluation stays pending, and together with
  // evaluationFailed that makes later readers return the kept cause and not half-computed values.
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
  // A request for no values still brings the model up to date, so a host can use it to trigger the
  // evaluation. The pointers are not looked at in this case.
  if (nvr == 0) {
    return updateIfNeeded(comp, "fmi2GetReal") ? fmi2Error : fmi2OK;
  }
  if (nullPointer(comp, "fmi2GetReal", "vr[]", vr) || nullPointer(comp, "fmi2GetReal", "value[]", value)) {
    return fmi2Error;
  }
  // One evaluation serves the whole request; the loop below only copies.
  if (updateIfNeeded(comp, "fmi2GetReal")) {
    return fmi2Error;
  }
  for (size_t i = 0; i < nvr; i++) {
    // The check is made per element, so a bad reference in the middle ends the call with the
    // earlier elements of value[] already filled.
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
    // No evaluation is started, unlike in fmi2GetReal, because there is no value of these types
    // that could be out of date.
    return fmi2OK;
  }
  if (nullPointer(comp, f, "vr[]", vr) || nullPointer(comp, f, "value[]", value)) {
    return fmi2Error;
  }
  for (size_t i = 0; i < nvr; i++) {
    // With the bound 0 the first reference already ends the call, so the instance goes to Error
    // for a non-empty request.
    if (vrOutOfRange(comp, f, vr[i], 0)) {
      return fmi2Error;
    }
  }
  return fmi2OK;
}

FMI_ENTRY(fmi2GetInteger, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2GetIntegerImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     fmi2Integer value[]) {
  return getNoValues((FMU_INSTANCE*)c, "fmi2GetInteger", vr, nvr, value);
}

FMI_ENTRY(fmi2GetBoolean, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2GetBooleanImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     fmi2Boolean value[]) {
  return getNoValues((FMU_INSTANCE*)c, "fmi2GetBoolean", vr, nvr, value);
}

FMI_ENTRY(fmi2GetString, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2GetStringImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                    fmi2String value[]) {
  return getNoValues((FMU_INSTANCE*)c, "fmi2GetString", vr, nvr, value);
}

/* What the host may write, as modelDescription.xml declares each variable:
 * inputs and tunable parameters always; the other parameters until the
 * initialization, since what is calculated from them would stay as it is;
 * outputs, locals and calculated parameters never, since the model
 * calculates them and a written value would be lost or, worse, used. */
static int refusedWrite(FMU_INSTANCE* comp, fmi2ValueReference vr, int initialized) {
  // The kind is taken from the variable behind an alias, because that is where the written value
  // would land. Judged by its own reference, an alias could open a way to write an output.
  const fmi2ValueReference target = realAliasTarget(vr);
  const char* reason;
  switch (realVariableKind(target)) {
    case REAL_INPUT:
    case REAL_TUNABLE_PARAMETER:
      return 0;
    case REAL_FIXED_PARAMETER:
      // fmi2SetReal passes this as true only when the model is initialized and in Event or
      // Continuous-Time Mode. During a repeated initialization fixed parameters are open again.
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
  // The message names both ends of an alias, for example "#r7# (an alias of tank.level) is an
  // output; it cannot be set.", so the host can find the reference it sent.
  if (target != vr) {
    snprintf(name, sizeof name, "#r%u# (an alias of %s)", vr, realVariableName(comp, target));
  } else {
    snprintf(name, sizeof name, "%s", realVariableName(comp, target));
  }
  FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "fmi2SetReal: %s %s", name, reason)
  noteErrorCause(comp, "%s %s", name, reason);
  comp->state = stateError;
  return 1;
}

// Writes the values one by one and stops at the first that is refused; the earlier ones stay
// written. It evaluates nothing itself but marks the evaluation as pending for the next reader.
FMI_ENTRY(fmi2SetReal, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2SetRealImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                  const fmi2Real value[]) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2SetReal", ALLOWED_SET_REAL) || refusedAfterFailedReset(comp, "fmi2SetReal")) {
    return fmi2Error;
  }
  if (nvr > 0 && (nullPointer(comp, "fmi2SetReal", "vr[]", vr) ||
                  nullPointer(comp, "fmi2SetReal", "value[]", value))) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2SetReal: nvr = %d", (int)nvr)
  THREAD_DATA* saved = enterInstanceThread(comp);
  fmi2Status status = fmi2OK;
  // Counts the values that were written and so also gives the index of a refused one: if the third
  // of three is refused, it ends at 2 and the evaluation is still marked pending.
  size_t written = 0;
  int changed = 0;
  const int initialized = comp->modelInitialized && (comp->state & (stateContinuousTimeMode | stateEventMode));
  for (; written < nvr; written++) {
    if (vrOutOfRange(comp, "fmi2SetReal", vr[written], MODEL_VR_BOUND)) {
      status = fmi2Error;
      break;
    }
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2SetReal: #r%d# = %.16g", (int)vr[written],
                 value[written])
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
    // The bytes are compared, since NaN != NaN would report a change each time. The reverse case
    // is that 0.0 and -0.0 count as different.
    changed |= memcmp(&before, &value[written], sizeof before) != 0;
  }
  // Only a real change lifts a remembered failure. Writing the same input again raises
  // evalPending, but the next getter answers with the kept cause and does not repeat the failing
  // solve.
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

// Counterpart of getNoValues for the three setters without variables. An empty request succeeds
// and marks the evaluation as pending; a non-empty one is refused at its first reference.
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

FMI_ENTRY(fmi2SetInteger, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                           const fmi2Integer value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2SetIntegerImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     const fmi2Integer value[]) {
  return setNoValues((FMU_INSTANCE*)c, "fmi2SetInteger", vr, nvr, value);
}

FMI_ENTRY(fmi2SetBoolean, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                           const fmi2Boolean value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2SetBooleanImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                     const fmi2Boolean value[]) {
  return setNoValues((FMU_INSTANCE*)c, "fmi2SetBoolean", vr, nvr, value);
}

FMI_ENTRY(fmi2SetString, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2String value[]),
          (c, vr, nvr, value))
static fmi2Status fmi2SetStringImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                    const fmi2String value[]) {
  return setNoValues((FMU_INSTANCE*)c, "fmi2SetString", vr, nvr, value);
}

/* ------------------------------------------------------------------------ */
/* Functions the units do not provide                                       */
/* ------------------------------------------------------------------------ */

FMI_ENTRY(fmi2GetFMUstate, (fmi2Component c, fmi2FMUstate* FMUstate), (c, FMUstate))
static fmi2Status fmi2GetFMUstateImpl(fmi2Component c, fmi2FMUstate* FMUstate) {
  (void)FMUstate;
  // The helper's answer is not needed, because an illegal state and a missing capability both end
  // in fmi2Error. Only the reported cause differs, and only the illegal state changes the
  // instance's state. The other functions of this group follow the same pattern.
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetFMUstate", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

FMI_ENTRY(fmi2SetFMUstate, (fmi2Component c, fmi2FMUstate FMUstate), (c, FMUstate))
static fmi2Status fmi2SetFMUstateImpl(fmi2Component c, fmi2FMUstate FMUstate) {
  (void)FMUstate;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2SetFMUstate", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

FMI_ENTRY(fmi2FreeFMUstate, (fmi2Component c, fmi2FMUstate* FMUstate), (c, FMUstate))
static fmi2Status fmi2FreeFMUstateImpl(fmi2Component c, fmi2FMUstate* FMUstate) {
  (void)FMUstate;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2FreeFMUstate", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

FMI_ENTRY(fmi2SerializedFMUstateSize, (fmi2Component c, fmi2FMUstate FMUstate, size_t* size),
          (c, FMUstate, size))
static fmi2Status fmi2SerializedFMUstateSizeImpl(fmi2Component c, fmi2FMUstate FMUstate, size_t* size) {
  (void)FMUstate;
  (void)size;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2SerializedFMUstateSize", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

FMI_ENTRY(fmi2SerializeFMUstate, (fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[],
                                  size_t size),
          (c, FMUstate, serializedState, size))
static fmi2Status fmi2SerializeFMUstateImpl(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[],
                                            size_t size) {
  (void)FMUstate;
  (void)serializedState;
  (void)size;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2SerializeFMUstate", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

FMI_ENTRY(fmi2DeSerializeFMUstate, (fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                    fmi2FMUstate* FMUstate),
          (c, serializedState, size, FMUstate))
static fmi2Status fmi2DeSerializeFMUstateImpl(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                              fmi2FMUstate* FMUstate) {
  (void)serializedState;
  (void)size;
  (void)FMUstate;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2DeSerializeFMUstate", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

FMI_ENTRY(fmi2GetDirectionalDerivative, (fmi2Component c, const fmi2ValueReference vUnknown_ref[],
                                         size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                         size_t nKnown, const fmi2Real dvKnown[], fmi2Real dvUnknown[]),
          (c, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown, dvUnknown))
static fmi2Status fmi2GetDirectionalDerivativeImpl(fmi2Component c, const fmi2ValueReference vUnknown_ref[],
                                                   size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                                   size_t nKnown, const fmi2Real dvKnown[],
                                                   fmi2Real dvUnknown[]) {
  (void)vUnknown_ref;
  (void)nUnknown;
  (void)vKnown_ref;
  (void)nKnown;
  (void)dvKnown;
  (void)dvUnknown;
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2GetDirectionalDerivative", ALLOWED_DIRECTIONAL_DERIVATIVE) ||
      refusedAfterFailedReset(comp, "fmi2GetDirectionalDerivative")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2GetDirectionalDerivative")
  /* Neither model provides the directional-derivative Jacobian. */
  THREAD_DATA* saved = enterInstanceThread(comp);
  leaveInstanceThread(saved);
  unsupportedFunction(comp, "fmi2GetDirectionalDerivative", UNSUPPORTED_DIRECTIONAL_DERIVATIVE);
  return fmi2Error;
}

FMI_ENTRY(fmi2SetRealInputDerivatives, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                        const fmi2Integer order[], const fmi2Real value[]),
          (c, vr, nvr, order, value))
static fmi2Status fmi2SetRealInputDerivativesImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                                  const fmi2Integer order[], const fmi2Real value[]) {
  (void)vr;
  (void)nvr;
  (void)order;
  (void)value;
  // These optional calls accept any state, so the answer is "Function not implemented." and the
  // instance's state stays as it was.
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2SetRealInputDerivatives", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2GetRealOutputDerivatives, (fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                         const fmi2Integer order[], fmi2Real value[]),
          (c, vr, nvr, order, value))
static fmi2Status fmi2GetRealOutputDerivativesImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                                   const fmi2Integer order[], fmi2Real value[]) {
  (void)vr;
  (void)nvr;
  (void)order;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetRealOutputDerivatives", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2CancelStep, (fmi2Component c), (c))
static fmi2Status fmi2CancelStepImpl(fmi2Component c) {
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2CancelStep", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2GetStatus, (fmi2Component c, const fmi2StatusKind s, fmi2Status* value), (c, s, value))
static fmi2Status fmi2GetStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2Status* value) {
  (void)s;
  (void)value;
  // The output argument is not written, here and in the other status queries, so its content after
  // the call is whatever the host had put there.
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2GetRealStatus, (fmi2Component c, const fmi2StatusKind s, fmi2Real* value), (c, s, value))
static fmi2Status fmi2GetRealStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
  (void)s;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetRealStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2GetIntegerStatus, (fmi2Component c, const fmi2StatusKind s, fmi2Integer* value), (c, s, value))
static fmi2Status fmi2GetIntegerStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2Integer* value) {
  (void)s;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetIntegerStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2GetBooleanStatus, (fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value), (c, s, value))
static fmi2Status fmi2GetBooleanStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value) {
  (void)s;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetBooleanStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2GetStringStatus, (fmi2Component c, const fmi2StatusKind s, fmi2String* value), (c, s, value))
static fmi2Status fmi2GetStringStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2String* value) {
  (void)s;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetStringStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}

/* ------------------------------------------------------------------------ */
/* Model Exchange                                                           */
/* ------------------------------------------------------------------------ */

FMI_ENTRY(fmi2EnterEventMode, (fmi2Component c), (c))
static fmi2Status fmi2EnterEventModeImpl(fmi2Component c) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2EnterEventMode", ALLOWED_ENTER_EVENT_MODE) ||
      refusedAfterFailedReset(comp, "fmi2EnterEventMode")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_EVENTS, "fmi2EnterEventMode")
  if (coSimulationNotInitialized(comp)) {
    // Answers success without entering the mode: the state and the event record of the instance
    // stay as they were.
    return fmi2OK;
  }
  comp->state = stateEventMode;
  // Clears the instance's own event record. The record that the host or fmi2DoStep passes to
  // fmi2NewDiscreteStates is a separate one and is not affected.
  memset(&comp->eventInfo, 0, sizeof comp->eventInfo);
  return fmi2OK;
}

/* One pass of event handling at the current time. */
fmi2Status fmi2EventUpdate(FMU_INSTANCE* comp, fmi2EventInfo* eventInfo) {
  // Used by fmi2NewDiscreteStates and, for the first event, by fmi2ExitInitializationMode. One
  // call makes one pass and reports in newDiscreteStatesNeeded whether another is wanted;
  // repeating it is up to the caller.
  if (nullPointer(comp, "fmi2EventUpdate", "eventInfo", eventInfo)) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL,
               "fmi2EventUpdate: Start Event Update! Next Sample Event %g", eventInfo->nextEventTime)
  jmp_buf recovery;
  GUARD_FRAME guard;
  enterGuard(&guard, comp, &recovery);
  THREAD_DATA* td = guard.td;
  if (setjmp(recovery) == 0) {
    SIM_DATA* data = comp->simData;
    SIMULATION_STATE* info = data->simulationInfo;
    MODEL_DESCRIPTION* model = data->model;
    double now = data->timePoints[0]->time;
    if (stateSelection(data, td, 1, 1)) {
      FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL,
                   "fmi2EventUpdate: Need to iterate state values changed!")
      eventInfo->valuesOfContinuousStatesChanged = fmi2True;
    }
    // The values from before the event are stored first, so that the equations below are evaluated
    // against them.
    storePreValues(data);
    for (long i = 0; i < model->numSamples; i++) {
      // Marks the samples that are due. At time 0.2, a sample with next time 0.2 becomes active
      // and one with 0.5 does not.
      if (now >= info->sampleNextTimes[i]) {
        info->sampleActive[i] = 1;
        infoStreamPrint(LOG_UNKNOWN, 0, "[%ld] sample(%g, %g)", i, model->samples[i].start,
                        model->samples[i].interval);
      }
    }
    // Runs between marking and clearing, because the model's equations read the active samples
    // only during this evaluation.
    data->callbacks->functionDAE(data, td);
    for (long i = 0; i < model->numSamples; i++) {
      if (info->sampleActive[i]) {
        info->sampleActive[i] = 0;
        // Each sample that fired moves on by one interval: due at 0.2 with interval 0.1, it is
        // next due at 0.3.
        info->sampleNextTimes[i] += model->samples[i].interval;
      }
    }
    if (model->numSamples > 0) {
      // The earliest next time wins: of 0.3, 0.25 and 0.4 it is 0.25. The enclosing test also
      // protects the read of element 0 in a model without samples.
      double next = info->sampleNextTimes[0];
      for (long i = 1; i < model->numSamples; i++) {
        if (info->sampleNextTimes[i] < next) {
          next = info->sampleNextTimes[i];
        }
      }
      info->nextSampleTime = next;
    }
    // The three questions are asked in this order and the first yes settles the matter. The
    // verdict is taken before the values and relations are stored as the new reference further
    // down.
    if (checkForDiscreteChanges(data, td) || info->iterateAgain || checkRelations(data)) {
      FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EventUpdate: Need to iterate(discrete changes)!")
      eventInfo->newDiscreteStatesNeeded = fmi2True;
      // The flag is raised here and above but not lowered in this function, so a value the caller
      // brought in survives a quiet pass.
      eventInfo->valuesOfContinuousStatesChanged = fmi2True;
    } else {
      eventInfo->newDiscreteStatesNeeded = fmi2False;
    }
    eventInfo->terminateSimulation = fmi2False;
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2EventUpdate: newDiscreteStatesNeeded %s",
                 eventInfo->newDiscreteStatesNeeded ? "true" : "false")
    overwriteOldSimulationData(data);
    storePreValues(data);
    updateRelationsPre(data);
    double nextSampleTime = getNextSampleTimeFMU(data);
    if (nextSampleTime == -1.0) {
      eventInfo->nextEventTimeDefined = fmi2False;
    } else {
      eventInfo->nextEventTimeDefined = fmi2True;
      eventInfo->nextEventTime = nextSampleTime;
    }
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL,
                 "fmi2EventUpdate: Checked for Sample Events! Next Sample Event %g", eventInfo->nextEventTime)
    leaveGuard(&guard);
    // The equations have just been solved at this point, so an earlier failure no longer says
    // anything about the model.
    comp->evaluationFailed = 0;
    return fmi2OK;
  }
  leaveGuard(&guard);
  FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_FMI2_CALL, "fmi2EventUpdate: terminated by an assertion.")
  noteThrownErrorCause(comp);
  evaluationFailedWith(comp);
  // The event stopped half-way and the values are mixed. Marked as pending and failed, they are
  // not handed out: on an initialized model the next getter returns an error with the kept cause.
  comp->evalPending = 1;
  return fmi2Error;
}

/* Repeats fmi2NewDiscreteStates until the model needs no new discrete
 * states; part of the generated interface, without a caller here. */
fmi2Status fmi2EventIteration(FMU_INSTANCE* comp, fmi2EventInfo* eventInfo) {
  // fmi2DoStep comes here through iterateEvents. Raising newDiscreteStatesNeeded by hand makes the
  // loop run at least once, since the caller's record may say false from an earlier event.
  fmi2Status status = fmi2OK;
  eventInfo->newDiscreteStatesNeeded = fmi2True;
  eventInfo->terminateSimulation = fmi2False;
  for (int pass = 0; eventInfo->newDiscreteStatesNeeded && !eventInfo->terminateSimulation; pass++) {
    /* A model that keeps asking for new discrete states never settles. */
    if (pass == maxEventIterations) {
      // The limit counts completed passes: with a limit of 20, passes 0 to 19 run and the check at
      // pass 20 gives up.
      FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, TOO_MANY_EVENT_ITERATIONS_FORMAT,
                   (int)maxEventIterations, "mei")
      noteErrorCause(comp, TOO_MANY_EVENT_ITERATIONS_FORMAT, (int)maxEventIterations, "mei");
      return fmi2Error;
    }
    // This goes through the exported entry, whose depth count shows an outer call when fmi2DoStep
    // is running. A failure in it then adds its cause to that call and sends no message of its
    // own.
    status = fmi2NewDiscreteStates(comp, eventInfo);
    if (status != fmi2OK) {
      break;
    }
  }
  return status;
}

// State checks around fmi2EventUpdate. The caller's record receives the outcome, including the
// time of the next sample event.
FMI_ENTRY(fmi2NewDiscreteStates, (fmi2Component c, fmi2EventInfo* eventInfo), (c, eventInfo))
static fmi2Status fmi2NewDiscreteStatesImpl(fmi2Component c, fmi2EventInfo* eventInfo) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2NewDiscreteStates", ALLOWED_NEW_DISCRETE_STATES) ||
      refusedAfterFailedReset(comp, "fmi2NewDiscreteStates")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2NewDiscreteStates")
  if (coSimulationNotInitialized(comp)) {
    if (nullPointer(comp, "fmi2NewDiscreteStates", "eventInfo", eventInfo)) {
      return fmi2Error;
    }
    // A zeroed record reads as "nothing more to do, no event scheduled". The pointer is checked
    // here because fmi2EventUpdate, which would check it, is not reached.
    memset(eventInfo, 0, sizeof *eventInfo);
    return fmi2OK;
  }
  return fmi2EventUpdate(comp, eventInfo);
}

// Changes the state and nothing else. What was pending stays pending and is evaluated by the next
// reader.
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

// Evaluates the model at the end of a step and tells the host whether it has to switch to Event
// Mode. fmi2DoStep relies on it as the evaluating part of its Euler case.
FMI_ENTRY(fmi2CompletedIntegratorStep, (fmi2Component c, fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                        fmi2Boolean* enterEventMode, fmi2Boolean* terminateSimulation),
          (c, noSetFMUStatePriorToCurrentPoint, enterEventMode, terminateSimulation))
static fmi2Status fmi2CompletedIntegratorStepImpl(fmi2Component c, fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                                  fmi2Boolean* enterEventMode, fmi2Boolean* terminateSimulation) {
  (void)noSetFMUStatePriorToCurrentPoint;
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2CompletedIntegratorStep", ALLOWED_COMPLETED_INTEGRATOR_STEP) ||
      refusedAfterFailedReset(comp, "fmi2CompletedIntegratorStep")) {
    return fmi2Error;
  }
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
  jmp_buf recovery;
  GUARD_FRAME guard;
  enterGuard(&guard, comp, &recovery);
  THREAD_DATA* td = guard.td;
  if (setjmp(recovery) == 0) {
    SIM_DATA* data = comp->simData;
    MODEL_CALLBACKS* callbacks = data->callbacks;
    // Here the evaluation runs whether or not one is pending, and it does not lower evalPending. A
    // getter after a step therefore still runs the full evaluation.
    callbacks->functionAlgebraics(data, td);
    callbacks->output_function(data, td);
    callbacks->function_storeDelayed(data, td);
    storePreValues(data);
    *enterEventMode = fmi2False;
    *terminateSimulation = fmi2False;
    // Compared with fmi2EventUpdate, where the last argument is 1, the 0 here goes with a mere
    // request: the host is asked to enter Event Mode, and the event handling follows there.
    if (stateSelection(data, td, 1, 0)) {
      FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL,
                   "fmi2CompletedIntegratorStep: Need to iterate state values changed!")
      *enterEventMode = fmi2True;
    }
    overwriteOldSimulationData(data);
    leaveGuard(&guard);
    comp->evaluationFailed = 0;
    return fmi2OK;
  }
  leaveGuard(&guard);
  FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_FMI2_CALL,
               "fmi2CompletedIntegratorStep: terminated by an assertion.")
  noteThrownErrorCause(comp);
  evaluationFailedWith(comp);
  return fmi2Error;
}

// Sets the model's current time, which the event handling and the loop of fmi2DoStep read from the
// same place. Nothing is evaluated yet.
FMI_ENTRY(fmi2SetTime, (fmi2Component c, fmi2Real time), (c, time))
static fmi2Status fmi2SetTimeImpl(fmi2Component c, fmi2Real time) {
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2SetTime", ALLOWED_SET_TIME) || refusedAfterFailedReset(comp, "fmi2SetTime")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2SetTime: time=%.16g", time)
  /* An earlier time stays allowed: integrators step back. */
  if (!isfinite(time)) {
    refusedArgument(comp, "fmi2SetTime", "Invalid argument time = %g.", time);
    return fmi2Error;
  }
  // Setting the time it already has does not lift a remembered failure, because the same equations
  // would fail again. The comparison has to come before the assignment below.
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
  // The only accepted length is 0, as the models have no continuous states. The pointer is looked
  // at only for a positive length, so a null array with nx = 0 is fine.
  if (invalidNumber(comp, "fmi2SetContinuousStates", "nx", nx, 0) ||
      (nx > 0 && nullPointer(comp, "fmi2SetContinuousStates", "x[]", x))) {
    return fmi2Error;
  }
  comp->evalPending = 1;
  return fmi2OK;
}

// There is no derivative to deliver, yet the call is not empty: it brings a pending evaluation up
// to date and reports its failure.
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
  if (!comp->evalPending) {
    return fmi2OK;
  }
  /* The outputs are part of the pending evaluation: run all of it, so that a
   * later getter does not read stale outputs. */
  return updateIfNeeded(comp, "fmi2GetDerivatives") ? fmi2Error : fmi2OK;
}

FMI_ENTRY(fmi2GetEventIndicators, (fmi2Component c, fmi2Real eventIndicators[], size_t ni),
          (c, eventIndicators, ni))
static fmi2Status fmi2GetEventIndicatorsImpl(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
  (void)eventIndicators;
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  if (invalidState(comp, "fmi2GetEventIndicators", ALLOWED_GET_EVENT_INDICATORS) ||
      refusedAfterFailedReset(comp, "fmi2GetEventIndicators")) {
    return fmi2Error;
  }
  // The units expose no event indicators, so a host has to ask for exactly 0 of them; another
  // count ends in Error.
  if (invalidNumber(comp, "fmi2GetEventIndicators", "nx", ni, 0)) {
    return fmi2Error;
  }
  THREAD_DATA* saved = enterInstanceThread(comp);
  leaveInstanceThread(saved);
  return fmi2OK;
}

// Checks the call and the length and then has nothing to copy. It does not trigger a pending
// evaluation, unlike fmi2GetDerivatives.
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
  return fmi2OK;
}

FMI_ENTRY(fmi2GetNominalsOfContinuousStates, (fmi2Component c, fmi2Real x_nominal[], size_t nx),
          (c, x_nominal, nx))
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
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2GetNominalsOfContinuousStates: x_nominal[0..%d] = 1.0",
               (int)nx - 1)
  for (size_t i = 0; i < nx; i++) {
    x_nominal[i] = 1.0;
  }
  return fmi2OK;
}

/* ------------------------------------------------------------------------ */
/* Co-Simulation                                                            */
/* ------------------------------------------------------------------------ */

/* The event iteration at the current time of a step; 0 or fmi2Error. */
static int iterateEvents(FMU_INSTANCE* comp, fmi2EventInfo* eventInfo) {
  // Other outcomes than fmi2OK are folded into one failure, which lets fmi2DoStep test the result
  // like a flag. The record stays with the caller, who needs nextEventTime from it to choose the
  // next stop.
  return fmi2EventIteration(comp, eventInfo) == fmi2OK ? 0 : fmi2Error;
}

/* fmi2DoStep steps an initialized Co-Simulation instance only: before the
 * initialization nothing is solved, and after a failure or fmi2Terminate
 * the model must not move on. */
static int refusedStep(FMU_INSTANCE* comp) {
  // The missing stepper is tested first because the states of a Model Exchange instance say
  // nothing about stepping. This refusal leaves the state alone, since the instance itself is in
  // order and can go on in its own mode.
  if (!comp->coSimSolver) {
    static const char reason[] =
        "The instance was instantiated for Model Exchange; only a Co-Simulation instance steps.";
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "fmi2DoStep: %s", reason)
    noteErrorCause(comp, "%s", reason);
    return 1;
  }
  /* An instance initialized again after fmi2Terminate is still terminated,
   * whatever mode it went through since. */
  if (comp->terminated && comp->modelInitialized) {
    refuseIllegalCall(comp, "fmi2DoStep", "Terminated");
    return 1;
  }
  // Before the initialization the mask is 0, which no state can match, so invalidState refuses and
  // names the current state. Afterwards Event Mode and Continuous-Time Mode pass, while Error and
  // Terminated do not.
  int steppable = comp->modelInitialized ? stateContinuousTimeMode | stateEventMode : 0;
  return invalidState(comp, "fmi2DoStep", 0, steppable);
}

/* A step needs a finite communication point, a finite step size that is
 * not negative, and a finite end. */
static int refusedStepArguments(FMU_INSTANCE* comp, double t, double h) {
  // Each text holds one %g, filled by the value chosen with it. The sum needs a test of its own:
  // 1e308 and 1e308 are both finite, but together they overflow to infinity. A step size of 0 is
  // accepted.
  const char* problem = NULL;
  double value = 0.0;
  if (!isfinite(t)) {
    problem = "Invalid argument currentCommunicationPoint = %g.";
    value = t;
  } else if (!isfinite(h) || h < 0.0) {
    problem = "Invalid argument communicationStepSize = %g.";
    value = h;
  } else if (!isfinite(t + h)) {
    problem = "The step would end at tNext = %g.";
    value = t + h;
  }
  return problem ? refusedArgument(comp, "fmi2DoStep", problem, value) : 0;
}

// Moves a Co-Simulation instance from the given point to tNext: it first settles events at the
// current time, then advances piece by piece, stopping at each scheduled event. It drives the
// instance through the same exported functions that a Model Exchange host would call, and their
// failures collect in the one report of this call.
FMI_ENTRY(fmi2DoStep, (fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                       fmi2Boolean noSetFMUStatePriorToCurrentPoint),
          (c, currentCommunicationPoint, communicationStepSize, noSetFMUStatePriorToCurrentPoint))
static fmi2Status fmi2DoStepImpl(fmi2Component c, fmi2Real currentCommunicationPoint,
                                 fmi2Real communicationStepSize, fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
  (void)noSetFMUStatePriorToCurrentPoint;
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  // This call does not begin with invalidState, so the null test has to be written out and stand
  // first. The remaining checks all read the instance.
  if (!comp || refusedAfterFailedReset(comp, "fmi2DoStep") || refusedStep(comp) ||
      refusedStepArguments(comp, currentCommunicationPoint, communicationStepSize)) {
    return fmi2Error;
  }
  const double h = communicationStepSize;
  double t = currentCommunicationPoint;
  MODEL_DESCRIPTION* model = comp->simData->model;
  const size_t numStates = (size_t)model->numStates;
  const size_t numEventIndicators = (size_t)model->numZeroCrossings;
  fmi2CallbackFunctions* functions = comp->functions;
  /* Work arrays of the stepper; empty in both models but kept for the
   * shape of the step. */
  double* states = (double*)functions->allocateMemory(numStates, sizeof(double));
  double* nominals = (double*)functions->allocateMemory(numStates, sizeof(double));
  double* eventIndicators = (double*)functions->allocateMemory(numEventIndicators, sizeof(double));
  double* eventIndicatorsPrev = (double*)functions->allocateMemory(numEventIndicators, sizeof(double));
  // An allocation of zero elements may return null, so null counts as a failure only when there is
  // something to store.
  if ((numStates > 0 && (!states || !nominals)) ||
      (numEventIndicators > 0 && (!eventIndicators || !eventIndicatorsPrev))) {
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "fmi2DoStep: Out of memory.")
    noteErrorCause(comp, "%s", "Out of memory.");
    functions->freeMemory(states);
    functions->freeMemory(nominals);
    functions->freeMemory(eventIndicators);
    functions->freeMemory(eventIndicatorsPrev);
    return fmi2Error;
  }
  // The variables from here to beyondStopTime are declared ahead of the first goto, because C++
  // does not let a jump pass over an initialised variable that is still in scope at the label.
  fmi2EventInfo eventInfo;
  memset(&eventInfo, 0, sizeof eventInfo);
  eventInfo.valuesOfContinuousStatesChanged = fmi2True;
  fmi2Boolean enterEventMode = fmi2False;
  fmi2Boolean terminateSimulation = fmi2False;
  int timeEvent = 0;
  fmi2Status status = fmi2OK;

  double tNext = t + h;
  int beyondStopTime = 0;
  if (comp->stopTimeDefined && tNext > comp->stopTime) {
    /* A host that accumulates its grid (t += h) misses the stop time by
     * rounding: such a step ends exactly there. */
    if (tNext - comp->stopTime <= 1e-12 * fmax(fabs(comp->stopTime), fabs(h))) {
      // Example: adding 0.1 three times gives 0.30000000000000004. With a stop time of 0.3 the
      // excess is about 5.6e-17, far below the limit of 3e-13, and the step ends at 0.3. With a
      // stop time of 1 and a step ending at 1.1 the excess is 0.1 and the step is refused further
      // down.
      tNext = comp->stopTime;
    } else {
      beyondStopTime = 1;
    }
  }

  // The host may have changed inputs since the last step, so events are settled at the current
  // time before the time moves.
  fmi2EnterEventMode(comp);
  if (iterateEvents(comp, &eventInfo)) {
    status = fmi2Error;
    goto done;
  }
  fmi2EnterContinuousTimeMode(comp);
  // The refusal comes after the events of the current point are handled but before the time moves,
  // so the instance stays at its old time.
  if (beyondStopTime) {
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR,
                 "fmi2DoStep: The step would end at tNext = %.16g, beyond stopTime = %.16g.", tNext,
                 comp->stopTime)
    noteErrorCause(comp, "The step would end at tNext = %.16g, beyond stopTime = %.16g.", tNext, comp->stopTime);
    status = fmi2Error;
    goto done;
  }
  {
    // The block gives these variables a scope of their own, which the jumps to done leave and do
    // not cross. This time is the model's own; t is the grid point derived from the host's
    // arguments.
    double time = comp->simData->timePoints[0]->time;
    while (tNext > time) {
      // Moves the grid point past the model's time. With t = 0, h = 0.1 and time = 0 it becomes
      // 0.1; after a stop for an event at 0.04 it is already ahead and stays 0.1.
      while (t <= time) {
        t += h;
      }
      // The stretch ends at the grid point or, when that lies at or beyond the end of the step, at
      // tNext itself. The tiny share of h absorbs rounding, so the last stretch ends exactly on
      // tNext and no sliver is left over.
      double tEnd = (tNext - h / 1e16 < t) ? tNext : t;
      // A scheduled event shortens the stretch: with tNext = 0.1 and an event at 0.04 the first
      // stretch ends at 0.04, the event is handled there, and the loop goes on towards 0.1.
      if (eventInfo.nextEventTimeDefined && tEnd >= eventInfo.nextEventTime) {
        tEnd = eventInfo.nextEventTime;
        timeEvent = 1;
      }
      switch (comp->coSimSolver->method) {
        case SOLVER_METHOD_EULER:
          // With no continuous states there is nothing to integrate. The case sets the new time
          // and lets fmi2CompletedIntegratorStep evaluate the model there.
          if (fmi2SetTime(comp, tEnd) != fmi2OK ||
              fmi2CompletedIntegratorStep(comp, fmi2True, &enterEventMode, &terminateSimulation) != fmi2OK) {
            status = fmi2Error;
            goto done;
          }
          // Cleared for each stretch and set again only after an event has been handled
          // completely.
          comp->coSimSolver->eventStepDone = 0;
          if (enterEventMode || timeEvent) {
            if (fmi2EnterEventMode(comp) != fmi2OK || iterateEvents(comp, &eventInfo)) {
              status = fmi2Error;
              goto done;
            }
            if (eventInfo.valuesOfContinuousStatesChanged &&
                fmi2GetContinuousStates(comp, states, numStates) != fmi2OK) {
              status = fmi2Error;
              goto done;
            }
            if (eventInfo.nominalsOfContinuousStatesChanged &&
                fmi2GetNominalsOfContinuousStates(comp, nominals, numStates) != fmi2OK) {
              status = fmi2Error;
              goto done;
            }
            // Returning to Continuous-Time Mode is part of handling the event; the instance would
            // otherwise go on in Event Mode.
            if (fmi2GetEventIndicators(comp, eventIndicators, numEventIndicators) != fmi2OK ||
                fmi2EnterContinuousTimeMode(comp) != fmi2OK) {
              status = fmi2Error;
              goto done;
            }
            comp->coSimSolver->eventStepDone = 1;
          }
          break;
        case SOLVER_METHOD_CVODE:
          printCvodeNotice();
          // This method ends the call with fmi2Fatal and not fmi2Error, so the host's report uses
          // the category logStatusFatal.
          FILTERED_LOG(comp, fmi2Fatal, LOG_CATEGORY_STATUS_FATAL, "fmi2DoStep: CVODE integrator step failed.")
          noteErrorCause(comp, "%s", "CVODE integrator step failed.");
          status = fmi2Fatal;
          goto done;
        default:
          FILTERED_LOG(comp, fmi2Fatal, LOG_CATEGORY_STATUS_FATAL, "fmi2DoStep: Unknown solver method %d.",
                       comp->coSimSolver->method)
          noteErrorCause(comp, "Unknown solver method %d.", comp->coSimSolver->method);
          status = fmi2Fatal;
          // A break here would leave only the switch and the loop would go on; the goto leaves
          // both and still passes the release below.
          goto done;
      }
      // Read back from the model, since the stretch may have ended at an event before tNext. This
      // value decides whether another stretch follows.
      time = comp->simData->timePoints[0]->time;
    }
  }

// The common way out for success and for failures after the allocations, so the four arrays are
// returned to the host on each of them.
done:
  functions->freeMemory(states);
  functions->freeMemory(nominals);
  functions->freeMemory(eventIndicators);
  functions->freeMemory(eventIndicatorsPrev);
  return status;
}

/* The boundary's common ground: the log categories and the host-logger
 * filter, the state names, the error report of a failing call, and the
 * refusals and argument checks every exported call opens with. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "fmi/fmi2_boundary.h"

/* ------------------------------------------------------------------------ */
/* Log categories and the host-logger filter                                */
/* ------------------------------------------------------------------------ */

const char* const logCategoriesNames[NUMBER_OF_CATEGORIES] = {"logEvents",           "logSingularLinearSystems",
                                                              "logNonlinearSystems", "logDynamicStateSelection",
                                                              "logStatusWarning",    "logStatusDiscard",
                                                              "logStatusError",      "logStatusFatal",
                                                              "logStatusPending",    "logAll",
                                                              "logFmi2Call"};

const char* stateToString(FMU_INSTANCE* comp) {
  switch (comp->state) {
    case stateInstantiated:
      return "Instantiated";
    case stateInitializationMode:
      return "Initialization Mode";
    case stateContinuousTimeMode:
      return "Continuous-Time Mode";
    case stateEventMode:
      return "Event Mode";
    case stateTerminated:
      return "Terminated";
    case stateError:
      return "Error";
    default:
      return "Unknown";
  }
}

/* ------------------------------------------------------------------------ */
/* The error report of a failing call                                       */
/* ------------------------------------------------------------------------ */

/* Keeps why the host's call in progress fails; the first cause found wins,
 * since later failures of a call follow from it. */
void noteErrorCause(FMU_INSTANCE* comp, const char* format, ...) {
  if (!comp || comp->errorCause[0] != '\0') {
    return;
  }
  va_list args;
  va_start(args, format);
  vsnprintf(comp->errorCause, sizeof comp->errorCause, format, args);
  va_end(args);
}

/* An initialization that ended without an error but did not solve its
 * equations: which kind of system stayed unsolved. */
void noteInitializationFailure(FMU_INSTANCE* comp, int result) {
  const char* what = result == -2   ? "a nonlinear system was not solved"
                     : result == -3 ? "a linear system was not solved"
                     : result == -4 ? "a mixed system was not solved"
                                    : "the initial equations were not solved";
  noteErrorCause(comp, "initialization failed: %s.", what);
}

/* One text for the log and the cause, formatted once, so the two cannot
 * drift apart. */
static int logAndKeepCauseV(FMU_INSTANCE* comp, const char* f, fmi2Status status, const char* format, va_list args) {
  char text[FMU_ERROR_CAUSE_SIZE];
  vsnprintf(text, sizeof text, format, args);
  int category = status == fmi2Fatal ? LOG_CATEGORY_STATUS_FATAL : LOG_CATEGORY_STATUS_ERROR;
  if (f) {
    FILTERED_LOG(comp, status, category, "%s: %s", f, text)
  } else {
    FILTERED_LOG(comp, status, category, "%s", text)
  }
  noteErrorCause(comp, "%s", text);
  return 1;
}

int logAndKeepCause(FMU_INSTANCE* comp, const char* f, fmi2Status status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logAndKeepCauseV(comp, f, status, format, args);
  va_end(args);
  return 1;
}

/* The illegal-call refusal: its message, and the Error state. */
void refuseIllegalCall(FMU_INSTANCE* comp, const char* f, const char* stateName) {
  logAndKeepCause(comp, f, fmi2Error, "Illegal call sequence. %s is not allowed in %s state.", f, stateName);
  comp->state = stateError;
}

/* A refused argument value: the message naming it, and the Error state, as
 * for the other argument checks. Always 1. */
int refusedArgument(FMU_INSTANCE* comp, const char* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logAndKeepCauseV(comp, f, fmi2Error, format, args);
  va_end(args);
  comp->state = stateError;
  return 1;
}

int unsupportedFunction(FMU_INSTANCE* comp, const char* f, int meStates) {
  if (invalidState(comp, f, meStates, MASK_ANY)) {
    return 1;
  }
  return logAndKeepCause(comp, f, fmi2Error, "%s", "Function not implemented.");
}

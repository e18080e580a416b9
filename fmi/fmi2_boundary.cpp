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

const char* const logCategoriesNames[NUMBER_OF_CATEGORIES] = {
    "logEvents",        "logSingularLinearSystems", "logNonlinearSystems", "logDynamicStateSelection",
    "logStatusWarning", "logStatusDiscard",         "logStatusError",      "logStatusFatal",
    "logStatusPending", "logAll",                   "logFmi2Call"};

int isCategoryLogged(FMU_INSTANCE* comp, int categoryIndex) {
  if (categoryIndex < 0 || categoryIndex >= NUMBER_OF_CATEGORIES) {
    return 0;
  }
  return comp->categoryEnabled[categoryIndex] || comp->categoryEnabled[LOG_CATEGORY_ALL];
}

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

/* The illegal-call refusal: its message, and the Error state. */
void refuseIllegalCall(FMU_INSTANCE* comp, const char* f, const char* stateName) {
  FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: Illegal call sequence. %s is not allowed in %s state.",
               f, f, stateName)
  noteErrorCause(comp, "Illegal call sequence. %s is not allowed in %s state.", f, stateName);
  comp->state = stateError;
}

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

int nullPointer(FMU_INSTANCE* comp, const char* f, const char* arg, const void* p) {
  if (!p) {
    comp->state = stateError;
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: Invalid argument %s = NULL.", f, arg)
    noteErrorCause(comp, "Invalid argument %s = NULL.", arg);
    return 1;
  }
  return 0;
}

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
int refusedArgument(FMU_INSTANCE* comp, const char* f, const char* format, ...) {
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

int unsupportedFunction(FMU_INSTANCE* comp, const char* f, int meStates) {
  if (invalidState(comp, f, meStates, MASK_ANY)) {
    return 1;
  }
  FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "%s: Function not implemented.", f)
  noteErrorCause(comp, "%s", "Function not implemented.");
  return 1;
}

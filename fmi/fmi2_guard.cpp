/* The evaluation guard around model code: the instance's thread data made
 * current, one recovery point for thrown errors and assertions, the cause
 * of a call that a jump ended, and the assertion handlers installed for
 * generated code. */
#include <pthread.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "fmi/fmi2_boundary.h"
#include "util/corvel_string.h"
#include "util/memory_pool.h"
#include "util/quorel_catch.h"
#include "util/vnk_error.h"
#include "util/vnk_gc.h"
#include "util/vnk_init.h"

/* ------------------------------------------------------------------------ */
/* Thread data switch and pool release around calls that run runtime code   */
/* ------------------------------------------------------------------------ */

/* Makes the instance's thread data current on the calling thread and
 * returns what was there, whatever thread created the instance, so an
 * instance can be driven from any thread as long as the host serialises
 * its calls. */
/* The slot is written only when its value changes: a host that drives one
 * instance per thread finds that instance's thread data there already, and
 * reading the slot costs less than storing into it. */
THREAD_DATA* enterInstanceThread(FMU_INSTANCE* comp) {
  THREAD_DATA* saved = qrl_get_thread_data();
  if (saved != comp->instanceThreadData) {
    qrl_set_thread_data(comp->instanceThreadData);
  }
  return saved;
}

void leaveInstanceThread(THREAD_DATA* saved) {
  if (qrl_get_thread_data() != saved) {
    qrl_set_thread_data(saved);
  }
  vnk_alloc_interface.release_older_blocks();
}

/* ------------------------------------------------------------------------ */
/* The evaluation guard                                                     */
/* ------------------------------------------------------------------------ */

/* The runtime's messages end with advice for its command line, which no
 * host has; the host is told instead what it can switch on. */
static const char commandLineAdvice[] = "For more information please use -lv ";
static const char hostAdvice[] =
    "For more information switch on the log categories logStatusWarning and logFmi2Call, or logAll "
    "(fmi2SetDebugLogging); the solver messages are on standard output.";

/* The text of the thrown error or assertion that ended a guarded call, as
 * the cause of the call's failure; without the line end file errors carry. */
static void noteThrownErrorCause(FMU_INSTANCE* comp) {
  const char* text = comp->instanceThreadData->lastErrorMessage;
  if (text[0] == '\0') {
    noteErrorCause(comp, "%s", "terminated by an assertion.");
    return;
  }
  size_t length = strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
    length--;
  }
  const char* advice = strstr(text, commandLineAdvice);
  if (advice && (size_t)(advice - text) < length) {
    noteErrorCause(comp, "%.*s%s", (int)(advice - text), text, hostAdvice);
    return;
  }
  noteErrorCause(comp, "%.*s", (int)length, text);
}

/* The guard's restore sequence: recovery points back, the catch hook. */
static void restoreRecoveryPoints(THREAD_DATA* td, jmp_buf* savedSimulation, jmp_buf* savedJumper) {
  td->simulationJumpBuffer = savedSimulation;
  qrl_catch_dummy_fn();
  td->qrl_jumper = savedJumper;
}

/* The one frame that calls setjmp. It stays active while the work runs, so
 * a jump from anywhere in the work lands in a live frame; nothing changes
 * here between setjmp and a jump, so no local needs to be volatile. */
int runUnderRecoveryPoint(FMU_INSTANCE* comp, GUARDED_WORK work, void* arg) {
  THREAD_DATA* td = comp->instanceThreadData;
  jmp_buf recovery;
  jmp_buf* savedSimulation = td->simulationJumpBuffer;
  jmp_buf* savedJumper = td->qrl_jumper;
  td->simulationJumpBuffer = &recovery;
  td->qrl_jumper = &recovery;
  if (setjmp(recovery) == 0) {
    work(comp, td, arg);
    restoreRecoveryPoints(td, savedSimulation, savedJumper);
    return 0;
  }
  restoreRecoveryPoints(td, savedSimulation, savedJumper);
  return 1;
}

int runGuarded(FMU_INSTANCE* comp, const char* f, GUARDED_WORK work, void* arg) {
  THREAD_DATA* savedSlot = enterInstanceThread(comp);
  int jumped = runUnderRecoveryPoint(comp, work, arg);
  leaveInstanceThread(savedSlot);
  if (jumped) {
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_FMI2_CALL, "%s: terminated by an assertion.", f)
    noteThrownErrorCause(comp);
  }
  return jumped;
}

/* ------------------------------------------------------------------------ */
/* Assertion handlers installed for generated code                          */
/* ------------------------------------------------------------------------ */

static void vnk_assert_fmi_common(THREAD_DATA* threadData, fmi2Status status, int category, FILE_INFO* info,
                                  const char* msg, va_list args) {
  FMU_INSTANCE* comp = threadData ? (FMU_INSTANCE*)threadData->ownerInstance : NULL;
  if (!comp || !isCategoryLogged(comp, category)) {
    return;
  }
  const char* text = NULL;
  if (GC_vasprintf(&text, msg, args) < 0 || !text) {
    text = msg;
  }
  if (info->lineStart) {
    comp->functions->logger(comp->functions->componentEnvironment, comp->instanceName, status,
                            logCategoriesNames[category], "%s:%d: %s", info->fileName, info->lineStart, text);
  } else {
    comp->functions->logger(comp->functions->componentEnvironment, comp->instanceName, status,
                            logCategoriesNames[category], "%s", text);
  }
}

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
  if (threadData && threadData->qrl_jumper) {
    longjmp(*threadData->qrl_jumper, 1);
  }
  /* No recovery point: the thrown-error path reports and ends as its stage
   * table says. */
  throwStreamPrint(threadData, "Untreated assertion has been detected.");
}

static void vnk_assert_fmi_warning(FILE_INFO info, const char* msg, ...) {
  THREAD_DATA* threadData = qrl_get_thread_data();
  va_list args;
  va_start(args, msg);
  vnk_assert_fmi_common(threadData, fmi2Warning, LOG_CATEGORY_STATUS_WARNING, &info, msg, args);
  va_end(args);
}

/* The hooks are the library's, read by every instance's calls on every
 * thread: the first fmi2Instantiate points them at the FMI handlers, and no
 * later one writes them again. */
static pthread_once_t assertionHooksOnce = PTHREAD_ONCE_INIT;
static void setAssertionHooks(void) {
  vnk_assert = vnk_assert_fmi;
  vnk_assert_warning = vnk_assert_fmi_warning;
}

void installAssertionHooks(void) { pthread_once(&assertionHooksOnce, setAssertionHooks); }

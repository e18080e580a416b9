/* The exported assertion hooks and the handlers behind them. The default
 * (*_simulation) handlers print through the log streams and choose their
 * recovery point by the thread data's error stage; the plain (*_function)
 * handlers write to standard error and are left for an embedding program. */
#include "simulation/simulation_vnk_assert.h"

#include <stdio.h>
#include <stdlib.h>

#include "util/vnk_init.h"

extern "C" {

// The hooks are writable pointers with static initialisers, so a call works before any set-up has
// run, and a host can swap in another handler of the same type.
vnk_assert_t vnk_assert = vnk_assert_simulation;
vnk_assert_withEquationIndexes_t vnk_assert_withEquationIndexes = vnk_assert_simulation_withEquationIndexes;
vnk_assert_warning_withEquationIndexes_t vnk_assert_warning_withEquationIndexes =
    vnk_assert_warning_simulation_withEquationIndexes;
vnk_assert_warning_t vnk_assert_warning = vnk_assert_warning_simulation;
vnk_terminate_t vnk_terminate = vnk_terminate_simulation;
vnk_throw_t vnk_throw = vnk_throw_simulation;

// Turns the already formatted text back into a va_list, which the stream function requires; the
// caller's own args were used up by vsnprintf and may not be read twice.
static void print_assert_error(const int* indexes, const char* format, ...) VNK_PRINTF(2, 3);
static void print_assert_error(const int* indexes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_errorStreamPrintWithEquationIndexes(LOG_ASSERT, 0, indexes, format, args);
  va_end(args);
}

void va_vnk_assert_simulation_withEquationIndexes(THREAD_DATA* threadData, const int* indexes, const char* format,
                                                  va_list args) {
  if (threadData == NULL) {
    threadData = qrl_get_thread_data();
  }
  char text[VNK_MESSAGE_BUFFER_SIZE];
  vsnprintf(text, sizeof text, format, args);
  // Kept before the stage is looked at, so the message survives even when printing is switched off
  // below.
  vnk_keep_error_message(threadData, text);

  // Thread data that is still null counts as ERROR_STAGE_NONE and ends in the default branch, so
  // getBestJumpBuffer is not called with null.
  int stage = threadData != NULL ? (int)threadData->errorStage : ERROR_STAGE_NONE;
  int print = 1;
  // Only the printing depends on the stream: in the solver stage with LOG_SOLVER off nothing is
  // printed here, yet the jump below still happens.
  if (stage == ERROR_STAGE_SOLVER) {
    print = useStream[LOG_SOLVER];
  } else if (stage == ERROR_STAGE_NONLINEAR) {
    print = useStream[LOG_NLS];
  }
  if (print) {
    print_assert_error(indexes, "%s", text);
  }

  switch (stage) {
    case ERROR_STAGE_SIMULATION:
    case ERROR_STAGE_SOLVER:
    case ERROR_STAGE_NONLINEAR:
    case 4:
    case 5:
      /* getBestJumpBuffer gives simulationJumpBuffer for 1..4 and
       * globalJumpBuffer / qrl_jumper for 5, and stops the process with a
       * line on standard error when that recovery point is missing */
      longjmp(*getBestJumpBuffer(threadData), 1);
    default:
      /* stages 0, 6 and unknown ones: nobody treats the assertion here */
      vnk_throw_keeping_message(threadData, NULL, "Untreated assertion has been detected.");
  }
}

void vnk_assert_simulation(THREAD_DATA* threadData, FILE_INFO info, const char* format, ...) {
  (void)info;
  va_list args;
  va_start(args, format);
  va_vnk_assert_simulation_withEquationIndexes(threadData, NULL, format, args);
}

void vnk_assert_simulation_withEquationIndexes(THREAD_DATA* threadData, FILE_INFO info, const int* indexes,
                                               const char* format, ...) {
  (void)info;
  va_list args;
  va_start(args, format);
  va_vnk_assert_simulation_withEquationIndexes(threadData, indexes, format, args);
}

// Prints without regard to the error stage and returns to the caller; it calls neither
// vnk_keep_error_message nor longjmp.
void vnk_assert_warning_simulation(FILE_INFO info, const char* format, ...) {
  (void)info;
  va_list args;
  va_start(args, format);
  va_warningStreamPrintWithEquationIndexes(LOG_ASSERT, 0, NULL, format, args);
  va_end(args);
}

void vnk_assert_warning_simulation_withEquationIndexes(FILE_INFO info, const int* indexes, const char* format, ...) {
  (void)info;
  va_list args;
  va_start(args, format);
  va_warningStreamPrintWithEquationIndexes(LOG_ASSERT, 0, indexes, format, args);
  va_end(args);
}

// Has no print and no jump of its own: the request goes to vnk_record_termination with 1 as first
// argument, where record_throw passes 0.
void vnk_terminate_simulation(FILE_INFO info, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vnk_record_termination(1, info, format, args);
  va_end(args);
}

static void record_throw(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vnk_record_termination(0, dummyFILE_INFO, format, args);
  va_end(args);
}

// Unlike the assert handlers this ignores errorStage and goes straight to globalJumpBuffer. The
// record is made first, as nothing here runs after the jump.
void vnk_throw_simulation(THREAD_DATA* threadData) {
  record_throw("%s", "Assertion triggered by external C function");
  if (threadData == NULL) {
    threadData = qrl_get_thread_data();
  }
  // longjmp through a null pointer is undefined, so a missing recovery point ends the process with
  // a line on standard error.
  if (threadData == NULL || threadData->globalJumpBuffer == NULL) {
    fprintf(stderr, "vnk_throw_simulation got globalJumpBuffer=%p\n",
            threadData ? (void*)threadData->globalJumpBuffer : (void*)NULL);
    abort();
  }
  longjmp(*threadData->globalJumpBuffer, 1);
}

/* ---- plain handlers ---------------------------------------------------------- */

__attribute__((noreturn)) static void jump_to_qrl_jumper(THREAD_DATA* threadData, const char* who) {
  // Shared exit of the plain handlers; who is the name shown in the message before abort. Only
  // qrl_jumper is used, whatever the error stage.
  if (threadData == NULL) {
    threadData = qrl_get_thread_data();
  }
  if (threadData == NULL || threadData->qrl_jumper == NULL) {
    fprintf(stderr, "%s got qrl_jumper=%p\n", who, threadData ? (void*)threadData->qrl_jumper : (void*)NULL);
    abort();
  }
  longjmp(*threadData->qrl_jumper, 1);
}

static void print_plain(FILE_INFO info, const char* prefix, const char* format, va_list args) {
  printInfo(stderr, info);
  fputs(prefix, stderr);
  vfprintf(stderr, format, args);
  fputs("!\n", stderr);
  // NULL flushes all output streams, so the message and earlier output are out before a jump or
  // abort follows.
  fflush(NULL);
}

void vnk_assert_function(THREAD_DATA* threadData, FILE_INFO info, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_plain(info, "Corvel Assert: ", format, args);
  va_end(args);
  jump_to_qrl_jumper(threadData, "vnk_assert_function");
}

void vnk_assert_warning_function(FILE_INFO info, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_plain(info, "Warning, assertion triggered: ", format, args);
  va_end(args);
}

// The signature has no thread data, so NULL is passed and jump_to_qrl_jumper looks it up.
void vnk_terminate_function(FILE_INFO info, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_plain(info, "Corvel Terminate: ", format, args);
  va_end(args);
  jump_to_qrl_jumper(NULL, "vnk_terminate_function");
}

void vnk_throw_function(THREAD_DATA* threadData) { jump_to_qrl_jumper(threadData, "vnk_throw_function"); }

} /* extern "C" */

/* Log streams and the standard-output line writer; thrown errors and the
 * choice of recovery point; the termination message. */
#include "util/vnk_error.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "util/equation_entry.h"
#include "util/vnk_init.h"

extern "C" {

// Stands in as the source position for messages that belong to no place in a model.
const FILE_INFO dummyFILE_INFO = {"", 0, 0, 0, 0, 0};

// clang-format off
const char* LOG_STREAM_NAME[SIM_LOG_MAX] = {
    "LOG_UNKNOWN",
    "stdout",
    "assert",
    "LOG_DASSL",
    "LOG_DASSL_STATES",
    "LOG_DEBUG",
    "LOG_DSS",
    "LOG_DSS_JAC",
    "LOG_DT",
    "LOG_DT_CONS",
    "LOG_EVENTS",
    "LOG_EVENTS_V",
    "LOG_INIT",
    "LOG_INIT_HOMOTOPY",
    "LOG_INIT_V",
    "LOG_IPOPT",
    "LOG_IPOPT_FULL",
    "LOG_IPOPT_JAC",
    "LOG_IPOPT_HESSE",
    "LOG_IPOPT_ERROR",
    "LOG_JAC",
    "LOG_LS",
    "LOG_LS_V",
    "LOG_NLS",
    "LOG_NLS_V",
    "LOG_NLS_HOMOTOPY",
    "LOG_NLS_JAC",
    "LOG_NLS_JAC_TEST",
    "LOG_NLS_RES",
    "LOG_NLS_EXTRAPOLATE",
    "LOG_RES_INIT",
    "LOG_RT",
    "LOG_SIMULATION",
    "LOG_SOLVER",
    "LOG_SOLVER_V",
    "LOG_SOLVER_CONTEXT",
    "LOG_SOTI",
    "LOG_STATS",
    "LOG_STATS_V",
    "LOG_SUCCESS",
    "LOG_UTIL",
    "LOG_ZEROCROSSINGS",
};
// clang-format on

// clang-format off
const char* LOG_STREAM_DESC[SIM_LOG_MAX] = {
    "unknown",
    "this stream is always active, can be disabled with -lv=-stdout",
    "this stream is always active, can be disabled with -lv=-assert",
    "additional information about dassl solver",
    "outputs the states at every dassl call",
    "additional debug information",
    "outputs information about dynamic state selection",
    "outputs jacobian of the dynamic state selection",
    "additional information about dynamic tearing",
    "additional information about dynamic tearing (local and global constraints)",
    "additional information during event iteration",
    "verbose logging of event system",
    "additional information during initialization",
    "filter for LOG_INIT to log only homotopy initialization",
    "verbose information during initialziation",
    "information from Ipopt",
    "more information from Ipopt",
    "check jacobian matrix with Ipopt",
    "check hessian matrix with Ipopt",
    "print max error in the optimization",
    "outputs the jacobian matrix used by dassl",
    "logging for linear systems",
    "verbose logging of linear systems",
    "logging for nonlinear systems",
    "verbose logging of nonlinear systems",
    "logging of homotopy solver for nonlinear systems",
    "outputs the jacobian of nonlinear systems",
    "tests the analytical jacobian of nonlinear systems",
    "outputs every evaluation of the residual function",
    "outputs debug information about extrapolate process",
    "outputs residuals of the initialization",
    "additional information regarding real-time processes",
    "additional information about simulation process",
    "additional information about solver process",
    "verbose information about the integration process",
    "context information during the solver process",
    "final solution of the initialization",
    "additional statistics about timer/events/solver",
    "additional statistics for LOG_STATS",
    "this stream is always active, unless deactivated with -lv=-LOG_SUCCESS",
    "???",
    "additional information about the zerocrossings",
};
// clang-format on

const char* LOG_TYPE_DESC[LOG_TYPE_MAX] = {"unknown", "info", "warning", "error", "assert", "debug"};

// Static storage starts at zero, so every stream is off until initDumpSystem or another writer
// turns it on. The switches are shared by all threads and atomic, because printers read them
// without taking switches_mutex.
std::atomic<int32_t> useStream[SIM_LOG_MAX];
std::atomic<int32_t> showAllWarnings{0};
static_assert(SIM_LOG_MAX == VNK_THREAD_LOG_STREAMS, "the thread state holds one level per stream");
// These three objects hold no data; each access goes through vnk_thread_state() to the calling
// thread's own fields, so one thread's nesting never indents another's lines.
const VnkThreadLevels level = {};
const VnkThreadLastTypes lastType = {};
const VnkThreadLastStream lastStream = {};
// Holds meaningful values only while streamsActive is 0, between deactivateLogging and
// reactivateLogging.
int32_t backupUseStream[SIM_LOG_MAX];
int32_t streamsActive = 1;
// Guards the backup and streamsActive together, so that two threads switching logging at once
// cannot save half-cleared switches.
static pthread_mutex_t switches_mutex = PTHREAD_MUTEX_INITIALIZER;

// All printers and throws write through these pointers. The opening and closing functions belong
// together: messageText raises the stream's level and the two close functions lower it, so a
// replacement writer that keeps no levels needs matching close functions.
vnk_message_function_t messageFunction = messageText;
vnk_message_close_t messageClose = messageCloseText;
vnk_message_close_t messageCloseWarning = messageCloseTextWarning;

int32_t terminationTerminate = 0;
// Heap buffer owned by format_term_msg, which may free and replace it when a longer text arrives.
// A pointer kept from an earlier read can therefore dangle, and termMsgSize must always match the
// current block.
char* TermMsg = NULL;
size_t termMsgSize = 0;
FILE_INFO TermInfo = {"", 0, 0, 0, 0, 0};
static pthread_mutex_t termination_mutex = PTHREAD_MUTEX_INITIALIZER;

/* ---- line writer ---------------------------------------------------------- */

void messageText(int type, int stream, int indentNext, char* text, int subline, const int* indexes) {
  (void)indexes; /* standard output does not show the equation indexes */
  /* the lines of one message stay together when other threads write too */
  flockfile(stdout);
  // One pass per line of text. The newline is overwritten with NUL, so text must be writable and
  // is cut up afterwards. "a\nb" prints "a" with its stream and type, then "b" with "|" in both
  // columns.
  for (;;) {
    const char* streamColumn;
    const char* typeColumn;
    if (subline) {
      streamColumn = "|";
      typeColumn = "|";
    } else {
      // The stream name is replaced by "|" only when this thread's previous line went to the same
      // stream and a level is open there. The type is hidden only if it also repeats, so a warning
      // inside an info block still shows as a warning.
      int nested = lastStream == stream && level[stream] > 0;
      streamColumn = nested ? "|" : LOG_STREAM_NAME[stream];
      typeColumn = nested && lastType[stream] == type ? "|" : LOG_TYPE_DESC[type];
    }
    printf("%-17s | ", streamColumn);
    printf("%-7s | ", typeColumn);
    // Stored after the columns are chosen, since the comparison above needs the values of the
    // previous line.
    lastType[stream] = type;
    lastStream = stream;
    for (int i = 0; i < level[stream]; ++i) {
      printf("| ");
    }
    char* newline = strchr(text, '\n');
    if (newline == NULL) {
      break;
    }
    *newline = '\0';
    printf("%s\n", text);
    /* a message of several lines never opens a level */
    indentNext = 0;
    // A trailing newline ends the message here, without an extra empty line; the stdout lock must
    // be released on this exit too.
    if (newline[1] == '\0') {
      funlockfile(stdout);
      return;
    }
    text = newline + 1;
    subline = 1;
  }
  printf("%s\n", text);
  funlockfile(stdout);
  // The NULL argument flushes every open output stream, not just stdout.
  fflush(NULL);
  // Raised only after printing, so the heading stays at the outer level and the lines that follow
  // are indented below it.
  if (indentNext) {
    level[stream]++;
  }
}

// Uses the same test as the info printers: a heading suppressed by its switch raised no level, so
// its close must lower none. The pairing relies on the switch having the same value at both calls.
void messageCloseText(int stream) {
  if (useStream[stream]) {
    level[stream]--;
  }
}

void messageCloseTextWarning(int stream) {
  // Warnings also appear through showAllWarnings alone. Closing such a block with messageCloseText
  // while its stream is off would leave the level one too high.
  if (showAllWarnings || useStream[stream]) {
    level[stream]--;
  }
}

/* ---- printers --------------------------------------------------------------- */

static void print_message(int type, int stream, int indentNext, const int* indexes, const char* format, va_list args) {
  // A local writable copy is needed because the line writer changes the text. Longer messages are
  // cut to VNK_MESSAGE_BUFFER_SIZE - 1 characters.
  char buffer[VNK_MESSAGE_BUFFER_SIZE];
  vsnprintf(buffer, sizeof buffer, format, args);
  messageFunction(type, stream, indentNext, buffer, 0, indexes);
}

// The va_ forms leave va_end to the caller, who must not read further arguments from the list
// after the call.
void va_infoStreamPrint(int stream, int indentNext, const char* format, va_list args) {
  if (useStream[stream]) {
    print_message(LOG_TYPE_INFO, stream, indentNext, NULL, format, args);
  }
}

// The parentheses around the name stop a function-like macro of the same name from expanding here,
// so this always defines the real function.
void(infoStreamPrint)(int stream, int indentNext, const char* format, ...) {
  if (useStream[stream]) {
    va_list args;
    va_start(args, format);
    print_message(LOG_TYPE_INFO, stream, indentNext, NULL, format, args);
    va_end(args);
  }
}

void(infoStreamPrintWithEquationIndexes)(int stream, int indentNext, const int* indexes, const char* format, ...) {
  if (useStream[stream]) {
    va_list args;
    va_start(args, format);
    print_message(LOG_TYPE_INFO, stream, indentNext, indexes, format, args);
    va_end(args);
  }
}

// showAllWarnings overrides the stream switch for warnings only; info messages still depend on
// useStream alone.
void va_warningStreamPrint(int stream, int indentNext, const char* format, va_list args) {
  if (showAllWarnings || useStream[stream]) {
    print_message(LOG_TYPE_WARNING, stream, indentNext, NULL, format, args);
  }
}

void(warningStreamPrint)(int stream, int indentNext, const char* format, ...) {
  if (showAllWarnings || useStream[stream]) {
    va_list args;
    va_start(args, format);
    print_message(LOG_TYPE_WARNING, stream, indentNext, NULL, format, args);
    va_end(args);
  }
}

void va_warningStreamPrintWithEquationIndexes(int stream, int indentNext, const int* indexes, const char* format,
                                              va_list args) {
  if (showAllWarnings || useStream[stream]) {
    print_message(LOG_TYPE_WARNING, stream, indentNext, indexes, format, args);
  }
}

void(warningStreamPrintWithEquationIndexes)(int stream, int indentNext, const int* indexes, const char* format, ...) {
  if (showAllWarnings || useStream[stream]) {
    va_list args;
    va_start(args, format);
    print_message(LOG_TYPE_WARNING, stream, indentNext, indexes, format, args);
    va_end(args);
  }
}

// Errors are printed without looking at any switch, so turning a stream off does not silence them.
void va_errorStreamPrint(int stream, int indentNext, const char* format, va_list args) {
  print_message(LOG_TYPE_ERROR, stream, indentNext, NULL, format, args);
}

void errorStreamPrint(int stream, int indentNext, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_message(LOG_TYPE_ERROR, stream, indentNext, NULL, format, args);
  va_end(args);
}

void va_errorStreamPrintWithEquationIndexes(int stream, int indentNext, const int* indexes, const char* format,
                                            va_list args) {
  print_message(LOG_TYPE_ERROR, stream, indentNext, indexes, format, args);
}

/* ---- switches ------------------------------------------------------------- */

static int always_on(int stream) { return stream == LOG_STDOUT || stream == LOG_ASSERT || stream == LOG_SUCCESS; }

// Resets the switches for the whole process, but level and lastType only for the calling thread.
// Neither showAllWarnings nor the backup is touched.
void initDumpSystem(void) {
  for (int i = 0; i < SIM_LOG_MAX; ++i) {
    useStream[i] = 0;
    level[i] = 0;
    lastType[i] = 0;
  }
  useStream[LOG_STDOUT] = 1;
  useStream[LOG_ASSERT] = 1;
  useStream[LOG_SUCCESS] = 1;
}

void deactivateLogging(void) {
  pthread_mutex_lock(&switches_mutex);
  // A second call must not run the loop again: it would save the zeros written by the first call
  // and lose the real settings.
  if (!streamsActive) {
    pthread_mutex_unlock(&switches_mutex);
    return;
  }
  for (int i = 0; i < SIM_LOG_MAX; ++i) {
    if (!always_on(i)) {
      backupUseStream[i] = useStream[i];
      useStream[i] = 0;
    }
  }
  // The three permanent streams are forced on even if they were off before. They are not backed
  // up, so reactivateLogging leaves them at 1.
  useStream[LOG_STDOUT] = 1;
  useStream[LOG_ASSERT] = 1;
  useStream[LOG_SUCCESS] = 1;
  streamsActive = 0;
  pthread_mutex_unlock(&switches_mutex);
}

void reactivateLogging(void) {
  pthread_mutex_lock(&switches_mutex);
  // Restores only after a matching deactivateLogging; otherwise the initial or outdated backup
  // would overwrite live switches.
  if (!streamsActive) {
    for (int i = 0; i < SIM_LOG_MAX; ++i) {
      if (!always_on(i)) {
        useStream[i] = backupUseStream[i];
      }
    }
    streamsActive = 1;
  }
  pthread_mutex_unlock(&switches_mutex);
}

void printInfo(FILE* stream, FILE_INFO info) {
  fprintf(stream, "[%s:%d:%d-%d:%d:%s]", info.fileName ? info.fileName : "", (int)info.lineStart, (int)info.colStart,
          (int)info.lineEnd, (int)info.colEnd, info.readonly ? "readonly" : "writable");
}

// The meaning of value depends on kind: a time for 0 and 3, the shift of the starting point for 1
// and the new factor for 2. All kinds are warnings on LOG_NLS, so they print only if that stream
// or showAllWarnings is on, and control returns to the caller.
void printErrorEqSyst(int kind, struct EQUATION_ENTRY eq, double value) {
  const int indexes[2] = {1, (int)eq.eqIndex};
  switch (kind) {
    case 0:
      warningStreamPrintWithEquationIndexes(LOG_NLS, 0, indexes, "Error solving nonlinear system %d at time %g",
                                            (int)eq.eqIndex, value);
      break;
    case 1:
      warningStreamPrintWithEquationIndexes(
          LOG_NLS, 0, indexes,
          "Solving nonlinear system %d: iteration not making progress, trying with different "
          "starting points (+%g)",
          (int)eq.eqIndex, value);
      break;
    case 2:
      warningStreamPrintWithEquationIndexes(
          LOG_NLS, 0, indexes,
          "Solving nonlinear system %d: iteration not making progress, trying to decrease "
          "factor to %g",
          (int)eq.eqIndex, value);
      break;
    case 3:
      warningStreamPrintWithEquationIndexes(LOG_NLS, 0, indexes,
                                            "improper input parameters to nonlinear eq. syst: %d at time %g",
                                            (int)eq.eqIndex, value);
      break;
    default:
      warningStreamPrintWithEquationIndexes(LOG_NLS, 0, indexes, "Unknown equation system error: %d %d %g", kind,
                                            (int)eq.eqIndex, value);
      break;
  }
}

/* ---- thrown errors ---------------------------------------------------------- */

jmp_buf* getBestJumpBuffer(THREAD_DATA* threadData) {
  if (threadData == NULL) {
    threadData = qrl_get_thread_data();
  }
  if (threadData == NULL) {
    /* no thread data at all means no recovery point either */
    fprintf(stderr, "getBestJumpBuffer got qrl_jumper=%p, globalJumpBuffer=%p\n", (void*)NULL, (void*)NULL);
    abort();
  }
  // The stage alone decides which buffers count. Stages 1 to 4 and 6 accept nothing but
  // simulationJumpBuffer; every other value, 0 and 5 included, tries globalJumpBuffer and then
  // qrl_jumper. Without a usable buffer the process aborts, because the throwing code cannot be
  // returned to.
  switch (threadData->errorStage) {
    case ERROR_STAGE_SIMULATION:
    case ERROR_STAGE_SOLVER:
    case ERROR_STAGE_NONLINEAR:
    case 4:
    case 6:
      if (threadData->simulationJumpBuffer == NULL) {
        fprintf(stderr, "getBestJumpBuffer got simulationJumpBuffer=%p\n", (void*)threadData->simulationJumpBuffer);
        abort();
      }
      // The function that called setjmp on this buffer must still be active when the jump happens,
      // so a guarded section has to withdraw its buffer before it returns.
      return threadData->simulationJumpBuffer;
    default:
      if (threadData->globalJumpBuffer != NULL) {
        return threadData->globalJumpBuffer;
      }
      if (threadData->qrl_jumper != NULL) {
        return threadData->qrl_jumper;
      }
      fprintf(stderr, "getBestJumpBuffer got qrl_jumper=%p, globalJumpBuffer=%p\n", (void*)threadData->qrl_jumper,
              (void*)threadData->globalJumpBuffer);
      abort();
  }
}

// Replaces the previous text, cutting it to THREAD_DATA_MESSAGE_SIZE - 1 characters. Passing it
// through "%s" keeps percent signs in the message from being read as conversions. Without thread
// data the text is dropped silently.
void vnk_keep_error_message(THREAD_DATA* threadData, const char* text) {
  if (threadData == NULL) {
    threadData = qrl_get_thread_data();
  }
  if (threadData == NULL) {
    return;
  }
  snprintf(threadData->lastErrorMessage, sizeof threadData->lastErrorMessage, "%s", text ? text : "");
}

/* Prints the formatted text as a debug line on "assert" and jumps. */
__attribute__((noreturn)) static void throw_formatted(THREAD_DATA* threadData, const int* indexes, int keep,
                                                      const char* format, va_list args) {
  char buffer[VNK_MESSAGE_BUFFER_SIZE];
  vsnprintf(buffer, sizeof buffer, format, args);
  // Resolved once here so that the kept message and the jump use the same record.
  if (threadData == NULL) {
    threadData = qrl_get_thread_data();
  }
  if (keep && threadData != NULL) {
    /* copy before the line writer cuts the buffer at its newlines */
    vnk_keep_error_message(threadData, buffer);
  }
  messageFunction(LOG_TYPE_DEBUG, LOG_ASSERT, 0, buffer, 0, indexes);
  // Printing comes first since nothing after the jump runs. Frames in between are simply
  // abandoned: memory they own is not freed and mutexes they hold stay locked, so callers must
  // release both before throwing.
  longjmp(*getBestJumpBuffer(threadData), 1);
}

void va_throwStreamPrint(THREAD_DATA* threadData, const char* format, va_list args) {
  throw_formatted(threadData, NULL, 1, format, args);
}

void throwStreamPrint(THREAD_DATA* threadData, const char* format, ...) {
  va_list args;
  va_start(args, format);
  throw_formatted(threadData, NULL, 1, format, args);
}

void throwStreamPrintWithEquationIndexes(THREAD_DATA* threadData, const int* indexes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  throw_formatted(threadData, indexes, 1, format, args);
}

// Passes keep as 0, so lastErrorMessage still holds the text stored earlier, typically the actual
// cause, while this more general one is only printed.
void vnk_throw_keeping_message(THREAD_DATA* threadData, const int* indexes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  throw_formatted(threadData, indexes, 0, format, args);
}

// Takes no thread data, so allocation code that knows nothing of the instance can call it; the
// record comes from qrl_get_thread_data().
void qrl_do_out_of_memory(void) {
  FILE_INFO empty = {"", 0, 0, 0, 0, 0};
  vnk_assert(qrl_get_thread_data(), empty, "Out of memory!");
  /* an assertion hook always leaves by a jump; this is for a replaced hook
   * that does not */
  abort();
}

/* ---- termination message ------------------------------------------------------ */

/* Formats into TermMsg; 0, or -1 when memory ran out. The caller holds
 * termination_mutex. */
static int format_term_msg(const char* format, va_list args) {
  // The first buffer has at least 2048 bytes, so usual messages never need the second formatting
  // pass below. Later calls reuse it.
  if (TermMsg == NULL) {
    size_t size = 2 * strlen(format) + 1;
    if (size < 2048) {
      size = 2048;
    }
    TermMsg = (char*)malloc(size);
    if (TermMsg == NULL) {
      return -1;
    }
    termMsgSize = size;
  }
  va_list again;
  va_copy(again, args); /* the first vsnprintf consumes args */
  int n = vsnprintf(TermMsg, termMsgSize, format, args);
  // The result excludes the NUL, so a text of exactly termMsgSize characters is already too long:
  // n = 2048 in a 2048-byte buffer leads to a new one of 4097 bytes. The old block can go first
  // because the text is formatted afresh, not copied.
  if (n >= 0 && (size_t)n >= termMsgSize) {
    free(TermMsg);
    size_t size = 2 * (size_t)n + 1;
    TermMsg = (char*)malloc(size);
    if (TermMsg == NULL) {
      // TermMsg is NULL here, and the size is cleared to match; the next call then starts over
      // with a first allocation.
      termMsgSize = 0;
      va_end(again);
      return -1;
    }
    termMsgSize = size;
    vsnprintf(TermMsg, termMsgSize, format, again);
  }
  va_end(again);
  return 0;
}

/* The termination record is process-wide; instances on other threads may
 * write it at the same time, so every write holds the lock (released
 * before the out-of-memory report, which jumps). */
void setTermMsg(const char* format, va_list args) {
  pthread_mutex_lock(&termination_mutex);
  int failed = format_term_msg(format, args);
  pthread_mutex_unlock(&termination_mutex);
  if (failed) {
    qrl_do_out_of_memory();
  }
}

void vnk_record_termination(int terminate, FILE_INFO info, const char* format, va_list args) {
  pthread_mutex_lock(&termination_mutex);
  // The request flag is only ever raised here. A call with terminate 0 replaces text and position
  // but does not withdraw an earlier request.
  if (terminate) {
    terminationTerminate = 1;
  }
  int failed = format_term_msg(format, args);
  // Stored even when formatting failed, so flag and position are complete before the error is
  // raised. Only the file name's pointer is copied; its text must outlive the record.
  TermInfo = info;
  pthread_mutex_unlock(&termination_mutex);
  if (failed) {
    qrl_do_out_of_memory();
  }
}

// Collects its trailing arguments for setTermMsg, for callers that have no va_list of their own.
void setTermMsg_empty_va_list(const char* format, ...) {
  va_list args;
  va_start(args, format);
  setTermMsg(format, args);
  va_end(args);
}

} /* extern "C" */

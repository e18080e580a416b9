/* Log streams, message types and the printers writing the runtime's lines on
 * standard output; thrown errors, the choice of recovery point by error
 * stage, the assertion hooks and the termination message. */
#ifndef UTIL_VNK_ERROR_H
#define UTIL_VNK_ERROR_H

#include <setjmp.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <atomic>

#include "util/file_info.h"
#include "util/thread_data.h"
#include "util/thread_state.h"
#include "util/vnk_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- log streams ------------------------------------------------------ */

enum LOG_STREAM {
  LOG_UNKNOWN = 0,
  LOG_STDOUT,
  LOG_ASSERT,
  LOG_DASSL,
  LOG_DASSL_STATES,
  LOG_DEBUG,
  LOG_DSS,
  LOG_DSS_JAC,
  LOG_DT,
  LOG_DT_CONS,
  LOG_EVENTS,
  LOG_EVENTS_V,
  LOG_INIT,
  LOG_INIT_HOMOTOPY,
  LOG_INIT_V,
  LOG_IPOPT,
  LOG_IPOPT_FULL,
  LOG_IPOPT_JAC,
  LOG_IPOPT_HESSE,
  LOG_IPOPT_ERROR,
  LOG_JAC,
  LOG_LS,
  LOG_LS_V,
  LOG_NLS,
  LOG_NLS_V,
  LOG_NLS_HOMOTOPY,
  LOG_NLS_JAC,
  LOG_NLS_JAC_TEST,
  LOG_NLS_RES,
  LOG_NLS_EXTRAPOLATE,
  LOG_RES_INIT,
  LOG_RT,
  LOG_SIMULATION,
  LOG_SOLVER,
  LOG_SOLVER_V,
  LOG_SOLVER_CONTEXT,
  LOG_SOTI,
  LOG_STATS,
  LOG_STATS_V,
  LOG_SUCCESS,
  LOG_UTIL,
  LOG_ZEROCROSSINGS,
  SIM_LOG_MAX /* 42, number of streams */
};

enum LOG_TYPE {
  LOG_TYPE_UNKNOWN = 0,
  LOG_TYPE_INFO,
  LOG_TYPE_WARNING,
  LOG_TYPE_ERROR,
  LOG_TYPE_ASSERT,
  LOG_TYPE_DEBUG,
  LOG_TYPE_MAX
};

extern const char* LOG_STREAM_NAME[SIM_LOG_MAX];
extern const char* LOG_STREAM_DESC[SIM_LOG_MAX];
extern const char* LOG_TYPE_DESC[LOG_TYPE_MAX];

/* The switches are process-wide and shared by every instance on every
 * thread, hence atomic; reading one costs what reading a plain int does. */
extern std::atomic<int32_t> useStream[SIM_LOG_MAX];
extern std::atomic<int32_t> showAllWarnings;
/* The line layout (open levels, last stream and type) belongs to the thread
 * that writes: a block opened by one call is closed by the same call, and
 * lines of calls on other threads must not change its columns or bars. */
extern const VnkThreadLevels level;
extern const VnkThreadLastTypes lastType;
extern const VnkThreadLastStream lastStream;
/* Saved switches of deactivateLogging; changed only under that pair's lock. */
extern int32_t backupUseStream[SIM_LOG_MAX];
extern int32_t streamsActive;

#define ACTIVE_STREAM(stream) (useStream[stream])
#define ACTIVE_WARNING_STREAM(stream) (showAllWarnings || useStream[stream])

/* Size of the printers' format buffer; longer text is cut to size - 1. */
#define VNK_MESSAGE_BUFFER_SIZE 2048

/* Line writer: (type, stream, indentNext, writable text, subline,
 * equation-index list or NULL). The list is {count, index...}. */
typedef void (*vnk_message_function_t)(int type, int stream, int indentNext, char* text, int subline,
                                       const int* indexes);
typedef void (*vnk_message_close_t)(int stream);

extern vnk_message_function_t messageFunction;  /* initially messageText */
extern vnk_message_close_t messageClose;        /* initially messageCloseText */
extern vnk_message_close_t messageCloseWarning; /* initially messageCloseTextWarning */

/* messageClose where the stream may be off: an off stream opened no level,
 * so the call is left out (it is on the path of every solve). */
#define closeStreamLevel(stream) (ACTIVE_STREAM(stream) ? messageClose(stream) : (void)0)

void messageText(int type, int stream, int indentNext, char* text, int subline, const int* indexes);
void messageCloseText(int stream);
void messageCloseTextWarning(int stream);

#define VNK_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

void infoStreamPrint(int stream, int indentNext, const char* format, ...) VNK_PRINTF(3, 4);
void va_infoStreamPrint(int stream, int indentNext, const char* format, va_list args);
void infoStreamPrintWithEquationIndexes(int stream, int indentNext, const int* indexes, const char* format, ...)
    VNK_PRINTF(4, 5);
void warningStreamPrint(int stream, int indentNext, const char* format, ...) VNK_PRINTF(3, 4);
void va_warningStreamPrint(int stream, int indentNext, const char* format, va_list args);
void warningStreamPrintWithEquationIndexes(int stream, int indentNext, const int* indexes, const char* format, ...)
    VNK_PRINTF(4, 5);
void va_warningStreamPrintWithEquationIndexes(int stream, int indentNext, const int* indexes, const char* format,
                                              va_list args);
void errorStreamPrint(int stream, int indentNext, const char* format, ...) VNK_PRINTF(3, 4);
void va_errorStreamPrint(int stream, int indentNext, const char* format, va_list args);
void va_errorStreamPrintWithEquationIndexes(int stream, int indentNext, const int* indexes, const char* format,
                                            va_list args);

/* Every call of the info and warning printers tests the stream first, here:
 * with the stream off no argument is computed or packed and no call is made.
 * The functions test again, for calls that name them in parentheses. */
#define infoStreamPrint(stream, indentNext, ...) \
  (ACTIVE_STREAM(stream) ? (infoStreamPrint)((stream), (indentNext), __VA_ARGS__) : (void)0)
#define infoStreamPrintWithEquationIndexes(stream, indentNext, indexes, ...)                                    \
  (ACTIVE_STREAM(stream) ? (infoStreamPrintWithEquationIndexes)((stream), (indentNext), (indexes), __VA_ARGS__) \
                         : (void)0)
#define warningStreamPrint(stream, indentNext, ...) \
  (ACTIVE_WARNING_STREAM(stream) ? (warningStreamPrint)((stream), (indentNext), __VA_ARGS__) : (void)0)
#define warningStreamPrintWithEquationIndexes(stream, indentNext, indexes, ...)                  \
  (ACTIVE_WARNING_STREAM(stream)                                                                 \
       ? (warningStreamPrintWithEquationIndexes)((stream), (indentNext), (indexes), __VA_ARGS__) \
       : (void)0)

/* Zero all switches, levels and last types, then switch on "stdout",
 * "assert" and "LOG_SUCCESS". */
void initDumpSystem(void);
/* Switch off every stream but 1, 2 and 39 (saving the switches) and back. */
void deactivateLogging(void);
void reactivateLogging(void);

/* "[%s:%d:%d-%d:%d:%s]" of the position, no newline. */
VNK_EXPORT void printInfo(FILE* stream, FILE_INFO info);

/* Hybrid-solver warning on "LOG_NLS" about the nonlinear system of the
 * equation entry (simulation/simulation_data.h); kind 0..3 select the text. */
struct EQUATION_ENTRY;
void printErrorEqSyst(int kind, struct EQUATION_ENTRY eq, double value);

/* ---- thrown errors ---------------------------------------------------- */

/* Print the text as a "debug" line on "assert" (whatever the switches), keep
 * it in the thread data's lastErrorMessage and jump (value 1) to
 * getBestJumpBuffer of the thread data (NULL: the current one). */
__attribute__((noreturn)) void throwStreamPrint(THREAD_DATA* threadData, const char* format, ...) VNK_PRINTF(2, 3);
__attribute__((noreturn)) void va_throwStreamPrint(THREAD_DATA* threadData, const char* format, va_list args);
__attribute__((noreturn)) void throwStreamPrintWithEquationIndexes(THREAD_DATA* threadData, const int* indexes,
                                                                   const char* format, ...) VNK_PRINTF(3, 4);

/* Recovery point for the thread data's stage (NULL: the current one);
 * aborts the process with a line on standard error when the needed one is
 * missing. */
jmp_buf* getBestJumpBuffer(THREAD_DATA* threadData);

/* "Out of memory!" through the vnk_assert hook; never returns. */
__attribute__((noreturn)) void qrl_do_out_of_memory(void);

/* Copy text into the thread data's kept error message (truncating). A NULL
 * thread data means the current one; nothing happens when there is none. */
void vnk_keep_error_message(THREAD_DATA* threadData, const char* text);

/* Runtime-internal: like throwStreamPrint with the indexes, but leaves the
 * kept error message alone (the default assertion handler keeps the
 * assertion text, not "Untreated assertion has been detected."). */
__attribute__((noreturn)) void vnk_throw_keeping_message(THREAD_DATA* threadData, const int* indexes,
                                                         const char* format, ...) VNK_PRINTF(3, 4);

/* ---- assertion hooks (process-wide, exported, writable) --------------- */
/* Defined with their default handlers in simulation/simulation_vnk_assert.cpp.
 * vnk_assert, vnk_assert_withEquationIndexes and vnk_throw never return. */

typedef void (*vnk_assert_t)(THREAD_DATA* threadData, FILE_INFO info, const char* format, ...);
typedef void (*vnk_assert_withEquationIndexes_t)(THREAD_DATA* threadData, FILE_INFO info, const int* indexes,
                                                 const char* format, ...);
typedef void (*vnk_assert_warning_withEquationIndexes_t)(FILE_INFO info, const int* indexes, const char* format, ...);
typedef void (*vnk_assert_warning_t)(FILE_INFO info, const char* format, ...);
typedef void (*vnk_terminate_t)(FILE_INFO info, const char* format, ...);
typedef void (*vnk_throw_t)(THREAD_DATA* threadData);

VNK_EXPORT extern vnk_assert_t vnk_assert;
VNK_EXPORT extern vnk_assert_withEquationIndexes_t vnk_assert_withEquationIndexes;
VNK_EXPORT extern vnk_assert_warning_withEquationIndexes_t vnk_assert_warning_withEquationIndexes;
VNK_EXPORT extern vnk_assert_warning_t vnk_assert_warning;
VNK_EXPORT extern vnk_terminate_t vnk_terminate;
VNK_EXPORT extern vnk_throw_t vnk_throw;

/* ---- termination record (written by the terminate/throw handlers) ----- */

extern int32_t terminationTerminate;
extern char* TermMsg;
extern size_t termMsgSize;
extern FILE_INFO TermInfo;

void setTermMsg(const char* format, va_list args);
/* The whole record at once, under the record's lock: terminationTerminate
 * (when terminate is non-zero), TermMsg and TermInfo. */
void vnk_record_termination(int terminate, FILE_INFO info, const char* format, va_list args);
void setTermMsg_empty_va_list(const char* format, ...) VNK_PRINTF(1, 2);

#ifdef __cplusplus
}
#endif

#endif

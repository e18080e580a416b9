// Error stages: which recovery point a thrown error and an assertion of the
// default handler reach, what they print, and the cases that end the process.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "runtime_test_support.h"
#include "simulation/simulation_vnk_assert.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"

namespace {

using namespace runtime_test;

// The tests compare the whole captured text, so the column padding and the final newline are part
// of what is expected. A thrown error carries debug severity, a default assertion error severity.
const std::string kThrowLine = "assert            | debug   | boom 7\n";
const std::string kAssertLine = "assert            | error   | bad value 3\n";
const std::string kUntreatedLine = "assert            | debug   | Untreated assertion has been detected.\n";

void throw_boom(void* td) { throwStreamPrint((THREAD_DATA*)td, "boom %d", 7); }
// Passes NULL on purpose: the thread data, and with it the recovery points, must then come from
// the thread-local slot.
void throw_boom_from_slot(void*) { throwStreamPrint(NULL, "boom %d", 7); }
void assert_bad(void* td) { vnk_assert((THREAD_DATA*)td, dummyFILE_INFO, "bad value %d", 3); }

// One row of the table: stage, targets and streamOn are the setup, the remaining fields the
// expected outcome for a throw and for an assertion made under that same setup.
struct StageCase {
  const char* name;
  int stage;
  // Bit mask of the recovery points that run_guarded installs. A point left out stays null, which
  // is what the process-ending cases further down rely on.
  unsigned targets;
  int streamOn;  // stream switched on before the call (-1: none)
  Reached thrownReaches;
  Reached assertReaches;
  bool assertPrints;
  bool assertAddsUntreated;
};

class ErrorStage : public ::testing::TestWithParam<StageCase> {
 protected:
  // The stream is switched on after the log state is reset, so the reset cannot undo it. If the
  // allocation check fails, gtest skips the test body but still runs TearDown, where free(nullptr)
  // does nothing.
  void SetUp() override {
    reset_log_state();
    td = (THREAD_DATA*)calloc(1, sizeof(THREAD_DATA));
    ASSERT_NE(td, nullptr);
    td->errorStage = GetParam().stage;
    // The value -1 means no stream and must not be used as an index.
    if (GetParam().streamOn >= 0) useStream[GetParam().streamOn] = 1;
  }
  void TearDown() override { free(td); }
  THREAD_DATA* td = nullptr;
};

TEST_P(ErrorStage, ThrownErrorReachesItsRecoveryPoint) {
  const StageCase& c = GetParam();
  testing::internal::CaptureStdout();
  // The call does not come back through throw_boom: run_guarded reports which of the installed
  // jump buffers received control. The capture ends before the checks, so their failure messages
  // are not swallowed.
  Reached r = run_guarded(td, c.targets, throw_boom, td);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(reached_name(r), reached_name(c.thrownReaches));
  // printed whatever the switches say
  EXPECT_EQ(out, kThrowLine);
  // The kept text is the bare formatted message, without the stream and severity columns or the
  // newline of the printed line.
  EXPECT_STREQ(td->lastErrorMessage, "boom 7");
}

TEST_P(ErrorStage, DefaultAssertionHandlerReachesItsRecoveryPoint) {
  const StageCase& c = GetParam();
  testing::internal::CaptureStdout();
  Reached r = run_guarded(td, c.targets, assert_bad, td);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(reached_name(r), reached_name(c.assertReaches));
  // Either part can be empty. Stage 0 expects the assertion line followed by the untreated notice,
  // stage 1 the assertion line alone, and stage 2 with LOG_SOLVER off nothing at all.
  std::string expected = (c.assertPrints ? kAssertLine : "") + (c.assertAddsUntreated ? kUntreatedLine : "");
  EXPECT_EQ(out, expected);
  // the kept text is the assertion's own, not the untreated notice
  EXPECT_STREQ(td->lastErrorMessage, "bad value 3");
}

// Stages 0, 5 and the unknown 9 prefer the global buffer and fall back to qrl_jumper when it is
// not installed; stages 1 to 4 and 6 go to the simulation buffer even with the others present. In
// stages 2 and 3 the assertion line depends on LOG_SOLVER and LOG_NLS, while the thrown line is
// expected regardless.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorStage,
    ::testing::Values(
        StageCase{"stage0_qrl_only", 0, SET_QRL | SET_SIMULATION, -1, REACHED_QRL_JUMPER, REACHED_QRL_JUMPER, true,
                  true},
        StageCase{"stage0_global_first", 0, SET_ALL, -1, REACHED_GLOBAL, REACHED_GLOBAL, true, true},
        StageCase{"stage1", 1, SET_ALL, -1, REACHED_SIMULATION, REACHED_SIMULATION, true, false},
        StageCase{"stage2_solver_off", 2, SET_ALL, -1, REACHED_SIMULATION, REACHED_SIMULATION, false, false},
        StageCase{"stage2_solver_on", 2, SET_ALL, LOG_SOLVER, REACHED_SIMULATION, REACHED_SIMULATION, true, false},
        StageCase{"stage3_nls_off", 3, SET_ALL, -1, REACHED_SIMULATION, REACHED_SIMULATION, false, false},
        StageCase{"stage3_nls_on", 3, SET_ALL, LOG_NLS, REACHED_SIMULATION, REACHED_SIMULATION, true, false},
        StageCase{"stage4", 4, SET_ALL, -1, REACHED_SIMULATION, REACHED_SIMULATION, true, false},
        StageCase{"stage5_global", 5, SET_ALL, -1, REACHED_GLOBAL, REACHED_GLOBAL, true, false},
        StageCase{"stage5_qrl", 5, SET_QRL | SET_SIMULATION, -1, REACHED_QRL_JUMPER, REACHED_QRL_JUMPER, true, false},
        StageCase{"stage6", 6, SET_ALL, -1, REACHED_SIMULATION, REACHED_SIMULATION, true, true},
        StageCase{"stage9_unknown", 9, SET_ALL, -1, REACHED_GLOBAL, REACHED_GLOBAL, true, true}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

// ---- cases that end the process --------------------------------------------

struct DeathCase {
  const char* name;
  int stage;
  unsigned targets;
  bool viaAssertion;
  // Text expected on standard output before the process ends: the error is reported first, and
  // only then does the search for a recovery point fail.
  std::string out;
  std::string err;
};

// Carries the const case through the void* argument of the child's body without casting the const
// away. It only borrows the parameter, which gtest keeps alive during the test.
struct DeathArg {
  const DeathCase* c;
};

// Executed in the child process, so it sets up its own log state and thread data. Nothing is freed
// because the run is expected to end in an abort.
void death_body(void* p) {
  const DeathCase* c = ((DeathArg*)p)->c;
  reset_log_state();
  THREAD_DATA* td = (THREAD_DATA*)calloc(1, sizeof(THREAD_DATA));
  td->errorStage = c->stage;
  run_guarded(td, c->targets, c->viaAssertion ? assert_bad : throw_boom, td);
}

// Only the parameterized test uses this class. The plain tests named ErrorStageDeath below do not
// clash with it, since gtest registers the parameterized ones under the prefix Table/.
class ErrorStageDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(ErrorStageDeath, AbortsWithTheText) {
  DeathArg arg{&GetParam()};
  // The child process keeps the abort away from the test runner and hands back its status and both
  // output streams.
  ChildResult r = run_in_child(death_body, &arg);
  EXPECT_TRUE(r.aborted()) << "status " << r.status;
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, GetParam().err);
}

// Each mask leaves out exactly the points its stage could use. Stage 3 with SET_QRL | SET_GLOBAL
// still aborts, so the other two buffers do not stand in for a missing simulation buffer. The text
// (nil) is how glibc prints a null pointer with %p.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorStageDeath,
    ::testing::Values(DeathCase{"throw_stage3_no_simulation_buffer", 3, SET_QRL | SET_GLOBAL, false, kThrowLine,
                                "getBestJumpBuffer got simulationJumpBuffer=(nil)\n"},
                      DeathCase{"throw_stage0_no_buffer", 0, SET_SIMULATION, false, kThrowLine,
                                "getBestJumpBuffer got qrl_jumper=(nil), globalJumpBuffer=(nil)\n"},
                      DeathCase{"assert_stage1_no_simulation_buffer", 1, SET_QRL, true, kAssertLine,
                                "getBestJumpBuffer got simulationJumpBuffer=(nil)\n"},
                      DeathCase{"assert_stage0_no_buffer", 0, SET_SIMULATION, true, kAssertLine + kUntreatedLine,
                                "getBestJumpBuffer got qrl_jumper=(nil), globalJumpBuffer=(nil)\n"},
                      DeathCase{"assert_stage5_no_buffer", 5, SET_SIMULATION, true, kAssertLine,
                                "getBestJumpBuffer got qrl_jumper=(nil), globalJumpBuffer=(nil)\n"}),
    [](const ::testing::TestParamInfo<DeathCase>& info) { return std::string(info.param.name); });

void call_qrl_init(void*) { qrl_init(); }

TEST(ErrorStageDeath, QrlInitRefusesGarbageCollection) {
  ChildResult r = run_in_child(call_qrl_init, nullptr);
  // This refusal is an ordinary exit with code 1, unlike the aborts above, and its message ends
  // without a newline.
  EXPECT_EQ(r.exit_code(), 1);
  EXPECT_EQ(r.err,
            "Error: called qrl_init (requesting garbage collection) when VNK was compiled with a "
            "minimal runtime system.");
}

// ---- the thread-local slot --------------------------------------------------

TEST(ThreadSlot, NullThreadDataMeansTheOneInTheSlot) {
  reset_log_state();
  qrl_init_nogc();
  ASSERT_EQ(qrl_thread_key_ready(), 1);
  THREAD_DATA* td = (THREAD_DATA*)calloc(1, sizeof(THREAD_DATA));
  td->errorStage = ERROR_STAGE_SIMULATION;
  // The slot's previous content is put back before td is freed; otherwise later tests in this
  // process would find a dangling pointer there.
  THREAD_DATA* saved = qrl_get_thread_data();
  ASSERT_EQ(qrl_set_thread_data(td), 0);
  testing::internal::CaptureStdout();
  // run_guarded gets td so that the buffers are installed in it, but the thrower gets nullptr.
  // Reaching the simulation buffer therefore shows that the slot was consulted.
  Reached r = run_guarded(td, SET_ALL, throw_boom_from_slot, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  qrl_set_thread_data(saved);
  EXPECT_EQ(r, REACHED_SIMULATION);
  EXPECT_EQ(out, kThrowLine);
  EXPECT_STREQ(td->lastErrorMessage, "boom 7");
  free(td);
}

TEST(ThreadSlot, RecoveryPointOfNullThreadDataIsTheSlots) {
  qrl_init_nogc();
  ASSERT_EQ(qrl_thread_key_ready(), 1);
  // Neither buffer is ever filled by setjmp. Only their addresses are compared, so nothing may
  // jump to them.
  jmp_buf simulation, jumper;
  THREAD_DATA td = {};
  td.simulationJumpBuffer = &simulation;
  td.qrl_jumper = &jumper;
  THREAD_DATA* saved = qrl_get_thread_data();
  ASSERT_EQ(qrl_set_thread_data(&td), 0);
  td.errorStage = ERROR_STAGE_SIMULATION;
  jmp_buf* inStage1 = getBestJumpBuffer(NULL);
  // The global buffer is null through the zero initialization, so stage 0 falls back to
  // qrl_jumper.
  td.errorStage = ERROR_STAGE_NONE;
  jmp_buf* inStage0 = getBestJumpBuffer(NULL);
  qrl_set_thread_data(saved);
  EXPECT_EQ(inStage1, &simulation);
  EXPECT_EQ(inStage0, &jumper);
}

void best_buffer_without_thread_data(void*) {
  // With a null argument and an empty slot there is no stage to read, and the lookup ends with the
  // same message as stage 0 without buffers.
  qrl_set_thread_data(NULL);
  getBestJumpBuffer(NULL);
}

TEST(ErrorStageDeath, RecoveryPointWithoutAnyThreadDataAborts) {
  ChildResult r = run_in_child(best_buffer_without_thread_data, nullptr);
  EXPECT_TRUE(r.aborted()) << "status " << r.status;
  EXPECT_EQ(r.err, "getBestJumpBuffer got qrl_jumper=(nil), globalJumpBuffer=(nil)\n");
}

TEST(ThreadSlot, RepeatedInitKeepsTheKeyAndItsValues) {
  qrl_init_nogc();
  // A second key would start with a null value, and the thread data stored under the first one
  // would be lost to callers. Hence both the key and the value are compared after the repeated
  // call.
  int key = qrl_thread_data_key;
  THREAD_DATA td = {};
  THREAD_DATA* saved = qrl_get_thread_data();
  qrl_set_thread_data(&td);
  qrl_init_nogc();  // as every fmi2Instantiate does
  EXPECT_EQ(qrl_thread_data_key, key);
  EXPECT_EQ(qrl_get_thread_data(), &td);
  qrl_set_thread_data(saved);
}

void long_throw(void* td) {
  // Yields 1499 characters plus the terminator. The test below expects them to fill
  // lastErrorMessage completely, so that array must not be larger than 1500 bytes.
  char big[1500];
  memset(big, 'y', sizeof big - 1);
  big[sizeof big - 1] = '\0';
  throwStreamPrint((THREAD_DATA*)td, "%s", big);
}

TEST(ThreadSlot, KeptMessageIsTruncatedSafely) {
  reset_log_state();
  THREAD_DATA* td = (THREAD_DATA*)calloc(1, sizeof(THREAD_DATA));
  testing::internal::CaptureStdout();
  // The zeroed thread data is in stage 0 and has no global buffer, which leaves qrl_jumper as the
  // target.
  Reached r = run_guarded(td, SET_QRL, long_throw, td);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, REACHED_QRL_JUMPER);
  EXPECT_EQ(strlen(td->lastErrorMessage), sizeof td->lastErrorMessage - 1);
  EXPECT_EQ(std::string(td->lastErrorMessage), std::string(sizeof td->lastErrorMessage - 1, 'y'));
  free(td);
}

// ---- other hooks and the termination message -----------------------------

void warn_hooks(void*) {
  vnk_assert_warning(dummyFILE_INFO, "careful %d", 1);
  const int indexes[2] = {1, 78};
  vnk_assert_warning_withEquationIndexes(dummyFILE_INFO, indexes, "careful %d", 2);
}

TEST(AssertionHooks, WarningsPrintOnAssertAndReturn) {
  reset_log_state();
  THREAD_DATA td = {};
  testing::internal::CaptureStdout();
  // No recovery point is installed, so the warnings have to return normally. Both runs share one
  // capture: finding each line once in the output shows that the run with LOG_ASSERT off printed
  // nothing.
  Reached off = run_guarded(&td, SET_NONE, warn_hooks, nullptr);
  useStream[LOG_ASSERT] = 1;
  Reached on = run_guarded(&td, SET_NONE, warn_hooks, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(off, RETURNED);
  EXPECT_EQ(on, RETURNED);
  EXPECT_EQ(out,
            "assert            | warning | careful 1\n"
            "assert            | warning | careful 2\n");
}

void throw_hook(void* td) { vnk_throw((THREAD_DATA*)td); }
void terminate_hook(void*) {
  FILE_INFO info = {"m.mo", 4, 1, 4, 9, 0};
  vnk_terminate(info, "stop at %d", 9);
}

TEST(AssertionHooks, ThrowGoesToGlobalAndTerminateReturns) {
  THREAD_DATA td = {};
  EXPECT_EQ(run_guarded(&td, SET_ALL, throw_hook, &td), REACHED_GLOBAL);
  EXPECT_STREQ(TermMsg, "Assertion triggered by external C function");
  // Cleared first, so that the 1 checked afterwards can only come from the terminate hook. That
  // hook records flag, text and position and returns, although every recovery point is available.
  terminationTerminate = 0;
  EXPECT_EQ(run_guarded(&td, SET_ALL, terminate_hook, nullptr), RETURNED);
  EXPECT_EQ(terminationTerminate, 1);
  EXPECT_STREQ(TermMsg, "stop at 9");
  EXPECT_EQ(TermInfo.lineStart, 4);
}

void plain_assert(void* td) {
  // The values come back in the printed prefix in this order: file m.mo, start 4:1, end 5:9, and
  // the final 1 as readonly.
  FILE_INFO info = {"m.mo", 4, 1, 5, 9, 1};
  vnk_assert_function((THREAD_DATA*)td, info, "limit %d", 3);
}

TEST(AssertionHooks, PlainAssertWritesToStandardErrorAndJumps) {
  THREAD_DATA td = {};
  testing::internal::CaptureStderr();
  // Unlike the default handler in stage 0, this one picks qrl_jumper although the global buffer is
  // installed too, and it writes to standard error instead of the log.
  Reached r = run_guarded(&td, SET_ALL, plain_assert, &td);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, REACHED_QRL_JUMPER);
  EXPECT_EQ(err, "[m.mo:4:1-5:9:readonly]Corvel Assert: limit 3!\n");
}

void out_of_memory(void*) { qrl_do_out_of_memory(); }

TEST(AssertionHooks, OutOfMemoryIsAnAssertion) {
  reset_log_state();
  THREAD_DATA* td = (THREAD_DATA*)calloc(1, sizeof(THREAD_DATA));
  THREAD_DATA* saved = qrl_get_thread_data();
  // qrl_do_out_of_memory takes no thread data, so the slot must hold td for the jump to find its
  // buffer. Stage 0 adds the untreated notice to the printed text.
  qrl_set_thread_data(td);
  testing::internal::CaptureStdout();
  Reached r = run_guarded(td, SET_QRL, out_of_memory, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  qrl_set_thread_data(saved);
  EXPECT_EQ(r, REACHED_QRL_JUMPER);
  EXPECT_EQ(out, "assert            | error   | Out of memory!\n" + kUntreatedLine);
  EXPECT_STREQ(td->lastErrorMessage, "Out of memory!");
  free(td);
}

TEST(TermMsg, GrowsToTwiceTheLengthAndKeepsTheWholeText) {
  // Pointer and size are reset together so that growth starts from nothing and does not depend on
  // messages left by earlier tests.
  free(TermMsg);
  TermMsg = NULL;
  termMsgSize = 0;
  // The text has 4992 + 8 = 5000 characters, and the buffer becomes 2 * 5000 + 1 = 10001 bytes.
  // The size must follow the formatted text: the format alone has just 10 characters.
  std::string arg(4992, 'z');
  setTermMsg_empty_va_list("%sabcdefgh", arg.c_str());  // 10-character format
  EXPECT_EQ(termMsgSize, 10001u);
  EXPECT_EQ(std::string(TermMsg), arg + "abcdefgh");
  setTermMsg_empty_va_list("short %d", 1);  // the grown buffer is kept
  EXPECT_EQ(termMsgSize, 10001u);
  EXPECT_STREQ(TermMsg, "short 1");
}

}  // namespace

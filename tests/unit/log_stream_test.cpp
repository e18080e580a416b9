// Log lines on standard output: which messages print, and their exact bytes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <cstdio>
#include <vector>
#include <sstream>

#include "runtime_test_support.h"
#include "simulation/simulation_data.h"
#include "util/vnk_error.h"

namespace {

using runtime_test::reset_log_state;

// Prints through the log functions and compares the captured output byte for byte. What a line
// looks like depends on state shared by the calls: the stream switches, the show-all-warnings
// flag, the nesting level, and the stream and type of the previous line. Tests that depend on it
// therefore reset that state first and then set what they need. A table covers single messages
// from a chosen state, and the later tests cover sequences of opening and closing, switching
// streams off and back on, a replaced line writer, fixed message texts and output from two
// threads.
enum Printer { INFO, WARNING, ERROR };

// One message with the state before it and the results after it. The previous stream and type
// decide whether the name columns are written out or reduced to a bar.
struct LineCase {
  const char* name;
  Printer printer;
  bool streamOn;
  bool allWarnings;
  int levelBefore;
  int lastStreamBefore;
  int lastTypeBefore;
  // Nonzero asks for the lines that follow to sit one level deeper.
  int indentNext;
  std::string text;
  std::string expected;
  // Grows by one only when the message prints, asks for indentation and holds a single line
  // without a newline; otherwise it equals levelBefore.
  int levelAfter;
};

void print_with(Printer printer, int stream, int indentNext, const std::string& text) {
  switch (printer) {
    case INFO:
      infoStreamPrint(stream, indentNext, "%s", text.c_str());
      break;
    case WARNING:
      warningStreamPrint(stream, indentNext, "%s", text.c_str());
      break;
    case ERROR:
      errorStreamPrint(stream, indentNext, "%s", text.c_str());
      break;
  }
}

class LogLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLine, PrintsExactBytes) {
  const LineCase& c = GetParam();
  reset_log_state();
  useStream[LOG_NLS] = c.streamOn;
  showAllWarnings = c.allWarnings;
  level[LOG_NLS] = c.levelBefore;
  lastStream = c.lastStreamBefore;
  lastType[LOG_NLS] = c.lastTypeBefore;

  testing::internal::CaptureStdout();
  print_with(c.printer, LOG_NLS, c.indentNext, c.text);
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(level[LOG_NLS], c.levelAfter);
  // An empty expected text marks a message that must be skipped. Those rows start with last stream
  // 1 and last type 2, so a stray reset to zero would be noticed.
  if (c.expected.empty()) {
    // a skipped message leaves the column state alone
    EXPECT_EQ(lastStream, c.lastStreamBefore);
    EXPECT_EQ(lastType[LOG_NLS], c.lastTypeBefore);
  } else {
    EXPECT_EQ(lastStream, LOG_NLS);
  }
}

// Longer than a message may be: the last row expects 2047 of the 3000 characters, still followed
// by a newline.
const std::string kLong(3000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, LogLine,
    ::testing::Values(LineCase{"info_on_opens_level", INFO, true, false, 0, 0, 0, 1,
                               "initialize non-linear system solvers",
                               "LOG_NLS           | info    | initialize non-linear system solvers\n", 1},
                      LineCase{"info_off_prints_nothing", INFO, false, false, 0, 1, 2, 1, "hidden", "", 0},
                      LineCase{"warning_off_prints_nothing", WARNING, false, false, 0, 1, 2, 0, "hidden", "", 0},
                      LineCase{"warning_off_shown_with_all_warnings", WARNING, false, true, 0, 0, 0, 0, "shown",
                               "LOG_NLS           | warning | shown\n", 0},
                      LineCase{"error_off_prints_and_opens_level", ERROR, false, false, 0, 0, 0, 1, "failed",
                               "LOG_NLS           | error   | failed\n", 1},
                      LineCase{"nested_same_stream_same_type", INFO, true, false, 1, LOG_NLS, LOG_TYPE_INFO, 0, "inner",
                               "|                 | |       | | inner\n", 1},
                      LineCase{"nested_same_stream_other_type", WARNING, true, false, 1, LOG_NLS, LOG_TYPE_INFO, 0,
                               "inner", "|                 | warning | | inner\n", 1},
                      LineCase{"other_stream_before_shows_names", INFO, true, false, 2, LOG_STDOUT, LOG_TYPE_INFO, 0,
                               "back", "LOG_NLS           | info    | | | back\n", 2},
                      LineCase{"level_zero_same_stream_shows_names", INFO, true, false, 0, LOG_NLS, LOG_TYPE_INFO, 0,
                               "again", "LOG_NLS           | info    | again\n", 0},
                      LineCase{"two_lines_never_open_level", INFO, true, false, 2, LOG_NLS, LOG_TYPE_INFO, 1,
                               "first\nsecond",
                               "|                 | |       | | | first\n"
                               "|                 | |       | | | second\n",
                               2},
                      LineCase{"two_lines_at_level_zero", ERROR, false, false, 0, 0, 0, 1, "a\nb",
                               "LOG_NLS           | error   | a\n"
                               "|                 | |       | b\n",
                               0},
                      LineCase{"trailing_newline_no_level", INFO, true, false, 0, 0, 0, 1, "only\n",
                               "LOG_NLS           | info    | only\n", 0},
                      LineCase{"empty_line_between", INFO, true, false, 0, 0, 0, 0, "a\n\nb",
                               "LOG_NLS           | info    | a\n"
                               "|                 | |       | \n"
                               "|                 | |       | b\n",
                               0},
                      LineCase{"over_long_text_cut", INFO, true, false, 0, 0, 0, 0, kLong,
                               "LOG_NLS           | info    | " + std::string(2047, 'x') + "\n", 0}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The name column is 17 wide as a minimum, not a limit: the 19 characters of LOG_NLS_EXTRAPOLATE
// push the rest of the line two places to the right.
TEST(LogStream, NamesWiderThanTheColumnAreNotCut) {
  reset_log_state();
  useStream[LOG_NLS_EXTRAPOLATE] = 1;
  useStream[LOG_STDOUT] = 1;
  testing::internal::CaptureStdout();
  infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "t");
  infoStreamPrint(LOG_STDOUT, 0, "u %d", 5);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "LOG_NLS_EXTRAPOLATE | info    | t\n"
            "stdout            | info    | u 5\n");
}

// The level goes 0, 1, 2 and back to 0. The first info opens level 1, the warning opens level 2,
// so "deeper" carries two bars, and the two closes undo both. "done" shows its names again because
// it prints at level 0.
TEST(LogStream, OpenNestCloseSequence) {
  reset_log_state();
  useStream[LOG_NLS] = 1;
  testing::internal::CaptureStdout();
  infoStreamPrint(LOG_NLS, 1, "initialize non-linear system solvers");
  infoStreamPrint(LOG_NLS, 0, "system %d", 133);
  warningStreamPrint(LOG_NLS, 1, "w");
  infoStreamPrint(LOG_NLS, 0, "deeper");
  messageCloseWarning(LOG_NLS);
  messageClose(LOG_NLS);
  infoStreamPrint(LOG_NLS, 0, "done");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "LOG_NLS           | info    | initialize non-linear system solvers\n"
            "|                 | |       | | system 133\n"
            "|                 | warning | | w\n"
            "|                 | info    | | | deeper\n"
            "LOG_NLS           | info    | done\n");
  EXPECT_EQ(level[LOG_NLS], 0);
}

TEST(LogStream, ClosingFollowsTheSwitches) {
  reset_log_state();
  level[LOG_NLS] = 2;
  messageClose(LOG_NLS);  // stream off: no change
  EXPECT_EQ(level[LOG_NLS], 2);
  messageCloseWarning(LOG_NLS);
  EXPECT_EQ(level[LOG_NLS], 2);
  // With this flag a warning prints even on a stream that is off and can open a level there, so
  // the matching close must work there too. It takes the level from 2 to 1.
  showAllWarnings = 1;
  messageCloseWarning(LOG_NLS);
  EXPECT_EQ(level[LOG_NLS], 1);
  messageClose(LOG_NLS);  // info close still needs the stream on
  EXPECT_EQ(level[LOG_NLS], 1);
  useStream[LOG_NLS] = 1;
  messageClose(LOG_NLS);
  EXPECT_EQ(level[LOG_NLS], 0);
}

TEST(LogStream, DeactivateAndReactivateRestoreAllButTheFixedStreams) {
  reset_log_state();
  // Starts off to show that deactivating forces this stream on and that reactivating does not
  // bring back the 0.
  useStream[LOG_STDOUT] = 0;
  useStream[LOG_NLS] = 1;
  useStream[LOG_LS] = 1;
  deactivateLogging();
  EXPECT_EQ(useStream[LOG_NLS], 0);
  EXPECT_EQ(useStream[LOG_LS], 0);
  EXPECT_EQ(useStream[LOG_STDOUT], 1);
  EXPECT_EQ(useStream[LOG_ASSERT], 1);
  EXPECT_EQ(useStream[LOG_SUCCESS], 1);
  // Changes a switch between the two calls. A second backup would record LOG_LS as off, and
  // reactivating could then no longer turn it on.
  useStream[LOG_NLS] = 1;
  deactivateLogging();  // second call: no new backup
  reactivateLogging();
  EXPECT_EQ(useStream[LOG_NLS], 1);
  EXPECT_EQ(useStream[LOG_LS], 1);
  // Off before deactivating, so restoring must not simply switch everything on.
  EXPECT_EQ(useStream[LOG_INIT], 0);
  EXPECT_EQ(useStream[LOG_STDOUT], 1);
  EXPECT_EQ(streamsActive, 1);
}

TEST(LogStream, InitDumpSystemSwitchesTheThreeStreamsOn) {
  reset_log_state();
  useStream[LOG_NLS] = 1;
  // Gives the state nonzero values first, so the loop can tell a real reset from values that were
  // zero anyway.
  level[LOG_NLS] = 3;
  lastType[LOG_NLS] = 2;
  initDumpSystem();
  for (int i = 0; i < SIM_LOG_MAX; ++i) {
    bool on = i == LOG_STDOUT || i == LOG_ASSERT || i == LOG_SUCCESS;
    EXPECT_EQ(useStream[i], on ? 1 : 0) << LOG_STREAM_NAME[i];
    EXPECT_EQ(level[i], 0);
    EXPECT_EQ(lastType[i], 0);
  }
}

// The equation-index list reaches the line writer, which an embedding
// program may replace.
const int* g_seenIndexes;
int g_seenType;
// Stands in for the line writer and prints nothing. It keeps the pointer itself, so the array must
// outlive the check that uses it.
void recording_writer(int type, int, int, char*, int, const int* indexes) {
  g_seenType = type;
  g_seenIndexes = indexes;
}

TEST(LogStream, EquationIndexesReachTheLineWriter) {
  reset_log_state();
  useStream[LOG_NLS] = 1;
  vnk_message_function_t saved = messageFunction;
  messageFunction = recording_writer;
  const int indexes[2] = {1, 78};
  infoStreamPrintWithEquationIndexes(LOG_NLS, 0, indexes, "x");
  // Put back before the checks, because the writer is shared and later tests need the real one to
  // print.
  messageFunction = saved;
  // Compares addresses, so the caller's own array has to arrive, not a copy with equal contents.
  EXPECT_EQ(g_seenIndexes, indexes);
  EXPECT_EQ(g_seenType, LOG_TYPE_INFO);
}

struct EqSystCase {
  int kind;
  std::string expected;
};

TEST(LogStream, PrintErrorEqSystTexts) {
  const EqSystCase cases[] = {
      {0, "Error solving nonlinear system 133 at time 0.5"},
      {1,
       "Solving nonlinear system 133: iteration not making progress, trying with different "
       "starting points (+0.5)"},
      {2,
       "Solving nonlinear system 133: iteration not making progress, trying to decrease "
       "factor to 0.5"},
      {3, "improper input parameters to nonlinear eq. syst: 133 at time 0.5"},
      {7, "Unknown equation system error: 7 133 0.5"},
  };
  EQUATION_ENTRY eq = {};
  eq.eqIndex = 133;
  for (const EqSystCase& c : cases) {
    reset_log_state();
    useStream[LOG_NLS] = 1;
    testing::internal::CaptureStdout();
    printErrorEqSyst(c.kind, eq, 0.5);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "LOG_NLS           | warning | " + c.expected + "\n") << c.kind;
  }
  reset_log_state();
  testing::internal::CaptureStdout();
  printErrorEqSyst(0, eq, 0.5);  // a warning: off stream, no output
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(LogStream, PrintInfoWritesThePosition) {
  char buffer[256] = {0};
  FILE* f = fmemopen(buffer, sizeof buffer, "w");
  ASSERT_NE(f, nullptr);
  FILE_INFO info = {"Daltrex/Lines.mo", 12, 3, 14, 40, 0};
  printInfo(f, info);
  // Only the flag changes, so the second entry differs from the first in its last word alone.
  info.readonly = 1;
  printInfo(f, info);
  printInfo(f, dummyFILE_INFO);
  // Closing flushes the stream into the buffer, so it has to come before the comparison.
  fclose(f);
  EXPECT_STREQ(buffer,
               "[Daltrex/Lines.mo:12:3-14:40:writable][Daltrex/Lines.mo:12:3-14:40:readonly]"
               "[:0:0-0:0:writable]");
}

// A block opened by a call on another thread neither indents this thread's
// lines nor hides their columns: the layout belongs to the writing thread.
TEST(LogLayout, BlocksOfAnotherThreadDoNotShapeThisThreadsLines) {
  reset_log_state();
  useStream[LOG_NLS] = 1;
  testing::internal::CaptureStdout();
  infoStreamPrint(LOG_NLS, 1, "mine");
  // Joined at once, so the order of the lines is fixed. The stream switch set by this thread also
  // holds in the new one, but the level does not: "theirs" starts at level 0 with its names
  // written out.
  std::thread([] {
    infoStreamPrint(LOG_NLS, 1, "theirs");
    infoStreamPrint(LOG_NLS, 0, "inside theirs");
    // Runs on the other thread and sees that thread's own level, raised by its own message.
    EXPECT_EQ(level[LOG_NLS], 1);
  }).join();
  // This thread is still at level 1 with its own info line as the previous one, so both columns
  // are bars and there is one indent, not two.
  infoStreamPrint(LOG_NLS, 0, "inside mine");
  messageClose(LOG_NLS);
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "LOG_NLS           | info    | mine\n"
            "LOG_NLS           | info    | theirs\n"
            "|                 | |       | | inside theirs\n"
            "|                 | |       | | inside mine\n");
  EXPECT_EQ(level[LOG_NLS], 0);
  reset_log_state();
}

// Many threads writing messages of several lines at once: each message's
// lines come out together, in order, never split by another thread's.
TEST(LogLayout, TheLinesOfAMessageStayTogetherWhenManyThreadsWrite) {
  reset_log_state();
  useStream[LOG_NLS] = 1;
  const int threads = 8, messages = 200, lines = 5;
  testing::internal::CaptureStdout();
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([t] {
      for (int m = 0; m < messages; ++m) {
        infoStreamPrint(LOG_NLS, 0, "t%d m%d l0\nt%d m%d l1\nt%d m%d l2\nt%d m%d l3\nt%d m%d l4", t, m, t, m, t, m, t,
                        m, t, m);
      }
    });
  }
  for (std::thread& w : writers) w.join();
  fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  useStream[LOG_NLS] = 0;
  std::istringstream in(out);
  std::string line;
  int count = 0, expected_line = 0, thread = -1, message = -1, split = 0;
  while (std::getline(in, line)) {
    int t = -1, m = -1, l = -1;
    const size_t at = line.rfind("| t");
    if (at == std::string::npos || sscanf(line.c_str() + at, "| t%d m%d l%d", &t, &m, &l) != 3) {
      ++split;  // a line made of pieces of several messages
      continue;
    }
    if (l != expected_line || (l > 0 && (t != thread || m != message))) ++split;
    thread = t;
    message = m;
    expected_line = (l + 1) % lines;
    ++count;
  }
  EXPECT_EQ(split, 0);
  EXPECT_EQ(count, threads * messages * lines);
  reset_log_state();
}

}  // namespace

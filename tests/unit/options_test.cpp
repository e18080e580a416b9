// Runtime flags: the table's shape, the defaults inside a unit, and the
// command-line parser.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "runtime_test_support.h"
#include "simulation/options.h"

namespace {

using runtime_test::reset_log_state;

// Checks the runtime flag tables against fixed numbers and texts, then feeds command lines to the
// parser and the help scan. The parser reports through its return value, a warning on standard
// output and the global arrays vnk_flag and vnk_flagValue, which the parameterised test reads
// after each call. Those arrays outlive a test, so the check of the defaults has to come before
// any parse and skips itself otherwise. The help test passes its arguments through a holder whose
// argv points into its own strings, so the holder must outlive the call.
struct Args {
  std::vector<std::string> text;
  std::vector<char*> argv;
  explicit Args(std::initializer_list<const char*> a) : text(a.begin(), a.end()) {
    // The loop takes references, so the stored pointers lead to the strings in text and not to
    // loop copies; &s[0] gives the writable char* that argv needs.
    for (std::string& s : text) argv.push_back(&s[0]);
  }
  int argc() const { return (int)argv.size(); }
};

TEST(Options, TableShapeAndTheFlagsThisSystemReads) {
  EXPECT_EQ(FLAG_MAX, 113);
  EXPECT_STREQ(FLAG_NAME[0], "FLAG_UNKNOWN");
  EXPECT_STREQ(FLAG_DESC[0], "unknown");
  // The tables hold one closing entry past the last flag, so index FLAG_MAX (113) is still
  // readable.
  EXPECT_STREQ(FLAG_NAME[FLAG_MAX], "FLAG_MAX");
  EXPECT_STREQ(FLAG_DESC[FLAG_MAX], "FLAG_MAX");
  EXPECT_STREQ(FLAG_DETAILED_DESC[FLAG_MAX], "FLAG_MAX");
  struct Read {
    int flag;
    const char* name;
    int type;
  } read[] = {{FLAG_HOM_NEG_START_DIR, "homNegStartDir", FLAG_TYPE_FLAG},
              {FLAG_HOMOTOPY_ON_FIRST_TRY, "homotopyOnFirstTry", FLAG_TYPE_FLAG},
              {FLAG_NO_HOMOTOPY_ON_FIRST_TRY, "noHomotopyOnFirstTry", FLAG_TYPE_FLAG},
              {FLAG_IDA_SENSITIVITY, "idaSensitivity", FLAG_TYPE_FLAG},
              {FLAG_INPUT_PATH, "inputPath", FLAG_TYPE_OPTION},
              {FLAG_MEI, "mei", FLAG_TYPE_OPTION},
              {FLAG_NLS, "nls", FLAG_TYPE_OPTION},
              {FLAG_OUTPUT_PATH, "outputPath", FLAG_TYPE_OPTION},
              {FLAG_S, "s", FLAG_TYPE_OPTION},
              {FLAG_W, "w", FLAG_TYPE_FLAG}};
  // Paired with read by position, so both lists must keep the same order: entry 8 is FLAG_S and
  // must be 105.
  const int numbers[] = {25, 26, 27, 41, 53, 72, 80, 98, 105, 112};
  for (size_t i = 0; i < sizeof read / sizeof read[0]; ++i) {
    EXPECT_EQ(read[i].flag, numbers[i]);
    EXPECT_STREQ(FLAG_NAME[read[i].flag], read[i].name);
    EXPECT_EQ(FLAG_TYPE[read[i].flag], read[i].type);
  }
  EXPECT_STREQ(FLAG_DESC[FLAG_MEI], "[int (default 20)] value specifies the maximum number of event iterations");
  EXPECT_EQ(FMU_FLAG_MAP[1], FLAG_S);
  EXPECT_EQ(FMU_FLAG_MAP[2], FLAG_NLS);
  EXPECT_STREQ(SOLVER_METHOD_NAME[S_CVODE], "cvode");
  EXPECT_STREQ(INIT_METHOD_NAME[IIM_SYMBOLIC], "symbolic");
  EXPECT_EQ(INIT_METHOD_NAME[IIM_MAX], nullptr);
  EXPECT_STREQ(NLS_NAME[NLS_HOMOTOPY], "homotopy");
  EXPECT_STREQ(HOM_BACK_STRAT_NAME[homBacktraceStrategy], "fix");
}

TEST(Options, NothingIsSetInsideAUnit) {
  // no parser has run in this process before the parser tests below
  for (int i = 0; i < FLAG_MAX; ++i) {
    // One marker or value left by an earlier parse is enough to skip, since the globals below may
    // then no longer hold their defaults.
    if (vnk_flag[i] || vnk_flagValue[i]) GTEST_SKIP() << "parser already ran";
  }
  EXPECT_EQ(maxEventIterations, 20);
  EXPECT_EQ(newtonXTol, 1e-12);
  EXPECT_EQ(init_lambda_steps, 3);
}

struct ParseCase {
  const char* name;
  std::vector<const char*> args;
  int result;
  // Index 0 is the FLAG_UNKNOWN entry, which leaves 0 free to mean that no flag is expected.
  int flag;            // flag expected set (0: none)
  const char* value;   // its value (NULL for a switch)
  std::string output;  // warning line on "stdout"
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, SetsMarkersAndValues) {
  const ParseCase& c = GetParam();
  reset_log_state();
  useStream[LOG_STDOUT] = 1;
  std::vector<std::string> text(c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& s : text) argv.push_back(&s[0]);
  testing::internal::CaptureStdout();
  int r = checkCommandLineArguments((int)argv.size(), argv.data());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(out, c.output);
  int set = 0;
  for (int i = 0; i < FLAG_MAX; ++i) set += vnk_flag[i];
  // Checked even when the parser returns 1: in switch_twice the first -w stays set although the
  // second is refused.
  if (c.flag) {
    EXPECT_EQ(vnk_flag[c.flag], 1);
    if (c.value) {
      ASSERT_NE(vnk_flagValue[c.flag], nullptr);
      EXPECT_STREQ(vnk_flagValue[c.flag], c.value);
    } else {
      EXPECT_EQ(vnk_flagValue[c.flag], nullptr);
    }
  }
  EXPECT_GE(set, c.flag ? 1 : 0);
}

// Each case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores. With -s as the last argument there is no next argument to take as its value,
// and the expected warning is the one for an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        ParseCase{"value_after_equals", {"prog", "-s=euler"}, 0, FLAG_S, "euler", ""},
        ParseCase{"value_as_next_argument", {"prog", "-s", "euler"}, 0, FLAG_S, "euler", ""},
        ParseCase{"lv_is_not_l", {"prog", "-lv=LOG_NLS"}, 0, FLAG_LV, "LOG_NLS", ""},
        ParseCase{"switch", {"prog", "-w"}, 0, FLAG_W, NULL, ""},
        ParseCase{"switch_twice",
                  {"prog", "-w", "-w"},
                  1,
                  FLAG_W,
                  NULL,
                  "stdout            | warning | each command line option can only be used "
                  "once: -w\n"},
        ParseCase{
            "unknown", {"prog", "-x"}, 1, 0, NULL, "stdout            | warning | invalid command line option: -x\n"},
        ParseCase{"value_flag_last_without_value",
                  {"prog", "-s"},
                  1,
                  0,
                  NULL,
                  "stdout            | warning | invalid command line option: -s\n"},
        ParseCase{"no_arguments", {"prog"}, 0, 0, NULL, ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(Options, HelpFlag) {
  Args help({"prog", "-help"});
  Args h({"prog", "-h"});
  // The only element sits at index 0, so the expected 1 shows that helpFlagSet also looks at the
  // place where a program name normally stands.
  Args question({"-?"});
  EXPECT_EQ(helpFlagSet(help.argc(), help.argv.data()), 1);
  EXPECT_EQ(helpFlagSet(h.argc(), h.argv.data()), 0);
  EXPECT_EQ(helpFlagSet(question.argc(), question.argv.data()), 1);
}

}  // namespace

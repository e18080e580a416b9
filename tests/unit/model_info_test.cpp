// The model-information reader: the generator's layout is accepted, every
// deviation is reported with the file name and position through the thrown
// error path, and the reader never reads past the text.
#include <gtest/gtest.h>

#include <clocale>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "simulation/options.h"
#include "simulation/simulation_info_json.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"
#include "tests/unit/runtime_test_support.h"

using runtime_test::lastError;
using runtime_test::runGuarded;
using runtime_test::testThreadData;

namespace {

// 1 when modelInfoInit threw; the text is in the thread data.
void initModelInfo(void* mi) { modelInfoInit(static_cast<MODEL_INFO*>(mi)); }
int initThrows(MODEL_INFO* mi) { return runGuarded(initModelInfo, mi); }

// A document in the generator's layout with n equations and the given
// function names; `equations` replaces the equation list when given.
std::string document(int n, const std::string& equations = "", const std::string& functions = "\"f0\",\"f1\"") {
  // The count n matters only when no equation list is passed; a given list is used as it stands,
  // so a test can make the count claimed in the record differ from the one in the text.
  std::string eq = equations;
  if (eq.empty()) {
    // The separator goes in front of each entry but the first, so n = 2 gives {"eqIndex":0}, then
    // a comma, a line break, two spaces and {"eqIndex":1}.
    for (int j = 0; j < n; ++j) eq += (j ? ",\n  " : "") + std::string("{\"eqIndex\":") + std::to_string(j) + "}";
  }
  // The info member mixes a string, a number with sign and exponent and an empty object, and the
  // variable comment holds escaped quotes, so skipping unused values is exercised too. The
  // malformed cases below cut or replace exact pieces of this text, so a change of wording or
  // spacing here has to be carried over to them.
  return "{\"format\":\"Kestrovan info\",\n\"version\":1,\n\"info\":{\"name\":\"M\",\"n\":[1,-2.5e3,{}]},\n"
         "\"variables\":{\"x\":{\"comment\":\"a \\\"quoted\\\" word\"}},\n\"equations\":[\n  " +
         eq + "],\n\"functions\":[" + functions + "]\n}\n";
}

// Ties a MODEL_INFO to the string it parses. The record points into the member string, so a copied
// or moved Reader would leave the pointer aimed at the old object's text; the tests build it in
// place and pass only the address of mi.
struct Reader {
  MODEL_INFO mi{};
  std::string text;
  Reader(const std::string& t, int numEquations, int numFunctions) : text(t) {
    mi.numEquations = numEquations;
    mi.numFunctions = numFunctions;
    // The reader works in place, so it gets a writable pointer into the string. For an empty
    // string this is the address of the terminating zero, which is what the empty_text case
    // parses.
    mi.jsonText = &text[0];
  }
  ~Reader() {
    // The characters belong to the std::string, so the pointer is taken out of the record before
    // the release; the string then frees its own storage after this body has run.
    mi.jsonText = nullptr;
    modelInfoDeinit(&mi);
  }
};

TEST(ModelInfo, ReadsTheGeneratorsLayout) {
  // One entry for each shape of the defines list: none at all, three names with uneven spacing, an
  // empty list, a list behind an unexpected member, and a list whose key follows a space. Only
  // entry 1 is expected to yield names.
  std::string eqs =
      "{\"eqIndex\":0,\"section\":\"initial\",\"tag\":\"alias\",\"equation\":[\"x = y\"]},\n"
      "  {\"eqIndex\":1,\"parent\":0,\"section\":\"regular\",\"tag\":\"system\",\"display\":\"non-linear\","
      "\"unknowns\":2,\"defines\":[\"a\", \"b.c\" ,\"d\"],\"equation\":[[1,2]]},\n"
      "  {\"eqIndex\":2,\"defines\":[]},\n"
      "  {\"eqIndex\":3,\"section\":\"x\",\"other\":1,\"defines\":[\"late\"]},\n"
      "  {\"eqIndex\":4, \"defines\":[\"spaced\"]}";
  Reader r(document(5, eqs), 5, 2);
  ASSERT_EQ(0, initThrows(&r.mi)) << lastError();
  ASSERT_NE(nullptr, r.mi.equationInfo);
  EQUATION_ENTRY e1 = modelInfoGetEquation(&r.mi, 1);
  EXPECT_EQ(1, e1.eqIndex);
  ASSERT_EQ(3, e1.numDefines);
  EXPECT_STREQ("a", e1.defines[0]);
  EXPECT_STREQ("b.c", e1.defines[1]);
  EXPECT_STREQ("d", e1.defines[2]);
  struct {
    int index;
    int defines;
  } expected[] = {{0, 0}, {2, 0}, {3, 0}, {4, 0}};
  // Entries 0 and 2 have nothing to define. Entries 3 and 4 do carry names in the text, yet they
  // must come back exactly like the empty ones and must not raise an error.
  for (const auto& x : expected) {
    EQUATION_ENTRY e = modelInfoGetEquation(&r.mi, x.index);
    EXPECT_EQ(x.index, e.eqIndex);
    EXPECT_EQ(x.defines, e.numDefines) << "entry " << x.index;  // late or spaced lists are not recognised
    EXPECT_EQ(nullptr, e.defines);
    EXPECT_EQ(0, e.profileBlockIndex);
  }
  // Five equations give six table entries, 0 to 5. An index outside the table would come back as
  // itself, as 99 does below, so the 0 here shows that entry 5 exists and was left blank.
  EXPECT_EQ(0, modelInfoGetEquation(&r.mi, 5).eqIndex);  // the extra entry stays zero
  EXPECT_EQ(0, r.mi.numProfileBlocks);
  EXPECT_STREQ("f0", modelInfoGetFunction(&r.mi, 0).name);
  EXPECT_STREQ("f1", modelInfoGetFunction(&r.mi, 1).name);
  EXPECT_EQ(1, modelInfoGetFunction(&r.mi, 1).id);
  // the caller's text is parsed in place and kept
  EXPECT_EQ(&r.text[0], r.mi.jsonText);
  // an index out of range gives an entry with only its index
  EQUATION_ENTRY beyond = modelInfoGetEquation(&r.mi, 99);
  EXPECT_EQ(99, beyond.eqIndex);
  EXPECT_EQ(0, beyond.numDefines);
  EXPECT_EQ(nullptr, modelInfoGetFunction(&r.mi, 7).name);
  EXPECT_EQ(0, modelInfoGetEquationIndexByProfileBlock(&r.mi, 0).eqIndex);
}

// One text that must be refused. The name becomes part of the test's name, and numEquations is the
// count the record claims, which may differ on purpose from the number of entries in the text.
struct Malformed {
  const char* name;
  std::string text;
  int numEquations;
  const char* expected;  // part of the message
};

// Changes the first occurrence only and returns the text untouched when the piece is absent. A
// case whose piece no longer matches then parses without error and fails at the check for a throw,
// so it can't pass unnoticed.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class ModelInfoMalformed : public ::testing::TestWithParam<Malformed> {};

// The text comes from memory, without a path, so the message carries the fixed name "model
// information text" where a file name would stand. The claimed function count is 2 throughout,
// matching the default names in document().
TEST_P(ModelInfoMalformed, ThrowsWithPositionAndTheReason) {
  const Malformed& c = GetParam();
  Reader r(c.text, c.numEquations, 2);
  ASSERT_EQ(1, initThrows(&r.mi)) << c.name;
  std::string message = lastError();
  EXPECT_NE(std::string::npos, message.find("Malformed model information file (model information text) (line "))
      << message;
  EXPECT_NE(std::string::npos, message.find(c.expected)) << message;
  // the tables built so far stay for the release; the caller's text is kept
  EXPECT_EQ(&r.text[0], r.mi.jsonText);
}

// The counts in the record drive the reader: with 2 entries and 3 claimed it wants a comma where
// the list closes, and with 4 entries it wants the closing bracket where a comma follows. In
// truncated_after_key, the 12 is the length of the key with its quotes and colon, so the text ends
// right before the list.
const Malformed kMalformed[] = {
    {"version_2", replaced(document(3), "\"version\":1", "\"version\":2"), 3, "Expected '1', got: 2"},
    {"wrong_format", replaced(document(3), "Kestrovan info", "Other info"), 3,
     "JSON string value Kestrovan info expected"},
    {"one_equation_missing", document(2), 3, "Expected ',', got: ]"},
    {"one_equation_too_many", document(4), 3, "Expected ']', got: ,"},
    {"eqIndex_mismatch", document(5, "{\"eqIndex\":0},{\"eqIndex\":1},{\"eqIndex\":2},{\"eqIndex\":3},{\"eqIndex\":5}"),
     5, "Got number 5.000000, expected: 4.000000"},
    {"eqIndex_not_a_number", document(1, "{\"eqIndex\":\"0\"}"), 1, "Expected number, got: \"0\""},
    {"true_is_no_value", replaced(document(1), "{\"name\":\"M\",\"n\":[1,-2.5e3,{}]}", "true"), 1,
     "JSON value expected, got: true"},
    {"tab_indentation", replaced(document(1), "\n\"version\"", "\n\t\"version\""), 1, "JSON string value version"},
    {"trailing_comma_in_array", replaced(document(1), "[1,-2.5e3,{}]", "[1,]"), 1, "JSON value expected, got: ]"},
    {"object_member_without_colon", replaced(document(1), "{\"name\":\"M\"", "{\"name\" \"M\""), 1,
     "JSON object expected ':'"},
    {"bad_object_separator", replaced(document(1), "{\"eqIndex\":0}", "{\"eqIndex\":0 \"x\":1}"), 1,
     "JSON object expected ',' or '}'"},
    {"bad_array_separator", replaced(document(1), "[1,-2.5e3,{}]", "[1 2]"), 1, "JSON array expected ',' or ']'"},
    {"minus_without_digits", replaced(document(1), "-2.5e3", "-x"), 1, "Not a number, got -x"},
    {"function_missing", replaced(document(1), "\"f0\",\"f1\"", "\"f0\""), 1, "Expected ',', got: ]"},
    {"defines_not_strings", document(1, "{\"eqIndex\":0,\"defines\":[1]}"), 1, "Expected '\"', got: 1"},
    {"truncated_in_string", document(1).substr(0, document(1).find("quoted")), 1,
     "Found end of file, expected end of string"},
    {"truncated_after_key", document(1).substr(0, document(1).find("\"equations\":") + 12), 1, "Expected '[', got: "},
    {"empty_text", "", 1, "Expected '{', got: "},
    {"deep_nesting", replaced(document(1), "[1,-2.5e3,{}]", std::string(5000, '[')), 1, "nested deeper"},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which binds the first column of the table.
INSTANTIATE_TEST_SUITE_P(Texts, ModelInfoMalformed, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& i) { return std::string(i.param.name); });

// mkstemp overwrites the X characters with the name it chose, hence the writable array, and
// creates the file. The caller has to unlink it. Empty content leaves a file of zero bytes, which
// one case below needs.
std::string writeTemp(const std::string& content) {
  char name[] = "/tmp/model_info_test_XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  if (!content.empty()) {
    EXPECT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
  }
  close(fd);
  return name;
}

TEST(ModelInfoFile, ReadsFromThePathAndReleasesTheText) {
  std::string path = writeTemp(document(3, "{\"eqIndex\":0},{\"eqIndex\":1,\"defines\":[\"v\"]},{\"eqIndex\":2}"));
  MODEL_INFO mi{};
  // The path is a heap copy because the record takes it over: the test doesn't free it, and after
  // the release the pointer is expected to be null.
  mi.jsonPath = strdup(path.c_str());
  mi.numEquations = 3;
  mi.numFunctions = 2;
  // the getter reads the file on first use
  EQUATION_ENTRY e = modelInfoGetEquation(&mi, 1);
  ASSERT_EQ(1, e.numDefines);
  EXPECT_STREQ("v", e.defines[0]);
  // The text is already gone when the getter returns, while the name "v" was still readable above,
  // so the names must not depend on the text buffer.
  EXPECT_EQ(nullptr, mi.jsonText);
  EXPECT_EQ(0u, mi.jsonLength);
  ASSERT_EQ(0, initThrows(&mi));  // a second read replaces the tables without leaking
  modelInfoDeinit(&mi);
  EXPECT_EQ(nullptr, mi.jsonPath);
  EXPECT_EQ(nullptr, mi.equationInfo);
  EXPECT_EQ(nullptr, mi.functionNames);
  unlink(path.c_str());
}

TEST(ModelInfoFile, MissingEmptyOrMalformedFileNamesTheFile) {
  // The three cases stop at successive stages: opening the file, reading its data, and parsing,
  // where a number stands in place of the format string.
  struct {
    const char* name;
    bool create;
    std::string content;
    const char* expected;
  } cases[] = {
      {"missing", false, "", "Failed to open file "},
      {"empty", true, "", "Failed to read file data: "},
      {"malformed", true, "{\"format\":1}", "Malformed model information file "},
  };
  for (const auto& c : cases) {
    std::string path = c.create ? writeTemp(c.content) : std::string("/tmp/model_info_test_missing.json");
    MODEL_INFO mi{};
    mi.jsonPath = strdup(path.c_str());
    mi.numEquations = 1;
    mi.numFunctions = 0;
    ASSERT_EQ(1, initThrows(&mi)) << c.name;
    std::string message = lastError();
    EXPECT_NE(std::string::npos, message.find(c.expected)) << c.name << ": " << message;
    EXPECT_NE(std::string::npos, message.find(path)) << c.name << ": " << message;
    // A read that throws must also drop the text it loaded itself, unlike text supplied by the
    // caller, which stays in the record.
    EXPECT_EQ(nullptr, mi.jsonText) << c.name;
    modelInfoDeinit(&mi);
    if (c.create) unlink(path.c_str());
  }
}

TEST(ModelInfoFile, WithoutResourcesTheGettersNeverRead) {
  MODEL_INFO mi{};
  mi.numEquations = 179;
  mi.numFunctions = 5;
  // With neither a path nor a text the reader returns without an error and builds no tables; the
  // getters then answer with the requested index alone.
  ASSERT_EQ(0, initThrows(&mi));
  EXPECT_EQ(nullptr, mi.equationInfo);
  EQUATION_ENTRY e = modelInfoGetEquation(&mi, 133);
  EXPECT_EQ(133, e.eqIndex);
  EXPECT_EQ(0, e.numDefines);
  EXPECT_EQ(nullptr, e.defines);
  FUNCTION_ENTRY f = modelInfoGetFunction(&mi, 2);
  EXPECT_EQ(2, f.id);
  EXPECT_EQ(nullptr, f.name);
  EXPECT_EQ(nullptr, mi.equationInfo);
  modelInfoDeinit(&mi);
}

TEST(ModelInfoFile, NumbersIgnoreTheProcessLocale) {
  // a locale with a decimal comma must not change how "1.5e0" or the
  // eqIndex numbers are read
  int threw = -1;
  {
    REQUIRE_DECIMAL_COMMA_LOCALE(locale);
    // With a decimal comma, strtod would stop at the point and read "1.5e0" as 1, leaving ".5e0"
    // behind as a bad separator. The eqIndex values 0.0e0 and 1.0 must still compare equal to 0
    // and 1.
    Reader r(document(2, "{\"eqIndex\":0.0e0,\"x\":1.5e0},{\"eqIndex\":1.0}"), 2, 2);
    threw = initThrows(&r.mi);
  }
  EXPECT_EQ(0, threw) << lastError();
}

// Goes up two directories from this source file, so the test needs the source tree in place when
// it runs, not only when it is built.
std::string unitResource(const char* relative) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../../models/" + relative;
}

TEST(ModelInfoFile, TheUnitsOwnFilesLoad) {
  struct {
    const char* path;
    int equations;
    int loops;
  } units[] = {
      {"lowvoltage/resources/Brackwell_info.json", 179, 6},
      {"mediumvoltage/resources/Quenmoor_info.json", 121, -1},
  };
  for (const auto& u : units) {
    std::string path = unitResource(u.path);
    if (access(path.c_str(), R_OK) != 0) {
      // A missing file is recorded as a failure without leaving the test, so the other unit is
      // still checked.
      ADD_FAILURE() << "missing " << path;
      continue;
    }
    MODEL_INFO mi{};
    mi.jsonPath = strdup(path.c_str());
    mi.numEquations = u.equations;
    mi.numFunctions = 5;
    ASSERT_EQ(0, initThrows(&mi)) << lastError();
    int multi = 0;
    // The loop deliberately runs one past the last equation: with 179 equations, entry 179 is the
    // blank extra one and must hold 0, while the entries before it hold their own index.
    for (int i = 0; i <= u.equations; ++i) {
      EXPECT_EQ(i == u.equations ? 0 : i, mi.equationInfo[i].eqIndex);
      if (mi.equationInfo[i].numDefines > 1) ++multi;
    }
    for (int k = 0; k < 5; ++k) EXPECT_NE(nullptr, mi.functionNames[k].name);
    // An equation that defines more than one variable counts as a loop. A negative expected count
    // means that the number is not checked for that unit.
    if (u.loops >= 0) {
      EXPECT_EQ(u.loops, multi) << "loops with their iteration variables in " << u.path;
    }
    modelInfoDeinit(&mi);
  }
}

}  // namespace

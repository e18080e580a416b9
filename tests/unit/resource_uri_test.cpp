// The FMI resource location turned into the unit's resources directory.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "util/corvel_string.h"
#include "util/utility.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"
#include "util/vnk_uri.h"

namespace {

// Checks two resolvers: one turns an FMI resource location into an allocated directory path, the
// other turns the URIs and paths of model code into file names. The first is driven by a table
// that pairs each location with its path or with null. The second needs a fixture that builds a
// directory tree under /tmp, registers a class-to-directory map and swaps the global assertion and
// warning hooks for recording ones. Its calls go through a wrapper that sets a recovery point
// first, because the recording assertion leaves by longjmp.
struct UriCase {
  const char* uri;
  const char* path;  // nullptr: not a local location
};

class ResourceUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(ResourceUri, ResolvesToAPrivateCopy) {
  const UriCase& c = GetParam();
  char* path = Varnak_parseFmuResourcePath(c.uri);
  if (c.path == nullptr) {
    EXPECT_EQ(nullptr, path) << c.uri << " gave " << (path ? path : "");
  } else {
    ASSERT_NE(nullptr, path) << c.uri;
    EXPECT_STREQ(c.path, path) << c.uri;
    EXPECT_NE(c.uri, path);  // a copy, not a pointer into the argument
  }
  // The caller owns the result. free accepts null, so one call serves both branches.
  free(path);
}

// Expected paths show the order of the rules: "file:/d:/units/res/" loses the slash before the
// drive letter and the trailing one, giving "d:/units/res", while "C:/" and "/" keep theirs
// because nothing would be left of the root. An encoded NUL must be refused, since it would cut
// the C string short.
const UriCase kCases[] = {
    // the spellings of one directory
    {"file:///tmp/unit/resources", "/tmp/unit/resources"},
    {"file:/tmp/unit/resources", "/tmp/unit/resources"},
    {"file://localhost/tmp/unit/resources", "/tmp/unit/resources"},
    {"FILE://LocalHost/tmp/unit/resources", "/tmp/unit/resources"},
    {"File:///tmp/unit/resources/", "/tmp/unit/resources"},
    {"file:/tmp/unit/resources//", "/tmp/unit/resources"},
    {"file:////tmp/unit/resources", "/tmp/unit/resources"},
    // percent-encoding
    {"file:///tmp/my%20unit/resources", "/tmp/my unit/resources"},
    {"file:///tmp/%C3%A9t%c3%a9", "/tmp/\xC3\xA9t\xC3\xA9"},
    {"file:///tmp/100%25", "/tmp/100%"},
    // a drive letter loses the slash before it; any other colon keeps it
    {"file:///C:/units/res", "C:/units/res"},
    {"file:/d:/units/res/", "d:/units/res"},
    {"file:///C:/", "C:/"},
    {"file:///a:b/c", "/a:b/c"},
    {"file:///tmp/x:y", "/tmp/x:y"},
    {"file:///", "/"},
    // not a local directory
    {"http://example.com/res", nullptr},
    {"fil:/tmp", nullptr},
    {"file://otherhost/tmp/res", nullptr},
    {"file://localhost", nullptr},
    {"file://", nullptr},
    {"file:", nullptr},
    {"file:///tmp/bad%2", nullptr},
    {"file:///tmp/bad%zz", nullptr},
    {"file:///tmp/nul%00byte", nullptr},
    {"", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Locations, ResourceUri, ::testing::ValuesIn(kCases));

TEST(ResourceUriEdges, NullAndLocationsLongerThanAnyPathLimit) {
  EXPECT_EQ(nullptr, Varnak_parseFmuResourcePath(nullptr));
  // Each pass adds 15 characters, so the loop stops at 4 + 334 * 15 = 5014; decoding the 334
  // escapes leaves 4346, still above the usual Linux PATH_MAX of 4096.
  std::string longPath = "/tmp";
  while (longPath.size() < 5000) longPath += "/segment%20name";
  // The joined string dies at the end of this statement, so the result has to be a copy to be
  // compared below.
  char* path = Varnak_parseFmuResourcePath(("file://" + longPath).c_str());
  ASSERT_NE(nullptr, path);
  std::string expected = longPath;
  for (size_t at; (at = expected.find("%20")) != std::string::npos;) expected.replace(at, 3, " ");
  EXPECT_EQ(expected, path);
  free(path);
}

// ---- URIs of model code -----------------------------------------------------

std::string g_message;
// Kept as a list so that tests can check how many warnings a call gave, not just the last text.
std::vector<std::string> g_warnings;

// Texts longer than 2047 characters are cut; vsnprintf still terminates them. The caller keeps the
// duty to call va_end.
std::string format(const char* f, va_list args) {
  char buffer[2048];
  vsnprintf(buffer, sizeof buffer, f, args);
  return buffer;
}
// Does not return: control goes to the recovery point in td->qrl_jumper, which must be set. The
// text is left in a global because the jump discards this frame.
void capturingAssert(THREAD_DATA* td, FILE_INFO, const char* f, ...) {
  va_list args;
  va_start(args, f);
  g_message = format(f, args);
  // Has to precede the jump, as nothing after longjmp runs.
  va_end(args);
  longjmp(*td->qrl_jumper, 1);
}
// Returns normally, so the resolver carries on to its fallback result.
void capturingWarning(FILE_INFO, const char* f, ...) {
  va_list args;
  va_start(args, f);
  g_warnings.push_back(format(f, args));
  va_end(args);
}

class ModelUris : public ::testing::Test {
 protected:
  THREAD_DATA td{};
  std::string root;
  // One header word and four slots. A member rather than a local, so the registered map outlives
  // SetUp.
  uint64_t map[1 + 4]{};
  vnk_assert_t savedAssert{};
  vnk_assert_warning_t savedWarning{};

  void SetUp() override {
    qrl_init_nogc();
    // mkdtemp writes the generated name over the Xs, so this must be a writable array.
    char tmpl[] = "/tmp/resource_uri_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    char real[VNK_PATH_MAX];
    // Results are compared with paths built on root, and the resolver returns canonical ones; a
    // symbolic link in /tmp would otherwise break the comparison.
    ASSERT_NE(nullptr, realpath(tmpl, real));
    root = real;
    mkdir((root + "/alpha").c_str(), 0700);
    mkdir((root + "/alpha/Sub").c_str(), 0700);
    mkdir((root + "/res").c_str(), 0700);
    touch(root + "/alpha/data.txt");
    touch(root + "/outside.txt");
    // two pairs sorted by name: "Alpha" -> root/alpha, "Empty" -> ""
    map[0] = VNK_STRUCTHDR(4, VNK_ARRAY_CTOR);
    // Keys and values alternate from the word after the header: slot 0 is a name, slot 1 its
    // directory.
    void** slots = reinterpret_cast<void**>(&map[1]);
    slots[0] = corvel_string_from_c("Alpha");
    slots[1] = corvel_string_from_c((root + "/alpha").c_str());
    slots[2] = corvel_string_from_c("Empty");
    // A registered class without a directory, expected to fail like an unknown one.
    slots[3] = qrl_emptystring;
    Varnak_updateUriMapping(&td, VNK_TAGPTR(map));
    savedAssert = vnk_assert;
    savedWarning = vnk_assert_warning;
    vnk_assert = capturingAssert;
    vnk_assert_warning = capturingWarning;
    g_message.clear();
    g_warnings.clear();
  }
  void TearDown() override {
    // The hooks are process-wide, so they go back before the clean-up, whose assertion may end
    // this function early.
    vnk_assert = savedAssert;
    vnk_assert_warning = savedWarning;
    std::string cmd = "rm -rf '" + root + "'";
    ASSERT_EQ(0, system(cmd.c_str()));
  }
  // A failed assertion here returns from touch alone, not from its caller.
  static void touch(const std::string& path) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
  }
};

// Holds the result outside resolve(), so no string with a destructor lives in the frame the jump
// lands in. The uri and resources pointers are borrowed and must outlive the call.
struct Resolve {
  THREAD_DATA* td;
  const char* uri;
  const char* resources;
  std::string result;
};

// 1 when the resolver raised an assertion. C-style frame around the jump.
int resolve(Resolve* r) {
  jmp_buf here;
  r->td->qrl_jumper = &here;
  volatile int raised = 0;
  if (setjmp(here) == 0) {
    void* boxed = Varnak_uriToFilename_impl(r->td, corvel_string_from_c(r->uri), r->resources);
    r->result = VNK_STRINGDATA(boxed);
  } else {
    raised = 1;
  }
  // The buffer belongs to this frame; leaving its address behind would let a later assertion jump
  // into a dead one.
  r->td->qrl_jumper = nullptr;
  return raised;
}

TEST_F(ModelUris, ClassUrisResolveThroughTheMap) {
  Resolve r{&td, "corvel://Alpha/data.txt", nullptr, ""};
  ASSERT_EQ(0, resolve(&r)) << g_message;
  EXPECT_EQ(root + "/alpha/data.txt", r.result);

  Resolve sub{&td, "CORVEL://Alpha.Sub/new.txt", nullptr, ""};
  ASSERT_EQ(0, resolve(&sub)) << g_message;
  EXPECT_EQ(root + "/alpha/Sub/new.txt", sub.result);

  // Sub exists below alpha but Missing does not: the unmatched part of the class name is dropped
  // without a warning.
  Resolve dirOnly{&td, "corvel://Alpha.Sub.Missing/", nullptr, ""};
  ASSERT_EQ(0, resolve(&dirOnly)) << g_message;
  EXPECT_EQ(root + "/alpha/Sub/", dirOnly.result);
  EXPECT_TRUE(g_warnings.empty());
}

TEST_F(ModelUris, MalformedAndUnknownUrisRaise) {
  struct {
    const char* uri;
    std::string expected;
  } cases[] = {
      {"corvel://", "Malformed URI (couldn't get a class name): corvel://"},
      {"corvel://Missing/x", "Failed to lookup URI (is the package loaded?) corvel://Missing/x"},
      {"corvel://Empty/x", "Failed to lookup URI (is the package loaded?) corvel://Empty/x"},
      {"corvel://Alpha..Sub/x", "Malformed URI (double dot in class name): corvel://Alpha..Sub/x"},
      {"ftp://host/file", "Unknown URI schema: ftp://host/file"},
  };
  for (const auto& c : cases) {
    Resolve r{&td, c.uri, nullptr, ""};
    // Must stop on failure, or g_message would still hold the text of the previous case.
    ASSERT_EQ(1, resolve(&r)) << c.uri;
    EXPECT_EQ(c.expected, g_message);
  }
}

TEST_F(ModelUris, PlainAndFilePaths) {
  char cwd[VNK_PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  Resolve relative{&td, "no/such/file.txt", nullptr, ""};
  ASSERT_EQ(0, resolve(&relative));
  EXPECT_EQ(std::string(cwd) + "/no/such/file.txt", relative.result);

  // The "/./" tells the two texts apart: the warning quotes the path as given, the result has it
  // removed.
  std::string outside = root + "/./outside.txt";
  std::string res = root + "/res";
  Resolve copyMissing{&td, outside.c_str(), res.c_str(), ""};
  ASSERT_EQ(0, resolve(&copyMissing));
  EXPECT_EQ(root + "/outside.txt", copyMissing.result);  // canonical
  ASSERT_EQ(1u, g_warnings.size());
  EXPECT_EQ("Returning path (" + outside +
                ") not in the resources directory. The FMU might not work as expected if you send it to a "
                "different system",
            g_warnings[0]);

  std::string fileUri = "file://" + root + "/alpha/data.txt";
  Resolve file{&td, fileUri.c_str(), nullptr, ""};
  ASSERT_EQ(0, resolve(&file));
  EXPECT_EQ(root + "/alpha/data.txt", file.result);

  // a relative path that exists in the resources directory is taken from there
  touch(res + "/inside.txt");
  Resolve inside{&td, "inside.txt", res.c_str(), ""};
  ASSERT_EQ(0, resolve(&inside));
  EXPECT_EQ(res + "/inside.txt", inside.result);
}

TEST_F(ModelUris, PathsBeyondTheLimitWarnAndFallBack) {
  // Too long a model URI gives a warning and an empty result, not an assertion; the plain path
  // below comes back unchanged instead.
  std::string deep = "corvel://Alpha/" + std::string(300, 'x');
  Resolve r{&td, deep.c_str(), nullptr, ""};
  ASSERT_EQ(0, resolve(&r));
  EXPECT_EQ("", r.result);
  ASSERT_EQ(1u, g_warnings.size());
  EXPECT_EQ(0u, g_warnings[0].find("Path longer than PATH_MAX: "));

  // Without this the count below would include the first call's warning.
  g_warnings.clear();
  std::string longRelative(300, 'y');
  Resolve plain{&td, longRelative.c_str(), nullptr, ""};
  ASSERT_EQ(0, resolve(&plain));
  EXPECT_EQ(longRelative, plain.result);
  ASSERT_EQ(1u, g_warnings.size());
  EXPECT_NE(std::string::npos, g_warnings[0].find(", returning " + longRelative));
}

}  // namespace

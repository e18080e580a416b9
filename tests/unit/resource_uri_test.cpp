// The FMI resource location turned into the unit's resources directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "util/vnk_uri.h"

namespace {

struct UriCase {
  const char* uri;
  const char* path; // nullptr: not a local location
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
    EXPECT_NE(c.uri, path); // a copy, not a pointer into the argument
  }
  free(path);
}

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
  std::string longPath = "/tmp";
  while (longPath.size() < 5000) longPath += "/segment%20name";
  char* path = Varnak_parseFmuResourcePath(("file://" + longPath).c_str());
  ASSERT_NE(nullptr, path);
  std::string expected = longPath;
  for (size_t at; (at = expected.find("%20")) != std::string::npos;) expected.replace(at, 3, " ");
  EXPECT_EQ(expected, path);
  free(path);
}

} // namespace

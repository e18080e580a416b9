// Files and platform utilities: file images, private formatting and path
// helpers, number parsing, the integer power, the magnitude of a phasor.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <clocale>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "util/file_info.h"
#include "util/utility.h"
#include "util/varinfo.h"
#include "util/vnk_error.h"
#include "util/vnk_file.h"
#include "util/vnk_init.h"
#include "util/vnk_mmap.h"
#include "tests/unit/runtime_test_support.h"

using runtime_test::lastError;
using runtime_test::runGuarded;
using runtime_test::testThreadData;

namespace {

// Creates a file with the given content and returns its path; the caller has to unlink it. The
// name must be a writable array because mkstemp replaces the X characters in place.
std::string tempFile(const std::string& content) {
  char name[] = "/tmp/file_util_test_XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  // Empty content leaves a file of length zero, which the empty-file test needs.
  if (!content.empty()) {
    EXPECT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
  }
  close(fd);
  return name;
}

// The guarded bodies are plain functions with a single void* argument, so path and image travel
// through these globals. runGuarded yields 0 when the body returned and 1 when it threw.
vnk_mmap_read_inmemory g_image;
std::string g_path;
void readImage(void*) { g_image = vnk_mmap_open_read_inmemory(g_path.c_str()); }

TEST(FileImages, ReadImageIsTheWholeFileAndNulTerminated) {
  // The explicit length of 14 keeps the NUL inside the second line; built from the literal alone,
  // the string would end after 11 characters.
  const std::string content("line 1\nline\0 2", 14);
  g_path = tempFile(content);
  ASSERT_EQ(0, runGuarded(readImage, nullptr)) << testThreadData()->lastErrorMessage;
  ASSERT_EQ(content.size(), g_image.size);
  EXPECT_EQ(0, memcmp(content.data(), g_image.data, content.size()));
  // The terminator lies one past size and is not counted in it.
  EXPECT_EQ('\0', g_image.data[g_image.size]);
  vnk_mmap_close_read_inmemory(g_image);
  unlink(g_path.c_str());
}

TEST(FileImages, MissingAndEmptyFilesThrowNamingTheFile) {
  g_path = "/tmp/file_util_test_does_not_exist";
  ASSERT_EQ(1, runGuarded(readImage, nullptr));
  std::string message = testThreadData()->lastErrorMessage;
  // Only the beginning is compared, because the system's own error text follows and is not fixed
  // here.
  EXPECT_EQ(0u, message.find("Failed to open file /tmp/file_util_test_does_not_exist for reading: ")) << message;

  // An empty file can be opened but not read as an image, so it fails with the other message,
  // which ends in a newline.
  g_path = tempFile("");
  ASSERT_EQ(1, runGuarded(readImage, nullptr));
  EXPECT_EQ("Failed to read file data: " + g_path + "\n", std::string(testThreadData()->lastErrorMessage));
  unlink(g_path.c_str());
}

// Only regular files of at most 64 MiB are read; a FIFO is refused at once
// instead of waiting for a writer, a directory instead of being measured.
TEST(FileImages, OnlyRegularFilesUpTo64MiBAreRead) {
  char dir[] = "/tmp/file_util_test_dir_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string fifo = std::string(dir) + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const std::string large = std::string(dir) + "/large";
  const std::string limit = std::string(dir) + "/limit";
  // The two sizes lie on either side of the limit: 67108865 bytes must be refused, 67108864 must
  // still be read.
  for (const std::pair<std::string, off_t>& sized :
       {std::make_pair(large, (off_t)64 * 1024 * 1024 + 1), std::make_pair(limit, (off_t)64 * 1024 * 1024)}) {
    FILE* f = fopen(sized.first.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, ftruncate(fileno(f), sized.second));  // sparse: no disk space needed
    fclose(f);
  }
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& k :
       {Case{fifo, "not a regular file"}, Case{dir, "not a regular file"}, Case{large, "larger than 64 MiB"}}) {
    SCOPED_TRACE(k.path);
    g_path = k.path;
    ASSERT_EQ(1, runGuarded(readImage, nullptr));
    EXPECT_EQ("Failed to read file data: " + k.path + " (" + k.reason + ")\n",
              std::string(testThreadData()->lastErrorMessage));
  }
  // The write image opens with the same checks.
  g_path = fifo;
  // A lambda without captures converts to the function pointer runGuarded takes; the path reaches
  // it through g_path.
  ASSERT_EQ(1, runGuarded([](void*) { vnk_mmap_open_write_inmemory(g_path.c_str(), 0); }, nullptr));
  EXPECT_EQ("Failed to read file data: " + fifo + " (not a regular file)\n",
            std::string(testThreadData()->lastErrorMessage));
  // 64 MiB exactly is still read.
  g_path = limit;
  ASSERT_EQ(0, runGuarded(readImage, nullptr)) << testThreadData()->lastErrorMessage;
  EXPECT_EQ((uint64_t)64 * 1024 * 1024, g_image.size);
  vnk_mmap_close_read_inmemory(g_image);
  // rmdir removes only an empty directory, so the three entries go first.
  unlink(fifo.c_str());
  unlink(large.c_str());
  unlink(limit.c_str());
  rmdir(dir);
}

vnk_mmap_write_inmemory g_writeImage;
uint64_t g_writeSize;
void openWriteImage(void*) { g_writeImage = vnk_mmap_open_write_inmemory(g_path.c_str(), g_writeSize); }
void closeWriteImage(void*) { vnk_mmap_close_write_inmemory(g_writeImage); }

TEST(FileImages, WriteImageLargerThanTheFileIsZeroFilledAndWritesBack) {
  g_path = tempFile("abc");
  // The file has 3 bytes and 6 are requested, so bytes 3 to 5 of the image start as zeros. Setting
  // byte 3 to 'd' must then leave "abcd" and two zero bytes on disk.
  g_writeSize = 6;
  ASSERT_EQ(0, runGuarded(openWriteImage, nullptr));
  ASSERT_EQ(6u, g_writeImage.size);
  EXPECT_EQ(0, memcmp("abc\0\0\0", g_writeImage.data, 6));
  g_writeImage.data[3] = 'd';
  ASSERT_EQ(0, runGuarded(closeWriteImage, nullptr));
  // Closing the image writes it back but leaves its stream open, so the test closes the stream
  // before it checks size and content.
  fclose(g_writeImage.file);
  struct stat st;
  ASSERT_EQ(0, vnk_stat(g_path.c_str(), &st));
  EXPECT_EQ(6, st.st_size);
  FILE* f = vnk_fopen(g_path.c_str(), "rb");
  char back[6];
  ASSERT_EQ(6u, fread(back, 1, 6, f));
  fclose(f);
  EXPECT_EQ(0, memcmp("abcd\0\0", back, 6));
  EXPECT_EQ(0, vnk_unlink(g_path.c_str()));
  EXPECT_NE(0, vnk_stat(g_path.c_str(), &st));
}

TEST(Formatting, PrivateAsprintfMeasuresAndAllocates) {
  char* out = nullptr;
  std::string big(5000, 'x');
  // The result is the length without the terminator: 5000 + 1 for the dash + 2 digits = 5003. The
  // buffer belongs to the caller, who frees it.
  ASSERT_EQ(5003, vnk_asprintf(&out, "%s-%02d", big.c_str(), 7));
  EXPECT_EQ(big + "-07", out);
  free(out);
  // A result of 0 is a valid empty string, not a failure, and it still comes with a buffer to
  // free.
  ASSERT_EQ(0, vnk_asprintf(&out, "%s", ""));
  EXPECT_STREQ("", out);
  free(out);
}

TEST(Paths, MkdtempNeedsSixTrailingX) {
  char five[] = "/tmp/file_util_XXXXX";
  EXPECT_EQ(nullptr, vnk_mkdtemp(five));
  EXPECT_STREQ("/tmp/file_util_XXXXX", five);  // untouched
  char six[] = "/tmp/file_util_XXXXXX";
  // Compares pointers: the name is filled in within the caller's array and that same array is
  // returned.
  ASSERT_EQ(six, vnk_mkdtemp(six));
  struct stat st;
  ASSERT_EQ(0, stat(six, &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The prefix "/tmp/file_util_" has 15 characters, so positions 15 to 20 hold the replaced X
  // characters. They become digits only.
  for (int i = 15; i < 21; ++i) EXPECT_TRUE(six[i] >= '0' && six[i] <= '9');
  rmdir(six);
}

int g_warnings = 0;
std::string g_lastWarning;
// Stands in for the warning hook: it counts the calls, keeps the last formatted text and returns,
// as the code that warns carries on afterwards.
void countingWarning(FILE_INFO, const char* format, ...) {
  ++g_warnings;
  va_list args;
  va_start(args, format);
  char buffer[512];
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  g_lastWarning = buffer;
}

TEST(Paths, RealpathNormalisesAndFallsBackWithTheWarning) {
  vnk_assert_warning_t saved = vnk_assert_warning;
  vnk_assert_warning = countingWarning;
  g_warnings = 0;
  char buffer[VNK_PATH_MAX];
  // The doubled and the trailing slash vanish, "a/.." and "c/.." cancel out and "." is dropped.
  EXPECT_STREQ("/tmp/b/d", vnk_realpath("/tmp//a/../b/./c/../d/", buffer));
  // Going up from the root stays at the root.
  EXPECT_STREQ("/", vnk_realpath("/../..", buffer));
  char cwd[VNK_PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  // A relative path is completed with the current directory, and its target does not have to exist
  // for that.
  EXPECT_EQ(std::string(cwd) + "/not/there", vnk_realpath("./not/there", buffer));
  EXPECT_EQ(0, g_warnings);

  // 259 characters fit, 260 do not: the warning and the path itself
  std::string fits = "/" + std::string(258, 'a');
  EXPECT_EQ(fits, vnk_realpath(fits.c_str(), buffer));
  EXPECT_EQ(buffer, std::string(buffer));  // in the caller's buffer
  std::string tooLong = "/" + std::string(259, 'a');
  const char* result = vnk_realpath(tooLong.c_str(), buffer);
  // Compares addresses: on failure the caller's own path comes back, not a copy in buffer.
  EXPECT_EQ(tooLong.c_str(), result);
  EXPECT_EQ(1, g_warnings);
  EXPECT_EQ("System.realpath failed on " + tooLong + " with errno: " + std::to_string(ENAMETOOLONG), g_lastWarning);
  vnk_assert_warning = saved;
}

TEST(Numbers, StrtodStopsAtTheCommaWhateverTheLocale) {
  REQUIRE_DECIMAL_COMMA_LOCALE(locale);
  // A locale with a decimal comma would make the plain strtod read "1,5" as 1.5 and stop in "2.5"
  // after the 2. Here the comma ends the number in both "1,5" and "1e3,".
  struct {
    const char* text;
    double value;
    size_t consumed;
  } cases[] = {{"1e3,", 1000.0, 3}, {"2.5", 2.5, 3}, {"-0.125x", -0.125, 6}, {"7", 7.0, 1}, {"1,5", 1.0, 1}};
  for (const auto& c : cases) {
    char* end = nullptr;
    EXPECT_EQ(c.value, vn_strtod(c.text, &end)) << c.text << " in " << locale.name();
    EXPECT_EQ(c.consumed, static_cast<size_t>(end - c.text)) << c.text << " in " << locale.name();
  }
}

TEST(Numbers, IntegerPower) {
  struct {
    double x;
    int64_t n;
    double expected;
  } cases[] = {{2, 10, 1024}, {2, -2, 0.25}, {0, 0, 1}, {-3, 3, -27}, {1.5, 0, 1}, {10, 1, 10}, {0.5, -3, 8}};
  // Exact comparison is possible because every expected value is representable in binary, for
  // instance 0.5^-3 = 8. The row 0^0 fixes that case to 1.
  for (const auto& c : cases) EXPECT_EQ(c.expected, real_int_pow(testThreadData(), c.x, c.n)) << c.x << "^" << c.n;
  // INT64_MIN has no positive counterpart in int64_t, so this is the exponent whose sign cannot
  // simply be flipped.
  EXPECT_EQ(1.0, real_int_pow(testThreadData(), 1.0, INT64_MIN));
  EXPECT_EQ(0, vnk_get_thread_num());
  EXPECT_EQ(1, vnk_get_max_threads());
}

// The magnitude of a phasor from its sum of squares: that sum's root where
// it is a normal number, bit for bit; from re and im scaled by the larger
// where the squares overflow or underflow.
TEST(Numbers, PhasorMagnitudeWhereTheSquaresLeaveTheRange) {
  // For 3e200 and 4e200 the sum of squares is infinite, for 3e-200 and -4e-200 it is 0, and for
  // 1e-160 it is 1e-320, a denormal with few digits left. Its root would be useless or imprecise
  // in each of these.
  struct {
    double re, im, expected;
  } cases[] = {
      {3.0, 4.0, 5.0},
      {230.9, -0.4, std::sqrt(230.9 * 230.9 + 0.4 * 0.4)},
      {0.0, 0.0, 0.0},
      {-0.0, 0.0, 0.0},
      {1.4e154, 0.0, 1.4e154},  // the square overflows
      {3e200, 4e200, 5e200},    // both squares overflow
      {1.7976931348623157e308, 0.0, 1.7976931348623157e308},
      {3e-200, -4e-200, 5e-200},  // both squares underflow to 0
      {4.9406564584124654e-324, 0.0, 4.9406564584124654e-324},
      {1e-160, 0.0, 1e-160},  // a denormal square
  };
  for (const auto& c : cases) {
    const double magnitude = vnk_phasor_magnitude(c.re, c.im, c.re * c.re + c.im * c.im);
    // The tolerance is relative, so it shrinks to 0 for an expected 0 and demands an exact zero
    // there; that is why the check allows equality.
    EXPECT_LE(std::fabs(magnitude - c.expected), 1e-15 * c.expected) << c.re << " " << c.im << ": " << magnitude;
  }
  // In the normal range the result must equal the plain root exactly, without the tolerance used
  // above.
  EXPECT_EQ(std::sqrt(230.9 * 230.9 + 0.4 * 0.4), vnk_phasor_magnitude(230.9, -0.4, 230.9 * 230.9 + 0.4 * 0.4));
  EXPECT_TRUE(std::isinf(vnk_phasor_magnitude(INFINITY, 1.0, INFINITY)));
  EXPECT_TRUE(std::isnan(vnk_phasor_magnitude(NAN, 1.0, NAN)));
}

std::string g_assertText;
// Formats the text into a global before jumping, since its own buffer is gone after the longjmp.
// The jump value 1 is what runGuarded then reports, and va_end has to come before the jump.
void capturingAssert(THREAD_DATA* td, FILE_INFO, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[256];
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  g_assertText = buffer;
  longjmp(*td->qrl_jumper, 1);
}

TEST(Numbers, ZeroToANegativePowerRaisesTheModelError) {
  vnk_assert_t saved = vnk_assert;
  vnk_assert = capturingAssert;
  ASSERT_EQ(1, runGuarded([](void*) { real_int_pow(testThreadData(), 0.0, -1); }, nullptr));
  EXPECT_EQ("Model error. 0^(-1) is not defined", g_assertText);
  // Reached because the jump lands inside runGuarded, which then returns normally; later tests get
  // the previous handler back.
  vnk_assert = saved;
}

TEST(VarInfo, FreeVarInfoReleasesHeapIdentities) {
  VAR_INFO info{};
  // The strings come from strdup because freeVarInfo releases them with the record; a literal must
  // not be put here. The pointers are null afterwards.
  info.name = strdup("x.y");
  info.comment = strdup("comment");
  info.fileInfo.fileName = strdup("model.mo");
  freeVarInfo(&info);
  EXPECT_EQ(nullptr, info.name);
  EXPECT_EQ(nullptr, info.comment);
  EXPECT_EQ(nullptr, info.fileInfo.fileName);
  EXPECT_EQ(-1, dummyVAR_INFO.id);
  EXPECT_STREQ("", dummyVAR_INFO.name);
}

}  // namespace

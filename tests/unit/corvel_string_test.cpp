// Boxed strings: layout, shared constants, conversions, format directives,
// concatenation, escaping and the pool printf variants.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "runtime_test_support.h"
#include "util/corvel_string.h"
#include "util/memory_pool.h"

namespace {

using namespace runtime_test;

// Builds the std::string from pointer plus stored length, so an embedded NUL survives and the copy
// stays valid after the pool is freed.
std::string text(corvel_string s) { return std::string(corvel_string_chars(s), corvel_string_length(s)); }

corvel_string boxed(const char* c) { return corvel_string_from_c(c); }

// The pool is freed on both sides of each test, so none starts with blocks left by another, and a
// boxed string must not be kept from one test to the next.
class CorvelString : public ::testing::Test {
 protected:
  void SetUp() override { free_memory_pool(); }
  void TearDown() override { free_memory_pool(); }
};

TEST_F(CorvelString, LayoutOfAllocatedStrings) {
  struct Case {
    int length;
    // Eight header bytes plus the characters plus a terminator, rounded up to a multiple of 8.
    // Length 7 needs 8 + 7 + 1 = 16 and fits exactly, while length 8 needs 17 and takes 24.
    uint64_t blockBytes;
  } cases[] = {{1, 16}, {7, 16}, {8, 24}, {15, 24}, {16, 32}};
  for (const Case& c : cases) {
    // Has to come before memory_pools->used is read, since SetUp and the end of each pass free the
    // pool.
    pool_init();
    uint64_t before = memory_pools->used;
    corvel_string s = alloc_corvel_string(c.length);
    EXPECT_EQ(memory_pools->used - before, c.blockBytes) << c.length;
    // The low three bits of a boxed pointer carry the tag 3, so the block itself starts at s - 3.
    EXPECT_EQ(((uintptr_t)s) & 7, 3u);
    // The length is stored with 8 added, shifted left by 3, with 5 in the low bits. For length 1
    // that is (9 << 3) | 5 = 77.
    EXPECT_EQ(VNK_GETHDR(s), (((uint64_t)c.length + 8) << 3) | 5);
    EXPECT_EQ(corvel_string_length(s), (size_t)c.length);
    EXPECT_EQ(corvel_string_chars(s)[0], '\0');
    // Undoing the tag and skipping the 8-byte header gives -3 + 8 = 5, so the characters begin 5
    // bytes past the tagged pointer.
    EXPECT_EQ((char*)s + 5, corvel_string_chars(s));
    free_memory_pool();
  }
  // A pointer comparison: length zero yields the shared empty string itself, not a new block.
  EXPECT_EQ(alloc_corvel_string(0), qrl_emptystring);
}

TEST_F(CorvelString, SharedConstants) {
  EXPECT_EQ(VNK_GETHDR(qrl_emptystring), 69u);
  EXPECT_EQ(corvel_string_chars(qrl_emptystring)[0], '\0');
  // Slot 0 is null, so the loop starts at 1 and code that indexes this table by byte value has to
  // handle zero separately.
  EXPECT_EQ(qrl_strings_len1[0], nullptr);
  for (int c = 1; c < 256; ++c) {
    corvel_string s = qrl_strings_len1[c];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(VNK_GETHDR(s), 77u);
    // Without the unsigned cast, bytes from 128 up would compare as negative numbers where char is
    // signed.
    EXPECT_EQ((unsigned char)corvel_string_chars(s)[0], c);
    EXPECT_EQ(corvel_string_chars(s)[1], '\0');
  }
  EXPECT_EQ(text(qrl_strings_boolString[0]), "false");
  EXPECT_EQ(text(qrl_strings_boolString[1]), "true");
  EXPECT_EQ(text(qrl_string_uninitialized), "$#*VNK_UNINITIALIZED*#$");
}

TEST_F(CorvelString, GeneratedLiteralsAndArrays) {
  // The length is written by hand and excludes the terminator, so it must be changed together with
  // the text.
  static const VNK_DEFSTRINGLIT(lit_complex, 7, "Complex");
  static const VNK_DEFSTRINGLIT(lit_dir, 4, "/lib");
  static VNK_DEFSTRUCTLIT_TYPE(2)
      pairs = {VNK_STRUCTHDR(2, VNK_ARRAY_CTOR), {VNK_REFSTRINGLIT(lit_complex), VNK_REFSTRINGLIT(lit_dir)}};
  corvel_metatype array = VNK_REFSTRUCTLIT(pairs);
  // The slot count sits from bit 10 up and the constructor index from bit 2: 2048 + 1020 = 3068
  // for two slots and constructor 255.
  EXPECT_EQ(VNK_GETHDR(array), (2u << 10) + (255u << 2));
  EXPECT_EQ(VNK_HDRSLOTS(VNK_GETHDR(array)), 2u);
  EXPECT_EQ(VNK_HDRCTOR(VNK_GETHDR(array)), 255);
  EXPECT_EQ(text(VNK_STRUCTDATA(array)[0]), "Complex");
  EXPECT_EQ(text(VNK_STRUCTDATA(array)[1]), "/lib");
}

TEST_F(CorvelString, ValueConversions) {
  // The second argument is the minimum width and the third selects left justification, which puts
  // the padding after the digits.
  EXPECT_EQ(text(corvel_integer_to_corvel_string(42, 5, 1)), "42   ");
  EXPECT_EQ(text(corvel_integer_to_corvel_string(42, 5, 0)), "   42");
  EXPECT_EQ(text(corvel_integer_to_corvel_string(-9000000000LL, 0, 0)), "-9000000000");
  // For reals the significant digits come first, then the width, then the justification flag. In
  // the next check 3 digits give "0.333", padded on the left to 8 characters.
  EXPECT_EQ(text(corvel_real_to_corvel_string(0.1, 6, 0, 1)), "0.1");
  EXPECT_EQ(text(corvel_real_to_corvel_string(1.0 / 3.0, 3, 8, 0)), "   0.333");
  EXPECT_EQ(text(corvel_boolean_to_corvel_string(1, 0, 0)), "true");
  EXPECT_EQ(text(corvel_boolean_to_corvel_string(0, 0, 0)), "false");
  EXPECT_EQ(text(corvel_boolean_to_corvel_string(1, 6, 1)), "true  ");
  const char* names[] = {"low", "high"};
  // Enumeration values count from 1, so 2 selects names[1].
  EXPECT_EQ(text(enum_to_corvel_string(2, names, 6, 0)), "  high");
  // an allocating producer never hands out the shared one-character strings
  corvel_string one = corvel_integer_to_corvel_string(7, 0, 0);
  EXPECT_EQ(text(one), "7");
  EXPECT_NE(one, qrl_strings_len1[(unsigned char)'7']);
}

struct DirectiveCase {
  const char* format;
  const char* directive;
};

// A directive arrives without its percent sign. The conversion adds it and puts an l before
// integer conversions such as d, i and x, whereas c and the floating-point ones get no modifier.
TEST_F(CorvelString, FormatDirectives) {
  const DirectiveCase cases[] = {{"-10.3f", "%-10.3f"},   {"d", "%ld"},   {"5x", "%5lx"}, {"g", "%g"},
                                 {"+#08.2e", "%+#08.2e"}, {" i", "% li"}, {"c", "%c"}};
  for (const DirectiveCase& c : cases) {
    EXPECT_EQ(text(corvel_string_format_to_c_string_format(boxed(c.format))), c.directive) << c.format;
  }
  EXPECT_EQ(text(corvel_real_to_corvel_string_format(2.5, boxed("g"))), "2.5");
  EXPECT_EQ(text(corvel_real_to_corvel_string_format(2.5, boxed("8.3f"))), "   2.500");
  EXPECT_EQ(text(corvel_integer_to_corvel_string_format(255, boxed("x"))), "ff");
  EXPECT_EQ(text(corvel_integer_to_corvel_string_format(-12, boxed("5d"))), "  -12");
  // An integer is accepted with a floating-point conversion and printed as a real, but a real with
  // an integer conversion raises an error, as the badFormats table shows.
  EXPECT_EQ(text(corvel_integer_to_corvel_string_format(3, boxed(".1f"))), "3.0");
  EXPECT_EQ(text(corvel_integer_to_corvel_string_format(65, boxed("c"))), "A");
}

struct BadFormatCase {
  const char* name;
  void (*call)(void*);
  // A std::string rather than a C string because the empty_format message contains a NUL in the
  // middle.
  std::string message;
};

// built before the jump: nothing with a destructor lives in the jumping frame
const char* long_format() {
  // Static so that the returned pointer outlives the call. The 450 digits and the d make 451
  // characters, beyond the limit of 400 named in the error.
  static char buffer[452];
  memset(buffer, '1', 450);
  buffer[450] = 'd';
  buffer[451] = '\0';
  return buffer;
}

// The lambdas capture nothing, so they convert to plain function pointers, and their strings are
// boxed only when run_guarded makes the call, not while the table is being built.
BadFormatCase badFormats[] = {
    {"length_modifier", [](void*) { corvel_string_format_to_c_string_format(boxed("ld")); },
     "Length modifiers are not legal in Corvel format strings: ld"},
    {"trailing_data", [](void*) { corvel_string_format_to_c_string_format(boxed("f ")); },
     "Could not parse format string: trailing data after the format directive"},
    {"empty_format", [](void*) { corvel_string_format_to_c_string_format(qrl_emptystring); },
     std::string("Could not parse format string: invalid conversion specifier: ") + '\0' + " in "},
    {"star_width", [](void*) { corvel_string_format_to_c_string_format(boxed("*d")); },
     "Could not parse format string: invalid conversion specifier: * in *d"},
    {"real_with_integer_conversion", [](void*) { corvel_real_to_corvel_string_format(1.0, boxed("d")); },
     "Invalid conversion specifier for Real: d"},
    {"too_long", [](void*) { corvel_string_format_to_c_string_format(boxed(long_format())); },
     "Could not parse format string; ran out of buffer size (400): " + std::string(450, '1') + "d"},
};

class BadFormat : public ::testing::TestWithParam<BadFormatCase> {};

TEST_P(BadFormat, RaisesTheAssertion) {
  reset_log_state();
  free_memory_pool();
  THREAD_DATA* td = (THREAD_DATA*)calloc(1, sizeof(THREAD_DATA));
  td->errorStage = ERROR_STAGE_SIMULATION;
  THREAD_DATA* saved = qrl_get_thread_data();
  // The conversion functions take no thread data argument, so td is installed as the current one
  // for the error to be recorded there. The previous value is put back before the checks run.
  qrl_set_thread_data(td);
  testing::internal::CaptureStdout();
  Reached r = run_guarded(td, SET_ALL, GetParam().call, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  qrl_set_thread_data(saved);
  EXPECT_EQ(r, REACHED_SIMULATION);
  // the kept text stops at an embedded NUL, the printed line shows it
  const std::string& m = GetParam().message;
  // With no NUL, find returns npos and substr keeps the whole message. For empty_format the
  // expected text ends right after "specifier: ".
  EXPECT_EQ(std::string(td->lastErrorMessage), m.substr(0, m.find('\0')));
  EXPECT_EQ(out.substr(0, 30), "assert            | error   | ");
  free(td);
  free_memory_pool();
}

INSTANTIATE_TEST_SUITE_P(Table, BadFormat, ::testing::ValuesIn(badFormats),
                         [](const ::testing::TestParamInfo<BadFormatCase>& info) {
                           // The name becomes part of the test name, so entries need unique names
                           // made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(CorvelString, AppendAndCompare) {
  corvel_string abc = boxed("abc");
  // Compares pointers: when one side is empty, the other operand is returned as is, without a
  // copy.
  EXPECT_EQ(stringAppend(qrl_emptystring, abc), abc);
  EXPECT_EQ(stringAppend(abc, qrl_emptystring), abc);
  corvel_string joined = stringAppend(boxed("Model error: "), abc);
  EXPECT_EQ(text(joined), "Model error: abc");
  EXPECT_EQ(corvel_string_chars(joined)[corvel_string_length(joined)], '\0');
  // The result is exactly -1, 0 or 1, not just a sign, and a proper prefix such as the empty
  // string sorts first.
  EXPECT_EQ(qrl_stringCompare(abc, boxed("abd")), -1);
  EXPECT_EQ(qrl_stringCompare(abc, boxed("abc")), 0);
  EXPECT_EQ(qrl_stringCompare(boxed("b"), abc), 1);
  EXPECT_EQ(qrl_stringCompare(qrl_emptystring, abc), -1);
}

struct EscapeCase {
  const char* in;
  // Nonzero also escapes newline and carriage return. With zero they pass through raw, even when a
  // quote in the same text is escaped.
  int nl;
  const char* out;  // NULL: nothing to escape
};

TEST_F(CorvelString, Escaping) {
  const EscapeCase cases[] = {
      {"plain text", 1, NULL},
      {"", 1, NULL},
      {"say \"hi\"", 0, "say \\\"hi\\\""},
      {"a\\b", 0, "a\\\\b"},
      {"\a\b\v\f", 0, "\\a\\b\\v\\f"},
      {"l1\nl2\r\n", 1, "l1\\nl2\\r\\n"},
      {"l1\nl2\r\n", 0, NULL},
      {"q\"\r\n", 0, "q\\\"\r\n"},
  };
  for (const EscapeCase& c : cases) {
    int flag = 0;
    // Counts the characters after escaping, without the terminator, and sets flag only if
    // something needs a backslash. For a\b the input is 3 long and the count is 4.
    size_t length = vnk__escapedStringLength(c.in, c.nl, &flag);
    char* escaped = vnk__escapedString(c.in, c.nl);
    if (c.out == NULL) {
      EXPECT_EQ(escaped, nullptr) << c.in;
      EXPECT_EQ(flag, 0) << c.in;
      EXPECT_EQ(length, strlen(c.in));
    } else {
      ASSERT_NE(escaped, nullptr) << c.in;
      EXPECT_STREQ(escaped, c.out);
      EXPECT_EQ(flag, 1);
      EXPECT_EQ(length, strlen(c.out));  // the count matches what is written
    }
  }
}

TEST_F(CorvelString, PoolPrintf) {
  const char* out = NULL;
  const char* format = "no directives";
  EXPECT_EQ(GC_asprintf(&out, "%s", format), 13);
  EXPECT_STREQ(out, "no directives");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // A format without directives comes back as the caller's own pointer, so the result is not
  // always pool memory and shares the lifetime of the format.
  EXPECT_EQ(GC_asprintf(&out, format), 13);
#pragma GCC diagnostic pop
  EXPECT_EQ(out, format);  // returned itself, no copy
  uint64_t before = memory_pools->used;
  EXPECT_EQ(GC_asprintf(&out, "%s/Brackwell_info.json", "/tmp/res"), 28);
  EXPECT_STREQ(out, "/tmp/res/Brackwell_info.json");
  // The 28 characters plus a terminator make 29 bytes, which the pool rounds up to 32.
  EXPECT_EQ(memory_pools->used - before, 32u);
  EXPECT_STREQ(GC_sprintf("%d-%d", 1, 2), "1-2");
}

}  // namespace

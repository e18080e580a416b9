/* Boxed strings: shared constants, allocation from the region pool, value
 * conversions, format-string conversion, concatenation, escaping and the
 * allocating printf variants. */
#include "util/corvel_string.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "util/vnk_gc.h"

// Builds and converts strings held as an 8-byte header followed by NUL-terminated characters, and
// reached through a pointer offset by 3 from the block. New boxed strings come from
// alloc_corvel_string, which writes the header and leaves the characters to its caller; empty
// results share one constant block. Converters that take a format argument first turn it into a
// checked printf directive, then let format_new measure and print. The escaping and GC_ functions
// return plain C strings with no header. Results can share storage with constants or with
// arguments, so callers must treat them as immutable.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the constant string blocks are laid out little-endian");

/* ---- shared constants ------------------------------------------------------ */

/* The constants are byte arrays with the header written out, so that the
 * tagged pointers to them (block + 3) are constant expressions: they are
 * valid before any dynamic initialisation of other translation units runs. */
template <size_t BYTES>
struct StringBlock {
  // Eight-byte alignment leaves the low three address bits clear, so adding 3 only sets tag bits,
  // and the header can be read as one aligned uint64_t.
  alignas(8) char bytes[BYTES];
};

// N counts the terminating NUL, so the header gets N - 1 while all N bytes are copied. BYTES must
// be at least 8 + N: "false" has N = 6 and uses 14 of its 16 bytes.
template <size_t BYTES, size_t N>
static constexpr StringBlock<BYTES> make_block(const char (&text)[N]) {
  StringBlock<BYTES> block{};
  uint64_t header = VNK_STRINGHDR(N - 1);
  // Byte i receives header bits 8i to 8i+7, the order in which a little-endian load reassembles
  // them. A constant expression cannot store through a cast uint64_t pointer, hence the byte loop.
  for (int i = 0; i < 8; ++i) {
    block.bytes[i] = (char)((header >> (8 * i)) & 0xff);
  }
  for (size_t i = 0; i < N; ++i) {
    block.bytes[8 + i] = text[i];
  }
  return block;
}

struct Len1Blocks {
  StringBlock<16> entry[256];
};

static constexpr Len1Blocks make_len1_blocks() {
  Len1Blocks blocks{};
  // Entry 0 stays zeroed because a lone NUL character has no one-character string here; LEN1(0)
  // gives NULL to match. For the others, the value-initialised byte 9 serves as the terminator.
  for (int c = 1; c < 256; ++c) {
    blocks.entry[c].bytes[0] = (char)VNK_STRINGHDR(1); /* 0x4d, upper bytes 0 */
    blocks.entry[c].bytes[8] = (char)c;
  }
  return blocks;
}

static const StringBlock<16> VNK_STRINGLIT_0 = make_block<16>("");
static Len1Blocks VNK_STRINGLIT_1 = make_len1_blocks();
static StringBlock<16> VNK_STRINGLIT_BOOLSTRING_0 = make_block<16>("false");
static StringBlock<16> VNK_STRINGLIT_BOOLSTRING_1 = make_block<16>("true");
// The text has 23 characters, so header, text and NUL fill the 32 bytes exactly; a longer marker
// needs a larger block.
static StringBlock<32> VNK_STRINGLIT_UNINITIALIZED = make_block<32>("$#*VNK_UNINITIALIZED*#$");

#define LEN1(c) ((c) == 0 ? (corvel_string)NULL : (corvel_string)(VNK_STRINGLIT_1.entry[c].bytes + 3))
#define LEN1_4(b) LEN1(b), LEN1((b) + 1), LEN1((b) + 2), LEN1((b) + 3)
#define LEN1_16(b) LEN1_4(b), LEN1_4((b) + 4), LEN1_4((b) + 8), LEN1_4((b) + 12)
#define LEN1_64(b) LEN1_16(b), LEN1_16((b) + 16), LEN1_16((b) + 32), LEN1_16((b) + 48)

extern "C" {

corvel_string qrl_emptystring = (corvel_string)(VNK_STRINGLIT_0.bytes + 3);
// Indexed by unsigned character value. Slot 0 is NULL, so a caller must handle the NUL character
// before using the table.
corvel_string qrl_strings_len1[256] = {LEN1_64(0), LEN1_64(64), LEN1_64(128), LEN1_64(192)};
corvel_string qrl_strings_boolString[2] = {(corvel_string)(VNK_STRINGLIT_BOOLSTRING_0.bytes + 3),
                                           (corvel_string)(VNK_STRINGLIT_BOOLSTRING_1.bytes + 3)};
corvel_string qrl_string_uninitialized = (corvel_string)(VNK_STRINGLIT_UNINITIALIZED.bytes + 3);

/* ---- allocation -------------------------------------------------------------- */

corvel_string alloc_corvel_string(int length) {
  // Length 0 yields the shared constant, so a caller must not write characters into the result
  // without ruling out that case.
  if (length == 0) {
    return qrl_emptystring;
  }
  if (length < 0) {
    qrl_do_out_of_memory();
  }
  uint64_t bytes = VNK_STRING_BLOCK_BYTES(length);
  char* block = (char*)vnk_alloc_interface.alloc_pointerfree((size_t)bytes);
  if (block == NULL) {
    qrl_do_out_of_memory();
  }
  *(uint64_t*)block = VNK_STRINGHDR(length);
  // Only the first character is terminated, which makes the fresh string read as empty. The caller
  // must fill length characters and put the NUL at index length.
  block[8] = '\0';
  return VNK_TAGPTR(block);
}

corvel_string corvel_string_from_c(const char* text) {
  size_t length = strlen(text);
  if (length == 0) {
    return qrl_emptystring;
  }
  // The length is checked as size_t before the cast to int, which could otherwise turn a huge
  // value negative or truncate it.
  if (length > (size_t)INT32_MAX) {
    qrl_do_out_of_memory();
  }
  corvel_string s = alloc_corvel_string((int)length);
  memcpy(VNK_STRINGDATA(s), text, length + 1);
  return s;
}

corvel_string corvel_string_to_corvel_string(corvel_string s) { return s; }

/* Measure, allocate exactly, format. */
static corvel_string format_new(const char* format, ...) VNK_PRINTF(1, 2);
// Runs vsnprintf twice, first with no buffer to learn the length. Both a formatting error
// (negative n) and empty output give the shared empty string, so callers cannot tell them apart.
static corvel_string format_new(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass consumes args, so the printing pass needs its own copy, which has to be
  // ended on both exits.
  va_copy(again, args);
  int n = vsnprintf(NULL, 0, format, args);
  va_end(args);
  if (n <= 0) {
    va_end(again);
    return qrl_emptystring;
  }
  corvel_string s = alloc_corvel_string(n);
  vsnprintf(VNK_STRINGDATA(s), (size_t)n + 1, format, again);
  va_end(again);
  return s;
}

// minLength is a minimum: 42 with width 5 gives three spaces and 42, or 42 and three spaces when
// left-justified, and longer numbers are never cut. A negative minLength also left-justifies, as
// printf treats it as the - flag.
corvel_string corvel_integer_to_corvel_string(corvel_integer x, int minLength, corvel_boolean leftJustified) {
  return leftJustified ? format_new("%-*ld", minLength, (long)x) : format_new("%*ld", minLength, (long)x);
}

// signDigits is the %g precision and so counts significant digits, not decimals: 3.14159 with 3
// digits and width 6 gives two spaces and 3.14.
corvel_string corvel_real_to_corvel_string(double x, int signDigits, int minLength, corvel_boolean leftJustified) {
  return leftJustified ? format_new("%-*.*g", minLength, signDigits, x) : format_new("%*.*g", minLength, signDigits, x);
}

corvel_string corvel_boolean_to_corvel_string(corvel_boolean b, int minLength, corvel_boolean leftJustified) {
  const char* text = b ? "true" : "false";
  return leftJustified ? format_new("%-*s", minLength, text) : format_new("%*s", minLength, text);
}

// Enumeration values count from 1, so nr = 1 selects names[0]. The caller must pass an nr within
// the table, as no bound is known here.
corvel_string enum_to_corvel_string(int nr, const char* const* names, int minLength, corvel_boolean leftJustified) {
  const char* text = names[nr - 1];
  return leftJustified ? format_new("%-*s", minLength, text) : format_new("%*s", minLength, text);
}

/* ---- model-language format strings ------------------------------------------ */

#define FORMAT_BUFFER_SIZE 400

__attribute__((noreturn)) static void raise_format_error(const char* format, ...) VNK_PRINTF(1, 2);
__attribute__((noreturn)) static void raise_format_error(const char* format, ...) {
  char text[VNK_MESSAGE_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text goes through "%s" so that percent signs quoted from the user's format are
  // not interpreted a second time.
  vnk_assert(NULL, dummyFILE_INFO, "%s", text);
  abort(); /* the hook leaves by a jump */
}

// Accepts flags, width, optional precision and one conversion letter, without the leading percent
// sign: "-8.3f" becomes "%-8.3f" and "5d" becomes "%5ld". A '*', 's', 'n' or second '%' is
// rejected, so the directive always consumes exactly one argument. An empty format also raises an
// error.
corvel_string corvel_string_format_to_c_string_format(corvel_string format) {
  const char* text = VNK_STRINGDATA(format);
  const char* f = text;
  char directive[FORMAT_BUFFER_SIZE];
  int pos = 0;
  /* one slot stays free for the terminating NUL */
#define PUT(ch)                                                                                                       \
  do {                                                                                                                \
    if (pos + 1 >= FORMAT_BUFFER_SIZE) {                                                                              \
      raise_format_error("Could not parse format string; ran out of buffer size (%d): %s", FORMAT_BUFFER_SIZE, text); \
    }                                                                                                                 \
    directive[pos++] = (ch);                                                                                          \
  } while (0)

  PUT('%');
  while (*f == ' ' || *f == '#' || *f == '+' || *f == '-' || *f == '0') {
    // PUT evaluates its argument once, after the space check, so f advances by exactly one
    // character.
    PUT(*f++);
  }
  while (isdigit((unsigned char)*f)) {
    PUT(*f++);
  }
  if (*f == '.') {
    PUT(*f++);
    while (isdigit((unsigned char)*f)) {
      PUT(*f++);
    }
  }
  char conversion = *f;
  switch (conversion) {
    case 'E':
    case 'G':
    case 'c':
    case 'e':
    case 'f':
    case 'g':
      PUT(conversion);
      break;
    case 'X':
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
      // Integer arguments are later passed as long or unsigned long, so the directive must carry
      // the matching length modifier.
      PUT('l');
      PUT(conversion);
      break;
    case 'L':
    case 'h':
    case 'j':
    case 'l':
    case 'q':
    case 't':
    case 'z':
      raise_format_error("Length modifiers are not legal in Corvel format strings: %s", text);
    default:
      raise_format_error("Could not parse format string: invalid conversion specifier: %c in %s", conversion, text);
  }
#undef PUT
  // Reading f[1] stays within the string because the switch has already rejected a NUL at f[0].
  if (f[1] != '\0') {
    raise_format_error("Could not parse format string: trailing data after the format directive");
  }
  directive[pos] = '\0';
  if (pos == 1) {
    return qrl_strings_len1[(unsigned char)directive[0]];
  }
  return corvel_string_from_c(directive);
}

corvel_string corvel_real_to_corvel_string_format(double x, corvel_string format) {
  corvel_string directive = corvel_string_format_to_c_string_format(format);
  const char* d = VNK_STRINGDATA(directive);
  // The converter puts the conversion letter last, so the final character tells which argument
  // type the directive expects.
  char conversion = d[VNK_STRLEN(directive) - 1];
  switch (conversion) {
    case 'E':
    case 'G':
    case 'e':
    case 'f':
    case 'g':
      break;
    default:
      raise_format_error("Invalid conversion specifier for Real: %c", conversion);
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The directive is not a literal, but the switch has limited it to conversions that take a
  // double, matching x.
  return format_new(d, x);
#pragma GCC diagnostic pop
}

corvel_string corvel_integer_to_corvel_string_format(corvel_integer x, corvel_string format) {
  corvel_string directive = corvel_string_format_to_c_string_format(format);
  const char* d = VNK_STRINGDATA(directive);
  char conversion = d[VNK_STRLEN(directive) - 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  /* each conversion gets an argument of the type it prints: the directive
   * carries "l" before d i o u x X, none before c */
  switch (conversion) {
    case 'E':
    case 'G':
    case 'e':
    case 'f':
    case 'g':
      // Real conversions work on integers too: 3 with ".2f" prints 3.00.
      return format_new(d, (double)x);
    case 'd':
    case 'i':
      return format_new(d, (long)x);
    case 'X':
    case 'o':
    case 'u':
    case 'x':
      // A negative x wraps to the unsigned range here, so it prints as a large positive number.
      return format_new(d, (unsigned long)x);
    case 'c':
      return format_new(d, (int)x);
    default:
      raise_format_error("Invalid conversion specifier for Integer: %c", conversion);
  }
#pragma GCC diagnostic pop
}

/* ---- concatenation and comparison ------------------------------------------ */

corvel_string stringAppend(corvel_string a, corvel_string b) {
  size_t la = VNK_STRLEN(a);
  if (la == 0) {
    return b;
  }
  size_t lb = VNK_STRLEN(b);
  if (lb == 0) {
    return a;
  }
  // The sum is formed in size_t, so it cannot overflow int before this test.
  if (la + lb > (size_t)INT32_MAX) {
    qrl_do_out_of_memory();
  }
  corvel_string s = alloc_corvel_string((int)(la + lb));
  char* chars = VNK_STRINGDATA(s);
  memcpy(chars, VNK_STRINGDATA(a), la);
  // The extra byte brings b's terminator along and so closes the joined string.
  memcpy(chars + la, VNK_STRINGDATA(b), lb + 1);
  return s;
}

// strcmp promises only the sign of its result, so it is reduced to exactly -1, 0 or 1. Comparison
// ends at the first NUL, whatever the header length says.
int qrl_stringCompare(corvel_string a, corvel_string b) {
  int r = strcmp(VNK_STRINGDATA(a), VNK_STRINGDATA(b));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

/* ---- escaping ------------------------------------------------------------------ */

/* Escape letter of c, or 0 when c is copied as it is. A CR LF pair becomes
 * two escapes, "\r\n", in both the length count and the copy. */
static char escape_of(char c, int nl) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\n':
      return nl ? 'n' : 0;
    case '\r':
      return nl ? 'r' : 0;
    default:
      return 0;
  }
}

// Returns the escaped length without the NUL; a"b counts as 4. hasEscape is only ever set, never
// cleared, so the caller must start it at 0.
size_t vnk__escapedStringLength(const char* text, int nl, int* hasEscape) {
  size_t length = 0;
  for (const char* p = text; *p; ++p) {
    if (escape_of(*p, nl)) {
      length += 2;
      *hasEscape = 1;
    } else {
      length += 1;
    }
  }
  return length;
}

// NULL means that nothing needed escaping, empty text included, and the caller should go on using
// text itself. Otherwise the result is a new plain C string.
char* vnk__escapedString(const char* text, int nl) {
  int hasEscape = 0;
  size_t length = vnk__escapedStringLength(text, nl, &hasEscape);
  if (length == 0 || !hasEscape) {
    return NULL;
  }
  if (length == SIZE_MAX) {
    qrl_do_out_of_memory();
  }
  char* out = (char*)vnk_alloc_interface.alloc_pointerfree(length + 1);
  if (out == NULL) {
    qrl_do_out_of_memory();
  }
  char* w = out;
  for (const char* p = text; *p; ++p) {
    // The nl value must be the one used for counting, since the buffer holds exactly that length
    // plus the NUL.
    char e = escape_of(*p, nl);
    if (e) {
      *w++ = '\\';
      *w++ = e;
    } else {
      *w++ = *p;
    }
  }
  *w = '\0';
  return out;
}

/* ---- allocating printf ------------------------------------------------------------ */

int GC_vasprintf(const char** out, const char* format, va_list args) {
  // Without a percent sign the format itself becomes the result. It must then outlive every use of
  // *out, and the arguments are left unread. A format with only "%%" still takes the formatting
  // path.
  if (strchr(format, '%') == NULL) {
    *out = format;
    return (int)strlen(format);
  }
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(NULL, 0, format, args);
  // On a formatting error the caller gets a readable empty string as well as the negative count.
  if (n < 0) {
    va_end(again);
    *out = "";
    return n;
  }
  char* buffer = (char*)vnk_alloc_interface.alloc_pointerfree((size_t)n + 1);
  if (buffer == NULL) {
    va_end(again);
    qrl_do_out_of_memory();
  }
  vsnprintf(buffer, (size_t)n + 1, format, again);
  va_end(again);
  *out = buffer;
  return n;
}

int GC_asprintf(const char** out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = GC_vasprintf(out, format, args);
  va_end(args);
  return n;
}

// Drops the count, so a formatting error looks the same as empty output. As with GC_vasprintf, the
// returned pointer may be format itself.
const char* GC_sprintf(const char* format, ...) {
  const char* out = "";
  va_list args;
  va_start(args, format);
  GC_vasprintf(&out, format, args);
  va_end(args);
  return out;
}

} /* extern "C" */

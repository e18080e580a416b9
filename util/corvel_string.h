/* Boxed strings: a tagged pointer p (low bits 3) to a block that starts at
 * p - 3 with a 64-bit header ((length + 8) << 3 | 5), then the characters
 * and a NUL (p + 5 is the first character). Allocating producers cut their
 * results from the region pool (alloc_pointerfree); the empty and the
 * one-character strings also exist as shared constants. */
#ifndef UTIL_CORVEL_STRING_H
#define UTIL_CORVEL_STRING_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "util/vnk_error.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* corvel_metatype;  /* any boxed value (tagged pointer) */
typedef void* corvel_string;    /* a boxed string */
typedef int64_t corvel_integer; /* the runtime's integers */
typedef signed char corvel_boolean;

/* ---- layout ------------------------------------------------------------- */

#define VNK_TAGPTR(p) ((void*)((char*)(p) + 3))
#define VNK_UNTAGPTR(p) ((void*)((char*)(p)-3))
#define VNK_GETHDR(p) (*(const uint64_t*)VNK_UNTAGPTR(p))

#define VNK_STRINGHDR(len) (((((uint64_t)(len)) + 8) << 3) | 5)
#define VNK_HDRSTRLEN(hdr) ((size_t)(((hdr) >> 3) - 8))
#define VNK_STRLEN(p) VNK_HDRSTRLEN(VNK_GETHDR(p))
#define VNK_STRINGDATA(p) ((char*)(p) + 5)
/* Bytes of the block of a string of length n > 0. */
#define VNK_STRING_BLOCK_BYTES(n) (((((uint64_t)(n)) * 8 + 69) >> 6) * 8 + 8)

/* Boxed structures and arrays: header (slots << 10) + (constructor << 2),
 * then the slots (tagged pointers); p + 5 is slot 0. */
#define VNK_STRUCTHDR(slots, ctor) ((((uint64_t)(slots)) << 10) + (((uint64_t)(ctor)) << 2))
#define VNK_HDRSLOTS(hdr) ((size_t)((hdr) >> 10))
#define VNK_HDRCTOR(hdr) ((int)(((hdr) >> 2) & 255))
#define VNK_ARRAY_CTOR 255
#define VNK_STRUCTDATA(p) ((void**)((char*)(p) + 5))

/* Compile-time literals of generated code:
 *   static const VNK_DEFSTRINGLIT(_VNK_LIT_0, 7, "Complex");
 *   ... VNK_REFSTRINGLIT(_VNK_LIT_0) is the boxed string;
 *   static VNK_DEFSTRUCTLIT_TYPE(10) _VNK_LIT_RESOURCES_data = {
 *     VNK_STRUCTHDR(10, VNK_ARRAY_CTOR), { VNK_REFSTRINGLIT(_VNK_LIT_0), ... } };
 *   #define _VNK_LIT_RESOURCES VNK_REFSTRUCTLIT(_VNK_LIT_RESOURCES_data)
 */
#define VNK_DEFSTRINGLIT(NAME, LEN, VAL) \
  struct {                               \
    uint64_t header;                     \
    char data[(LEN) + 1];                \
  } NAME = {VNK_STRINGHDR(LEN), VAL}
#define VNK_REFSTRINGLIT(NAME) ((corvel_string)VNK_TAGPTR(&(NAME).header))
#define VNK_DEFSTRUCTLIT_TYPE(LEN) \
  struct {                         \
    uint64_t header;               \
    void* data[LEN];               \
  }
#define VNK_REFSTRUCTLIT(NAME) ((corvel_metatype)VNK_TAGPTR(&(NAME).header))

static inline size_t corvel_string_length(const void* s) { return VNK_STRLEN(s); }
static inline const char* corvel_string_chars(const void* s) { return (const char*)s + 5; }

/* ---- shared constants ---------------------------------------------------- */

extern corvel_string qrl_emptystring;
extern corvel_string qrl_strings_len1[256]; /* entry 0 is NULL */
extern corvel_string qrl_strings_boolString[2];
extern corvel_string qrl_string_uninitialized;

/* ---- producers ------------------------------------------------------------ */
/* All allocating functions end in qrl_do_out_of_memory when the pool fails;
 * bad format strings raise assertions through vnk_assert. */

corvel_string alloc_corvel_string(int length);
/* Boxed copy of a C text (the empty text gives qrl_emptystring). */
corvel_string corvel_string_from_c(const char* text);
corvel_string corvel_string_to_corvel_string(corvel_string s);
corvel_string corvel_integer_to_corvel_string(corvel_integer x, int minLength, corvel_boolean leftJustified);
corvel_string corvel_real_to_corvel_string(double x, int signDigits, int minLength, corvel_boolean leftJustified);
corvel_string corvel_boolean_to_corvel_string(corvel_boolean b, int minLength, corvel_boolean leftJustified);
corvel_string enum_to_corvel_string(int nr, const char* const* names, int minLength, corvel_boolean leftJustified);
corvel_string corvel_string_format_to_c_string_format(corvel_string format);
corvel_string corvel_real_to_corvel_string_format(double x, corvel_string format);
corvel_string corvel_integer_to_corvel_string_format(corvel_integer x, corvel_string format);
corvel_string stringAppend(corvel_string a, corvel_string b);
int qrl_stringCompare(corvel_string a, corvel_string b);

size_t vnk__escapedStringLength(const char* text, int nl, int* hasEscape);
char* vnk__escapedString(const char* text, int nl);

/* Formats into a new pool buffer stored in *out and returns the length; a
 * format without "%" is returned itself (no copy). */
int GC_vasprintf(const char** out, const char* format, va_list args);
int GC_asprintf(const char** out, const char* format, ...) VNK_PRINTF(2, 3);
/* Same as GC_asprintf; returns the pool text (NULL never: out of memory
 * does not return). */
const char* GC_sprintf(const char* format, ...) VNK_PRINTF(1, 2);

#ifdef __cplusplus
}
#endif

#endif

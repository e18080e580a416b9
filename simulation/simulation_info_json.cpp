/*
 * Turns the model-information text into two tables in the MODEL_INFO record, equations and
 * function names, and answers lookups from them. The scanners take a position in the text and
 * return the position after what they read, so vnk_parse_document is one chain of calls in the
 * generator's fixed order. A mismatch goes to vnk_json_fail, which jumps back to the setjmp in
 * modelInfoInit; there the parse state is freed and the error thrown. The lookups read the file on
 * first use, when the table they need is still null.
 */
#include "simulation/simulation_info_json.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/options.h"
#include "util/corvel_string.h"
#include "util/utility.h"
#include "util/vnk_error.h"
#include "util/vnk_mmap.h"

extern "C" {

/* Nesting limit of skipped values: a hostile file cannot exhaust the stack. */
#define VNK_JSON_MAX_DEPTH 256
#define VNK_JSON_MESSAGE_SIZE 512

/* State of one parse. It lives on the heap: the scanner leaves through
 * longjmp to modelInfoInit, which reads it afterwards. */
typedef struct JSON_PARSE {
  const char* text; /* NUL-terminated image */
  const char* name; /* file name for messages */
  MODEL_INFO* info;
  jmp_buf failure;
  int line; /* position of the error, from 1 */
  int column;
  char detail[VNK_JSON_MESSAGE_SIZE]; /* what was wrong; quotes at most 20 characters */
} JSON_PARSE;

/* Record the error with the file name and the line and column of pos, then
 * leave the parse. */
__attribute__((noreturn, format(printf, 3, 4))) static void vnk_json_fail(JSON_PARSE* ps, const char* pos,
                                                                          const char* format, ...) {
  int line = 1, column = 1;
  for (const char* c = ps->text; c < pos && *c != '\0'; ++c) {
    if (*c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  ps->line = line;
  ps->column = column;
  va_list args;
  va_start(args, format);
  vsnprintf(ps->detail, sizeof ps->detail, format, args);
  va_end(args);
  longjmp(ps->failure, 1);
}

static const char* vnk_ws(const char* p) {
  while (*p == ' ' || *p == '\n' || *p == '\r') {
    ++p;
  }
  return p;
}

static const char* vnk_expect(JSON_PARSE* ps, const char* p, char c) {
  p = vnk_ws(p);
  if (*p != c) {
    vnk_json_fail(ps, p, "Expected '%c', got: %.20s", c, p);
  }
  return p + 1;
}

/* A double quote, the key's letters, a double quote. */
static const char* vnk_expect_key(JSON_PARSE* ps, const char* p, const char* key) {
  p = vnk_ws(p);
  size_t n = strlen(key);
  // The order of the tests keeps the reads inside the text: strncmp stops at an early NUL, and p[n
  // + 1] is looked at only after n letters matched. For the key info, n is 4, p[5] must be the
  // closing quote and the result is p + 6.
  if (p[0] != '"' || strncmp(p + 1, key, n) != 0 || p[n + 1] != '"') {
    vnk_json_fail(ps, p, "JSON string value %s expected, got: %.20s", key, p);
  }
  return p + n + 2;
}

/* End of the string that starts at the quote p (position after the closing
 * quote); *content and *length give the raw characters. */
static const char* vnk_scan_string(JSON_PARSE* ps, const char* p, const char** content, size_t* length) {
  const char* start = p + 1;
  const char* c = start;
  while (*c != '"') {
    if (*c == '\0') {
      vnk_json_fail(ps, c, "Found end of file, expected end of string");
    }
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    // Escapes are stepped over, not decoded: a\"b between quotes gives length 4.
    if (*c == '\\') {
      ++c;
      if (*c == '\0') {
        vnk_json_fail(ps, c, "Found end of file, expected end of string");
      }
    }
    ++c;
  }
  if (content != NULL) {
    *content = start;
    *length = (size_t)(c - start);
  }
  return c + 1;
}

// The tables need their own copies because the text may be freed after the parse. at serves only
// as the error position.
static char* vnk_copy_name(JSON_PARSE* ps, const char* at, const char* s, size_t n) {
  char* copy = (char*)malloc(n + 1);
  if (copy == NULL) {
    vnk_json_fail(ps, at, "out of memory");
  }
  memcpy(copy, s, n);
  copy[n] = '\0';
  return copy;
}

static int vnk_starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// Steps over one value by recursion and stores nothing. Outside callers start at depth 1: 256
// nested arrays with an empty innermost one pass, while a number inside the 256th is at depth 257
// and fails.
static const char* vnk_skip_value(JSON_PARSE* ps, const char* p, int depth) {
  p = vnk_ws(p);
  if (depth > VNK_JSON_MAX_DEPTH) {
    vnk_json_fail(ps, p, "values nested deeper than %d levels", VNK_JSON_MAX_DEPTH);
  }
  if (*p == '"') {
    return vnk_scan_string(ps, p, NULL, NULL);
  }
  if (vnk_starts_number(*p)) {
    char* end = NULL;
    (void)vn_strtod(p, &end);
    if (end == p) {
      vnk_json_fail(ps, p, "Not a number, got %.20s", p);
    }
    return end;
  }
  if (*p == '[') {
    p = vnk_ws(p + 1);
    if (*p == ']') {
      return p + 1;
    }
    for (;;) {
      p = vnk_ws(vnk_skip_value(ps, p, depth + 1));
      if (*p == ']') {
        return p + 1;
      }
      if (*p != ',') {
        vnk_json_fail(ps, p, "JSON array expected ',' or ']', got: %.20s", p);
      }
      ++p;
    }
  }
  if (*p == '{') {
    p = vnk_ws(p + 1);
    if (*p == '}') {
      return p + 1;
    }
    for (;;) {
      p = vnk_ws(vnk_skip_value(ps, p, depth + 1));
      if (*p != ':') {
        vnk_json_fail(ps, p, "JSON object expected ':', got: %.20s", *p != '\0' ? p + 1 : p);
      }
      p = vnk_ws(vnk_skip_value(ps, p + 1, depth + 1));
      if (*p == '}') {
        return p + 1;
      }
      if (*p != ',') {
        vnk_json_fail(ps, p, "JSON object expected ',' or '}', got: %.20s", p);
      }
      ++p;
    }
  }
  vnk_json_fail(ps, p, "JSON value expected, got: %.20s", p);
}

/* The remaining members of an object up to and including its brace. */
static const char* vnk_skip_object_rest(JSON_PARSE* ps, const char* p) {
  // Expects p just after a member's value. Each round takes a comma, a key, a colon and a value;
  // with p at ,"a":[1]} the first round ends at the brace and the second returns the position
  // after it.
  for (;;) {
    p = vnk_ws(p);
    if (*p == '}') {
      return p + 1;
    }
    if (*p != ',') {
      vnk_json_fail(ps, p, "JSON object expected ',' or '}', got: %.20s", p);
    }
    p = vnk_ws(vnk_skip_value(ps, p + 1, 1));
    if (*p != ':') {
      vnk_json_fail(ps, p, "JSON object expected ':', got: %.20s", *p != '\0' ? p + 1 : p);
    }
    p = vnk_skip_value(ps, p + 1, 1);
  }
}

/* The compact form: comma, quote, key, quote, colon (blanks allowed before
 * the comma). Returns the position after the colon, or NULL. */
static const char* vnk_compact_member(const char* p, const char* key) {
  // The four extra characters are the comma, two quotes and the colon: for tag, n is 3 and the
  // value starts at p + 7. NULL is no error, since vnk_skip_object_rest steps over a member
  // written in another way.
  p = vnk_ws(p);
  size_t n = strlen(key);
  if (p[0] == ',' && p[1] == '"' && strncmp(p + 2, key, n) == 0 && p[n + 2] == '"' && p[n + 3] == ':') {
    return p + n + 4;
  }
  return NULL;
}

static const char* vnk_optional_skipped(JSON_PARSE* ps, const char* p, const char* key) {
  // When the key is not next, p comes back unchanged, so vnk_read_equation can try the optional
  // members in turn. They are recognised only in the order of those calls.
  const char* value = vnk_compact_member(p, key);
  return value != NULL ? vnk_skip_value(ps, value, 1) : p;
}

static const char* vnk_read_equation(JSON_PARSE* ps, const char* p, int32_t j, EQUATION_ENTRY* entry) {
  p = vnk_expect(ps, p, '{');
  p = vnk_expect_key(ps, p, "eqIndex");
  p = vnk_expect(ps, p, ':');
  p = vnk_ws(p);
  if (!vnk_starts_number(*p)) {
    vnk_json_fail(ps, p, "Expected number, got: %.20s", p);
  }
  char* end = NULL;
  double number = vn_strtod(p, &end);
  if (end == p) {
    vnk_json_fail(ps, p, "Expected number, got: %.20s", p);
  }
  // The place in the list must equal the equation's number, which is what lets
  // modelInfoGetEquation use that number as the table index. Every int32_t has an exact double, so
  // no tolerance is needed.
  if (number != (double)j) {
    vnk_json_fail(ps, p, "Got number %f, expected: %f", number, (double)j);
  }
  p = end;
  entry->eqIndex = j;

  p = vnk_optional_skipped(ps, p, "parent");
  p = vnk_optional_skipped(ps, p, "section");

  entry->profileBlockIndex = 0;
  // With bit 1 set the tag has to be examined before the general skip of tag below, which would
  // swallow it. The value -1 is a mark that vnk_parse_document replaces with a block number for
  // entries from 1 on.
  if (measure_time_flag & 1) {
    const char* q = vnk_ws(p);
    static const char systemMark[] = ",\"tag\":\"system\"";
    static const char tornMark[] = ",\"tag\":\"tornsystem\"";
    if (strncmp(q, systemMark, sizeof systemMark - 1) == 0) {
      p = q + sizeof systemMark - 1;
      entry->profileBlockIndex = -1;
    } else if (strncmp(q, tornMark, sizeof tornMark - 1) == 0) {
      p = q + sizeof tornMark - 1;
      entry->profileBlockIndex = -1;
    }
  }

  p = vnk_optional_skipped(ps, p, "tag");
  p = vnk_optional_skipped(ps, p, "display");
  p = vnk_optional_skipped(ps, p, "unknowns");

  const char* list = vnk_compact_member(p, "defines");
  // If no list starts right after the colon, p still stands before the comma and
  // vnk_skip_object_rest passes over the whole member.
  if (list != NULL && *list == '[') {
    p = vnk_ws(list + 1);
    if (*p == ']') {
      ++p;
    } else {
      for (;;) {
        p = vnk_ws(p);
        if (*p != '"') {
          vnk_json_fail(ps, p, "Expected '%c', got: %.20s", '"', p);
        }
        const char* name = NULL;
        size_t length = 0;
        const char* after = vnk_scan_string(ps, p, &name, &length);
        // The grown block is stored in the entry before the name is copied, because vnk_copy_name
        // can jump away and the block must then still be reachable. numDefines goes up only after
        // the copy exists, so vnk_free_tables does not free an unset slot.
        char** grown = (char**)realloc(entry->defines, sizeof(char*) * (size_t)(entry->numDefines + 1));
        if (grown == NULL) {
          vnk_json_fail(ps, p, "out of memory");
        }
        entry->defines = grown;
        entry->defines[entry->numDefines] = vnk_copy_name(ps, p, name, length);
        entry->numDefines += 1;
        p = vnk_ws(after);
        if (*p == ']') {
          ++p;
          break;
        }
        if (*p != ',') {
          vnk_json_fail(ps, p, "JSON array expected ',' or ']', got: %.20s", p);
        }
        ++p;
      }
    }
  }
  return vnk_skip_object_rest(ps, p);
}

static void vnk_parse_document(JSON_PARSE* ps) {
  MODEL_INFO* mi = ps->info;
  const char* p = ps->text;
  p = vnk_expect(ps, p, '{');
  p = vnk_expect_key(ps, p, "format");
  p = vnk_expect(ps, p, ':');
  p = vnk_expect_key(ps, p, "Kestrovan info");
  p = vnk_expect(ps, p, ',');
  p = vnk_expect_key(ps, p, "version");
  p = vnk_expect(ps, p, ':');
  // One character and then a comma: 1 is accepted, while 10 or 1.0 fails at the comma check.
  p = vnk_expect(ps, p, '1');
  p = vnk_expect(ps, p, ',');
  p = vnk_expect_key(ps, p, "info");
  p = vnk_expect(ps, p, ':');
  p = vnk_skip_value(ps, p, 1);
  p = vnk_expect(ps, p, ',');
  p = vnk_expect_key(ps, p, "variables");
  p = vnk_expect(ps, p, ':');
  p = vnk_skip_value(ps, p, 1);
  p = vnk_expect(ps, p, ',');
  p = vnk_expect_key(ps, p, "equations");
  p = vnk_expect(ps, p, ':');
  mi->numProfileBlocks = (measure_time_flag & 2) ? 1 : 0;
  p = vnk_expect(ps, p, '[');
  int32_t count = mi->numEquations > 0 ? mi->numEquations : 1;
  for (int32_t j = 0; j < count; ++j) {
    if (j > 0) {
      p = vnk_expect(ps, p, ',');
    }
    EQUATION_ENTRY* entry = &mi->equationInfo[j];
    p = vnk_read_equation(ps, p, j, entry);
    // With bit 2 and three entries the indexes become 0, 1 and 2, and numProfileBlocks, which
    // started at 1 for entry 0, ends at 3. With bit 1 alone, only entries marked -1 take a number
    // here.
    if (j >= 1 && ((measure_time_flag & 2) || ((measure_time_flag & 1) && entry->profileBlockIndex == -1))) {
      entry->profileBlockIndex = mi->numProfileBlocks;
      mi->numProfileBlocks += 1;
    }
  }
  p = vnk_expect(ps, p, ']');
  p = vnk_expect(ps, p, ',');
  p = vnk_expect_key(ps, p, "functions");
  p = vnk_expect(ps, p, ':');
  p = vnk_expect(ps, p, '[');
  // The list must hold exactly numFunctions names: a shorter one fails inside the loop, a longer
  // one at the closing bracket.
  for (int32_t j = 0; j < mi->numFunctions; ++j) {
    if (j > 0) {
      p = vnk_expect(ps, p, ',');
    }
    p = vnk_ws(p);
    if (*p != '"') {
      vnk_json_fail(ps, p, "Expected '%c', got: %.20s", '"', p);
    }
    const char* name = NULL;
    size_t length = 0;
    const char* after = vnk_scan_string(ps, p, &name, &length);
    mi->functionNames[j].name = vnk_copy_name(ps, p, name, length);
    p = after;
  }
  p = vnk_expect(ps, p, ']');
  (void)vnk_expect(ps, p, '}');
}

// The counts serve as array lengths, so numFunctions and numEquations must not change between
// modelInfoInit and this call. A half-filled table can be released too, because calloc left unread
// entries with null pointers and zero counts.
static void vnk_free_tables(MODEL_INFO* mi) {
  if (mi->functionNames != NULL) {
    for (int32_t i = 0; i < mi->numFunctions; ++i) {
      free(mi->functionNames[i].name);
    }
    free(mi->functionNames);
    mi->functionNames = NULL;
  }
  if (mi->equationInfo != NULL) {
    for (int32_t i = 0; i <= mi->numEquations; ++i) {
      for (int32_t k = 0; k < mi->equationInfo[i].numDefines; ++k) {
        free(mi->equationInfo[i].defines[k]);
      }
      free(mi->equationInfo[i].defines);
    }
    free(mi->equationInfo);
    mi->equationInfo = NULL;
  }
}

void modelInfoInit(MODEL_INFO* modelInfo) {
  MODEL_INFO* mi = modelInfo;
  if (mi->jsonText == NULL && mi->jsonPath == NULL) {
    return; /* no resources directory: nothing to read, then or later */
  }
  // Checked before the counts become loop bounds and allocation sizes; a negative one cast to
  // size_t would be a huge number.
  if (mi->numEquations < 0 || mi->numFunctions < 0) {
    throwStreamPrint(NULL, "Model information: invalid counts (%d equations, %d functions)", (int)mi->numEquations,
                     (int)mi->numFunctions);
  }
  vnk_free_tables(mi);

  /* the file name lives in the region pool (or is jsonPath itself), so a
   * throw of the image reader leaks nothing */
  const char* volatile path = mi->jsonPath;
  int ownText = 0;
  if (mi->jsonText == NULL) {
    if (vnk_flag[FLAG_INPUT_PATH] && vnk_flagValue[FLAG_INPUT_PATH] != NULL) {
      const char* joined = NULL;
      if (GC_asprintf(&joined, "%s/%s", vnk_flagValue[FLAG_INPUT_PATH], mi->jsonPath) < 0 || joined == NULL) {
        throwStreamPrint(NULL, "simulation_info_json.c: Error: can not allocate memory.");
      }
      path = joined;
    }
    vnk_mmap_read_inmemory image = vnk_mmap_open_read_inmemory(path);
    mi->jsonText = image.data;
    mi->jsonLength = image.size;
    ownText = 1;
  }

  JSON_PARSE* ps = (JSON_PARSE*)calloc(1, sizeof(JSON_PARSE));
  // At least one element is requested, because calloc of 0 may return NULL, which the check below
  // would take for lack of memory.
  mi->functionNames =
      (FUNCTION_ENTRY*)calloc(mi->numFunctions > 0 ? (size_t)mi->numFunctions : 1, sizeof(FUNCTION_ENTRY));
  mi->equationInfo = (EQUATION_ENTRY*)calloc((size_t)mi->numEquations + 1, sizeof(EQUATION_ENTRY));
  if (ps == NULL || mi->functionNames == NULL || mi->equationInfo == NULL) {
    free(ps);
    vnk_free_tables(mi);
    if (ownText) {
      free(mi->jsonText);
      mi->jsonText = NULL;
      mi->jsonLength = 0;
    }
    qrl_do_out_of_memory();
  }
  for (int32_t i = 0; i < mi->numFunctions; ++i) {
    mi->functionNames[i].id = i;
    mi->functionNames[i].info.fileName = "";
  }
  mi->equationInfo[0].profileBlockIndex = -1;

  ps->text = mi->jsonText;
  const char* const name = path != NULL ? path : "(model information text)";
  ps->name = name;
  ps->info = mi;
  // ps, name and ownText are set before setjmp and not changed after it, so they still hold their
  // values when longjmp returns here.
  if (setjmp(ps->failure) == 0) {
    vnk_parse_document(ps);
  } else {
    char detail[VNK_JSON_MESSAGE_SIZE];
    // Message and position go to the stack so that ps and the text can be freed before
    // throwStreamPrint leaves this function.
    memcpy(detail, ps->detail, sizeof detail);
    int line = ps->line, column = ps->column;
    free(ps);
    if (ownText) {
      free(mi->jsonText);
      mi->jsonText = NULL;
      mi->jsonLength = 0;
    }
    throwStreamPrint(NULL, "Malformed model information file %s (line %d, column %d): %s", name, line, column, detail);
  }
  free(ps);
  if (ownText) {
    free(mi->jsonText);
    mi->jsonText = NULL;
    mi->jsonLength = 0;
  }
}

void modelInfoReleaseTables(MODEL_INFO* modelInfo) { vnk_free_tables(modelInfo); }

void modelInfoDeinit(MODEL_INFO* modelInfo) {
  vnk_free_tables(modelInfo);
  free(modelInfo->jsonPath);
  modelInfo->jsonPath = NULL;
}

static int vnk_can_read(const MODEL_INFO* mi) { return mi->jsonText != NULL || mi->jsonPath != NULL; }

// The result is a shallow copy: its defines pointer still leads into the table and becomes invalid
// with modelInfoReleaseTables, modelInfoDeinit or a new modelInfoInit.
EQUATION_ENTRY modelInfoGetEquation(MODEL_INFO* modelInfo, size_t index) {
  EQUATION_ENTRY only;
  memset(&only, 0, sizeof only);
  only.eqIndex = (int32_t)index;
  if (modelInfo->equationInfo == NULL) {
    if (!vnk_can_read(modelInfo)) {
      return only;
    }
    modelInfoInit(modelInfo);
  }
  if (modelInfo->equationInfo == NULL || modelInfo->numEquations < 0 || index > (size_t)modelInfo->numEquations) {
    return only;
  }
  return modelInfo->equationInfo[index];
}

// The name pointer in the returned copy is owned by the table. With 3 functions the valid indexes
// are 0 to 2.
FUNCTION_ENTRY modelInfoGetFunction(MODEL_INFO* modelInfo, size_t index) {
  FUNCTION_ENTRY only;
  memset(&only, 0, sizeof only);
  only.id = (int32_t)index;
  only.info.fileName = "";
  if (modelInfo->functionNames == NULL) {
    if (!vnk_can_read(modelInfo)) {
      return only;
    }
    modelInfoInit(modelInfo);
  }
  if (modelInfo->functionNames == NULL || modelInfo->numFunctions <= 0 || index >= (size_t)modelInfo->numFunctions) {
    return only;
  }
  return modelInfo->functionNames[index];
}

EQUATION_ENTRY modelInfoGetEquationIndexByProfileBlock(MODEL_INFO* modelInfo, size_t profileBlock) {
  if (modelInfo->equationInfo == NULL && vnk_can_read(modelInfo)) {
    modelInfoInit(modelInfo);
  }
  // A negative block count is treated as 0, because as a size_t it would let nearly any index
  // pass.
  if (profileBlock > (size_t)(modelInfo->numProfileBlocks > 0 ? modelInfo->numProfileBlocks : 0)) {
    throwStreamPrint(NULL, "Requested equation with profiler index %ld, but we only have %ld such blocks",
                     (long)profileBlock, (long)modelInfo->numProfileBlocks);
  }
  if (modelInfo->equationInfo == NULL) {
    EQUATION_ENTRY only;
    memset(&only, 0, sizeof only);
    return only;
  }
  for (int32_t i = 0; i <= modelInfo->numEquations; ++i) {
    if (modelInfo->equationInfo[i].profileBlockIndex == (int32_t)profileBlock) {
      return modelInfo->equationInfo[i];
    }
  }
  throwStreamPrint(NULL, "Requested equation with profiler index %ld, but could not find it!", (long)profileBlock);
}

} /* extern "C" */

/* Source position of a declaration or an assertion: passed by value through
 * the assertion hooks and embedded in the variable records. */
#ifndef UTIL_FILE_INFO_H
#define UTIL_FILE_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FILE_INFO {
  /* const so that generated code can point it at a literal; the variable
   * records that own a heap copy cast it back for free(). */
  const char* fileName;
  int32_t lineStart;
  int32_t colStart;
  int32_t lineEnd;
  int32_t colEnd;
  int32_t readonly;
} FILE_INFO;

/* The empty position ("" and all numbers 0); assertions raised by the runtime
 * itself carry it. Defined once, in util/vnk_error.cpp. */
extern const FILE_INFO dummyFILE_INFO;

#ifdef __cplusplus
}
#endif

#endif

/* A variable's identity (number, name, comment, source position), embedded
 * in every variable record and passed with messages, and its release. */
#ifndef UTIL_VARINFO_H
#define UTIL_VARINFO_H

#include <stdint.h>

#include "util/file_info.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VAR_INFO {
  int32_t id;          /* the generated readers number from 1000 */
  const char* name;    /* dotted variable name, as used in messages */
  const char* comment; /* description text */
  FILE_INFO fileInfo;  /* source position of the declaration */
} VAR_INFO;

/* An empty identity: id -1, empty strings. */
extern const VAR_INFO dummyVAR_INFO;

/* Free the source file name, the name and the comment of a heap-built
 * identity and null them. Only for records whose strings were allocated
 * (a model without its own record reader); never for static texts. */
void freeVarInfo(VAR_INFO* info);

#ifdef __cplusplus
}
#endif

#endif

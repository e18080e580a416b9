/* Release of a variable's identity strings. */
#ifndef UTIL_VARINFO_H
#define UTIL_VARINFO_H

#include "simulation/simulation_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Free the source file name, the name and the comment of a heap-built
 * identity and null them. Only for records whose strings were allocated
 * (a model without its own record reader); never for static texts. */
void freeVarInfo(VAR_INFO* info);

#ifdef __cplusplus
}
#endif

#endif

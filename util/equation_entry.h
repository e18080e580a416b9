/* One equation of the model-information file: its number and the variables
 * it defines. Error messages of the equation systems name equations by it. */
#ifndef UTIL_EQUATION_ENTRY_H
#define UTIL_EQUATION_ENTRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EQUATION_ENTRY {
  int32_t eqIndex;           /* equation number = position in the list */
  int32_t profileBlockIndex; /* 0 not profiled, -1 system to be numbered */
  int32_t parent;            /* never filled by the reader */
  int32_t numDefines;
  char** defines; /* numDefines malloc copies, or null */
} EQUATION_ENTRY;

#ifdef __cplusplus
}
#endif

#endif

/* Complex record types of the medium-voltage model and their constructors.
 * The equations work on real and imaginary parts directly; the exported
 * constructors serve outside code that exchanges such records with the
 * unit. */
#ifndef QUENMOOR_FUNCTIONS_H
#define QUENMOOR_FUNCTIONS_H

#include "util/thread_data.h"
#include "util/vnk_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Constant description of a record type: its identifier, its dotted name and
 * its field names (as many as the boxed header's slots minus one). */
typedef struct RECORD_DESCRIPTION {
  const char* path;
  const char* name;
  const char** fieldNames;
} RECORD_DESCRIPTION;

/* Words of a boxed record: header, description address, boxed re, boxed im. */
#define QUENMOOR_BOXED_RECORD_HEADER 3084u

#define QUENMOOR_COMPLEX_RECORD(T)                                          \
  typedef struct T {                                                        \
    double re;                                                              \
    double im;                                                              \
  } T;                                                                      \
  extern const RECORD_DESCRIPTION T##__desc;                                \
  VNK_EXPORT T vnk_##T(THREAD_DATA* threadData, double re, double im);      \
  VNK_EXPORT void* boxptr_##T(THREAD_DATA* threadData, void* re, void* im); \
  void T##_construct_p(void* record);                                       \
  void T##_copy_p(void* source, void* destination);

QUENMOOR_COMPLEX_RECORD(Complex)
QUENMOOR_COMPLEX_RECORD(Corvel_SIunits_ComplexCurrent)
QUENMOOR_COMPLEX_RECORD(Corvel_SIunits_ComplexVoltage)
QUENMOOR_COMPLEX_RECORD(Daltrex_Types_myComplexAdmittance)
QUENMOOR_COMPLEX_RECORD(Daltrex_Types_myComplexImpedance)

#undef QUENMOOR_COMPLEX_RECORD

#ifdef __cplusplus
}
#endif

#endif

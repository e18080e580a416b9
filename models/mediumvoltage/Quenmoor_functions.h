/* The five complex record types of the network library as the generated
 * code sees them: plain records of two reals and their descriptions. */
#ifndef QUENMOOR_RECORDS_TYPES_H
#define QUENMOOR_RECORDS_TYPES_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RECORD_DESCRIPTION {
  const char* path;
  const char* name;
  const char** fieldNames;
} RECORD_DESCRIPTION;

#define QUENMOOR_COMPLEX_RECORD(T) \
  typedef struct T {               \
    double re;                    \
    double im;                    \
  } T;                             \
  extern const RECORD_DESCRIPTION T##__desc;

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

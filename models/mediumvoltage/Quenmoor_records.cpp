/* Record descriptions of the complex record types and their construct and
 * copy functions (two reals need no construction). */
#include "models/mediumvoltage/Quenmoor_functions.h"

extern "C" {

// T must be a type with real members re and im that the header above declares. It is also the
// prefix of every generated name, so the copy function for Complex is Complex_copy_p. The copy
// takes its source first and its destination second; both arrive untyped, so a swapped pair would
// compile.
#define QUENMOOR_RECORD_DATA(T, DOTTED)                                 \
  static const char* T##__desc__fields[2] = {"re", "im"};               \
  const RECORD_DESCRIPTION T##__desc = {#T, DOTTED, T##__desc__fields}; \
  void T##_construct_p(void* record) { (void)record; }                  \
  void T##_copy_p(void* source, void* destination) {                    \
    const T* src = (const T*)source;                                    \
    T* dst = (T*)destination;                                           \
    dst->re = src->re;                                                  \
    dst->im = src->im;                                                  \
  }

// Both names agree here; in the lines below they differ only by dots in place of underscores.
QUENMOOR_RECORD_DATA(Complex, "Complex")
QUENMOOR_RECORD_DATA(Corvel_SIunits_ComplexCurrent, "Corvel.SIunits.ComplexCurrent")
QUENMOOR_RECORD_DATA(Corvel_SIunits_ComplexVoltage, "Corvel.SIunits.ComplexVoltage")
QUENMOOR_RECORD_DATA(Daltrex_Types_myComplexAdmittance, "Daltrex.Types.myComplexAdmittance")
QUENMOOR_RECORD_DATA(Daltrex_Types_myComplexImpedance, "Daltrex.Types.myComplexImpedance")

#undef QUENMOOR_RECORD_DATA

} /* extern "C" */

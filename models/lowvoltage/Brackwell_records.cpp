/* Record descriptions of the complex record types and their construct and
 * copy functions (two reals need no construction). */
#include "models/lowvoltage/Brackwell_functions.h"

extern "C" {

// Each use pastes T into the generated names, so T must be a plain identifier whose type has
// members re and im. DOTTED carries the dotted model name separately, because dots cannot be part
// of a C identifier. The copy function checks neither pointer for null.
#define BRACKWELL_RECORD_DATA(T, DOTTED)                                \
  static const char* T##__desc__fields[2] = {"re", "im"};               \
  const RECORD_DESCRIPTION T##__desc = {#T, DOTTED, T##__desc__fields}; \
  void T##_construct_p(void* record) { (void)record; }                  \
  void T##_copy_p(void* source, void* destination) {                    \
    const T* src = (const T*)source;                                    \
    T* dst = (T*)destination;                                           \
    dst->re = src->re;                                                  \
    dst->im = src->im;                                                  \
  }

// A const object has internal linkage in C++ unless an earlier declaration makes it extern.
BRACKWELL_RECORD_DATA(Complex, "Complex")
BRACKWELL_RECORD_DATA(Corvel_SIunits_ComplexCurrent, "Corvel.SIunits.ComplexCurrent")
BRACKWELL_RECORD_DATA(Corvel_SIunits_ComplexVoltage, "Corvel.SIunits.ComplexVoltage")
BRACKWELL_RECORD_DATA(Daltrex_Types_myComplexAdmittance, "Daltrex.Types.myComplexAdmittance")
BRACKWELL_RECORD_DATA(Daltrex_Types_myComplexImpedance, "Daltrex.Types.myComplexImpedance")

#undef BRACKWELL_RECORD_DATA

} /* extern "C" */

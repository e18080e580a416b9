/* Descriptions, construct and copy functions of the complex record types. */
#include "models/mediumvoltage/Quenmoor_functions.h"

extern "C" {

#define QUENMOOR_RECORD_DESC(T, PATH, NAME)                                    \
  const char* T##__desc__fields[2] = {"re", "im"};                             \
  const RECORD_DESCRIPTION T##__desc = {PATH, NAME, T##__desc__fields};        \
  void T##_construct_p(void* v_ths) { (void)v_ths; }                           \
  void T##_copy_p(void* v_src, void* v_dst) {                                  \
    const T* src = (const T*)v_src;                                            \
    T* dst = (T*)v_dst;                                                        \
    dst->re = src->re;                                                         \
    dst->im = src->im;                                                         \
  }

QUENMOOR_RECORD_DESC(Complex, "Complex", "Complex")
QUENMOOR_RECORD_DESC(Corvel_SIunits_ComplexCurrent, "Corvel_SIunits_ComplexCurrent", "Corvel.SIunits.ComplexCurrent")
QUENMOOR_RECORD_DESC(Corvel_SIunits_ComplexVoltage, "Corvel_SIunits_ComplexVoltage", "Corvel.SIunits.ComplexVoltage")
QUENMOOR_RECORD_DESC(Daltrex_Types_myComplexAdmittance, "Daltrex_Types_myComplexAdmittance",
                     "Daltrex.Types.myComplexAdmittance")
QUENMOOR_RECORD_DESC(Daltrex_Types_myComplexImpedance, "Daltrex_Types_myComplexImpedance",
                     "Daltrex.Types.myComplexImpedance")

}  // extern "C"

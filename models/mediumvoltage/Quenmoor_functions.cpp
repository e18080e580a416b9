/* Exported constructors of the complex record types: by value, and boxed in
 * the region pool (valid until the pool drops its older blocks). */
#include <stdint.h>
#include <string.h>

#include "models/mediumvoltage/Quenmoor_functions.h"
#include "util/vnk_error.h"
#include "util/vnk_gc.h"

extern "C" {

/* Four words: header (3 slots, constructor 3), description, re, im; the
 * value handed out carries the boxed-value tag 3. */
static void* boxRecord(const RECORD_DESCRIPTION* desc, void* re, void* im) {
  void** block = (void**)vnk_alloc_interface_pooled.alloc(4 * sizeof(void*));
  if (block == NULL) {
    qrl_do_out_of_memory();
  }
  const uint64_t header = QUENMOOR_BOXED_RECORD_HEADER;
  memcpy(&block[0], &header, sizeof header);
  block[1] = (void*)desc;
  block[2] = re;
  block[3] = im;
  return (char*)block + 3;
}

#define QUENMOOR_RECORD_CONSTRUCTORS(T)                           \
  T vnk_##T(THREAD_DATA* threadData, double re, double im) {      \
    (void)threadData;                                             \
    T record;                                                     \
    record.re = re;                                               \
    record.im = im;                                               \
    return record;                                                \
  }                                                               \
  void* boxptr_##T(THREAD_DATA* threadData, void* re, void* im) { \
    (void)threadData;                                             \
    return boxRecord(&T##__desc, re, im);                         \
  }

QUENMOOR_RECORD_CONSTRUCTORS(Complex)
QUENMOOR_RECORD_CONSTRUCTORS(Corvel_SIunits_ComplexCurrent)
QUENMOOR_RECORD_CONSTRUCTORS(Corvel_SIunits_ComplexVoltage)
QUENMOOR_RECORD_CONSTRUCTORS(Daltrex_Types_myComplexAdmittance)
QUENMOOR_RECORD_CONSTRUCTORS(Daltrex_Types_myComplexImpedance)

#undef QUENMOOR_RECORD_CONSTRUCTORS

} /* extern "C" */

/* Exported constructors of the complex record types: by value, and as a
 * boxed record in the region pool for outside code that exchanges boxed
 * values with the unit. Nothing inside the unit calls them. */
#include <stdint.h>
#include <string.h>

#include "models/mediumvoltage/Quenmoor_functions.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"
#include "util/vnk_export.h"
#include "util/vnk_gc.h"

extern "C" {

/* Header of a boxed record: three slots (description, re, im), constructor 3. */
static const uint64_t RECORD_HEADER = (3 << 10) + (3 << 2);

static void* boxRecord(const RECORD_DESCRIPTION* desc, void* re, void* im) {
  void** block = (void**)vnk_alloc_interface_pooled.alloc(4 * sizeof(void*));
  if (block == NULL) {
    qrl_do_out_of_memory();
  }
  memcpy(&block[0], &RECORD_HEADER, sizeof RECORD_HEADER);
  block[1] = (void*)desc;
  block[2] = re;
  block[3] = im;
  return (char*)block + 3;
}

#define QUENMOOR_RECORD_CONSTRUCTORS(T)                                                  \
  VNK_EXPORT T vnk_##T(THREAD_DATA* threadData, double re, double im) {                   \
    (void)threadData;                                                                     \
    T value;                                                                              \
    value.re = re;                                                                        \
    value.im = im;                                                                        \
    return value;                                                                         \
  }                                                                                       \
  VNK_EXPORT void* boxptr_##T(THREAD_DATA* threadData, void* re, void* im) {              \
    (void)threadData;                                                                     \
    return boxRecord(&T##__desc, re, im);                                                 \
  }

QUENMOOR_RECORD_CONSTRUCTORS(Complex)
QUENMOOR_RECORD_CONSTRUCTORS(Corvel_SIunits_ComplexCurrent)
QUENMOOR_RECORD_CONSTRUCTORS(Corvel_SIunits_ComplexVoltage)
QUENMOOR_RECORD_CONSTRUCTORS(Daltrex_Types_myComplexAdmittance)
QUENMOOR_RECORD_CONSTRUCTORS(Daltrex_Types_myComplexImpedance)

}  // extern "C"

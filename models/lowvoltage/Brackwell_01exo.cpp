/* External objects of the low-voltage model: there are none, so releasing
 * them only returns the runtime's (empty) array. */
#include <stdlib.h>

#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

void Brackwell_callExternalObjectDestructors(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  if (data->simulationInfo->externalObjects != NULL) {
    /* Allocated with calloc by initializeDataStruc. */
    free(data->simulationInfo->externalObjects);
    data->simulationInfo->externalObjects = NULL;
  }
}

} /* extern "C" */

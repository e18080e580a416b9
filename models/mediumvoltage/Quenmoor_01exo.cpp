/* External objects of the medium-voltage model: there are none, so only the
 * runtime's array is released. */
#include <stdlib.h>

#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

void Quenmoor_callExternalObjectDestructors(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  if (data->simulationInfo->externalObjects != NULL) {
    free(data->simulationInfo->externalObjects);
    data->simulationInfo->externalObjects = NULL;
  }
}

}  // extern "C"

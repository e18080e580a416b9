/*
 * Resolves a resource URI for model code against the model description's resources directory,
 * passing NULL as directory when no model can be reached.
 */
#include "simulation/vnk_simulation_util.h"

#include <stddef.h>

#include "simulation/simulation_data.h"
#include "util/vnk_uri.h"

extern "C" {

void* Varnak_fmuLoadResource(THREAD_DATA* threadData, void* uri) {
  const char* resourcesDir = NULL;
  if (threadData->simData != NULL && threadData->simData->model != NULL) {
    resourcesDir = threadData->simData->model->resourcesDir;
  }
  return Varnak_uriToFilename_impl(threadData, uri, resourcesDir);
}

} /* extern "C" */

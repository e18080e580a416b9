/* Resource services of model code that need the simulation data. */
#ifndef SIMULATION_VNK_SIMULATION_UTIL_H
#define SIMULATION_VNK_SIMULATION_UTIL_H

#include "util/thread_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Varnak_uriToFilename_impl with the resources directory of the thread
 * data's simulation data (none when the thread data has no simulation data
 * or the instance found no resources directory). */
void* Varnak_fmuLoadResource(THREAD_DATA* threadData, void* uri);

#ifdef __cplusplus
}
#endif

#endif

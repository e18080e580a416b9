/* Synchronous clocks: the list of interval timers made at the end of the
 * initialization. Neither model has clocks; the list then stays empty. */
#ifndef SIMULATION_SYNCHRONOUS_H
#define SIMULATION_SYNCHRONOUS_H

#include "simulation/simulation_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Call the model's function_initSynchronous, make a new empty timer list
 * (releasing one left from an earlier initialization) and push one timer
 * per interval-driven base clock; throws "Continuous clocked systems aren't
 * supported yet" for a sub-clock without solver method. */
void initSynchronous(SIM_DATA* data, THREAD_DATA* threadData, double startTime);
/* Release the timer list (nulling it). */
void freeSynchronous(SIM_DATA* data);

#ifdef __cplusplus
}
#endif

#endif

/* Delay buffers: one ring of time-stamped samples per delay expression,
 * searched by halving and interpolated linearly. */
#ifndef SIMULATION_DELAY_H
#define SIMULATION_DELAY_H

#include "simulation/simulation_data.h"

#ifdef __cplusplus
extern "C" {
#endif

void initDelay(SIM_DATA* data, double startTime);
void storeDelayedExpression(SIM_DATA* data, THREAD_DATA* threadData, int exprNumber, double exprValue, double time,
                            double delayTime, double delayMax);
double delayImpl(SIM_DATA* data, THREAD_DATA* threadData, int exprNumber, double exprValue, double time,
                 double delayTime);
/* Position of the last sample with time <= t (0 when all are later). */
int findTime(double time, RINGBUFFER* delayStruct);

#ifdef __cplusplus
}
#endif

#endif

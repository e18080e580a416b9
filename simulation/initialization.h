/* Initialization of a model instance: the consistent first solution at the
 * start time, plainly or along a global homotopy, and the sample set-up. */
#ifndef SIMULATION_INITIALIZATION_H
#define SIMULATION_INITIALIZATION_H

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;

/* 0 success, -2 / -3 / -4 a nonlinear / linear / mixed system unsolved,
 * otherwise the result of symbolic_initialization. The last argument is not
 * used. */
int initialization(struct SIM_DATA* data, struct THREAD_DATA* threadData, const char* pInitMethod,
                   const char* pInitFile, double initTime);
int symbolic_initialization(struct SIM_DATA* data, struct THREAD_DATA* threadData);
void initSample(struct SIM_DATA* data, struct THREAD_DATA* threadData, double startTime, double stopTime);
void dumpInitialSolution(struct SIM_DATA* data);

#ifdef __cplusplus
}
#endif

#endif

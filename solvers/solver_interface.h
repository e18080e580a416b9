/* The one header through which the simulation runtime and the FMI layer
 * reach the equation-system solvers: set-up, release, static-data refresh
 * and the solution checks of all systems of an instance. */
#ifndef SOLVERS_SOLVER_INTERFACE_H
#define SOLVERS_SOLVER_INTERFACE_H

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;

int initializeNonlinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int updateStaticDataOfNonlinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int freeNonlinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int check_nonlinear_solutions(struct SIM_DATA* data, int printFailingSystems);

int initializeLinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int updateStaticDataOfLinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int freeLinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int check_linear_solutions(struct SIM_DATA* data, int printFailingSystems);

int initializeMixedSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int freeMixedSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int check_mixed_solutions(struct SIM_DATA* data, int printFailingSystems);

#ifdef __cplusplus
}
#endif

#endif

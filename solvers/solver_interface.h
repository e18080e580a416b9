/* The one header through which the simulation runtime and the FMI layer
 * reach the equation-system solvers: the size of their records, set-up,
 * release, static-data refresh and the solution checks of all systems of
 * an instance. */
#ifndef SOLVERS_SOLVER_INTERFACE_H
#define SOLVERS_SOLVER_INTERFACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;

/* Bytes of one record, for the runtime that allocates the model's arrays
 * of them (the model then fills them). */
size_t sizeOfNonlinearSystemRecord(void);
size_t sizeOfLinearSystemRecord(void);
size_t sizeOfMixedSystemRecord(void);

/* Whether a nonlinear system of the instance holds the homotopy operator. */
int anyNonlinearSystemHasHomotopy(struct SIM_DATA* data);
/* All systems of the instance count as solved, as at the start of an
 * initialization. */
void markAllSystemsSolved(struct SIM_DATA* data);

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

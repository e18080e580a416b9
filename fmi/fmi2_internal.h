/* Internals of the FMI module shared by its sources: the host-logger filter,
 * the thread-data switch, the event update and the Co-Simulation stepper's
 * set-up. The boundary's own entry frame, state table, checks and guard are
 * in fmi/fmi2_boundary.h. */
#ifndef FMI_FMI2_INTERNAL_H
#define FMI_FMI2_INTERNAL_H

#include "fmi/fmu_instance.h"

#ifdef __cplusplus
extern "C" {
#endif

struct THREAD_DATA;

/* Positions in logCategoriesNames and FMU_INSTANCE.categoryEnabled. */
enum LOG_CATEGORY {
  LOG_CATEGORY_EVENTS = 0,
  LOG_CATEGORY_SINGULAR_LINEAR_SYSTEMS,
  LOG_CATEGORY_NONLINEAR_SYSTEMS,
  LOG_CATEGORY_DYNAMIC_STATE_SELECTION,
  LOG_CATEGORY_STATUS_WARNING,
  LOG_CATEGORY_STATUS_DISCARD,
  LOG_CATEGORY_STATUS_ERROR,
  LOG_CATEGORY_STATUS_FATAL,
  LOG_CATEGORY_STATUS_PENDING,
  LOG_CATEGORY_ALL,
  LOG_CATEGORY_FMI2_CALL
};

extern const char* const logCategoriesNames[NUMBER_OF_CATEGORIES];

/* The host-logger filter: the category's switch or that of "logAll". Inline:
 * every call asks it. */
static inline int isCategoryLogged(FMU_INSTANCE* comp, int categoryIndex) {
  if (categoryIndex < 0 || categoryIndex >= NUMBER_OF_CATEGORIES) {
    return 0;
  }
  return comp->categoryEnabled[categoryIndex] || comp->categoryEnabled[LOG_CATEGORY_ALL];
}

/* Sends a message of the FMI layer to the host's logger when its category
 * passes the filter; the text is formatted only then. */
#define FILTERED_LOG(instance, status, categoryIndex, message, ...)                                              \
  if (isCategoryLogged(instance, categoryIndex)) {                                                               \
    (instance)->functions->logger((instance)->functions->componentEnvironment, (instance)->instanceName, status, \
                                  logCategoriesNames[categoryIndex], message, ##__VA_ARGS__);                    \
  }

int unsupportedFunction(FMU_INSTANCE* comp, const char* f, int meStates);
const char* stateToString(FMU_INSTANCE* comp);

/* Current-thread-data switch of calls that run runtime code. */
struct THREAD_DATA* enterInstanceThread(FMU_INSTANCE* comp);
void leaveInstanceThread(struct THREAD_DATA* saved);

int updateIfNeeded(FMU_INSTANCE* comp, const char* f);
fmi2Status fmi2EventUpdate(FMU_INSTANCE* comp, fmi2EventInfo* eventInfo);
fmi2Status fmi2EventIteration(FMU_INSTANCE* comp, fmi2EventInfo* eventInfo);

/* Co-Simulation stepper record, from the flags file in the resources
 * directory. Both return 0 or -1. */
int FMI2CS_initializeSolverData(FMU_INSTANCE* comp);
int FMI2CS_deInitializeSolverData(FMU_INSTANCE* comp);
/* Releases a stepper record whose set-up was cut short, without the release
 * messages of a regular end. */
void FMI2CS_discardSolverData(FMU_INSTANCE* comp);
/* Scans the flags file's text for the stepper; returns the number of scan
 * passes. */
int parseFlags(COSIM_SOLVER* solver, const char* text);
/* The notice of the CVODE stand-in, on standard output. */
void printCvodeNotice(void);
int cvode_solver_initial(void);
int cvode_solver_deinitial(void);
int cvode_solver_step(void);
int cvode_solver_fmi_step(void);

#define SOLVER_METHOD_EULER 1
#define SOLVER_METHOD_CVODE 10

#ifdef __cplusplus
}
#endif

#endif

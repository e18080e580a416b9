/* The FMI instance record and the instance state machine of a unit. */
#ifndef FMI_FMU_INSTANCE_H
#define FMI_FMU_INSTANCE_H

#include "fmi/fmi2_api.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;
struct JACOBIAN_DATA;

typedef enum {
  stateInstantiated = 1 << 0,
  stateInitializationMode = 1 << 1,
  stateContinuousTimeMode = 1 << 2,
  stateEventMode = 1 << 3,
  stateTerminated = 1 << 5,
  stateError = 1 << 6
} INSTANCE_STATE;

/* Co-Simulation stepper record. */
typedef struct COSIM_SOLVER {
  int method;        /* index into SOLVER_METHOD_NAME: 1 euler, 10 cvode */
  int eventStepDone; /* 1 when the last sub-step ended with event handling */
  void* methodData;  /* private data of the CVODE stand-in, null for Euler */
} COSIM_SOLVER;

#define NUMBER_OF_CATEGORIES 11
#define FMU_ERROR_CAUSE_SIZE 1024

typedef struct FMU_INSTANCE {
  char* instanceName;
  fmi2Type fmuType;
  char* fmuGUID;
  fmi2CallbackFunctions* functions;
  fmi2Boolean loggingOn;
  fmi2Boolean categoryEnabled[NUMBER_OF_CATEGORIES];
  fmi2ComponentEnvironment componentEnvironment;
  int state;
  fmi2EventInfo eventInfo;
  COSIM_SOLVER* coSimSolver;
  struct SIM_DATA* simData;
  struct THREAD_DATA* instanceThreadData;
  struct THREAD_DATA* callerThreadData;
  fmi2Boolean toleranceDefined;
  fmi2Real tolerance;
  fmi2Real startTime;
  fmi2Boolean stopTimeDefined;
  fmi2Real stopTime;
  int evalPending;
  int hasDirDerJacobian;
  struct JACOBIAN_DATA* dirDerJacobian;
  /* Bookkeeping of this implementation, after the standard fields. */
  fmi2CallbackFreeMemory hostFreeMemory; /* the host's free, kept from the start */
  int modelDataBuilt;                    /* the data structures exist and must be released */
  int equationSystemsBuilt;              /* the equation systems exist and must be freed */
  int modelDataLost;                     /* a failed fmi2Reset released the model data */
  int initializationRan;                 /* the initialization succeeded since fmi2EnterInitializationMode */
  int modelInitialized;                  /* fmi2ExitInitializationMode succeeded since instantiation or reset */
  int terminated;                        /* fmi2Terminate was called since then */
  int callDepth;                         /* FMI calls in progress: the host's and those it makes on itself */
  /* Why the host's call in progress fails: its error message names the
   * function and this cause. Empty until a cause is found. */
  char errorCause[FMU_ERROR_CAUSE_SIZE];
  /* The last evaluation failed, and no input, parameter or time changed
   * since: it would fail again the same way, for this cause. */
  int evaluationFailed;
  char failedEvaluationCause[FMU_ERROR_CAUSE_SIZE];
} FMU_INSTANCE;

#ifdef __cplusplus
}
#endif

#endif

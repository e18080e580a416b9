/* Per-instance thread data: the recovery points that thrown errors and
 * assertions jump to, and the error stage that chooses between them. */
#ifndef UTIL_THREAD_DATA_H
#define UTIL_THREAD_DATA_H

#include <setjmp.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct FMU_INSTANCE;

/* Values of THREAD_DATA.errorStage. 4, 5 and 6 have no name but are handled
 * (see getBestJumpBuffer and the default assertion handler). */
typedef enum ERROR_STAGE {
  ERROR_STAGE_NONE = 0,       /* before fmi2ExitInitializationMode */
  ERROR_STAGE_SIMULATION = 1, /* from fmi2ExitInitializationMode on, never reset */
  ERROR_STAGE_SOLVER = 2,
  ERROR_STAGE_NONLINEAR = 3 /* while solve_nonlinear_system solves */
} ERROR_STAGE;

/* Size of the kept text of the last thrown error (truncated to fit). */
#define THREAD_DATA_MESSAGE_SIZE 1024

typedef struct THREAD_DATA {
  jmp_buf* qrl_jumper;                /* assertion handlers; last resort of thrown errors */
  struct SIM_DATA* simData;           /* stored by the generated set-up function */
  struct FMU_INSTANCE* ownerInstance; /* read by the FMI assertion handlers */
  void* nameDirArray;                 /* boxed array of (class name, directory) pairs */
  jmp_buf* globalJumpBuffer;          /* fall-back for stages 0 and 5; nothing sets it */
  jmp_buf* simulationJumpBuffer;      /* installed by every guarded section */
  int32_t errorStage;                 /* ERROR_STAGE, 0 at creation */
  /* Text of the error that made the last jump out of a throw
   * (throwStreamPrint*, and the default assertion handler's own message
   * before it throws "Untreated assertion has been detected."). The FMI layer
   * hands it to the host when a set-up error ends fmi2Instantiate/fmi2Reset.
   * Always NUL-terminated; empty until the first throw. */
  char lastErrorMessage[THREAD_DATA_MESSAGE_SIZE];
  /* The instance's zero-crossing tolerance (setZCtol), 0 until set. */
  double zeroCrossingTolerance;
} THREAD_DATA;

#ifdef __cplusplus
}
#endif

#endif

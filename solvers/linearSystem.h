/* Linear equation systems: the record of one linear algebraic loop and its
 * per-thread working part, their set-up and release, the element setters of
 * the generated assembly code, the solve entry with its fallback chain and
 * the status checks. */
#ifndef SOLVERS_LINEARSYSTEM_H
#define SOLVERS_LINEARSYSTEM_H

#include "simulation/options.h"      /* LINEAR_SOLVER, LINEAR_SPARSE_SOLVER */
#include "solvers/nonlinearSystem.h" /* RESIDUAL_USERDATA */

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;
struct JACOBIAN_DATA;
struct EQ_SYSTEM_LINEAR;

typedef void (*lsSetMatrixFn)(struct SIM_DATA* data, struct THREAD_DATA* threadData, struct EQ_SYSTEM_LINEAR* system);
typedef void (*lsSetAElementFn)(int row, int col, double value, int nth, struct EQ_SYSTEM_LINEAR* system);
typedef void (*lsSetBElementFn)(int row, double value, struct EQ_SYSTEM_LINEAR* system);
typedef int (*lsJacobianColumnFn)(struct SIM_DATA* data, struct THREAD_DATA* threadData, struct JACOBIAN_DATA* jacobian,
                                  struct JACOBIAN_DATA* parentJacobian);
typedef int (*lsJacobianInitFn)(struct SIM_DATA* data, struct THREAD_DATA* threadData, struct JACOBIAN_DATA* jacobian);
typedef void (*lsResidualFn)(RESIDUAL_USERDATA* userData, const double* x, double* residuals, const int* flag);
typedef int (*lsStrictTearingFn)(struct SIM_DATA* data, struct THREAD_DATA* threadData);
typedef void (*lsMatrixInputsFn)(struct SIM_DATA* data, double* out);

/* A Newton step of a system given by residual and Jacobian (assembly mode
 * 1) is accepted only when the Euclidean norm of the residual afterwards is
 * finite and at most this, whichever solver took it. */
#define LS_NEWTON_RESIDUAL_TOLERANCE 1e-4

/* Working part of one system for one thread. */
typedef struct LS_THREAD_DATA {
  void* solverData[2]; /* [0] LAPACK_SOLVER_DATA*, [1] TOTAL_PIVOT_SOLVER_DATA* */
  double* A;           /* size*size, column-major: (row, col) at col*size + row */
  double* b;           /* size */
  struct JACOBIAN_DATA* parentJacobian;
  struct JACOBIAN_DATA* jacobian; /* thread 0 in assembly mode 1 */
} LS_THREAD_DATA;

typedef struct EQ_SYSTEM_LINEAR {
  lsSetMatrixFn setAFn;
  lsSetMatrixFn setBFn;
  lsSetAElementFn setAElementFn;
  lsSetBElementFn setBElementFn;
  lsJacobianColumnFn jacColumnFn;
  lsJacobianInitFn jacInitFn;
  lsResidualFn residualFn;
  lsSetMatrixFn staticDataFn;
  lsStrictTearingFn strictTearingFn;
  double* minValues;
  double* maxValues;
  double* nominalValues;
  long nonZeroElements;
  long size;
  long eqIndex;
  long jacIndex;
  long assemblyMode; /* 0: setAFn/setBFn, 1: residual and analytic Jacobian */
  unsigned char useSparse;
  LS_THREAD_DATA* perThread;
  unsigned char status; /* 0 failed, 1 solved, 2 solved by the strict tearing set */
  unsigned char fallbackActive;
  unsigned int callCount;
  double totalTime;
  double jacobianTime;
  /* What the model states its analytic Jacobian reads (in assembly mode 1):
   * matrixInputsFn writes those numMatrixInputs values. While they stay
   * bitwise the same the matrix is not assembled again. Null: assembled at
   * every solve. */
  lsMatrixInputsFn matrixInputsFn;
  long numMatrixInputs;
} EQ_SYSTEM_LINEAR;

int initializeLinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int updateStaticDataOfLinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int freeLinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);

/* Solves in place: x holds the start values on entry and the solution on
 * return. 0 solved, 1 not solved, 2 solved by the strict tearing set. */
int solve_linear_system(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber, double* x);
int check_linear_solution(struct SIM_DATA* data, int printFailingSystems, int sysNumber);
int check_linear_solutions(struct SIM_DATA* data, int printFailingSystems);

void setAElement(int row, int col, double value, int nth, struct EQ_SYSTEM_LINEAR* system);
void setBElement(int row, double value, struct EQ_SYSTEM_LINEAR* system);

/* The solution x of a solve on LOG_LS_V, with the residual norm in
 * assembly mode 1; values to 15 digits with fullPrecision, else as %g.
 * Callers test the stream first, which keeps a solve without the log free
 * of the call. */
void printLinearSystemSolution(struct SIM_DATA* data, const EQ_SYSTEM_LINEAR* system, const double* x,
                               double residualNorm, int fullPrecision);
void printLinearSystemSolvingStatistics(struct SIM_DATA* data, int sysNumber, int stream);
int allocLinSystThreadData(EQ_SYSTEM_LINEAR* system);
void freeLinSystThreadData(EQ_SYSTEM_LINEAR* system);

#ifdef __cplusplus
}
#endif

#endif

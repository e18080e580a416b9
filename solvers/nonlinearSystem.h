/* Nonlinear equation systems: the record of one algebraic loop, the set-up
 * and release of all systems of an instance, and the solve frame that the
 * generated equation blocks call. */
#ifndef SOLVERS_NONLINEARSYSTEM_H
#define SOLVERS_NONLINEARSYSTEM_H

#include "solvers/nonlinearValuesList.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;
struct JACOBIAN_DATA;
struct SPARSITY_PATTERN;

/* User data of the residual functions of linear and nonlinear systems: the
 * simulation data first, then the thread data (the generated residuals read
 * the simulation data through the first member). */
typedef struct RESIDUAL_USERDATA {
  struct SIM_DATA* data;
  struct THREAD_DATA* threadData;
} RESIDUAL_USERDATA;

struct EQ_SYSTEM_NONLINEAR;

typedef int (*nlsJacobianColumnFn)(struct SIM_DATA* data, struct THREAD_DATA* threadData,
                                   struct JACOBIAN_DATA* jacobian, struct JACOBIAN_DATA* parentJacobian);
typedef int (*nlsJacobianInitFn)(struct SIM_DATA* data, struct THREAD_DATA* threadData, struct JACOBIAN_DATA* jacobian);
typedef void (*nlsResidualFn)(RESIDUAL_USERDATA* userData, const double* x, double* residuals, const int* flag);
typedef int (*nlsConstrainedResidualFn)(RESIDUAL_USERDATA* userData, const double* x, double* residuals,
                                        const int* flag);
typedef void (*nlsStaticDataFn)(struct SIM_DATA* data, struct THREAD_DATA* threadData,
                                struct EQ_SYSTEM_NONLINEAR* system);
typedef int (*nlsStrictTearingFn)(struct SIM_DATA* data, struct THREAD_DATA* threadData);
typedef void (*nlsIterationVarsFn)(struct SIM_DATA* data, double* out);
typedef int (*nlsConstraintCheckFn)(struct SIM_DATA* data, struct THREAD_DATA* threadData);
typedef void (*nlsInputsFn)(struct SIM_DATA* data, double* out);

struct SOLVE_MEMO;

/* One nonlinear system. The model fills size, eqIndex, hasHomotopy,
 * hasDiscrete, the functions and jacIndex (initialNonLinearSystem); the
 * runtime allocates and owns the arrays, the history and the solver record. */
typedef struct EQ_SYSTEM_NONLINEAR {
  long size;
  long eqIndex;
  unsigned char hasHomotopy;
  unsigned char runHomotopyPath;
  unsigned char hasDiscrete;
  double* minValues;
  double* maxValues;
  double* nominalValues;
  nlsJacobianColumnFn jacColumnFn;
  nlsJacobianInitFn jacInitFn;
  long jacIndex; /* -1: no analytic Jacobian */
  struct SPARSITY_PATTERN* sparsity;
  unsigned char sparsityReady; /* 'T' once staticDataFn filled the pattern */
  nlsResidualFn residualFn;
  nlsConstrainedResidualFn constrainedResidualFn;
  nlsStaticDataFn staticDataFn;
  nlsStrictTearingFn strictTearingFn;
  nlsIterationVarsFn iterationVarsFn;
  nlsConstraintCheckFn constraintCheckFn;
  /* HOMOTOPY_SOLVER_DATA*; the driver points it at the hybrid record while
   * that solver runs, hence untyped. */
  void* solverData;
  double* x;
  double* xOld;
  double* xExtrapolated;
  VALUE_LIST* guessList; /* one history */
  double* residuals;
  unsigned char status; /* 0 failed, 1 solved, 2 solved, history to be reset */
  double lastSuccessTime;
  unsigned int callCount;
  unsigned int residualCallCount;
  unsigned int jacobianCallCount;
  unsigned int iterationCount;
  double totalTime;
  double jacobianTime;
  /* What the model states its residual and Jacobian read besides the
   * iteration variables: inputsFn writes those numInputs values. A model
   * that states them also promises that the two write no model value but
   * the iteration variables. Null: solves are never replayed. */
  nlsInputsFn inputsFn;
  long numInputs;
  struct SOLVE_MEMO* memo; /* runtime: the remembered solves */
} EQ_SYSTEM_NONLINEAR;

int initializeNonlinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int updateStaticDataOfNonlinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int freeNonlinearSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);

/* 0 solved, 1 not solved, 2 solved with status 2. */
int solve_nonlinear_system(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber);
/* The same solve from the given start vector (size values) alone: the
 * history is not consulted, the solver starts there in every evaluation
 * context, and the solution joins the history as usual. */
int solve_nonlinear_system_from_start(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber,
                                      const double* start);
int check_nonlinear_solution(struct SIM_DATA* data, int printFailingSystems, int sysNumber);
int check_nonlinear_solutions(struct SIM_DATA* data, int printFailingSystems);

int updateInnerEquation(RESIDUAL_USERDATA* userData, int sysNumber, int discrete);
int getInitialGuess(EQ_SYSTEM_NONLINEAR* system, double time);
int updateInitialGuessDB(EQ_SYSTEM_NONLINEAR* system, double time, int context);
int solveNLS(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber);
int solveWithInitHomotopy(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber);

void printNonLinearInitialInfo(int stream, struct SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system);
void printNonLinearFinishInfo(int stream, struct SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system);
void printNonLinearSystemSolvingStatistics(struct SIM_DATA* data, int sysNumber, int stream);
void cleanUpOldValueListAfterEvent(struct SIM_DATA* data, double time);
void initializeNLScsvData(struct SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system);

#ifdef __cplusplus
}
#endif

#endif

/* Solver record of a nonlinear system (damped Newton, hybrid fallback and
 * homotopy path following work on it), its allocation and release, and the
 * solve driver entry. */
#ifndef SOLVERS_NONLINEARSOLVERHOMOTOPY_H
#define SOLVERS_NONLINEARSOLVERHOMOTOPY_H

#include <stdio.h>

#include "solvers/nonlinearSolverHybrd.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;
struct HOMOTOPY_SOLVER_DATA;

typedef int (*homotopyVectorFn)(struct HOMOTOPY_SOLVER_DATA* solverData, double* in, double* out);

/* n iteration variables, m = n + 1; hbs = homBacktraceStrategy at allocation.
 * Matrices are column-major, an n x m matrix has leading dimension n. */
typedef struct HOMOTOPY_SOLVER_DATA {
  int n;
  int m;
  double newtonXTolSquared;
  double newtonFTolSquared;
  double* residuumScaling;      /* n */
  double* scaledFunctionValues; /* n */
  double* scaledHvec;           /* n */
  double* scaledDeltaX;         /* n */
  double* minValues;            /* borrowed from the system */
  double* maxValues;            /* borrowed from the system */
  double* scalingValues;        /* m */
  double* functionValues;       /* n */
  double* fvecPerturbed;        /* n */
  int info;                     /* 0 running, 1 solved, -1 failed */
  int newtonIterations;
  int functionCalls;
  int maxFunctionEvaluations;
  int casualTearingSet;
  double* x;           /* m */
  double* x0;          /* m */
  double* startValues; /* n */
  double* xTrial;      /* m */
  double* fvecAtStart; /* n */
  double* jac;         /* n*m */
  double* jacAtStart;  /* n*m */
  double* jacCheck;    /* n*m */
  int runHomotopyPath;
  double startDirection;
  double tau;
  double* y0;          /* m */
  double* y1;          /* m */
  double* y2;          /* m */
  double* yPredicted;  /* m */
  double* tangent;     /* m */
  double* dyCorrector; /* n + hbs */
  double* dyPrevious;  /* m */
  double* hvec;        /* n */
  double* hJac;        /* n*m */
  double* hJac2;       /* m*(n+2) */
  double* unitWeights; /* m */
  int* indRow;         /* n + hbs - 1 */
  int* indCol;         /* n + hbs */
  homotopyVectorFn residualFn;
  homotopyVectorFn constrainedResidualFn;
  homotopyVectorFn jacobianFn;
  homotopyVectorFn h_function;
  homotopyVectorFn hJac_dh;
  struct SIM_DATA* data;
  struct THREAD_DATA* threadData;
  int sysNumber;
  int eqIndex;
  double time;
  int hasDiscrete;
  HYBRD_SOLVER_DATA* hybridData; /* owned */
  /* Relations at the start point of a system with discrete variables; kept
   * with the record (grown on demand) so that a throw through the driver
   * leaks nothing. */
  unsigned char* relationsBackup;
  int relationsBackupSize;
  /* homBacktraceStrategy at allocation: the orthogonal corrector needs the
   * larger work arrays, so a later change of the setting cannot use it. */
  int backtraceStrategyAtAllocation;
  /* CSV export of the path being followed; kept here so that a throw out of
   * a run cannot leave the file open for good. */
  FILE* pathFile;
  /* 1 when the last solve ended solved by Newton from the start point as
   * given: regular at once, no hybrid or homotopy run, no relation
   * restart. */
  int solvedAtFirstTry;
} HOMOTOPY_SOLVER_DATA;

int allocateHomotopyData(int size, void** data);
/* Releases every array and the hybrid record; the owner releases the record. */
int freeHomotopyData(void** data);
/* 1 when solved (solution in the system's x), 0 when not. */
int solveHomotopy(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber);

/* Evaluation of the record's system: residual (functionCalls += 1), residual
 * with constraint check (non-zero: violated), scaled Jacobian (n x n part of
 * an n x m array, column j times scalingValues[j]). */
int wrapper_fvec(HOMOTOPY_SOLVER_DATA* solverData, double* x, double* f);
int wrapper_fvec_constraints(HOMOTOPY_SOLVER_DATA* solverData, double* x, double* f);
int wrapper_fvec_der(HOMOTOPY_SOLVER_DATA* solverData, double* x, double* jac);
int getAnalyticalJacobianHomotopy(HOMOTOPY_SOLVER_DATA* solverData, double* jac);
/* Forward differences around y; base values are functionValues (hvec in a
 * path run), evaluated by the caller at y. */
int getNumericalJacobianHomotopy(HOMOTOPY_SOLVER_DATA* solverData, double* y, double* jac);

void getIndicesOfPivotElement(int* n, int* m, int* l, double* A, int* rowOrder, int* colOrder, int* pivotRow,
                              int* pivotCol, double* absMax);
/* A is n x (n + 1) (leading dimension n); finds x with x[rhs column] = 1 and
 * A x = 0. *pos >= 0 names the right-hand-side column, *pos < 0 asks for the
 * kernel. 0 solved, 1 solved with a vanishing casual-tearing determinant,
 * -1 failed. */
int solveSystemWithTotalPivotSearch(int n, double* x, double* A, int* indRow, int* indCol, int* pos, int* rank,
                                    int casualTearingSet);
/* Newton step of [Jac res] into x (x holds column n on entry); method 3
 * LAPACK, 2 total pivoting, other values throw. Results as above. */
int linearSolverWrapper(int n, double* x, double* A, int* indRow, int* indCol, int* pos, int* rank, int method,
                        int casualTearingSet);
/* Damped Newton iteration from x (the record's x); verdict in info. */
int newtonAlgorithm(HOMOTOPY_SOLVER_DATA* solverData, double* x);

/* Follows the path of h_function from (x, lambda = 0) to lambda = 1 in the
 * direction startDirection; info 1 reached (x := end point), -1 failed (x
 * unchanged). A path run with LOG_INIT_HOMOTOPY on exports the path as CSV
 * into the current directory. */
void homotopyAlgorithm(HOMOTOPY_SOLVER_DATA* solverData, double* x);

/* Homotopies of an ordinary system over y = (x, lambda), m values:
 * Newton h = F(x) - (1 - lambda) F(x0), fixpoint h = lambda F(x) +
 * (1 - lambda)(x - x0). The Jacobians are n x m, column n = dh/dlambda. */
int wrapper_fvec_homotopy_newton(HOMOTOPY_SOLVER_DATA* solverData, double* y, double* h);
int wrapper_fvec_homotopy_newton_der(HOMOTOPY_SOLVER_DATA* solverData, double* y, double* hJac);
int wrapper_fvec_homotopy_fixpoint(HOMOTOPY_SOLVER_DATA* solverData, double* y, double* h);
int wrapper_fvec_homotopy_fixpoint_der(HOMOTOPY_SOLVER_DATA* solverData, double* y, double* hJac);

#ifdef __cplusplus
}
#endif

#endif

/* Solver record of a nonlinear system (damped Newton, hybrid fallback and
 * homotopy path following work on it), its allocation and release, and the
 * solve driver entry. */
#ifndef SOLVERS_NONLINEARSOLVERHOMOTOPY_H
#define SOLVERS_NONLINEARSOLVERHOMOTOPY_H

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
  int info; /* 0 running, 1 solved, -1 failed */
  int newtonIterations;
  int functionCalls;
  int maxFunctionEvaluations;
  int casualTearingSet;
  double* x;            /* m */
  double* x0;           /* m */
  double* startValues;  /* n */
  double* xTrial;       /* m */
  double* fvecAtStart;  /* n */
  double* jac;          /* n*m */
  double* jacAtStart;   /* n*m */
  double* jacCheck;     /* n*m */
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
} HOMOTOPY_SOLVER_DATA;

int allocateHomotopyData(int size, void** data);
/* Releases every array and the hybrid record; the owner releases the record. */
int freeHomotopyData(void** data);
/* Non-zero when solved, 0 when not. */
int solveHomotopy(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber);

#ifdef __cplusplus
}
#endif

#endif

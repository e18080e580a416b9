/* Powell hybrid solver (MINPACK hybrj_) with scaling and restart ladder:
 * the fallback of the damped Newton method for one nonlinear system. */
#ifndef SOLVERS_NONLINEARSOLVERHYBRD_H
#define SOLVERS_NONLINEARSOLVERHYBRD_H

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;

typedef struct HYBRD_SOLVER_DATA {
  double* residualScalingFactors; /* n */
  int scaleUnknowns;
  double* unknownScaling; /* n */
  double* scaledResidual; /* n */
  int n;
  double* x;             /* n+1 */
  double* xPerturbed;    /* n+1 */
  double* xUnscaled;     /* n+1 */
  double* fvec;          /* n */
  double* fvecPerturbed; /* n */
  double xtol;
  int maxfev;
  double epsfcn;
  double* diag; /* n */
  int mode;
  double factor;
  int nprint;
  int info;
  int nfev;
  int njev;
  double* fjac;    /* n*(n+1), leading dimension ldfjac */
  double* jacCopy; /* n*(n+1) */
  int ldfjac;
  double* r; /* lr */
  int lr;
  double* qtf;
  double* wa1;
  double* wa2;
  double* wa3;
  double* wa4;
  unsigned int functionCalls;
  /* Relations kept for the discontinuous try of the ladder; kept with the
   * record (grown when a call needs more) so that no exit of a call, a jump
   * of a model assertion included, leaves a block behind. */
  unsigned char* relationsBackup;
  int relationsBackupSize;
} HYBRD_SOLVER_DATA;

/* User data handed through hybrj_ to its callback. */
typedef struct HYBRD_CALL_DATA {
  struct SIM_DATA* data;
  struct THREAD_DATA* threadData;
  int sysNumber;
} HYBRD_CALL_DATA;

/* Throws "allocationHybrdData() failed!" when memory is exhausted; the
 * record is stored in *data before its arrays are requested. */
int allocateHybrdData(int n, HYBRD_SOLVER_DATA** data);
/* Releases the arrays; the owner releases the record. */
int freeHybrdData(HYBRD_SOLVER_DATA** data);
/* Solves system sysNumber, whose solverData must point at its hybrid record
 * for the call, from its x (discrete evaluation) or xExtrapolated. The
 * result, also the last iterate when not solved, is left in the system's x.
 * 1 solved, 0 not solved. */
int solveHybrd(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber);
/* Callback of the MINPACK run: *iflag 1 residuals into fvec, 2 Jacobian
 * into fjac (and the record's jacCopy); userData is a HYBRD_CALL_DATA*. */
void wrapper_fvec_hybrj(int* n, double* x, double* fvec, double* fjac, int* ldfjac, int* iflag, void* userData);
/* Status dump on LOG_NLS_V. */
void printStatus(struct SIM_DATA* data, HYBRD_SOLVER_DATA* solver, int eqIndex, int* nfunc, double* residualNorm,
                 double* scaledResidualNorm);

#ifdef __cplusplus
}
#endif

#endif

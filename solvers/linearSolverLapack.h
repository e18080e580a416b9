/* Dense LU solver of linear systems through LAPACK. */
#ifndef SOLVERS_LINEARSOLVERLAPACK_H
#define SOLVERS_LINEARSOLVERLAPACK_H

#include "solvers/lapack.h"
#include "solvers/vnk_math.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;

typedef struct LAPACK_SOLVER_DATA {
  int* ipiv;
  int nrhs;
  int info;
  _vnk_vector* work; /* owns its data */
  _vnk_vector* x;    /* wraps the caller's solution during a solve */
  _vnk_vector* b;    /* wraps LS_THREAD_DATA.b */
  _vnk_matrix* A;    /* wraps LS_THREAD_DATA.A */
  /* 1 while A and ipiv hold the factors of a successful factorization made
   * by the last call for this system (nothing else wrote A since). */
  int factorsValid;
  /* The last successful factorisation: the matrix as assembled, its factors
   * and pivots. An assembly bitwise equal to that matrix takes the factors
   * instead of factorising again (dgesv_ is dgetrf_ then dgetrs_, so the
   * solution is the same to the bit). */
  double* factoredMatrix;
  double* factors;
  int* factorPivots;
  int storedFactorsValid;
  /* The values the analytic Jacobian read for factoredMatrix, then the
   * floating-point control state (matrixInputsCount + 1 values), followed
   * by the same for the solve at hand; valid while factoredMatrix is. */
  double* matrixInputs;
  long matrixInputsCount;
  int matrixInputsValid;
} LAPACK_SOLVER_DATA;

int allocateLapackData(int size, void** data);
/* Room for the matrix inputs of a system that states them (count values). */
int allocateLapackMatrixInputs(void* data, long count);
int freeLapackData(void** data);
int getAnalyticalJacobianLapack(struct SIM_DATA* data, struct THREAD_DATA* threadData, double* matrix, int sysNumber);
/* 1 solved, 0 not solved. */
int solveLapack(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber, double* aux_x);

#ifdef __cplusplus
}
#endif

#endif

/* Dense LU solver of linear systems through LAPACK: assembles the system
 * into the thread's matrix and right-hand side (or takes one Newton step for
 * a system given by residual and analytic Jacobian) and solves with dgesv_,
 * reusing the factors with dgetrs_ inside a symbolic Jacobian evaluation. */
#include "solvers/linearSolverLapack.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/model_help.h"
#include "simulation/simulation_data.h"
#include "simulation/simulation_info_json.h"
#include "solvers/linearSystem.h"
#include "solvers/solveMemo.h"
#include "util/utility.h"
#include "util/vnk_error.h"

int allocateLapackData(int size, void** data) {
  LAPACK_SOLVER_DATA* solver = (LAPACK_SOLVER_DATA*)calloc(1, sizeof(LAPACK_SOLVER_DATA));
  if (solver == NULL) {
    throwStreamPrint(NULL, "Could not allocate data for linear solver lapack.");
  }
  /* Reachable from the thread data before anything else is requested. */
  *data = solver;
  solver->ipiv = (int*)calloc((size_t)(size > 0 ? size : 1), sizeof(int));
  if (solver->ipiv == NULL) {
    throwStreamPrint(NULL, "Could not allocate data for linear solver lapack.");
  }
  solver->factoredMatrix = (double*)calloc((size_t)(size > 0 ? 2 * size * size : 1), sizeof(double));
  solver->factorPivots = (int*)calloc((size_t)(size > 0 ? size : 1), sizeof(int));
  if (solver->factoredMatrix == NULL || solver->factorPivots == NULL) {
    throwStreamPrint(NULL, "Could not allocate data for linear solver lapack.");
  }
  solver->factors = solver->factoredMatrix + (size_t)size * (size_t)size;
  solver->storedFactorsValid = 0;
  solver->nrhs = 1;
  solver->info = 0;
  solver->work = _vnk_allocateVectorData((_vnk_size)size);
  solver->x = _vnk_createVector((_vnk_size)size, NULL);
  solver->b = _vnk_createVector((_vnk_size)size, NULL);
  solver->A = _vnk_createMatrix((_vnk_size)size, (_vnk_size)size, NULL);
  return 0;
}

int allocateLapackMatrixInputs(void* data, long count) {
  LAPACK_SOLVER_DATA* solver = (LAPACK_SOLVER_DATA*)data;
  solver->matrixInputs = (double*)calloc((size_t)(2 * (count + 1)), sizeof(double));
  if (solver->matrixInputs == NULL) {
    throwStreamPrint(NULL, "Could not allocate data for linear solver lapack.");
  }
  solver->matrixInputsCount = count;
  solver->matrixInputsValid = 0;
  return 0;
}

int freeLapackData(void** data) {
  LAPACK_SOLVER_DATA* solver = (LAPACK_SOLVER_DATA*)*data;
  if (solver == NULL) {
    return 0;
  }
  free(solver->matrixInputs);
  free(solver->ipiv);
  free(solver->factoredMatrix);
  free(solver->factorPivots);
  _vnk_deallocateVectorData(solver->work);
  /* The shells only wrap arrays owned by the system and the caller. */
  _vnk_destroyVector(solver->x);
  _vnk_destroyVector(solver->b);
  _vnk_destroyMatrix(solver->A);
  free(solver);
  *data = NULL;
  return 0;
}

/* A is the negated Jacobian of the residual: the solve gives the step. */
static double negateJacobianEntry(void* context, uint32_t row, uint32_t col, double value) {
  (void)context;
  (void)row;
  (void)col;
  return -value;
}

int getAnalyticalJacobianLapack(SIM_DATA* data, THREAD_DATA* threadData, double* matrix, int sysNumber) {
  EQ_SYSTEM_LINEAR* system = &data->simulationInfo->linearSystems[sysNumber];
  LS_THREAD_DATA* perThread = &system->perThread[vnk_get_thread_num()];
  evaluateAnalyticJacobianByColors(data, threadData, perThread->jacobian, perThread->parentJacobian,
                                   system->jacColumnFn, matrix, NULL, negateJacobianEntry, NULL);
  return 0;
}

/* dgesv_ on A and b, or, when A is bitwise the matrix of the last successful
 * factorisation (or sameMatrix says that it would be), its factors and
 * pivots put back into A and ipiv and only dgetrs_: the same result, since
 * dgesv_ is dgetrf_ followed by dgetrs_. */
static void factorizeAndSolve(LAPACK_SOLVER_DATA* solver, int n, double* A, double* b, int sameMatrix) {
  const size_t bytes = (size_t)n * (size_t)n * sizeof(double);
  if (sameMatrix || (solver->storedFactorsValid && memcmp(A, solver->factoredMatrix, bytes) == 0)) {
    char trans = 'N';
    memcpy(A, solver->factors, bytes);
    memcpy(solver->ipiv, solver->factorPivots, (size_t)n * sizeof(int));
    dgetrs_(&trans, &n, &solver->nrhs, A, &n, solver->ipiv, b, &n, &solver->info);
    return;
  }
  memcpy(solver->factoredMatrix, A, bytes);
  dgesv_(&n, &solver->nrhs, A, &n, solver->ipiv, b, &n, &solver->info);
  solver->storedFactorsValid = solver->info == 0;
  if (solver->storedFactorsValid) {
    memcpy(solver->factors, A, bytes);
    memcpy(solver->factorPivots, solver->ipiv, (size_t)n * sizeof(int));
  }
}

/* Whether the analytic Jacobian would read bitwise what it read for the
 * matrix of the last successful factorisation (then still in
 * factoredMatrix). The values read now are kept behind the stored ones. */
static int matrixInputsUnchanged(SIM_DATA* data, const EQ_SYSTEM_LINEAR* system, LAPACK_SOLVER_DATA* solver) {
  if (system->matrixInputsFn == NULL || solver->matrixInputs == NULL) {
    return 0;
  }
  const size_t count = (size_t)solver->matrixInputsCount + 1;
  double* now = solver->matrixInputs + count;
  system->matrixInputsFn(data, now);
  const uint64_t control = solverFloatingPointControl();
  memcpy(&now[count - 1], &control, sizeof control);
  return solver->matrixInputsValid && solver->storedFactorsValid &&
         memcmp(now, solver->matrixInputs, count * sizeof(double)) == 0;
}

int solveLapack(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber, double* aux_x) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_LINEAR* system = &info->linearSystems[sysNumber];
  LS_THREAD_DATA* perThread = &system->perThread[vnk_get_thread_num()];
  LAPACK_SOLVER_DATA* solver = (LAPACK_SOLVER_DATA*)perThread->solverData[0];
  const double time = data->timePoints[0]->time;
  const int indexes[2] = {1, (int)system->eqIndex};
  RESIDUAL_USERDATA userData = {data, threadData};
  int n = (int)system->size;
  int success = 0;
  double residualNorm = 0.0;

  infoStreamPrintWithEquationIndexes(LOG_LS, 0, indexes,
                                     "Start solving Linear System %d (size %d) at time %g with Lapack Solver",
                                     (int)system->eqIndex, n, time);

  _vnk_setVectorData(solver->x, aux_x);
  _vnk_setVectorData(solver->b, perThread->b);
  _vnk_setMatrixData(solver->A, perThread->A);

  /* Inside a symbolic Jacobian evaluation, every column after the first
   * finds the factors of the previous call still in A and ipiv, provided
   * that call factorized successfully and solved: after a singular
   * factorization, or a failure after which the fallback may have
   * assembled into A, the matrix is assembled and factorized afresh. */
  const int reuseFactors =
      info->evalContext == EVAL_CTX_SYMBOLIC_JACOBIAN && info->jacColumnCount > 0 && solver->factorsValid;
  solver->factorsValid = 0;

  int assembledWithInputs = 0;
  int sameMatrix = 0;
  if (system->assemblyMode == 1) {
    if (!reuseFactors && system->jacIndex != -1) {
      if (matrixInputsUnchanged(data, system, solver)) {
        /* The matrix is the one factorised last; it is put into A only for
         * the log, the factors take its place before the solve. */
        sameMatrix = 1;
        if (ACTIVE_STREAM(LOG_LS_V)) {
          memcpy(perThread->A, solver->factoredMatrix, (size_t)n * (size_t)n * sizeof(double));
        }
      } else {
        solver->matrixInputsValid = 0;
        getAnalyticalJacobianLapack(data, threadData, perThread->A, sysNumber);
        assembledWithInputs = solver->matrixInputs != NULL;
      }
    }
    _vnk_copyVector(solver->work, solver->x);
    const int flag = 1;
    system->residualFn(&userData, solver->work->data, perThread->b, &flag);
  } else {
    if (!reuseFactors) {
      memset(perThread->A, 0, (size_t)n * (size_t)n * sizeof(double));
      system->setAFn(data, threadData, system);
    }
    system->setBFn(data, threadData, system);
  }
  system->jacobianTime += 0.0; /* no clock is read */
  infoStreamPrint(LOG_LS_V, 0, "###  %f  time to set Matrix A and vector b.", 0.0);
  if (ACTIVE_STREAM(LOG_LS_V)) {
    _vnk_printVector(solver->x, "Vector old x", LOG_LS_V);
    _vnk_printMatrix(solver->A, "Matrix A", LOG_LS_V);
    _vnk_printVector(solver->b, "Vector b", LOG_LS_V);
  }

  if (reuseFactors) {
    char trans = 'N';
    dgetrs_(&trans, &n, &solver->nrhs, perThread->A, &n, solver->ipiv, perThread->b, &n, &solver->info);
  } else {
    factorizeAndSolve(solver, n, perThread->A, perThread->b, sameMatrix);
  }
  if (assembledWithInputs) {
    /* factoredMatrix now holds the matrix of these inputs. */
    const size_t count = (size_t)solver->matrixInputsCount + 1;
    memcpy(solver->matrixInputs, solver->matrixInputs + count, count * sizeof(double));
    solver->matrixInputsValid = solver->storedFactorsValid;
  }
  infoStreamPrint(LOG_LS_V, 0, "Solve System: %f", 0.0);

  if (solver->info < 0) {
    warningStreamPrint(LOG_LS, 0, "Error solving linear system of equations (no. %d) at time %f. Argument %d illegal.",
                       (int)system->eqIndex, time, solver->info);
    return 0;
  }
  if (solver->info > 0) {
    /* info is the 1-based position of the first zero diagonal entry of U. */
    warningStreamPrint(LOG_LS, 0,
                       "Failed to solve linear system of equations (no. %d) at time %f, system is singular for "
                       "U[%d, %d].",
                       (int)system->eqIndex, time, solver->info, solver->info);
    if (ACTIVE_STREAM(LOG_LS)) {
      _vnk_printMatrix(solver->A, "Matrix U", LOG_LS);
      _vnk_printVector(solver->b, "Output vector x", LOG_LS);
    }
    return 0;
  }

  if (system->assemblyMode == 1) {
    /* With A = -J and b = f(x) the solution of A d = b is the Newton step. */
    _vnk_addVectorVector(solver->x, solver->work, solver->b);
    const int flag = 1;
    system->residualFn(&userData, aux_x, solver->work->data, &flag);
    residualNorm = _vnk_euclideanVectorNorm(solver->work);
    if (!(residualNorm <= LS_NEWTON_RESIDUAL_TOLERANCE)) {
      warningStreamPrint(LOG_LS, 0,
                         "Failed to solve linear system of equations (no. %d) at time %f. Residual norm is %.15g.",
                         (int)system->eqIndex, time, residualNorm);
      success = 0;
    } else {
      success = 1;
    }
  } else {
    _vnk_copyVector(solver->x, solver->b);
    success = 1;
  }

  solver->factorsValid = success;

  if (ACTIVE_STREAM(LOG_LS_V)) {
    printLinearSystemSolution(data, system, aux_x, residualNorm, 1);
  }
  return success;
}

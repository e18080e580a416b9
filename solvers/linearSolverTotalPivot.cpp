/* Linear solver by Gaussian elimination with total pivoting on the
 * augmented matrix [A | rhs]: detects the numerical rank, sets the free
 * variables of a consistent rank-deficient system to 0 and rejects an
 * inconsistent one. Pivoting permutes index arrays only. */
#include "solvers/linearSolverTotalPivot.h"

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/model_help.h"
#include "simulation/simulation_data.h"
#include "simulation/simulation_info_json.h"
#include "solvers/linearSystem.h"
#include "solvers/vnk_math.h"
#include "util/utility.h"
#include "util/vnk_error.h"

/* Surplus right-hand sides below this count as consistent. */
static const double TOTALPIVOT_CONSISTENCY_TOLERANCE = 1e-12;

// Fills slot 1 of solverData, the slot solveTotalPivot and freeTotalPivotData read. A throw
// halfway leaves the struct in that slot with the failed arrays NULL, which freeTotalPivotData can
// still release.
int allocateTotalPivotData(int n, LS_THREAD_DATA* threadData) {
  TOTAL_PIVOT_SOLVER_DATA* solver = (TOTAL_PIVOT_SOLVER_DATA*)calloc(1, sizeof(TOTAL_PIVOT_SOLVER_DATA));
  if (solver == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  /* Reachable from the thread data before the arrays are requested. */
  threadData->solverData[1] = solver;
  const size_t size = (size_t)(n > 0 ? n : 0);
  // Ab holds the n x n matrix column by column, then the right-hand side as column n. The extra
  // element keeps the request above zero bytes when n is 0; for n = 3 it is 3 * 4 + 1 = 13 values.
  solver->Ab = (double*)calloc(size * (size + 1) + 1, sizeof(double));
  solver->b = (double*)calloc(size + 1, sizeof(double));
  solver->x = (double*)calloc(size + 1, sizeof(double));
  solver->rowOrder = (int*)calloc(size + 1, sizeof(int));
  solver->colOrder = (int*)calloc(size + 1, sizeof(int));
  if (!solver->Ab || !solver->b || !solver->x || !solver->rowOrder || !solver->colOrder) {
    throwStreamPrint(NULL, "out of memory");
  }
  return 0;
}

// The slot is nulled at the end, so a second call returns at once.
int freeTotalPivotData(LS_THREAD_DATA* threadData) {
  TOTAL_PIVOT_SOLVER_DATA* solver = (TOTAL_PIVOT_SOLVER_DATA*)threadData->solverData[1];
  if (solver == NULL) {
    return 0;
  }
  free(solver->Ab);
  free(solver->b);
  free(solver->x);
  free(solver->rowOrder);
  free(solver->colOrder);
  free(solver);
  threadData->solverData[1] = NULL;
  return 0;
}

void debugMatrixDoubleLS(int logName, const char* matrixName, double* matrix, int n, int m) {
  if (!ACTIVE_STREAM(logName)) {
    return;
  }
  // An entry printed with "%12.4g " takes 13 characters, so 18 per entry leaves room: a row of 4
  // needs 53 bytes with its terminator and has 73.
  const size_t bufferSize = (size_t)(m > 0 ? m : 0) * 18 + 1;
  char* buffer = (char*)malloc(bufferSize);
  if (buffer == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  infoStreamPrint(logName, 1, "%s [%dx%d-dim]", matrixName, n, m);
  for (int i = 0; i < n; ++i) {
    size_t used = 0;
    buffer[0] = '\0';
    for (int j = 0; j < m; ++j) {
      /* The augmented n x (n+1) matrix has leading dimension m - 1. */
      const int written = snprintf(buffer + used, bufferSize - used, "%12.4g ", matrix[i + j * (m - 1)]);
      if (written < 0 || (size_t)written >= bufferSize - used) {
        break;
      }
      used += (size_t)written;
    }
    infoStreamPrint(logName, 0, "%s", buffer);
  }
  messageClose(logName);
  free(buffer);
}

void debugVectorDoubleLS(int logName, const char* vectorName, double* vector, int n) {
  if (!ACTIVE_STREAM(logName)) {
    return;
  }
  const size_t bufferSize = (size_t)(n > 0 ? n : 0) * 22 + 1;
  char* buffer = (char*)malloc(bufferSize);
  if (buffer == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  infoStreamPrint(logName, 1, "%s [%d-dim]", vectorName, n);
  size_t used = 0;
  buffer[0] = '\0';
  for (int i = 0; i < n; ++i) {
    int written;
    // Magnitudes beyond 1e300 are shown as infinite. NaN fails both comparisons and is printed as
    // a number would be.
    if (vector[i] < -1e300) {
      written = snprintf(buffer + used, bufferSize - used, " -INF ");
    } else if (vector[i] > 1e300) {
      written = snprintf(buffer + used, bufferSize - used, " +INF ");
    } else {
      written = snprintf(buffer + used, bufferSize - used, "%16.8g ", vector[i]);
    }
    if (written < 0 || (size_t)written >= bufferSize - used) {
      break;
    }
    used += (size_t)written;
  }
  infoStreamPrint(logName, 0, "%s", buffer);
  messageClose(logName);
  free(buffer);
}

void debugStringLS(int logName, const char* message) {
  if (ACTIVE_STREAM(logName)) {
    infoStreamPrint(logName, 1, "%s", message);
    messageClose(logName);
  }
}

void debugIntLS(int logName, const char* message, int value) {
  if (ACTIVE_STREAM(logName)) {
    infoStreamPrint(logName, 1, "%s %d", message, value);
    messageClose(logName);
  }
}

// Only the magnitude of the factor b counts, so the sign of a survives: a = -3 and b = -2 give -6.
// Working element by element, c may be the same array as a or b.
void vecMultScalingLS(int n, double* a, double* b, double* c) {
  for (int i = 0; i < n; ++i) {
    c[i] = fabs(b[i]) * a[i];
  }
}

void vecAddScalLS(int n, double* a, double* b, double s, double* c) {
  for (int i = 0; i < n; ++i) {
    c[i] = a[i] + s * b[i];
  }
}

void vecAddLS(int n, double* a, double* b, double* c) {
  for (int i = 0; i < n; ++i) {
    c[i] = a[i] + b[i];
  }
}

// The source comes first and the destination second, the reverse of memcpy. The two arrays must
// not overlap.
void vecCopyLS(int n, double* a, double* b) { memcpy(b, a, (size_t)(n > 0 ? n : 0) * sizeof(double)); }

void vecConstLS(int n, double value, double* a) {
  for (int i = 0; i < n; ++i) {
    a[i] = value;
  }
}

void vecScalarMultLS(int n, double* a, double s, double* b) {
  for (int i = 0; i < n; ++i) {
    b[i] = s * a[i];
  }
}

// Scans the block that starts at position *l in both orders, up to row position *n - 1 and column
// position *m - 1. pRow and pCol are positions in indRow and indCol, not matrix indices, so the
// caller can swap them directly. *l must be below both *n and *m, because the entry there is read
// before the loops.
void getIndicesOfPivotElementLS(int* n, int* m, int* l, double* A, int* indRow, int* indCol, int* pRow, int* pCol,
                                double* absMax) {
  *absMax = fabs(A[indRow[*l] + *n * indCol[*l]]);
  *pRow = *l;
  *pCol = *l;
  for (int i = *l; i < *n; ++i) {
    for (int j = *l; j < *m; ++j) {
      const double value = fabs(A[indRow[i] + *n * indCol[j]]);
      // The strict comparison keeps the first of equal candidates in row-by-row order. A block of
      // zeros therefore returns position *l for both, with absMax 0.
      if (value > *absMax) {
        *absMax = value;
        *pRow = i;
        *pCol = j;
      }
    }
  }
}

static int allFinite(const double* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!isfinite(values[i])) {
      return 0;
    }
  }
  return 1;
}

// Solves M x + c = 0, where the first n columns of A are M and column n is c. For example, n = 1
// with A = [2, -6] gives x = 3. A is overwritten, and x and indCol need n + 1 elements. Returns 0,
// or -1 when there is no usable solution; a rank below n alone is not a failure.
int solveSystemWithTotalPivotSearchLS(int n, double* x, double* A, int* indRow, int* indCol, int* rank) {
  *rank = n;
  for (int i = 0; i < n; ++i) {
    indRow[i] = i;
  }
  // The entry for column n lets the elimination address the right-hand side through indCol like
  // the others. Pivot columns stay below n, so the swaps never move it.
  for (int i = 0; i <= n; ++i) {
    indCol[i] = i;
  }
  /* NaN and infinity pass no pivot comparison and would come out as a
   * "solution" of NaN: a system that holds one is not solvable. */
  if (!allFinite(A, (size_t)(n > 0 ? n : 0) * (size_t)(n + 1))) {
    warningStreamPrint(LOG_LS, 0, "linear system holds a value that is not finite, not solvable!");
    return -1;
  }

  for (int i = 0; i < n; ++i) {
    int pRow, pCol;
    double absMax;
    int start = i;
    int columns = n; /* the right-hand side column n is never a pivot column */
    getIndicesOfPivotElementLS(&n, &columns, &start, A, indRow, indCol, &pRow, &pCol, &absMax);
    // The limit is absolute, not relative to the size of the entries: a matrix whose entries are
    // all 1e-17 has rank 0. As absMax is the largest entry left, the whole remaining block is
    // negligible and i pivots are all there are.
    if (absMax < DBL_EPSILON) {
      *rank = i;
      warningStreamPrint(LOG_LS, 0, "Matrix singular!");
      debugIntLS(LOG_LS, "rank = ", *rank);
      break;
    }
    int swap = indRow[i];
    indRow[i] = indRow[pRow];
    indRow[pRow] = swap;
    // After this swap step i solves for unknown indCol[i], which is why the back substitution
    // writes to x[indCol[k]].
    swap = indCol[i];
    indCol[i] = indCol[pCol];
    indCol[pCol] = swap;

    const int pivotRow = indRow[i];
    const double pivot = A[pivotRow + n * indCol[i]];
    for (int k = i + 1; k < n; ++k) {
      const int row = indRow[k];
      // The pivot is the largest entry of the remaining block, so h is at most 1 in magnitude,
      // which limits the growth of rounding errors. With pivot 4 and entry 2, h is -0.5, and a 5
      // standing in the column where the pivot row has 6 becomes 2.
      const double h = -A[row + n * indCol[i]] / pivot;
      for (int l = i + 1; l <= n; ++l) {
        A[row + n * indCol[l]] += h * A[pivotRow + n * indCol[l]];
      }
      // Later steps here do not read this entry again; the exact zero keeps rounding residue out
      // of the logged matrix.
      A[row + n * indCol[i]] = 0.0;
    }
  }

  debugMatrixDoubleLS(LOG_LS_V, "LGS: matrix Ab manipulated", A, n, n + 1);

  // Runs upwards because each row needs the unknowns of the later positions. Rows from rank on
  // have lost their coefficients, so only c decides. For x + y - 2 = 0 given twice, the second row
  // leaves c = 0, so y = 0 and x = 2; with -3 in the second, c is -1 and the system is rejected.
  for (int k = n - 1; k >= 0; --k) {
    const int row = indRow[k];
    const double c = A[row + n * n];
    if (k >= *rank) {
      if (fabs(c) > TOTALPIVOT_CONSISTENCY_TOLERANCE) {
        warningStreamPrint(LOG_LS, 0, "under-determined linear system not solvable!");
        return -1;
      }
      x[indCol[k]] = 0.0;
    } else {
      double sum = 0.0;
      for (int l = n - 1; l > k; --l) {
        sum += A[row + n * indCol[l]] * x[indCol[l]];
      }
      x[indCol[k]] = (-c - sum) / A[row + n * indCol[k]];
    }
  }
  // The factor of the right-hand side column: all n + 1 columns times x then add up to zero.
  x[n] = 1.0;
  debugVectorDoubleLS(LOG_LS_V, "LGS: solution vector x", x, n + 1);
  // Finite input can still overflow during elimination or division, so the result is checked as
  // well.
  if (!allFinite(x, (size_t)(n > 0 ? n : 0))) {
    warningStreamPrint(LOG_LS, 0, "solution of the linear system is not finite!");
    return -1;
  }
  return 0;
}

// Passes no entry hook, so the Jacobian is stored with its own sign, whereas the LAPACK solver
// negates it. This fits the elimination, which solves J d + f(x) = 0.
int getAnalyticalJacobianTotalPivot(SIM_DATA* data, THREAD_DATA* threadData, double* jac, int sysNumber) {
  EQ_SYSTEM_LINEAR* system = &data->simulationInfo->linearSystems[sysNumber];
  LS_THREAD_DATA* perThread = &system->perThread[vnk_get_thread_num()];
  evaluateAnalyticJacobianByColors(data, threadData, perThread->jacobian, perThread->parentJacobian,
                                   system->jacColumnFn, jac, NULL, NULL, NULL);
  return 0;
}

// Returns 1 when solved, otherwise 0. aux_x supplies the starting values in assembly mode 1 and
// receives the result. If the elimination fails it is left as it was, but if the residual check
// fails it already contains the rejected step.
int solveTotalPivot(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber, double* aux_x) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_LINEAR* system = &info->linearSystems[sysNumber];
  LS_THREAD_DATA* perThread = &system->perThread[vnk_get_thread_num()];
  TOTAL_PIVOT_SOLVER_DATA* solver = (TOTAL_PIVOT_SOLVER_DATA*)perThread->solverData[1];
  const double time = data->timePoints[0]->time;
  const int n = (int)system->size;
  const int indexes[2] = {1, (int)system->eqIndex};
  RESIDUAL_USERDATA userData = {data, threadData};
  int rank = 0;

  infoStreamPrintWithEquationIndexes(LOG_LS, 0, indexes,
                                     "Start solving Linear System %d (size %d) at time %g with Total Pivot Solver",
                                     (int)system->eqIndex, n, time);
  debugVectorDoubleLS(LOG_LS_V, "SCALING", system->nominalValues, n);
  debugVectorDoubleLS(LOG_LS_V, "Old VALUES", aux_x, n);

  double* rhs = solver->Ab + (size_t)n * (size_t)n;
  if (system->assemblyMode == 1) {
    if (system->jacIndex != -1) {
      getAnalyticalJacobianTotalPivot(data, threadData, solver->Ab, sysNumber);
    }
    /* rhs = f(x): the elimination yields the step d with J d + f(x) = 0. */
    const int flag = 0;
    system->residualFn(&userData, aux_x, rhs, &flag);
  } else {
    memset(perThread->A, 0, (size_t)n * (size_t)n * sizeof(double));
    system->setAFn(data, threadData, system);
    // The elimination destroys its matrix, so it works on a copy and perThread->A stays as
    // assembled.
    memcpy(solver->Ab, perThread->A, (size_t)n * (size_t)n * sizeof(double));
    system->setBFn(data, threadData, system);
    for (int i = 0; i < n; ++i) {
      // The elimination expects A x + rhs = 0, so b enters negated: 2 x = 6 is stored as 2 and -6
      // and yields 3.
      rhs[i] = -perThread->b[i];
    }
  }
  system->jacobianTime += 0.0; /* no clock is read */
  infoStreamPrint(LOG_LS_V, 0, "###  %f  time to set Matrix A and vector b.", 0.0);
  debugMatrixDoubleLS(LOG_LS_V, "LGS: matrix Ab", solver->Ab, n, n + 1);

  const int status =
      solveSystemWithTotalPivotSearchLS(n, solver->x, solver->Ab, solver->rowOrder, solver->colOrder, &rank);
  infoStreamPrint(LOG_LS_V, 0, "Solve System: %f", 0.0);
  if (status == -1) {
    warningStreamPrint(LOG_STDOUT, 0, "Error solving linear system of equations (no. %d) at time %f.",
                       (int)system->eqIndex, time);
    return 0;
  }
  debugVectorDoubleLS(LOG_LS_V, "SOLUTION:", solver->x, n + 1);

  /* The Newton step is taken from the caller's values; it is the solution
   * only when the residual there is small: from values that are huge, the
   * step is lost to rounding. */
  double residualNorm = 0.0;
  int success = 1;
  if (system->assemblyMode == 1) {
    for (int i = 0; i < n; ++i) {
      aux_x[i] += solver->x[i];
    }
    const int flag = 0;
    system->residualFn(&userData, aux_x, solver->b, &flag);
    residualNorm = n > 0 ? _vnk_gen_euclideanVectorNorm(solver->b, (_vnk_size)n) : 0.0;
    // Written as a negated comparison so that a NaN norm also counts as a failure.
    if (!(residualNorm <= LS_NEWTON_RESIDUAL_TOLERANCE)) {
      warningStreamPrint(LOG_LS, 0,
                         "Failed to solve linear system of equations (no. %d) at time %f. Residual norm is %.15g.",
                         (int)system->eqIndex, time, residualNorm);
      success = 0;
    }
  } else {
    // The solution replaces aux_x here instead of being added to it, and the trailing 1 in x[n] is
    // not copied.
    memcpy(aux_x, solver->x, (size_t)n * sizeof(double));
  }

  if (ACTIVE_STREAM(LOG_LS_V)) {
    printLinearSystemSolution(data, system, aux_x, residualNorm, 0);
  }
  return success;
}

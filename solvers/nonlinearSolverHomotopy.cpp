/* Solver record of a nonlinear system, the shared building blocks (scaled
 * Jacobians, total-pivot elimination, the Newton linear step, dumps), the
 * solve driver and the damped Newton method. */
#include "solvers/nonlinearSolverHomotopy.h"

#include <float.h>
#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/model_help.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "simulation/simulation_info_json.h"
#include "solvers/linearSolverLapack.h"
#include "solvers/nonlinearSystem.h"
#include "util/quorel_catch.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"

static double* zeroedDoubles(size_t count)
{
  return (double*)calloc(count > 0 ? count : 1, sizeof(double));
}

static int* zeroedInts(size_t count)
{
  return (int*)calloc(count > 0 ? count : 1, sizeof(int));
}

int allocateHomotopyData(int size, void** data)
{
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)calloc(1, sizeof(HOMOTOPY_SOLVER_DATA));
  if (solver == NULL) {
    throwStreamPrint(NULL, "allocationHomotopyData() failed!");
  }
  /* Reachable from the system before any array is requested: a failure
   * below leaves only what freeHomotopyData releases. */
  *data = solver;

  const size_t n = (size_t)(size > 0 ? size : 0);
  const size_t m = n + 1;
  const size_t hbs = (size_t)(homBacktraceStrategy > 0 ? homBacktraceStrategy : 1);

  solver->n = size;
  solver->m = size + 1;
  solver->newtonXTolSquared = newtonXTol * newtonXTol;
  solver->newtonFTolSquared = newtonFTol * newtonFTol;
  solver->maxFunctionEvaluations = 100 * size;
  solver->newtonIterations = 0;
  solver->functionCalls = 0;

  solver->residuumScaling = zeroedDoubles(n);
  solver->scaledFunctionValues = zeroedDoubles(n);
  solver->scaledHvec = zeroedDoubles(n);
  solver->scaledDeltaX = zeroedDoubles(n);
  solver->scalingValues = zeroedDoubles(m);
  solver->functionValues = zeroedDoubles(n);
  solver->fvecPerturbed = zeroedDoubles(n);
  solver->x = zeroedDoubles(m);
  solver->x0 = zeroedDoubles(m);
  solver->startValues = zeroedDoubles(n);
  solver->xTrial = zeroedDoubles(m);
  solver->fvecAtStart = zeroedDoubles(n);
  solver->jac = zeroedDoubles(n * m);
  solver->jacAtStart = zeroedDoubles(n * m);
  solver->jacCheck = zeroedDoubles(n * m);
  solver->y0 = zeroedDoubles(m);
  solver->y1 = zeroedDoubles(m);
  solver->y2 = zeroedDoubles(m);
  solver->yPredicted = zeroedDoubles(m);
  solver->tangent = zeroedDoubles(m);
  solver->dyCorrector = zeroedDoubles(n + hbs);
  solver->dyPrevious = zeroedDoubles(m);
  solver->hvec = zeroedDoubles(n);
  solver->hJac = zeroedDoubles(n * m);
  solver->hJac2 = zeroedDoubles(m * (n + 2));
  solver->unitWeights = zeroedDoubles(m);
  solver->indRow = zeroedInts(n + hbs - 1);
  solver->indCol = zeroedInts(n + hbs);

  if (!solver->residuumScaling || !solver->scaledFunctionValues || !solver->scaledHvec || !solver->scaledDeltaX ||
      !solver->scalingValues || !solver->functionValues || !solver->fvecPerturbed || !solver->x || !solver->x0 ||
      !solver->startValues || !solver->xTrial || !solver->fvecAtStart || !solver->jac || !solver->jacAtStart ||
      !solver->jacCheck || !solver->y0 || !solver->y1 || !solver->y2 || !solver->yPredicted || !solver->tangent ||
      !solver->dyCorrector || !solver->dyPrevious || !solver->hvec || !solver->hJac || !solver->hJac2 ||
      !solver->unitWeights || !solver->indRow || !solver->indCol) {
    throwStreamPrint(NULL, "allocationHomotopyData() failed!");
  }

  allocateHybrdData(size, &solver->hybridData);
  return 0;
}

int freeHomotopyData(void** data)
{
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)*data;
  if (solver == NULL) {
    return 0;
  }
  double** arrays[] = {&solver->residuumScaling, &solver->scaledFunctionValues, &solver->scaledHvec,
                       &solver->scaledDeltaX, &solver->scalingValues, &solver->functionValues,
                       &solver->fvecPerturbed, &solver->x, &solver->x0, &solver->startValues, &solver->xTrial,
                       &solver->fvecAtStart, &solver->jac, &solver->jacAtStart, &solver->jacCheck, &solver->y0,
                       &solver->y1, &solver->y2, &solver->yPredicted, &solver->tangent, &solver->dyCorrector,
                       &solver->dyPrevious, &solver->hvec, &solver->hJac, &solver->hJac2, &solver->unitWeights};
  for (size_t i = 0; i < sizeof(arrays) / sizeof(arrays[0]); ++i) {
    free(*arrays[i]);
    *arrays[i] = NULL;
  }
  free(solver->indRow);
  solver->indRow = NULL;
  free(solver->indCol);
  solver->indCol = NULL;

  free(solver->relationsBackup);
  solver->relationsBackup = NULL;
  solver->relationsBackupSize = 0;

  freeHybrdData(&solver->hybridData);
  free(solver->hybridData);
  solver->hybridData = NULL;
  return 0;
}


/* ---- dense vector and matrix routines ----------------------------------- */

static int unusableScale(double s)
{
  return s == 0.0 || isnan(s);
}

static double vec2NormSqrd(int n, const double* a)
{
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += a[i] * a[i];
  }
  return sum;
}

static double vec2Norm(int n, const double* a)
{
  return n < 1 ? 0.0 : sqrt(vec2NormSqrd(n, a));
}

static void vecCopy(int n, const double* a, double* b)
{
  if (n > 0) {
    memmove(b, a, (size_t)n * sizeof(double));
  }
}

static void vecConst(int n, double v, double* a)
{
  for (int i = 0; i < n; ++i) {
    a[i] = v;
  }
}

/* c = a + s*b */
static void vecAddScal(int n, const double* a, const double* b, double s, double* c)
{
  for (int i = 0; i < n; ++i) {
    c[i] = a[i] + s * b[i];
  }
}

static void vecMultScaling(int n, const double* a, const double* s, double* c)
{
  for (int i = 0; i < n; ++i) {
    c[i] = unusableScale(s[i]) ? a[i] : a[i] * fabs(s[i]);
  }
}

static void vecDivScaling(int n, const double* a, const double* s, double* c)
{
  for (int i = 0; i < n; ++i) {
    c[i] = unusableScale(s[i]) ? a[i] : a[i] / fabs(s[i]);
  }
}

static void matVecMultBB(int n, const double* A, const double* x, double* y)
{
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      sum += A[i + j * n] * x[j];
    }
    y[i] = sum;
  }
}

/* Row sums of |A| weighted by x over the first n columns. */
static void matVecMultAbsBB(int n, const double* A, const double* x, double* y)
{
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      sum += fabs(A[i + j * n] * x[j]);
    }
    y[i] = sum;
  }
}

/* Divide each row of the n x m matrix (leading dimension m - 1) by its
 * largest entry among the first n columns; all-zero rows stay. */
static void scaleMatrixRows(int n, int m, double* A)
{
  const int ld = m - 1;
  for (int i = 0; i < n; ++i) {
    double rowMax = 0.0;
    for (int j = 0; j < n; ++j) {
      if (fabs(A[i + j * ld]) > rowMax) {
        rowMax = fabs(A[i + j * ld]);
      }
    }
    if (rowMax > 0.0) {
      for (int j = 0; j < m; ++j) {
        A[i + j * ld] /= rowMax;
      }
    }
  }
}

/* ---- log dumps -------------------------------------------------------------- */

/* One message on its own level: opened and closed at once. */
#define NLS_LINE(stream, ...)                 \
  do {                                        \
    infoStreamPrint((stream), 1, __VA_ARGS__); \
    messageClose(stream);                     \
  } while (0)

#define DUMP_ENTRY_WIDTH 40

static char* dumpBuffer(int count)
{
  char* buffer = (char*)malloc((size_t)(count > 0 ? count : 1) * DUMP_ENTRY_WIDTH + 1);
  if (buffer == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  buffer[0] = '\0';
  return buffer;
}

static void debugVectorDouble(int stream, const char* title, const double* v, int count)
{
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  char* line = dumpBuffer(count);
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    if (v[i] < -1e300) {
      used += (size_t)sprintf(line + used, " -INF ");
    } else if (v[i] > 1e300) {
      used += (size_t)sprintf(line + used, " +INF ");
    } else {
      used += (size_t)snprintf(line + used, DUMP_ENTRY_WIDTH, "%16.8g ", v[i]);
    }
  }
  infoStreamPrint(stream, 1, "%s [%d-dim]", title, count);
  infoStreamPrint(stream, 0, "%s", line);
  messageClose(stream);
  free(line);
}

static void debugVectorBool(int stream, const char* title, const unsigned char* v, int count)
{
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  char* line = dumpBuffer(count);
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    used += (size_t)snprintf(line + used, DUMP_ENTRY_WIDTH, "   %d", (int)v[i]);
  }
  infoStreamPrint(stream, 1, "%s [%d-dim]", title, count);
  infoStreamPrint(stream, 0, "%s", line);
  messageClose(stream);
  free(line);
}

static void debugVectorInt(int stream, const char* title, const int* v, int count)
{
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  char* line = dumpBuffer(count);
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    used += (size_t)snprintf(line + used, DUMP_ENTRY_WIDTH, "%d ", v[i]);
  }
  infoStreamPrint(stream, 1, "%s [%d-dim]", title, count);
  infoStreamPrint(stream, 0, "%s", line);
  messageClose(stream);
  free(line);
}

/* The dumped matrices are augmented: leading dimension cols - 1. Without
 * orders the natural order is shown. */
static void debugMatrixOrdered(int stream, const char* title, const double* A, int rows, int cols,
                               const int* rowOrder, const int* colOrder)
{
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  const int ld = cols - 1;
  char* line = dumpBuffer(cols);
  infoStreamPrint(stream, 1, "%s [%dx%d-dim]", title, rows, cols);
  for (int i = 0; i < rows; ++i) {
    size_t used = 0;
    line[0] = '\0';
    for (int j = 0; j < cols; ++j) {
      const int r = rowOrder != NULL ? rowOrder[i] : i;
      const int c = colOrder != NULL ? colOrder[j] : j;
      used += (size_t)snprintf(line + used, DUMP_ENTRY_WIDTH, "%16.8g ", A[r + c * ld]);
    }
    infoStreamPrint(stream, 0, "%s", line);
  }
  messageClose(stream);
  free(line);
}

static void debugMatrixDouble(int stream, const char* title, const double* A, int rows, int cols)
{
  debugMatrixOrdered(stream, title, A, rows, cols, NULL, NULL);
}

static void debugMatrixPermutedDouble(int stream, const char* title, const double* A, int rows, int cols,
                                      const int* rowOrder, const int* colOrder)
{
  debugMatrixOrdered(stream, title, A, rows, cols, rowOrder, colOrder);
}

static const char* unknownName(const EQUATION_ENTRY* eq, int i)
{
  if (eq->defines != NULL && i < eq->numDefines && eq->defines[i] != NULL) {
    return eq->defines[i];
  }
  return "";
}

static void printUnknowns(int stream, HOMOTOPY_SOLVER_DATA* solver)
{
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  EQUATION_ENTRY eq = modelInfoGetEquation(&solver->data->model->modelInfo, (size_t)solver->eqIndex);
  infoStreamPrint(stream, 1, "nls status");
  infoStreamPrint(stream, 1, "variables");
  messageClose(stream);
  for (long i = 0; i < solver->n; ++i) {
    infoStreamPrint(stream, 0, "[%2ld] %30s  = %16.8g\t\t nom = %16.8g\t\t min = %16.8g\t\t max = %16.8g", i + 1,
                    unknownName(&eq, (int)i), solver->x[i], solver->scalingValues[i], solver->minValues[i],
                    solver->maxValues[i]);
  }
  messageClose(stream);
}

static void printNewtonStep(int stream, HOMOTOPY_SOLVER_DATA* solver)
{
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  EQUATION_ENTRY eq = modelInfoGetEquation(&solver->data->model->modelInfo, (size_t)solver->eqIndex);
  infoStreamPrint(stream, 1, "newton step");
  infoStreamPrint(stream, 1, "variables");
  for (long i = 0; i < solver->n; ++i) {
    infoStreamPrint(stream, 0, "[%2ld] %30s  = %16.8g\t\t step = %16.8g\t\t old = %16.8g", i + 1,
                    unknownName(&eq, (int)i), solver->xTrial[i], solver->tangent[i], solver->x[i]);
  }
  messageClose(stream);
  messageClose(stream);
}

/* ---- evaluation of the system ---------------------------------------------- */

static EQ_SYSTEM_NONLINEAR* systemOf(HOMOTOPY_SOLVER_DATA* solver)
{
  return &solver->data->simulationInfo->nonlinearSystems[solver->sysNumber];
}

int wrapper_fvec(HOMOTOPY_SOLVER_DATA* solver, double* x, double* f)
{
  RESIDUAL_USERDATA userData = {solver->data, solver->threadData};
  const int flag = 0;
  systemOf(solver)->residualFn(&userData, x, f, &flag);
  solver->functionCalls++;
  return 0;
}

int wrapper_fvec_constraints(HOMOTOPY_SOLVER_DATA* solver, double* x, double* f)
{
  RESIDUAL_USERDATA userData = {solver->data, solver->threadData};
  const int flag = 0;
  EQ_SYSTEM_NONLINEAR* system = systemOf(solver);
  /* A strict tearing set without a constrained residual is evaluated
   * plainly: no constraint can then be reported. */
  int violated = 0;
  if (system->constrainedResidualFn != NULL) {
    violated = system->constrainedResidualFn(&userData, x, f, &flag);
  } else {
    system->residualFn(&userData, x, f, &flag);
  }
  solver->functionCalls++;
  return violated;
}

static double scaleJacobianEntry(void* context, uint32_t row, uint32_t col, double value)
{
  (void)row;
  const HOMOTOPY_SOLVER_DATA* solver = (const HOMOTOPY_SOLVER_DATA*)context;
  return value * solver->scalingValues[col];
}

int getAnalyticalJacobianHomotopy(HOMOTOPY_SOLVER_DATA* solver, double* jac)
{
  EQ_SYSTEM_NONLINEAR* system = systemOf(solver);
  JACOBIAN_DATA* jacobian = &solver->data->simulationInfo->jacobians[system->jacIndex];
  evaluateAnalyticJacobianByColors(solver->data, solver->threadData, jacobian, NULL, system->jacColumnFn, jac,
                                   scaleJacobianEntry, solver);
  return 0;
}

int getNumericalJacobianHomotopy(HOMOTOPY_SOLVER_DATA* solver, double* y, double* jac)
{
  const int n = solver->n;
  const int columns = solver->runHomotopyPath ? n + 1 : n;
  const double* base = solver->runHomotopyPath ? solver->hvec : solver->functionValues;
  for (int i = 0; i < columns; ++i) {
    const double v = y[i];
    double step = (fabs(v) + 1.0) * 6.664001874625056e-08;
    if (v + step >= solver->maxValues[i]) {
      step = -step;
    }
    y[i] = v + step;
    if (solver->runHomotopyPath) {
      solver->h_function(solver, y, solver->fvecPerturbed);
    } else if (solver->casualTearingSet) {
      (void)solver->constrainedResidualFn(solver, y, solver->fvecPerturbed);
    } else {
      solver->residualFn(solver, y, solver->fvecPerturbed);
    }
    for (int j = 0; j < n; ++j) {
      jac[j + i * n] = (solver->fvecPerturbed[j] - base[j]) * (solver->scalingValues[i] / step);
    }
    y[i] = v;
  }
  return 0;
}

int wrapper_fvec_der(HOMOTOPY_SOLVER_DATA* solver, double* x, double* jac)
{
  EQ_SYSTEM_NONLINEAR* system = systemOf(solver);
  const int n = solver->n;
  if (system->jacIndex == -1) {
    getNumericalJacobianHomotopy(solver, x, jac);
  } else {
    getAnalyticalJacobianHomotopy(solver, jac);
  }
  system->jacobianCallCount++;

  if (ACTIVE_STREAM(LOG_NLS_JAC_TEST)) {
    double* check = solver->jacCheck;
    getNumericalJacobianHomotopy(solver, x, check);
    double maxError = 0.0;
    for (int k = 0; k < n * n; ++k) {
      check[k] = jac[k] - check[k];
      if (fabs(check[k]) > maxError) {
        maxError = fabs(check[k]);
      }
    }
    infoStreamPrint(LOG_NLS_JAC_TEST, 0, "%s %18.10e", "error between analytical and numerical jacobian = ",
                    maxError);
    double maxRelative = 0.0;
    for (int k = 0; k < n * n; ++k) {
      if (jac[k] != 0.0) {
        check[k] /= fabs(jac[k]);
      }
      if (fabs(check[k]) > maxRelative) {
        maxRelative = fabs(check[k]);
      }
    }
    infoStreamPrint(LOG_NLS_JAC_TEST, 0, "%s %18.10e",
                    "relative error between analytical and numerical jacobian = ", maxRelative);
  }
  return 0;
}

/* ---- linear steps ------------------------------------------------------------- */

void getIndicesOfPivotElement(int* n, int* m, int* l, double* A, int* rowOrder, int* colOrder, int* pivotRow,
                              int* pivotCol, double* absMax)
{
  *pivotRow = *l;
  *pivotCol = *l;
  *absMax = fabs(A[rowOrder[*l] + colOrder[*l] * *n]);
  for (int i = *l; i < *n; ++i) {
    for (int j = *l; j < *m; ++j) {
      const double value = fabs(A[rowOrder[i] + colOrder[j] * *n]);
      if (value > *absMax) {
        *absMax = value;
        *pivotRow = i;
        *pivotCol = j;
      }
    }
  }
}

static void swapInt(int* a, int* b)
{
  const int t = *a;
  *a = *b;
  *b = t;
}

int solveSystemWithTotalPivotSearch(int n, double* x, double* A, int* indRow, int* indCol, int* pos, int* rank,
                                    int casualTearingSet)
{
  const int kernelMode = *pos < 0;
  int result = 0;

  if (ACTIVE_STREAM(LOG_NLS_JAC)) {
    debugMatrixDouble(LOG_NLS_JAC, "Linear System Matrix [Jac res]:", A, n, n + 1);
    debugVectorDouble(LOG_NLS_JAC, "vector b:", A + (size_t)n * (size_t)n, n);
  }

  *rank = n;
  for (int i = 0; i < n; ++i) {
    indRow[i] = i;
  }
  for (int j = 0; j <= n; ++j) {
    indCol[j] = j;
  }
  int columns = n + 1;
  if (!kernelMode) {
    swapInt(&indCol[n], &indCol[*pos]);
    columns = n;
  }

  for (int i = 0; i < n; ++i) {
    int pivotRow;
    int pivotCol;
    double absMax;
    getIndicesOfPivotElement(&n, &columns, &i, A, indRow, indCol, &pivotRow, &pivotCol, &absMax);
    if (absMax < DBL_EPSILON) {
      *rank = i;
      warningStreamPrint(LOG_NLS_V, 0, "Matrix singular!");
      infoStreamPrint(LOG_NLS_V, 0, "%s %d", "rank = ", *rank);
      infoStreamPrint(LOG_NLS_V, 0, "%s %d", "position = ", *pos);
      break;
    }
    swapInt(&indRow[i], &indRow[pivotRow]);
    swapInt(&indCol[i], &indCol[pivotCol]);
    const int ri = indRow[i];
    const double pivot = A[ri + indCol[i] * n];
    for (int k = i + 1; k < n; ++k) {
      const int rk = indRow[k];
      const double factor = A[rk + indCol[i] * n] / pivot;
      for (int j = i + 1; j <= n; ++j) {
        A[rk + indCol[j] * n] -= factor * A[ri + indCol[j] * n];
      }
      A[rk + indCol[i] * n] = 0.0;
    }
  }

  double determinant = 1.0;
  for (int j = 0; j < n; ++j) {
    determinant *= A[indRow[j] + indCol[j] * n];
  }
  if (ACTIVE_STREAM(LOG_NLS_JAC)) {
    debugMatrixPermutedDouble(LOG_NLS_JAC, "Linear System Matrix [Jac res] after decomposition", A, n, n + 1,
                              indRow, indCol);
    infoStreamPrint(LOG_NLS_JAC, 0, "%s %18.10e", "Determinant = ", determinant);
  }
  if (isnan(determinant)) {
    warningStreamPrint(LOG_NLS_V, 0, "Jacobian determinant is NaN.");
    return -1;
  }
  if (casualTearingSet && fabs(determinant) < 1e-9) {
    infoStreamPrint(LOG_DT, 0,
                    "The determinant of the casual tearing set is vanishing, let's fail if this is not the "
                    "solution...");
    result = 1;
  }

  const int d = indCol[n];
  for (int j = n - 1; j >= 0; --j) {
    const int r = indRow[j];
    if (j >= *rank) {
      if (fabs(A[r + d * n]) > 1e-6) {
        warningStreamPrint(LOG_NLS_V, 0, "under-determined linear system not solvable!");
        return -1;
      }
      x[indCol[j]] = 0.0;
    } else {
      double sum = -A[r + d * n];
      for (int k = j + 1; k < n; ++k) {
        sum -= A[r + indCol[k] * n] * x[indCol[k]];
      }
      x[indCol[j]] = sum / A[r + indCol[j] * n];
    }
  }
  x[d] = 1.0;

  if (ACTIVE_STREAM(LOG_NLS_V)) {
    debugVectorInt(LOG_NLS_V, "indRow:", indRow, n);
    debugVectorInt(LOG_NLS_V, "indCol:", indCol, n + 1);
    debugVectorDouble(LOG_NLS_V, "vector x (solution):", x, n + 1);
  }
  if (kernelMode) {
    *pos = d;
    infoStreamPrint(LOG_NLS_V, 0, "%s %d", "position of largest value = ", d);
  }
  return result;
}

int linearSolverWrapper(int n, double* x, double* A, int* indRow, int* indCol, int* pos, int* rank, int method,
                        int casualTearingSet)
{
  int result = 0;
  if (ACTIVE_STREAM(LOG_NLS_JAC)) {
    debugMatrixDouble(LOG_NLS_JAC, "Linear System Matrix [Jac res]:", A, n, n + 1);
    debugVectorDouble(LOG_NLS_JAC, "vector b:", x, n);
  }

  if (method == NLS_LS_LAPACK) {
    int size = n;
    int nrhs = 1;
    int lda = n;
    int ldb = n;
    int info = 0;
    dgesv_(&size, &nrhs, A, &lda, indRow, x, &ldb, &info);
    double determinant = 1.0;
    for (int i = 0; i < n; ++i) {
      determinant *= A[i + i * n];
    }
    if (ACTIVE_STREAM(LOG_NLS_JAC)) {
      debugMatrixDouble(LOG_NLS_JAC, "Linear system matrix [Jac res] after decomposition:", A, n, n + 1);
      infoStreamPrint(LOG_NLS_JAC, 0, "%s %18.10e", "Determinant = ", determinant);
    }
    if (info != 0) {
      infoStreamPrint(LOG_NLS_V, 0, "Linear lapack solver failed!!!");
      infoStreamPrint(LOG_NLS_V, 0, "******************************************************");
      return -1;
    }
    for (int i = 0; i < n; ++i) {
      x[i] = -x[i];
    }
    if (casualTearingSet && fabs(determinant) < 1e-9) {
      infoStreamPrint(LOG_DT, 0,
                      "The determinant of the casual tearing set is vanishing, let's fail if this is not the "
                      "solution...");
      result = 1;
    }
  } else if (method == NLS_LS_TOTALPIVOT) {
    result = solveSystemWithTotalPivotSearch(n, x, A, indRow, indCol, pos, rank, casualTearingSet);
    if (result == -1) {
      infoStreamPrint(LOG_NLS_V, 0, "Linear total pivot solver failed!!!");
      infoStreamPrint(LOG_NLS_V, 0, "******************************************************");
      return -1;
    }
  } else {
    throwStreamPrint(NULL, "Non-Linear solver try to run with a unknown linear solver (%d).", method);
  }

  if (ACTIVE_STREAM(LOG_NLS_JAC)) {
    debugVectorDouble(LOG_NLS_JAC, "solution:", x, n);
    double* test = (double*)malloc((size_t)(n > 0 ? n : 1) * sizeof(double));
    if (test == NULL) {
      throwStreamPrint(NULL, "out of memory");
    }
    matVecMultBB(n, A, x, test);
    debugVectorDouble(LOG_NLS_JAC, "test solution:", test, n);
    infoStreamPrint(LOG_NLS_JAC, 0, "%s %18.10e", "error of linear system = ", vec2Norm(n, test));
    free(test);
  }
  return result;
}

/* ---- guarded evaluations ------------------------------------------------------ */

/* Residual at x into functionValues, with the thrown errors of the model
 * caught here. Returns 1 when the evaluation completed; *violated tells a
 * violated constraint of a casual tearing set. */
static int guardedResidual(HOMOTOPY_SOLVER_DATA* solver, double* x, int* violated)
{
  THREAD_DATA* threadData = solver->threadData;
  volatile int completed = 0;
  volatile int constraint = 0;
  jmp_buf* const previous = threadData->simulationJumpBuffer;
  jmp_buf local;
  threadData->simulationJumpBuffer = &local;
  if (setjmp(local) == 0) {
    if (solver->casualTearingSet) {
      constraint = solver->constrainedResidualFn(solver, x, solver->functionValues) != 0;
    } else {
      solver->residualFn(solver, x, solver->functionValues);
    }
    completed = 1;
  }
  threadData->simulationJumpBuffer = previous;
  qrl_catch_dummy_fn();
  *violated = constraint;
  return completed;
}

static int guardedJacobian(HOMOTOPY_SOLVER_DATA* solver, double* x)
{
  THREAD_DATA* threadData = solver->threadData;
  volatile int completed = 0;
  jmp_buf* const previous = threadData->simulationJumpBuffer;
  jmp_buf local;
  threadData->simulationJumpBuffer = &local;
  if (setjmp(local) == 0) {
    solver->jacobianFn(solver, x, solver->jac);
    completed = 1;
  }
  threadData->simulationJumpBuffer = previous;
  qrl_catch_dummy_fn();
  return completed;
}

/* Row sums, row scaling and the first Newton step of jac at the point
 * whose residual and Jacobian it holds. */
static int eliminateAtPoint(HOMOTOPY_SOLVER_DATA* solver)
{
  const int n = solver->n;
  int pos = n;
  int rank = 0;
  matVecMultAbsBB(n, solver->jac, solver->unitWeights, solver->residuumScaling);
  debugVectorDouble(LOG_NLS_JAC, "residuum scaling:", solver->residuumScaling, n);
  scaleMatrixRows(n, solver->m, solver->jac);
  return solveSystemWithTotalPivotSearch(n, solver->tangent, solver->jac, solver->indRow, solver->indCol, &pos,
                                         &rank, solver->casualTearingSet);
}

enum { CHECK_REGULAR = 0, CHECK_SINGULAR, CHECK_THREW, CHECK_VIOLATED };

/* Regularity check at point: residual, Jacobian, [Jac res], elimination,
 * all guarded. atStart adds the relation backups and the jacAtStart copy;
 * *reached is set when the elimination was reached. */
static int regularityCheck(HOMOTOPY_SOLVER_DATA* solver, double* point, int atStart, int* reached)
{
  THREAD_DATA* threadData = solver->threadData;
  SIM_DATA* data = solver->data;
  const int n = solver->n;
  const int m = solver->m;
  const int relations = data->model->numRelations;
  volatile int outcome = CHECK_THREW;
  volatile int eliminationReached = 0;
  jmp_buf* const previous = threadData->simulationJumpBuffer;
  jmp_buf local;
  threadData->simulationJumpBuffer = &local;
  if (setjmp(local) == 0) {
    if (atStart && solver->hasDiscrete && relations > 0) {
      memcpy(solver->relationsBackup, data->simulationInfo->relationValues, (size_t)relations);
    }
    int violated = 0;
    if (solver->casualTearingSet) {
      violated = solver->constrainedResidualFn(solver, point, solver->functionValues) != 0;
    } else {
      solver->residualFn(solver, point, solver->functionValues);
    }
    if (violated) {
      outcome = CHECK_VIOLATED;
    } else {
      solver->jacobianFn(solver, point, solver->jac);
      vecCopy(n, solver->functionValues, solver->jac + (size_t)n * (size_t)n);
      if (atStart) {
        vecCopy(n * m, solver->jac, solver->jacAtStart);
        if (solver->hasDiscrete && relations > 0) {
          memcpy(solver->relationsBackup, data->simulationInfo->relationValues, (size_t)relations);
        }
      }
      eliminationReached = 1;
      outcome = eliminateAtPoint(solver) == -1 ? CHECK_SINGULAR : CHECK_REGULAR;
    }
  }
  threadData->simulationJumpBuffer = previous;
  qrl_catch_dummy_fn();
  if (eliminationReached) {
    *reached = 1;
  }
  return outcome;
}

/* ---- damped Newton method --------------------------------------------------- */

#define STAR_LINE "******************************************************"

static void newtonFailed(HOMOTOPY_SOLVER_DATA* solver)
{
  NLS_LINE(LOG_NLS_V, "NEWTON SOLVER DID ---NOT--- CONVERGE TO A SOLUTION!!!");
  NLS_LINE(LOG_NLS_V, STAR_LINE);
  solver->info = -1;
}

static void newtonTrialPoint(HOMOTOPY_SOLVER_DATA* solver, double lambda)
{
  vecAddScal(solver->n, solver->x, solver->tangent, lambda, solver->xTrial);
}

int newtonAlgorithm(HOMOTOPY_SOLVER_DATA* solver, double* x)
{
  const int n = solver->n;
  const int m = solver->m;
  const double xtol2 = solver->newtonXTolSquared;
  const double ftol2 = solver->newtonFTolSquared;
  const int method = solver->data->simulationInfo->nlsLinearMethod;
  double* const f = solver->functionValues;
  int negativeSteps = 0;
  int smallSteps = 0;
  int linearResult = 0;
  int violated = 0;
  int pos = n;
  int rank = 0;

  NLS_LINE(LOG_NLS_V, STAR_LINE);
  NLS_LINE(LOG_NLS_V, "%s %d", "NEWTON SOLVER STARTED! equation number: ", solver->eqIndex);
  NLS_LINE(LOG_NLS_V, "%s %d", "maximum number of function evaluation: ", solver->maxFunctionEvaluations);
  printUnknowns(LOG_NLS_V, solver);

  solver->info = 0;
  double e = vec2NormSqrd(n, f);
  vecDivScaling(n, f, solver->residuumScaling, solver->scaledFunctionValues);
  double es = vec2NormSqrd(n, solver->scaledFunctionValues);
  double eOld = 1e100;

  for (int l = 1;; ++l) {
    NLS_LINE(LOG_NLS_V, "%s %d", "Iteration:", l);

    if (l > 1) {
      linearResult = linearSolverWrapper(n, solver->tangent, solver->jac, solver->indRow, solver->indCol, &pos,
                                         &rank, method, solver->casualTearingSet);
      if (linearResult == -1) {
        newtonFailed(solver); /* F1 */
        return 0;
      }
    } else {
      linearResult = 0;
    }

    vecMultScaling(m, solver->tangent, solver->scalingValues, solver->tangent);
    newtonTrialPoint(solver, 1.0);
    printNewtonStep(LOG_NLS_V, solver);

    /* Assert damping: shrink the step while the model throws there. */
    double lambda1 = 1.0;
    for (;;) {
      const int completed = guardedResidual(solver, solver->xTrial, &violated);
      if (completed && violated) {
        break;
      }
      if (completed) {
        break;
      }
      NLS_LINE(LOG_NLS_V, "%s %18.10e", "Assert of Newton step: lambda1 =", lambda1);
      if (!(lambda1 > 1e-4)) {
        break;
      }
      lambda1 *= 0.655;
      newtonTrialPoint(solver, lambda1);
    }
    if (violated || lambda1 < 1e-4) {
      NLS_LINE(LOG_NLS_V, "%s %18.10e", "UPS! MUST HANDLE A PROBLEM (Newton method), time : ", solver->time);
      solver->info = -1; /* F2 */
      return 0;
    }

    /* Armijo test on the squared residual norm. */
    const double g = -2.0 * e;
    const double e1 = vec2NormSqrd(n, f);
    vecDivScaling(n, f, solver->residuumScaling, solver->fvecPerturbed);
    const double es1 = vec2NormSqrd(n, solver->fvecPerturbed);
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, grad_f = ", g);
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, error_f = ", sqrt(e));
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp this!! lambda1 = ", lambda1);
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, error_f1 = ", sqrt(e1));
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, forced error = ", e + 0.1 * lambda1 * g);

    if (e1 > e + 0.1 * lambda1 * g && es > 1e-12 && e > 1e-12 && es1 > es - 0.2 * lambda1 * es) {
      double lambda2 = -lambda1 * lambda1 * g / (2.0 * (e1 - e - lambda1 * g));
      if (!(lambda2 >= 1e-4)) {
        lambda2 = 1e-4;
      }
      NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp this!! lambda2 = ", lambda2);
      newtonTrialPoint(solver, lambda2);
      if (!guardedResidual(solver, solver->xTrial, &violated) || violated) {
        if (!violated) {
          NLS_LINE(LOG_NLS_V, "%s %18.10e", "UPS! MUST HANDLE A PROBLEM (Newton method), time : ", solver->time);
        }
        solver->info = -1; /* F2 */
        return 0;
      }
      const double e2 = vec2NormSqrd(n, f);
      NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, error_f2 = ", sqrt(e2));

      if (e1 > e + 0.1 * lambda2 * g) {
        const double rhs1 = e1 - lambda1 * g - e;
        const double rhs2 = e2 - lambda2 * g - e;
        const double a = (rhs1 / (lambda1 * lambda1) - rhs2 / (lambda2 * lambda2)) / (lambda1 - lambda2);
        const double b =
            (-lambda2 * rhs1 / (lambda1 * lambda1) + lambda1 * rhs2 / (lambda2 * lambda2)) / (lambda1 - lambda2);
        double lambda;
        if (a == 0.0) {
          lambda = -g / (2.0 * b);
        } else {
          const double d = b * b - 3.0 * a * g;
          if (d <= 0.0) {
            lambda = 0.5 * lambda1;
          } else if (b <= 0.0) {
            lambda = (-b + sqrt(d)) / (3.0 * a);
          } else {
            lambda = -g / (b + sqrt(d));
          }
        }
        if (!(lambda >= 1e-4)) {
          lambda = 1e-4;
        }
        NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp this!! lambda = ", lambda);
        newtonTrialPoint(solver, lambda);
        if (!guardedResidual(solver, solver->xTrial, &violated) || violated) {
          if (!violated) {
            NLS_LINE(LOG_NLS_V, "%s %18.10e", "UPS! MUST HANDLE A PROBLEM (Newton method), time : ", solver->time);
          }
          solver->info = -1; /* F2 */
          return 0;
        }
        NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, error_f1 = ", sqrt(vec2NormSqrd(n, f)));
      }
    }

    /* Accept the trial point. */
    vecCopy(n, solver->xTrial, x);
    vecDivScaling(n, f, solver->residuumScaling, solver->scaledFunctionValues);
    debugVectorDouble(LOG_NLS_V, "function values:", f, n);
    debugVectorDouble(LOG_NLS_V, "scaled function values:", solver->scaledFunctionValues, n);
    vecDivScaling(n, solver->tangent, solver->scalingValues, solver->scaledDeltaX);
    const double dx = vec2NormSqrd(n, solver->tangent);
    const double dxs = vec2NormSqrd(n, solver->scaledDeltaX);
    e = vec2NormSqrd(n, f);
    es = vec2NormSqrd(n, solver->scaledFunctionValues);
    if (ACTIVE_STREAM(LOG_NLS_V)) {
      infoStreamPrint(LOG_NLS_V, 1, "error measurements:");
      infoStreamPrint(LOG_NLS_V, 0, "%s %18.10e", "delta_x        =", sqrt(dx));
      infoStreamPrint(LOG_NLS_V, 0, "%s %18.10e", "delta_x_scaled =", sqrt(dxs));
      infoStreamPrint(LOG_NLS_V, 0, "%s %18.10e", "newtonXTol          =", sqrt(xtol2));
      infoStreamPrint(LOG_NLS_V, 0, "%s %18.10e", "error_f        =", sqrt(e));
      infoStreamPrint(LOG_NLS_V, 0, "%s %18.10e", "error_f_scaled =", sqrt(es));
      infoStreamPrint(LOG_NLS_V, 0, "%s %18.10e", "newtonFTol          =", sqrt(ftol2));
      messageClose(LOG_NLS_V);
    }

    if (e > 10.0 * eOld) {
      negativeSteps++;
      if (negativeSteps == 21) {
        NLS_LINE(LOG_NLS_V, "%s %d", "UPS! Something happened, NegativeSteps = ", negativeSteps);
        solver->info = -1; /* F3 */
        return 0;
      }
    }
    if ((e < ftol2 || es < ftol2) && (dxs < xtol2 || dx < xtol2)) {
      NLS_LINE(LOG_NLS_V, "NEWTON SOLVER DID CONVERGE TO A SOLUTION!!!");
      printUnknowns(LOG_NLS_V, solver);
      NLS_LINE(LOG_NLS_V, STAR_LINE);
      solver->newtonIterations += l;
      solver->info = 1; /* S1 */
      return 0;
    }
    if (linearResult == 1) {
      NLS_LINE(LOG_DT, "It is not the solution.");
      solver->info = -1; /* F4 */
      return 0;
    }
    if (l - 1 >= solver->maxFunctionEvaluations) {
      warningStreamPrint(LOG_NLS_V, 0, "Warning: maximal number of iteration reached but no root found");
      newtonFailed(solver); /* F5 */
      solver->newtonIterations += l;
      return 0;
    }
    int stuck = dx < xtol2 || dxs < xtol2;
    if (!stuck && (dx < 1e4 * xtol2 || dxs < 1e4 * xtol2)) {
      smallSteps++;
      stuck = smallSteps == 21;
    }
    if (stuck) {
      solver->newtonIterations += l;
      if (e < 1e6 * ftol2 || es < 1e6 * ftol2) {
        NLS_LINE(LOG_NLS_V, "NEWTON SOLVER DID CONVERGE TO A SOLUTION WITH LESS ACCURACY!!!");
        printUnknowns(LOG_NLS_V, solver);
        NLS_LINE(LOG_NLS_V, STAR_LINE);
        solver->info = 1; /* S2 */
      } else {
        NLS_LINE(LOG_NLS_V, "Warning: newton solver gets stuck!!!");
        newtonFailed(solver); /* F6 */
      }
      return 0;
    }

    /* Jacobian at the accepted point (its residual was the last one). */
    if (!guardedJacobian(solver, x)) {
      NLS_LINE(LOG_NLS_V, "UPS! assert when calculating Jacobian!!!");
      solver->info = -1; /* F7 */
      return 0;
    }
    vecCopy(n, f, solver->jac + (size_t)n * (size_t)n);
    matVecMultAbsBB(n, solver->jac, solver->unitWeights, solver->residuumScaling);
    debugVectorDouble(LOG_NLS_JAC, "residuum scaling:", solver->residuumScaling, n);
    scaleMatrixRows(n, m, solver->jac);
    vecCopy(n, solver->jac + (size_t)n * (size_t)n, solver->tangent);
    eOld = e;
  }
}

/* ---- solve driver ------------------------------------------------------------- */

/* Path following along a homotopy is not part of this build: every run is
 * reported as failed, so the driver ends with "not solved" where it would
 * need it. */
static void runHomotopyAlgorithm(HOMOTOPY_SOLVER_DATA* solver)
{
  solver->info = -1;
}

/* Hybrid Powell fallback. It finds its record through the system's
 * solverData, so that points at the hybrid record only while it runs; its
 * last iterate is taken over also when it fails. */
static void runHybridFallback(HOMOTOPY_SOLVER_DATA* solver)
{
  EQ_SYSTEM_NONLINEAR* system = systemOf(solver);
  system->solverData = solver->hybridData;
  solver->info = solveHybrd(solver->data, solver->threadData, solver->sysNumber);
  vecCopy(solver->n, system->x, solver->x);
  system->solverData = solver;
}

static int ensureRelationsBackup(HOMOTOPY_SOLVER_DATA* solver, int count)
{
  if (count <= solver->relationsBackupSize) {
    return 1;
  }
  unsigned char* grown = (unsigned char*)realloc(solver->relationsBackup, (size_t)count);
  if (grown == NULL) {
    return 0;
  }
  memset(grown, 0, (size_t)count);
  solver->relationsBackup = grown;
  solver->relationsBackupSize = count;
  return 1;
}

static int relationsChanged(const unsigned char* now, const unsigned char* before, int count)
{
  int sum = 0;
  for (int k = 0; k < count; ++k) {
    sum += abs((int)(signed char)now[k] - (int)(signed char)before[k]);
  }
  return sum;
}

int solveHomotopy(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber)
{
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* system = &info->nonlinearSystems[sysNumber];
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)system->solverData;
  const int n = solver->n;
  const int m = solver->m;
  const int relations = data->model->numRelations;
  int solved = 0;

  solver->casualTearingSet = system->strictTearingFn != NULL;
  solver->runHomotopyPath = system->runHomotopyPath;
  solver->residualFn = wrapper_fvec;
  solver->constrainedResidualFn = wrapper_fvec_constraints;
  solver->jacobianFn = wrapper_fvec_der;
  solver->data = data;
  solver->threadData = threadData;
  solver->sysNumber = sysNumber;
  solver->eqIndex = (int)system->eqIndex;
  solver->hasDiscrete = system->hasDiscrete;
  solver->time = data->timePoints[0]->time;
  solver->minValues = system->minValues;
  solver->maxValues = system->maxValues;
  solver->info = 0;
  vecConst(m, 1.0, solver->unitWeights);
  if (!ensureRelationsBackup(solver, relations)) {
    throwStreamPrint(threadData, "out of memory");
  }
  const int callsAtEntry = solver->functionCalls;
  const int pathRun = solver->runHomotopyPath != 0;

  NLS_LINE(LOG_NLS_V, "------------------------------------------------------");
  if (pathRun) {
    NLS_LINE(LOG_NLS_V, "SOLVING HOMOTOPY INITIALIZATION PROBLEM WITH THE HOMOTOPY SOLVER");
  } else {
    NLS_LINE(LOG_NLS_V, "SOLVING NON-LINEAR SYSTEM USING MIXED SOLVER (Newton/Homotopy solver)");
  }
  NLS_LINE(LOG_NLS_V, "%s %d", "EQUATION NUMBER:", solver->eqIndex);
  NLS_LINE(LOG_NLS_V, "%s %18.10e", "TIME:", solver->time);
  NLS_LINE(LOG_NLS_V, "%s %d", "number of function calls (so far!): ", callsAtEntry);

  if (info->inDiscreteEval) {
    vecCopy(n, system->x, solver->startValues);
    debugVectorDouble(LOG_NLS_V, "System values", solver->startValues, n);
  } else {
    vecCopy(n, system->xExtrapolated, solver->startValues);
    debugVectorDouble(LOG_NLS_V, "System extrapolation", solver->startValues, n);
  }
  vecCopy(n, solver->startValues, solver->x0);

  const double slot = (system->hasHomotopy && !pathRun && system->size > n) ? 1.0 : 0.0;
  solver->x0[n] = slot;
  solver->x[n] = slot;
  solver->xTrial[n] = slot;

  for (int i = 0; i < n; ++i) {
    const double nominal = system->nominalValues[i];
    const double start = fabs(solver->x0[i]);
    if (isnan(nominal)) {
      solver->scalingValues[i] = start;
    } else if (isnan(start)) {
      solver->scalingValues[i] = nominal;
    } else {
      solver->scalingValues[i] = nominal > start ? nominal : start;
    }
  }
  solver->scalingValues[n] = 1.0;
  debugVectorDouble(LOG_NLS_V, "Nominal values", system->nominalValues, n);
  debugVectorDouble(LOG_NLS_V, "Scaling values", solver->scalingValues, m);

  if (!pathRun) {
    int reached = 0;
    for (int c = 0; c < 3; ++c) {
      debugVectorDouble(LOG_NLS_V, "x0", solver->x0, n);
      if (info->inDiscreteEval) {
        info->inNonlinearSolve = 0;
      }
      const int outcome = regularityCheck(solver, solver->x0, 1, &reached);
      if (outcome == CHECK_VIOLATED) {
        goto failed;
      }
      if (outcome == CHECK_REGULAR) {
        NLS_LINE(LOG_NLS_V, "regular initial point!!!");
        break;
      }
      if (solver->casualTearingSet) {
        goto failed;
      }
      if (c < 2) {
        const double factor = c == 0 ? 0.01 : 0.1;
        NLS_LINE(LOG_NLS_V, c == 0 ? "assert handling:\t vary initial guess by +1%%."
                                   : "assert handling:\t vary initial guess by +10%%.");
        for (int i = 0; i < n; ++i) {
          solver->x0[i] = solver->startValues[i] + ((double)i * solver->scalingValues[i] / n) * factor;
        }
      }
    }
    info->inNonlinearSolve = 1;
    vecCopy(n, solver->x0, solver->x);
    vecCopy(n, solver->functionValues, solver->fvecAtStart);
    if (!reached) {
      goto failed;
    }
  }

  {
    int t = 0;
    int skipNewton = 0;
    int firstPass = 1;
    for (;;) {
      if (!skipNewton && !pathRun) {
        vecCopy(n, solver->x, info->inDiscreteEval ? system->x : system->xExtrapolated);
        newtonAlgorithm(solver, solver->x);
        if (solver->info == -1) {
          if (solver->casualTearingSet) {
            infoStreamPrint(LOG_NLS_V, 0, "### No Solution for the casual tearing set at the first try! ###");
            goto failed;
          }
          runHybridFallback(solver);
        }
      }

      if (solver->info == 1) {
        if (solver->hasDiscrete && info->inDiscreteEval && firstPass) {
          debugVectorBool(LOG_NLS_V, "Relations Pre vector ", info->relationValuesPre, relations);
          debugVectorBool(LOG_NLS_V, "Relations Backup vector ", solver->relationsBackup, relations);
          info->inNonlinearSolve = 0;
          if (solver->casualTearingSet) {
            if (solver->constrainedResidualFn(solver, solver->x, solver->functionValues) != 0) {
              goto failed;
            }
          } else {
            solver->residualFn(solver, solver->x, solver->functionValues);
          }
          debugVectorBool(LOG_NLS_V, "Relations vector ", info->relationValues, relations);
          if (relations > 0 && relationsChanged(info->relationValues, solver->relationsBackup, relations) > 0) {
            vecCopy(n, solver->x0, solver->x);
            vecCopy(n, solver->fvecAtStart, solver->functionValues);
            vecCopy(n * m, solver->jacAtStart, solver->jac);
            (void)eliminateAtPoint(solver);
            NLS_LINE(LOG_NLS_V, "%s %18.10e", "solve mixed system at time : ", solver->time);
            firstPass = 0;
            t = 0;
            skipNewton = 0;
            solver->info = 0;
            continue;
          }
        }
        NLS_LINE(LOG_NLS_V, "SYSTEM SOLVED");
        NLS_LINE(LOG_NLS_V, "%s %d", "homotopy method:          ", t);
        NLS_LINE(LOG_NLS_V, "%s %d", "number of function calls: ", solver->functionCalls - callsAtEntry);
        printUnknowns(LOG_NLS_V, solver);
        NLS_LINE(LOG_NLS_V, "------------------------------------------------------");
        vecCopy(n, solver->x, system->x);
        debugVectorDouble(LOG_NLS_V, "Solution", system->x, n);
        info->inNonlinearSolve = 0;
        solved = 1;
        goto done;
      }

      if (t == 3) {
        goto failed;
      }

      vecCopy(n, solver->x0, solver->x);
      NLS_LINE(LOG_NLS_HOMOTOPY, "======================================================");
      const int negativeStart = vnk_flag[FLAG_HOM_NEG_START_DIR] != 0;
      if (pathRun) {
        if (t >= 2) {
          goto failed;
        }
        solver->h_function = wrapper_fvec;
        solver->hJac_dh = wrapper_fvec_der;
        if (t == 0) {
          solver->startDirection = negativeStart ? -1.0 : 1.0;
          NLS_LINE(LOG_INIT_HOMOTOPY, "%s %d", "Homotopy run: ", 1);
          NLS_LINE(LOG_INIT_HOMOTOPY, "%s %18.10e", "startDirection = ", solver->startDirection);
        } else {
          solver->startDirection = negativeStart ? 1.0 : -1.0;
          infoStreamPrint(LOG_ASSERT, 0, "The homotopy algorithm is started again with opposing start direction.");
          NLS_LINE(LOG_INIT_HOMOTOPY, "%s %d", "Homotopy run: ", 2);
          NLS_LINE(LOG_INIT_HOMOTOPY, "%s %18.10e", "Try again with startDirection = ", solver->startDirection);
        }
      } else {
        /* The Newton and fixpoint homotopy functions come with the path
         * following; until then the slots stay empty. */
        solver->h_function = NULL;
        solver->hJac_dh = NULL;
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %d", "Homotopy run: ", t + 1);
        if (t < 2) {
          solver->startDirection = t == 0 ? 1.0 : -1.0;
          NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "STARTING NEWTON HOMOTOPY METHOD; startDirection = ",
                   solver->startDirection);
        } else {
          solver->startDirection = 1.0;
          NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "STARTING FIXPOINT HOMOTOPY METHOD = ", 1.0);
        }
      }

      runHomotopyAlgorithm(solver);
      if (solver->info != 1) {
        if (t >= 2) {
          goto failed;
        }
        t++;
        skipNewton = 1;
        continue;
      }
      if (pathRun) {
        vecCopy(n, solver->x, system->x);
        debugVectorDouble(LOG_NLS_V, "Solution", system->x, n);
        solved = 1;
        goto done;
      }
      int reached = 0;
      if (regularityCheck(solver, solver->x, 0, &reached) != CHECK_REGULAR) {
        goto failed;
      }
      NLS_LINE(LOG_NLS_V, "regular initial point!!!");
      skipNewton = 0;
      t++;
    }
  }

failed:
  NLS_LINE(LOG_NLS_V, "Homotopy solver did not converge!");
  solved = 0;
done:
  system->residualCallCount = (unsigned int)solver->functionCalls;
  system->iterationCount = (unsigned int)solver->newtonIterations;
  return solved;
}

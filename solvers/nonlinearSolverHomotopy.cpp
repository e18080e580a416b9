/* Solver record of a nonlinear system, the shared building blocks (scaled
 * Jacobians, total-pivot elimination, the Newton linear step, dumps), the
 * solve driver, the damped Newton method and the homotopy path following
 * (Newton and fixpoint homotopies, CSV export of the followed path). */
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
#include "solvers/assertionPassThrough.h"
#include "solvers/linearSolverLapack.h"
#include "solvers/nonlinearSystem.h"
#include "util/quorel_catch.h"
#include "util/thread_data.h"
#include "util/utility.h"
#include "util/vnk_error.h"
#include "util/vnk_file.h"

// A count of 0 is raised to one element because calloc may return NULL for an empty request. That
// way a NULL pointer in the check of allocateHomotopyData means lack of memory and never a system
// of size 0.
static double* zeroedDoubles(size_t count) { return (double*)calloc(count > 0 ? count : 1, sizeof(double)); }

static int* zeroedInts(size_t count) { return (int*)calloc(count > 0 ? count : 1, sizeof(int)); }

// Creates the record and its work arrays for a system of the given size. The slot m = n + 1 exists
// because the homotopy methods carry the path parameter as entry n behind the unknowns, and
// because the linear steps keep the right-hand side as column n of an n x m matrix stored by
// columns. Failures leave through throwStreamPrint, so the return value is 0 whenever the function
// returns.
int allocateHomotopyData(int size, void** data) {
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)calloc(1, sizeof(HOMOTOPY_SOLVER_DATA));
  if (solver == NULL) {
    throwStreamPrint(NULL, "allocationHomotopyData() failed!");
  }
  /* Reachable from the system before any array is requested: a failure
   * below leaves only what freeHomotopyData releases. */
  *data = solver;

  // A negative size counts as 0 and hbs is at least 1, so that the unsigned length n + hbs - 1
  // requested below cannot wrap around to a huge number.
  const size_t n = (size_t)(size > 0 ? size : 0);
  const size_t m = n + 1;
  const size_t hbs = (size_t)(homBacktraceStrategy > 0 ? homBacktraceStrategy : 1);

  solver->n = size;
  solver->m = size + 1;
  // The Newton method compares squared norms and so needs squared tolerances; with a tolerance of
  // 1e-6 the stored value is 1e-12.
  solver->newtonXTolSquared = newtonXTol * newtonXTol;
  solver->newtonFTolSquared = newtonFTol * newtonFTol;
  // Serves two limits: the iteration limit of newtonAlgorithm, and the limit of lambda steps in
  // homotopyAlgorithm when homMaxLambdaSteps is 0. A system with 4 unknowns gets 400 for both.
  solver->maxFunctionEvaluations = 100 * size;
  solver->newtonIterations = 0;
  solver->functionCalls = 0;
  // Recorded because the lengths of dyCorrector, indRow and indCol below follow hbs. If the global
  // strategy is switched to orthogonal later, homotopyAlgorithm sees from this value that the
  // arrays are too short for it and keeps to the fixed coordinate.
  solver->backtraceStrategyAtAllocation = (int)hbs;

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
  // The fixed-coordinate corrector solves n rows with n + 1 columns, the orthogonal one n + 1 rows
  // with n + 2 columns. For n = 3 an hbs of 1 gives the 4 entries the first needs, and an hbs of 2
  // the 5 entries the second needs. indRow and indCol follow the same count.
  solver->dyCorrector = zeroedDoubles(n + hbs);
  solver->dyPrevious = zeroedDoubles(m);
  solver->hvec = zeroedDoubles(n);
  solver->hJac = zeroedDoubles(n * m);
  // Holds the bordered matrix of the orthogonal corrector: m rows and m + 1 columns, with leading
  // dimension m instead of the n used by the other matrices.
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

  // The hybrid solver has a record of its own inside this one; runHybridFallback exchanges it for
  // this record while that solver runs.
  allocateHybrdData(size, &solver->hybridData);
  return 0;
}

// Releases what the record owns but not the record itself, and leaves *data pointing at it. The
// nested hybrid record is handled the same way below: freeHybrdData for its contents, then a
// separate free for the record. A NULL record is accepted.
int freeHomotopyData(void** data) {
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)*data;
  if (solver == NULL) {
    return 0;
  }
  // Addresses of the members rather than their values, so that the loop can both free an array and
  // reset its member to NULL. A new double array in allocateHomotopyData needs an entry here as
  // well, otherwise it leaks.
  double** arrays[] = {&solver->residuumScaling,
                       &solver->scaledFunctionValues,
                       &solver->scaledHvec,
                       &solver->scaledDeltaX,
                       &solver->scalingValues,
                       &solver->functionValues,
                       &solver->fvecPerturbed,
                       &solver->x,
                       &solver->x0,
                       &solver->startValues,
                       &solver->xTrial,
                       &solver->fvecAtStart,
                       &solver->jac,
                       &solver->jacAtStart,
                       &solver->jacCheck,
                       &solver->y0,
                       &solver->y1,
                       &solver->y2,
                       &solver->yPredicted,
                       &solver->tangent,
                       &solver->dyCorrector,
                       &solver->dyPrevious,
                       &solver->hvec,
                       &solver->hJac,
                       &solver->hJac2,
                       &solver->unitWeights};
  // Works on a partly allocated record too: the record comes from calloc, so arrays that were
  // never obtained are NULL, and free ignores NULL.
  for (size_t i = 0; i < sizeof(arrays) / sizeof(arrays[0]); ++i) {
    free(*arrays[i]);
    *arrays[i] = NULL;
  }
  free(solver->indRow);
  solver->indRow = NULL;
  free(solver->indCol);
  solver->indCol = NULL;

  // The size is reset together with the pointer, because ensureRelationsBackup decides by the size
  // alone whether the buffer is large enough.
  free(solver->relationsBackup);
  solver->relationsBackup = NULL;
  solver->relationsBackupSize = 0;

  // Still open only if a path run was left by a jump before homotopyAlgorithm could close the
  // file.
  if (solver->pathFile != NULL) {
    fclose(solver->pathFile);
    solver->pathFile = NULL;
  }

  freeHybrdData(&solver->hybridData);
  free(solver->hybridData);
  solver->hybridData = NULL;
  return 0;
}

/* ---- dense vector and matrix routines ----------------------------------- */

/* A scale of 0, NaN or infinity is not used: dividing by an infinite
 * scale would make any residual look solved. */
static int unusableScale(double s) { return !(fabs(s) > 0.0 && fabs(s) <= DBL_MAX); }

static double vec2NormSqrd(int n, const double* a) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += a[i] * a[i];
  }
  return sum;
}

static double vec2Norm(int n, const double* a) { return n < 1 ? 0.0 : sqrt(vec2NormSqrd(n, a)); }

// memmove allows source and target to overlap or coincide. Solve code copies n entries between
// vectors of n + 1, which leaves the parameter slot at index n of the target as it was.
static void vecCopy(int n, const double* a, double* b) {
  if (n > 0) {
    memmove(b, a, (size_t)n * sizeof(double));
  }
}

static void vecConst(int n, double v, double* a) {
  for (int i = 0; i < n; ++i) {
    a[i] = v;
  }
}

/* c = a + s*b */
static void vecAddScal(int n, const double* a, const double* b, double s, double* c) {
  for (int i = 0; i < n; ++i) {
    c[i] = a[i] + s * b[i];
  }
}

// Turns a step in scaled variables back into original units; a step of 0.02 with a scale of 100
// becomes 2. A scale that cannot be used acts as 1, exactly as in vecDivScalingNormSqrd, so that
// the two stay inverse to each other. The result may be written over the input, as newtonAlgorithm
// does with tangent.
static void vecMultScaling(int n, const double* a, const double* s, double* c) {
  for (int i = 0; i < n; ++i) {
    c[i] = unusableScale(s[i]) ? a[i] : a[i] * fabs(s[i]);
  }
}

/* c = a divided by |s| (unscaled where s is 0 or NaN), returning the
 * squared norm of c, summed in index order. */
static double vecDivScalingNormSqrd(int n, const double* a, const double* s, double* c) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    c[i] = unusableScale(s[i]) ? a[i] : a[i] / fabs(s[i]);
    sum += c[i] * c[i];
  }
  return sum;
}

static void matVecMultBB(int n, const double* A, const double* x, double* y) {
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      sum += A[i + j * n] * x[j];
    }
    y[i] = sum;
  }
}

/* Divide each row of the n x m matrix (leading dimension m - 1) by its
 * largest entry among the first n columns; all-zero rows stay. */
static void scaleMatrixRows(int n, int m, double* A) {
  // The leading dimension equals the row count in both uses, n x (n + 1) and m x (m + 1). The last
  // column is the right-hand side or the free column: it takes no part in the search for the
  // largest entry but is divided like the others, which keeps the solution. The row 2, -4 | 6
  // becomes 0.5, -1 | 1.5.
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

/* Position and magnitude of the largest entry of a pivot search. */
typedef struct PIVOT_ENTRY {
  // Row and column are positions in the row and column orders, not indices into the matrix. The
  // two agree as long as the orders are still the identity, which is the case for the first pivot
  // search with the right-hand side in column n.
  int row;
  int col;
  double absMax;
} PIVOT_ENTRY;

/* Row sums of |A| weighted by the weights over the first n columns
 * (residuum scaling), then scaleMatrixRows(n, n + 1, A), row by row in one
 * pass: a row's sum and largest entry come from its unscaled entries in
 * column order, as the two separate passes take them. With firstPivot given
 * it also finds, in the scaled matrix, the entry that the first pivot search
 * of the elimination finds: rows outer, columns 0 .. n-1 inner, starting at
 * (0, 0), a later entry replacing only a strictly larger one. */
static void rowSumsThenScaleRows(int n, double* A, const double* weights, double* sums, PIVOT_ENTRY* firstPivot) {
  PIVOT_ENTRY best = {0, 0, 0.0};
  for (int i = 0; i < n; ++i) {
    double* const row = A + i;
    double sum = 0.0;
    double largest = 0.0;
    for (int j = 0; j < n; ++j) {
      const double a = row[(size_t)j * (size_t)n];
      sum += fabs(a * weights[j]);
      const double magnitude = fabs(a);
      largest = magnitude > largest ? magnitude : largest;
    }
    sums[i] = sum;
    /* The search looks at each entry as soon as it is scaled. */
    const int searched = firstPivot != NULL ? n : 0;
    int j = 0;
    // Entry (0, 0) starts the search without a comparison, just as getIndicesOfPivotElement takes
    // its first entry. Both then replace it only by a strictly larger value, so equal magnitudes,
    // common after row scaling where each nonzero row has a largest entry of 1, resolve to the
    // same pivot.
    if (i == 0 && searched > 0) {
      if (largest > 0.0) {
        row[0] /= largest;
      }
      best.absMax = fabs(row[0]);
      j = 1;
    }
    // A row whose largest entry is 0 is left undivided; dividing would turn its zeros into NaN,
    // and these would spread through the elimination.
    if (largest > 0.0) {
      for (; j < searched; ++j) {
        double* const entry = row + (size_t)j * (size_t)n;
        *entry /= largest;
        const double value = fabs(*entry);
        if (value > best.absMax) {
          best.row = i;
          best.col = j;
          best.absMax = value;
        }
      }
      // Scales what the search did not visit: only the right-hand side in column n when a pivot is
      // wanted, and the whole row when firstPivot is NULL, because searched is then 0.
      for (; j <= n; ++j) {
        row[(size_t)j * (size_t)n] /= largest;
      }
    } else {
      for (; j < searched; ++j) {
        const double value = fabs(row[(size_t)j * (size_t)n]);
        if (value > best.absMax) {
          best.row = i;
          best.col = j;
          best.absMax = value;
        }
      }
    }
  }
  if (firstPivot != NULL) {
    *firstPivot = best;
  }
}

/* ---- log dumps -------------------------------------------------------------- */

/* One message on its own level: opened and closed at once (nothing to
 * open or close on a stream that is off). */
#define NLS_LINE(stream, ...)                    \
  do {                                           \
    if (ACTIVE_STREAM(stream)) {                 \
      infoStreamPrint((stream), 1, __VA_ARGS__); \
      messageClose(stream);                      \
    }                                            \
  } while (0)

// Upper bound for the text of one entry. The dump routines advance by the length that snprintf
// reports, so a format whose text could reach this width would move the write position past the
// characters actually stored. The widest format in use, a %16.8g with a blank, takes 17
// characters.
#define DUMP_ENTRY_WIDTH 40

// Room for count entries and the terminator, starting as an empty string so that a dump of 0
// entries prints an empty line. The caller owns the buffer; printDumpLine releases it for the
// vector dumps, debugMatrixOrdered releases its own.
static char* dumpBuffer(int count) {
  char* buffer = (char*)malloc((size_t)(count > 0 ? count : 1) * DUMP_ENTRY_WIDTH + 1);
  if (buffer == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  buffer[0] = '\0';
  return buffer;
}

/* Writes a vector dump as a titled group of one line and releases the line. */
static void printDumpLine(int stream, const char* title, int count, char* line) {
  infoStreamPrint(stream, 1, "%s [%d-dim]", title, count);
  infoStreamPrint(stream, 0, "%s", line);
  messageClose(stream);
  free(line);
}

// The stream is tested before the allocation, so calls in the solver loops cost one test while the
// log is off. Magnitudes beyond 1e300 are shown as infinite; a NaN fails both comparisons and is
// printed by the number format.
static void debugVectorDouble(int stream, const char* title, const double* v, int count) {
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
  printDumpLine(stream, title, count, line);
}

static void debugVectorBool(int stream, const char* title, const unsigned char* v, int count) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  char* line = dumpBuffer(count);
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    used += (size_t)snprintf(line + used, DUMP_ENTRY_WIDTH, "   %d", (int)v[i]);
  }
  printDumpLine(stream, title, count, line);
}

static void debugVectorInt(int stream, const char* title, const int* v, int count) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  char* line = dumpBuffer(count);
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    used += (size_t)snprintf(line + used, DUMP_ENTRY_WIDTH, "%d ", v[i]);
  }
  printDumpLine(stream, title, count, line);
}

/* The dumped matrices are augmented: leading dimension cols - 1. Without
 * orders the natural order is shown. */
static void debugMatrixOrdered(int stream, const char* title, const double* A, int rows, int cols, const int* rowOrder,
                               const int* colOrder) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  // With orders given, position (i, j) of the output shows entry (rowOrder[i], colOrder[j]). The
  // elimination never moves entries in memory, it only permutes the orders, so this is the view in
  // which the triangular form becomes visible.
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

static void debugMatrixDouble(int stream, const char* title, const double* A, int rows, int cols) {
  debugMatrixOrdered(stream, title, A, rows, cols, NULL, NULL);
}

static void debugMatrixPermutedDouble(int stream, const char* title, const double* A, int rows, int cols,
                                      const int* rowOrder, const int* colOrder) {
  debugMatrixOrdered(stream, title, A, rows, cols, rowOrder, colOrder);
}

// Returns a pointer into the equation entry, or an empty string if the entry has no name for that
// index. An index equal to the number of unknowns is allowed and gives the name of the homotopy
// parameter when the model defines one.
static const char* unknownName(const EQUATION_ENTRY* eq, int i) {
  if (eq->defines != NULL && i < eq->numDefines && eq->defines[i] != NULL) {
    return eq->defines[i];
  }
  return "";
}

// Reads the limits and the system data that solveHomotopy stores in the record at its start, so it
// may be called only during a solve.
static void printUnknowns(int stream, HOMOTOPY_SOLVER_DATA* solver) {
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

// Expects tangent already in original units and xTrial already built from it, hence its place in
// newtonAlgorithm after both steps.
static void printNewtonStep(int stream, HOMOTOPY_SOLVER_DATA* solver) {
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

static EQ_SYSTEM_NONLINEAR* systemOf(HOMOTOPY_SOLVER_DATA* solver) {
  return &solver->data->simulationInfo->nonlinearSystems[solver->sysNumber];
}

// Evaluates the residual of the model at x. Failure of the model does not show in the return
// value, which is always 0: the model leaves by a jump, and the guarded callers detect that the
// call never came back. Such an aborted evaluation is not counted, because the counter is raised
// after the call. On a path run this function itself serves as the homotopy function, with the
// parameter in x[n].
int wrapper_fvec(HOMOTOPY_SOLVER_DATA* solver, double* x, double* f) {
  RESIDUAL_USERDATA userData = {solver->data, solver->threadData};
  const int flag = 0;
  systemOf(solver)->residualFn(&userData, x, f, &flag);
  solver->functionCalls++;
  return 0;
}

// Unlike wrapper_fvec its return value matters: nonzero means that a constraint of the casual
// tearing set is violated at x, and the solve is then given up instead of damped.
int wrapper_fvec_constraints(HOMOTOPY_SOLVER_DATA* solver, double* x, double* f) {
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

// Takes no point, because the columns are evaluated from the state that the last residual
// evaluation left in the simulation data. A residual at the wanted point must therefore come
// directly before; the guarded callers keep that order.
int getAnalyticalJacobianHomotopy(HOMOTOPY_SOLVER_DATA* solver, double* jac) {
  EQ_SYSTEM_NONLINEAR* system = systemOf(solver);
  JACOBIAN_DATA* jacobian = &solver->data->simulationInfo->jacobians[system->jacIndex];
  /* Column j multiplied by the scaling of variable j. */
  evaluateAnalyticJacobianByColors(solver->data, solver->threadData, jacobian, NULL, system->jacColumnFn, jac,
                                   solver->scalingValues, NULL, NULL);
  return 0;
}

// One-sided difference quotients, column by column. The residual at y must already be stored, in
// hvec for a path run and in functionValues otherwise, since it is the base of every quotient and
// is not computed here. A path run treats the parameter as one more unknown and fills n + 1
// columns. y is changed in place and each entry is put back after its column.
int getNumericalJacobianHomotopy(HOMOTOPY_SOLVER_DATA* solver, double* y, double* jac) {
  const int n = solver->n;
  const int columns = solver->runHomotopyPath ? n + 1 : n;
  const double* base = solver->runHomotopyPath ? solver->hvec : solver->functionValues;
  for (int i = 0; i < columns; ++i) {
    const double v = y[i];
    // The added 1 keeps the step away from 0 for a variable that is 0, and the magnitude lets it
    // grow with large values: the step for v = 9 is ten times that for v = 0.
    double step = (fabs(v) + 1.0) * 6.664001874625056e-08;
    // A step that would reach the upper limit is taken downwards instead. The quotient divides by
    // the signed step, so the derivative keeps its sign.
    if (v + step >= solver->maxValues[i]) {
      step = -step;
    }
    y[i] = v + step;
    // The perturbed residual goes into fvecPerturbed so that the base vector survives until the
    // last column.
    if (solver->runHomotopyPath) {
      solver->h_function(solver, y, solver->fvecPerturbed);
    } else if (solver->casualTearingSet) {
      (void)solver->constrainedResidualFn(solver, y, solver->fvecPerturbed);
    } else {
      solver->residualFn(solver, y, solver->fvecPerturbed);
    }
    for (int j = 0; j < n; ++j) {
      // Column i carries the factor of variable i, as the analytical Jacobian does. For f = x * x
      // at x = 3 with a scale of 3 the entry is about 6 * 3 = 18. The linear step then yields the
      // change divided by the scale, which vecMultScaling or unscaleBySetScaling reverses.
      jac[j + i * n] = (solver->fvecPerturbed[j] - base[j]) * (solver->scalingValues[i] / step);
    }
    y[i] = v;
  }
  return 0;
}

// Chooses the numerical Jacobian when the system has no analytical one (index -1). In both cases
// the residual at x must have been the last evaluation. With the test log on, a numerical Jacobian
// is computed in addition and compared; jac itself is not changed by that.
int wrapper_fvec_der(HOMOTOPY_SOLVER_DATA* solver, double* x, double* jac) {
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
    // Compares the n x n part alone. On a path run the numerical routine also writes the parameter
    // column, for which jacCheck has room.
    for (int k = 0; k < n * n; ++k) {
      check[k] = jac[k] - check[k];
      if (fabs(check[k]) > maxError) {
        maxError = fabs(check[k]);
      }
    }
    infoStreamPrint(LOG_NLS_JAC_TEST, 0, "%s %18.10e", "error between analytical and numerical jacobian = ", maxError);
    double maxRelative = 0.0;
    for (int k = 0; k < n * n; ++k) {
      // Entries that are 0 in jac have no relative error, so their absolute error stays in the
      // comparison.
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
                              int* pivotCol, double* absMax) {
  /* The search state in locals: the results are written once at the end. */
  const int rows = *n;
  const int columns = *m;
  const int start = *l;
  int bestRow = start;
  int bestCol = start;
  // The entry at the start position is the first candidate and is replaced only by a strictly
  // larger one, so among equals the first in row-then-column order wins. rowSumsThenScaleRows and
  // the elimination loop reproduce this order; changing it here alone would make them pick
  // different pivots. The positions returned refer to the orders, not to the matrix.
  double best = fabs(A[rowOrder[start] + colOrder[start] * rows]);
  for (int i = start; i < rows; ++i) {
    const double* const row = A + rowOrder[i];
    for (int j = start; j < columns; ++j) {
      const double value = fabs(row[colOrder[j] * rows]);
      if (value > best) {
        best = value;
        bestRow = i;
        bestCol = j;
      }
    }
  }
  *pivotRow = bestRow;
  *pivotCol = bestCol;
  *absMax = best;
}

static void swapInt(int* a, int* b) {
  const int t = *a;
  *a = *b;
  *b = t;
}

/* The elimination of solveSystemWithTotalPivotSearch; firstPivot, when
 * given for a system with *pos = n, is the result of its first pivot search
 * found by the caller. */
static int eliminateWithTotalPivotSearch(int n, double* x, double* A, int* indRow, int* indCol, int* pos, int* rank,
                                         int casualTearingSet, const PIVOT_ENTRY* firstPivot) {
  // There are two modes. With *pos >= 0 that column is the right-hand side b and the result solves
  // A * x + b = 0, which already is the Newton step with its minus sign: the system 2 | 6 gives x
  // = -3. With *pos < 0 all n + 1 columns are unknowns, and the result is a vector that A maps to
  // 0, with one component set to 1: the tangent of a path.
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
  // Puts the right-hand side at the last position of the column order and takes it out of the
  // pivot search. If the column is not n, column n moves to its place and becomes an ordinary
  // unknown, which the corrector with a fixed coordinate relies on.
  if (!kernelMode) {
    swapInt(&indCol[n], &indCol[*pos]);
    columns = n;
  }

  /* The pivot of each step after the first is searched while the step
   * before updates the remaining block: the update visits that block in the
   * order of the search (row positions outer, column positions inner), so
   * the first strictly largest entry is the one a separate search finds. */
  int pivotRow = 0;
  int pivotCol = 0;
  double absMax = 0.0;
  // The pivot supplied by the caller was found with the identity as column order, so it may be
  // used only if the exchange above changed nothing, that is for *pos equal to n.
  if (firstPivot != NULL && *pos == n) {
    pivotRow = firstPivot->row;
    pivotCol = firstPivot->col;
    absMax = firstPivot->absMax;
  } else if (n > 0) {
    /* Copies for the routine's by-reference interface, so that the search
     * state of the loop below stays in registers. */
    int rows = n, searchColumns = columns, firstStep = 0, row = 0, col = 0;
    double largest = 0.0;
    getIndicesOfPivotElement(&rows, &searchColumns, &firstStep, A, indRow, indCol, &row, &col, &largest);
    pivotRow = row;
    pivotCol = col;
    absMax = largest;
  }
  for (int i = 0; i < n; ++i) {
    // The callers scale each nonzero row to a largest entry of 1, so this limit is relative. Below
    // it the remaining block counts as zero, i pivots were found, and the back substitution
    // decides whether the rest is solvable. A NaN does not stop the loop here; it shows up in the
    // determinant.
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
    double* const pivotColumn = A + (size_t)indCol[i] * (size_t)n;
    const double pivot = pivotColumn[ri];
    int searching = 1;
    // Eliminates the pivot column from the rows still open. The update runs over column position n
    // too, so that the right-hand side or the free column follows the row operations.
    for (int k = i + 1; k < n; ++k) {
      const int rk = indRow[k];
      const double factor = pivotColumn[rk] / pivot;
      for (int j = i + 1; j <= n; ++j) {
        double* const column = A + (size_t)indCol[j] * (size_t)n;
        const double updated = column[rk] - factor * column[ri];
        column[rk] = updated;
        // Leaves the right-hand side out as a pivot candidate; in the other mode columns is n + 1
        // and the last position takes part. The first entry visited replaces the maximum of the
        // previous step unconditionally, as that value belongs to a block that no longer exists.
        if (j < columns) {
          const double value = fabs(updated);
          if (searching || value > absMax) {
            absMax = value;
            pivotRow = k;
            pivotCol = j;
            searching = 0;
          }
        }
      }
      // Stored as an exact 0 instead of a rounding remainder.
      pivotColumn[rk] = 0.0;
    }
  }

  // Product of the diagonal in pivot order. The sign changes of the row and column exchanges are
  // not followed, so the value serves only for its magnitude and for the NaN test.
  double determinant = 1.0;
  for (int j = 0; j < n; ++j) {
    determinant *= A[indRow[j] + indCol[j] * n];
  }
  if (ACTIVE_STREAM(LOG_NLS_JAC)) {
    debugMatrixPermutedDouble(LOG_NLS_JAC, "Linear System Matrix [Jac res] after decomposition", A, n, n + 1, indRow,
                              indCol);
    infoStreamPrint(LOG_NLS_JAC, 0, "%s %18.10e", "Determinant = ", determinant);
  }
  // A NaN in the matrix escapes the comparisons of the pivot search, but passes into this product
  // if it sits on the diagonal. The step would be useless then, so the solve is reported as
  // failed.
  if (isnan(determinant)) {
    warningStreamPrint(LOG_NLS_V, 0, "Jacobian determinant is NaN.");
    return -1;
  }
  // Result 1 is not an error: the step is still computed below. newtonAlgorithm tries it and gives
  // up afterwards unless the point reached passes the convergence test.
  if (casualTearingSet && fabs(determinant) < 1e-9) {
    infoStreamPrint(LOG_DT, 0,
                    "The determinant of the casual tearing set is vanishing, let's fail if this is not the "
                    "solution...");
    result = 1;
  }

  const int d = indCol[n];
  for (int j = n - 1; j >= 0; --j) {
    const int r = indRow[j];
    // Rows from the rank on have only negligible entries left for the unknowns. Such a row can be
    // met only if its last column is negligible as well; the unknown is then free and set to 0. A
    // remaining row 0 | 1e-9 is accepted, a row 0 | 0.5 makes the system unsolvable.
    if (j >= *rank) {
      if (fabs(A[r + d * n]) > 1e-6) {
        warningStreamPrint(LOG_NLS_V, 0, "under-determined linear system not solvable!");
        return -1;
      }
      x[indCol[j]] = 0.0;
    } else {
      // Starts from the negative last column because that column stands for an unknown with the
      // value 1 brought to the other side.
      double sum = -A[r + d * n];
      for (int k = j + 1; k < n; ++k) {
        sum -= A[r + indCol[k] * n] * x[indCol[k]];
      }
      x[indCol[j]] = sum / A[r + indCol[j] * n];
    }
  }
  // The unknown of the last column. This writes entry n for an ordinary solve, so x needs n + 1
  // entries even though the solution has n. For a tangent it fixes the length: component d is 1
  // before the scaling is removed.
  x[d] = 1.0;

  if (ACTIVE_STREAM(LOG_NLS_V)) {
    debugVectorInt(LOG_NLS_V, "indRow:", indRow, n);
    debugVectorInt(LOG_NLS_V, "indCol:", indCol, n + 1);
    debugVectorDouble(LOG_NLS_V, "vector x (solution):", x, n + 1);
  }
  // Tells the caller which component was set to 1. homotopyCorrector keeps this coordinate fixed,
  // the one that remained when the pivots were chosen.
  if (kernelMode) {
    *pos = d;
    infoStreamPrint(LOG_NLS_V, 0, "%s %d", "position of largest value = ", d);
  }
  return result;
}

// Overwrites A and both order arrays. Returns 0 for a solution, 1 for a solution of a casual
// tearing set whose determinant nearly vanishes, and -1 if the system cannot be solved; in the
// last case x is not to be used.
int solveSystemWithTotalPivotSearch(int n, double* x, double* A, int* indRow, int* indCol, int* pos, int* rank,
                                    int casualTearingSet) {
  return eliminateWithTotalPivotSearch(n, x, A, indRow, indCol, pos, rank, casualTearingSet, NULL);
}

// Both methods return x with A * x + b = 0, but they read b from different places: LAPACK from x,
// total pivoting from column n of A. The Newton code therefore supplies it in both, after scaling,
// and the method can be changed without touching the callers. A is overwritten.
int linearSolverWrapper(int n, double* x, double* A, int* indRow, int* indCol, int* pos, int* rank, int method,
                        int casualTearingSet) {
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
      // The diagonal of the LU factors. Row exchanges would only alter the sign, which is not
      // used.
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
    // dgesv solves A * x = b, while the Newton step needs A * x = -b; total pivoting delivers the
    // negative solution by itself.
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
    double* test = (double*)calloc((size_t)(n > 0 ? n : 1), sizeof(double));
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
static int guardedResidual(HOMOTOPY_SOLVER_DATA* solver, double* x, int* violated) {
  THREAD_DATA* threadData = solver->threadData;
  // Volatile because both are changed after setjmp and read after a possible longjmp; ordinary
  // locals could then have an undefined value. completed stays 0 if the model jumps out, and
  // functionValues may be half written in that case.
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
  // Reached on both ways out. The local buffer dies with this function, so a pointer to it left
  // behind would send the next model error into a dead stack frame. Restoring the previous one
  // also lets guarded calls nest.
  threadData->simulationJumpBuffer = previous;
  qrl_catch_dummy_fn();
  *violated = constraint;
  return completed;
}

// Jacobian at x into solver->jac, 1 if it completed. It has to follow a completed residual at the
// same x, because the analytical version reads the state of the model and the numerical one takes
// functionValues as its base.
static int guardedJacobian(HOMOTOPY_SOLVER_DATA* solver, double* x) {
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
static int eliminateAtPoint(HOMOTOPY_SOLVER_DATA* solver) {
  const int n = solver->n;
  // The right-hand side is column n, so the result in tangent is the Newton step in scaled
  // variables. newtonAlgorithm uses it as its first step without solving again. jac is destroyed,
  // and residuumScaling keeps the row sums from before the scaling, by which the residual is
  // measured later.
  int pos = n;
  int rank = 0;
  PIVOT_ENTRY firstPivot;
  rowSumsThenScaleRows(n, solver->jac, solver->unitWeights, solver->residuumScaling, &firstPivot);
  debugVectorDouble(LOG_NLS_JAC, "residuum scaling:", solver->residuumScaling, n);
  return eliminateWithTotalPivotSearch(n, solver->tangent, solver->jac, solver->indRow, solver->indCol, &pos, &rank,
                                       solver->casualTearingSet, n > 0 ? &firstPivot : NULL);
}

// CHECK_THREW is the preset outcome of regularityCheck, so a jump out of one of its guarded steps
// reports itself. An elimination that returns 1 for a small determinant still counts as regular;
// only -1 is singular.
enum { CHECK_REGULAR = 0, CHECK_SINGULAR, CHECK_THREW, CHECK_VIOLATED };

/* Regularity check at point: residual, Jacobian, [Jac res], elimination,
 * all guarded. atStart adds the relation backups and the jacAtStart copy;
 * *reached is set when the elimination was reached. */
static int regularityCheck(HOMOTOPY_SOLVER_DATA* solver, double* point, int atStart, int* reached) {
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
    // Saved before the evaluation, which may alter the relations, so that a backup exists even if
    // the residual or the Jacobian throws. When both complete, the second copy further down
    // replaces it.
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
      // Appends the residual as column n, where the elimination expects the right-hand side.
      vecCopy(n, solver->functionValues, solver->jac + (size_t)n * (size_t)n);
      if (atStart) {
        // Has to precede the elimination, which overwrites jac. The copy is needed again by
        // freshFirstNewtonStep and for the restart after changed relations.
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
  // The flag is only ever set, never cleared, so over several tries it tells whether at least one
  // of them got as far as the elimination.
  if (eliminationReached) {
    *reached = 1;
  }
  return outcome;
}

/* ---- damped Newton method --------------------------------------------------- */

#define STAR_LINE "******************************************************"

static void newtonFailed(HOMOTOPY_SOLVER_DATA* solver) {
  NLS_LINE(LOG_NLS_V, "NEWTON SOLVER DID ---NOT--- CONVERGE TO A SOLUTION!!!");
  NLS_LINE(LOG_NLS_V, STAR_LINE);
  solver->info = -1;
}

// Always starts from the last accepted point in solver->x, so trial steps replace each other
// instead of adding up. tangent must be in original units.
static void newtonTrialPoint(HOMOTOPY_SOLVER_DATA* solver, double lambda) {
  vecAddScal(solver->n, solver->x, solver->tangent, lambda, solver->xTrial);
}

/* Evaluates the residual at the damped trial point x + lambda * step. 1 when
 * that worked; 0 when the model threw or a casual tearing set was violated,
 * which ends the Newton method (F2). */
static int dampedTrialEvaluated(HOMOTOPY_SOLVER_DATA* solver, double lambda) {
  int violated = 0;
  newtonTrialPoint(solver, lambda);
  if (!guardedResidual(solver, solver->xTrial, &violated) || violated) {
    if (!violated) {
      NLS_LINE(LOG_NLS_V, "%s %18.10e", "UPS! MUST HANDLE A PROBLEM (Newton method), time : ", solver->time);
    }
    solver->info = -1; /* F2 */
    return 0;
  }
  return 1;
}

// On entry functionValues must hold the residual at x, residuumScaling its row sums and tangent
// the first step in scaled variables; eliminateAtPoint and freshFirstNewtonStep prepare this. x
// has to be solver->x, because trial points are built from there and accepted into x. The outcome
// is solver->info, 1 for a solution and -1 for a failure; the return value is always 0.
int newtonAlgorithm(HOMOTOPY_SOLVER_DATA* solver, double* x) {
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
  // Two measures run side by side: e is the squared norm of the raw residual, es that of the
  // residual divided by its row sums. The large start value of eOld keeps the first iteration from
  // counting as a step in the wrong direction.
  double e = vec2NormSqrd(n, f);
  double es = vecDivScalingNormSqrd(n, f, solver->residuumScaling, solver->scaledFunctionValues);
  double eOld = 1e100;

  for (int l = 1;; ++l) {
    NLS_LINE(LOG_NLS_V, "%s %d", "Iteration:", l);

    if (l > 1) {
      linearResult = linearSolverWrapper(n, solver->tangent, solver->jac, solver->indRow, solver->indCol, &pos, &rank,
                                         method, solver->casualTearingSet);
      if (linearResult == -1) {
        newtonFailed(solver); /* F1 */
        return 0;
      }
    } else {
      linearResult = 0;
    }

    // The columns of the Jacobian are multiplied by the variable scales, so the linear solve
    // returns the change divided by them. This must happen before the trial point is formed.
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
      // Each throw shortens the step by the factor 0.655. After 22 reductions lambda1 is about
      // 9.1e-5; the residual is evaluated there one last time, but the check after the loop
      // rejects the step even if that evaluation completes. A violated constraint ends the loop at
      // once.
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
    const double es1 = vecDivScalingNormSqrd(n, f, solver->residuumScaling, solver->fvecPerturbed);
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, grad_f = ", g);
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, error_f = ", sqrt(e));
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp this!! lambda1 = ", lambda1);
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, error_f1 = ", sqrt(e1));
    NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, forced error = ", e + 0.1 * lambda1 * g);

    // g is the slope of the squared norm along the Newton step, so the bound equals e * (1 - 0.2 *
    // lambda1): a full step has to bring e = 4 down to 3.2. Damping starts only if the raw and the
    // scaled residual both miss this decrease and neither was already below 1e-12 before the step.
    if (e1 > e + 0.1 * lambda1 * g && es > 1e-12 && e > 1e-12 && es1 > es - 0.2 * lambda1 * es) {
      // Minimum of the parabola through e with slope g at 0 and e1 at lambda1. For e = 1, g = -2,
      // lambda1 = 1 and e1 = 3 it lies at 2 / (2 * 4) = 0.25. The denominator is positive because
      // e1 exceeded the bound tested above.
      double lambda2 = -lambda1 * lambda1 * g / (2.0 * (e1 - e - lambda1 * g));
      // Written as a negated comparison so that a NaN is replaced by the lower limit as well.
      if (!(lambda2 >= 1e-4)) {
        lambda2 = 1e-4;
      }
      NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp this!! lambda2 = ", lambda2);
      if (!dampedTrialEvaluated(solver, lambda2)) {
        return 0;
      }
      const double e2 = vec2NormSqrd(n, f);
      NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, error_f2 = ", sqrt(e2));

      if (e1 > e + 0.1 * lambda2 * g) {
        const double rhs1 = e1 - lambda1 * g - e;
        const double rhs2 = e2 - lambda2 * g - e;
        // a and b are the coefficients of the cubic a * t^3 + b * t^2 + g * t + e that passes
        // through the values measured at lambda1 and lambda2.
        const double a = (rhs1 / (lambda1 * lambda1) - rhs2 / (lambda2 * lambda2)) / (lambda1 - lambda2);
        const double b =
            (-lambda2 * rhs1 / (lambda1 * lambda1) + lambda1 * rhs2 / (lambda2 * lambda2)) / (lambda1 - lambda2);
        double lambda;
        if (a == 0.0) {
          lambda = -g / (2.0 * b);
        } else {
          // The discriminant of the derivative of the cubic. Without a positive one there is no
          // minimum to aim for and lambda1 is halved. The two formulas after it give the same
          // root; the sign of b selects the one that adds two numbers of equal sign and so loses
          // no digits by cancellation.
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
        if (!dampedTrialEvaluated(solver, lambda)) {
          return 0;
        }
        NLS_LINE(LOG_NLS_V, "%s %18.10e", "Need to damp, error_f1 = ", sqrt(vec2NormSqrd(n, f)));
      }
    }

    /* Accept the trial point. */
    vecCopy(n, solver->xTrial, x);
    es = vecDivScalingNormSqrd(n, f, solver->residuumScaling, solver->scaledFunctionValues);
    debugVectorDouble(LOG_NLS_V, "function values:", f, n);
    debugVectorDouble(LOG_NLS_V, "scaled function values:", solver->scaledFunctionValues, n);
    // Step lengths are taken from the full Newton step, not from the damped one. A strongly
    // shortened step therefore does not look like convergence merely because the point hardly
    // moved.
    const double dxs = vecDivScalingNormSqrd(n, solver->tangent, solver->scalingValues, solver->scaledDeltaX);
    const double dx = vec2NormSqrd(n, solver->tangent);
    e = vec2NormSqrd(n, f);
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

    // e is a squared norm, so the factor 10 is a growth of the residual by about 3.2. The count
    // runs over the whole call and is not reset by good steps; 20 such steps are tolerated.
    if (e > 10.0 * eOld) {
      negativeSteps++;
      if (negativeSteps == 21) {
        NLS_LINE(LOG_NLS_V, "%s %d", "UPS! Something happened, NegativeSteps = ", negativeSteps);
        solver->info = -1; /* F3 */
        return 0;
      }
    }
    // A solution needs both a small residual and a small step, but for each of them the raw or the
    // scaled measure is enough.
    if ((e < ftol2 || es < ftol2) && (dxs < xtol2 || dx < xtol2)) {
      NLS_LINE(LOG_NLS_V, "NEWTON SOLVER DID CONVERGE TO A SOLUTION!!!");
      printUnknowns(LOG_NLS_V, solver);
      NLS_LINE(LOG_NLS_V, STAR_LINE);
      solver->newtonIterations += l;
      solver->info = 1; /* S1 */
      return 0;
    }
    // The last linear system of a casual tearing set was nearly singular and the point failed the
    // convergence test, so no further iteration is tried.
    if (linearResult == 1) {
      NLS_LINE(LOG_DT, "It is not the solution.");
      solver->info = -1; /* F4 */
      return 0;
    }
    // Bounds iterations, not evaluations: with 2 unknowns the limit is 200 and the method stops in
    // iteration 201.
    if (l - 1 >= solver->maxFunctionEvaluations) {
      warningStreamPrint(LOG_NLS_V, 0, "Warning: maximal number of iteration reached but no root found");
      newtonFailed(solver); /* F5 */
      solver->newtonIterations += l;
      return 0;
    }
    // The step is below tolerance although the residual is not. Steps below 100 times the
    // tolerance, 1e4 in squares, are counted instead, and the 21st is treated in the same way,
    // which ends a slow creep.
    int stuck = dx < xtol2 || dxs < xtol2;
    if (!stuck && (dx < 1e4 * xtol2 || dxs < 1e4 * xtol2)) {
      smallSteps++;
      stuck = smallSteps == 21;
    }
    if (stuck) {
      solver->newtonIterations += l;
      // At a point where Newton no longer moves, a residual up to 1000 times the tolerance, 1e6 in
      // squares, is still accepted as a solution.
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
    // Prepares the next linear step. The residual must be in column n before the rows are scaled,
    // and it is copied to tangent only afterwards; LAPACK reads its right-hand side there and
    // would otherwise combine scaled rows with an unscaled residual.
    vecCopy(n, f, solver->jac + (size_t)n * (size_t)n);
    rowSumsThenScaleRows(n, solver->jac, solver->unitWeights, solver->residuumScaling, NULL);
    debugVectorDouble(LOG_NLS_JAC, "residuum scaling:", solver->residuumScaling, n);
    vecCopy(n, solver->jac + (size_t)n * (size_t)n, solver->tangent);
    eOld = e;
  }
}

/* ---- homotopy path following ------------------------------------------------ */

#define HOMOTOPY_LINE "======================================================"

static const char* homotopyUnknownName(HOMOTOPY_SOLVER_DATA* solver, const EQUATION_ENTRY* eq, int i) {
  /* The parameter slot has a model name only when the model carries it. */
  if (i == solver->n && !solver->runHomotopyPath) {
    return "LAMBDA";
  }
  return unknownName(eq, i);
}

static void printHomotopyUnknowns(int stream, HOMOTOPY_SOLVER_DATA* solver) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  EQUATION_ENTRY eq = modelInfoGetEquation(&solver->data->model->modelInfo, (size_t)solver->eqIndex);
  const long n = solver->n;
  infoStreamPrint(stream, 1, "homotopy status");
  infoStreamPrint(stream, 1, "variables");
  for (long i = 0; i < n; ++i) {
    infoStreamPrint(stream, 0, "[%2ld] %30s  = %16.8g\t\t nom = %16.8g\t\t min = %16.8g\t\t max = %16.8g", i + 1,
                    unknownName(&eq, (int)i), solver->y0[i], solver->scalingValues[i], solver->minValues[i],
                    solver->maxValues[i]);
  }
  if (solver->runHomotopyPath) {
    infoStreamPrint(stream, 0, "[%2ld] %30s  = %16.8g\t\t nom = %16.8g\t\t min = %16.8g\t\t max = %16.8g", n + 1,
                    unknownName(&eq, (int)n), solver->y0[n], solver->scalingValues[n], solver->minValues[n],
                    solver->maxValues[n]);
  } else {
    infoStreamPrint(stream, 0, "[%2ld] %30s  = %16.8g\t\t nom = %16.8g", n + 1, "LAMBDA", solver->y0[n],
                    solver->scalingValues[n]);
  }
  messageClose(stream);
  messageClose(stream);
}

static void printHomotopyStep(int stream, HOMOTOPY_SOLVER_DATA* solver, const char* title, const double* y,
                              const double* dy, const double* old) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  EQUATION_ENTRY eq = modelInfoGetEquation(&solver->data->model->modelInfo, (size_t)solver->eqIndex);
  infoStreamPrint(stream, 1, "%s", title);
  infoStreamPrint(stream, 1, "variables");
  for (long i = 0; i <= solver->n; ++i) {
    infoStreamPrint(stream, 0, "[%2ld] %30s  = %16.8g\t\t dy = %16.8g\t\t old = %16.8g\t\t tau = %16.8g", i + 1,
                    homotopyUnknownName(solver, &eq, (int)i), y[i], dy[i], old[i], solver->tau);
  }
  messageClose(stream);
  messageClose(stream);
}

static void printHomotopyPredictorStep(int stream, HOMOTOPY_SOLVER_DATA* solver) {
  printHomotopyStep(stream, solver, "predictor status", solver->yPredicted, solver->tangent, solver->y0);
}

static void printHomotopyCorrectorStep(int stream, HOMOTOPY_SOLVER_DATA* solver) {
  printHomotopyStep(stream, solver, "corrector status", solver->y1, solver->dyCorrector, solver->yPredicted);
}

static double vecScalarProd(int n, const double* a, const double* b) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += a[i] * b[i];
  }
  return sum;
}

/* c = a - b */
static void vecDiff(int n, const double* a, const double* b, double* c) {
  for (int i = 0; i < n; ++i) {
    c[i] = a[i] - b[i];
  }
}

/* Back to the original variables; coordinates without a scale stay. */
static void unscaleBySetScaling(int count, double* v, const double* scaling) {
  // The counterpart for tangent and corrector vectors of the homotopy; their entry n, the
  // parameter, has the scale 1 and keeps its value.
  for (int i = 0; i < count; ++i) {
    if (scaling[i] != 0.0) {
      v[i] *= fabs(scaling[i]);
    }
  }
}

/* Row sums of |A| weighted by x over all m columns (leading dimension m - 1). */
static void matVecMultAbs(int n, int m, const double* A, const double* x, double* y) {
  const int ld = m - 1;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < m; ++j) {
      sum += fabs(A[i + j * ld] * x[j]);
    }
    y[i] = sum;
  }
}

/* hJac2 ((n + 1) x (m + 1), leading dimension m): [hJac | hvec] above
 * [tangent^T | 0]. */
static void orthogonalBacktraceMatrix(HOMOTOPY_SOLVER_DATA* solver, const double* hJac, const double* hvec,
                                      const double* tangent, double* hJac2, int n, int m) {
  (void)solver;
  // The added row demands that the product of tangent and correction is 0, taken in the scaled
  // unknowns of the elimination. With it the n path equations become n + 1 equations for n + 1
  // unknowns. For n = 1 the rows are hx, hl | h and tx, tl | 0.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      hJac2[i + j * m] = hJac[i + j * n];
    }
    hJac2[i + m * m] = hvec[i];
  }
  for (int j = 0; j < m; ++j) {
    hJac2[n + j * m] = tangent[j];
  }
  hJac2[n + m * m] = 0.0;
}

// h = f(x) - (1 - lambda) * f(x0). At lambda = 0 the start point is an exact solution, at lambda =
// 1 only the system remains. With f(x0) = 8 and lambda = 0.75 the path point satisfies f(x) = 2.
// The plain residual stays in functionValues, the base for a numerical Jacobian at the same point.
int wrapper_fvec_homotopy_newton(HOMOTOPY_SOLVER_DATA* solver, double* y, double* h) {
  const int n = solver->n;
  const double lambda = y[n];
  wrapper_fvec(solver, y, solver->functionValues);
  for (int i = 0; i < n; ++i) {
    h[i] = solver->functionValues[i] - (1.0 - lambda) * solver->fvecAtStart[i];
  }
  return 0;
}

// The derivative by lambda is the constant f(x0), so column n is a copy of fvecAtStart; the other
// columns are the Jacobian of the system itself.
int wrapper_fvec_homotopy_newton_der(HOMOTOPY_SOLVER_DATA* solver, double* y, double* hJac) {
  const int n = solver->n;
  wrapper_fvec_der(solver, y, hJac);
  vecCopy(n, solver->fvecAtStart, hJac + (size_t)n * (size_t)n);
  return 0;
}

// h = lambda * f(x) + (1 - lambda) * (x - x0). The start point solves it at lambda = 0 whatever
// the residual is there. functionValues keeps the plain residual, which the derivative needs for
// its last column.
int wrapper_fvec_homotopy_fixpoint(HOMOTOPY_SOLVER_DATA* solver, double* y, double* h) {
  const int n = solver->n;
  const double lambda = y[n];
  wrapper_fvec(solver, y, solver->functionValues);
  for (int i = 0; i < n; ++i) {
    h[i] = lambda * solver->functionValues[i] + (1.0 - lambda) * (y[i] - solver->x0[i]);
  }
  return 0;
}

int wrapper_fvec_homotopy_fixpoint_der(HOMOTOPY_SOLVER_DATA* solver, double* y, double* hJac) {
  const int n = solver->n;
  const double lambda = y[n];
  wrapper_fvec_der(solver, y, hJac);
  // Derivative by x: lambda times the Jacobian plus (1 - lambda) on the diagonal. With lambda =
  // 0.25, a delivered diagonal entry of 8 and a variable scale of 2 the result is 2 + 0.75 * 2 =
  // 3.5.
  for (int k = 0; k < n * n; ++k) {
    hJac[k] *= lambda;
  }
  /* The columns of the delivered Jacobian are multiplied by the scaling
   * of their variable; the derivative of (1 - lambda)(x - x0) is scaled
   * the same way. */
  for (int i = 0; i < n; ++i) {
    hJac[i + i * n] += (1.0 - lambda) * solver->scalingValues[i];
  }
  /* Column n from the residual of the last evaluation, the one at y. */
  for (int i = 0; i < n; ++i) {
    hJac[i + n * n] = solver->functionValues[i] - (y[i] - solver->x0[i]);
  }
  return 0;
}

/* fn(solver, in, out) with the thrown errors of the model caught here;
 * 1 when it completed. */
static int guardedHomotopyCall(HOMOTOPY_SOLVER_DATA* solver, homotopyVectorFn fn, double* in, double* out) {
  THREAD_DATA* threadData = solver->threadData;
  // Volatile and restored on both ways out for the same reasons as in guardedResidual. The return
  // value of fn is not looked at; only a jump counts as failure.
  volatile int completed = 0;
  jmp_buf* const previous = threadData->simulationJumpBuffer;
  jmp_buf local;
  threadData->simulationJumpBuffer = &local;
  if (setjmp(local) == 0) {
    fn(solver, in, out);
    completed = 1;
  }
  threadData->simulationJumpBuffer = previous;
  qrl_catch_dummy_fn();
  return completed;
}

// May be called without an open file. homotopyAlgorithm calls it at its start and again on
// success, homotopyFailed on failure, so no run leaves its file to the next one.
static void closePathFile(HOMOTOPY_SOLVER_DATA* solver) {
  if (solver->pathFile != NULL) {
    fclose(solver->pathFile);
    solver->pathFile = NULL;
  }
}

#define PATH_FILE_FORMAT "%s_nonlinsys%d_adaptive_%s_homotopy_%s.csv"

/* Opens the CSV export in the current directory and writes the header and
 * the row of the start point. A name that would not fit the runtime's path
 * limit is refused rather than cut. */
static void openPathFile(HOMOTOPY_SOLVER_DATA* solver, const double* start) {
  SIM_DATA* data = solver->data;
  const char* fileStem = data->model->fileStem != NULL ? data->model->fileStem : "";
  const char* scope = initHomotopyModeInForce(data) == 2 ? "global" : "local";
  const char* direction = solver->startDirection > 0 ? "pos" : "neg";
  char fileName[VNK_PATH_MAX];
  // snprintf returns the length the full name would have, so a value of at least the buffer size
  // means that it was cut.
  const int length =
      snprintf(fileName, sizeof(fileName), PATH_FILE_FORMAT, fileStem, solver->sysNumber, scope, direction);
  if (length < 0 || (size_t)length >= sizeof(fileName)) {
    throwStreamPrint(solver->threadData, "Could not write to `" PATH_FILE_FORMAT "`.", fileStem, solver->sysNumber,
                     scope, direction);
  }
  NLS_LINE(LOG_INIT_HOMOTOPY, "The homotopy path will be exported to %s.", fileName);
  solver->pathFile = vnk_fopen(fileName, "wt");
  if (solver->pathFile == NULL) {
    throwStreamPrint(solver->threadData, "Could not write to `%s`.", fileName);
  }
  const char* sep = ",";
  EQUATION_ENTRY eq = modelInfoGetEquation(&data->model->modelInfo, (size_t)solver->eqIndex);
  fprintf(solver->pathFile, "\"sep=%s\"\n", sep);
  fprintf(solver->pathFile, "\"lambda\"");
  for (int i = 0; i < solver->n; ++i) {
    fprintf(solver->pathFile, "%s\"%s\"", sep, unknownName(&eq, i));
  }
  fprintf(solver->pathFile, "\n");
  // The start point has lambda = 0 by definition; the vector passed in holds just the unknowns.
  // The column order, lambda first and then the unknowns, has to match writePathRow.
  fprintf(solver->pathFile, "0.0");
  for (int i = 0; i < solver->n; ++i) {
    fprintf(solver->pathFile, "%s%.16g", sep, start[i]);
  }
  fprintf(solver->pathFile, "\n");
}

static void writePathRow(HOMOTOPY_SOLVER_DATA* solver, const double* y) {
  if (solver->pathFile == NULL) {
    return;
  }
  fprintf(solver->pathFile, "%.16g", y[solver->n]);
  for (int i = 0; i < solver->n; ++i) {
    fprintf(solver->pathFile, "%s%.16g", ",", y[i]);
  }
  fprintf(solver->pathFile, "\n");
}

enum HOMOTOPY_EXIT {
  HOMOTOPY_EXIT_TRIES,
  HOMOTOPY_EXIT_LAMBDA,
  HOMOTOPY_EXIT_STEPS,
  HOMOTOPY_EXIT_JACOBIAN,
  HOMOTOPY_EXIT_SINGULAR,
  HOMOTOPY_EXIT_PREDICTOR,
  HOMOTOPY_EXIT_INCREMENT_ZERO,
  HOMOTOPY_EXIT_LANDING
};

/* A failed run: a path run warns the user with the flags that may help,
 * any other run leaves its reason in the homotopy log. */
static void homotopyFailed(HOMOTOPY_SOLVER_DATA* solver, int exitKind, int tries, double lambda, int numSteps,
                           int stepLimit, double tau, double lastFailedStep, double step) {
  if (solver->runHomotopyPath) {
    switch (exitKind) {
      case HOMOTOPY_EXIT_TRIES:
        // The exit for too many tries has two causes. homotopyAlgorithm also raises the counter to
        // its limit when the step can no longer shrink, and then the next step equals the one that
        // just failed. Each cause gets the advice that fits it.
        if (lastFailedStep == tau) {
          warningStreamPrint(LOG_ASSERT, 0,
                             "Homotopy algorithm did not converge.\nNo solution for current step size tau found and "
                             "tau cannot be decreased any further.\nYou can set the minimum step size tau "
                             "with:\n\t-homTauMin=<value>\nYou can also try to allow more newton steps in the "
                             "corrector step with:\n\t-homMaxNewtonSteps=<value>\nor change the tolerance for the "
                             "solution with:\n\t-homHEps=<value>\nYou can also try to use another backtrace stategy "
                             "in the corrector step with:\n\t-homBacktraceStrategy=<fix|orthogonal>\nYou can use "
                             "-lv=LOG_INIT_HOMOTOPY,LOG_NLS_HOMOTOPY to get more information.");
        } else {
          warningStreamPrint(LOG_ASSERT, 0,
                             "Homotopy algorithm did not converge.\nThe maximum number of tries for one lambda is "
                             "reached (%d).\nYou can change the number of tries with:\n\t-homMaxTries=<value>\nYou "
                             "can also try to allow more newton steps in the corrector step "
                             "with:\n\t-homMaxNewtonSteps=<value>\nor change the tolerance for the solution "
                             "with:\n\t-homHEps=<value>\nYou can also try to use another backtrace stategy in the "
                             "corrector step with:\n\t-homBacktraceStrategy=<fix|orthogonal>\nYou can use "
                             "-lv=LOG_INIT_HOMOTOPY,LOG_NLS_HOMOTOPY to get more information.",
                             tries);
        }
        break;
      case HOMOTOPY_EXIT_LAMBDA:
        warningStreamPrint(LOG_ASSERT, 0,
                           "Homotopy algorithm did not converge.\nlambda is smaller than -1: lambda=%g\nYou can use "
                           "-lv=LOG_INIT_HOMOTOPY,LOG_NLS_HOMOTOPY to get more information.",
                           lambda);
        break;
      case HOMOTOPY_EXIT_STEPS:
        warningStreamPrint(LOG_ASSERT, 0,
                           "Homotopy algorithm did not converge.\nThe maximum number of lambda steps is reached "
                           "(%d).\nYou can change the maximum number of lambda steps "
                           "with:\n\t-homMaxLambdaSteps=<value>\nYou can also try to influence the step size tau "
                           "with the following "
                           "flags:\n\t-homTauDecFac=<value>\n\t-homTauDecFacPredictor=<value>\n\t-homTauIncFac=<"
                           "value>\n\t-homTauIncThreshold=<value>\n\t-homTauMax=<value>\n\t-homTauMin=<value>\n\t-"
                           "homTauStart=<value>\nor you can also set the threshold for accepting the current bending "
                           "with:\n\t-homAdaptBend=<value>\nYou can also try to use another backtrace stategy in the "
                           "corrector step with:\n\t-homBacktraceStrategy=<fix|orthogonal>\nYou can use "
                           "-lv=LOG_INIT_HOMOTOPY,LOG_NLS_HOMOTOPY to get more information.",
                           stepLimit);
        break;
      case HOMOTOPY_EXIT_JACOBIAN:
        warningStreamPrint(LOG_ASSERT, 0,
                           "Homotopy algorithm did not converge.\nIt was not possible to calculate the "
                           "jacobian.\nYou can use -lv=LOG_INIT_HOMOTOPY,LOG_NLS_HOMOTOPY to get more information.");
        break;
      case HOMOTOPY_EXIT_SINGULAR:
        warningStreamPrint(LOG_ASSERT, 0,
                           "Homotopy algorithm did not converge.\nThe system is singular and not solvable.\nYou can "
                           "use -lv=LOG_INIT_HOMOTOPY,LOG_NLS_HOMOTOPY to get more information.");
        break;
      case HOMOTOPY_EXIT_PREDICTOR:
        warningStreamPrint(LOG_ASSERT, 0,
                           "Homotopy algorithm did not converge.\nThe step size tau cannot be decreased anymore and "
                           "current tau=%g already failed.\nYou can influence the calculation of tau with the "
                           "following "
                           "flags:\n\t-homTauDecFac=<value>\n\t-homTauDecFacPredictor=<value>\n\t-homTauIncFac=<"
                           "value>\n\t-homTauIncThreshold=<value>\n\t-homTauMax=<value>\n\t-homTauMin=<value>\n\t-"
                           "homTauStart=<value>\nYou can also set the threshold for accepting the current bending "
                           "with:\n\t-homAdaptBend=<value>\nYou can use -lv=LOG_INIT_HOMOTOPY,LOG_NLS_HOMOTOPY to "
                           "get more information.",
                           step);
        break;
      case HOMOTOPY_EXIT_LANDING:
        warningStreamPrint(LOG_ASSERT, 0,
                           "Homotopy algorithm did not converge.\nThe path passed lambda = 1 at a point that is not a "
                           "solution of the system (lambda=%g).\nYou can use -lv=LOG_INIT_HOMOTOPY,LOG_NLS_HOMOTOPY "
                           "to get more information.",
                           lambda);
        break;
      default:
        warningStreamPrint(LOG_ASSERT, 0,
                           "Homotopy algorithm did not converge.\nThe value specifying the bending of the homotopy "
                           "curve is smaller than DBL_EPSILON (increment zero).\nYou can use "
                           "-lv=LOG_INIT_HOMOTOPY,LOG_NLS_HOMOTOPY to get more information.");
        break;
    }
  } else {
    switch (exitKind) {
      case HOMOTOPY_EXIT_TRIES:
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %d", "Homotopy algorithm did not converge: iter = ", tries);
        break;
      case HOMOTOPY_EXIT_LAMBDA:
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "Homotopy algorithm did not converge: lambda = ", lambda);
        break;
      case HOMOTOPY_EXIT_STEPS:
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %d", "Homotopy algorithm did not converge: numSteps = ", numSteps);
        break;
      case HOMOTOPY_EXIT_JACOBIAN:
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "Assert, when calculating Jacobian!");
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "Homotopy algorithm did not converge");
        break;
      case HOMOTOPY_EXIT_SINGULAR:
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "System singular and not solvable!");
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "Homotopy algorithm did not converge");
        break;
      case HOMOTOPY_EXIT_PREDICTOR:
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s",
                 "Assert, because tau cannot be decreased anymore and current tau already failed!");
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "Homotopy algorithm did not converge");
        break;
      case HOMOTOPY_EXIT_LANDING:
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e",
                 "Homotopy algorithm did not converge: lambda passed 1 away from a solution, lambda = ", lambda);
        break;
      default:
        infoStreamPrint(LOG_NLS_HOMOTOPY, 0, "%s", "\nINCREMENT ZERO: Homotopy algorithm did not converge\n");
        break;
    }
  }
  // Common end of every failed run: the path file is closed and info is set to -1, on which
  // solveHomotopy moves on to its next attempt.
  NLS_LINE(LOG_NLS_HOMOTOPY, "%s", HOMOTOPY_LINE);
  closePathFile(solver);
  solver->info = -1;
}

// A throw is kept apart from missing convergence because the corrector then left no usable length,
// and the caller falls back on the last measured bend.
enum CORRECTOR_OUTCOME { CORRECTOR_CONVERGED, CORRECTOR_NOT_CONVERGED, CORRECTOR_THREW };

/* Newton corrector from the predictor point in y1 back onto the path, with
 * pos fixed (fix) or orthogonal to the tangent (orthogonal). */
static int homotopyCorrector(HOMOTOPY_SOLVER_DATA* solver, int orthogonal, int* pos, double tolerance) {
  const int n = solver->n;
  const int m = solver->m;
  int rank = 0;

  if (orthogonal) {
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s",
             "Using backtrace strategy orthogonal to the tangent vector! To change this use: "
             "'-homBacktraceStrategy=fix'");
  } else {
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s",
             "Using backtrace strategy with one fixed coordinate! To change this use: "
             "'-homBacktraceStrategy=orthogonal'");
  }

  // The test stands at the head of the loop, so a predictor point that already lies on the path is
  // accepted without a correction. The caller must have filled hvec with h at y1 and copied it to
  // scaledHvec, since the first test reads both.
  for (int k = 1; k <= homMaxNewtonSteps; ++k) {
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s %d", "Iteration: ", k);
    if (vec2Norm(n, solver->hvec) < tolerance || vec2Norm(n, solver->scaledHvec) < tolerance) {
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "step accepted!");
      return CORRECTOR_CONVERGED;
    }

    if (!guardedHomotopyCall(solver, solver->hJac_dh, solver->y1, solver->hJac)) {
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "step NOT accepted, because hJac_dh could not be calculated!");
      return CORRECTOR_THREW;
    }
    debugMatrixDouble(LOG_NLS_JAC, "Jacobian hJac:", solver->hJac, n, m);
    if (orthogonal) {
      orthogonalBacktraceMatrix(solver, solver->hJac, solver->hvec, solver->tangent, solver->hJac2, n, m);
      debugMatrixDouble(LOG_NLS_JAC, "Enhanced Jacobian hJac2 (orthogonal backtrace strategy):", solver->hJac2, m,
                        m + 1);
    }

    // Row sums over all m columns, taken before the right-hand side replaces a column and before
    // the rows are scaled. They scale the residual of the point computed below.
    matVecMultAbs(n, m, solver->hJac, solver->unitWeights, solver->residuumScaling);
    debugVectorDouble(LOG_NLS_HOMOTOPY, "residuum scaling of function h:", solver->residuumScaling, n);

    int result;
    if (!orthogonal) {
      debugVectorDouble(LOG_NLS_HOMOTOPY, "copy vector hvec to column 'pos' of the jacobian: ", solver->hvec, n);
      // The fixed coordinate needs no column of its own, so its place takes the right-hand side,
      // and the solver is told so through pos. With n = 1 and lambda fixed this is the ordinary
      // Newton step -h / hx. The solver returns 1 at this position, which is replaced by 0 because
      // the coordinate must not move.
      vecCopy(n, solver->hvec, solver->hJac + (size_t)*pos * (size_t)n);
      scaleMatrixRows(n, m, solver->hJac);
      result = solveSystemWithTotalPivotSearch(n, solver->dyCorrector, solver->hJac, solver->indRow, solver->indCol,
                                               pos, &rank, solver->casualTearingSet);
      solver->dyCorrector[*pos] = 0.0;
    } else {
      // The right-hand side is the last of the m + 1 columns. A separate variable is passed so
      // that pos, the coordinate chosen with the tangent, is not touched.
      int rhs = m;
      scaleMatrixRows(m, m + 1, solver->hJac2);
      result = solveSystemWithTotalPivotSearch(m, solver->dyCorrector, solver->hJac2, solver->indRow, solver->indCol,
                                               &rhs, &rank, solver->casualTearingSet);
    }
    if (result == -1) {
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "step NOT accepted, because solveSystemWithTotalPivotSearch failed!");
      return CORRECTOR_NOT_CONVERGED;
    }

    unscaleBySetScaling(m, solver->dyCorrector, solver->scalingValues);
    debugVectorDouble(LOG_NLS_HOMOTOPY, "solution (original scaling): ", solver->dyCorrector, m);
    vecAddScal(m, solver->y1, solver->dyCorrector, 1.0, solver->y2);
    vecCopy(m, solver->y2, solver->y1);
    debugVectorDouble(LOG_NLS_HOMOTOPY, "new y in newton: ", solver->y1, m);

    if (!guardedHomotopyCall(solver, solver->h_function, solver->y1, solver->hvec)) {
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "step NOT accepted, because h_function could not be calculated!");
      return CORRECTOR_THREW;
    }

    for (int i = 0; i < n; ++i) {
      solver->scaledHvec[i] =
          solver->residuumScaling[i] == 0.0 ? solver->hvec[i] : solver->hvec[i] / fabs(solver->residuumScaling[i]);
    }
    debugVectorDouble(LOG_NLS_HOMOTOPY, "function values:", solver->hvec, n);
    debugVectorDouble(LOG_NLS_HOMOTOPY, "scaled function values:", solver->scaledHvec, n);
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "error measurements:");
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "delta_x        =", vec2Norm(m, solver->dyCorrector));
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "error_h        =", vec2Norm(n, solver->hvec));
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "error_h_scaled =", vec2Norm(n, solver->scaledHvec));
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "hEps           =", tolerance);
  }
  /* The update of the last iteration is not tested any more. */
  return CORRECTOR_NOT_CONVERGED;
}

// Follows the path h(x, lambda) = 0 from lambda = 0 to 1. Each pass takes a step along the
// tangent, corrects the point back onto the path and compares the two lengths to accept the step
// or shorten it. y0 is the last accepted point, y1 the one being worked on. solver->info gives the
// outcome, and x is written only on success.
void homotopyAlgorithm(HOMOTOPY_SOLVER_DATA* solver, double* x) {
  const int n = solver->n;
  const int m = solver->m;
  const int pathRun = solver->runHomotopyPath != 0;
  const int runStream = pathRun ? LOG_INIT_HOMOTOPY : LOG_NLS_HOMOTOPY;
  double* const y0 = solver->y0;
  double* const y1 = solver->y1;
  double* const tangent = solver->tangent;

  const double tauMin = homTauMin;
  const double tauMax = homTauMax;
  const double tauDecreasingFactor = homTauDecreasingFactor;
  const double tauDecreasingFactorPredictor = homTauDecreasingFactorPredictor;
  const double tauIncreasingFactor = homTauIncreasingFactor;
  const double tauIncreasingThreshold = homTauIncreasingThreshold;
  const double adaptBend = homAdaptBend;
  const double hEps = homHEps;
  const double fTol = newtonFTol;
  const int maxTries = homMaxTries;
  const int stepLimit = homMaxLambdaSteps != 0 ? homMaxLambdaSteps : solver->maxFunctionEvaluations;
  /* Without the larger work arrays of the orthogonal corrector the run
   * holds one coordinate instead. */
  int orthogonalRun = homBacktraceStrategy == HOM_BACK_STRAT_ORTHOGONAL &&
                      solver->backtraceStrategyAtAllocation == HOM_BACK_STRAT_ORTHOGONAL;
  // tau is the step length proposed for the next attempt, step the one actually used, which may be
  // shorter near lambda = 1 or after a throw.
  double tau = homTauStart;
  double step = tau;
  double lastBend = 0.0;
  double lastFailedStep = 1.0;
  int numSteps = 0;
  int tries = 0;
  int initialStep = 1;
  int pos = n;
  int rank = 0;

  /* A file left open by an earlier run that a throw ended. */
  closePathFile(solver);
  if (pathRun && ACTIVE_STREAM(LOG_INIT_HOMOTOPY)) {
    openPathFile(solver, x);
  }

  // The start direction is a vector along lambda alone, so the first tangent is oriented by the
  // sign of its lambda component. The evaluation that follows provides hvec and functionValues at
  // the start point, on which the Jacobian for the first tangent depends.
  vecCopy(n, x, y0);
  y0[n] = 0.0;
  vecConst(m, 0.0, solver->dyPrevious);
  solver->dyPrevious[n] = solver->startDirection;
  printHomotopyUnknowns(LOG_NLS_V, solver);
  (void)guardedHomotopyCall(solver, solver->h_function, y0, solver->hvec);

  // Negated so that a NaN in lambda does not count as having arrived.
  while (!(y0[n] >= 1.0)) {
    NLS_LINE(runStream, "homotopy parameter lambda = %g", y0[n]);

    if (tries >= maxTries) {
      homotopyFailed(solver, HOMOTOPY_EXIT_TRIES, tries, y0[n], numSteps, stepLimit, tau, lastFailedStep, step);
      return;
    }
    // A path may turn back or start downwards, so negative values are allowed for a while; below
    // -1 the run is given up.
    if (y0[n] < -1.0) {
      homotopyFailed(solver, HOMOTOPY_EXIT_LAMBDA, tries, y0[n], numSteps, stepLimit, tau, lastFailedStep, step);
      return;
    }
    if (numSteps >= stepLimit) {
      homotopyFailed(solver, HOMOTOPY_EXIT_STEPS, tries, y0[n], numSteps, stepLimit, tau, lastFailedStep, step);
      return;
    }

    /* Tangent at y0; a rejected attempt keeps the one it had. */
    if (tries == 0) {
      if (!guardedHomotopyCall(solver, solver->hJac_dh, y0, solver->hJac)) {
        homotopyFailed(solver, HOMOTOPY_EXIT_JACOBIAN, tries, y0[n], numSteps, stepLimit, tau, lastFailedStep, step);
        return;
      }
      debugMatrixDouble(LOG_NLS_JAC, "Jacobian hJac:", solver->hJac, n, m);
      scaleMatrixRows(n, m, solver->hJac);
      debugMatrixDouble(LOG_NLS_JAC, "Jacobian hJac after scaling:", solver->hJac, n, m);

      // Requests a vector along the path and gets back the coordinate whose component was set to
      // 1. The corrector holds that coordinate fixed when the orthogonal strategy is not in use.
      pos = -1;
      if (solveSystemWithTotalPivotSearch(n, tangent, solver->hJac, solver->indRow, solver->indCol, &pos, &rank,
                                          solver->casualTearingSet) == -1) {
        homotopyFailed(solver, HOMOTOPY_EXIT_SINGULAR, tries, y0[n], numSteps, stepLimit, tau, lastFailedStep, step);
        return;
      }
      unscaleBySetScaling(m, tangent, solver->scalingValues);
      debugVectorDouble(LOG_NLS_HOMOTOPY, "tangent vector with original scaling: ", tangent, m);
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e",
               "length of tangent vector with original scaling: ", vec2Norm(m, tangent));

      const double sp = vecScalarProd(m, tangent, solver->dyPrevious);
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "scalar product ", sp);
      // The solver returns a tangent with arbitrary sign. A negative product with the previous
      // direction means it points backwards, and following it would retrace the path. If the first
      // tangent is perpendicular to lambda the product says nothing; a run started downwards turns
      // the vector then, so that it differs from the run started upwards.
      if (sp < 0.0 || (sp < DBL_EPSILON && initialStep == 1 && solver->startDirection == -1.0)) {
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %d", "initialStep = ", initialStep);
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %d", "solverData->startDirection = ", (int)solver->startDirection);
        debugVectorDouble(LOG_NLS_HOMOTOPY, "step:", tangent, m);
        for (int i = 0; i < m; ++i) {
          tangent[i] = -tangent[i];
        }
        debugVectorDouble(LOG_NLS_HOMOTOPY, "corrected step:", tangent, m);
      }

      /* A step in which lambda grows ends on lambda = 1 at the most. */
      if (fabs(tangent[n]) > 1e-8) {
        // With lambda = 0.9, a lambda component of 0.5 and tau = 1 the step is cut to 0.2, which
        // lands on 1. If rounding misses 1 exactly, the step counts as an ordinary one and the
        // point is handled by the next pass or by the correction after the loop.
        const double toOne = (1.0 - y0[n]) / fabs(tangent[n]);
        step = tau <= toOne ? tau : toOne;
      } else {
        step = tau;
      }
    } else {
      step = tau;
    }

    /* Predictor; a thrown error shortens the step. */
    for (;;) {
      // Always starts again from y0, so a shortened step replaces the failed one. A length that
      // has dropped to homTauMin or below is not tried any more and ends the run.
      vecAddScal(m, y0, tangent, step, y1);
      debugVectorDouble(LOG_NLS_HOMOTOPY, "y1 (predictor step):", y1, m);
      if (guardedHomotopyCall(solver, solver->h_function, y1, solver->hvec)) {
        debugVectorDouble(LOG_NLS_HOMOTOPY, "hvec (predictor step):", solver->hvec, n);
        break;
      }
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "Assert, when calculating function value!");
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "--- decreasing step size tau in predictor step!");
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "old tau =", step);
      step = step / tauDecreasingFactorPredictor;
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "new tau =", step);
      if (step <= tauMin) {
        homotopyFailed(solver, HOMOTOPY_EXIT_PREDICTOR, tries, y0[n], numSteps, stepLimit, tau, lastFailedStep, step);
        return;
      }
    }
    // yPredicted keeps the uncorrected point for the bend measurement, since the corrector
    // overwrites y1. No row sums exist yet for this point, so scaledHvec starts as the plain
    // residual.
    vecCopy(m, y1, solver->y2);
    vecCopy(m, y1, solver->yPredicted);
    vecCopy(n, solver->hvec, solver->scaledHvec);
    solver->tau = step;
    printHomotopyPredictorStep(LOG_NLS_HOMOTOPY, solver);

    /* Corrector. The step that lands on lambda = 1 keeps lambda and meets
     * the Newton tolerance; the run stays with the fix strategy after it. */
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "Newton iteration for corrector step begins!");
    double tolerance = hEps;
    if (solver->yPredicted[n] == 1.0) {
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s",
               "Force '-homBacktraceStrategy=fix' and fix lambda, because this is the last step!");
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "Set tolerance homHEps to newtonFTol =", fTol);
      pos = n;
      tolerance = fTol;
      orthogonalRun = 0;
    }
    const int corrector = homotopyCorrector(solver, orthogonalRun, &pos, tolerance);
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "Newton iteration for corrector step finished!");

    /* Bend: corrector length against predictor length. A corrector that
     * threw measured none; the last measured one decides then. */
    double bend = lastBend;
    if (corrector != CORRECTOR_THREW) {
      // dyCorrector and dyPrevious are used as scratch here: after this they hold total correction
      // and predictor step. For a predictor length of 0.5 and a correction of 0.05 the bend is
      // 0.1; a strongly curved path gives a larger value.
      vecDiff(m, y1, solver->yPredicted, solver->dyCorrector);
      vecDiff(m, solver->yPredicted, y0, solver->dyPrevious);
      printHomotopyCorrectorStep(LOG_NLS_HOMOTOPY, solver);
      const double predictorLength = vec2Norm(m, solver->dyPrevious);
      const double correctorLength = vec2Norm(m, solver->dyCorrector);
      bend = correctorLength / predictorLength;
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "vector length of predictor step =", predictorLength);
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "vector length of corrector step =", correctorLength);
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "bend  =", bend);
      NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "adaptBend  =", adaptBend);
      lastBend = bend;
    }

    if (corrector == CORRECTOR_CONVERGED && bend <= adaptBend) {
      // A path much straighter than required allows a longer next step. With adaptBend at 0.5 and
      // a threshold of 10, say, this applies below 0.05. Growth starts from the step actually
      // used, not from an older proposal, and ends at homTauMax.
      if (bend < adaptBend / tauIncreasingThreshold) {
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "--- increasing step size tau in corrector step!");
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "old tau =", step);
        tau = step * tauIncreasingFactor;
        if (tau > tauMax) {
          tau = tauMax;
        }
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "new tau =", tau);
      } else {
        tau = step;
      }

      // Moves on to the new point. The tangent, already turned into the direction of travel,
      // becomes the reference for the next orientation, and tries = 0 makes the next pass compute
      // a new one. hvec still belongs to this point, because the corrector evaluated it last at
      // y1.
      vecCopy(m, y1, y0);
      vecCopy(m, tangent, solver->dyPrevious);
      /* A text of several lines opens no level, so none is closed. */
      infoStreamPrint(LOG_NLS_HOMOTOPY, 0, "%s", "Successfull homotopy step!\n" HOMOTOPY_LINE);
      numSteps++;
      printHomotopyUnknowns(LOG_NLS_HOMOTOPY, solver);
      writePathRow(solver, y0);
      tries = 0;
      initialStep = 0;
      continue;
    }

    /* A bend that is not a number (the corrector ran into NaN) is a step
     * too big, not a vanishing increment: it shrinks the step below. */
    if (bend < DBL_EPSILON) {
      homotopyFailed(solver, HOMOTOPY_EXIT_INCREMENT_ZERO, tries, y0[n], numSteps, stepLimit, tau, lastFailedStep,
                     step);
      return;
    }
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s",
             "The relation between the vector length of corrector step and predictor step is too big:");
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "bend/adaptBend  =", bend / adaptBend);
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "--- decreasing step size tau in corrector step!");
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "old tau =", step);
    // The next attempt uses the same tangent from the same y0 with a shorter step, which brings
    // the predictor closer to the path.
    tau = step / tauDecreasingFactor;
    if (tau < tauMin) {
      tau = tauMin;
    }
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "new tau =", tau);
    // Compared with tau in homotopyFailed to tell a step that cannot shrink any more from an
    // exhausted number of tries.
    lastFailedStep = step;
    /* A step that cannot shrink any more fails the run at the next pass. */
    tries = tau == step ? maxTries : tries + 1;
  }

  /* A point accepted beyond lambda = 1 solves the homotopy there, not the
   * system: lambda is clipped to 1 and the point corrected there to the
   * Newton tolerance, whose residual is that of the system itself (both
   * homotopies and a model's own one are the system at lambda = 1). Only a
   * point that passes is a success. */
  if (y0[n] != 1.0) {
    const double passedLambda = y0[n];
    NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e",
             "lambda passed 1, correcting the point at lambda = 1: lambda =", passedLambda);
    vecCopy(m, y0, y1);
    y1[n] = 1.0;
    int landed = guardedHomotopyCall(solver, solver->h_function, y1, solver->hvec);
    if (landed) {
      vecCopy(n, solver->hvec, solver->scaledHvec);
      // Holds lambda at 1 during this last correction, independently of the coordinate chosen with
      // the last tangent.
      int landingPos = n;
      landed = homotopyCorrector(solver, 0, &landingPos, fTol) == CORRECTOR_CONVERGED;
    }
    if (!landed) {
      homotopyFailed(solver, HOMOTOPY_EXIT_LANDING, tries, passedLambda, numSteps, stepLimit, tau, lastFailedStep,
                     step);
      return;
    }
    vecCopy(m, y1, y0);
  }

  NLS_LINE(runStream, "homotopy parameter lambda = %g", y0[n]);
  // y1 and y0 are equal on both ways to this point. Only the n unknowns are handed back; the
  // parameter slot of x keeps the value that solveHomotopy gave it.
  vecCopy(n, y1, x);
  NLS_LINE(LOG_NLS_HOMOTOPY, "%s", "HOMOTOPY ALGORITHM SUCCEEDED");
  if (pathRun) {
    // Adds up over the successful path runs of the simulation; failed runs leave the count alone.
    solver->data->simulationInfo->lambdaStepCount += numSteps;
    NLS_LINE(LOG_INIT_HOMOTOPY, "%s %d", "Total number of lambda steps for this homotopy loop:", numSteps);
  }
  NLS_LINE(LOG_NLS_HOMOTOPY, "%s", HOMOTOPY_LINE);
  solver->info = 1;
  closePathFile(solver);
}

/* ---- solve driver ------------------------------------------------------------- */

/* Hybrid Powell fallback. It finds its record through the system's
 * solverData, so that points at the hybrid record only while it runs; its
 * last iterate is taken over also when it fails. */
static void runHybridFallback(HOMOTOPY_SOLVER_DATA* solver) {
  EQ_SYSTEM_NONLINEAR* const system = systemOf(solver);
  THREAD_DATA* const threadData = solver->threadData;
  /* A model assertion (qrl_jumper) or a thrown error (simulationJumpBuffer)
   * inside the hybrid run ends it; on its way it passes here so that
   * solverData never stays at the hybrid record (the release takes
   * solverData for the homotopy record). */
  jmp_buf* const previousQrlJumper = threadData->qrl_jumper;
  jmp_buf* const previousSimulationJumper = threadData->simulationJumpBuffer;
  jmp_buf passAssertion;
  jmp_buf passThrow;
  // Volatile like jumped, since both are written after a setjmp and read on the way out after a
  // jump.
  jmp_buf* volatile target = NULL;
  volatile int jumped = 0;
  threadData->qrl_jumper = &passAssertion;
  threadData->simulationJumpBuffer = &passThrow;
  if (setjmp(passAssertion) != 0) {
    jumped = 1;
    target = previousQrlJumper;
  } else if (setjmp(passThrow) != 0) {
    jumped = 1;
    target = previousSimulationJumper;
  }
  if (jumped) {
    // All three pointers are put back before the jump is passed on, because the outer handler
    // never returns here. The target is the handler of the same kind that was in force at entry.
    system->solverData = solver;
    threadData->qrl_jumper = previousQrlJumper;
    threadData->simulationJumpBuffer = previousSimulationJumper;
    qrl_catch_dummy_fn();
    passJumpOn(target, "solveHomotopy", "an error");
  }
  system->solverData = solver->hybridData;
  solver->info = solveHybrd(solver->data, threadData, solver->sysNumber);
  system->solverData = solver;
  threadData->qrl_jumper = previousQrlJumper;
  threadData->simulationJumpBuffer = previousSimulationJumper;
  vecCopy(solver->n, system->x, solver->x);
}

/* First Newton step at a start point that stayed singular in all tries:
 * the elimination left no step of its own in tangent, so it is computed
 * here from the last [Jac res] evaluated at the start, row-scaled as
 * Newton expects it, with Newton's own linear solver; where that fails too
 * (or gives a step that is not finite) the step is zero and Newton ends at
 * once unless the point is already a solution. */
static void freshFirstNewtonStep(HOMOTOPY_SOLVER_DATA* solver) {
  const int n = solver->n;
  const int m = solver->m;
  int pos = n;
  int rank = 0;
  vecCopy(n * m, solver->jacAtStart, solver->jac);
  // Also renews residuumScaling, by which Newton judges the scaled residual. The right-hand side
  // is copied to tangent only after the scaling, for the LAPACK method.
  rowSumsThenScaleRows(n, solver->jac, solver->unitWeights, solver->residuumScaling, NULL);
  vecCopy(n, solver->jac + (size_t)n * (size_t)n, solver->tangent);
  const int result = linearSolverWrapper(n, solver->tangent, solver->jac, solver->indRow, solver->indCol, &pos, &rank,
                                         solver->data->simulationInfo->nlsLinearMethod, solver->casualTearingSet);
  int finite = result != -1;
  for (int i = 0; finite && i < n; ++i) {
    finite = isfinite(solver->tangent[i]);
  }
  if (!finite) {
    vecConst(n, 0.0, solver->tangent);
  }
  // Total pivoting leaves a 1 in this slot and LAPACK does not write it; after this both methods
  // hand over the same vector.
  solver->tangent[n] = 0.0;
}

// Makes room for count relation flags, 1 on success. The buffer never shrinks, and growing it
// clears the old contents. If realloc fails, the old block and its size stay valid. A count of 0
// succeeds without memory, so the pointer may remain NULL, and the callers copy only when there
// are relations.
static int ensureRelationsBackup(HOMOTOPY_SOLVER_DATA* solver, int count) {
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

// Sum of the differences, of which only zero or not zero matters: 1, 0, 1 against 1, 1, 0 gives 2.
static int relationsChanged(const unsigned char* now, const unsigned char* before, int count) {
  int sum = 0;
  for (int k = 0; k < count; ++k) {
    sum += abs((int)(signed char)now[k] - (int)(signed char)before[k]);
  }
  return sum;
}

// Solves one system and returns 1 or 0. A start point is checked and varied if necessary, then
// come Newton, the hybrid solver and up to three homotopy runs, each result of a homotopy being
// refined by Newton. A system marked as a path run skips all of that and follows the homotopy of
// the model itself.
int solveHomotopy(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* system = &info->nonlinearSystems[sysNumber];
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)system->solverData;
  const int n = solver->n;
  const int m = solver->m;
  const int relations = data->model->numRelations;
  int solved = 0;

  // Settings are copied from the system at every solve, since the record outlives a single call
  // and the flags may differ the next time. The log helpers and evaluation wrappers work from
  // these members alone.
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
  // functionCalls runs on over all solves of the system; the difference to this value gives the
  // calls of the present one for the log.
  const int callsAtEntry = solver->functionCalls;
  const int pathRun = solver->runHomotopyPath != 0;
  int startRegularAtOnce = 0;
  int fallbackRun = 0;
  solver->solvedAtFirstTry = 0;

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

  // If the unknown vector of the system has a parameter entry behind the n unknowns but this is
  // not a path run, the parameter is held at 1, where the homotopy of the model is the actual
  // system. x0, x and xTrial are all passed to the residual, so each gets the value, and copies of
  // n entries preserve it.
  const double slot = (system->hasHomotopy && !pathRun && system->size > n) ? 1.0 : 0.0;
  solver->x0[n] = slot;
  solver->x[n] = slot;
  solver->xTrial[n] = slot;

  // The scale is the larger of the nominal value and the magnitude of the start value: a nominal
  // of 1 and a start of -250 give 250. A NaN in one of them leaves the other in charge; if both
  // are NaN the scale is NaN and the vector routines treat it as 1.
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
  // The parameter is not scaled, so its column and its component of a tangent are in original
  // units throughout.
  solver->scalingValues[n] = 1.0;
  debugVectorDouble(LOG_NLS_V, "Nominal values", system->nominalValues, n);
  debugVectorDouble(LOG_NLS_V, "Scaling values", solver->scalingValues, m);

  if (!pathRun) {
    int reached = 0;
    int startRegular = 0;
    // Up to three start points: the given one and two varied ones. Each check leaves residual,
    // start Jacobian and first Newton step behind, so Newton can begin directly from the one that
    // succeeds.
    for (int c = 0; c < 3; ++c) {
      debugVectorDouble(LOG_NLS_V, "x0", solver->x0, n);
      // Cleared for the check that saves the relations, and cleared again before the evaluation
      // whose relations are compared with them later, so both sets come from evaluations under the
      // same setting.
      if (info->inDiscreteEval) {
        info->inNonlinearSolve = 0;
      }
      const int outcome = regularityCheck(solver, solver->x0, 1, &reached);
      if (outcome == CHECK_VIOLATED) {
        goto failed;
      }
      if (outcome == CHECK_REGULAR) {
        NLS_LINE(LOG_NLS_V, "regular initial point!!!");
        startRegular = 1;
        startRegularAtOnce = c == 0;
        break;
      }
      // A casual tearing set gets no varied guesses and no fallback methods; it fails at the first
      // obstacle.
      if (solver->casualTearingSet) {
        goto failed;
      }
      if (c < 2) {
        const double factor = c == 0 ? 0.01 : 0.1;
        NLS_LINE(LOG_NLS_V, c == 0 ? "assert handling:\t vary initial guess by +1%%."
                                   : "assert handling:\t vary initial guess by +10%%.");
        for (int i = 0; i < n; ++i) {
          // Always varies the original start, not the previous guess. The shift grows with the
          // index so that the unknowns do not move in step: with n = 4, i = 2, a scale of 10 and
          // the factor 0.1 it is 0.5, and for i = 0 it is 0.
          solver->x0[i] = solver->startValues[i] + ((double)i * solver->scalingValues[i] / n) * factor;
        }
      }
    }
    info->inNonlinearSolve = 1;
    // x0 is now the point checked last, and fvecAtStart its residual; the Newton homotopy depends
    // on the two belonging together.
    vecCopy(n, solver->x0, solver->x);
    vecCopy(n, solver->functionValues, solver->fvecAtStart);
    // No try got as far as a complete Jacobian, so jacAtStart holds nothing from this solve and
    // neither Newton nor freshFirstNewtonStep has something to start from.
    if (!reached) {
      goto failed;
    }
    if (!startRegular) {
      freshFirstNewtonStep(solver);
    }
  }

  {
    // t counts the homotopy runs and selects the next one: Newton homotopy upwards, Newton
    // homotopy downwards, fixpoint homotopy. skipNewton is set after a failed homotopy, because x
    // then offers nothing new for Newton to refine.
    int t = 0;
    int skipNewton = 0;
    int firstPass = 1;
    for (;;) {
      if (!skipNewton && !pathRun) {
        // The hybrid solver is called with just the data and the system number, so the start point
        // is left in the vectors of the system before Newton begins to change x.
        vecCopy(n, solver->x, info->inDiscreteEval ? system->x : system->xExtrapolated);
        newtonAlgorithm(solver, solver->x);
        if (solver->info == -1) {
          if (solver->casualTearingSet) {
            infoStreamPrint(LOG_NLS_V, 0, "### No Solution for the casual tearing set at the first try! ###");
            goto failed;
          }
          runHybridFallback(solver);
          fallbackRun = 1;
        }
      }

      if (solver->info == 1) {
        // A solution found with the relations of the start point may switch some of them. They are
        // evaluated once more at the solution and compared with the backup; if one changed, the
        // solve is repeated from the start. firstPass limits this to one repetition, so relations
        // that keep switching cannot loop forever.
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
            // Rebuilds what newtonAlgorithm expects on entry: start point, its residual, and the
            // first step and row sums from the saved Jacobian. fvecAtStart and jacAtStart stay
            // valid for later homotopy runs.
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
        // True only if the given start point was regular, Newton alone converged, and neither a
        // homotopy run nor a repetition for changed relations was needed.
        solver->solvedAtFirstTry = startRegularAtOnce && !fallbackRun && t == 0 && firstPass;
        solved = 1;
        goto done;
      }

      // The fixpoint homotopy was the last method; its result has been handed to Newton and the
      // hybrid solver without success.
      if (t == 3) {
        goto failed;
      }

      // Every homotopy run starts from x0 again, not from where Newton or an earlier run ended.
      // The Newton homotopy needs this, as fvecAtStart is the residual at x0.
      vecCopy(n, solver->x0, solver->x);
      NLS_LINE(LOG_NLS_HOMOTOPY, "======================================================");
      const int negativeStart = vnk_flag[FLAG_HOM_NEG_START_DIR] != 0;
      if (pathRun) {
        if (t >= 2) {
          goto failed;
        }
        // The model carries the parameter itself as the last entry of its unknown vector, so its
        // plain residual and Jacobian already describe the path. Two runs are made at most, in
        // opposite directions, the flag deciding which comes first.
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
        NLS_LINE(LOG_NLS_HOMOTOPY, "%s %d", "Homotopy run: ", t + 1);
        if (t < 2) {
          solver->h_function = wrapper_fvec_homotopy_newton;
          solver->hJac_dh = wrapper_fvec_homotopy_newton_der;
          // The second run follows the same path from the start point the other way, since it may
          // reach lambda = 1 after first moving downwards.
          solver->startDirection = t == 0 ? 1.0 : -1.0;
          NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e",
                   "STARTING NEWTON HOMOTOPY METHOD; startDirection = ", solver->startDirection);
        } else {
          solver->h_function = wrapper_fvec_homotopy_fixpoint;
          solver->hJac_dh = wrapper_fvec_homotopy_fixpoint_der;
          solver->startDirection = 1.0;
          NLS_LINE(LOG_NLS_HOMOTOPY, "%s %18.10e", "STARTING FIXPOINT HOMOTOPY METHOD = ", 1.0);
        }
      }

      homotopyAlgorithm(solver, solver->x);
      // t is raised so that the next pass picks the following method; after the third failure
      // nothing is left to try.
      if (solver->info != 1) {
        if (t >= 2) {
          goto failed;
        }
        t++;
        skipNewton = 1;
        continue;
      }
      // No Newton refinement follows: at lambda = 1 the last corrector was already held to the
      // Newton tolerance.
      if (pathRun) {
        vecCopy(n, solver->x, system->x);
        debugVectorDouble(LOG_NLS_V, "Solution", system->x, n);
        solved = 1;
        goto done;
      }
      int reached = 0;
      // Besides testing the point this supplies residual, row sums and first step for the Newton
      // run of the next pass. atStart is 0, so the saved start Jacobian and relations are not
      // overwritten by those of the point found.
      if (regularityCheck(solver, solver->x, 0, &reached) != CHECK_REGULAR) {
        goto failed;
      }
      NLS_LINE(LOG_NLS_V, "regular initial point!!!");
      // Newton gets its turn on the point found. With t already raised, a failure there continues
      // with the next homotopy method.
      skipNewton = 0;
      t++;
    }
  }

failed:
  NLS_LINE(LOG_NLS_V, "Homotopy solver did not converge!");
  solved = 0;
done:
  // Written for solved and failed systems alike. Both are totals since the record was created, not
  // the figures of this solve.
  system->residualCallCount = (unsigned int)solver->functionCalls;
  system->iterationCount = (unsigned int)solver->newtonIterations;
  return solved;
}

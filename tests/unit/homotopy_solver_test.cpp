// Nonlinear solve driver and damped Newton method on small systems with an
// analytic Jacobian, and the total-pivot elimination they share.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <cfloat>

#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSolverHomotopy.h"
#include "solvers/nonlinearSystem.h"
#include "runtime_test_support.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"

namespace {

// Both test systems have two unknowns. residual() and jacobianColumn() write out their two rows by
// hand, so changing this constant alone would leave them behind.
constexpr int kSize = 2;

// The point of the last residual evaluation: the analytic Jacobian is taken
// there, as with generated models.
double gLast[kSize];
// A global because the callbacks have no parameter that carries the choice. Set it before
// solveFrom(), which already evaluates the system.
int gSystemKind;  // 0: circle meets diagonal, 1: no real solution, 2: circle, throws for x0 > 3
int gThrows;

// The point is stored before the throw check, so gLast follows every evaluation, including one
// that throws. jacobianColumn() is right only if the latest residual call was made at the point
// where the Jacobian is wanted.
void residual(RESIDUAL_USERDATA* user, const double* x, double* res, const int*) {
  gLast[0] = x[0];
  gLast[1] = x[1];
  if (gSystemKind == 2 && x[0] > 3.0) {
    // Counted first because the throw does not come back here; res stays unwritten for that point.
    ++gThrows;
    throwStreamPrint(user->threadData, "model assertion: x0 > 3");
  }
  if (gSystemKind == 1) {
    // This row is at least 1 for every real x0, so no iterate can bring the residual to zero. Its
    // derivative 2*x0 also vanishes at x0 = 0, which makes the Jacobian singular there.
    res[0] = x[0] * x[0] + 1.0;
    res[1] = x[1] - 1.0;
  } else {
    // The roots are (sqrt 2, sqrt 2) and its negative. The second row is linear, so a full Newton
    // step lands on the diagonal: from (1, 0.5) it reaches 1.75 in both unknowns, and the next
    // full step gives 1.75/2 + 1/1.75 = 1.4464.
    res[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
    res[1] = x[0] - x[1];
  }
}

int jacobianInit(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac) {
  jac->numCols = jac->numRows = jac->workSize = kSize;
  jac->seed = (double*)calloc(kSize, sizeof(double));
  jac->result = (double*)calloc(kSize, sizeof(double));
  jac->work = (double*)calloc(kSize, sizeof(double));
  SPARSITY_PATTERN* sp = (SPARSITY_PATTERN*)calloc(1, sizeof(SPARSITY_PATTERN));
  // Compressed columns need one more start than there are columns. calloc supplies the leading 0
  // and the loop the rest, giving 0, 2, 4.
  sp->colStart = (uint32_t*)calloc(kSize + 1, sizeof(uint32_t));
  sp->rowIndex = (uint32_t*)calloc(kSize * kSize, sizeof(uint32_t));
  sp->colColor = (uint32_t*)calloc(kSize, sizeof(uint32_t));
  for (int j = 0; j < kSize; ++j) {
    sp->colStart[j + 1] = (uint32_t)(kSize * (j + 1));
    // Colours count from 1. In a dense pattern all columns share rows, so no two of them can be
    // evaluated with one seed and each gets its own colour.
    sp->colColor[j] = (uint32_t)(j + 1);
    for (int r = 0; r < kSize; ++r) {
      sp->rowIndex[kSize * j + r] = (uint32_t)r;
    }
  }
  sp->numNonZeros = kSize * kSize;
  sp->numColors = kSize;
  jac->sparsity = sp;
  return 0;
}

// Directional derivative J * seed at the last residual point.
int jacobianColumn(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac, JACOBIAN_DATA*) {
  const double* s = jac->seed;
  if (gSystemKind == 1) {
    jac->result[0] = 2.0 * gLast[0] * s[0];
    jac->result[1] = s[1];
  } else {
    // Seed (1, 0) yields the first column (2*x0, 1) and seed (0, 1) the second, (2*x1, -1). At (1,
    // 0.5) these are (2, 1) and (1, -1).
    jac->result[0] = 2.0 * gLast[0] * s[0] + 2.0 * gLast[1] * s[1];
    jac->result[1] = s[0] - s[1];
  }
  return 0;
}

// Unit nominal values and bounds far beyond any start point used here keep scaling and limits from
// deciding the outcome.
void staticData(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_NONLINEAR* system) {
  for (long i = 0; i < system->size; ++i) {
    system->nominalValues[i] = 1.0;
    system->minValues[i] = -1e10;
    system->maxValues[i] = 1e10;
  }
}

// The simulation info points at these two members, so the record must stay at one address from
// makeWorld() to release().
struct World : runtime_test::SimulationFixture {
  JACOBIAN_DATA jacobian;
  EQ_SYSTEM_NONLINEAR system;
};

World* makeWorld() {
  World* w = runtime_test::newSimulationFixture<World>();
  w->model.numNonlinearSystems = 1;
  w->model.numJacobians = 1;
  w->info.nonlinearMethod = NLS_HOMOTOPY;
  w->info.nlsLinearMethod = NLS_LS_DEFAULT;
  w->info.jacobians = &w->jacobian;
  w->info.nonlinearSystems = &w->system;
  w->callbacks.initHomotopyMode = 1;
  w->system.size = kSize;
  w->system.eqIndex = 20;
  w->system.jacIndex = 0;
  w->system.residualFn = residual;
  w->system.jacInitFn = jacobianInit;
  w->system.jacColumnFn = jacobianColumn;
  w->system.staticDataFn = staticData;
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_NONLINEAR);
  return w;
}

// Set-up, one solve from start, release; a throw out of any of them fails
// the test through a -1 result.
int solveFrom(World* w, const double* start) {
  jmp_buf recovery;
  // volatile because it is assigned between setjmp and a possible longjmp; a plain local could
  // have an indeterminate value afterwards. It stays -1 unless solveHomotopy returns.
  volatile int result = -1;
  w->td.simulationJumpBuffer = &recovery;
  if (setjmp(recovery) == 0) {
    initializeNonlinearSystems(&w->data, &w->td);
    // The start is copied in after set-up because makeWorld() leaves xExtrapolated without
    // storage.
    memcpy(w->system.xExtrapolated, start, sizeof(double) * kSize);
    result = solveHomotopy(&w->data, &w->td, 0);
  }
  // The buffer lives in this stack frame, so the pointer must not outlast the call.
  w->td.simulationJumpBuffer = nullptr;
  return result;
}

void release(World* w) {
  (void)runtime_test::throwsIn(w, [](World* v) { freeNonlinearSystems(&v->data, &v->td); });
  // Last, because the nonlinear system freed above is a member of the fixture record.
  runtime_test::freeSimulationFixture(w);
}

struct SolveCase {
  const char* name;
  int kind;
  int linearMethod;
  double start[kSize];
  int solved;
};

TEST(HomotopySolver, SolvesOrReportsNotSolved) {
  const SolveCase cases[] = {
      {"circle, lapack steps", 0, NLS_LS_LAPACK, {1.0, 0.5}, 1},
      {"circle, total-pivot steps", 0, NLS_LS_TOTALPIVOT, {1.0, 0.5}, 1},
      {"circle, start far away", 0, NLS_LS_LAPACK, {40.0, -3.0}, 1},
      // The full first step lands at x0 = 6.75 where the model throws: the
      // step is damped instead of failing the solve.
      {"throwing model, damped step", 2, NLS_LS_LAPACK, {0.2, 0.1}, 1},
      {"no real solution", 1, NLS_LS_LAPACK, {0.5, 0.0}, 0},
      {"no real solution, total pivot", 1, NLS_LS_TOTALPIVOT, {0.5, 0.0}, 0},
  };
  for (const SolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    gSystemKind = c.kind;
    gThrows = 0;
    World* w = makeWorld();
    const int result = solveFrom(w, c.start);
    ASSERT_NE(result, -1) << w->td.lastErrorMessage;
    // Changed only after set-up, so the second solve runs the other linear method on the solver
    // data that the first one left behind.
    w->info.nlsLinearMethod = c.linearMethod;
    // Solve again with the requested linear method (set-up chose LAPACK).
    memcpy(w->system.xExtrapolated, c.start, sizeof(double) * kSize);
    const int again = solveHomotopy(&w->data, &w->td, 0);
    EXPECT_EQ(result, c.solved);
    EXPECT_EQ(again, c.solved);
    if (c.solved) {
      EXPECT_NEAR(w->system.x[0], std::sqrt(2.0), 1e-10);
      EXPECT_NEAR(w->system.x[1], std::sqrt(2.0), 1e-10);
    }
    HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)w->system.solverData;
    // Checked after two solves, so the system's counters and the solver's must cover the same
    // span.
    EXPECT_EQ(w->system.residualCallCount, (unsigned)solver->functionCalls);
    EXPECT_EQ(w->system.iterationCount, (unsigned)solver->newtonIterations);
    EXPECT_GT(w->system.jacobianCallCount, 0u);
    // The second solve started with a null buffer. In the throwing case the solver has to catch
    // the assertion itself and then put the null pointer back.
    EXPECT_EQ(w->td.simulationJumpBuffer, nullptr);
    // Proves that the throwing case really reached x0 > 3; without it that case could pass without
    // any damping after a throw.
    EXPECT_EQ(gThrows > 0, c.kind == 2);
    release(w);
  }
}

TEST(HomotopySolver, NewtonAcceptsAStartPointThatIsASolution) {
  gSystemKind = 0;
  World* w = makeWorld();
  // The rounded square root leaves a residual of rounding size in the circle equation, so
  // acceptance cannot rely on an exact zero.
  const double start[kSize] = {std::sqrt(2.0), std::sqrt(2.0)};
  ASSERT_EQ(solveFrom(w, start), 1);
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)w->system.solverData;
  // Accepting the start still counts as one iteration, not zero.
  EXPECT_EQ(solver->newtonIterations, 1);
  EXPECT_EQ(solver->info, 1);
  release(w);
}

// With the solver streams on, every group a solve opens is closed again,
// on the solved and on the failed way out.
TEST(HomotopySolver, LogGroupsAreClosedOnEveryWayOut) {
  const int streams[] = {LOG_NLS_V, LOG_NLS_JAC, LOG_NLS_JAC_TEST, LOG_NLS_HOMOTOPY, LOG_DT};
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    gSystemKind = kind;
    World* w = makeWorld();
    for (int s : streams) {
      useStream[s] = 1;
    }
    // level holds the nesting depth of each stream. Comparing sums before and after shows a group
    // left open without assuming that the depth starts at 0.
    const int before = level[LOG_NLS_V] + level[LOG_NLS_JAC] + level[LOG_NLS_JAC_TEST] + level[LOG_NLS_HOMOTOPY];
    testing::internal::CaptureStdout();
    const double start[kSize] = {0.2, 0.1};
    const int result = solveFrom(w, start);
    const std::string out = testing::internal::GetCapturedStdout();
    // The switches are global, so they are turned off before the next kind or another test runs.
    for (int s : streams) {
      useStream[s] = 0;
    }
    EXPECT_EQ(result, kind == 1 ? 0 : 1);
    EXPECT_EQ(level[LOG_NLS_V] + level[LOG_NLS_JAC] + level[LOG_NLS_JAC_TEST] + level[LOG_NLS_HOMOTOPY], before);
    // Also shows that the streams did print; with silent streams the depth comparison would prove
    // nothing.
    EXPECT_NE(out.find(kind == 1 ? "Homotopy solver did not converge!" : "SYSTEM SOLVED"), std::string::npos);
    release(w);
  }
}

struct PivotCase {
  const char* name;
  double A[6];  // 2 x 3, column-major, leading dimension 2
  // Index of the unknown held at 1, whose column acts as the right-hand side; -1 lets the
  // elimination choose it.
  int pos;
  int result;
  // Solves A x = 0 with the chosen entry equal to 1. For rows (1, 1, 2) twice, the undetermined x1
  // is set to 0 and x0 = -2. Not compared when the result is -1.
  double x[3];
  int posAfter;
  int rank;
};

TEST(HomotopySolver, TotalPivotEliminationOnAugmentedMatrices) {
  // Rows given as comments; storage is by column.
  const PivotCase cases[] = {
      // rows (2, 1, -3), (1, 3, -4): A x = -b gives x = (1, 1)
      {"regular", {2, 1, 1, 3, -3, -4}, 2, 0, {1, 1, 1}, 2, 2},
      // rows (1, 1, 0), (0, 1, 1): kernel (1, -1, 1), free column 2
      {"kernel mode", {1, 0, 1, 1, 0, 1}, -1, 0, {1, -1, 1}, 2, 2},
      // rows (1, 1, 2), (1, 1, 2): consistent, rank 1
      {"singular but consistent", {1, 1, 1, 1, 2, 2}, 2, 0, {-2, 0, 1}, 2, 1},
      // rows (1, 1, 2), (1, 1, 3): inconsistent
      {"under-determined", {1, 1, 1, 1, 2, 3}, 2, -1, {0, 0, 0}, 2, 1},
  };
  for (const PivotCase& c : cases) {
    SCOPED_TRACE(c.name);
    double A[6];
    // The elimination overwrites its matrix, and the table is const.
    memcpy(A, c.A, sizeof(A));
    double x[3] = {0, 0, 0};
    int indRow[2];
    int indCol[3];
    int pos = c.pos;
    int rank = -1;
    EXPECT_EQ(solveSystemWithTotalPivotSearch(2, x, A, indRow, indCol, &pos, &rank, 0), c.result);
    EXPECT_EQ(rank, c.rank);
    if (c.result == 0) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(x[i], c.x[i], 1e-14) << i;
      }
      EXPECT_EQ(pos, c.posAfter);
    }
  }
}

// The elimination as written step by step: a full pivot search over the
// remaining block before each step, then the update.
void eliminateWithSeparateSearches(int n, double* A, int* indRow, int* indCol, int pos, int* rank) {
  *rank = n;
  // Rows and columns are never moved in storage; these permutations record the order, and every
  // access to A goes through them.
  for (int i = 0; i < n; ++i) indRow[i] = i;
  for (int j = 0; j <= n; ++j) indCol[j] = j;
  int columns = n + 1;
  if (pos >= 0) {
    // Parks the fixed column last and leaves it out of the pivot search. The update below still
    // runs to j = n, so it is eliminated along with the others.
    std::swap(indCol[n], indCol[pos]);
    columns = n;
  }
  for (int i = 0; i < n; ++i) {
    int pivotRow, pivotCol;
    double absMax;
    getIndicesOfPivotElement(&n, &columns, &i, A, indRow, indCol, &pivotRow, &pivotCol, &absMax);
    if (absMax < DBL_EPSILON) {
      *rank = i;
      break;
    }
    // The search returns positions within the permutations, not storage indices.
    std::swap(indRow[i], indRow[pivotRow]);
    std::swap(indCol[i], indCol[pivotCol]);
    const int ri = indRow[i];
    const double pivot = A[ri + indCol[i] * n];
    for (int k = i + 1; k < n; ++k) {
      const int rk = indRow[k];
      // Dividing first and multiplying afterwards fixes the rounding; another order of operations
      // could differ in the last bit and fail the memcmp.
      const double factor = A[rk + indCol[i] * n] / pivot;
      for (int j = i + 1; j <= n; ++j) A[rk + indCol[j] * n] -= factor * A[ri + indCol[j] * n];
      // The inner loop skips the pivot column, so the exact zero is stored here.
      A[rk + indCol[i] * n] = 0.0;
    }
  }
}

TEST(HomotopySolver, EliminationPicksThePivotsOfSeparateSearchesBitForBit) {
  // Small integers make many ties between pivot candidates; zero rows,
  // singular blocks and NaN entries take the other branches.
  unsigned state = 12345u;
  // A fixed seed and wrapping unsigned arithmetic give the same matrices on every run. The result
  // lies in 0 to 32767.
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fffu;
  };
  int compared = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = 1 + trial % 7;
    // The kind moves on after each full round of sizes 1 to 7, so 35 trials cover every pairing:
    // trial 8 has n = 2 and kind 1.
    const int kind = (trial / 7) % 5;
    std::vector<double> A((size_t)n * (n + 1));
    for (double& a : A) {
      // Kind 4 gives fractions from -16 to about 17.5, where ties are rare; the others start from
      // integers -3 to 3.
      a = kind == 4 ? (double)next() / 977.0 - 16.0 : (double)((int)(next() % 7) - 3);
    }
    if (kind == 1) {
      const int row = (int)(next() % (unsigned)n);
      // The last column keeps its values, so the row can be inconsistent with n fixed yet still
      // offer a pivot in kernel mode.
      for (int j = 0; j < n; ++j) A[row + j * n] = 0.0;
    } else if (kind == 2) {
      A[next() % A.size()] = NAN;
    } else if (kind == 3 && n > 1) {
      for (int j = 0; j <= n; ++j) A[1 + j * n] = 2.0 * A[0 + j * n];  // two dependent rows
    }
    for (int kernel = 0; kernel < 2; ++kernel) {
      SCOPED_TRACE("trial " + std::to_string(trial) + (kernel ? " kernel mode" : ""));
      std::vector<double> mine = A, theirs = A;
      std::vector<double> x(n + 1, 0.0);
      std::vector<int> rowMine(n), colMine(n + 1), rowTheirs(n), colTheirs(n + 1);
      int pos = kernel ? -1 : n;
      int rankMine = -1, rankTheirs = -1;
      // The return value is ignored, since singular and NaN matrices are expected; only the
      // elimination is compared.
      solveSystemWithTotalPivotSearch(n, x.data(), mine.data(), rowMine.data(), colMine.data(), &pos, &rankMine, 0);
      eliminateWithSeparateSearches(n, theirs.data(), rowTheirs.data(), colTheirs.data(), kernel ? -1 : n, &rankTheirs);
      ASSERT_EQ(rankMine, rankTheirs);
      ASSERT_EQ(rowMine, rowTheirs);
      ASSERT_EQ(colMine, colTheirs);
      // Compares bytes because NaN never equals itself under ==, and because a zero of the wrong
      // sign should count as a difference.
      ASSERT_EQ(0, memcmp(mine.data(), theirs.data(), mine.size() * sizeof(double)));
      ++compared;
    }
  }
  // 3000 trials in two modes each.
  EXPECT_EQ(compared, 6000);
}

TEST(HomotopySolver, VanishingCasualTearingDeterminantIsReportedByBothMethods) {
  for (int method : {NLS_LS_LAPACK, NLS_LS_TOTALPIVOT}) {
    SCOPED_TRACE(method);
    // rows (1e-10, 0 | -1e-10), (0, 1 | -2): solution (1, 2)
    double A[6] = {1e-10, 0, 0, 1, -1e-10, -2};
    // Preloaded with the last column of A, (-1e-10, -2), as storage is by column.
    double x[3] = {A[4], A[5], 0};
    int indRow[2];
    int indCol[3];
    int pos = 2;
    int rank = 0;
    // The determinant is 1e-10 * 1 = 1e-10. With the final argument set, the call returns 1 for
    // it, yet x must still hold the solution.
    EXPECT_EQ(linearSolverWrapper(2, x, A, indRow, indCol, &pos, &rank, method, 1), 1);
    EXPECT_NEAR(x[0], 1.0, 1e-9);
    EXPECT_NEAR(x[1], 2.0, 1e-12);
  }
}

}  // namespace

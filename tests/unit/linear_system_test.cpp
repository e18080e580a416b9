// Linear systems: set-up and release for every dense method, the set-up
// refusals, the sparse-solver choice, and the solve entry's fallback chain
// and status checks.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulation/simulation_data.h"
#include "solvers/linearSolverLapack.h"
#include "solvers/linearSolverTotalPivot.h"
#include "solvers/linearSystem.h"
#include "runtime_test_support.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"

namespace {

// One linear system r(x) = J x - rhs (assembly mode 1), J column-major.
constexpr int kMaxSize = 256;
// Entry (r, c) lies at r + c * n for the size n of the current system, not for kMaxSize. makeWorld
// does not clear the matrix or the right-hand side, so a test that solves has to fill both itself.
double gJ[kMaxSize * kMaxSize];
double gRhs[kMaxSize];
// Its parity decides which residual calls get the offset, so it is more than a statistic.
int gResidualCalls;
int gJacobianInitResult;
// Selects the sparsity pattern that jacobianInit builds. makeWorld resets it, so it has to be set
// between makeWorld and setUp.
bool gDiagonalPattern;
int gStrictTearingResult;
int gStrictTearingCalls;
int gColumnCalls;
double gOffsetAfterStep;  // added to the residual at the stepped point

// Evaluates J x - rhs for system 0. The solvers evaluate the residual at the starting point and
// again at the stepped point, so every second call counts as the stepped one. With J = 4, rhs = 2
// and a start at 0 the calls give -2 and then 0 plus the offset at x = 0.5.
void residual(RESIDUAL_USERDATA* userData, const double* x, double* res, const int*) {
  const int n = (int)userData->data->simulationInfo->linearSystems[0].size;
  for (int r = 0; r < n; ++r) {
    res[r] = -gRhs[r];
    for (int c = 0; c < n; ++c) {
      res[r] += gJ[r + c * n] * x[c];
    }
    if (gResidualCalls % 2 == 1) {
      res[r] += gOffsetAfterStep;
    }
  }
  // Counted after the loop, so that all rows of one call see the same parity.
  ++gResidualCalls;
}

// Builds the Jacobian data with either a full or a diagonal pattern. For n = 2 the full one has
// colStart {0, 2, 4}, rowIndex {0, 1, 0, 1} and colours {1, 2}. The arrays come from calloc and
// are released with the linear systems, not by the tests.
int jacobianInit(SIM_DATA* data, THREAD_DATA*, JACOBIAN_DATA* jac) {
  const uint32_t n = (uint32_t)data->simulationInfo->linearSystems[0].size;
  jac->numCols = jac->numRows = jac->workSize = n;
  jac->seed = (double*)calloc(n, sizeof(double));
  jac->result = (double*)calloc(n, sizeof(double));
  jac->work = (double*)calloc(n, sizeof(double));
  jac->sparsity = (SPARSITY_PATTERN*)calloc(1, sizeof(SPARSITY_PATTERN));
  SPARSITY_PATTERN* p = jac->sparsity;
  // One entry per column at size 201 gives a density of 201 / (201 * 201), about 0.005, which is
  // what the sparse-solver test relies on.
  const uint32_t perColumn = gDiagonalPattern ? 1 : n;
  p->numNonZeros = perColumn * n;
  p->colStart = (uint32_t*)calloc(n + 1, sizeof(uint32_t));
  p->rowIndex = (uint32_t*)calloc(p->numNonZeros, sizeof(uint32_t));
  p->colColor = (uint32_t*)calloc(n, sizeof(uint32_t));
  p->numColors = gDiagonalPattern ? 1 : n;
  for (uint32_t c = 0; c < n; ++c) {
    p->colStart[c + 1] = p->colStart[c] + perColumn;
    for (uint32_t k = 0; k < perColumn; ++k) {
      p->rowIndex[p->colStart[c] + k] = gDiagonalPattern ? c : k;
    }
    // Colours count from 1. Diagonal columns share no row and can have one colour, while full
    // columns overlap in every row and need one each.
    p->colColor[c] = gDiagonalPattern ? 1 : c + 1;
  }
  // A failure is returned only after everything has been allocated, so the refusal test can check
  // that these arrays are released.
  return gJacobianInitResult;
}

// Multiplies J by the seed vector, so a seed of (0, 1) yields the second column. The call count
// tells the tests whether a solve assembled the matrix or reused it.
int jacobianColumn(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac, JACOBIAN_DATA*) {
  const uint32_t n = jac->numRows;
  ++gColumnCalls;
  for (uint32_t r = 0; r < n; ++r) {
    jac->result[r] = 0.0;
    for (uint32_t c = 0; c < n; ++c) {
      jac->result[r] += gJ[r + c * n] * jac->seed[c];
    }
  }
  return 0;
}

// Neutral scaling and very wide bounds. The set-up test reads a nominal value back to see that
// this function ran.
void staticData(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_LINEAR* system) {
  for (long i = 0; i < system->size; ++i) {
    system->nominalValues[i] = 1.0;
    system->minValues[i] = -1e300;
    system->maxValues[i] = 1e300;
  }
}

// A result of 1 means that the strict set solved the system, 0 that it did not.
int strictTearing(SIM_DATA*, THREAD_DATA*) {
  ++gStrictTearingCalls;
  return gStrictTearingResult;
}

// The fixture's info points into these two arrays, so a World must stay where it was created and
// must outlive the release of its linear systems.
struct World : runtime_test::SimulationFixture {
  JACOBIAN_DATA jacobians[1];
  EQ_SYSTEM_LINEAR systems[1];
};

// Creates a world with one system in residual form, enters it and resets the counters and switches
// above. Test-specific settings therefore have to come after this call, and those that the set-up
// reads before setUp. With two worlds alive, the one made last is the entered one.
World* makeWorld(int n, int lsMethod) {
  World* w = runtime_test::newSimulationFixture<World>();
  w->model.numLinearSystems = 1;
  w->model.numJacobians = 1;
  w->info.lsMethod = lsMethod;
  w->info.sparseLsMethod = 1;
  w->info.jacobians = w->jacobians;
  w->info.linearSystems = w->systems;
  EQ_SYSTEM_LINEAR* s = &w->systems[0];
  s->size = n;
  // Differs from the system's index 0, so a message shows which of the two numbers it prints.
  s->eqIndex = 37;
  s->jacIndex = 0;
  // Mode 1 takes the system from the residual and Jacobian functions. Tests of mode 0 switch this
  // and supply setAFn and setBFn instead.
  s->assemblyMode = 1;
  s->residualFn = residual;
  s->jacInitFn = jacobianInit;
  s->jacColumnFn = jacobianColumn;
  s->staticDataFn = staticData;
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  gResidualCalls = 0;
  gJacobianInitResult = 0;
  gDiagonalPattern = false;
  gStrictTearingResult = 0;
  gStrictTearingCalls = 0;
  gColumnCalls = 0;
  gOffsetAfterStep = 0.0;
  return w;
}

void destroyWorld(World* w) { runtime_test::freeSimulationFixture(w); }

using runtime_test::throwsIn;

// These wrappers have the signature that throwsIn takes, so that set-up and release can be run
// with their throws counted.
void setUp(World* w) { initializeLinearSystems(&w->data, &w->td); }
void tearDown(World* w) { freeLinearSystems(&w->data, &w->td); }

// Takes the matrix row by row and stores it by columns: setMatrix2(1, 0, 1, 0, 1, 1) means the
// rows (1 0) and (1 0), a matrix whose second column is zero.
void setMatrix2(double a00, double a01, double a10, double a11, double b0, double b1) {
  gJ[0] = a00;
  gJ[1] = a10;
  gJ[2] = a01;
  gJ[3] = a11;
  gRhs[0] = b0;
  gRhs[1] = b1;
}

TEST(LinearSystem, SetUpAndReleaseForEveryDenseMethod) {
  for (int method : {LS_LAPACK, LS_TOTALPIVOT, LS_DEFAULT}) {
    World* w = makeWorld(2, method);
    ASSERT_EQ(throwsIn(w, setUp), 0) << w->td.lastErrorMessage;
    EQ_SYSTEM_LINEAR* s = &w->systems[0];
    ASSERT_NE(s->perThread, nullptr);
    EXPECT_NE(s->perThread[0].A, nullptr);
    EXPECT_NE(s->perThread[0].b, nullptr);
    // Slot 0 holds the LAPACK data and slot 1 the total-pivoting data. The default method needs
    // both, because it falls back from the first to the second.
    EXPECT_EQ(s->perThread[0].solverData[0] != nullptr, method != LS_TOTALPIVOT) << method;
    EXPECT_EQ(s->perThread[0].solverData[1] != nullptr, method != LS_LAPACK) << method;
    EXPECT_EQ(s->perThread[0].jacobian, &w->jacobians[0]);
    EXPECT_EQ(s->setAElementFn, &setAElement);
    EXPECT_EQ(s->setBElementFn, &setBElement);
    // The full 2 x 2 pattern of jacobianInit has 4 entries.
    EXPECT_EQ(s->nonZeroElements, 4);
    EXPECT_EQ(s->useSparse, 0);
    EXPECT_EQ(s->nominalValues[1], 1.0);

    ASSERT_EQ(throwsIn(w, tearDown), 0) << w->td.lastErrorMessage;
    // The system and the Jacobian live in the World and survive the release, so their cleared
    // pointers can still be read here.
    EXPECT_EQ(s->perThread, nullptr);
    EXPECT_EQ(s->nominalValues, nullptr);
    EXPECT_EQ(w->jacobians[0].seed, nullptr);
    EXPECT_EQ(w->jacobians[0].sparsity, nullptr);
    destroyWorld(w);
  }
}

TEST(LinearSystem, SetUpRefusalsAreThrownAndLeaveOnlyReleasableData) {
  struct Case {
    int lsMethod;
    int sparseMethod;
    int size;
    bool diagonal;
    int jacobianInitResult;
    bool withoutColumnFunction;
    const char* message;
  };
  // The sparse methods are refused only for a system that is large and sparse enough to select
  // one, hence size 201 with the diagonal pattern. The size 2 cases fail on the dense method or on
  // the Jacobian.
  const Case cases[] = {
      {LS_LIS, 1, 2, false, 0, false, "unrecognized dense linear solver (2)"},
      {LS_KLU, 1, 2, false, 0, false, "unrecognized dense linear solver (3)"},
      {LS_UMFPACK, 1, 2, false, 0, false,
       "VNK is compiled without UMFPACK, if you want use umfpack please compile VNK with UMFPACK."},
      {LS_DEFAULT, 1, 2, false, 1, false, "Failed to initialize the jacobian for torn linear system 37."},
      {LS_DEFAULT, 1, 2, false, 0, true, "jacobian function pointer is invalid"},
      {LS_DEFAULT, LSS_LIS, 201, true, 0, false, "VNK is compiled without sparse linear solver Lis."},
      {LS_DEFAULT, LSS_UMFPACK, 201, true, 0, false,
       "VNK is compiled without UMFPACK, if you want use klu or umfpack please compile VNK with UMFPACK."},
      {LS_DEFAULT, 7, 201, true, 0, false, "unrecognized sparse linear solver (7)"},
  };
  for (const Case& c : cases) {
    World* w = makeWorld(c.size, c.lsMethod);
    w->info.sparseLsMethod = c.sparseMethod;
    gDiagonalPattern = c.diagonal;
    gJacobianInitResult = c.jacobianInitResult;
    if (c.withoutColumnFunction) {
      w->systems[0].jacColumnFn = nullptr;
    }
    ASSERT_EQ(throwsIn(w, setUp), 1) << c.message;
    EXPECT_STREQ(w->td.lastErrorMessage, c.message);
    if (c.jacobianInitResult != 0) {
      // After a failed initializer the system is marked as having no Jacobian.
      EXPECT_EQ(w->systems[0].jacIndex, -1);
      EXPECT_EQ(w->jacobians[0].seed, nullptr);  // the failed initializer's arrays are gone
    }
    // Release after a refused set-up frees what was made; the unsupported
    // dense methods are refused once more on the way.
    const bool refusedMethod = c.lsMethod == LS_LIS || c.lsMethod == LS_KLU || c.lsMethod == LS_UMFPACK;
    EXPECT_EQ(throwsIn(w, tearDown), refusedMethod ? 1 : 0) << c.message;
    EXPECT_EQ(w->systems[0].perThread, nullptr);
    EXPECT_EQ(w->systems[0].nominalValues, nullptr);
    destroyWorld(w);
  }
}

// The default method of makeWorld selects a sparse solver for this system, but here the set-up
// ends with a dense one instead of a throw. The logged density is 1 / 201, rounded to 0.005.
TEST(LinearSystem, LargeSparseSystemFallsBackToTheDenseSolver) {
  World* w = makeWorld(201, LS_DEFAULT);
  gDiagonalPattern = true;
  const int savedStdout = useStream[LOG_STDOUT];
  useStream[LOG_STDOUT] = 1;
  testing::internal::CaptureStdout();
  const int thrown = throwsIn(w, setUp);
  const std::string out = testing::internal::GetCapturedStdout();
  // Restored before the first assertion that can leave the test, so that a failure does not change
  // the logging of later tests.
  useStream[LOG_STDOUT] = savedStdout;
  ASSERT_EQ(thrown, 0) << w->td.lastErrorMessage;
  EXPECT_NE(out.find("Using sparse solver for linear system 0,"), std::string::npos) << out;
  EXPECT_NE(out.find("because density of 0.005 remains under threshold of 0.200 and size of 201 exceeds "
                     "threshold of 201."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("The simulation runtime does not have access to sparse solvers. Defaulting to a dense "
                     "linear system solver instead."),
            std::string::npos)
      << out;
  EXPECT_EQ(w->systems[0].useSparse, 0);
  EXPECT_NE(w->systems[0].perThread[0].A, nullptr);
  tearDown(w);
  destroyWorld(w);
}

// The refresh throws while the per-system arrays do not exist yet. The same world can be set up
// normally after that throw.
TEST(LinearSystem, StaticDataRefreshNeedsASetUpSystem) {
  World* w = makeWorld(2, LS_DEFAULT);
  ASSERT_EQ(throwsIn(w, [](World* v) { updateStaticDataOfLinearSystems(&v->data, &v->td); }), 1);
  EXPECT_STREQ(w->td.lastErrorMessage, "Static data of Linear system not initialized for linear system 0");
  setUp(w);
  EXPECT_EQ(throwsIn(w, [](World* v) { updateStaticDataOfLinearSystems(&v->data, &v->td); }), 0);
  tearDown(w);
  destroyWorld(w);
}

// Solves system 0 from the values in x and overwrites them. The log text is the return value, so
// the solver's result goes out through the pointer.
std::string solveCapturingStdout(World* w, double* x, int* result) {
  testing::internal::CaptureStdout();
  *result = solve_linear_system(&w->data, &w->td, 0, x);
  return testing::internal::GetCapturedStdout();
}

TEST(LinearSystem, DefaultMethodFallsBackToTotalPivotingAndShowsOnlyTheFirstFallback) {
  World* w = makeWorld(2, LS_DEFAULT);
  setUp(w);
  const int savedStdout = useStream[LOG_STDOUT];
  useStream[LOG_STDOUT] = 1;
  const char* warning = "The default linear solver fails, the fallback solver with total pivoting is started";

  // Singular but consistent: LAPACK fails, total pivoting sets the free
  // variable to 0.
  setMatrix2(1, 0, 1, 0, 1, 1);
  double x[2] = {0, 0};
  int result = -1;
  std::string out = solveCapturingStdout(w, x, &result);
  // Two opposite conventions meet here: solve_linear_system returns 0 for success, while the
  // status field is 1 for a solved system.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(w->systems[0].status, 1);
  EXPECT_EQ(w->systems[0].fallbackActive, 1);
  EXPECT_DOUBLE_EQ(x[0], 1.0);
  EXPECT_DOUBLE_EQ(x[1], 0.0);
  EXPECT_NE(out.find(warning), std::string::npos) << out;

  out = solveCapturingStdout(w, x, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out.find(warning), std::string::npos) << "a consecutive fallback is shown only on LOG_LS";

  // A regular matrix, which LAPACK solves. That clears fallbackActive, the flag that kept the
  // second warning quiet.
  setMatrix2(2, 1, 1, 3, 3, 5);
  out = solveCapturingStdout(w, x, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(w->systems[0].fallbackActive, 0);
  EXPECT_NEAR(x[0], 0.8, 1e-12);
  EXPECT_NEAR(x[1], 1.4, 1e-12);

  setMatrix2(1, 0, 1, 0, 1, 1);
  out = solveCapturingStdout(w, x, &result);
  EXPECT_NE(out.find(warning), std::string::npos) << "a LAPACK success in between makes it visible again";

  EXPECT_EQ(w->info.divisionGuard, 1);
  // Counts calls of the solve entry, not solver attempts: three of the four solves also ran the
  // fallback.
  EXPECT_EQ(w->systems[0].callCount, 4u);
  useStream[LOG_STDOUT] = savedStdout;
  tearDown(w);
  destroyWorld(w);
}

TEST(LinearSystem, StrictTearingSetReplacesTheFallback) {
  struct Case {
    int strictResult;
    int expectedResult;
    unsigned char fallbackActive;
  };
  // When the strict set succeeds the entry returns 2 and no fallback is active. When it fails the
  // entry returns 1 and fallbackActive is set.
  for (const Case c : {Case{1, 2, 0}, Case{0, 1, 1}}) {
    World* w = makeWorld(2, LS_DEFAULT);
    w->systems[0].strictTearingFn = strictTearing;
    gStrictTearingResult = c.strictResult;
    setUp(w);
    setMatrix2(1, 0, 1, 0, 1, 1);
    double x[2] = {5, 5};
    // Total pivoting could solve this consistent system, as the previous test shows, so a result
    // other than 0 means that it was not tried.
    EXPECT_EQ(solve_linear_system(&w->data, &w->td, 0, x), c.expectedResult);
    EXPECT_EQ(gStrictTearingCalls, 1);
    EXPECT_EQ(w->systems[0].fallbackActive, c.fallbackActive);
    // Reported once as 2, then the status reads solved.
    EXPECT_EQ(w->systems[0].status, c.expectedResult == 2 ? 1 : 0);
    tearDown(w);
    destroyWorld(w);
  }
}

TEST(LinearSystem, ChecksReportStatusOnceAndStopAtTheFirstFailure) {
  World* w = makeWorld(2, LS_LAPACK);
  setUp(w);
  setMatrix2(1, 0, 1, 0, 1, 1);
  double x[2] = {0, 0};
  EXPECT_EQ(solve_linear_system(&w->data, &w->td, 0, x), 1) << "LAPACK alone has no fallback";
  EXPECT_EQ(check_linear_solution(&w->data, 0, 0), 1);
  EXPECT_EQ(check_linear_solutions(&w->data, 0), 1);
  // Set by hand to stand for a system that the strict set solved. The first check reports the 2
  // and turns the status into solved, so the second check returns 0.
  w->systems[0].status = 2;
  EXPECT_EQ(check_linear_solution(&w->data, 0, 0), 2);
  EXPECT_EQ(check_linear_solution(&w->data, 0, 0), 0);
  // Without any system there is nothing to fail. The count is put back below so that the release
  // covers the system that was set up.
  w->model.numLinearSystems = 0;
  EXPECT_EQ(check_linear_solutions(&w->data, 1), 0);
  w->model.numLinearSystems = 1;
  tearDown(w);
  destroyWorld(w);
}

TEST(LapackSolver, NewtonStepOfAnAffineSystemIsExact) {
  World* w = makeWorld(2, LS_LAPACK);
  setUp(w);
  setMatrix2(2, 1, 1, 3, 3, 5);
  // The start is far from the solution on purpose. The residual there is (7, -25), and the step
  // (-9.2, 11.4) leads straight to (0.8, 1.4).
  double x[2] = {10, -10};
  EXPECT_EQ(solveLapack(&w->data, &w->td, 0, x), 1);
  EXPECT_NEAR(x[0], 0.8, 1e-14);
  EXPECT_NEAR(x[1], 1.4, 1e-14);
  // One evaluation at the start and one at the stepped point to judge the step.
  EXPECT_EQ(gResidualCalls, 2);
  EXPECT_EQ(gColumnCalls, 2) << "one call per colour";

  setMatrix2(1, 0, 2, 0, 1, 1);  // zero second column
  EXPECT_EQ(solveLapack(&w->data, &w->td, 0, x), 0);
  // A positive INFO from dgesv_ names a pivot that is exactly zero; a negative one would mean an
  // illegal argument.
  EXPECT_GT(static_cast<LAPACK_SOLVER_DATA*>(w->systems[0].perThread[0].solverData[0])->info, 0);
  tearDown(w);
  destroyWorld(w);
}

// Both solvers take one Newton step from the caller's values and accept it
// only when the residual norm there is at most 1e-4 and a number.
TEST(LapackSolver, StepIsAcceptedOnlyWithASmallResidual) {
  struct Case {
    double offset;
    int result;
  };
  // Keeps each solve function together with the method whose set-up allocates its solver data,
  // since the functions are called directly here.
  struct Solver {
    const char* name;
    int method;
    int (*solve)(SIM_DATA*, THREAD_DATA*, int, double*);
  };
  // The next double above the limit, so that together with the 1e-4 case it pins the comparison to
  // "at most".
  const double justAbove = std::nextafter(1e-4, 1.0);
  for (const Solver solver :
       {Solver{"lapack", LS_LAPACK, solveLapack}, Solver{"total pivot", LS_TOTALPIVOT, solveTotalPivot}}) {
    for (const Case c : {Case{2e-4, 0}, Case{0.9e-4, 1}, Case{1e-4, 1}, Case{-1e-4, 1}, Case{justAbove, 0},
                         Case{NAN, 0}, Case{INFINITY, 0}, Case{-2e-4, 0}}) {
      World* w = makeWorld(1, solver.method);
      setUp(w);
      gJ[0] = 4.0;
      gRhs[0] = 2.0;
      // With J = 4 and rhs = 2 the step from 0 lands exactly on 0.5, where 4 * 0.5 - 2 = 0. The
      // residual norm there is the magnitude of the offset without any rounding, so limits can be
      // tested to the last bit.
      gOffsetAfterStep = c.offset;
      double x[1] = {0.0};
      EXPECT_EQ(solver.solve(&w->data, &w->td, 0, x), c.result) << solver.name << " " << c.offset;
      EXPECT_DOUBLE_EQ(x[0], 0.5) << solver.name << ": x holds the stepped value either way";
      tearDown(w);
      destroyWorld(w);
    }
  }
}

// A system holding NaN or infinity is not solved by the fallback either.
TEST(TotalPivotSolver, NonFiniteSystemsAreNotSolved) {
  struct Case {
    const char* what;
    double a00, rhs0;
  };
  for (const Case c : {Case{"NaN in the matrix", NAN, 3.0}, Case{"infinite matrix entry", INFINITY, 3.0},
                       Case{"NaN right-hand side", 2.0, NAN}, Case{"infinite right-hand side", 2.0, -INFINITY}}) {
    // Under the default method LAPACK runs first and the fallback afterwards, and neither may
    // report such a system as solved.
    for (int method : {LS_TOTALPIVOT, LS_DEFAULT}) {
      World* w = makeWorld(2, method);
      setUp(w);
      setMatrix2(c.a00, 1, 1, 3, c.rhs0, 5);
      double x[2] = {0, 0};
      // The output is captured only to keep the log quiet; its text is not checked.
      testing::internal::CaptureStdout();
      EXPECT_EQ(solve_linear_system(&w->data, &w->td, 0, x), 1) << c.what << " method " << method;
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(w->systems[0].status, 0) << c.what;
      tearDown(w);
      destroyWorld(w);
    }
  }
}

TEST(LapackSolver, FactorsAreReusedInsideASymbolicJacobianEvaluation) {
  World* w = makeWorld(2, LS_LAPACK);
  setUp(w);
  setMatrix2(2, 1, 1, 3, 3, 5);
  w->info.evalContext = EVAL_CTX_SYMBOLIC_JACOBIAN;
  // Column 0 assembles and factorizes the matrix, with one column call for each of the two
  // colours.
  w->info.jacColumnCount = 0;
  double x[2] = {0, 0};
  ASSERT_EQ(solveLapack(&w->data, &w->td, 0, x), 1);
  EXPECT_EQ(gColumnCalls, 2);

  // Later columns: same matrix, new right-hand side, no new assembly.
  w->info.jacColumnCount = 1;
  // Only the right-hand side may change here, because the matrix is not read again. The new
  // solution satisfies 2 * 0.2 + 0.6 = 1 and 0.2 + 3 * 0.6 = 2.
  gRhs[0] = 1.0;
  gRhs[1] = 2.0;
  x[0] = x[1] = 0.0;
  ASSERT_EQ(solveLapack(&w->data, &w->td, 0, x), 1);
  EXPECT_EQ(gColumnCalls, 2);
  EXPECT_NEAR(x[0], 0.2, 1e-14);
  EXPECT_NEAR(x[1], 0.6, 1e-14);
  tearDown(w);
  destroyWorld(w);
}

// Writes through the element setter that the set-up installs, so it works only after setUp. Every
// entry is written, zeros included.
void assembleMatrix(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_LINEAR* system) {
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      system->setAElementFn(r, c, gJ[r + 2 * c], 0, system);
    }
  }
}

// Passes the right-hand side of J x = rhs with its own sign, while the residual form subtracts it.
void assembleRhs(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_LINEAR* system) {
  system->setBElementFn(0, gRhs[0], system);
  system->setBElementFn(1, gRhs[1], system);
}

// Inside a symbolic Jacobian evaluation the factors of the previous column
// are reused only when that column factorized its matrix: after a singular
// factorization (and a fallback that assembled into the matrix) the
// matrix is assembled and factorized again.
TEST(LapackSolver, FactorsOfASingularFactorizationAreNotReused) {
  struct Case {
    const char* what;
    int method;
    int result;  // of the second column
  };
  // LAPACK alone fails in both columns, whereas the fallback solves both, because both right-hand
  // sides are consistent.
  for (const Case c : {Case{"lapack alone", LS_LAPACK, 1}, Case{"with the total-pivoting fallback", LS_DEFAULT, 0}}) {
    World* w = makeWorld(2, c.method);
    w->systems[0].assemblyMode = 0;
    w->systems[0].setAFn = assembleMatrix;
    w->systems[0].setBFn = assembleRhs;
    setUp(w);
    w->info.evalContext = EVAL_CTX_SYMBOLIC_JACOBIAN;
    // Singular and consistent: x0 + 2 x1 = 1 twice over.
    setMatrix2(1, 2, 2, 4, 1, 2);
    double x[2] = {0, 0};
    testing::internal::CaptureStdout();
    w->info.jacColumnCount = 0;
    const int first = solve_linear_system(&w->data, &w->td, 0, x);
    // The next column: the same matrix, another right-hand side.
    w->info.jacColumnCount = 1;
    gRhs[0] = 2.0;
    gRhs[1] = 4.0;
    x[0] = x[1] = 0.0;
    const int second = solve_linear_system(&w->data, &w->td, 0, x);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, c.result) << c.what;
    EXPECT_EQ(second, c.result) << c.what;
    if (c.result == 0) {
      // The matrix has rank 1, so only the combination x0 + 2 x1 is determined and the single
      // values are not checked.
      EXPECT_NEAR(x[0] + 2.0 * x[1], 2.0, 1e-12) << c.what;
    }
    // Solving with the factors of a singular matrix would divide by a zero pivot and leave
    // infinity or NaN in x.
    EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1])) << c.what;
    tearDown(w);
    destroyWorld(w);
  }
}

// What the test Jacobian reads: the matrix entries.
void matrixInputs(SIM_DATA* data, double* out) {
  const long n = data->simulationInfo->linearSystems[0].size;
  // Writes n * n values, so numMatrixInputs must be 4 for the 2 x 2 system.
  memcpy(out, gJ, (size_t)(n * n) * sizeof(double));
}

// A system that states what its Jacobian reads is assembled only when one of
// those values changed in a bit, and solves to the same bits as one
// assembled every time; the rounding mode counts as such a value.
TEST(LapackSolver, MatrixIsAssembledAgainOnlyWhenWhatItReadsChanges) {
  struct Step {
    const char* what;
    void (*change)();
    bool assembled;
  };
  // The changes add up from step to step. The step from +0 to -0 changes a bit although the two
  // compare equal as doubles, so comparing the inputs with == would miss it.
  const Step steps[] = {
      {"first solve", [] {}, true},
      {"same matrix, another right-hand side", [] { gRhs[0] = 4.0; }, false},
      {"one bit of one entry", [] { gJ[2] = std::nextafter(gJ[2], 2.0); }, true},
      {"again unchanged", [] {}, false},
      {"+0 becomes -0", [] { gJ[1] = -0.0; }, true},
      {"rounding upward", [] { fesetround(FE_UPWARD); }, true},
      {"back to nearest", [] { fesetround(FE_TONEAREST); }, true},
  };
  World* remembering = makeWorld(2, LS_DEFAULT);
  // Set before setUp. The plain world leaves this function out and serves as the reference that
  // assembles every time.
  remembering->systems[0].matrixInputsFn = matrixInputs;
  remembering->systems[0].numMatrixInputs = 4;
  setUp(remembering);
  World* plain = makeWorld(2, LS_DEFAULT);
  setUp(plain);
  setMatrix2(2, 1, 0, 3, 3, 5);
  for (const Step& step : steps) {
    step.change();
    double x[2] = {10, -10}, y[2] = {10, -10};
    // Two worlds are alive, so the one about to solve has to be entered first.
    runtime_test::enterSimulationFixture(remembering, ERROR_STAGE_SIMULATION);
    gColumnCalls = 0;
    EXPECT_EQ(solve_linear_system(&remembering->data, &remembering->td, 0, x), 0) << step.what;
    // Saved before the plain world solves, since its column calls go into the same counter.
    const int columnCalls = gColumnCalls;
    runtime_test::enterSimulationFixture(plain, ERROR_STAGE_SIMULATION);
    EXPECT_EQ(solve_linear_system(&plain->data, &plain->td, 0, y), 0) << step.what;
    EXPECT_EQ(columnCalls > 0, step.assembled) << step.what;
    // Compared as bytes, because == would accept +0 for -0.
    EXPECT_EQ(memcmp(x, y, sizeof x), 0) << step.what;
  }
  fesetround(FE_TONEAREST);
  tearDown(plain);
  destroyWorld(plain);
  runtime_test::enterSimulationFixture(remembering, ERROR_STAGE_SIMULATION);
  tearDown(remembering);
  destroyWorld(remembering);
}

TEST(LapackSolver, AssembledSystemsAreSolvedByBothSolvers) {
  for (int method : {LS_LAPACK, LS_TOTALPIVOT}) {
    World* w = makeWorld(2, method);
    EQ_SYSTEM_LINEAR* s = &w->systems[0];
    s->assemblyMode = 0;
    // Assembled systems need no residual function, and the zero call count below confirms that it
    // plays no part.
    s->residualFn = nullptr;
    s->setAFn = assembleMatrix;
    s->setBFn = assembleRhs;
    setUp(w);
    setMatrix2(2, 1, 1, 3, 3, 5);
    double x[2] = {0, 0};
    EXPECT_EQ(solve_linear_system(&w->data, &w->td, 0, x), 0) << method;
    EXPECT_NEAR(x[0], 0.8, 1e-14) << method;
    EXPECT_NEAR(x[1], 1.4, 1e-14) << method;
    EXPECT_EQ(gResidualCalls, 0);
    tearDown(w);
    destroyWorld(w);
  }
}

// Takes its stride from the system size, so that one function serves matrices other than 2 x 2.
void assembleMatrixOfItsSize(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_LINEAR* system) {
  const int n = (int)system->size;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      system->setAElementFn(r, c, gJ[r + n * c], 0, system);
    }
  }
}

void assembleRhsOfItsSize(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_LINEAR* system) {
  for (int r = 0; r < (int)system->size; ++r) {
    system->setBElementFn(r, gRhs[r], system);
  }
}

// The factors of the last factorization are reused only for a matrix equal
// to its matrix in every bit: a matrix that differs in any one element, by
// one bit, is factorized afresh and gives what a fresh dgesv_ gives, bit for
// bit; the unchanged matrix then gives the first answer again.
TEST(LapackSolver, FactorsAreReusedOnlyForTheSameMatrixInEveryBit) {
  const int n = 4;
  World* w = makeWorld(n, LS_LAPACK);
  w->systems[0].assemblyMode = 0;
  w->systems[0].residualFn = nullptr;
  w->systems[0].setAFn = assembleMatrixOfItsSize;
  w->systems[0].setBFn = assembleRhsOfItsSize;
  setUp(w);
  double base[n * n];
  for (int r = 0; r < n; ++r) {
    gRhs[r] = 1.0 + r;
    for (int c = 0; c < n; ++c) {
      // The 10 on the diagonal outweighs the rest of its row, where each entry is at most 1, so
      // the matrix stays regular when one bit of any element changes.
      base[r + n * c] = (r == c ? 10.0 : 0.0) + 1.0 / (1.0 + r + 2.0 * c);
    }
  }
  auto solved = [&](const double* matrix) {
    std::vector<double> x(n, 0.0);
    memcpy(gJ, matrix, sizeof base);
    EXPECT_EQ(solve_linear_system(&w->data, &w->td, 0, x.data()), 0);
    return x;
  };
  // Gives the reference answer from a direct dgesv_ call. The call overwrites the matrix with its
  // factors and the right-hand side with the solution, so both are copies.
  auto fresh = [&](const double* matrix) {
    std::vector<double> a(matrix, matrix + n * n), x(gRhs, gRhs + n);
    std::vector<int> pivots(n);
    int size = n, one = 1, info = 0;
    dgesv_(&size, &one, a.data(), &size, pivots.data(), x.data(), &size, &info);
    EXPECT_EQ(info, 0);
    return x;
  };
  const std::vector<double> first = solved(base);
  ASSERT_EQ(first, fresh(base));
  EXPECT_EQ(solved(base), first);  // the same matrix: the factors are reused
  for (int k = 0; k < n * n; ++k) {
    SCOPED_TRACE("element " + std::to_string(k));
    double changed[n * n];
    memcpy(changed, base, sizeof base);
    uint64_t bits;
    memcpy(&bits, &changed[k], sizeof bits);
    // Bit 40 of the 52 mantissa bits weighs 2^-12 of the element's power of two: the 11 at (0, 0)
    // moves by 8 / 4096, about 0.002.
    bits ^= uint64_t{1} << 40;  // one bit of the mantissa, high enough to move the solution
    memcpy(&changed[k], &bits, sizeof bits);
    const std::vector<double> expected = fresh(changed);
    // If the flipped bit did not move the solution, a wrong reuse of the old factors would go
    // unnoticed.
    ASSERT_NE(expected, first);
    EXPECT_EQ(solved(changed), expected);
    // Going back to the base matrix checks that the changed factors are not kept for it, and
    // leaves the base factors in place for the next element.
    EXPECT_EQ(solved(base), first);
  }
  tearDown(w);
  destroyWorld(w);
}

TEST(TotalPivotSolver, NewtonStepAcceptsConsistentAndRejectsInconsistentSingularSystems) {
  struct Case {
    double rhs1;
    int result;
  };
  // The second row is twice the first, so a right-hand side of (1, 2) is consistent. With (1, 3)
  // the elimination leaves a surplus of 0.5, far above the tolerance.
  for (const Case c : {Case{2.0, 1}, Case{3.0, 0}}) {
    World* w = makeWorld(2, LS_TOTALPIVOT);
    setUp(w);
    setMatrix2(1, 2, 2, 4, 1, c.rhs1);
    double x[2] = {0, 0};
    EXPECT_EQ(solveTotalPivot(&w->data, &w->td, 0, x), c.result) << c.rhs1;
    if (c.result == 1) {
      EXPECT_DOUBLE_EQ(x[0] + 2 * x[1], 1.0);
    }
    tearDown(w);
    destroyWorld(w);
  }
}

}  // namespace

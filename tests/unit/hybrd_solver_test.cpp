// Hybrid Powell solver on small systems built directly on a nonlinear-system
// record: solvable systems (numerical and analytic Jacobian, discrete
// evaluation, homotopy slot), a start point from which only the restart
// ladder finds the root, a system without solution (the whole ladder and
// its messages), and model assertions inside the solve.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>

#include "simulation/simulation_data.h"
#include "solvers/nonlinearSolverHybrd.h"
#include "solvers/nonlinearSystem.h"
#include "runtime_test_support.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"

namespace {

constexpr int kMaxSize = 3;

// What the residuals and Jacobian columns of the fixture systems share: the
// "model variables" (the last point a residual was evaluated at) and the
// switches of the assertion fixtures.
struct ModelState {
  double values[kMaxSize + 1];
  int calls;
  int throwOnCall;  // the call (1-based) that asserts; 0 none
  int throwAlways;
  double slotSeen;           // element n of the vector handed to the residual
  double seen[8][kMaxSize];  // the first points evaluated
};
ModelState gModel;

void storePoint(RESIDUAL_USERDATA* user, const double* x, int n) {
  ++gModel.calls;
  gModel.slotSeen = x[n];
  if (gModel.calls <= 8) memcpy(gModel.seen[gModel.calls - 1], x, sizeof(double) * (size_t)n);
  if (gModel.throwAlways || gModel.calls == gModel.throwOnCall) {
    throwStreamPrint(user->threadData, "assertion in the fixture model");
  }
  memcpy(gModel.values, x, sizeof(double) * (size_t)n);
}

// x0*x1 = 2, x0 = 2e6*x1: root (2000, 0.001), variables of very different size.
void residualProduct(RESIDUAL_USERDATA* user, const double* x, double* res, const int*) {
  storePoint(user, x, 2);
  res[0] = x[0] * x[1] - 2.0;
  res[1] = x[0] - 2e6 * x[1];
}

// Column of the Jacobian of residualProduct at the model variables.
int columnProduct(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac, JACOBIAN_DATA*) {
  const double* v = gModel.values;
  const double J[2][2] = {{v[1], v[0]}, {1.0, -2e6}};
  for (int r = 0; r < 2; ++r) {
    jac->result[r] = J[r][0] * jac->seed[0] + J[r][1] * jac->seed[1];
  }
  return 0;
}

// x^3 - 2x + 2 = 0: one real root near -1.769; |f| has a positive local
// minimum at sqrt(2/3), where the derivative vanishes.
void residualCubic(RESIDUAL_USERDATA* user, const double* x, double* res, const int*) {
  storePoint(user, x, 1);
  res[0] = x[0] * x[0] * x[0] - 2.0 * x[0] + 2.0;
}

int columnCubic(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac, JACOBIAN_DATA*) {
  jac->result[0] = (3.0 * gModel.values[0] * gModel.values[0] - 2.0) * jac->seed[0];
  return 0;
}

// No real solution.
void residualNoRoot(RESIDUAL_USERDATA* user, const double* x, double* res, const int*) {
  storePoint(user, x, 2);
  res[0] = x[0] * x[0] + x[1] * x[1] + 1.0;
  res[1] = x[0] - x[1];
}

struct World : runtime_test::SimulationFixture {
  JACOBIAN_DATA jacobian;
  SPARSITY_PATTERN pattern;
  uint32_t colStart[kMaxSize + 1];
  uint32_t rowIndex[kMaxSize * kMaxSize];
  uint32_t colColor[kMaxSize];
  double seed[kMaxSize];
  double result[kMaxSize];
  EQ_SYSTEM_NONLINEAR system;
  double x[kMaxSize + 1], xOld[kMaxSize + 1], xExtrapolated[kMaxSize + 1], nominal[kMaxSize + 1];
  jmp_buf outer;
};

World* makeWorld(int n, nlsResidualFn residual, nlsJacobianColumnFn column) {
  World* w = runtime_test::newSimulationFixture<World>();
  w->points[0].time = 0.5;
  w->info.jacobians = &w->jacobian;
  w->info.nonlinearSystems = &w->system;
  EQ_SYSTEM_NONLINEAR* s = &w->system;
  s->size = n;
  s->eqIndex = 42;
  s->residualFn = residual;
  s->jacIndex = -1;
  s->x = w->x;
  s->xOld = w->xOld;
  s->xExtrapolated = w->xExtrapolated;
  s->nominalValues = w->nominal;
  for (int i = 0; i < n; ++i) w->nominal[i] = 1.0;
  if (column != nullptr) {
    // dense pattern, one colour per column
    s->jacIndex = 0;
    s->jacColumnFn = column;
    w->jacobian.numCols = w->jacobian.numRows = (uint32_t)n;
    w->jacobian.sparsity = &w->pattern;
    w->jacobian.seed = w->seed;
    w->jacobian.result = w->result;
    w->pattern.colStart = w->colStart;
    w->pattern.rowIndex = w->rowIndex;
    w->pattern.colColor = w->colColor;
    w->pattern.numColors = (uint32_t)n;
    w->pattern.numNonZeros = (uint32_t)(n * n);
    for (int k = 0; k < n; ++k) {
      w->colStart[k] = (uint32_t)(k * n);
      w->colColor[k] = (uint32_t)(k + 1);
      for (int r = 0; r < n; ++r) w->rowIndex[k * n + r] = (uint32_t)r;
    }
    w->colStart[n] = (uint32_t)(n * n);
  }
  HYBRD_SOLVER_DATA* solver = nullptr;
  allocateHybrdData(n, &solver);
  s->solverData = solver;

  runtime_test::enterSimulationFixture(w, ERROR_STAGE_NONLINEAR);
  w->td.simulationJumpBuffer = &w->outer;
  memset(&gModel, 0, sizeof gModel);
  runtime_test::reset_log_state();
  return w;
}

HYBRD_SOLVER_DATA* solverOf(World* w) { return (HYBRD_SOLVER_DATA*)w->system.solverData; }

void destroyWorld(World* w) {
  HYBRD_SOLVER_DATA* solver = solverOf(w);
  freeHybrdData(&solver);
  free(solver);
  runtime_test::reset_log_state();
  runtime_test::freeSimulationFixture(w);
}

// Runs solveHybrd with standard output captured. A jump past the solver to
// the world's outer recovery point counts as result -1.
struct Outcome {
  int result;
  std::string out;
};

Outcome solveCaptured(World* w) {
  Outcome outcome;
  fflush(stdout);
  FILE* capture = tmpfile();
  const int saved = dup(1);
  dup2(fileno(capture), 1);
  volatile int result = -1;
  if (setjmp(w->outer) == 0) {
    result = solveHybrd(&w->data, &w->td, 0);
  }
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  rewind(capture);
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, capture)) > 0) outcome.out.append(buffer, got);
  fclose(capture);
  outcome.result = result;
  return outcome;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

const char* const kNoProgress = "iteration making no progress";

// ---- solvable systems ------------------------------------------------------

struct SolvableCase {
  const char* name;
  bool analytic;
  bool discrete;     // start from x, relations updated after each run
  bool hasHomotopy;  // element n of the vectors is 1.0
};

void PrintTo(const SolvableCase& c, std::ostream* os) { *os << c.name; }

class HybrdSolvable : public ::testing::TestWithParam<SolvableCase> {};

TEST_P(HybrdSolvable, SolvesFromTheStartPointWithoutRestarts) {
  const SolvableCase& c = GetParam();
  World* w = makeWorld(2, residualProduct, c.analytic ? columnProduct : nullptr);
  w->nominal[0] = 1000.0;
  w->system.hasHomotopy = c.hasHomotopy;
  w->info.inDiscreteEval = c.discrete;
  const double start[2] = {1500.0, 0.0012};
  if (c.discrete) {
    memcpy(w->x, start, sizeof start);
    w->xExtrapolated[0] = w->xExtrapolated[1] = NAN;  // must not be read
  } else {
    memcpy(w->xExtrapolated, start, sizeof start);
  }
  memcpy(w->xOld, start, sizeof start);
  useStream[LOG_NLS_V] = 1;
  w->info.inNonlinearSolve = 1;

  const Outcome o = solveCaptured(w);

  EXPECT_EQ(1, o.result);
  EXPECT_NEAR(2000.0, w->x[0], 1e-8);
  EXPECT_NEAR(0.001, w->x[1], 1e-14);
  // the model's variables were left at the solution, unscaled
  EXPECT_DOUBLE_EQ(w->x[0], gModel.values[0]);
  EXPECT_DOUBLE_EQ(w->x[1], gModel.values[1]);
  EXPECT_EQ(c.hasHomotopy ? 1.0 : 0.0, gModel.slotSeen);
  EXPECT_EQ(0u, occurrences(o.out, kNoProgress)) << o.out;
  EXPECT_EQ(0, level[LOG_NLS_V]);
  EXPECT_NE(std::string::npos, o.out.find("Start solving non-linear system >>42<< using Hybrd solver at time 0.5"));
  EXPECT_NE(std::string::npos, o.out.find("solution for NLS 42 at t=0.5"));
  HYBRD_SOLVER_DATA* solver = solverOf(w);
  EXPECT_EQ((unsigned)gModel.calls, solver->functionCalls);
  EXPECT_EQ(solver->functionCalls, w->system.residualCallCount);
  EXPECT_GT(w->system.jacobianCallCount, 0u);
  // The Jacobian is taken with respect to the scaled variables, whichever
  // way it is computed: column j times max(|start j|, nominal j); row 1 of
  // this system is constant (1, -2e6).
  EXPECT_NEAR(1500.0, solver->jacCopy[1], 1500.0 * 1e-6);
  EXPECT_NEAR(-2e6, solver->jacCopy[3], 2e6 * 1e-6);
  EXPECT_EQ(100.0, solver->factor);
  EXPECT_EQ(1, solver->mode);
  EXPECT_EQ(0, w->info.inNonlinearSolve);  // cleared after every run in continuous mode
  EXPECT_EQ(&w->outer, w->td.simulationJumpBuffer);
  destroyWorld(w);
}

INSTANTIATE_TEST_SUITE_P(Cases, HybrdSolvable,
                         ::testing::Values(SolvableCase{"numerical", false, false, false},
                                           SolvableCase{"analytic", true, false, false},
                                           SolvableCase{"discrete", false, true, false},
                                           SolvableCase{"homotopySlot", true, false, true}),
                         [](const ::testing::TestParamInfo<SolvableCase>& info) { return info.param.name; });

// ---- restart ladder ----------------------------------------------------------

TEST(Hybrd, LadderRestartFindsTheRootTheFirstRunMisses) {
  for (bool analytic : {false, true}) {
    SCOPED_TRACE(analytic ? "analytic" : "numerical");
    World* w = makeWorld(1, residualCubic, analytic ? columnCubic : nullptr);
    w->xExtrapolated[0] = sqrt(2.0 / 3.0);  // stationary point of |f|, no root near
    w->x[0] = w->xExtrapolated[0];
    w->xOld[0] = -2.0;
    useStream[LOG_NLS_V] = 1;

    const Outcome o = solveCaptured(w);

    EXPECT_EQ(1, o.result);
    EXPECT_NEAR(-1.7692923542386314, w->x[0], 1e-10);
    // Rungs 2 to 5 start from the stationary point again or stay near it;
    // the old values (rung 7) lie in the basin of the root.
    const char* const inOrder[] = {
        "decreasing initial step bound to 10.000000.", "decreasing initial step bound to 1.000000.",
        "decreasing initial step bound to 0.100000.",  "vary solution point by 1%.",
        "try old values as scaling factors.",          "try without scaling at all.",
        "use old values instead extrapolated.",        "solution for NLS 42 at t=0.5",
    };
    size_t at = 0;
    for (const char* text : inOrder) {
      at = o.out.find(text, at);
      ASSERT_NE(std::string::npos, at) << "missing in order: " << text << "\n" << o.out;
    }
    EXPECT_EQ(7u, occurrences(o.out, kNoProgress)) << o.out;
    EXPECT_EQ(0, level[LOG_NLS_V]);
    EXPECT_EQ(std::string::npos, o.out.find("### No Solution! ###"));
    EXPECT_EQ(100.0, solverOf(w)->factor);
    destroyWorld(w);
  }
}

// ---- no solution ---------------------------------------------------------------

TEST(Hybrd, ExhaustedLadderGivesUpWithTheLastIterate) {
  for (int initialPhase : {0, 1}) {
    SCOPED_TRACE(initialPhase);
    World* w = makeWorld(2, residualNoRoot, nullptr);
    w->info.initialPhase = (uint8_t)initialPhase;
    w->xExtrapolated[0] = 0.5;
    w->xExtrapolated[1] = -0.25;
    w->xOld[0] = 1.0;
    w->xOld[1] = 2.0;
    useStream[LOG_NLS_V] = 1;
    useStream[LOG_NLS] = 1;

    const Outcome o = solveCaptured(w);

    EXPECT_EQ(0, o.result);
    // every run but the last is followed by one rung: 294 runs
    EXPECT_EQ(293u, occurrences(o.out, kNoProgress));
    EXPECT_EQ(0, level[LOG_NLS_V]);
    EXPECT_NE(std::string::npos, o.out.find(" after 293 restarts")) << "the figure counts the rungs taken";
    const char* const inOrder[] = {
        " - iteration making no progress:\t decreasing initial step bound to 10.000000.",
        " - iteration making no progress:\t decreasing initial step bound to 1.000000.",
        " - iteration making no progress:\t decreasing initial step bound to 0.100000.",
        "iteration making no progress:\t vary solution point by 1%.",
        "iteration making no progress:\t try old values as scaling factors.",
        "iteration making no progress:\t try without scaling at all.",
        " - iteration making no progress:\t use old values instead extrapolated.",
        " - iteration making no progress:\t vary initial point by adding 1%.",
        " - iteration making no progress:\t vary initial point by -1%.",
        " - iteration making no progress:\t try scaling factor as initial point.",
        " - iteration making no progress:\t try with own scaling factors.",
        " - iteration making no progress:\t disable solver internal scaling.",
        " - iteration making no progress:\t reduce the tolerance slightly to 1.000000e-11.",
        " - iteration making no progress:\t reduce the tolerance slightly to 1.000000e-10.",
        " - iteration making no progress:\t reduce the tolerance slightly to 1.000000e-09.",
        " - iteration making no progress:\t reduce the tolerance slightly to 1.000000e-08.",
        " - iteration making no progress:\t reduce the tolerance slightly to 1.000000e-07.",
        "### No Solution! ###",
        "nls status",
    };
    size_t at = 0;
    for (const char* text : inOrder) {
      at = o.out.find(text, at);
      ASSERT_NE(std::string::npos, at) << "missing in order: " << text;
    }
    EXPECT_EQ(std::string::npos, o.out.find("reduce the tolerance slightly to 1.000000e-06"));
    EXPECT_EQ(std::string::npos, o.out.find("try to solve a discontinuous system"));
    EXPECT_EQ(initialPhase ? 0u : 1u, occurrences(o.out, "Error solving nonlinear system 42 at time 0.5"));
    // the last iterate, unscaled, is left in the system
    HYBRD_SOLVER_DATA* solver = solverOf(w);
    EXPECT_EQ(solver->x[0], w->x[0]);
    EXPECT_EQ(solver->x[1], w->x[1]);
    EXPECT_TRUE(std::isfinite(w->x[0]) && std::isfinite(w->x[1]));
    // factor and mode are restored; the last pass ended without scaling
    EXPECT_EQ(100.0, solver->factor);
    EXPECT_EQ(1, solver->mode);
    EXPECT_EQ(0, solver->scaleUnknowns);
    EXPECT_EQ(solver->functionCalls, w->system.residualCallCount);
    EXPECT_GT(w->system.iterationCount, 0u);
    destroyWorld(w);
  }
}

// ---- model assertions ------------------------------------------------------------

TEST(Hybrd, AssertionInsideARunIsCaughtAndTheRetrySolves) {
  struct Case {
    int initialPhase;
    int verbose;
    const char* first;
  } cases[] = {
      {0, 1, "While solving non-linear system an assertion failed at time 0.5."},
      {1, 0, "While solving non-linear system an assertion failed during initialization."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    World* w = makeWorld(2, residualProduct, columnProduct);
    w->nominal[0] = 1000.0;
    w->info.initialPhase = (uint8_t)c.initialPhase;
    w->xExtrapolated[0] = 1500.0;
    w->xExtrapolated[1] = 0.0012;
    w->xOld[0] = 1800.0;
    w->xOld[1] = 0.0011;
    gModel.throwOnCall = 3;  // inside the first run
    useStream[LOG_STDOUT] = 1;
    useStream[LOG_NLS_V] = c.verbose;

    const Outcome o = solveCaptured(w);

    EXPECT_EQ(1, o.result) << o.out;
    EXPECT_NEAR(2000.0, w->x[0], 1e-8);
    EXPECT_NEAR(0.001, w->x[1], 1e-14);
    EXPECT_EQ(&w->outer, w->td.simulationJumpBuffer);
    EXPECT_EQ(1u, occurrences(o.out, c.first)) << o.out;
    EXPECT_EQ(1u, occurrences(o.out, "The non-linear solver tries to solve the problem that could take some time."));
    EXPECT_EQ(1u, occurrences(o.out, "It could help to provide better start-values for the iteration variables."));
    EXPECT_EQ(c.verbose ? 0u : 1u, occurrences(o.out, "For more information simulate with -lv LOG_NLS_V"));
    if (c.verbose) {
      EXPECT_NE(std::string::npos,
                o.out.find(" - try to handle a problem with a called assert vary initial value a bit. (Retry: 1)"));
      EXPECT_NE(std::string::npos,
                o.out.find("After assertions failed, found a solution for which assertions did not fail."));
    }
    // the run after the assertion started from the old values and its
    // result became the new old values
    EXPECT_NEAR(2000.0, w->xOld[0], 1e-8);
    EXPECT_NEAR(0.001, w->xOld[1], 1e-14);
    destroyWorld(w);
  }
}

TEST(Hybrd, AssertionOnEveryEvaluationRetriesThenGivesUp) {
  World* w = makeWorld(2, residualProduct, nullptr);
  w->xExtrapolated[0] = 3.0;
  w->xExtrapolated[1] = 4.0;
  w->xOld[0] = 0.0;
  w->xOld[1] = 7.0;
  w->x[0] = 0.0;
  w->x[1] = 7.0;
  w->nominal[0] = 5.0;
  gModel.throwAlways = 1;
  useStream[LOG_STDOUT] = 1;
  useStream[LOG_NLS_V] = 1;

  const Outcome o = solveCaptured(w);

  EXPECT_EQ(0, o.result);
  EXPECT_EQ(&w->outer, w->td.simulationJumpBuffer);
  EXPECT_EQ(1u, occurrences(o.out, "While solving non-linear system an assertion failed at time 0.5."));
  // n + 1 retries, then the rest of the ladder without the own-scaling rung
  for (int k = 1; k <= 3; ++k) {
    const std::string retry =
        " - try to handle a problem with a called assert vary initial value a bit. (Retry: " + std::to_string(k) + ")";
    EXPECT_EQ(1u, occurrences(o.out, retry)) << retry;
  }
  EXPECT_EQ(0u, occurrences(o.out, "(Retry: 4)"));
  EXPECT_EQ(0u, occurrences(o.out, "try with own scaling factors."));
  EXPECT_NE(std::string::npos, o.out.find("### No Solution! ###"));
  // Each run ends at its first evaluation: the start point, then the old
  // values with the zero variable at its nominal value, then the old values
  // with one variable at a time raised by 1 % of its nominal value.
  const double expected[4][2] = {{3.0, 4.0}, {5.0, 7.0}, {0.05, 7.0}, {0.0, 7.01}};
  for (int run = 0; run < 4; ++run) {
    EXPECT_NEAR(expected[run][0], gModel.seen[run][0], 1e-12) << "run " << run;
    EXPECT_NEAR(expected[run][1], gModel.seen[run][1], 1e-12) << "run " << run;
  }
  EXPECT_EQ(0u, solverOf(w)->functionCalls);  // no evaluation ever returned
  destroyWorld(w);
}

TEST(Hybrd, CallbackRefusesUnknownFlags) {
  World* w = makeWorld(1, residualCubic, nullptr);
  HYBRD_CALL_DATA callData = {&w->data, &w->td, 0};
  int n = 1, ld = 1, flag = 3;
  double x[2] = {0.0, 0.0}, f[1], jac[2];
  volatile int thrown = 0;
  if (setjmp(w->outer) == 0) {
    wrapper_fvec_hybrj(&n, x, f, jac, &ld, &flag, &callData);
  } else {
    thrown = 1;
  }
  EXPECT_EQ(1, thrown);
  EXPECT_STREQ("Well, this is embarrasing. The non-linear solver should never call this case.3",
               w->td.lastErrorMessage);
  destroyWorld(w);
}

}  // namespace

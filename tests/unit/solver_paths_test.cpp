// The nonlinear solve chain on small systems that force its less travelled
// paths: the order in which the driver tries its solvers and what it says
// about them, the start-point check, the fixpoint homotopy, the hybrid
// solver's acceptance, a model assertion inside the hybrid run, and the
// solve frame around errors and assertions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSolverHomotopy.h"
#include "solvers/nonlinearSolverHybrd.h"
#include "solvers/nonlinearSystem.h"
#include "homotopy_run_support.h"
#include "runtime_test_support.h"
#include "util/list.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"

namespace {

constexpr int kMaxSize = 2;

// The system under test: residual of x (size entries) at the model's state.
typedef void (*SystemResidual)(SIM_DATA* data, THREAD_DATA* td, const double* x, double* res);
SystemResidual gResidual;
int gCalls;
// Set by a test to assert (jump to qrl_jumper, as the default assertion
// handler does) while the hybrid solver runs, or in every evaluation.
bool gAssertInHybrid;
bool gAssertAlways;
// The system's homotopy record: solverData points elsewhere (at the hybrid
// record) only while the hybrid solver runs.
const void* gHomotopyRecord;

void residual(RESIDUAL_USERDATA* user, const double* x, double* res, const int*) {
  ++gCalls;
  const EQ_SYSTEM_NONLINEAR* system = &user->data->simulationInfo->nonlinearSystems[0];
  if (gAssertAlways || (gAssertInHybrid && system->solverData != gHomotopyRecord)) {
    longjmp(*user->threadData->qrl_jumper, 1);
  }
  gResidual(user->data, user->threadData, x, res);
}

void staticData(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_NONLINEAR* system) {
  for (long i = 0; i < system->size; ++i) {
    system->nominalValues[i] = 1.0;
    system->minValues[i] = -1e300;
    system->maxValues[i] = 1e300;
  }
}

struct World : runtime_test::SimulationFixture {
  EQ_SYSTEM_NONLINEAR system;
};

World* makeWorld(int size, SystemResidual f) {
  World* w = runtime_test::newSimulationFixture<World>();
  w->model.numNonlinearSystems = 1;
  w->info.nonlinearMethod = NLS_HOMOTOPY;
  w->info.nlsLinearMethod = NLS_LS_DEFAULT;
  w->info.evalContext = EVAL_CTX_ALGEBRAIC;
  w->info.stepSize = 0.1;
  w->info.nonlinearSystems = &w->system;
  w->callbacks.initHomotopyMode = 1;
  w->system.size = size;
  w->system.eqIndex = 5;
  w->system.jacIndex = -1;
  w->system.residualFn = residual;
  w->system.staticDataFn = staticData;
  gResidual = f;
  gCalls = 0;
  gAssertInHybrid = gAssertAlways = false;
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  runtime_test::reset_log_state();
  EXPECT_EQ(runtime_test::throwsIn(w, [](World* v) { initializeNonlinearSystems(&v->data, &v->td); }), 0);
  gHomotopyRecord = w->system.solverData;
  return w;
}

void destroyWorld(World* w) {
  EXPECT_EQ(runtime_test::throwsIn(w, [](World* v) { freeNonlinearSystems(&v->data, &v->td); }), 0);
  runtime_test::reset_log_state();
  runtime_test::freeSimulationFixture(w);
}

// Runs the driver from start with LOG_NLS_V (and the homotopy streams) on;
// the result and the log.
struct DriverRun {
  int solved;
  std::string log;
};

// The log with every run of blanks made one blank.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  return out;
}

DriverRun runDriver(World* w, const std::vector<double>& start) {
  for (size_t i = 0; i < start.size(); ++i) {
    w->system.xExtrapolated[i] = start[i];
    w->system.xOld[i] = start[i];
    w->system.x[i] = start[i];
  }
  useStream[LOG_NLS] = useStream[LOG_NLS_V] = useStream[LOG_NLS_HOMOTOPY] = 1;
  testing::internal::CaptureStdout();
  jmp_buf outer;
  volatile int solved = -1;
  w->td.errorStage = ERROR_STAGE_NONLINEAR;
  w->td.simulationJumpBuffer = &outer;
  if (setjmp(outer) == 0) solved = solveHomotopy(&w->data, &w->td, 0);
  w->td.simulationJumpBuffer = nullptr;
  DriverRun run{solved, squeezed(testing::internal::GetCapturedStdout())};
  useStream[LOG_NLS] = useStream[LOG_NLS_V] = useStream[LOG_NLS_HOMOTOPY] = 0;
  return run;
}

// The first of the texts that does not follow the ones before it in the
// log (each searched after the previous one), or "" when all do.
std::string missingInOrder(const std::string& log, const std::vector<std::string>& texts) {
  size_t from = 0;
  for (const auto& t : texts) {
    const size_t p = log.find(t, from);
    if (p == std::string::npos) return t;
    from = p + t.size();
  }
  return "";
}

void linearSystem(SIM_DATA*, THREAD_DATA*, const double* x, double* res) { res[0] = x[0] - 3.0; }
void noRealRoot(SIM_DATA*, THREAD_DATA*, const double* x, double* res) { res[0] = x[0] * x[0] + 1.0; }
// x^3 - 2x + 2: Newton and the hybrid solver come to rest at the local
// minimum of |f|; the first Newton homotopy run fails at the fold, the
// second one reaches the root behind it.
void folded(SIM_DATA*, THREAD_DATA*, const double* x, double* res) { res[0] = x[0] * x[0] * x[0] - 2.0 * x[0] + 2.0; }

TEST(SolveDriver, TriesNewtonThenHybridThenTheHomotopiesInOrder) {
  struct Case {
    const char* what;
    SystemResidual f;
    double start;
    int initialPhase;
    int solved;
    std::vector<std::string> inOrder;  // texts that appear in this order
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"Newton solves",
       linearSystem,
       1.0,
       0,
       1,
       {"NEWTON SOLVER STARTED!", "NEWTON SOLVER DID CONVERGE TO A SOLUTION!!!", "SYSTEM SOLVED", "homotopy method: 0"},
       {"using Hybrd solver", "Homotopy run:", "Homotopy solver did not converge!"}},
      {"the second Newton homotopy run solves",
       folded,
       0.0,
       0,
       1,
       {"NEWTON SOLVER STARTED!", "using Hybrd solver", "Homotopy run: 1",
        "STARTING NEWTON HOMOTOPY METHOD; startDirection = 1.0000000000e+00", "Homotopy run: 2",
        "STARTING NEWTON HOMOTOPY METHOD; startDirection = -1.0000000000e+00", "HOMOTOPY ALGORITHM SUCCEEDED",
        "regular initial point!!!", "NEWTON SOLVER DID CONVERGE TO A SOLUTION!!!", "SYSTEM SOLVED",
        "homotopy method: 2"},
       {"STARTING FIXPOINT HOMOTOPY METHOD", "Homotopy solver did not converge!"}},
      {"nothing solves",
       noRealRoot,
       0.5,
       0,
       0,
       {"NEWTON SOLVER STARTED!", "using Hybrd solver", "Error solving nonlinear system 5 at time 0",
        "### No Solution! ###", "Homotopy run: 1", "Homotopy run: 2", "Homotopy run: 3",
        "STARTING FIXPOINT HOMOTOPY METHOD", "Homotopy solver did not converge!"},
       {"SYSTEM SOLVED"}},
      {"nothing solves during initialization: the hybrid solver keeps quiet",
       noRealRoot,
       0.5,
       1,
       0,
       {"NEWTON SOLVER STARTED!", "using Hybrd solver", "### No Solution! ###", "Homotopy run: 3",
        "Homotopy solver did not converge!"},
       {"SYSTEM SOLVED", "Error solving nonlinear system"}},
  };
  for (const Case& c : cases) {
    World* w = makeWorld(1, c.f);
    w->info.initialPhase = (unsigned char)c.initialPhase;
    const DriverRun run = runDriver(w, {c.start});
    EXPECT_EQ(run.solved, c.solved) << c.what;
    EXPECT_EQ(missingInOrder(run.log, c.inOrder), "") << c.what << "\n" << run.log.substr(0, 20000);
    for (const auto& t : c.absent) EXPECT_EQ(run.log.find(t), std::string::npos) << c.what << ": \"" << t << "\"";
    if (c.solved) {
      double res = 1.0;
      c.f(&w->data, &w->td, w->system.x, &res);
      EXPECT_NEAR(res, 0.0, 1e-10) << c.what;
    }
    destroyWorld(w);
  }
}

// ---- the start-point check ----------------------------------------------------

std::vector<std::vector<double>> gPoints;  // every point a residual was evaluated at
bool gThrowAtStart;                        // thrown error at exactly (3, 4)
bool gThrowAlways;

void twoLines(SIM_DATA*, THREAD_DATA* td, const double* x, double* res) {
  gPoints.push_back({x[0], x[1]});
  if (gThrowAlways || (gThrowAtStart && x[0] == 3.0 && x[1] == 4.0)) {
    throwStreamPrint(td, "model error at the start point");
  }
  res[0] = x[0] - 1.0;
  res[1] = x[0] + x[1] - 3.0;
}

TEST(SolveDriver, StartPointCheckVariesTheStartAfterAThrowAndGivesUpAfterThree) {
  struct Case {
    const char* what;
    bool throwAtStart, throwAlways;
    int solved;
    std::vector<std::string> inOrder;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"regular start",
       false,
       false,
       1,
       {"regular initial point!!!", "NEWTON SOLVER STARTED!"},
       {"vary initial guess"}},
      {"a throw at the start: the next try is 1 % further on",
       true,
       false,
       1,
       {"assert handling:\t vary initial guess by +1%.", "regular initial point!!!", "NEWTON SOLVER STARTED!"},
       {"+10%"}},
      {"a throw at every try: three tries, no Newton",
       false,
       true,
       0,
       {"assert handling:\t vary initial guess by +1%.", "assert handling:\t vary initial guess by +10%.",
        "Homotopy solver did not converge!"},
       {"NEWTON SOLVER STARTED!", "regular initial point!!!"}},
  };
  for (const Case& c : cases) {
    World* w = makeWorld(2, twoLines);
    gPoints.clear();
    gThrowAtStart = c.throwAtStart;
    gThrowAlways = c.throwAlways;
    const DriverRun run = runDriver(w, {3.0, 4.0});
    gThrowAtStart = gThrowAlways = false;
    EXPECT_EQ(run.solved, c.solved) << c.what;
    EXPECT_EQ(missingInOrder(run.log, c.inOrder), "") << c.what;
    for (const auto& t : c.absent) EXPECT_EQ(run.log.find(t), std::string::npos) << c.what << ": \"" << t << "\"";
    ASSERT_GE(gPoints.size(), 1u);
    EXPECT_EQ(gPoints[0], (std::vector<double>{3.0, 4.0})) << c.what;
    if (c.throwAtStart) {
      // x0[i] = start[i] + 0.01 i scaling[i] / n: the first variable keeps
      // its start, the second moves by 1 % of its scaling (4) over n = 2.
      ASSERT_GE(gPoints.size(), 2u);
      EXPECT_EQ(gPoints[1], (std::vector<double>{3.0, 4.0 + (1.0 * 4.0 / 2.0) * 0.01})) << c.what;
    }
    if (c.throwAlways) {
      // One residual per try, each from the start values, not from the try before.
      ASSERT_EQ(gPoints.size(), 3u) << c.what;
      EXPECT_EQ(gPoints[2], (std::vector<double>{3.0, 4.0 + (1.0 * 4.0 / 2.0) * 0.1})) << c.what;
    }
    if (c.solved) {
      EXPECT_NEAR(w->system.x[0], 1.0, 1e-12) << c.what;
      EXPECT_NEAR(w->system.x[1], 2.0, 1e-12) << c.what;
    }
    destroyWorld(w);
  }
}

// x^2 - 4, flat around 0.
void squareMinusFour(SIM_DATA*, THREAD_DATA*, const double* x, double* res) {
  res[0] = std::fabs(x[0]) < 1e-3 ? -4.0 : x[0] * x[0] - 4.0;
}

// At x = 0 the Jacobian vanishes: all three tries are singular (the first
// variable never moves), and the solve goes on from there. What it does
// must not depend on what an earlier call left in the record.
TEST(SolveDriver, SingularStartGivesAFreshFirstNewtonStep) {
  struct Outcome {
    int solved;
    int calls;
    double x;
    std::string log;
  };
  Outcome outcomes[2];
  const double leftOver[2] = {0.0, 123.0};
  for (int k = 0; k < 2; ++k) {
    World* w = makeWorld(1, squareMinusFour);
    HOMOTOPY_SOLVER_DATA* record = static_cast<HOMOTOPY_SOLVER_DATA*>(w->system.solverData);
    record->tangent[0] = leftOver[k];
    gCalls = 0;
    const DriverRun run = runDriver(w, {0.0});
    outcomes[k] = Outcome{run.solved, gCalls, w->system.x[0], run.log};
    destroyWorld(w);
  }
  EXPECT_NE(outcomes[0].log.find("Matrix singular!"), std::string::npos);
  EXPECT_EQ(outcomes[0].log.find("regular initial point!!!"), std::string::npos);
  EXPECT_EQ(outcomes[0].solved, 1);
  EXPECT_NEAR(std::fabs(outcomes[0].x), 2.0, 1e-10);
  EXPECT_EQ(outcomes[1].solved, outcomes[0].solved);
  EXPECT_EQ(outcomes[1].calls, outcomes[0].calls) << "the first step came from the record, not from the point";
  EXPECT_EQ(outcomes[1].x, outcomes[0].x);
}

// ---- the fixpoint homotopy ----------------------------------------------------

void offsetLine(SIM_DATA*, THREAD_DATA*, const double* x, double* res) { res[0] = x[0] - 230.0; }

// The record as the driver fills it for its third run, the fixpoint
// homotopy, from x0 with the driver's scaling max(nominal, |x0|).
HOMOTOPY_SOLVER_DATA* prepareFixpointRun(World* w, double start) {
  HOMOTOPY_SOLVER_DATA* s =
      runtime_test::prepareLocalHomotopyRun(&w->data, &w->td, start, std::fabs(start) > 1.0 ? std::fabs(start) : 1.0);
  s->h_function = wrapper_fvec_homotopy_fixpoint;
  s->hJac_dh = wrapper_fvec_homotopy_fixpoint_der;
  s->startDirection = 1.0;
  return s;
}

// h = lambda F(x) + (1 - lambda)(x - x0): its Jacobian comes, like every
// Jacobian of the solver, with column j multiplied by the scaling of
// variable j, the (1 - lambda) part included.
TEST(FixpointHomotopy, JacobianIsScaledLikeTheSystemsJacobian) {
  World* w = makeWorld(1, offsetLine);
  HOMOTOPY_SOLVER_DATA* s = prepareFixpointRun(w, 229.0);
  double y[2] = {229.5, 0.25};
  double h[1] = {0.0};
  double hJac[2] = {0.0, 0.0};
  ASSERT_EQ(runtime_test::throwsIn(&w->td,
                                   [s, &y, &h, &hJac] {
                                     wrapper_fvec_homotopy_fixpoint(s, y, h);
                                     wrapper_fvec_homotopy_fixpoint_der(s, y, hJac);
                                   }),
            0);
  EXPECT_DOUBLE_EQ(h[0], 0.25 * (229.5 - 230.0) + 0.75 * (229.5 - 229.0));
  // d h / d x = lambda F' + (1 - lambda) = 1, times the scaling 229.
  EXPECT_NEAR(hJac[0], 229.0, 1e-6);  // forward differences
  // d h / d lambda = F(x) - (x - x0).
  EXPECT_DOUBLE_EQ(hJac[1], (229.5 - 230.0) - (229.5 - 229.0));
  destroyWorld(w);
}

// The fixpoint run follows its path to the root also at the scale of a
// low-voltage network, where the variables are some hundred volts.
TEST(FixpointHomotopy, RunReachesTheRootAtTheScaleOfTheNetworkVoltages) {
  for (double start : {229.0, 0.5, -400.0}) {
    World* w = makeWorld(1, offsetLine);
    HOMOTOPY_SOLVER_DATA* s = prepareFixpointRun(w, start);
    useStream[LOG_NLS_HOMOTOPY] = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(runtime_test::throwsIn(&w->td, [s] { homotopyAlgorithm(s, s->x); }), 0);
    const std::string log = testing::internal::GetCapturedStdout();
    useStream[LOG_NLS_HOMOTOPY] = 0;
    EXPECT_EQ(s->info, 1) << "from " << start << "\n" << log.substr(0, 4000);
    EXPECT_NEAR(s->x[0], 230.0, 1e-9) << "from " << start;
    EXPECT_NE(log.find("HOMOTOPY ALGORITHM SUCCEEDED"), std::string::npos);
    destroyWorld(w);
  }
}

// ---- the hybrid solver ---------------------------------------------------------

// Runs the hybrid solver as the driver does: solverData at the hybrid
// record for the call, the start in xExtrapolated.
DriverRun runHybrid(World* w, const std::vector<double>& start, const std::vector<double>& nominal) {
  HOMOTOPY_SOLVER_DATA* homotopy = static_cast<HOMOTOPY_SOLVER_DATA*>(w->system.solverData);
  for (size_t i = 0; i < start.size(); ++i) {
    w->system.xExtrapolated[i] = w->system.xOld[i] = w->system.x[i] = start[i];
    w->system.nominalValues[i] = nominal[i];
  }
  useStream[LOG_NLS] = useStream[LOG_NLS_V] = 1;
  testing::internal::CaptureStdout();
  jmp_buf outer;
  volatile int solved = -1;
  w->td.errorStage = ERROR_STAGE_NONLINEAR;
  w->td.simulationJumpBuffer = &outer;
  w->system.solverData = homotopy->hybridData;
  if (setjmp(outer) == 0) solved = solveHybrd(&w->data, &w->td, 0);
  w->system.solverData = homotopy;
  w->td.simulationJumpBuffer = nullptr;
  DriverRun run{solved, squeezed(testing::internal::GetCapturedStdout())};
  useStream[LOG_NLS] = useStream[LOG_NLS_V] = 0;
  return run;
}

// f = (1e13 x1, x0^2 + 1) has no solution; |f| is least at (0, 0), where
// the second residual is 1. Scaled by the largest entry of a Jacobian
// column it looks like 1e-13; against its own row (2 x0 = 0) it is plain.
void unsolvableSteep(SIM_DATA*, THREAD_DATA*, const double* x, double* res) {
  res[0] = 1e13 * x[1];
  res[1] = x[0] * x[0] + 1.0;
}

TEST(HybridSolver, AcceptsOnlyPointsWhoseResidualsAreSmallAgainstTheirOwnRows) {
  World* w = makeWorld(2, unsolvableSteep);
  const DriverRun run = runHybrid(w, {0.0, 1e-3}, {1.0, 1.0});
  EXPECT_EQ(run.solved, 0);
  EXPECT_EQ(run.log.find("solution for NLS"), std::string::npos);
  EXPECT_NE(run.log.find("### No Solution! ###"), std::string::npos);
  destroyWorld(w);

  // The driver does not call it solved either.
  w = makeWorld(2, unsolvableSteep);
  const DriverRun driver = runDriver(w, {0.0, 1e-3});
  EXPECT_EQ(driver.solved, 0);
  EXPECT_EQ(driver.log.find("SYSTEM SOLVED"), std::string::npos);
  destroyWorld(w);
}

// The second residual is 1 wherever x0 <= 0 and infinite beyond, so its
// row of a difference Jacobian holds an infinite entry. Divided by that,
// the residual of 1 would look like 0.
void unsolvableWithInfiniteSlope(SIM_DATA*, THREAD_DATA*, const double* x, double* res) {
  res[0] = x[1];
  res[1] = 1.0 + (x[0] > 0.0 ? INFINITY : 0.0);
}

TEST(HybridSolver, AnInfiniteJacobianEntryDoesNotScaleAResidualAway) {
  World* w = makeWorld(2, unsolvableWithInfiniteSlope);
  const DriverRun run = runHybrid(w, {0.0, 0.0}, {1.0, 1.0});
  EXPECT_EQ(run.solved, 0);
  EXPECT_EQ(run.log.find("solution for NLS"), std::string::npos);
  destroyWorld(w);
}

void shiftedLine(SIM_DATA*, THREAD_DATA*, const double* x, double* res) { res[0] = 2.0 * x[0] - 3.0; }

// Solvable systems: a variable at 0 with nominal 0 is scaled by 1 (not
// divided by 0), so the first run solves without a restart.
TEST(HybridSolver, VariableAtZeroWithNominalZeroIsSolvedByTheFirstRun) {
  World* w = makeWorld(1, shiftedLine);
  const DriverRun run = runHybrid(w, {0.0}, {0.0});
  EXPECT_EQ(run.solved, 1);
  EXPECT_NEAR(w->system.x[0], 1.5, 1e-12);
  EXPECT_EQ(run.log.find("iteration making no progress"), std::string::npos) << run.log.substr(0, 3000);
  destroyWorld(w);
}

// What a jump out of the hybrid run leaves behind: the system's solverData
// back at its homotopy record (which the release frees as one), the hybrid
// record's step bound and mode as every exit leaves them, no log group left
// open, the caller's jump targets; and the next solve of the same system
// works as ever. Frees the world.
void expectHybridRunLeftNothingBehind(World* w, const HOMOTOPY_SOLVER_DATA* homotopy, double factor, int levelsBefore,
                                      jmp_buf* callerQrl, jmp_buf* callerSimulation) {
  EXPECT_EQ(w->system.solverData, homotopy);
  EXPECT_EQ(homotopy->hybridData->factor, factor);
  EXPECT_EQ(homotopy->hybridData->mode, 1);
  EXPECT_EQ(level[LOG_NLS] + level[LOG_NLS_V] + level[LOG_NLS_EXTRAPOLATE], levelsBefore);
  EXPECT_EQ(w->td.qrl_jumper, callerQrl);
  EXPECT_EQ(w->td.simulationJumpBuffer, callerSimulation);
  EXPECT_EQ(w->info.inNonlinearSolve, 0);
  w->td.qrl_jumper = nullptr;
  w->td.simulationJumpBuffer = nullptr;
  // The next solve of the same system works as ever.
  w->system.xOld[0] = 2.0;
  gResidual = shiftedLine;
  EXPECT_EQ(runtime_test::throwsIn(w, [](World* v) { EXPECT_EQ(solve_nonlinear_system(&v->data, &v->td, 0), 0); }), 0);
  EXPECT_NEAR(w->system.x[0], 1.5, 1e-12);
  destroyWorld(w);
}

// A model assertion inside the hybrid run ends the host's call: it reaches
// the caller's recovery point with the system's solverData back at its
// homotopy record (which the release frees as one), the hybrid record's
// step bound and mode as every exit leaves them, no log group left open.
TEST(HybridSolver, AssertionInsideTheHybridRunRestoresTheSystemOnItsWay) {
  World* w = makeWorld(1, noRealRoot);
  HOMOTOPY_SOLVER_DATA* homotopy = static_cast<HOMOTOPY_SOLVER_DATA*>(w->system.solverData);
  const double factor = homotopy->hybridData->factor;
  w->system.xOld[0] = 0.5;
  w->info.inDiscreteEval = 0;
  useStream[LOG_NLS] = useStream[LOG_NLS_V] = 1;
  const int levelsBefore = level[LOG_NLS] + level[LOG_NLS_V] + level[LOG_NLS_EXTRAPOLATE];
  testing::internal::CaptureStdout();
  jmp_buf callerQrl, callerSimulation;
  w->td.qrl_jumper = &callerQrl;
  w->td.simulationJumpBuffer = &callerSimulation;
  w->td.errorStage = ERROR_STAGE_SIMULATION;
  gAssertInHybrid = true;
  volatile bool reachedCaller = false;
  if (setjmp(callerQrl) == 0) {
    solve_nonlinear_system(&w->data, &w->td, 0);
  } else {
    reachedCaller = true;
  }
  gAssertInHybrid = false;
  const std::string log = testing::internal::GetCapturedStdout();
  useStream[LOG_NLS] = useStream[LOG_NLS_V] = 0;
  EXPECT_TRUE(reachedCaller);
  EXPECT_NE(log.find("using Hybrd solver"), std::string::npos) << "the assertion came from the hybrid run";
  expectHybridRunLeftNothingBehind(w, homotopy, factor, levelsBefore, &callerQrl, &callerSimulation);
}

}  // namespace

// The runtime's reallocations come here (the unit tests link with
// --wrap=realloc); the one a test names by size and by its count among
// those of that size fails.
extern "C" void* __real_realloc(void* block, size_t size);
static size_t gFailingReallocSize = 0;
static int gFailingReallocCount = 0;
static int gReallocsOfThatSize = 0;
extern "C" void* __wrap_realloc(void* block, size_t size) {
  if (gFailingReallocSize != 0 && size == gFailingReallocSize && ++gReallocsOfThatSize == gFailingReallocCount) {
    return nullptr;
  }
  return __real_realloc(block, size);
}

namespace {

// An error thrown inside the hybrid run outside its guarded model calls
// (out of memory while its relations buffer grows) ends the solve as a
// failed one, with the system's solverData back at its homotopy record, the
// hybrid record's step bound and mode as every exit leaves them, and the
// jump targets back: the release then frees the right record.
TEST(HybridSolver, AnErrorThrownInsideTheHybridRunRestoresTheSystemOnItsWay) {
  World* w = makeWorld(1, noRealRoot);
  HOMOTOPY_SOLVER_DATA* homotopy = static_cast<HOMOTOPY_SOLVER_DATA*>(w->system.solverData);
  const double factor = homotopy->hybridData->factor;
  w->system.xOld[0] = 0.5;
  w->info.inDiscreteEval = 0;
  const size_t relations = 4099;  // a size nothing else asks for
  w->model.numRelations = (int)relations;
  // The driver grows its own buffer of one byte per relation first; the
  // hybrid run's is the second.
  gFailingReallocSize = relations;
  gFailingReallocCount = 2;
  gReallocsOfThatSize = 0;
  useStream[LOG_NLS] = useStream[LOG_NLS_V] = 1;
  const int levelsBefore = level[LOG_NLS] + level[LOG_NLS_V] + level[LOG_NLS_EXTRAPOLATE];
  testing::internal::CaptureStdout();
  jmp_buf callerQrl, callerSimulation;
  w->td.qrl_jumper = &callerQrl;
  w->td.simulationJumpBuffer = &callerSimulation;
  w->td.errorStage = ERROR_STAGE_SIMULATION;
  volatile int result = -1;
  volatile bool jumpedPastTheFrame = false;
  if (setjmp(callerQrl) == 0 && setjmp(callerSimulation) == 0) {
    result = solve_nonlinear_system(&w->data, &w->td, 0);
  } else {
    jumpedPastTheFrame = true;
  }
  gFailingReallocSize = 0;
  w->model.numRelations = 0;
  testing::internal::GetCapturedStdout();
  useStream[LOG_NLS] = useStream[LOG_NLS_V] = 0;
  EXPECT_EQ(gReallocsOfThatSize, 2);
  EXPECT_FALSE(jumpedPastTheFrame) << "the solve frame takes a thrown error for a failed solve";
  EXPECT_NE(result, 0);
  expectHybridRunLeftNothingBehind(w, homotopy, factor, levelsBefore, &callerQrl, &callerSimulation);
}

// ---- the solve frame ------------------------------------------------------------

// x - 1 at every lambda short of 1, no real root at lambda 1 (so the plain
// try fails and the equidistant homotopy runs); having been solved at
// lambda 1/3 it makes the next solver run throw, as an unknown method does.
void failsAfterAThirdOfThePath(SIM_DATA* data, THREAD_DATA*, const double* x, double* res) {
  const double lambda = data->simulationInfo->homotopyLambda;
  res[0] = lambda == 1.0 ? x[0] * x[0] + 1.0 : x[0] - 1.0;
  if (lambda > 0.3 && lambda < 0.4) data->simulationInfo->nonlinearMethod = NLS_KINSOL;
}

TEST(SolveFrame, AnErrorAfterASuccessfulRunIsAFailedSolve) {
  World* w = makeWorld(1, failsAfterAThirdOfThePath);
  w->info.initialPhase = 1;
  w->system.hasHomotopy = 1;
  w->callbacks.initHomotopyMode = 0;
  w->system.xOld[0] = 0.0;
  w->points[0].time = 0.25;
  w->system.lastSuccessTime = 0.0;
  int result = -1;
  EXPECT_EQ(runtime_test::throwsIn(&w->td, [w, &result] { result = solve_nonlinear_system(&w->data, &w->td, 0); }), 0);
  EXPECT_STREQ(w->td.lastErrorMessage, "unrecognized nonlinear solver");
  EXPECT_EQ(result, 1) << "not solved";
  EXPECT_EQ(w->system.status, 0);
  EXPECT_EQ(listLen(w->system.guessList[0]), 0) << "nothing stored";
  EXPECT_EQ(w->system.lastSuccessTime, 0.0);
  w->info.nonlinearMethod = NLS_HOMOTOPY;
  w->info.initialPhase = 0;
  destroyWorld(w);
}

// An assertion in the evaluation before the solve (in a discrete
// evaluation) ends the host's call; the frame is left as if never entered.
TEST(SolveFrame, AssertionInTheDiscretePreEvaluationLeavesNoFrameBehind) {
  World* w = makeWorld(1, linearSystem);
  w->info.inDiscreteEval = 1;
  w->info.divisionGuard = 0;
  w->info.inNonlinearSolve = 0;
  useStream[LOG_NLS] = useStream[LOG_NLS_EXTRAPOLATE] = 1;
  const int levelsBefore = level[LOG_NLS] + level[LOG_NLS_EXTRAPOLATE];
  testing::internal::CaptureStdout();
  jmp_buf callerQrl, callerSimulation;
  w->td.qrl_jumper = &callerQrl;
  w->td.simulationJumpBuffer = &callerSimulation;
  gAssertAlways = true;
  volatile bool reachedCaller = false;
  if (setjmp(callerQrl) == 0) {
    solve_nonlinear_system(&w->data, &w->td, 0);
  } else {
    reachedCaller = true;
  }
  gAssertAlways = false;
  testing::internal::GetCapturedStdout();
  useStream[LOG_NLS] = useStream[LOG_NLS_EXTRAPOLATE] = 0;
  EXPECT_TRUE(reachedCaller);
  EXPECT_EQ(gCalls, 1) << "the pre-evaluation was the only evaluation";
  EXPECT_EQ(w->td.simulationJumpBuffer, &callerSimulation);
  EXPECT_EQ(w->td.qrl_jumper, &callerQrl);
  EXPECT_EQ(w->info.divisionGuard, 0);
  EXPECT_EQ(w->info.inNonlinearSolve, 0);
  EXPECT_EQ(level[LOG_NLS] + level[LOG_NLS_EXTRAPOLATE], levelsBefore);
  w->td.qrl_jumper = nullptr;
  w->td.simulationJumpBuffer = nullptr;
  w->info.inDiscreteEval = 0;
  destroyWorld(w);
}

// A host that evaluates every time point once (Model Exchange) makes the
// frame store one solution per point: the history stays bounded, and the
// start vector is still the extrapolation from the two newest solutions.
TEST(SolveFrame, HistoryStaysBoundedWhenEveryTimePointIsSolvedOnce) {
  World* w = makeWorld(1, linearSystem);
  w->info.stepSize = 1.0;
  int longest = 0;
  for (int k = 0; k < 300; ++k) {
    w->points[0].time = 0.01 * k;
    w->system.xOld[0] = 0.0;
    EXPECT_EQ(runtime_test::throwsIn(w, [](World* v) { EXPECT_EQ(solve_nonlinear_system(&v->data, &v->td, 0), 0); }),
              0);
    longest = std::max(longest, listLen(w->system.guessList[0]));
  }
  EXPECT_LE(longest, 10);
  EXPECT_EQ(w->system.lastSuccessTime, 0.01 * 299);
  destroyWorld(w);
}

// With the orthogonal corrector the fixpoint path of x^3 - 2x + 2 passes
// lambda = 1 by far; a point accepted there solves the homotopy at that
// lambda, not the system. A run reports success only at a root, corrected
// at lambda = 1.
TEST(FixpointHomotopy, RunPastLambdaOneSucceedsOnlyAtARoot) {
  struct Case {
    double start;
    double tauStart;
  };
  const double savedTau = homTauStart;
  const int savedStrategy = homBacktraceStrategy;
  int passed = 0, solved = 0;
  for (const Case c : {Case{-5.0, 1.0}, Case{-4.63, 1.0}, Case{2.03, 1.0}}) {
    homBacktraceStrategy = HOM_BACK_STRAT_ORTHOGONAL;  // the work arrays are sized at set-up
    homTauStart = c.tauStart;
    World* w = makeWorld(1, folded);
    HOMOTOPY_SOLVER_DATA* s = prepareFixpointRun(w, c.start);
    useStream[LOG_NLS_HOMOTOPY] = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(runtime_test::throwsIn(&w->td, [s] { homotopyAlgorithm(s, s->x); }), 0);
    const std::string log = testing::internal::GetCapturedStdout();
    useStream[LOG_NLS_HOMOTOPY] = 0;
    homBacktraceStrategy = savedStrategy;
    homTauStart = savedTau;
    if (log.find("lambda passed 1") != std::string::npos) ++passed;
    if (s->info == 1) {
      ++solved;
      double res = 1.0;
      folded(&w->data, &w->td, s->x, &res);
      EXPECT_NEAR(res, 0.0, 1e-10) << "a success from " << c.start << " at x = " << s->x[0];
    } else {
      EXPECT_EQ(s->x[0], c.start) << "a failed run leaves the start point";
    }
    destroyWorld(w);
  }
  EXPECT_EQ(passed, 3) << "every run passed lambda = 1";
  EXPECT_GE(solved, 1);
}

}  // namespace

// Homotopy path following: the Newton homotopy across a fold that stalls
// the damped Newton method, the failure exits, and the path run of the
// initialization with its CSV export.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSolverHomotopy.h"
#include "solvers/nonlinearSystem.h"
#include "homotopy_run_support.h"
#include "runtime_test_support.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"

namespace {

constexpr int kEqIndex = 3;

// The real root of x^3 - 2x + 2.
double foldRoot() {
  double x = -1.8;
  for (int k = 0; k < 60; ++k) {
    x -= (x * x * x - 2.0 * x + 2.0) / (3.0 * x * x - 2.0);
  }
  return x;
}

// x^3 - 2x + 2: |f| has a local minimum 0.91 at x = sqrt(2/3), where
// Newton from 0 comes to rest; the root lies at -1.77 behind the fold of
// the Newton homotopy x^3 - 2x + 2 lambda at lambda = -0.54.
void foldResidual(RESIDUAL_USERDATA*, const double* x, double* res, const int*) {
  res[0] = x[0] * x[0] * x[0] - 2.0 * x[0] + 2.0;
}

// A model carrying its own homotopy over (x, lambda):
// lambda (x^2 - 4) + (1 - lambda)(x - 1), from x = 1 at lambda = 0 to
// x = 2 at lambda = 1; for lambda < 0 the path runs off below -1.
void pathResidual(RESIDUAL_USERDATA*, const double* y, double* res, const int*) {
  const double x = y[0];
  const double lambda = y[1];
  res[0] = lambda * (x * x - 4.0) + (1.0 - lambda) * (x - 1.0);
}

void staticData(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_NONLINEAR* system) {
  for (long i = 0; i < system->size; ++i) {
    system->nominalValues[i] = 1.0;
    system->minValues[i] = -1e10;
    system->maxValues[i] = 1e10;
  }
}

char gNameX[] = "x";
char gNameLambda[] = "lambda";
char* gDefines[] = {gNameX, gNameLambda};

struct World : runtime_test::SimulationFixture {
  EQUATION_ENTRY equations[kEqIndex + 1];
  EQ_SYSTEM_NONLINEAR system;
};

// One system without analytic Jacobian (forward differences). pathRun:
// the model's own homotopy, its last variable being lambda.
World* makeWorld(bool pathRun, const char* fileStem = "PathModel", int homotopyMode = 3) {
  World* w = runtime_test::newSimulationFixture<World>();
  w->model.numNonlinearSystems = 1;
  w->model.fileStem = fileStem;
  w->model.modelInfo.numEquations = kEqIndex;
  w->model.modelInfo.equationInfo = w->equations;
  w->equations[kEqIndex].eqIndex = kEqIndex;
  w->equations[kEqIndex].numDefines = pathRun ? 2 : 1;
  w->equations[kEqIndex].defines = gDefines;
  w->info.nonlinearMethod = NLS_HOMOTOPY;
  w->info.nlsLinearMethod = NLS_LS_DEFAULT;
  w->info.nonlinearSystems = &w->system;
  w->callbacks.initHomotopyMode = homotopyMode;
  w->system.size = pathRun ? 2 : 1;
  w->system.hasHomotopy = pathRun ? 1 : 0;
  w->system.eqIndex = kEqIndex;
  w->system.jacIndex = -1;
  w->system.residualFn = pathRun ? pathResidual : foldResidual;
  w->system.staticDataFn = staticData;
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_NONLINEAR);
  return w;
}

HOMOTOPY_SOLVER_DATA* solverOf(World* w) { return (HOMOTOPY_SOLVER_DATA*)w->system.solverData; }

// Runs action(w) with a recovery point; false when something threw.
bool guarded(World* w, void (*action)(World*)) { return runtime_test::throwsIn(w, action) == 0; }

void setUp(World* w) { initializeNonlinearSystems(&w->data, &w->td); }

void release(World* w) {
  (void)guarded(w, [](World* v) { freeNonlinearSystems(&v->data, &v->td); });
  runtime_test::freeSimulationFixture(w);
}

int gSolveResult;

void runSolve(World* w) { gSolveResult = solveHomotopy(&w->data, &w->td, 0); }

// The record filled as the driver fills it for a Newton homotopy run from
// start.
void prepareNewtonHomotopyRun(World* w, double start, double direction) {
  HOMOTOPY_SOLVER_DATA* s = runtime_test::prepareLocalHomotopyRun(&w->data, &w->td, start, 1.0);
  wrapper_fvec(s, s->x0, s->fvecAtStart);
  s->h_function = wrapper_fvec_homotopy_newton;
  s->hJac_dh = wrapper_fvec_homotopy_newton_der;
  s->startDirection = direction;
}

int levelSum() {
  return level[LOG_NLS_V] + level[LOG_NLS_HOMOTOPY] + level[LOG_NLS_JAC] + level[LOG_INIT_HOMOTOPY] + level[LOG_ASSERT];
}

// Streams switched on for one test and back to their switches at its end.
struct Streams {
  std::vector<int> on;
  std::vector<int> before;
  explicit Streams(std::vector<int> streams) : on(std::move(streams)) {
    for (int s : on) {
      before.push_back(useStream[s]);
      useStream[s] = 1;
    }
  }
  ~Streams() {
    for (size_t k = 0; k < on.size(); ++k) {
      useStream[on[k]] = before[k];
    }
  }
};

void runHomotopy(World* w) { homotopyAlgorithm(solverOf(w), solverOf(w)->x); }

TEST(HomotopyPath, NewtonHomotopyCrossesTheFoldToTheRoot) {
  for (int strategy : {HOM_BACK_STRAT_FIX, HOM_BACK_STRAT_ORTHOGONAL}) {
    SCOPED_TRACE(strategy);
    // The orthogonal corrector needs the work arrays sized for it.
    homBacktraceStrategy = strategy;
    World* w = makeWorld(false);
    const bool setUpDone = guarded(w, setUp);
    homBacktraceStrategy = HOM_BACK_STRAT_FIX;
    ASSERT_TRUE(setUpDone);
    homBacktraceStrategy = strategy;
    prepareNewtonHomotopyRun(w, 0.0, -1.0);
    Streams streams({LOG_NLS_HOMOTOPY, LOG_NLS_V, LOG_NLS_JAC});
    const int before = levelSum();
    testing::internal::CaptureStdout();
    const bool returned = guarded(w, runHomotopy);
    const std::string out = testing::internal::GetCapturedStdout();
    homBacktraceStrategy = HOM_BACK_STRAT_FIX;
    HOMOTOPY_SOLVER_DATA* s = solverOf(w);
    ASSERT_TRUE(returned) << w->td.lastErrorMessage;
    EXPECT_NE(out.find(strategy == HOM_BACK_STRAT_FIX ? "Using backtrace strategy with one fixed coordinate!"
                                                      : "Using backtrace strategy orthogonal to the tangent vector!"),
              std::string::npos);
    EXPECT_EQ(s->info, 1);
    EXPECT_EQ(s->y0[1], 1.0);  // the last step lands on lambda = 1 and keeps it
    EXPECT_NEAR(s->x[0], foldRoot(), 1e-9);
    // On the way lambda went below 0 (the fold) before it came back up.
    EXPECT_NE(out.find("homotopy parameter lambda = -0.5"), std::string::npos);
    EXPECT_NE(out.find("Force '-homBacktraceStrategy=fix' and fix lambda, because this is the last step!"),
              std::string::npos);
    EXPECT_NE(out.find("HOMOTOPY ALGORITHM SUCCEEDED"), std::string::npos);
    EXPECT_EQ(levelSum(), before);
    EXPECT_EQ(w->td.simulationJumpBuffer, nullptr);
    release(w);
  }
}

struct FailureCase {
  const char* name;
  double direction;
  int maxLambdaSteps;
  int maxNewtonSteps;
  const char* message;
};

TEST(HomotopyPath, FailedRunsReportTheirExitAndKeepTheStartPoint) {
  const FailureCase cases[] = {
      // Along +1 the path turns back at the fold and runs below lambda = -1.
      {"lambda below -1", 1.0, 0, 20, "Homotopy algorithm did not converge: lambda = "},
      {"step limit", -1.0, 2, 20, "Homotopy algorithm did not converge: numSteps =  2"},
      // No corrector iteration: the predictor point stays, the bend is 0.
      {"increment zero", -1.0, 0, 0, "INCREMENT ZERO: Homotopy algorithm did not converge"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    World* w = makeWorld(false);
    ASSERT_TRUE(guarded(w, setUp));
    prepareNewtonHomotopyRun(w, 0.0, c.direction);
    homMaxLambdaSteps = c.maxLambdaSteps;
    homMaxNewtonSteps = c.maxNewtonSteps;
    Streams streams({LOG_NLS_HOMOTOPY});
    const int before = levelSum();
    testing::internal::CaptureStdout();
    const bool returned = guarded(w, runHomotopy);
    const std::string out = testing::internal::GetCapturedStdout();
    homMaxLambdaSteps = 0;
    homMaxNewtonSteps = 20;
    HOMOTOPY_SOLVER_DATA* s = solverOf(w);
    ASSERT_TRUE(returned) << w->td.lastErrorMessage;
    EXPECT_EQ(s->info, -1);
    EXPECT_EQ(s->x[0], 0.0);
    EXPECT_NE(out.find(c.message), std::string::npos) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    EXPECT_EQ(out.find("HOMOTOPY ALGORITHM SUCCEEDED"), std::string::npos);
    EXPECT_EQ(levelSum(), before);
    release(w);
  }
}

// A straight path x = 2 lambda whose residual is not a number at the first
// predictor point (and wherever a coordinate is not a number): the
// corrector runs into NaN, so the bend is not a number either. That is a
// step too big, not a vanishing increment: the step shrinks and the run
// goes on to lambda = 1.
int gNanCalls;

int nanOnceResidual(HOMOTOPY_SOLVER_DATA*, double* y, double* h) {
  ++gNanCalls;
  h[0] = (gNanCalls == 2 || std::isnan(y[0]) || std::isnan(y[1])) ? NAN : y[0] - 2.0 * y[1];
  return 0;
}

int straightJacobian(HOMOTOPY_SOLVER_DATA*, double*, double* hJac) {
  hJac[0] = 1.0;
  hJac[1] = -2.0;
  return 0;
}

TEST(HomotopyPath, NotANumberBendShrinksTheStepInsteadOfEndingTheRun) {
  World* w = makeWorld(false);
  ASSERT_TRUE(guarded(w, setUp));
  prepareNewtonHomotopyRun(w, 0.0, 1.0);
  HOMOTOPY_SOLVER_DATA* s = solverOf(w);
  s->h_function = nanOnceResidual;
  s->hJac_dh = straightJacobian;
  gNanCalls = 0;
  Streams streams({LOG_NLS_HOMOTOPY});
  testing::internal::CaptureStdout();
  const bool returned = guarded(w, runHomotopy);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(returned) << w->td.lastErrorMessage;
  EXPECT_EQ(out.find("INCREMENT ZERO"), std::string::npos);
  EXPECT_NE(out.find("The relation between the vector length of corrector step and predictor step is too big:"),
            std::string::npos);
  EXPECT_EQ(s->info, 1);
  EXPECT_NEAR(s->x[0], 2.0, 1e-9);
  release(w);
}

// Newton and the hybrid solver stall at the local minimum of |f|; the
// first Newton homotopy run (+1) fails at the fold, the second (-1) reaches
// lambda = 1 and Newton finishes from there.
TEST(HomotopyPath, DriverSolvesAFoldedSystemThroughTheSecondHomotopyRun) {
  World* w = makeWorld(false);
  ASSERT_TRUE(guarded(w, setUp));
  w->system.xExtrapolated[0] = 0.0;
  Streams streams({LOG_NLS_V, LOG_NLS_HOMOTOPY});
  testing::internal::CaptureStdout();
  const bool returned = guarded(w, runSolve);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(returned) << w->td.lastErrorMessage;
  EXPECT_EQ(gSolveResult, 1);
  EXPECT_NEAR(w->system.x[0], foldRoot(), 1e-10);
  EXPECT_NE(out.find("Homotopy run:  2"), std::string::npos);
  EXPECT_NE(out.find("Homotopy algorithm did not converge: lambda = "), std::string::npos);
  EXPECT_NE(out.find(std::string("homotopy method:          ") + " 2"), std::string::npos);
  EXPECT_EQ(w->system.residualCallCount, (unsigned)solverOf(w)->functionCalls);
  release(w);
}

// Scratch directory as the current directory for the CSV export.
struct ScratchDir {
  std::string path;
  std::string previous;
  ScratchDir() {
    char buffer[4096];
    previous = getcwd(buffer, sizeof buffer) ? buffer : ".";
    char pattern[] = "/tmp/homotopy_path_XXXXXX";
    path = mkdtemp(pattern) ? pattern : "";
    if (!path.empty() && chdir(path.c_str()) != 0) {
      path.clear();
    }
  }
  ~ScratchDir() {
    if (chdir(previous.c_str()) != 0) {
      return;
    }
    if (!path.empty()) {
      std::string command = "rm -rf '" + path + "'";
      (void)std::system(command.c_str());
    }
  }
};

std::vector<std::string> readLines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

// A path run from (1, 0): forward it reaches (2, 1); backward it runs off
// below lambda = -1.
void preparePathRun(World* w) {
  w->system.runHomotopyPath = 1;
  w->system.xExtrapolated[0] = 1.0;
  w->system.xExtrapolated[1] = 0.0;
}

void checkPathFile(const std::vector<std::string>& lines, bool reachesOne) {
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "\"sep=,\"");
  EXPECT_EQ(lines[1], "\"lambda\",\"x\"");
  EXPECT_EQ(lines[2], "0.0,1");
  double previousLambda = 0.0;
  for (size_t k = 3; k < lines.size(); ++k) {
    double lambda = 0.0;
    double x = 0.0;
    char tail = 0;
    ASSERT_EQ(sscanf(lines[k].c_str(), "%lf,%lf%c", &lambda, &x, &tail), 2) << lines[k];
    // Every row lies on the path of the model (corrector tolerance 1e-5
    // on the scaled residual).
    EXPECT_NEAR(lambda * (x * x - 4.0) + (1.0 - lambda) * (x - 1.0), 0.0, 1e-4) << lines[k];
    EXPECT_EQ(lambda > previousLambda, reachesOne) << lines[k];
    previousLambda = lambda;
  }
  if (reachesOne) {
    EXPECT_EQ(lines.back().rfind("1,", 0), 0u) << lines.back();
  }
}

TEST(HomotopyPath, PathRunExportsEachAcceptedPointAsCsv) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  World* w = makeWorld(true);
  ASSERT_TRUE(guarded(w, setUp));
  ASSERT_EQ(solverOf(w)->n, 1);
  preparePathRun(w);
  Streams streams({LOG_INIT_HOMOTOPY});
  const int before = levelSum();
  testing::internal::CaptureStdout();
  const bool returned = guarded(w, runSolve);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(returned) << w->td.lastErrorMessage;
  EXPECT_EQ(gSolveResult, 1);
  EXPECT_NEAR(w->system.x[0], 2.0, 1e-10);
  const std::string name = "PathModel_nonlinsys0_adaptive_local_homotopy_pos.csv";
  EXPECT_NE(out.find("The homotopy path will be exported to " + name + "."), std::string::npos);
  const std::vector<std::string> lines = readLines(name);
  checkPathFile(lines, true);
  // One row for the start and one per accepted step.
  EXPECT_EQ((int)lines.size() - 3, w->info.lambdaStepCount);
  std::ostringstream total;
  total << "Total number of lambda steps for this homotopy loop: " << w->info.lambdaStepCount;
  EXPECT_NE(out.find(total.str()), std::string::npos);
  EXPECT_EQ(levelSum(), before);
  release(w);
}

// With the negative start direction the first run fails below lambda = -1
// with the user's warning, the second runs forward; each run writes its own
// file, named after the homotopy mode and the direction.
TEST(HomotopyPath, PathRunInBothDirectionsWritesOneFilePerRun) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  World* w = makeWorld(true, "PathModel", 2);
  ASSERT_TRUE(guarded(w, setUp));
  preparePathRun(w);
  vnk_flag[FLAG_HOM_NEG_START_DIR] = 1;
  Streams streams({LOG_INIT_HOMOTOPY, LOG_ASSERT});
  testing::internal::CaptureStdout();
  const bool returned = guarded(w, runSolve);
  const std::string out = testing::internal::GetCapturedStdout();
  vnk_flag[FLAG_HOM_NEG_START_DIR] = 0;
  ASSERT_TRUE(returned) << w->td.lastErrorMessage;
  EXPECT_EQ(gSolveResult, 1);
  EXPECT_NE(out.find("lambda is smaller than -1: lambda="), std::string::npos) << out;
  EXPECT_NE(out.find("The homotopy algorithm is started again with opposing start direction."), std::string::npos);
  checkPathFile(readLines("PathModel_nonlinsys0_adaptive_global_homotopy_neg.csv"), false);
  checkPathFile(readLines("PathModel_nonlinsys0_adaptive_global_homotopy_pos.csv"), true);
  release(w);
}

TEST(HomotopyPath, OverLongCsvNameIsRefusedNotCut) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  // A name of 255 characters (the longest a directory entry can have here)
  // is written; one of 260 exceeds the limit of a built path and is refused
  // whole, not written under a shortened name.
  const std::string fixed = "_nonlinsys0_adaptive_local_homotopy_pos.csv";
  for (size_t stemLength : {255 - fixed.size(), 260 - fixed.size()}) {
    SCOPED_TRACE(stemLength);
    const std::string stem(stemLength, 's');
    World* w = makeWorld(true, stem.c_str());
    ASSERT_TRUE(guarded(w, setUp));
    preparePathRun(w);
    Streams streams({LOG_INIT_HOMOTOPY});
    testing::internal::CaptureStdout();
    const bool returned = guarded(w, runSolve);
    (void)testing::internal::GetCapturedStdout();
    const std::string name = stem + fixed;
    if (name.size() < 260) {
      EXPECT_TRUE(returned) << w->td.lastErrorMessage;
      EXPECT_EQ(access(name.c_str(), F_OK), 0);
      unlink(name.c_str());
    } else {
      EXPECT_FALSE(returned);
      EXPECT_EQ(std::string(w->td.lastErrorMessage), "Could not write to `" + name + "`.");
      // Nothing was written under a shortened name either.
      EXPECT_EQ(std::system(("test -z \"$(ls -A '" + scratch.path + "')\"").c_str()), 0);
    }
    release(w);
  }
}

}  // namespace

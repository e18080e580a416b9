// Remembered solves of nonlinear systems: a solve is replayed only on a key
// bitwise equal to a remembered one, has the effects of the solve it
// replaces, is never used while the skipped work would have logged or
// during initialization, and only solves ended at the first try are
// remembered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime_test_support.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSolverHomotopy.h"
#include "solvers/nonlinearSystem.h"
#include "solvers/solveMemo.h"
#include "util/list.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"

namespace {

constexpr int kSize = 3;
constexpr int kInputs = 4;

// The system r_i = x_i^2 + c x_i - a_i with the inputs (a_0, a_1, a_2, c),
// which it reads from the "model", where its residual also stores the
// iterate the Jacobian then reads.
double gInputs[kInputs];
double gModel[kSize];
int gResidualCalls;

void residual(RESIDUAL_USERDATA*, const double* x, double* res, const int*) {
  for (int i = 0; i < kSize; ++i) {
    gModel[i] = x[i];
    res[i] = x[i] * x[i] + gInputs[3] * x[i] - gInputs[i];
  }
  ++gResidualCalls;
}

void inputs(SIM_DATA*, double* out) { memcpy(out, gInputs, sizeof gInputs); }

int jacobianInit(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac) {
  jac->numCols = jac->numRows = jac->workSize = kSize;
  jac->seed = (double*)calloc(kSize, sizeof(double));
  jac->result = (double*)calloc(kSize, sizeof(double));
  jac->work = (double*)calloc(kSize, sizeof(double));
  SPARSITY_PATTERN* p = (SPARSITY_PATTERN*)calloc(1, sizeof(SPARSITY_PATTERN));
  p->numNonZeros = kSize;
  p->numColors = 1;
  p->colStart = (uint32_t*)calloc(kSize + 1, sizeof(uint32_t));
  p->rowIndex = (uint32_t*)calloc(kSize, sizeof(uint32_t));
  p->colColor = (uint32_t*)calloc(kSize, sizeof(uint32_t));
  for (uint32_t c = 0; c < kSize; ++c) {
    p->colStart[c + 1] = c + 1;
    p->rowIndex[c] = c;
    p->colColor[c] = 1;
  }
  jac->sparsity = p;
  return 0;
}

int jacobianColumn(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac, JACOBIAN_DATA*) {
  for (int r = 0; r < kSize; ++r) {
    jac->result[r] = jac->seed[r] * (2.0 * gModel[r] + gInputs[3]);
  }
  return 0;
}

void staticData(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_NONLINEAR* system) {
  runtime_test::setUniformAttributes(system->size, system->nominalValues, system->minValues, system->maxValues, 1.0,
                                     -10.0, 10.0);
  system->sparsityReady = 'T';
}

struct World : runtime_test::SimulationFixture {
  JACOBIAN_DATA jacobians[1];
  EQ_SYSTEM_NONLINEAR systems[1];
  double time;
};

World* makeWorld(bool remembering) {
  World* w = runtime_test::newSimulationFixture<World>();
  runtime_test::setNonlinearSolverDefaults(w, 1, w->systems, w->jacobians);
  EQ_SYSTEM_NONLINEAR* s = &w->systems[0];
  s->size = kSize;
  s->eqIndex = 93;
  s->jacIndex = 0;
  s->residualFn = residual;
  s->jacInitFn = jacobianInit;
  s->jacColumnFn = jacobianColumn;
  s->staticDataFn = staticData;
  if (remembering) {
    s->inputsFn = inputs;
    s->numInputs = kInputs;
  }
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  initializeNonlinearSystems(&w->data, &w->td);
  gInputs[0] = 2.0;
  gInputs[1] = 3.0;
  gInputs[2] = 5.0;
  gInputs[3] = 1.0;
  return w;
}

void destroyWorld(World* w) {
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  freeNonlinearSystems(&w->data, &w->td);
  for (JACOBIAN_DATA& j : w->jacobians) {
    free(j.seed);
    free(j.result);
    free(j.work);
  }
  runtime_test::freeSimulationFixture(w);
}

const double kStart[kSize] = {1.5, 1.25, 2.0};
const double kOtherStart[kSize] = {3.0, 0.5, 2.5};

// Output of solves that log is not what these tests look at.
struct QuietStdout {
  int saved;
  QuietStdout() {
    fflush(stdout);
    saved = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    close(devNull);
  }
  ~QuietStdout() {
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

struct Outcome {
  int result;
  int residualCalls;  // made during the solve: 0 for a replay
  double x[kSize];
  unsigned int residualCallCount, iterationCount, jacobianCallCount, callCount;
};

// One solve of the frame from the given start, far enough in time from the
// last one that the history is not consulted: the solver starts from
// xExtrapolated as set here.
Outcome solveFrom(World* w, const double* start) {
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  EQ_SYSTEM_NONLINEAR* s = &w->systems[0];
  w->time += 10.0;
  w->points[0].time = w->time;
  memcpy(s->xOld, start, sizeof(double) * kSize);
  memcpy(s->xExtrapolated, start, sizeof(double) * kSize);
  gResidualCalls = 0;
  Outcome o;
  o.result = solve_nonlinear_system(&w->data, &w->td, 0);
  o.residualCalls = gResidualCalls;
  memcpy(o.x, s->x, sizeof o.x);
  o.residualCallCount = s->residualCallCount;
  o.iterationCount = s->iterationCount;
  o.jacobianCallCount = s->jacobianCallCount;
  o.callCount = s->callCount;
  return o;
}

double oneBitAbove(double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  bits ^= 1;
  memcpy(&v, &bits, sizeof v);
  return v;
}

double nanWithPayload(uint64_t payload) {
  uint64_t bits = 0x7ff8000000000000ull | payload;
  double v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

HOMOTOPY_SOLVER_DATA* solverOf(World* w) { return (HOMOTOPY_SOLVER_DATA*)w->systems[0].solverData; }

// Every value of the key changed in one bit (or -0 for +0, another NaN
// payload, another rounding mode) makes a real solve; changed back, the
// remembered solve is replayed again.
TEST(SolveMemo, ReplaysOnlyOnABitwiseIdenticalKey) {
  struct Case {
    const char* what;
    void (*prepare)(World*, double* start);
    void (*change)(World*, double* start);
  };
  auto none = [](World*, double*) {};
  const Case cases[] = {
      {"start value 0", none, [](World*, double* x) { x[0] = oneBitAbove(x[0]); }},
      {"start value 2", none, [](World*, double* x) { x[2] = oneBitAbove(x[2]); }},
      {"nominal value 1", none,
       [](World* w, double*) { w->systems[0].nominalValues[1] = oneBitAbove(w->systems[0].nominalValues[1]); }},
      {"min value 2", none,
       [](World* w, double*) { w->systems[0].minValues[2] = oneBitAbove(w->systems[0].minValues[2]); }},
      {"max value 0", none,
       [](World* w, double*) { w->systems[0].maxValues[0] = oneBitAbove(w->systems[0].maxValues[0]); }},
      {"NaN payload of max value 1", [](World* w, double*) { w->systems[0].maxValues[1] = nanWithPayload(1); },
       [](World* w, double*) { w->systems[0].maxValues[1] = nanWithPayload(2); }},
      {"input 0", none, [](World*, double*) { gInputs[0] = oneBitAbove(gInputs[0]); }},
      {"input 3", none, [](World*, double*) { gInputs[3] = oneBitAbove(gInputs[3]); }},
      {"input +0 to -0", [](World*, double*) { gInputs[1] = 0.0; }, [](World*, double*) { gInputs[1] = -0.0; }},
      {"Newton x tolerance", none,
       [](World* w, double*) { solverOf(w)->newtonXTolSquared = oneBitAbove(solverOf(w)->newtonXTolSquared); }},
      {"Newton f tolerance", none,
       [](World* w, double*) { solverOf(w)->newtonFTolSquared = oneBitAbove(solverOf(w)->newtonFTolSquared); }},
      {"linear method of the Newton step", none,
       [](World* w, double*) { w->info.nlsLinearMethod = NLS_LS_TOTALPIVOT; }},
      {"numerical Jacobian", none, [](World* w, double*) { w->systems[0].jacIndex = -1; }},
      {"rounding mode", none, [](World*, double*) { fesetround(FE_UPWARD); }},
  };
  for (const Case& c : cases) {
    World* w = makeWorld(true);
    double start[kSize];
    memcpy(start, kStart, sizeof start);
    c.prepare(w, start);
    const Outcome first = solveFrom(w, start);
    const Outcome again = solveFrom(w, start);
    ASSERT_EQ(first.result, 0) << c.what;
    EXPECT_GT(first.residualCalls, 0) << c.what;
    EXPECT_EQ(again.result, 0) << c.what;
    EXPECT_EQ(again.residualCalls, 0) << c.what << ": replayed";
    EXPECT_EQ(memcmp(again.x, first.x, sizeof first.x), 0) << c.what;

    // The change and its solve, then the way back.
    const double savedLambda = w->info.homotopyLambda;
    EQ_SYSTEM_NONLINEAR saved = w->systems[0];
    double nominal[kSize], minimum[kSize], maximum[kSize], inputsBefore[kInputs], startBefore[kSize];
    memcpy(nominal, saved.nominalValues, sizeof nominal);
    memcpy(minimum, saved.minValues, sizeof minimum);
    memcpy(maximum, saved.maxValues, sizeof maximum);
    memcpy(inputsBefore, gInputs, sizeof inputsBefore);
    memcpy(startBefore, start, sizeof startBefore);
    const HOMOTOPY_SOLVER_DATA solverBefore = *solverOf(w);
    const int linearMethod = w->info.nlsLinearMethod;

    c.change(w, start);
    const Outcome changed = solveFrom(w, start);
    fesetround(FE_TONEAREST);
    EXPECT_GT(changed.residualCalls, 0) << c.what << ": a real solve";

    memcpy(saved.nominalValues, nominal, sizeof nominal);
    memcpy(saved.minValues, minimum, sizeof minimum);
    memcpy(saved.maxValues, maximum, sizeof maximum);
    memcpy(gInputs, inputsBefore, sizeof inputsBefore);
    memcpy(start, startBefore, sizeof startBefore);
    solverOf(w)->newtonXTolSquared = solverBefore.newtonXTolSquared;
    solverOf(w)->newtonFTolSquared = solverBefore.newtonFTolSquared;
    w->info.nlsLinearMethod = linearMethod;
    w->info.homotopyLambda = savedLambda;
    w->systems[0].jacIndex = 0;
    const Outcome back = solveFrom(w, start);
    EXPECT_EQ(back.residualCalls, 0) << c.what << ": the first solve is still remembered";
    EXPECT_EQ(memcmp(back.x, first.x, sizeof first.x), 0) << c.what;
    destroyWorld(w);
  }
}

// A replay leaves what the solve would have left: the solution to the bit,
// the statistics, the frame's history and time of the last success.
TEST(SolveMemo, ReplayHasTheEffectsOfTheSolve) {
  World* remembering = makeWorld(true);
  World* plain = makeWorld(false);
  const double* starts[] = {kStart, kOtherStart, kStart, kStart, kOtherStart, kStart};
  for (const double* start : starts) {
    const Outcome a = solveFrom(remembering, start);
    const Outcome b = solveFrom(plain, start);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(memcmp(a.x, b.x, sizeof a.x), 0);
    EXPECT_EQ(a.residualCallCount, b.residualCallCount);
    EXPECT_EQ(a.iterationCount, b.iterationCount);
    EXPECT_EQ(a.jacobianCallCount, b.jacobianCallCount);
    EXPECT_EQ(a.callCount, b.callCount);
    EXPECT_EQ(remembering->systems[0].status, plain->systems[0].status);
    EXPECT_EQ(remembering->systems[0].lastSuccessTime, plain->systems[0].lastSuccessTime);
    EXPECT_EQ(listLen(remembering->systems[0].guessList[0]), listLen(plain->systems[0].guessList[0]));
    EXPECT_EQ(remembering->info.inNonlinearSolve, plain->info.inNonlinearSolve);
    EXPECT_EQ(memcmp(remembering->systems[0].xExtrapolated, plain->systems[0].xExtrapolated, sizeof a.x), 0);
  }
  EXPECT_EQ(remembering->systems[0].memo->replays, 4u);
  EXPECT_EQ(plain->systems[0].memo, nullptr);
  destroyWorld(remembering);
  destroyWorld(plain);
}

// While a stream that the solver writes to is on, or all warnings are shown,
// or the instance initializes, nothing is replayed and nothing remembered;
// the frame's own streams do not stop a replay.
TEST(SolveMemo, NothingIsReplayedWhileTheSkippedWorkWouldLog) {
  struct Case {
    const char* what;
    int stream;  // -1: all warnings; -2: initialization
    bool replays;
  };
  const Case cases[] = {
      {"LOG_NLS_V", LOG_NLS_V, false},
      {"LOG_NLS_JAC", LOG_NLS_JAC, false},
      {"LOG_NLS_JAC_TEST", LOG_NLS_JAC_TEST, false},
      {"LOG_NLS_HOMOTOPY", LOG_NLS_HOMOTOPY, false},
      {"LOG_INIT_HOMOTOPY", LOG_INIT_HOMOTOPY, false},
      {"LOG_NLS_RES", LOG_NLS_RES, false},
      {"LOG_DT", LOG_DT, false},
      {"all warnings", -1, false},
      {"initialization", -2, false},
      {"LOG_NLS, the frame's own", LOG_NLS, true},
      {"LOG_NLS_EXTRAPOLATE, the frame's own", LOG_NLS_EXTRAPOLATE, true},
  };
  for (const Case& c : cases) {
    auto set = [&](World* w, int on) {
      if (c.stream == -1) {
        showAllWarnings = on;
      } else if (c.stream == -2) {
        w->info.initialPhase = on;
      } else {
        useStream[c.stream] = on;
      }
    };
    World* w = makeWorld(true);
    Outcome remembered, whileOn, afterwards;
    {
      QuietStdout quiet;
      remembered = solveFrom(w, kStart);
      set(w, 1);
      whileOn = solveFrom(w, kStart);
      const Outcome secondWhileOn = solveFrom(w, kOtherStart);
      (void)secondWhileOn;
      set(w, 0);
      afterwards = solveFrom(w, kOtherStart);
    }
    EXPECT_GT(remembered.residualCalls, 0) << c.what;
    EXPECT_EQ(whileOn.residualCalls == 0, c.replays) << c.what;
    EXPECT_EQ(whileOn.result, 0) << c.what;
    EXPECT_EQ(memcmp(whileOn.x, remembered.x, sizeof remembered.x), 0) << c.what;
    EXPECT_EQ(afterwards.residualCalls == 0, c.replays) << c.what << ": remembered while on";
    destroyWorld(w);
  }
}

// Only a solve that ended at its first try is remembered: not one whose
// start had to be varied (the Jacobian is singular there), not a failed one.
TEST(SolveMemo, OnlySolvesEndedAtTheFirstTryAreRemembered) {
  struct Case {
    const char* what;
    double start1;
    double input1;
    int result;
  };
  // d r_1 / d x_1 = 2 x_1 + 1 vanishes at -0.5; x^2 + x = -1 has no root.
  const Case cases[] = {
      {"start varied", -0.5, 3.0, 0},
      {"not solved", 1.25, -1.0, 1},
      {"at the first try", 1.25, 3.0, 0},
  };
  for (const Case& c : cases) {
    World* w = makeWorld(true);
    gInputs[1] = c.input1;
    const double start[kSize] = {kStart[0], c.start1, kStart[2]};
    Outcome first, again;
    {
      QuietStdout quiet;
      first = solveFrom(w, start);
      again = solveFrom(w, start);
    }
    EXPECT_EQ(first.result, c.result) << c.what;
    EXPECT_EQ(again.result, c.result) << c.what;
    EXPECT_GT(first.residualCalls, 0) << c.what;
    EXPECT_EQ(again.residualCalls == 0, c.result == 0 && c.start1 != -0.5) << c.what;
    EXPECT_EQ(solverOf(w)->solvedAtFirstTry, c.result == 0 && c.start1 != -0.5) << c.what;
    destroyWorld(w);
  }
}

// A model's own acceptance of a solution travels with the remembered solve:
// a replay is known accepted only when the solve it replays was accepted,
// and nothing is known of a solve that was not replayed, or of a later
// solve with the memo out of force.
TEST(SolveMemo, AModelsAcceptanceTravelsWithTheRememberedSolve) {
  World* w = makeWorld(true);
  EQ_SYSTEM_NONLINEAR* s = &w->systems[0];
  QuietStdout quiet;
  solveFrom(w, kStart);
  EXPECT_FALSE(solveMemoReplayedAcceptedSolve(s)) << "a real solve";
  const Outcome notAccepted = solveFrom(w, kStart);
  EXPECT_EQ(notAccepted.residualCalls, 0);
  EXPECT_FALSE(solveMemoReplayedAcceptedSolve(s)) << "the replay of a solve not accepted";
  solveMemoAcceptLastSolve(s);
  solveFrom(w, kStart);
  EXPECT_TRUE(solveMemoReplayedAcceptedSolve(s)) << "the replay of an accepted solve";
  solveFrom(w, kOtherStart);
  EXPECT_FALSE(solveMemoReplayedAcceptedSolve(s)) << "another start: a real solve";
  solveFrom(w, kStart);
  EXPECT_TRUE(solveMemoReplayedAcceptedSolve(s)) << "still remembered as accepted";
  useStream[LOG_NLS_V] = 1;
  solveFrom(w, kStart);
  useStream[LOG_NLS_V] = 0;
  EXPECT_FALSE(solveMemoReplayedAcceptedSolve(s)) << "a solve with the memo out of force";
  destroyWorld(w);
}

}  // namespace

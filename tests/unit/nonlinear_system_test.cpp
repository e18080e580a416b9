// Nonlinear systems: set-up and release, set-up refusals, the solve frame
// (start vector, guard, history, statistics) and its initialization
// strategy, and the status checks.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSolverHomotopy.h"
#include "solvers/nonlinearSystem.h"
#include "runtime_test_support.h"
#include "util/list.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"

namespace {

constexpr int kSystems = 2;
// The literal 3 in gFirstX and in gResidualEntries has to follow this value: the residual copies a
// whole gFirstX out of x, so a smaller system would be read past its end.
constexpr int kSize = 3;
// Set back to 0 by makeWorld, which also arms the capture of the starting point in gFirstX for the
// next world.
int gResidualCalls;
int gStaticDataCalls;
// What jacobianInit returns; a nonzero value plays the model without an analytic Jacobian. Since
// makeWorld resets it, a test has to set it after that call.
int gJacobianInitResult;
// The frame's failure paths need a system no solver can solve: x^2 + 1 = 0
// has no real root.
bool gUnsolvable;
// Entries the residual writes: in the adaptive homotopy modes the solver
// treats the last iteration variable as the homotopy parameter and asks for
// one residual fewer.
int gResidualEntries = 3;

// The point of the first residual evaluation: where the solve started.
double gFirstX[3];

// A model assertion raised by the residual: it goes to qrl_jumper, as the
// default assertion handler does.
bool gAssertInResidual;

// The solvable form is x[i] - 1, with its root at 1 in each component. The other form is at least
// 1 for any real x, so no step can bring it to zero.
void residual(RESIDUAL_USERDATA* userData, const double* x, double* res, const int*) {
  // The jump leaves before the counter is raised, so an evaluation that asserts is not counted. It
  // uses whatever target is installed at that moment, which during a solve need not be the
  // caller's.
  if (gAssertInResidual) {
    longjmp(*userData->threadData->qrl_jumper, 1);
  }
  if (gResidualCalls == 0) {
    memcpy(gFirstX, x, sizeof gFirstX);
  }
  for (int i = 0; i < gResidualEntries; ++i) {
    res[i] = gUnsolvable ? x[i] * x[i] + 1.0 : x[i] - 1.0;
  }
  ++gResidualCalls;
}

// Switches the residual for the lifetime of a local object, so the flag is cleared even when a
// failed ASSERT returns from the test early.
struct UnsolvableSystems {
  UnsolvableSystems() { gUnsolvable = true; }
  ~UnsolvableSystems() { gUnsolvable = false; }
};

// The arrays are allocated before the result is returned, so they exist even when the initializer
// reports failure. The row count is read from gResidualEntries here, so a test for the adaptive
// modes must lower that number before set-up.
int jacobianInit(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac) {
  jac->numCols = jac->workSize = kSize;
  jac->numRows = gResidualEntries;
  jac->seed = (double*)calloc(kSize, sizeof(double));
  jac->result = (double*)calloc(kSize, sizeof(double));
  jac->work = (double*)calloc(kSize, sizeof(double));
  return gJacobianInitResult;
}

// Reports success without writing a column, so the result array keeps the zeros it was allocated
// with. That is enough here, since none of these tests expects a solve to succeed.
int jacobianColumn(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA*, JACOBIAN_DATA*) { return 0; }

// Like the generated static-data functions: a new pattern at every call.
void staticData(SIM_DATA*, THREAD_DATA*, EQ_SYSTEM_NONLINEAR* system) {
  for (long i = 0; i < system->size; ++i) {
    system->nominalValues[i] = 1.0;
    system->minValues[i] = -10.0;
    system->maxValues[i] = 10.0;
  }
  system->sparsityReady = 'T';
  // The old pattern is overwritten without being freed, so releasing it is left to whoever calls
  // this function. All column starts are 0, which describes a matrix without any entries.
  system->sparsity = (SPARSITY_PATTERN*)calloc(1, sizeof(SPARSITY_PATTERN));
  system->sparsity->colStart = (uint32_t*)calloc(kSize + 1, sizeof(uint32_t));
  system->sparsity->rowIndex = (uint32_t*)calloc(1, sizeof(uint32_t));
  system->sparsity->colColor = (uint32_t*)calloc(kSize, sizeof(uint32_t));
  ++gStaticDataCalls;
}

// The Jacobian and system records live inside the fixture's own allocation, so the pointers handed
// to the simulation info stay valid until destroyWorld.
struct World : runtime_test::SimulationFixture {
  JACOBIAN_DATA jacobians[kSystems];
  EQ_SYSTEM_NONLINEAR systems[kSystems];
};

// Builds the records but does not run the set-up, so that a test can still change modes, flags or
// function pointers before calling setUp.
World* makeWorld() {
  World* w = runtime_test::newSimulationFixture<World>();
  runtime_test::setNonlinearSolverDefaults(w, kSystems, w->systems, w->jacobians);
  for (int k = 0; k < kSystems; ++k) {
    EQ_SYSTEM_NONLINEAR* s = &w->systems[k];
    s->size = kSize;
    // Gives the equation indexes 20 and 44, distinct from the positions 0 and 1, so the two kinds
    // of index can't be mistaken for each other.
    s->eqIndex = 20 + 24 * k;
    s->jacIndex = k;
    s->residualFn = residual;
    s->jacInitFn = jacobianInit;
    s->jacColumnFn = jacobianColumn;
    s->staticDataFn = staticData;
  }
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  gResidualCalls = 0;
  gStaticDataCalls = 0;
  gJacobianInitResult = 0;
  return w;
}

void destroyWorld(World* w) { runtime_test::freeSimulationFixture(w); }

using runtime_test::throwsIn;

// These two have the signature throwsIn expects. Tests that are not about set-up itself call them
// directly.
void setUp(World* w) { initializeNonlinearSystems(&w->data, &w->td); }
void tearDown(World* w) { freeNonlinearSystems(&w->data, &w->td); }

TEST(NonlinearSystem, SetUpAllocatesEverySystemAndReleaseFreesIt) {
  World* w = makeWorld();
  ASSERT_EQ(throwsIn(w, setUp), 0) << w->td.lastErrorMessage;
  EXPECT_EQ(w->info.nlsLinearMethod, NLS_LS_LAPACK);
  for (int k = 0; k < kSystems; ++k) {
    EQ_SYSTEM_NONLINEAR* s = &w->systems[k];
    for (double* array :
         {s->x, s->xOld, s->xExtrapolated, s->residuals, s->nominalValues, s->minValues, s->maxValues}) {
      EXPECT_NE(array, nullptr);
    }
    ASSERT_NE(s->guessList, nullptr);
    EXPECT_EQ(listLen(s->guessList[0]), 0);
    auto* solver = static_cast<HOMOTOPY_SOLVER_DATA*>(s->solverData);
    ASSERT_NE(solver, nullptr);
    EXPECT_EQ(solver->n, kSize);
    // For a size of 3 the expected numbers here and below are 4, 300, 30000 and 6.
    EXPECT_EQ(solver->m, kSize + 1);
    EXPECT_EQ(solver->maxFunctionEvaluations, 100 * kSize);
    ASSERT_NE(solver->hybridData, nullptr);
    EXPECT_EQ(solver->hybridData->maxfev, 10000 * kSize);
    EXPECT_EQ(solver->hybridData->lr, kSize * (kSize + 1) / 2);
    EXPECT_EQ(s->jacIndex, k);
    EXPECT_EQ(s->nominalValues[0], 1.0);
    EXPECT_EQ(s->sparsityReady, 'T');
  }
  // The set-up asks for the static data once per system, which makes 2 calls. The two refreshes
  // below add 2 each, hence 6 in all.
  EXPECT_EQ(gStaticDataCalls, kSystems);

  // A refresh replaces each pattern (the old ones are released).
  updateStaticDataOfNonlinearSystems(&w->data, &w->td);
  updateStaticDataOfNonlinearSystems(&w->data, &w->td);
  EXPECT_EQ(gStaticDataCalls, 3 * kSystems);

  // The release must also null the pointers, so that a later look at the record finds no stale
  // address. The Jacobian arrays go with it, because the initializer succeeded and the systems
  // kept their Jacobian index.
  ASSERT_EQ(throwsIn(w, tearDown), 0) << w->td.lastErrorMessage;
  for (int k = 0; k < kSystems; ++k) {
    EQ_SYSTEM_NONLINEAR* s = &w->systems[k];
    EXPECT_EQ(s->x, nullptr);
    EXPECT_EQ(s->guessList, nullptr);
    EXPECT_EQ(s->solverData, nullptr);
    EXPECT_EQ(s->sparsity, nullptr);
    EXPECT_EQ(w->jacobians[k].seed, nullptr);
  }
  destroyWorld(w);
}

TEST(NonlinearSystem, SolverSizeDropsTheHomotopyParameterInAdaptiveModes) {
  for (int mode : {0, 1, 2, 3}) {
    World* w = makeWorld();
    w->callbacks.initHomotopyMode = mode;
    // Only the first system gets the homotopy operator. The second shows that the mode alone
    // doesn't shrink a solver: in modes 2 and 3 the sizes are 2 and 3 side by side.
    w->systems[0].hasHomotopy = 1;
    setUp(w);
    const int expected = (mode == 2 || mode == 3) ? kSize - 1 : kSize;
    EXPECT_EQ(static_cast<HOMOTOPY_SOLVER_DATA*>(w->systems[0].solverData)->n, expected) << mode;
    EXPECT_EQ(static_cast<HOMOTOPY_SOLVER_DATA*>(w->systems[1].solverData)->n, kSize) << mode;
    tearDown(w);
    destroyWorld(w);
  }
}

// A refused set-up jumps out half way. In the first two cases it is the second system that is
// spoiled, so the first may already own arrays and solver data, and the release must cope with one
// built system and one incomplete.
TEST(NonlinearSystem, SetUpRefusalsLeaveOnlyReleasableData) {
  struct Case {
    const char* what;
    void (*spoil)(World*);
    const char* message;
  };
  const Case cases[] = {
      {"second system without residual", [](World* w) { w->systems[1].residualFn = nullptr; },
       "residual function pointer is invalid"},
      {"Jacobian without column function", [](World* w) { w->systems[1].jacColumnFn = nullptr; },
       "jacobian function pointer is invalid"},
      {"unknown nonlinear method", [](World* w) { w->info.nonlinearMethod = NLS_HYBRID; },
       "unrecognized nonlinear solver"},
  };
  for (const Case& c : cases) {
    World* w = makeWorld();
    c.spoil(w);
    ASSERT_EQ(throwsIn(w, setUp), 1) << c.what;
    EXPECT_STREQ(w->td.lastErrorMessage, c.message) << c.what;
    // The third case left an unknown method in the record. It is put back so that the release runs
    // with the method the solver data belongs to.
    w->info.nonlinearMethod = NLS_HOMOTOPY;
    ASSERT_EQ(throwsIn(w, tearDown), 0) << c.what;
    EXPECT_EQ(w->systems[0].x, nullptr);
    EXPECT_EQ(w->systems[0].solverData, nullptr);
    destroyWorld(w);
  }
}

TEST(NonlinearSystem, FailedJacobianInitializerMeansNoAnalyticJacobian) {
  World* w = makeWorld();
  gJacobianInitResult = 1;
  ASSERT_EQ(throwsIn(w, setUp), 0);
  // A failed initializer is no error for the set-up; it only loses the system its Jacobian index,
  // and with it the link by which the release would find the Jacobian's arrays.
  EXPECT_EQ(w->systems[0].jacIndex, -1);
  EXPECT_EQ(w->systems[1].jacIndex, -1);
  tearDown(w);
  // The initializer's arrays belong to the model's Jacobian records.
  for (int k = 0; k < kSystems; ++k) {
    free(w->jacobians[k].seed);
    free(w->jacobians[k].result);
    free(w->jacobians[k].work);
  }
  destroyWorld(w);
}

TEST(NonlinearSystem, FrameRestoresItsStateAroundAnUnsolvedSystem) {
  UnsolvableSystems unsolvable;
  World* w = makeWorld();
  setUp(w);
  // System 1 is used because an index of 0 could not be told from a zeroed currentSystemIndex.
  EQ_SYSTEM_NONLINEAR* s = &w->systems[1];
  const double start[kSize] = {4.0, 5.0, 6.0};
  memcpy(s->xOld, start, sizeof(start));
  w->points[0].time = 0.0;
  jmp_buf outer;
  // This buffer is never filled by setjmp; only its address is compared afterwards. The solve must
  // therefore handle its failures inside its own guard, as a jump to this target would be
  // undefined.
  w->td.simulationJumpBuffer = &outer;
  w->td.errorStage = ERROR_STAGE_SIMULATION;
  // In a discrete evaluation the solve begins at x, which was filled from xOld because the history
  // is empty; the first residual call must then see exactly 4, 5, 6.
  w->info.inDiscreteEval = 1;

  // The return value and the status run opposite ways: 1 means the solve failed, while a status of
  // 0 marks the system as unsolved.
  EXPECT_EQ(solve_nonlinear_system(&w->data, &w->td, 1), 1);

  EXPECT_EQ(s->status, 0);
  EXPECT_EQ(s->callCount, 1u);
  EXPECT_EQ(w->info.currentSystemIndex, 1);
  EXPECT_EQ(w->info.inNonlinearSolve, 0);
  EXPECT_EQ(w->info.divisionGuard, 0);
  EXPECT_EQ(w->td.simulationJumpBuffer, &outer);
  EXPECT_EQ(w->td.qrl_jumper, nullptr);
  EXPECT_EQ(w->td.errorStage, ERROR_STAGE_SIMULATION);
  EXPECT_EQ(memcmp(gFirstX, start, sizeof(start)), 0) << "x starts from the caller's values";
  EXPECT_GE(gResidualCalls, 1);
  EXPECT_EQ(memcmp(s->xExtrapolated, start, sizeof(start)), 0);
  EXPECT_EQ(listLen(s->guessList[0]), 0) << "a failed solve stores nothing";
  EXPECT_EQ(s->lastSuccessTime, 0.0);
  // The buffer is a local of this test, so its address is taken out of the thread data before
  // anything else runs.
  w->td.simulationJumpBuffer = nullptr;
  tearDown(w);
  destroyWorld(w);
}

TEST(NonlinearSystem, FrameCatchesErrorsThrownWhileSolving) {
  World* w = makeWorld();
  setUp(w);
  // Changed only after the set-up, so that the solver data exists and the refusal comes from the
  // solve itself.
  w->info.nonlinearMethod = NLS_KINSOL;  // solveNLS refuses it inside the guard
  jmp_buf outer;
  w->td.simulationJumpBuffer = &outer;
  int result = -1;
  // If the error escaped the frame it would land here, and result would keep its -1. The expected
  // 1 therefore proves that the call returned normally with a failure.
  if (setjmp(outer) == 0) {
    result = solve_nonlinear_system(&w->data, &w->td, 0);
  }
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(w->td.lastErrorMessage, "unrecognized nonlinear solver");
  EXPECT_EQ(w->td.errorStage, ERROR_STAGE_SIMULATION);
  EXPECT_EQ(w->td.simulationJumpBuffer, &outer);
  EXPECT_EQ(w->systems[0].callCount, 1u);
  // The valid method returns before the release, as in the refusal test above.
  w->info.nonlinearMethod = NLS_HOMOTOPY;
  w->td.simulationJumpBuffer = nullptr;
  tearDown(w);
  destroyWorld(w);
}

// Solves system sysNumber with the residual raising a model assertion, the
// caller's targets being simulationOuter and qrlOuter (left set); true when
// the assertion reached the caller's recovery point. Output is swallowed.
bool solveIntoAnAssertion(World* w, int sysNumber, jmp_buf* simulationOuter, jmp_buf* qrlOuter) {
  testing::internal::CaptureStdout();
  w->td.simulationJumpBuffer = simulationOuter;
  w->td.qrl_jumper = qrlOuter;
  gAssertInResidual = true;
  volatile bool reachedCaller = false;
  // The residual jumps to the frame's own target; the frame has to clean up and then jump on to
  // this one. The target is usable only while this function runs, though the buffers belong to the
  // caller so that their addresses can still be compared later.
  if (setjmp(*qrlOuter) == 0) {
    solve_nonlinear_system(&w->data, &w->td, sysNumber);
  } else {
    reachedCaller = true;
  }
  // Both ways out meet here. The flag is global and would make later solves assert, and the output
  // capture must be closed before another can be started.
  gAssertInResidual = false;
  testing::internal::GetCapturedStdout();
  return reachedCaller;
}

TEST(NonlinearSystem, AssertionInsideTheSolveLeavesNoOpenGroupsOrSolveFlags) {
  World* w = makeWorld();
  setUp(w);
  const int streams[] = {LOG_NLS, LOG_NLS_EXTRAPOLATE};
  int32_t savedUse[2];
  int32_t levelBefore[2];
  for (int k = 0; k < 2; ++k) {
    savedUse[k] = useStream[streams[k]];
    // The streams are switched on because message groups raise the nesting level only on active
    // streams; with them off, a group left open would go unseen.
    useStream[streams[k]] = 1;
    levelBefore[k] = level[streams[k]];
  }
  jmp_buf simulationOuter;
  jmp_buf qrlOuter;
  w->info.inDiscreteEval = 0;
  EXPECT_TRUE(solveIntoAnAssertion(w, 0, &simulationOuter, &qrlOuter)) << "the assertion ends the caller's call";
  for (int k = 0; k < 2; ++k) {
    // The jump skips the code that normally closes the groups, so the levels match only if the
    // frame closes them on its way out. Otherwise later output on the stream would stay indented.
    EXPECT_EQ(level[streams[k]], levelBefore[k]) << "stream " << streams[k];
    useStream[streams[k]] = savedUse[k];
  }
  EXPECT_EQ(w->info.inNonlinearSolve, 0);
  EXPECT_EQ(w->info.divisionGuard, 0);
  EXPECT_EQ(w->td.qrl_jumper, &qrlOuter);
  EXPECT_EQ(w->td.simulationJumpBuffer, &simulationOuter);
  EXPECT_EQ(w->td.errorStage, ERROR_STAGE_SIMULATION);
  w->td.simulationJumpBuffer = nullptr;
  w->td.qrl_jumper = nullptr;
  tearDown(w);
  destroyWorld(w);
}

TEST(NonlinearSystem, HistoryIsConsultedOnlyNearTheLastSuccess) {
  UnsolvableSystems unsolvable;
  struct Case {
    double time;
    double lastSuccess;
    bool fromHistory;
  };
  // 5 * stepSize = 1.25; only a strictly smaller distance consults the history.
  for (const Case c : {Case{0.0, 0.0, true}, Case{1.0, 0.0, true}, Case{1.25, 0.0, false}, Case{3.0, 1.0, false},
                       Case{3.0, 2.0, true}}) {
    World* w = makeWorld();
    setUp(w);
    EQ_SYSTEM_NONLINEAR* s = &w->systems[0];
    double stored[kSize] = {7.0, 8.0, 9.0};
    // The entry is stored at exactly the time of the solve, so a consulted history gives 7 without
    // extrapolating, while xOld gives 1. For time 3 a last success at 2 is near enough, and one at
    // 1, a distance of 2, is not.
    addListElement(s->guessList[0], createValueElement(kSize, c.time, stored));
    s->lastSuccessTime = c.lastSuccess;
    const double start[kSize] = {1.0, 2.0, 3.0};
    memcpy(s->xOld, start, sizeof(start));
    w->points[0].time = c.time;
    // In a discrete evaluation the solve starts from x itself, which the
    // look-up fills from the history or from xOld.
    w->info.inDiscreteEval = 1;
    solve_nonlinear_system(&w->data, &w->td, 0);
    EXPECT_EQ(gFirstX[0], c.fromHistory ? 7.0 : 1.0) << c.time << " " << c.lastSuccess;
    tearDown(w);
    destroyWorld(w);
  }
}

TEST(NonlinearSystem, SolutionsAreStoredOnlyWhenSolvedOutsideJacobians) {
  // The field held is the number of entries put in beforehand. Status 1 appends to them and status
  // 0 leaves them alone, while status 2 empties the list first: 3 entries become 1, or 0 when the
  // context is a Jacobian and nothing is stored.
  struct Case {
    unsigned char status;
    int context;
    int held;
    int lengthAfter;
  };
  const Case cases[] = {
      {1, EVAL_CTX_ALGEBRAIC, 0, 1},         {1, EVAL_CTX_EVENT_SEARCH, 2, 3}, {1, EVAL_CTX_JACOBIAN, 0, 0},
      {1, EVAL_CTX_SYMBOLIC_JACOBIAN, 1, 1}, {0, EVAL_CTX_ALGEBRAIC, 1, 1},    {2, EVAL_CTX_ALGEBRAIC, 3, 1},
      {2, EVAL_CTX_JACOBIAN, 3, 0},
  };
  for (const Case& c : cases) {
    World* w = makeWorld();
    setUp(w);
    EQ_SYSTEM_NONLINEAR* s = &w->systems[0];
    double values[kSize] = {1, 2, 3};
    for (int i = 0; i < c.held; ++i) {
      // The earlier entries get the times -1, -2 and so on, so none coincides with the new one at
      // 0 and the length shows plainly what was added.
      addListElement(s->guessList[0], createValueElement(kSize, -1.0 - i, values));
    }
    // The status is set by hand and no solve runs, which isolates the storing rule from the
    // solver.
    s->status = c.status;
    updateInitialGuessDB(s, 0.0, c.context);
    EXPECT_EQ(listLen(s->guessList[0]), c.lengthAfter)
        << "status " << int(c.status) << " context " << c.context << " held " << c.held;
    tearDown(w);
    destroyWorld(w);
  }
}

TEST(NonlinearSystem, InitializationStrategyFollowsTheHomotopyMode) {
  UnsolvableSystems unsolvable;
  // The first four numbers are inputs and the last three are what the solve must leave behind.
  // Since each solve fails, the final lambda and the step count tell which strategy was reached
  // last.
  struct Case {
    const char* what;
    int initialPhase;
    int hasHomotopy;
    int mode;
    int flagGiven;
    double lambdaAfter;
    int runHomotopyPath;
    int lambdaSteps;
  };
  // The system has no solution, so each strategy runs to its last fallback.
  const Case cases[] = {
      {"outside initialization: one plain solve", 0, 1, 0, 0, 1.0, 0, 0},
      {"no homotopy operator: one plain solve", 1, 0, 2, 0, 1.0, 0, 0},
      {"mode 1: the global homotopy drives lambda", 1, 1, 1, 0, 1.0, 0, 0},
      {"mode 0: equidistant fallback stops at lambda 0", 1, 1, 0, 0, 0.0, 0, 3},
      {"mode 0 with the flag: equidistant at once", 1, 1, 0, 1, 0.0, 0, 3},
      {"mode 2: adaptive path after the plain try", 1, 1, 2, 0, 0.0, 1, 0},
      {"mode 2 with the flag: path run at once", 1, 1, 2, 1, 0.0, 1, 0},
      {"mode 3: no path run after a failed lambda0 run", 1, 1, 3, 0, 0.0, 0, 0},
  };
  const int savedFlag = vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY];
  for (const Case& c : cases) {
    World* w = makeWorld();
    w->callbacks.initHomotopyMode = c.mode;
    w->systems[0].hasHomotopy = (unsigned char)c.hasHomotopy;
    const bool adaptive = c.hasHomotopy && (c.mode == 2 || c.mode == 3);
    // Has to precede setUp, because the Jacobian initializer copies the number into its row count.
    // In the adaptive modes that gives 2 residuals for 3 variables.
    gResidualEntries = adaptive ? kSize - 1 : kSize;
    setUp(w);
    w->info.initialPhase = (unsigned char)c.initialPhase;
    // A value that no case expects, so a final 0 or 1 shows that the solve itself wrote lambda.
    w->info.homotopyLambda = 0.5;
    vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY] = c.flagGiven;
    EXPECT_EQ(solve_nonlinear_system(&w->data, &w->td, 0), 1) << c.what;
    gResidualEntries = kSize;
    EXPECT_EQ(w->info.homotopyLambda, c.lambdaAfter) << c.what;
    EXPECT_EQ(w->systems[0].runHomotopyPath, c.runHomotopyPath) << c.what;
    EXPECT_EQ(w->info.lambdaStepCount, c.lambdaSteps) << c.what;
    // Mode 3 switches the operator off for its lambda0 run, so the flag is compared with its input
    // to show that it came back after an ordinary failure.
    EXPECT_EQ(w->systems[0].hasHomotopy, c.hasHomotopy) << c.what;
    vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY] = savedFlag;
    tearDown(w);
    destroyWorld(w);
  }
}

// Mode 3 solves the lambda0 system with the homotopy operator switched off;
// an assertion during that run ends the call, and on its way out the frame
// switches the operator back on, as it does on its normal exit.
TEST(NonlinearSystem, HomotopyOperatorComesBackAfterAnAssertionInTheLambda0Run) {
  const int savedFlag = vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY];
  World* w = makeWorld();
  w->callbacks.initHomotopyMode = 3;
  w->systems[0].hasHomotopy = 1;
  // Mode 3 leaves the solver 2 unknowns, so the residual count is lowered before the set-up, as in
  // the strategy test.
  gResidualEntries = kSize - 1;
  setUp(w);
  w->info.initialPhase = 1;
  vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY] = 1;  // the lambda0 run comes first
  jmp_buf simulationOuter;
  jmp_buf qrlOuter;
  const bool reachedCaller = solveIntoAnAssertion(w, 0, &simulationOuter, &qrlOuter);
  // The globals are restored before the expectations, so that a failing one can't carry the
  // changed settings into other tests.
  gResidualEntries = kSize;
  vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY] = savedFlag;
  EXPECT_TRUE(reachedCaller);
  EXPECT_EQ(w->systems[0].hasHomotopy, 1);
  w->td.simulationJumpBuffer = nullptr;
  w->td.qrl_jumper = nullptr;
  tearDown(w);
  destroyWorld(w);
}

TEST(NonlinearSystem, ChecksReportStatusTwoOnceAndStopAtTheFirstFailure) {
  World* w = makeWorld();
  setUp(w);
  w->systems[0].status = 2;
  w->systems[1].status = 0;
  // Status 2 is answered once and turned into 1, so the same question gives 2 first and 0 the
  // second time. A status of 0 gives 1.
  EXPECT_EQ(check_nonlinear_solution(&w->data, 0, 0), 2);
  EXPECT_EQ(w->systems[0].status, 1);
  EXPECT_EQ(check_nonlinear_solution(&w->data, 0, 0), 0);
  EXPECT_EQ(check_nonlinear_solution(&w->data, 0, 1), 1);
  EXPECT_EQ(check_nonlinear_solutions(&w->data, 0), 1);
  w->systems[0].status = 2;
  // Status 2 in the first system doesn't end the walk: it is turned into 1 and the walk goes on to
  // the second system, whose status 0 gives the answer 1.
  EXPECT_EQ(check_nonlinear_solutions(&w->data, 0), 1);
  EXPECT_EQ(w->systems[0].status, 1) << "the first system's status 2 was reported";
  tearDown(w);
  // The count is cleared only after the release, which still needs to see both systems. With no
  // systems left the check has nothing to report and answers 0.
  w->model.numNonlinearSystems = 0;
  EXPECT_EQ(check_nonlinear_solutions(&w->data, 1), 0);
  destroyWorld(w);
}

}  // namespace

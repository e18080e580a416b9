// The global equidistant homotopy of the initialization: its steps and the
// exported path file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "simulation/initialization.h"
#include "simulation/model_help.h"
#include "simulation/options.h"
#include "solvers/nonlinearSystem.h"
#include "util/ringbuffer.h"
#include "util/vnk_error.h"
#include "tests/unit/runtime_test_support.h"

using runtime_test::SimulationFixture;

namespace {

// Runs symbolic initialization on a two-variable model whose callbacks count their calls and
// return known values for each lambda. A world bundles the model, the storage its pointers refer
// to and the counters. newWorld wires these together, the tests may then adjust callbacks or the
// failing call, and freeWorld ends the world. The GlobalHomotopy fixture saves and restores the
// process-wide flags around each test and supplies a temporary output directory, so the exported
// csv can be compared with the values the callbacks wrote.
struct InitWorld : SimulationFixture {
  double reals[3][2];
  double pre[2];
  REAL_VAR_DATA vars[2];
  EQ_SYSTEM_NONLINEAR systems[1];
  int lambda0Calls;
  int fullCalls;
  int failAtFullCall;  // 0: never
  int modeInForceAtFirstFullCall;
  int modelModeAtFirstFullCall;
};

// The callbacks receive only the data and thread records, so they reach the counters through this
// pointer. It holds one world at a time: free the current one before creating the next.
InitWorld* g_world = nullptr;

// Stands for the simplified system at lambda 0. Its -1 differs from the 0 that fullEquations would
// give there, so the first csv row 0,0,-1 proves which system was solved.
int lambda0Equations(SIM_DATA* data, THREAD_DATA*) {
  g_world->lambda0Calls++;
  data->timePoints[0]->realValues[0] = 0.0;
  data->timePoints[0]->realValues[1] = -1.0;
  return 0;
}

// Writes x = lambda and der(x) = 2 * lambda, so each exported row shows the lambda it was solved
// for.
int fullEquations(SIM_DATA* data, THREAD_DATA* td) {
  g_world->fullCalls++;
  // The modes are sampled on the first call only, because a later call may run after the plain try
  // has given way to the homotopy.
  if (g_world->fullCalls == 1) {
    g_world->modeInForceAtFirstFullCall = initHomotopyModeInForce(data);
    g_world->modelModeAtFirstFullCall = data->callbacks->initHomotopyMode;
  }
  // Counting starts at 1, so 0 matches no call. The throw comes before the values are written, so
  // a failed step leaves the previous ones in place.
  if (g_world->fullCalls == g_world->failAtFullCall) throwStreamPrint(td, "step failed");
  double lambda = data->simulationInfo->homotopyLambda;
  data->timePoints[0]->realValues[0] = lambda;
  data->timePoints[0]->realValues[1] = 2.0 * lambda;
  return 0;
}

int removedEquations(SIM_DATA*, THREAD_DATA*) { return 0; }

InitWorld* newWorld() {
  InitWorld* w = runtime_test::newSimulationFixture<InitWorld>();
  g_world = w;
  w->model.numRealVars = 2;
  w->model.numNonlinearSystems = 1;
  w->model.fileStem = const_cast<char*>("Homotopic");
  w->model.realVarInfos = w->vars;
  w->vars[0].info.name = "x";
  w->vars[1].info.name = "der(x)";
  // Each of the three time points gets its own row of reals, and a row has exactly numRealVars = 2
  // entries.
  for (int i = 0; i < 3; ++i) w->points[i].realValues = w->reals[i];
  w->info.preRealValues = w->pre;
  w->info.nonlinearSystems = w->systems;
  w->systems[0].hasHomotopy = 1;
  w->callbacks.initHomotopyMode = 1;
  w->callbacks.functionInitialEquations = fullEquations;
  w->callbacks.functionInitialEquations_lambda0 = lambda0Equations;
  w->callbacks.functionRemovedInitialEquations = removedEquations;
  // The ring is allocated here and not by the fixture helper, so freeWorld has to release it.
  w->data.timePointRing = allocRingBuffer(3, (int)sizeof(TIME_POINT_DATA));
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  return w;
}

// The ring goes first, since its pointer lives inside the world and is out of reach once the
// fixture is freed.
void freeWorld(InitWorld* w) {
  freeRingBuffer(w->data.timePointRing);
  g_world = nullptr;
  runtime_test::freeSimulationFixture(w);
}

// Switches the homotopy stream on and points outputPath at dir for one test;
// the flag markers are process-wide and are put back afterwards.
class GlobalHomotopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // All markers are saved before the first one is changed and before the assertion below can
    // fail, so TearDown has real values to put back.
    savedStream_ = useStream[LOG_INIT_HOMOTOPY];
    savedOnFirst_ = vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY];
    savedNoOnFirst_ = vnk_flag[FLAG_NO_HOMOTOPY_ON_FIRST_TRY];
    savedOutput_ = vnk_flag[FLAG_OUTPUT_PATH];
    savedOutputValue_ = vnk_flagValue[FLAG_OUTPUT_PATH];
    useStream[LOG_INIT_HOMOTOPY] = 1;
    vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY] = 0;
    vnk_flag[FLAG_NO_HOMOTOPY_ON_FIRST_TRY] = 0;
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char base[] = "/tmp/init_homotopy_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(base));
    base_ = base;
  }
  void TearDown() override {
    useStream[LOG_INIT_HOMOTOPY] = savedStream_;
    vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY] = savedOnFirst_;
    vnk_flag[FLAG_NO_HOMOTOPY_ON_FIRST_TRY] = savedNoOnFirst_;
    vnk_flag[FLAG_OUTPUT_PATH] = savedOutput_;
    vnk_flagValue[FLAG_OUTPUT_PATH] = savedOutputValue_;
    std::string command = "rm -rf '" + base_ + "'";
    EXPECT_EQ(0, system(command.c_str()));
  }
  // The flag table keeps a bare pointer, so the text is held in a member that outlives the call.
  // Calling again redirects the flag to the new text.
  void useOutputPath(const std::string& dir) {
    outputPath_ = dir;
    vnk_flag[FLAG_OUTPUT_PATH] = 1;
    vnk_flagValue[FLAG_OUTPUT_PATH] = outputPath_.c_str();
  }
  // A directory whose name is longer than a short path buffer, made of
  // components the file system accepts.
  std::string makeLongDirectory(size_t atLeast) {
    std::string dir = base_;
    // mkdir creates one level at a time, so each component is made as it is appended. A turn adds
    // 101 characters: from the 25 of the base, a request for 600 takes six turns and ends at 631.
    while (dir.size() < atLeast) {
      dir += "/" + std::string(100, 'd');
      EXPECT_EQ(0, mkdir(dir.c_str(), 0700)) << dir;
    }
    return dir;
  }
  // A throw skips the assignment, so result then keeps the value the caller gave it.
  static int runSymbolic(InitWorld* w, volatile int* result) {
    return runtime_test::throwsIn(&w->td, [w, result] { *result = symbolic_initialization(&w->data, &w->td); });
  }

  std::string base_;
  std::string outputPath_;
  int32_t savedStream_ = 0, savedOnFirst_ = 0, savedNoOnFirst_ = 0, savedOutput_ = 0;
  const char* savedOutputValue_ = nullptr;
};

// A file that cannot be opened yields an empty text, so a missing export shows up as a failed
// comparison.
std::string readFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(GlobalHomotopy, StepsAndPathFileUnderALongOutputPath) {
  // longer than 260 characters, well inside the 4096-character name buffer
  std::string dir = makeLongDirectory(600);
  useOutputPath(dir);
  InitWorld* w = newWorld();
  volatile int result = -1;
  testing::internal::CaptureStdout();
  int threw = runSymbolic(w, &result);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, threw) << w->td.lastErrorMessage;
  EXPECT_EQ(0, result);
  EXPECT_EQ(1, w->lambda0Calls);
  // Three steps solve the full system at 1/3, 2/3 and 1. Lambda 0 belongs to the other system,
  // which makes four csv rows in total.
  EXPECT_EQ(3, w->fullCalls);
  EXPECT_EQ(3, w->info.lambdaStepCount);
  // Compared exactly: the last step has to land on 1, not merely close to it.
  EXPECT_EQ(1.0, w->info.homotopyLambda);
  std::string file = dir + "/Homotopic_equidistant_global_homotopy.csv";
  EXPECT_NE(std::string::npos, out.find("The homotopy path will be exported to " + file + "."));
  // Values carry 16 significant digits, which is why 4/3 ends one decimal earlier than 1/3 does.
  EXPECT_EQ(
      "\"lambda\",\"x\",\"der(x)\"\n"
      "0,0,-1\n"
      "0.3333333333333333,0.3333333333333333,0.6666666666666666\n"
      "0.6666666666666666,0.6666666666666666,1.333333333333333\n"
      "1,1,2\n",
      readFile(file));
  freeWorld(w);
}

TEST_F(GlobalHomotopy, FailuresEndInTheirOwnErrors) {
  struct Case {
    const char* name;
    bool missingDirectory;
    int failAtFullCall;
    const char* message;
  } cases[] = {
      {"unwritable", true, 0, "Could not write to `"},
      {"failed_step", false, 2, "Unable to solve initialization problem."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useOutputPath(c.missingDirectory ? base_ + "/missing" : base_);
    vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY] = 0;
    InitWorld* w = newWorld();
    w->failAtFullCall = c.failAtFullCall;
    volatile int result = -1;
    testing::internal::CaptureStdout();
    int threw = runSymbolic(w, &result);
    // The text is not needed, but the capture must be ended because gtest allows only one at a
    // time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, threw);
    // Only the beginning is compared, since the rest of a message may vary, for instance with the
    // temporary path.
    EXPECT_EQ(0, strncmp(c.message, w->td.lastErrorMessage, strlen(c.message))) << w->td.lastErrorMessage;
    freeWorld(w);
  }
}

// Instances initialize side by side: what one initialization decides stays
// with its instance. The process-wide homotopyOnFirstTry flag is read, never
// written, and the model's shared homotopy mode is never changed, not even
// while the adaptive homotopy first tries the plain problem.
TEST_F(GlobalHomotopy, DecisionsStayWithTheInstance) {
  useOutputPath(base_);
  InitWorld* w = newWorld();
  volatile int result = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, runSymbolic(w, &result)) << w->td.lastErrorMessage;
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY]);
  EXPECT_EQ(1, w->info.homotopyOnFirstTry);
  freeWorld(w);

  w = newWorld();
  EXPECT_EQ(0, w->info.homotopyOnFirstTry);  // a second instance starts undecided
  // Mode 2 selects the adaptive homotopy, in place of the equidistant one that newWorld sets up
  // with mode 1.
  w->callbacks.initHomotopyMode = 2;
  w->callbacks.updateBoundParameters = removedEquations;
  w->callbacks.updateBoundVariableAttributes = removedEquations;
  w->failAtFullCall = 1;  // the plain try fails, the adaptive homotopy follows
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, runSymbolic(w, &result)) << w->td.lastErrorMessage;
  testing::internal::GetCapturedStdout();
  // During the plain try the instance reports mode 1 while the shared callbacks still say 2. After
  // the run both say 2 again.
  EXPECT_EQ(1, w->modeInForceAtFirstFullCall);
  EXPECT_EQ(2, w->modelModeAtFirstFullCall);
  EXPECT_EQ(2, w->callbacks.initHomotopyMode);
  EXPECT_EQ(2, initHomotopyModeInForce(&w->data));
  EXPECT_EQ(0, vnk_flag[FLAG_HOMOTOPY_ON_FIRST_TRY]);
  EXPECT_EQ(1, w->info.homotopyOnFirstTry);
  // The plain try fails without touching the lambda 0 system, so the single call comes from the
  // homotopy that follows.
  EXPECT_EQ(1, w->lambda0Calls);
  freeWorld(w);
}

}  // namespace

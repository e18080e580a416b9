// The FMI module linked in-process with the fixture model, so a test can look
// into the instance behind the fmi2Component: how often and in which order a
// getter evaluates the model after inputs changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "fmi/fmi2_api.h"
#include "fmi/fmi2_internal.h"
#include "fmi/fmu_instance.h"
#include "simulation/simulation_data.h"
#include "tests/fixture/Fixture_model.h"
#include "util/memory_pool.h"
#include "util/vnk_init.h"

extern "C" char fixtureCallTrace[64];

namespace {

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

const fmi2CallbackFunctions kCallbacks = {quietLogger, calloc, free, nullptr, nullptr};

struct InProcessInstance {
  InProcessInstance(fmi2Type type) {
    std::string uri = std::string("file://") + FIXTURE_RESOURCES_DIR;
    component = fmi2Instantiate("inprocess", type, MODEL_GUID, uri.c_str(), &kCallbacks, fmi2False, fmi2False);
  }
  ~InProcessInstance() { fmi2FreeInstance(component); }
  FMU_INSTANCE* instance() const { return static_cast<FMU_INSTANCE*>(component); }
  // Through the initialization, with the stop time when one is given (> 0).
  fmi2Status initialize(double stopTime = 0.0) const {
    fmi2SetupExperiment(component, fmi2False, 0, 0, stopTime > 0 ? fmi2True : fmi2False, stopTime);
    fmi2EnterInitializationMode(component);
    return fmi2ExitInitializationMode(component);
  }
  CALL_COUNTERS& counters() const { return instance()->simData->simulationInfo->callCounters; }
  fmi2Component component;
};

TEST(EvaluationOrder, SetterThenGettersEvaluateOnceInOrder) {
  for (fmi2Type type : {fmi2CoSimulation, fmi2ModelExchange}) {
    SCOPED_TRACE(type == fmi2CoSimulation ? "CS" : "ME");
    InProcessInstance fmu(type);
    ASSERT_NE(fmu.component, nullptr);
    ASSERT_EQ(fmi2SetupExperiment(fmu.component, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(fmi2EnterInitializationMode(fmu.component), fmi2OK);
    ASSERT_EQ(fmi2ExitInitializationMode(fmu.component), fmi2OK);
    if (type == fmi2ModelExchange) {
      ASSERT_EQ(fmi2EnterContinuousTimeMode(fmu.component), fmi2OK);
    }

    const fmi2ValueReference u = 1, y = 0;
    const double value = 3.0;
    ASSERT_EQ(fmi2SetReal(fmu.component, &u, 1, &value), fmi2OK);
    EXPECT_EQ(fmu.instance()->evalPending, 1);
    fixtureCallTrace[0] = '\0';
    CALL_COUNTERS before = fmu.counters();

    double out = 0;
    ASSERT_EQ(fmi2GetReal(fmu.component, &y, 1, &out), fmi2OK);
    ASSERT_EQ(fmi2GetReal(fmu.component, &y, 1, &out), fmi2OK);
    EXPECT_EQ(out, 6.0);
    EXPECT_EQ(fmu.counters().odeCalls - before.odeCalls, 1u);
    EXPECT_EQ(fmu.counters().algebraicCalls - before.algebraicCalls, 1u);
    EXPECT_STREQ(fixtureCallTrace, "OAUD");
    EXPECT_EQ(fmu.instance()->evalPending, 0);
    // The pre values were taken after the outputs were computed.
    EXPECT_EQ(fmu.instance()->simData->simulationInfo->preRealValues[0], 6.0);
  }
}

TEST(EvaluationOrder, AFailingGetterKeepsTheChangePending) {
  InProcessInstance fmu(fmi2CoSimulation);
  ASSERT_NE(fmu.component, nullptr);
  fmi2SetupExperiment(fmu.component, fmi2False, 0, 0, fmi2False, 0);
  fmi2EnterInitializationMode(fmu.component);
  fmi2ExitInitializationMode(fmu.component);
  const fmi2ValueReference u = 1, y = 0;
  const double negative = -0.5;
  fmi2SetReal(fmu.component, &u, 1, &negative);
  double out = 0;
  EXPECT_EQ(fmi2GetReal(fmu.component, &y, 1, &out), fmi2Error);
  EXPECT_EQ(fmu.instance()->evalPending, 1);
  // A setter refused part-way still marks what it wrote.
  fmi2GetReal(fmu.component, nullptr, 0, nullptr);
  const double values[2] = {2.0, 1.0};
  const fmi2ValueReference refs[2] = {1, 7};
  fmu.instance()->evalPending = 0;
  EXPECT_EQ(fmi2SetReal(fmu.component, refs, 2, values), fmi2Error);
  EXPECT_EQ(fmu.instance()->evalPending, 1);
}

}  // namespace

// The step's grid: sub-steps counted by the model's algebraic evaluations
// (one per completed integrator step), the time read from the instance.
TEST(CoSimulationStep, SubStepsFollowTheCommunicationGrid) {
  InProcessInstance fmu(fmi2CoSimulation);
  ASSERT_NE(fmu.component, nullptr);
  fmi2Component c = fmu.component;
  ASSERT_EQ(fmu.initialize(0.5), fmi2OK);
  struct Case {
    const char* what;
    double t, h;
    fmi2Status status;
    int subSteps;
    double timeAfter;
  };
  const Case cases[] = {
      {"one sub-step from the instance's time", 0.0, 0.1, fmi2OK, 1, 0.1},
      {"a lagging time first jumps to the communication point", 0.3, 0.1, fmi2OK, 2, 0.4},
      {"h = 0 at the instance's time takes no sub-step", 0.4, 0.0, fmi2OK, 0, 0.4},
      {"beyond the stop time by more than rounding", 0.4, 0.1 + 1e-9, fmi2Error, 0, 0.4},
      {"ending exactly at the stop time", 0.4, 0.1, fmi2OK, 1, 0.5},
      {"a communication point behind the instance's time", 0.45, 0.05, fmi2OK, 0, 0.5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fixtureCallTrace[0] = '\0';
    EXPECT_EQ(fmi2DoStep(c, k.t, k.h, fmi2True), k.status);
    EXPECT_EQ((int)std::count(fixtureCallTrace, fixtureCallTrace + strlen(fixtureCallTrace), 'A'), k.subSteps)
        << fixtureCallTrace;
    EXPECT_DOUBLE_EQ(fmu.instance()->simData->timePoints[0]->time, k.timeAfter);
    // Also a refused step leaves the event iteration in Continuous-Time Mode.
    EXPECT_EQ(fmu.instance()->state, stateContinuousTimeMode);
  }
}

// A host that accumulates its grid misses the stop time by one ulp; the last
// step ends on the stop time itself.
TEST(CoSimulationStep, AnAccumulatedGridEndsExactlyAtTheStopTime) {
  InProcessInstance fmu(fmi2CoSimulation);
  ASSERT_NE(fmu.component, nullptr);
  fmi2Component c = fmu.component;
  ASSERT_EQ(fmu.initialize(0.3), fmi2OK);
  double t = 0.0;
  for (int k = 0; k < 3; ++k, t += 0.1) {
    ASSERT_EQ(fmi2DoStep(c, t, 0.1, fmi2True), fmi2OK) << k;
  }
  EXPECT_GT(t, 0.3);
  EXPECT_EQ(fmu.instance()->simData->timePoints[0]->time, 0.3);
}

// fmi2EventIteration, part of the interface code without a caller here,
// stops a model that never settles after the runtime's limit of passes.
TEST(EventIteration, StopsAfterTheLimitOfPasses) {
  InProcessInstance fmu(fmi2ModelExchange);
  ASSERT_NE(fmu.component, nullptr);
  ASSERT_EQ(fmu.initialize(), fmi2OK);
  fmi2EventInfo info{};
  const unsigned long before = fmu.counters().discreteUpdateCalls;
  EXPECT_EQ(fmi2EventIteration(fmu.instance(), &info), fmi2OK);
  EXPECT_EQ(fmu.counters().discreteUpdateCalls - before, 1u);
  const fmi2ValueReference u = 1;
  const double endless = 42.0;
  ASSERT_EQ(fmi2SetReal(fmu.component, &u, 1, &endless), fmi2OK);
  const unsigned long start = fmu.counters().discreteUpdateCalls;
  EXPECT_EQ(fmi2EventIteration(fmu.instance(), &info), fmi2Error);
  EXPECT_EQ(fmu.counters().discreteUpdateCalls - start, 20u);
  EXPECT_EQ(std::string(fmu.instance()->errorCause),
            "Simulation terminated due to too many, i.e. 20, event iterations.\nThis could either indicate an "
            "inconsistent system or an undersized limit of event iterations.\nThe limit of event iterations can be "
            "specified using the runtime flag '\xE2\x80\x93mei=<value>'.");
}

// An error that ends the initialization ends its phase too: later errors
// would otherwise be told "during initialization" and the guards of the
// models would stay in their initial mode.
TEST(Initialization, AnErrorEndsTheInitialPhase) {
  for (bool throughGetter : {false, true}) {
    SCOPED_TRACE(throughGetter ? "a getter in Initialization Mode" : "fmi2ExitInitializationMode");
    InProcessInstance fmu(fmi2ModelExchange);
    ASSERT_NE(fmu.component, nullptr);
    const fmi2ValueReference p = 2;
    const double failing = -1.0;
    ASSERT_EQ(fmi2SetReal(fmu.component, &p, 1, &failing), fmi2OK);
    fmi2SetupExperiment(fmu.component, fmi2False, 0, 0, fmi2False, 0);
    fmi2EnterInitializationMode(fmu.component);
    if (throughGetter) {
      EXPECT_EQ(fmi2GetReal(fmu.component, nullptr, 0, nullptr), fmi2Error);
      EXPECT_EQ(fmu.instance()->simData->simulationInfo->initialPhase, 0);
    }
    EXPECT_EQ(fmi2ExitInitializationMode(fmu.component), fmi2Error);
    EXPECT_EQ(fmu.instance()->simData->simulationInfo->initialPhase, 0);
    EXPECT_EQ(fmu.instance()->state, stateError);
  }
}

// ---- the stepper record and its flags file ---------------------------------

namespace {

std::vector<std::string> gMessages;

void recordingLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status status, fmi2String category, fmi2String message,
                     ...) {
  char text[1024];
  va_list args;
  va_start(args, message);
  vsnprintf(text, sizeof text, message, args);
  va_end(args);
  gMessages.push_back(std::to_string(status) + " " + category + ": " + text);
}

bool recorded(const std::string& entry) {
  for (const std::string& m : gMessages)
    if (m == entry) return true;
  return false;
}

TEST(FlagsFile, TheScanPicksTheStepperFromTheFirstKnownKeys) {
  struct Case {
    const char* what;
    const char* text;
    int method;
  };
  const Case cases[] = {
      {"euler", "{\n\"s\" : \"euler\",\n\"nls\" : \"hybrid\"\n}\n", 1},
      {"cvode after nls", "{\n  \"nls\": \"homotopy\",\n  \"s\": \"cvode\"\n}\n", 10},
      {"last known name", "{\"s\":\"optimization\"\n}", 15},
      {"first match wins, rest of line skipped", "\"s\":\"heun\", \"s\":\"dassl\"\n\"x\":1\n", 2},
      {"a name that is only a prefix", "\"s\":\"eulerian\"\n", 0},
      {"an unknown key first stops the scan", "{\n\"tolerance\": \"1e-6\",\n\"s\": \"cvode\"\n}\n", 0},
      {"an unknown key after the stepper", "{\n\"s\": \"ida\",\n\"lv\": \"x\",\n\"s\": \"cvode\"\n}\n", 9},
      {"a key without a value", "\"s\"\n", 0},
      {"no line end after the value", "\"s\" : \"qss\"", 14},
      {"no keys at all", "{}\n", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    COSIM_SOLVER solver;
    memset(&solver, 0, sizeof solver);
    int passes = parseFlags(&solver, k.text);
    EXPECT_EQ(solver.method, k.method);
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, 1000);
  }
  // An unknown key is never passed: the scan ends after its thousand tries.
  COSIM_SOLVER solver;
  memset(&solver, 0, sizeof solver);
  EXPECT_EQ(parseFlags(&solver, "{\"x\": 1}"), 1000);
}

// With continuous states the file's choice holds: CVODE and unknown methods
// are refused at set-up and make every step fatal.
TEST(FlagsFile, WithStatesTheChoiceDecidesTheStep) {
  namespace fs = std::filesystem;
  const fmi2CallbackFunctions callbacks = {recordingLogger, calloc, free, nullptr, nullptr};
  fs::path dir = fs::temp_directory_path() / ("flags_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* what;
    const char* text;
    int method;
    fmi2Status step;
    const char* message;
  };
  const Case cases[] = {
      {"euler", "{\n\"s\": \"euler\"\n}\n", SOLVER_METHOD_EULER, fmi2OK, nullptr},
      {"cvode", "{\n\"s\": \"cvode\"\n}\n", SOLVER_METHOD_CVODE, fmi2Fatal,
       "4 logStatusFatal: fmi2DoStep: CVODE integrator step failed."},
      {"unknown key", "{\n\"x\": \"1\",\n\"s\": \"euler\"\n}\n", 0, fmi2Fatal,
       "4 logStatusFatal: fmi2DoStep: Unknown solver method 0."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::ofstream(dir / "Fixture_flags.json", std::ios::trunc) << k.text;
    std::string uri = std::string("file://") + FIXTURE_RESOURCES_DIR;
    fmi2Component c =
        fmi2Instantiate("inprocess", fmi2CoSimulation, MODEL_GUID, uri.c_str(), &callbacks, fmi2False, fmi2True);
    ASSERT_NE(c, nullptr);
    FMU_INSTANCE* comp = static_cast<FMU_INSTANCE*>(c);
    // The same set-up again, now for a model with one state and the
    // scratch directory as resources.
    MODEL_DESCRIPTION* model = comp->simData->model;
    char* resources = model->resourcesDir;
    std::string scratch = dir.string();
    model->resourcesDir = &scratch[0];
    model->numStates = 1;
    ASSERT_EQ(FMI2CS_deInitializeSolverData(comp), 0);
    gMessages.clear();
    testing::internal::CaptureStdout();
    int result = FMI2CS_initializeSolverData(comp);
    std::string out = testing::internal::GetCapturedStdout();
    model->resourcesDir = resources;
    ASSERT_NE(comp->coSimSolver, nullptr);
    EXPECT_EQ(comp->coSimSolver->method, k.method);
    EXPECT_EQ(result, k.method == SOLVER_METHOD_EULER ? 0 : -1);
    EXPECT_EQ(recorded("0 logAll: fmi2Instantiate: Found simulation settings " + scratch + "/Fixture_flags.json."),
              true);
    EXPECT_EQ(recorded("3 logStatusError: fmi2Instantiate: Unknown solver method."), k.method == 0);
    EXPECT_EQ(out.find("##CVODE##") != std::string::npos, k.method == SOLVER_METHOD_CVODE) << out;
    if (k.method == SOLVER_METHOD_CVODE) {
      EXPECT_NE(comp->coSimSolver->methodData, nullptr);
      EXPECT_TRUE(recorded("0 logAll: Initializing CVODE ODE Solver"));
    }

    fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0);
    fmi2EnterInitializationMode(c);
    fmi2ExitInitializationMode(c);
    gMessages.clear();
    testing::internal::CaptureStdout();
    fmi2Status step = fmi2DoStep(c, 0.0, 0.1, fmi2True);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(step, k.step);
    if (k.message) {
      EXPECT_TRUE(recorded(k.message));
      // The step's own message under its open category, and the report of
      // the failed call, sent whatever the switches say.
      EXPECT_EQ(std::count(gMessages.begin(), gMessages.end(), std::string(k.message)), 2);
    }
    // A fatal step takes no sub-step: the time stays.
    EXPECT_EQ(comp->simData->timePoints[0]->time, k.step == fmi2OK ? 0.1 : 0.0);
    model->numStates = 0;
    testing::internal::CaptureStdout();
    fmi2FreeInstance(c);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("##CVODE##") != std::string::npos, k.method == SOLVER_METHOD_CVODE) << out;
  }
  fs::remove_all(dir);
}

// Every call makes its instance's thread data current only while it runs:
// afterwards the calling thread has what it had before (a host's own thread
// data, or none).
TEST(ThreadDataSwitch, EveryCallLeavesTheCallersThreadDataCurrent) {
  THREAD_DATA callerData{};
  for (THREAD_DATA* caller : {&callerData, static_cast<THREAD_DATA*>(nullptr)}) {
    SCOPED_TRACE(caller ? "caller with thread data" : "caller without");
    THREAD_DATA* const saved = qrl_get_thread_data();
    ASSERT_EQ(qrl_set_thread_data(caller), 0);
    {
      InProcessInstance fmu(fmi2CoSimulation);
      ASSERT_NE(fmu.component, nullptr);
      EXPECT_EQ(qrl_get_thread_data(), caller);
      ASSERT_EQ(fmu.initialize(), fmi2OK);
      EXPECT_EQ(qrl_get_thread_data(), caller);
      const fmi2ValueReference u = 1, y = 0;
      const double value = 2.0;
      double out = 0;
      ASSERT_EQ(fmi2SetReal(fmu.component, &u, 1, &value), fmi2OK);
      ASSERT_EQ(fmi2GetReal(fmu.component, &y, 1, &out), fmi2OK);
      EXPECT_EQ(qrl_get_thread_data(), caller);
      ASSERT_EQ(fmi2DoStep(fmu.component, 0.0, 0.1, fmi2True), fmi2OK);
      EXPECT_EQ(qrl_get_thread_data(), caller);
      // The same instance on another thread, which has no thread data.
      THREAD_DATA* otherAfter = &callerData;
      fmi2Status otherStatus = fmi2Error;
      std::thread([&] {
        otherStatus = fmi2DoStep(fmu.component, 0.1, 0.1, fmi2True);
        otherAfter = qrl_get_thread_data();
      }).join();
      EXPECT_EQ(otherStatus, fmi2OK);
      EXPECT_EQ(otherAfter, nullptr);
      ASSERT_EQ(fmi2GetReal(fmu.component, &y, 1, &out), fmi2OK);
      EXPECT_EQ(qrl_get_thread_data(), caller);
    }
    EXPECT_EQ(qrl_get_thread_data(), caller);
    qrl_set_thread_data(saved);
  }
}

// A call ends with the blocks behind the calling thread's pool head freed,
// whichever way the call found the thread's state.
TEST(PoolRelease, EveryCallFreesTheBlocksBehindTheHead) {
  InProcessInstance fmu(fmi2CoSimulation);
  ASSERT_NE(fmu.component, nullptr);
  ASSERT_EQ(fmu.initialize(), fmi2OK);
  const fmi2ValueReference y = 0;
  double out = 0;
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call == 0 ? "fmi2DoStep" : "fmi2GetReal");
    while (pool_block_count() < 2) {
      (void)pool_malloc(VNK_POOL_FIRST_BLOCK_SIZE);
    }
    ASSERT_EQ(call == 0 ? fmi2DoStep(fmu.component, 0.0, 0.1, fmi2True) : fmi2GetReal(fmu.component, &y, 1, &out),
              fmi2OK);
    EXPECT_EQ(pool_block_count(), 1u);
  }
}

}  // namespace

// The guard puts back the jump targets the instance's thread data had before
// the call, on the way out of a call that succeeded as well as after a jump
// back from an assertion or a thrown error.
TEST(Guard, EveryCallPutsTheJumpTargetsBack) {
  struct Case {
    const char* what;
    double u;
    fmi2Status status;
  };
  const Case cases[] = {
      {"an evaluation that succeeds", 2.0, fmi2OK},
      {"an assertion", -2.0, fmi2Error},
      {"a thrown error", -0.5, fmi2Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InProcessInstance fmu(fmi2CoSimulation);
    ASSERT_NE(fmu.component, nullptr);
    ASSERT_EQ(fmu.initialize(), fmi2OK);
    THREAD_DATA* td = fmu.instance()->instanceThreadData;
    jmp_buf outerSimulation, outerJumper;
    td->simulationJumpBuffer = &outerSimulation;
    td->qrl_jumper = &outerJumper;
    const fmi2ValueReference u = 1, y = 0;
    double out = 0;
    ASSERT_EQ(fmi2SetReal(fmu.component, &u, 1, &c.u), fmi2OK);
    EXPECT_EQ(fmi2GetReal(fmu.component, &y, 1, &out), c.status);
    EXPECT_EQ(td->simulationJumpBuffer, &outerSimulation);
    EXPECT_EQ(td->qrl_jumper, &outerJumper);
    td->simulationJumpBuffer = nullptr;
    td->qrl_jumper = nullptr;
  }
}

// The failure report of a linear and of a nonlinear system: each lists the
// variables the system's equation defines, with the start and nominal value
// of each the model knows by name.
#include <gtest/gtest.h>

#include <string>

#include "simulation/simulation_data.h"
#include "solvers/linearSystem.h"
#include "solvers/nonlinearSystem.h"
#include "runtime_test_support.h"
#include "util/vnk_error.h"

namespace {

constexpr int kEqIndex = 12;

struct World : runtime_test::SimulationFixture {
  EQUATION_ENTRY equations[kEqIndex + 1];
  REAL_VAR_DATA variable;
  EQ_SYSTEM_LINEAR linear;
  EQ_SYSTEM_NONLINEAR nonlinear;
};

char gNameA[] = "a";
char gNameGhost[] = "ghost";
char* gDefines[] = {gNameA, gNameGhost};

// One failed system of each kind for equation kEqIndex, which defines a (a
// real variable of the model) and ghost (none).
World* makeWorld() {
  World* w = runtime_test::newSimulationFixture<World>();
  w->equations[kEqIndex].eqIndex = kEqIndex;
  w->equations[kEqIndex].numDefines = 2;
  w->equations[kEqIndex].defines = gDefines;
  w->model.modelInfo.equationInfo = w->equations;
  w->model.modelInfo.numEquations = kEqIndex;
  w->variable.info.name = "a";
  w->variable.start = 2.5;
  w->variable.nominal = 4.0;
  w->model.realVarInfos = &w->variable;
  w->model.numRealVars = 1;
  w->model.numLinearSystems = 1;
  w->model.numNonlinearSystems = 1;
  w->info.linearSystems = &w->linear;
  w->info.nonlinearSystems = &w->nonlinear;
  w->linear.eqIndex = kEqIndex;
  w->nonlinear.eqIndex = kEqIndex;
  w->info.initialPhase = 1;  // the nonlinear report lists them while initializing
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  return w;
}

TEST(SystemReport, FailedSystemsListTheirVariablesWithTheirStarts) {
  struct Case {
    const char* what;
    int stream;
    int (*check)(SIM_DATA*, int, int);
  };
  const Case cases[] = {
      {"linear system, on LOG_LS", LOG_LS, check_linear_solution},
      {"nonlinear system, on LOG_INIT", LOG_INIT, check_nonlinear_solution},
  };
  for (const Case& c : cases) {
    World* w = makeWorld();
    const int savedUse = useStream[c.stream];
    useStream[c.stream] = 1;
    testing::internal::CaptureStdout();
    const int result = c.check(&w->data, 1, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    useStream[c.stream] = savedUse;
    EXPECT_EQ(result, 1) << c.what;
    EXPECT_NE(out.find("[1] Real a(start=2.5, nominal=4)"), std::string::npos) << c.what << "\n" << out;
    EXPECT_NE(out.find("[2] Real ghost(start=?, nominal=?)"), std::string::npos) << c.what << "\n" << out;
    runtime_test::freeSimulationFixture(w);
  }
}

}  // namespace

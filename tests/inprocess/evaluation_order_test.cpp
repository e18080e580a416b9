// The FMI module linked in-process with the fixture model, so a test can look
// into the instance behind the fmi2Component: how often and in which order a
// getter evaluates the model after inputs changed.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fmi/fmi2_api.h"
#include "fmi/fmu_instance.h"
#include "simulation/simulation_data.h"
#include "tests/fixture/Fixture_model.h"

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

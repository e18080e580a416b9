// The FMI module linked in-process with the medium-voltage model, so a test
// can put into the instance what an evaluation with an infinite or NaN
// interface current leaves behind: loop unknowns that are not finite in the
// time points the loops take their start from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fmi/fmi2_api.h"
#include "fmi/fmu_instance.h"
#include "models/mediumvoltage/Quenmoor_internal.h"
#include "models/mediumvoltage/Quenmoor_model.h"
#include "simulation/simulation_data.h"

namespace {

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

const fmi2CallbackFunctions kCallbacks = {quietLogger, calloc, free, nullptr, nullptr};

// Every loop's unknowns in both time points set to the value.
void spoilLoopStarts(fmi2Component c, double value) {
  SIM_DATA* data = static_cast<FMU_INSTANCE*>(c)->simData;
  for (const QUENMOOR_LOOP_TABLE& loop : Quenmoor_loops)
    for (int k = 0; k < loop.size; ++k)
      for (int point : {0, 1}) data->timePoints[point]->realValues[loop.unknowns[k]] = value;
}

// Every loop starts from a finite point: one whose start values are not
// finite starts at 0 and still reaches the network's solution, in a step, in
// a getter, and in a new initialization.
TEST(QuenmoorLoopStart, StartsThatAreNotFiniteAreReplacedByZero) {
  const std::string uri = std::string("file://") + UNIT_RESOURCES_DIR;
  const fmi2ValueReference voltage[2] = {QM_v_re, QM_v_im};
  for (double bad : {double(INFINITY), -double(INFINITY), double(NAN)}) {
    for (int where = 0; where < 3; ++where) {
      SCOPED_TRACE(std::to_string(bad) + (where == 0   ? " before a step"
                                          : where == 1 ? " before a getter"
                                                       : " before a new initialization"));
      fmi2Component c = fmi2Instantiate("start", where == 1 ? fmi2ModelExchange : fmi2CoSimulation, MODEL_GUID,
                                        uri.c_str(), &kCallbacks, fmi2False, fmi2False);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
      ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
      ASSERT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
      double expected[2], v[2];
      ASSERT_EQ(fmi2GetReal(c, voltage, 2, expected), fmi2OK);
      spoilLoopStarts(c, bad);
      if (where == 0) {
        EXPECT_EQ(fmi2DoStep(c, 0.0, 0.1, fmi2True), fmi2OK);
      } else if (where == 1) {
        ASSERT_EQ(fmi2EnterContinuousTimeMode(c), fmi2OK);
        ASSERT_EQ(fmi2SetTime(c, 0.1), fmi2OK);
      } else {
        ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
      }
      ASSERT_EQ(fmi2GetReal(c, voltage, 2, v), fmi2OK);
      EXPECT_NEAR(v[0], expected[0], 1e-9 * std::fabs(expected[0]));
      EXPECT_NEAR(v[1], expected[1], 1e-9 * std::fabs(expected[0]));
      fmi2FreeInstance(c);
    }
  }
}

}  // namespace

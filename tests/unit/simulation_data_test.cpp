// Set-up and release of the simulation data, the value copies, the event
// iteration, relations and the evaluation context.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulation/delay.h"
#include "simulation/model_help.h"
#include "simulation/options.h"
#include "simulation/simulation_info_json.h"
#include "solvers/nonlinearSystem.h"
#include "util/ringbuffer.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"
#include "tests/unit/runtime_test_support.h"

using runtime_test::lastError;
using runtime_test::runGuarded;
using runtime_test::testThreadData;

namespace {

// ---- a recovery point around runtime code --------------------------------

// ---- a fake model ----------------------------------------------------------

struct ModelCalls {
  int nonlinearInit = 0;
  // Starts at -1 so that a hook called with 0 systems differs from one not called.
  int nonlinearCount = -1;
  int daeInit = 0;
  int dae = 0;
  int updateRelations = 0;
  // Makes each evaluation change a relation, so the event iteration cannot settle.
  bool flipRelation = false;
  // Makes the set-up throw halfway, after some arrays exist.
  bool failLinearInit = false;
} g_calls;

void fakeInitialNonLinearSystem(int32_t n, EQ_SYSTEM_NONLINEAR* systems) {
  g_calls.nonlinearInit++;
  g_calls.nonlinearCount = n;
  // Sizes follow the index, so the last of six systems has size 6 and proves that the hook reached
  // the whole array.
  for (int32_t i = 0; i < n; ++i) systems[i].size = i + 1;
}
void fakeInitialLinearSystem(int32_t, EQ_SYSTEM_LINEAR*) {
  // The text ends up in testThreadData(), which runGuarded makes current around the set-up.
  if (g_calls.failLinearInit) throwStreamPrint(nullptr, "linear set-up failed");
}
int fakeInitializeDAEmodeData(SIM_DATA*, DAE_RESIDUAL_DATA*) {
  g_calls.daeInit++;
  // The set-up is expected to succeed in spite of this -1; the tests check just that the hook ran
  // once.
  return -1;
}
SIM_DATA* g_data = nullptr;
int fakeFunctionDAE(SIM_DATA* data, THREAD_DATA*) {
  g_calls.dae++;
  // Toggles the relation between 0 and 1. Needs at least one relation in the model, or there is no
  // array to write to.
  if (g_calls.flipRelation) data->simulationInfo->relationValues[0] ^= 1;
  return 0;
}
int fakeUpdateRelations(SIM_DATA*, THREAD_DATA*, int) {
  g_calls.updateRelations++;
  return 0;
}
void fakeReadInput(MODEL_DESCRIPTION*, SIMULATION_STATE*) {}

// A model whose records are members linked by address, so it must not be copied. Tests adjust the
// counts first, then run initBody, which sizes the arrays from them; changing a count afterwards
// would no longer match the allocations. The hooks report through g_calls.
struct Fixture {
  MODEL_DESCRIPTION model{};
  SIMULATION_STATE state{};
  MODEL_CALLBACKS callbacks{};
  SIM_DATA data{};
  Fixture() {
    data.model = &model;
    data.simulationInfo = &state;
    data.callbacks = &callbacks;
    callbacks.initialNonLinearSystem = fakeInitialNonLinearSystem;
    callbacks.initialLinearSystem = fakeInitialLinearSystem;
    callbacks.initializeDAEmodeData = fakeInitializeDAEmodeData;
    callbacks.functionDAE = fakeFunctionDAE;
    callbacks.function_updateRelations = fakeUpdateRelations;
    callbacks.read_input_fmu = fakeReadInput;
    // the low-voltage model's counts
    model.numRealVars = 46;
    // Counts that are not set here stay 0, and their arrays are expected to stay null.
    model.numRealParams = 56;
    model.numInputs = 2;
    model.numOutputs = 2;
    model.numNonlinearSystems = 6;
    model.numRealAlias = 28;
    model.numJacobians = 11;
    // Clears what an earlier test counted or switched on, so a test sets its flags after creating
    // the fixture.
    g_calls = ModelCalls();
    g_data = &data;
  }
  // Also runs after tests that have released the data themselves, so it relies on a repeated
  // release being harmless.
  ~Fixture() { deInitializeDataStruc(&data); }
};

// Adapts the set-up to the plain function pointer that runGuarded takes. Nothing in this frame has
// a destructor, so a jump may cross it.
void initBody(void* arg) { initializeDataStruc(static_cast<SIM_DATA*>(arg), testThreadData()); }

// Looks for null rather than for freed memory: cleared pointers are what lets a second release do
// nothing. A new array in the simulation data needs an entry here, or its release goes unchecked.
void expectAllReleased(const SIM_DATA& d) {
  const MODEL_DESCRIPTION& m = *d.model;
  const SIMULATION_STATE& s = *d.simulationInfo;
  const void* pointers[] = {d.timePointRing,
                            d.timePoints,
                            m.realVarInfos,
                            m.realParamInfos,
                            m.realAliasInfos,
                            m.samples,
                            m.baseClocks,
                            m.subClocks,
                            s.sampleNextTimes,
                            s.sampleActive,
                            s.clockStates,
                            s.clockTimers,
                            s.zcValues,
                            s.relationValues,
                            s.zcOrder,
                            s.eventOperands,
                            s.oldRealValues,
                            s.preRealValues,
                            s.paramRealValues,
                            s.inputValues,
                            s.outputValues,
                            s.jacobians,
                            s.nonlinearSystems,
                            s.linearSystems,
                            s.mixedSystems,
                            s.stateSets,
                            s.daeResidualData,
                            s.inlineStepData,
                            s.delayBuffers,
                            s.externalObjects,
                            s.chatterInfo.lastSteps,
                            s.chatterInfo.lastTimes,
                            m.modelInfo.functionNames,
                            m.modelInfo.equationInfo,
                            m.modelInfo.jsonPath};
  // The number in a failure is the position in the list above, counted from 0.
  for (size_t i = 0; i < sizeof pointers / sizeof pointers[0]; ++i) EXPECT_EQ(nullptr, pointers[i]) << "pointer " << i;
}

TEST(SimulationData, InitializeSizesArraysAndSetsDefaults) {
  Fixture f;
  // Comes back below as nextSampleTime.
  f.state.startTime = 0.5;
  f.state.iterateAgain = 1;            // not touched by the set-up
  f.state.callCounters.odeCalls = 42;  // reset by the set-up
  ASSERT_EQ(0, runGuarded(initBody, &f.data));

  const SIM_DATA& d = f.data;
  ASSERT_EQ(3, ringBufferLength(d.timePointRing));
  // The points must be separate records with separate value arrays, or writing the current point
  // would change the older ones.
  EXPECT_NE(d.timePoints[0], d.timePoints[1]);
  EXPECT_NE(d.timePoints[1], d.timePoints[2]);
  EXPECT_NE(d.timePoints[0]->realValues, d.timePoints[1]->realValues);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0.0, d.timePoints[i]->time);
    // 46 is the fixture's numRealVars.
    for (int k = 0; k < 46; ++k) EXPECT_EQ(0.0, d.timePoints[i]->realValues[k]);
    EXPECT_EQ(nullptr, d.timePoints[i]->integerValues);  // count 0: no array
  }
  const SIMULATION_STATE& s = f.state;
  // These values are the defaults the set-up leaves when no option has been chosen.
  EXPECT_EQ(6, s.lsMethod);
  EXPECT_EQ(1, s.sparseLsMethod);
  EXPECT_EQ(1, s.mixedSysMethod);
  EXPECT_EQ(5, s.nonlinearMethod);
  EXPECT_EQ(1, s.nlsLinearMethod);
  EXPECT_EQ(EVAL_CTX_ALGEBRAIC, s.evalContext);
  EXPECT_EQ(1.0, s.homotopyLambda);
  EXPECT_EQ(0.5, s.nextSampleTime);
  EXPECT_EQ(1, s.iterateAgain);
  EXPECT_EQ(0u, s.callCounters.odeCalls);
  EXPECT_EQ(100, s.chatterInfo.capacity);
  EXPECT_EQ(1, g_calls.nonlinearInit);
  EXPECT_EQ(6, g_calls.nonlinearCount);
  // Index 5 plus 1, as written by fakeInitialNonLinearSystem.
  EXPECT_EQ(6, s.nonlinearSystems[5].size);
  EXPECT_EQ(1, g_calls.daeInit);
  EXPECT_NE(nullptr, s.jacobians);
  EXPECT_NE(nullptr, s.paramRealValues);
  EXPECT_NE(nullptr, f.model.realAliasInfos);
  // zero counts allocate nothing and fail nothing
  EXPECT_EQ(nullptr, s.zcOrder);
  EXPECT_EQ(nullptr, s.delayBuffers);
  EXPECT_EQ(nullptr, s.externalObjects);
  EXPECT_EQ(nullptr, s.linearSystems);
  // Without samples the query answers -1, although nextSampleTime holds the start time 0.5.
  EXPECT_EQ(-1.0, getNextSampleTimeFMU(&f.data));

  deInitializeDataStruc(&f.data);
  expectAllReleased(f.data);
  deInitializeDataStruc(&f.data);  // a second release frees nothing twice
}

TEST(SimulationData, NonZeroEventCountsGetTheirArrays) {
  Fixture f;
  f.model.numZeroCrossings = 3;
  f.model.numRelations = 2;
  f.model.numDelays = 2;
  f.model.numSamples = 1;
  f.model.numExtObjects = 1;
  ASSERT_EQ(0, runGuarded(initBody, &f.data));
  // The order starts as the identity: 0, 1, 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(i, f.state.zcOrder[i]);
  ASSERT_NE(nullptr, f.state.delayBuffers);
  // The rings get their full capacity at once but hold no samples yet.
  EXPECT_EQ(1024, f.state.delayBuffers[1]->bufferSize);
  EXPECT_EQ(0, ringBufferLength(f.state.delayBuffers[0]));
  EXPECT_NE(nullptr, f.state.externalObjects);
  deInitializeDataStruc(&f.data);
  expectAllReleased(f.data);
}

// Two equations and one function, which must agree with the counts set in the test that parses it.
// The second equation defines two variables, so its entry has a list of its own to release.
const char kInfoText[] =
    "{\"format\":\"Kestrovan info\",\"version\":1,\"info\":{},\"variables\":{},\"equations\":["
    "{\"eqIndex\":0},{\"eqIndex\":1,\"defines\":[\"a\",\"b\"]}],\"functions\":[\"f\"]}";

TEST(SimulationData, ReleaseAfterHalfFailedSetUpFreesEverythingOnce) {
  Fixture f;
  f.model.numLinearSystems = 1;
  f.model.numZeroCrossings = 2;
  g_calls.failLinearInit = true;
  // the model-information reader's tables and the file path belong to the data too
  f.model.modelInfo.jsonPath = strdup("/nowhere/info.json");
  f.model.modelInfo.numEquations = 2;
  f.model.modelInfo.numFunctions = 1;
  // The test keeps this pointer because it frees the text itself, after the release; the path
  // above is left to the release.
  char* text = strdup(kInfoText);
  f.model.modelInfo.jsonText = text;
  // Runs before the failing set-up, so the release meets complete tables next to half-built
  // simulation data.
  ASSERT_EQ(0, runGuarded([](void* a) { modelInfoInit(static_cast<MODEL_INFO*>(a)); }, &f.model.modelInfo));
  ASSERT_NE(nullptr, f.model.modelInfo.functionNames);

  ASSERT_EQ(1, runGuarded(initBody, &f.data));
  EXPECT_STREQ("linear set-up failed", testThreadData()->lastErrorMessage);
  // Shows that the failure came after the array was allocated, so there is something for the
  // release to free.
  EXPECT_NE(nullptr, f.state.linearSystems);
  deInitializeDataStruc(&f.data);
  expectAllReleased(f.data);
  deInitializeDataStruc(&f.data);
  free(text);
}

TEST(ValueCopies, StartValuesPreValuesAndOlderTimePoints) {
  Fixture f;
  ASSERT_EQ(0, runGuarded(initBody, &f.data));
  // Each slot gets its own number, so a shifted or short copy shows up: variable 7 starts at 107,
  // parameter 7 at -7.
  for (int i = 0; i < 46; ++i) f.model.realVarInfos[i].start = 100 + i;
  for (int i = 0; i < 56; ++i) f.model.realParamInfos[i].start = -i;
  copyStartValuestoInitValues(&f.data);
  for (int i = 0; i < 56; ++i) EXPECT_EQ(-i, f.state.paramRealValues[i]);
  // The start values go to all three time points, not just the current one.
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 46; ++i) EXPECT_EQ(100 + i, f.data.timePoints[t]->realValues[i]);
  for (int i = 0; i < 46; ++i) EXPECT_EQ(100 + i, f.state.preRealValues[i]);

  f.data.timePoints[0]->time = 2.5;
  f.data.timePoints[0]->realValues[7] = -1;
  // Copies point 0, with its time, over points 1 and 2.
  overwriteOldSimulationData(&f.data);
  EXPECT_EQ(2.5, f.data.timePoints[2]->time);
  EXPECT_EQ(-1, f.data.timePoints[1]->realValues[7]);
  EXPECT_EQ(-1, f.data.timePoints[2]->realValues[7]);
  EXPECT_EQ(107, f.state.preRealValues[7]);  // pre values only by storePreValues
  storePreValues(&f.data);
  EXPECT_EQ(-1, f.state.preRealValues[7]);
}

TEST(ValueCopies, DiscreteChangeOfSignedZeroDependsOnTheEventStream) {
  Fixture f;
  // One discrete real is the last of the 46 variables, index 45, which is the slot changed below.
  f.model.numDiscreteReals = 1;
  ASSERT_EQ(0, runGuarded(initBody, &f.data));
  // Current and previous values are both still zero, so nothing has changed.
  EXPECT_EQ(0, checkForDiscreteChanges(&f.data, testThreadData()));
  // Equal to 0.0 in a comparison but different in the sign bit, which separates the byte-wise
  // check from the value-wise one.
  f.data.timePoints[0]->realValues[45] = -0.0;
  EXPECT_EQ(1, checkForDiscreteChanges(&f.data, testThreadData()));  // bytes differ
  // The stream switches are global, so the old value is kept and put back.
  int saved = useStream[LOG_EVENTS_V];
  useStream[LOG_EVENTS_V] = 1;
  EXPECT_EQ(0, checkForDiscreteChanges(&f.data, testThreadData()));  // values equal
  useStream[LOG_EVENTS_V] = saved;
}

void discreteBody(void* arg) { updateDiscreteSystem(static_cast<SIM_DATA*>(arg), testThreadData()); }

// The event iteration repeats the evaluation until no relation or discrete value changes. A stable
// model needs the first evaluation alone; the flipping one changes again each time and has to be
// stopped by the limit of 20.
TEST(EventIteration, StableSystemOneEvaluationFlippingSystemHitsTheLimit) {
  Fixture f;
  f.model.numRelations = 1;
  ASSERT_EQ(0, runGuarded(initBody, &f.data));
  ASSERT_EQ(0, runGuarded(discreteBody, &f.data));
  EXPECT_EQ(1, g_calls.dae);
  EXPECT_EQ(1, g_calls.updateRelations);
  EXPECT_EQ(1u, f.state.callCounters.discreteUpdateCalls);

  // Set back so the count below belongs to the second run alone; discreteUpdateCalls is not reset
  // and goes on to 2.
  g_calls.dae = 0;
  g_calls.flipRelation = true;
  ASSERT_EQ(1, runGuarded(discreteBody, &f.data));
  EXPECT_EQ(22, g_calls.dae);  // the first call and 21 inside the loop
  // The call is counted even though it ended by throwing.
  EXPECT_EQ(2u, f.state.callCounters.discreteUpdateCalls);
  std::string message = testThreadData()->lastErrorMessage;
  EXPECT_NE(std::string::npos, message.find("Simulation terminated due to too many, i.e. 20, event iterations."));
  // The three bytes are the UTF-8 form of an en dash, so a search for an ASCII hyphen before mei
  // would fail.
  EXPECT_NE(std::string::npos, message.find("'\xE2\x80\x93mei=<value>'"));
}

TEST(Relations, ZeroCrossingToleranceAndHysteresis) {
  const double saved = tolZC;
  THREAD_DATA* savedSlot = qrl_get_thread_data();
  // With no current thread data the tolerance goes to the process-wide tolZC, which the table
  // checks.
  qrl_set_thread_data(nullptr);
  struct {
    double tolerance, expected;
  } cases[] = {{1e-6, 1e-10}, {0.0, 1e-16}, {1e-20, 1e-16}, {NAN, 1e-16}};
  for (const auto& c : cases) {
    setZCtol(c.tolerance);
    EXPECT_DOUBLE_EQ(c.expected, tolZC) << c.tolerance;
    EXPECT_DOUBLE_EQ(c.expected, currentZCtol()) << c.tolerance;
  }

  // with thread data current, each instance keeps its own tolerance and the
  // process-wide one stays as it was
  THREAD_DATA first = {}, second = {};
  qrl_set_thread_data(&first);
  setZCtol(1e-6);
  qrl_set_thread_data(&second);
  // 1e-2 times 1e-4 gives 1e-6 for this instance; the first keeps its 1e-10, as the switch back
  // shows.
  setZCtol(1e-2);
  EXPECT_DOUBLE_EQ(1e-6, currentZCtol());
  qrl_set_thread_data(&first);
  EXPECT_DOUBLE_EQ(1e-10, currentZCtol());
  qrl_set_thread_data(nullptr);
  // Still the value from the last table row, NaN, so neither instance wrote to the global.
  EXPECT_DOUBLE_EQ(1e-16, tolZC);

  // Takes effect because no thread data is current at this point.
  tolZC = 1e-4;
  // The last argument is the side the relation was on. At equal operands the tolerance keeps a
  // true relation true and a false one false, so it does not flicker at the crossing.
  EXPECT_TRUE(LessZC(1.0, 1.0, 1));
  EXPECT_FALSE(LessZC(1.0, 1.0, 0));
  EXPECT_TRUE(GreaterZC(1.0, 1.0, 1));
  EXPECT_FALSE(GreaterZC(1.0, 1.0, 0));
  // With NaN the two or-equal forms give true and the strict ones false, as if each were the
  // negation of the opposite strict relation. The plain relations below follow IEEE and give
  // false.
  EXPECT_TRUE(LessEqZC(NAN, 1.0, 0));
  EXPECT_TRUE(GreaterEqZC(1.0, NAN, 0));
  EXPECT_FALSE(LessZC(NAN, 1.0, 1));
  EXPECT_FALSE(GreaterZC(NAN, 1.0, 1));
  EXPECT_FALSE(Less(NAN, 1.0));
  EXPECT_FALSE(GreaterEq(NAN, NAN));
  EXPECT_TRUE(LessEq(1.0, 1.0));
  // The tolerance and the current thread data outlive the test, so both are restored for the tests
  // after it.
  tolZC = saved;
  qrl_set_thread_data(savedSlot);
}

TEST(Relations, EventFunctionsAndContext) {
  Fixture f;
  // A division records two operands, the dividend in slot 0 and the divisor in slot 1.
  f.model.numEventOperands = 2;
  ASSERT_EQ(0, runGuarded(initBody, &f.data));
  // The result takes the sign of the divisor, as with floor division: -7 = 3 * -3 + 2, and 7 = -3
  // * -3 - 2.
  EXPECT_EQ(2, _event_mod_integer(-7, 3, 0, &f.data));
  EXPECT_EQ(-2, _event_mod_integer(7, -3, 0, &f.data));

  f.state.inDiscreteEval = 1;  // operands are recorded only while the discrete part runs
  // Records 7 and 2, which the next call replays: it gives 7 / 2 = 3 rather than 100.
  EXPECT_EQ(3, _event_div_integer(7, 2, 0, &f.data, testThreadData()));
  f.state.inDiscreteEval = 0;
  EXPECT_EQ(3, _event_div_integer(100, 1, 0, &f.data, testThreadData()));  // recorded operands
  f.state.inDiscreteEval = 1;
  // Static, because the lambdas convert to plain function pointers and so cannot capture a local.
  static SIM_DATA* data = &f.data;
  ASSERT_EQ(1, runGuarded([](void*) { _event_div_integer(1, 0, 0, data, testThreadData()); }, nullptr));
  EXPECT_NE(nullptr, strstr(testThreadData()->lastErrorMessage, "event_div_integer failt at time"));

  // What has no integer result is thrown, naming the function, instead of
  // trapping the process (SIGFPE) or converting NaN.
  struct Refusal {
    // Shown by SCOPED_TRACE, to tell which row of a table failed.
    const char* what;
    void (*call)(void*);
    const char* message;
  };
  // INT64_MIN / -1 would be 2^63, one more than the largest 64-bit integer, and 1e19 lies above
  // that bound of about 9.22e18 as well. The messages show time 0 because the current time point
  // is still zeroed.
  const Refusal refusals[] = {
      {"mod by zero", [](void*) { _event_mod_integer(7, 0, 0, data); },
       "_event_mod_integer failed at time 0.000000 because x2 is zero!"},
      {"the one overflowing quotient", [](void*) { _event_div_integer(INT64_MIN, -1, 0, data, testThreadData()); },
       "_event_div_integer failed at time 0.000000 because -9223372036854775808 / -1 overflows!"},
      {"integer of NaN", [](void*) { _event_integer(std::nan(""), 0, data); },
       "_event_integer failed at time 0.000000 because x is not a number!"},
      {"integer beyond the range", [](void*) { _event_integer(1e19, 0, data); },
       "_event_integer failed at time 0.000000 because x = 1e+19 is outside the 64-bit integer range!"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(1, runGuarded(r.call, nullptr));
    EXPECT_STREQ(r.message, testThreadData()->lastErrorMessage);
  }
  // Outside the discrete part the recorded operands are replayed: a NaN
  // among them has no integer either.
  f.state.inDiscreteEval = 0;
  // Points into the array the set-up allocated, so it is usable until the fixture releases the
  // data. Static for the same reason as data above.
  static double* operands = f.state.eventOperands;
  // Each row plants its operands directly and then passes harmless arguments, so an error can come
  // from the replayed values alone.
  const Refusal replayed[] = {
      {"replayed integer of NaN",
       [](void*) {
         operands[0] = std::nan("");
         _event_integer(1.0, 0, data);
       },
       "_event_integer failed at time 0.000000 because its recorded operand is not a number!"},
      {"replayed dividend NaN",
       [](void*) {
         operands[0] = std::nan("");
         operands[1] = 2.0;
         _event_div_integer(1, 2, 0, data, testThreadData());
       },
       "_event_div_integer failed at time 0.000000 because its recorded operand is not a number!"},
      {"replayed divisor NaN",
       [](void*) {
         operands[0] = 1.0;
         operands[1] = std::nan("");
         _event_div_integer(1, 2, 0, data, testThreadData());
       },
       "_event_div_integer failed at time 0.000000 because its recorded operand is not a number!"},
  };
  for (const Refusal& r : replayed) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(1, runGuarded(r.call, nullptr));
    EXPECT_STREQ(r.message, testThreadData()->lastErrorMessage);
  }
  // Back to using the arguments, because the slots still hold the NaN planted by the last row.
  f.state.inDiscreteEval = 1;
  // Their neighbours still compute.
  EXPECT_EQ(0, _event_mod_integer(INT64_MIN, -1, 0, &f.data));
  // -2^63 is exact as a double and is the smallest 64-bit integer, so the lower bound belongs to
  // the range.
  EXPECT_EQ(INT64_MIN, _event_integer(-0x1p63, 0, &f.data));
  // Rounds down, not towards zero, which would give -2.
  EXPECT_EQ(-3, _event_integer(-2.5, 0, &f.data));
  EXPECT_EQ((int64_t)(int32_t)(INT64_MIN / 2), _event_div_integer(INT64_MIN, 2, 0, &f.data, testThreadData()));

  // A context other than the default, so the check after unsetContext shows that the previous one
  // was restored rather than a fixed one set.
  f.state.evalContext = EVAL_CTX_ODE;
  double now = 0;
  setContext(&f.data, &now, EVAL_CTX_JACOBIAN);
  // Each call counts one Jacobian column, so two calls give 2.
  increaseJacContext(&f.data);
  increaseJacContext(&f.data);
  EXPECT_EQ(2, f.state.jacColumnCount);
  unsetContext(&f.data);
  EXPECT_EQ(EVAL_CTX_ODE, f.state.evalContext);
}

// ---- delay buffers -----------------------------------------------------------

struct DelayWorld {
  // Just enough simulation data for the delay functions, built without the general set-up. The
  // records point at each other's addresses, so an object must stay where it was made.
  MODEL_DESCRIPTION model{};
  SIMULATION_STATE state{};
  SIM_DATA data{};
  // The array is a member and not allocated, so the destructor frees the ring itself instead of
  // using deInitializeDataStruc.
  RINGBUFFER* rings[1] = {nullptr};
  DelayWorld() {
    data.model = &model;
    data.simulationInfo = &state;
    model.numDelays = 1;
    rings[0] = allocRingBuffer(1024, (int)sizeof(DELAY_SAMPLE));
    state.delayBuffers = rings;
    // Comes last because the buffers must be linked first; 0.0 is the start time that the lookups
    // and the refusal of earlier times refer to.
    initDelay(&data, 0.0);
  }
  ~DelayWorld() { freeRingBuffer(rings[0]); }
  // Sample times from oldest to newest, to show which samples trimming has kept.
  std::vector<double> times() {
    std::vector<double> t;
    for (int i = 0; i < ringBufferLength(rings[0]); ++i) {
      t.push_back(static_cast<const DELAY_SAMPLE*>(getRingData(rings[0], i))->time);
    }
    return t;
  }
};

// Lets the captureless lambdas passed to runGuarded reach the test's local world.
DelayWorld* g_delay = nullptr;

TEST(Delay, LookupInterpolatesAndTrims) {
  DelayWorld w;
  g_delay = &w;
  static const double kTimes[] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    // Stores 10, 20 and 30 at times 0, 1 and 2. The largest delay of 10 keeps all three in the
    // ring.
    storeDelayedExpression(&w.data, testThreadData(), 0, 10.0 * (i + 1), kTimes[i], 1.0, 10.0);
  }
  struct {
    double time, delay, current, expected;
  } cases[] = {
      {2.5, 1.0, 99.0, 25.0},                               // between two samples
      {3.0, 1.0, 99.0, 30.0},                               // exactly the last sample
      {3.5, 1.0, 50.0, ((0.5) * 50.0 + 1.0 * 30.0) / 1.5},  // after the last: towards the current value
      {0.5, 1.0, 99.0, 10.0},                               // within the delay after the start
      {0.0, 1.0, 7.0, 7.0},                                 // at the start: the argument
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_DOUBLE_EQ(c.expected, delayImpl(&w.data, testThreadData(), 0, c.current, c.time, c.delay));
  }

  DelayWorld trimmed;
  for (double t : {0.0, 0.5, 1.0, 1.5, 2.0, 2.5}) {
    storeDelayedExpression(&trimmed.data, testThreadData(), 0, t, t, 1.0, 1.0);
  }
  // At time 2.5 a delay of up to 1.0 reaches back to 1.5. The samples at 0 and 0.5 are gone, and
  // one sample older than that bound, 1.0, is kept.
  EXPECT_EQ((std::vector<double>{1.0, 1.5, 2.0, 2.5}), trimmed.times());

  // -0.5 lies before the start time 0, which ends the call with an error.
  ASSERT_EQ(1,
            runGuarded([](void*) { storeDelayedExpression(&g_delay->data, testThreadData(), 0, 1.0, -0.5, 1.0, 1.0); },
                       nullptr));
  EXPECT_EQ("storeDelayedExpression: time is smaller than starting time. Value ignored", lastError());
  ASSERT_EQ(1, runGuarded([](void*) { delayImpl(&g_delay->data, testThreadData(), 0, 1.0, 3.0, -1.0); }, nullptr));
  EXPECT_EQ("Negative delay requested -1", lastError());
  // The world is a local of this test, so the global must not keep its address.
  g_delay = nullptr;
}

}  // namespace

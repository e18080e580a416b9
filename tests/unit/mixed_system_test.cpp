// Mixed systems and their search solver: the order of the flip patterns, a
// system that is stable at once, a search that runs out of patterns, and a
// continuous part that fails however long the search has run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulation/simulation_data.h"
#include "solvers/mixedSystem.h"
#include "runtime_test_support.h"
#include "util/vnk_error.h"

namespace {

std::string pattern(const unsigned char* b, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += b[i] ? '1' : '0';
  return s;
}

TEST(MixedSearch, PatternsByNumberOfFlipsThenPositions) {
  unsigned char b[3] = {0, 0, 0};
  std::vector<std::string> order = {pattern(b, 3)};
  while (nextVar(b, 3)) order.push_back(pattern(b, 3));
  EXPECT_EQ(order, (std::vector<std::string>{"000", "100", "010", "001", "110", "101", "011", "111"}));
  EXPECT_EQ(pattern(b, 3), "111") << "the last pattern stays";
  unsigned char four[4] = {0, 1, 1, 0};
  ASSERT_TRUE(nextVar(four, 4));
  EXPECT_EQ(pattern(four, 4), "0101");
  unsigned char packed[4] = {0, 0, 1, 1};
  ASSERT_TRUE(nextVar(packed, 4));
  EXPECT_EQ(pattern(packed, 4), "1110");
  EXPECT_FALSE(nextVar(nullptr, 0));
}

constexpr int kBooleans = 8;

// The model of one mixed system: booleans, their pre values, one relation.
struct Model {
  unsigned char booleans[kBooleans];
  unsigned char pre[kBooleans];
  int continuousCalls;
  int failFromCall;      // the continuous part fails from this call on; 0 never
  bool booleansFlip;     // the booleans never settle (until the part fails)
  bool relationToggles;  // every continuous evaluation changes the relation
};
Model gModel;

struct World : runtime_test::SimulationFixture {
  EQ_SYSTEM_MIXED system;
  uint8_t relations[1];
  uint8_t relationsPre[1];
};
World* gWorld;

void continuousPart(SIM_DATA* data) {
  ++gModel.continuousCalls;
  if (gModel.relationToggles) data->simulationInfo->relationValues[0] ^= 1;
  gWorld->system.continuousStatus =
      (gModel.failFromCall > 0 && gModel.continuousCalls >= gModel.failFromCall) ? 0xFF : 0;
}

void updateBooleans(SIM_DATA*) {
  const bool failing = gModel.failFromCall > 0 && gModel.continuousCalls >= gModel.failFromCall;
  if (gModel.booleansFlip && !failing) {
    for (int i = 0; i < kBooleans; ++i) gModel.booleans[i] ^= 1;
  }
}

World* makeWorld(int size) {
  World* w = runtime_test::newSimulationFixture<World>();
  gWorld = w;
  w->model.numMixedSystems = 1;
  w->model.numRelations = 1;
  w->info.mixedSysMethod = MIXED_SEARCH;
  w->info.mixedSystems = &w->system;
  w->info.relationValues = w->relations;
  w->info.relationValuesPre = w->relationsPre;
  w->system.size = size;
  w->system.eqIndex = 17;
  w->system.continuousPartFn = continuousPart;
  w->system.updateBooleansFn = updateBooleans;
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  EXPECT_EQ(runtime_test::throwsIn(w, [](World* v) { initializeMixedSystems(&v->data, &v->td); }), 0);
  memset(&gModel, 0, sizeof gModel);
  for (int i = 0; i < size; ++i) {
    w->system.booleanVarRefs[i] = &gModel.booleans[i];
    w->system.booleanPreRefs[i] = &gModel.pre[i];
  }
  return w;
}

void destroyWorld(World* w) {
  EXPECT_EQ(runtime_test::throwsIn(w, [](World* v) { freeMixedSystems(&v->data, &v->td); }), 0);
  runtime_test::freeSimulationFixture(w);
}

int solve(World* w, std::string* out) {
  const int savedStdout = useStream[LOG_STDOUT];
  useStream[LOG_STDOUT] = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(runtime_test::throwsIn(w, [](World* v) { solve_mixed_system(&v->data, &v->td, 0); }), 0);
  *out = testing::internal::GetCapturedStdout();
  useStream[LOG_STDOUT] = savedStdout;
  return w->system.status;
}

TEST(MixedSearch, StableBooleansAreSolvedByOneEvaluation) {
  World* w = makeWorld(3);
  std::string out;
  EXPECT_EQ(solve(w, &out), 1);
  EXPECT_EQ(gModel.continuousCalls, 1);
  EXPECT_EQ(check_mixed_solutions(&w->data, 1), 0);
  destroyWorld(w);
}

TEST(MixedSearch, ExhaustedSearchWarnsOutsideInitializationAndAsksForAnotherIteration) {
  for (int initialPhase : {0, 1}) {
    World* w = makeWorld(2);
    gModel.booleansFlip = true;
    w->info.initialPhase = (uint8_t)initialPhase;
    std::string out;
    EXPECT_EQ(solve(w, &out), 0);
    EXPECT_EQ(gModel.continuousCalls, 4) << "one evaluation per pattern: 00, 10, 01, 11";
    EXPECT_EQ(w->info.iterateAgain, 1);
    EXPECT_EQ(out.find("Error solving mixed equation system with index 17") != std::string::npos, initialPhase == 0)
        << out;
    EXPECT_EQ(check_mixed_solutions(&w->data, 0), 1);
    destroyWorld(w);
  }
}

// A continuous part that fails fails the search, also after more than 200
// relation changes; not even booleans that settle then make it a success.
TEST(MixedSearch, FailedContinuousPartFailsTheSearchHoweverLongItRan) {
  for (int failFrom : {1, 50, 120, 250}) {
    World* w = makeWorld(kBooleans);
    gModel.booleansFlip = true;
    gModel.relationToggles = true;
    gModel.failFromCall = failFrom;
    std::string out;
    EXPECT_EQ(solve(w, &out), 0) << "failing from evaluation " << failFrom;
    EXPECT_EQ(gModel.continuousCalls, failFrom) << "the search ends at the failed evaluation";
    EXPECT_EQ(out.find("Error solving mixed equation system"), std::string::npos);
    destroyWorld(w);
  }
}

// The check after an initialization names every mixed system that failed,
// not only the first, and answers 1 when any failed.
TEST(MixedSystems, CheckReportsEveryFailingSystem) {
  struct WithThree : runtime_test::SimulationFixture {
    EQ_SYSTEM_MIXED systems[3];
  };
  WithThree* w = runtime_test::newSimulationFixture<WithThree>();
  w->model.numMixedSystems = 3;
  w->info.mixedSystems = w->systems;
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  const int eqIndexes[3] = {17, 23, 42};
  for (int i = 0; i < 3; ++i) w->systems[i].eqIndex = eqIndexes[i];
  struct Case {
    std::vector<int> statuses;
    int result;
    std::vector<int> named;
  };
  const Case cases[] = {
      {{1, 1, 1}, 0, {}}, {{0, 1, 0}, 1, {17, 42}}, {{1, 0, 1}, 1, {23}}, {{0, 0, 0}, 1, {17, 23, 42}}};
  const int savedNls = useStream[LOG_NLS];
  useStream[LOG_NLS] = 1;
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) w->systems[i].status = (char)c.statuses[i];
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_mixed_solutions(&w->data, 1), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    for (int i = 0; i < 3; ++i) {
      const bool named = std::find(c.named.begin(), c.named.end(), eqIndexes[i]) != c.named.end();
      EXPECT_EQ(out.find("mixed system fails: " + std::to_string(eqIndexes[i]) + " ") != std::string::npos, named)
          << out;
    }
    // Without the printing the answer is the same.
    EXPECT_EQ(check_mixed_solutions(&w->data, 0), c.result);
  }
  useStream[LOG_NLS] = savedNls;
  runtime_test::freeSimulationFixture(w);
}

}  // namespace

// Dynamic state selection: the full pivoting with its 1.125 rule, the
// initial pivoting, a set whose Jacobian moves the state to another
// candidate (tried only, and switched), and the Jacobian dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulation/simulation_data.h"
#include "simulation/stateset.h"
#include "runtime_test_support.h"
#include "util/memory_pool.h"
#include "util/vnk_error.h"

namespace {

TEST(StateSelection, PivotSwapsOnlyForAMaximumAboveOneAndAnEighthOfTheCurrent) {
  struct Case {
    double other;  // the entry (1, 1) beside the current pivot 1 at (0, 0)
    int64_t firstRow, firstCol;
  };
  for (const Case c : {Case{1.1, 0, 0}, Case{1.125, 0, 0}, Case{1.2, 1, 1}}) {
    // Built anew for each case because pivot reorders the row and column indices in place.
    double A[4] = {1.0, 0.0, 0.0, c.other};  // column-major
    int64_t rows[2] = {0, 1}, cols[2] = {0, 1};
    EXPECT_EQ(pivot(A, 2, 2, rows, cols), 0);
    EXPECT_EQ(rows[0], c.firstRow) << c.other;
    EXPECT_EQ(cols[0], c.firstCol) << c.other;
  }
  // A remaining block of zeros: no pivot.
  double A[4] = {2.0, 0.0, 0.0, 0.0};
  int64_t rows[2] = {0, 1}, cols[2] = {0, 1};
  // The first step can take 2.0, but the second finds only the zero at (1, 1) and so returns -1.
  EXPECT_EQ(pivot(A, 2, 2, rows, cols), -1);
}

constexpr int kCandidates = 3;
constexpr int kDummies = 2;

// J = [1 2 3; 4 5 6]: the constraints' derivatives by the three candidates.
const double kJ[kDummies][kCandidates] = {{1, 2, 3}, {4, 5, 6}};

// Returns J times the seed vector, so a seed with a single 1 at position c yields column c in
// result.
int jacobianColumn(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac, JACOBIAN_DATA*) {
  for (int r = 0; r < kDummies; ++r) {
    jac->result[r] = 0.0;
    for (int c = 0; c < kCandidates; ++c) jac->result[r] += kJ[r][c] * jac->seed[c];
  }
  return 0;
}

const char* const kNames[] = {"s", "c1", "c2", "c3"};

// Holds the model data and the single state set together. makeWorld links the members by pointers
// into this same object, so a World must stay at its address and not be copied.
struct World : runtime_test::SimulationFixture {
  STATE_SET set;
  JACOBIAN_DATA jacobian;
  SPARSITY_PATTERN pattern;
  uint32_t colStart[kCandidates + 1];
  uint32_t rowIndex[kCandidates * kDummies];
  uint32_t colColor[kCandidates];
  double seed[kCandidates];
  double result[kDummies];
  REAL_VAR_DATA reals[4];  // the state, then the candidates
  INTEGER_VAR_DATA integers[kCandidates];
  double realValues[4];
  int64_t integerValues[kCandidates];
};

World* makeWorld() {
  World* w = runtime_test::newSimulationFixture<World>();
  w->model.numStateSets = 1;
  w->model.numRealVars = 4;
  w->model.numIntVars = kCandidates;
  w->model.realVarInfos = w->reals;
  w->model.intVarInfos = w->integers;
  for (int i = 0; i < 4; ++i) {
    w->reals[i].info.id = 1000 + i;
    w->reals[i].info.name = kNames[i];
    // Gives the state 0 and the candidates 10, 20 and 30, so a copied value shows which candidate
    // it came from.
    w->realValues[i] = 10.0 * i;
  }
  for (int i = 0; i < kCandidates; ++i) w->integers[i].info.id = 2000 + i;
  w->points[0].realValues = w->realValues;
  w->points[0].integerValues = w->integerValues;
  w->info.stateSets = &w->set;
  w->info.jacobians = &w->jacobian;

  w->jacobian.numRows = kDummies;
  w->jacobian.numCols = kCandidates;
  w->jacobian.seed = w->seed;
  w->jacobian.result = w->result;
  w->jacobian.sparsity = &w->pattern;
  w->pattern.colStart = w->colStart;
  w->pattern.rowIndex = w->rowIndex;
  w->pattern.colColor = w->colColor;
  w->pattern.numColors = kCandidates;
  w->pattern.numNonZeros = kCandidates * kDummies;
  // Compressed column pattern of the dense matrix: colStart becomes {0, 2, 4, 6}, with entry 0
  // expected to be zero already, and rowIndex {0, 1, 0, 1, 0, 1}. All columns share both rows, so
  // each needs its own colour, counted from 1.
  for (int c = 0; c < kCandidates; ++c) {
    w->colStart[c + 1] = (uint32_t)((c + 1) * kDummies);
    w->colColor[c] = (uint32_t)(c + 1);
    for (int r = 0; r < kDummies; ++r) w->rowIndex[c * kDummies + r] = (uint32_t)r;
  }

  STATE_SET* s = &w->set;
  s->numCandidates = kCandidates;
  s->numSelected = kCandidates - kDummies;
  s->numDummies = kDummies;
  // With one selected state the matrix is a single row of three entries, held in the consecutive
  // integer variables from here on.
  s->selectionMatrix = &w->integers[0].info;
  s->rowOrder = (int64_t*)calloc(kDummies, sizeof(int64_t));
  s->colOrder = (int64_t*)calloc(kCandidates, sizeof(int64_t));
  s->jacobianBuffer = (double*)calloc(kDummies * kCandidates, sizeof(double));
  s->stateVars = (const VAR_INFO**)calloc(1, sizeof(VAR_INFO*));
  s->candidateVars = (const VAR_INFO**)calloc(kCandidates, sizeof(VAR_INFO*));
  s->stateVars[0] = &w->reals[0].info;
  for (int c = 0; c < kCandidates; ++c) s->candidateVars[c] = &w->reals[1 + c].info;
  s->jacColumnFn = jacobianColumn;
  s->jacIndex = 0;
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_SIMULATION);
  runtime_test::reset_log_state();
  // Has to come last, since it works on the completed set and writes the starting orders and
  // selection that the tests compare against.
  initializeStateSetPivoting(&w->data);
  return w;
}

// The set lives inside the fixture, so its data is released before the fixture itself.
void destroyWorld(World* w) {
  freeStateSetData(&w->data);
  runtime_test::reset_log_state();
  runtime_test::freeSimulationFixture(w);
}

std::vector<int64_t> order(const int64_t* v, int n) { return std::vector<int64_t>(v, v + n); }

TEST(StateSelection, InitialPivotingSelectsTheFirstCandidates) {
  World* w = makeWorld();
  // The leading kDummies entries of colOrder are the dummies, here candidates 3 and 2, and the
  // last is the state, candidate 1. Hence the selection row {1, 0, 0}.
  EXPECT_EQ(order(w->set.colOrder, kCandidates), (std::vector<int64_t>{2, 1, 0}));
  EXPECT_EQ(order(w->set.rowOrder, kDummies), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(order(w->integerValues, kCandidates), (std::vector<int64_t>{1, 0, 0}));
  destroyWorld(w);

  // No sets: nothing to do, nothing changed.
  w = makeWorld();
  w->model.numStateSets = 0;
  EXPECT_EQ(stateSelection(&w->data, &w->td, 1, 1), 0);
  // Restored so that the teardown sees the set whose buffers makeWorld allocated.
  w->model.numStateSets = 1;
  destroyWorld(w);
}

// With J the pivoting takes candidates 3 and 1 as dummies: candidate 2
// becomes the state in place of candidate 1.
TEST(StateSelection, ATrialReportsTheChangeAndKeepsTheSelection) {
  World* w = makeWorld();
  int result = -1;
  ASSERT_EQ(runtime_test::throwsIn(&w->td, [w, &result] { result = stateSelection(&w->data, &w->td, 1, 0); }), 0);
  // A last argument of 0 still reports the change as 1, but the orders, the selection and the
  // state's value stay as they were.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(order(w->set.colOrder, kCandidates), (std::vector<int64_t>{2, 1, 0}));
  EXPECT_EQ(order(w->set.rowOrder, kDummies), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(order(w->integerValues, kCandidates), (std::vector<int64_t>{1, 0, 0}));
  EXPECT_EQ(w->realValues[0], 0.0);
  destroyWorld(w);
}

TEST(StateSelection, ASwitchSelectsTheNewStateAndTakesItsValue) {
  World* w = makeWorld();
  int result = -1;
  ASSERT_EQ(runtime_test::throwsIn(&w->td, [w, &result] { result = stateSelection(&w->data, &w->td, 1, 1); }), 0);
  EXPECT_EQ(result, 1);
  // From columns {2, 1, 0}, 6 beats 3 and swaps the rows. Elimination leaves -0.5 for candidate 2
  // and -1 for candidate 1; 1 exceeds 1.125 * 0.5, so candidate 1 becomes the second dummy and
  // candidate 2 the state.
  EXPECT_EQ(order(w->set.colOrder, kCandidates), (std::vector<int64_t>{2, 0, 1}));
  EXPECT_EQ(order(w->set.rowOrder, kDummies), (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(order(w->integerValues, kCandidates), (std::vector<int64_t>{0, 1, 0}));
  EXPECT_EQ(w->realValues[0], w->realValues[2]) << "the state takes the value of candidate 2";
  // Selected again from there: nothing changes any more.
  ASSERT_EQ(runtime_test::throwsIn(&w->td, [w, &result] { result = stateSelection(&w->data, &w->td, 1, 1); }), 0);
  // In the new order the pivots 6 and -1 are already the largest, so no swap follows.
  EXPECT_EQ(result, 0);
  destroyWorld(w);
}

// The Jacobian dump prints the matrix as it is: one line per row.
TEST(StateSelection, JacobianDumpPrintsRowsAsRows) {
  World* w = makeWorld();
  // Set only after makeWorld, which resets the log state.
  useStream[LOG_DSS_JAC] = 1;
  testing::internal::CaptureStdout();
  int result = -1;
  ASSERT_EQ(runtime_test::throwsIn(&w->td, [w, &result] { result = stateSelection(&w->data, &w->td, 1, 0); }), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  useStream[LOG_DSS_JAC] = 0;
  EXPECT_NE(out.find("jacobian 2x3 [id: 0]"), std::string::npos) << out;
  const size_t first = out.find("1.00000e+00 2.00000e+00 3.00000e+00 ");
  const size_t second = out.find("4.00000e+00 5.00000e+00 6.00000e+00 ");
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_NE(second, std::string::npos) << out;
  // A transposed dump would begin with 1 and 4 and match neither string; this check adds that the
  // rows come in order.
  EXPECT_LT(first, second);
  destroyWorld(w);
}

}  // namespace

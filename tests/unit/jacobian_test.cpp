// Colour-by-colour evaluation of an analytic Jacobian: one model call per
// colour, entries placed by the sparsity pattern, seeds reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "simulation/model_help.h"
#include "util/vnk_error.h"
#include "util/vnk_gc.h"

namespace {

// Checks Jacobian evaluation, release and printing against small matrices written out by hand. The
// dense matrix of a case is the reference: build derives the sparsity pattern from it,
// columnFunction multiplies it by the current seed, and the test compares the evaluated matrix
// with it again. The callbacks find their model through g_model, which each evaluating test sets
// first. The printing tests instead swap the allocator for one with guard bytes and search the
// captured output.
struct Case {
  const char* name;
  uint32_t rows;
  uint32_t cols;
  std::vector<std::vector<double>> dense;  // dense[r][c]; 0 = structural zero
  std::vector<uint32_t> colors;            // one per column, 1..numColors
  uint32_t numColors;
};

// The model side: result = J * seed, recording every call's seed vector.
struct FakeModel {
  const Case* c = nullptr;
  int calls = 0;
  std::vector<std::vector<double>> seeds;
};
// Points at a FakeModel on the running test's stack, so it is valid only within that test, and the
// next one must set it again before evaluating.
FakeModel* g_model = nullptr;

int columnFunction(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA* jac, JACOBIAN_DATA*) {
  FakeModel& m = *g_model;
  m.calls++;
  // The seed is copied because the evaluator reuses and clears the same array between calls.
  m.seeds.emplace_back(jac->seed, jac->seed + jac->numCols);
  for (uint32_t r = 0; r < jac->numRows; ++r) {
    double v = 0;
    // With columns of one colour seeded together, each row receives at most one nonzero term. In
    // three_colours the first seed marks columns 0 and 1 and gives 1, 4, 6, 9, which are single
    // matrix entries and not mixed sums.
    for (uint32_t c = 0; c < jac->numCols; ++c) v += m.c->dense[r][c] * jac->seed[c];
    jac->result[r] = v;
  }
  return 0;
}

double negate(void*, uint32_t, uint32_t, double v) { return -v; }

// Pattern and Jacobian record built from the dense matrix, in C style like
// the generated initializers do.
struct Built {
  JACOBIAN_DATA jac{};
  // The same block as jac.sparsity after build, kept for convenience. It is released through jac
  // and must not be freed separately.
  SPARSITY_PATTERN* sp = nullptr;
  ~Built() { freeAnalyticJacobian(&jac); }
};

// Stores the pattern column by column. For three_colours colStart becomes 0, 2, 4, 5, 7, 8, 10, so
// column 3 owns rowIndex entries 5 and 6, which are rows 1 and 2. The arrays come from calloc
// because freeAnalyticJacobian releases them later.
void build(const Case& c, Built& b) {
  b.sp = static_cast<SPARSITY_PATTERN*>(calloc(1, sizeof(SPARSITY_PATTERN)));
  b.sp->colStart = static_cast<uint32_t*>(calloc(c.cols + 1, sizeof(uint32_t)));
  b.sp->colColor = static_cast<uint32_t*>(calloc(c.cols ? c.cols : 1, sizeof(uint32_t)));
  std::vector<uint32_t> rows;
  for (uint32_t j = 0; j < c.cols; ++j) {
    b.sp->colStart[j] = static_cast<uint32_t>(rows.size());
    for (uint32_t r = 0; r < c.rows; ++r)
      if (c.dense[r][j] != 0) rows.push_back(r);
    b.sp->colColor[j] = c.colors[j];
  }
  // The closing entry lets the last column find its end the same way as the others, as colStart[j
  // + 1].
  b.sp->colStart[c.cols] = static_cast<uint32_t>(rows.size());
  // One spare element keeps the request above zero even when the pattern has no entries.
  b.sp->rowIndex = static_cast<uint32_t*>(calloc(rows.size() + 1, sizeof(uint32_t)));
  std::copy(rows.begin(), rows.end(), b.sp->rowIndex);
  b.sp->numNonZeros = static_cast<uint32_t>(rows.size());
  b.sp->numColors = c.numColors;
  b.jac.numRows = c.rows;
  b.jac.numCols = c.cols;
  b.jac.sparsity = b.sp;
  b.jac.seed = static_cast<double*>(calloc(c.cols, sizeof(double)));
  b.jac.result = static_cast<double*>(calloc(c.rows, sizeof(double)));
}

// A new case needs one colour per column, and columns may share a colour only if no row has a
// nonzero in both. Otherwise their entries would add up in the result.
const Case kCases[] = {
    // 6 columns in 3 colours: columns of one colour share no row
    {"three_colours",
     4,
     6,
     {{1, 0, 2, 0, 0, 3}, {0, 4, 0, 5, 0, 0}, {6, 0, 0, 7, 8, 0}, {0, 9, 0, 0, 0, 10}},
     {1, 1, 2, 3, 2, 3},
     3},
    // every column its own colour
    {"six_colours", 3, 6, {{1, 2, 0, 0, 3, 0}, {0, 4, 5, 0, 0, 6}, {7, 0, 8, 9, 0, 0}}, {1, 2, 3, 4, 5, 6}, 6},
    // diagonal: one colour suffices
    {"one_colour", 3, 3, {{1.5, 0, 0}, {0, -2, 0}, {0, 0, 4}}, {1, 1, 1}, 1},
    // pattern without colours: nothing evaluated, matrix cleared
    {"no_colours", 2, 2, {{1, 0}, {0, 1}}, {0, 0}, 0},
};

class JacobianByColors : public ::testing::TestWithParam<Case> {};

TEST_P(JacobianByColors, OneCallPerColourEntriesBySparsitySeedsReset) {
  const Case& c = GetParam();
  FakeModel model;
  model.c = &c;
  g_model = &model;
  Built b;
  build(c, b);

  // The matrix is stored by columns: entry (r, c) sits at c * rows + r, so in the four-row case
  // row 1, column 3 is element 13.
  std::vector<double> matrix(c.rows * c.cols, 99.0);  // stale content must go
  ASSERT_EQ(0, evaluateAnalyticJacobianByColors(nullptr, nullptr, &b.jac, nullptr, columnFunction, matrix.data(),
                                                nullptr, nullptr, nullptr));

  ASSERT_EQ(static_cast<int>(c.numColors), model.calls);
  // Colours count from 1 and calls from 0, so call k must seed exactly the columns of colour k +
  // 1.
  for (uint32_t k = 0; k < c.numColors; ++k) {
    for (uint32_t j = 0; j < c.cols; ++j)
      EXPECT_EQ(c.colors[j] == k + 1 ? 1.0 : 0.0, model.seeds[k][j]) << "call " << k << " column " << j;
  }
  for (uint32_t r = 0; r < c.rows; ++r)
    for (uint32_t j = 0; j < c.cols; ++j)
      EXPECT_EQ(c.numColors ? c.dense[r][j] : 0.0, matrix[j * c.rows + r]) << "row " << r << " col " << j;
  // Seeds must be back at zero, or the next evaluation would mix old columns into its first
  // colour.
  for (uint32_t j = 0; j < c.cols; ++j) EXPECT_EQ(0.0, b.jac.seed[j]);

  // the linear solver's negation goes through the transform
  model.calls = 0;
  model.seeds.clear();
  ASSERT_EQ(0, evaluateAnalyticJacobianByColors(nullptr, nullptr, &b.jac, nullptr, columnFunction, matrix.data(),
                                                nullptr, negate, nullptr));
  EXPECT_EQ(static_cast<int>(c.numColors), model.calls);
  // For structural zeros the expected value is -0.0, which compares equal to 0.0, so the check
  // holds whether or not the transform touches them.
  for (uint32_t r = 0; r < c.rows; ++r)
    for (uint32_t j = 0; j < c.cols; ++j) EXPECT_EQ(c.numColors ? -c.dense[r][j] : 0.0, matrix[j * c.rows + r]);

  // the homotopy solver's column scaling, before the transform
  std::vector<double> scale(c.cols);
  // Each column gets a different factor, so a scale taken from the wrong column shows. In
  // three_colours the 4 in column 1 becomes -(4 * 1.5) = -6.
  for (uint32_t j = 0; j < c.cols; ++j) scale[j] = 0.5 + j;
  ASSERT_EQ(0, evaluateAnalyticJacobianByColors(nullptr, nullptr, &b.jac, nullptr, columnFunction, matrix.data(),
                                                scale.data(), negate, nullptr));
  for (uint32_t r = 0; r < c.rows; ++r)
    for (uint32_t j = 0; j < c.cols; ++j)
      EXPECT_EQ(c.numColors ? -(c.dense[r][j] * scale[j]) : 0.0, matrix[j * c.rows + r]);
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Patterns, JacobianByColors, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

int g_constantCalls = 0;
int constantPart(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA*, JACOBIAN_DATA*) {
  ++g_constantCalls;
  return 0;
}
// Returns an unusual nonzero code, so the test can tell that the evaluator passes on this very
// value.
int failingColumn(SIM_DATA*, THREAD_DATA*, JACOBIAN_DATA*, JACOBIAN_DATA*) {
  ++g_model->calls;
  return 7;
}

TEST(JacobianByColorsEdges, ConstantPartOnceAndFailureStopsWithSeedsReset) {
  const Case& c = kCases[0];
  FakeModel model;
  model.c = &c;
  g_model = &model;
  Built b;
  build(c, b);
  b.jac.constantPartFn = constantPart;
  std::vector<double> matrix(c.rows * c.cols);
  // The counter is global and keeps its value between tests, so it is cleared before use.
  g_constantCalls = 0;
  EXPECT_EQ(0, evaluateAnalyticJacobianByColors(nullptr, nullptr, &b.jac, nullptr, columnFunction, matrix.data(),
                                                nullptr, nullptr, nullptr));
  // The constant part runs once for the whole evaluation, although this case has three colours.
  EXPECT_EQ(1, g_constantCalls);

  model.calls = 0;
  EXPECT_EQ(7, evaluateAnalyticJacobianByColors(nullptr, nullptr, &b.jac, nullptr, failingColumn, matrix.data(),
                                                nullptr, nullptr, nullptr));
  // The failure in the first colour ends the loop, so the other two colours are not tried. The
  // seeds are still cleared on this path.
  EXPECT_EQ(1, model.calls);
  for (uint32_t j = 0; j < c.cols; ++j) EXPECT_EQ(0.0, b.jac.seed[j]);
}

TEST(JacobianRelease, FreeAnalyticJacobianAndSparsePattern) {
  freeSparsePattern(nullptr);  // nothing happens

  // The pattern record itself is on the stack: freeSparsePattern releases the three arrays and
  // nulls their pointers, but not the record.
  SPARSITY_PATTERN pattern{};
  pattern.colStart = static_cast<uint32_t*>(malloc(8));
  pattern.rowIndex = static_cast<uint32_t*>(malloc(8));
  pattern.colColor = static_cast<uint32_t*>(malloc(8));
  freeSparsePattern(&pattern);
  EXPECT_EQ(nullptr, pattern.colStart);
  EXPECT_EQ(nullptr, pattern.rowIndex);
  EXPECT_EQ(nullptr, pattern.colColor);

  JACOBIAN_DATA jac{};
  jac.numCols = 3;
  jac.numRows = 2;
  jac.seed = static_cast<double*>(calloc(3, sizeof(double)));
  jac.work = static_cast<double*>(calloc(1, sizeof(double)));
  jac.result = static_cast<double*>(calloc(2, sizeof(double)));
  // Here the record must come from the heap, because freeAnalyticJacobian releases it together
  // with its arrays. Its rowIndex and colColor stay null, which the release has to accept.
  jac.sparsity = static_cast<SPARSITY_PATTERN*>(calloc(1, sizeof(SPARSITY_PATTERN)));
  jac.sparsity->colStart = static_cast<uint32_t*>(calloc(4, sizeof(uint32_t)));
  freeAnalyticJacobian(&jac);
  freeAnalyticJacobian(&jac);  // a second release finds only nulls
  EXPECT_EQ(nullptr, jac.seed);
  EXPECT_EQ(nullptr, jac.work);
  EXPECT_EQ(nullptr, jac.result);
  EXPECT_EQ(nullptr, jac.sparsity);
  // Only the pointers are reset; the dimensions survive the release.
  EXPECT_EQ(3u, jac.numCols);
  EXPECT_EQ(2u, jac.numRows);
}

// ---- the printed sparse structure ------------------------------------------

// The line buffer comes from a stand-in pool slot that keeps a guard zone
// behind every block, so a write past the requested size shows.
constexpr size_t kGuard = 64;
// Remembers each block with the size that was asked for, which is where its guard zone begins.
std::vector<std::pair<unsigned char*, size_t>> g_guarded;

void* guardedPointerfree(size_t size) {
  unsigned char* block = static_cast<unsigned char*>(malloc(size + kGuard));
  // The usable part is filled as well, so code that counts on zeroed memory would print stray
  // bytes.
  memset(block, 0xA5, size + kGuard);
  g_guarded.emplace_back(block, size);
  return block;
}

struct SparseCase {
  const char* name;
  int rows;
  int cols;
  std::vector<uint32_t> colStart;
  std::vector<uint32_t> rowIndex;
  std::string expected;
};

// gtest finds this overload by argument type and prints the name in place of the raw bytes of the
// case.
void PrintTo(const SparseCase& c, std::ostream* os) { *os << c.name; }

class SparseStructure : public ::testing::TestWithParam<SparseCase> {};

TEST_P(SparseStructure, OneLinePerColumnWithinItsBuffer) {
  const SparseCase& c = GetParam();
  SPARSITY_PATTERN sp{};
  // The parameter is const while the pattern takes writable pointers, so the test hands out
  // copies. They must outlive the print call.
  std::vector<uint32_t> colStart = c.colStart, rowIndex = c.rowIndex;
  sp.colStart = colStart.data();
  sp.rowIndex = rowIndex.data();
  sp.numNonZeros = static_cast<uint32_t>(rowIndex.size());

  // The allocator table is process-wide. It is saved whole, one slot is replaced for the print
  // call, and it is restored before the checks below.
  ALLOC_INTERFACE saved = vnk_alloc_interface;
  vnk_alloc_interface.alloc_pointerfree = guardedPointerfree;
  int32_t savedStream = useStream[LOG_LS_V];
  useStream[LOG_LS_V] = 1;
  testing::internal::CaptureStdout();
  printSparseStructure(&sp, c.rows, c.cols, LOG_LS_V, "A");
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  useStream[LOG_LS_V] = savedStream;
  vnk_alloc_interface = saved;

  EXPECT_NE(std::string::npos,
            out.find("Sparse structure of A [size: " + std::to_string(c.rows) + "x" + std::to_string(c.cols) + "]"))
      << out;
  EXPECT_NE(std::string::npos, out.find(c.expected)) << out;
  for (auto& g : g_guarded) {
    // The guard starts right after the requested size. One changed byte there means the line was
    // written longer than its buffer.
    for (size_t k = g.second; k < g.second + kGuard; ++k) {
      EXPECT_EQ(0xA5, g.first[k]) << c.name << ": byte " << k << " past a block of " << g.second;
    }
    free(g.first);
  }
  // The blocks are freed by now, so the list must be emptied or the next case would read and free
  // them again.
  g_guarded.clear();
}

// Each row takes two characters, a star or a blank and then a space. The tall case has rows 0, 2
// and 5 set out of 6, so its single line needs 12 characters plus the newline. In the wide case
// equal colStart values describe three empty columns.
INSTANTIATE_TEST_SUITE_P(Shapes, SparseStructure,
                         ::testing::Values(
                             // more rows than columns: each line is wider than two per column
                             SparseCase{"tall", 6, 1, {0, 3}, {0, 2, 5}, "*   *     * \n"},
                             SparseCase{"square", 2, 2, {0, 1, 2}, {1, 0}, "  * "},
                             SparseCase{"wide", 1, 4, {0, 1, 1, 1, 1}, {0}, "* "}),
                         [](const ::testing::TestParamInfo<SparseCase>& info) { return std::string(info.param.name); });

}  // namespace

// Elimination with total pivoting on the augmented matrix [A | rhs]
// (solves A x + rhs = 0), and the vector and matrix shells the solvers use.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime_test_support.h"
#include "solvers/linearSolverTotalPivot.h"
#include "solvers/vnk_math.h"
#include "util/thread_data.h"
#include "util/vnk_init.h"

namespace {

struct EliminationCase {
  const char* what;
  int n;
  std::vector<double> rows;  // row-major, n rows of n + 1 entries
  int result;
  int rank;
  std::vector<double> x;  // n + 1 entries when result is 0
};

// Moves entry (r, col) from r * (n + 1) + col to r + n * col, the layout the solver takes: the
// rows {2, 1, -3, 1, 3, -5} become {2, 1, 1, 3, -3, -5}.
std::vector<double> columnMajor(const EliminationCase& c) {
  std::vector<double> ab((size_t)c.n * (c.n + 1));
  for (int r = 0; r < c.n; ++r) {
    for (int col = 0; col <= c.n; ++col) {
      ab[r + (size_t)c.n * col] = c.rows[(size_t)r * (c.n + 1) + col];
    }
  }
  return ab;
}

TEST(TotalPivotElimination, SolvesRankDeficientSystemsWhenConsistent) {
  // In the consistent rank 1 case the largest entry, 4, is the pivot, so x1 = -6 / 4 and x0 is
  // free. In the cases with NaN, infinity or overflow the rank equals n although the result is -1,
  // so a full rank alone does not mean that there is a solution.
  const std::vector<EliminationCase> cases = {
      {"regular", 2, {2, 1, -3, 1, 3, -5}, 0, 2, {0.8, 1.4, 1.0}},
      {"rank 1, consistent: free variable 0", 2, {1, 2, 3, 2, 4, 6}, 0, 1, {0.0, -1.5, 1.0}},
      {"rank 1, inconsistent", 2, {1, 2, 3, 2, 4, 7}, -1, 1, {}},
      // The surplus right-hand side after the elimination is -delta / 2: up
      // to 1e-12 it counts as consistent.
      {"rank 1, surplus 5e-13: consistent", 2, {1, 2, 3, 2, 4, 6 + 1e-12}, 0, 1, {0.0, -(6 + 1e-12) / 4, 1.0}},
      {"rank 1, surplus 2e-12: inconsistent", 2, {1, 2, 3, 2, 4, 6 + 4e-12}, -1, 1, {}},
      {"zero matrix, zero right-hand side", 2, {0, 0, 0, 0, 0, 0}, 0, 0, {0.0, 0.0, 1.0}},
      {"pivot of exactly DBL_EPSILON is accepted", 1, {DBL_EPSILON, -DBL_EPSILON}, 0, 1, {1.0, 1.0}},
      {"smaller pivot ends the elimination", 1, {DBL_EPSILON / 2, 0.0}, 0, 0, {0.0, 1.0}},
      {"smaller pivot with a right-hand side", 1, {DBL_EPSILON / 2, 1.0}, -1, 0, {}},
      {"3x3 with row and column exchanges", 3, {0, 0, 1, -3, 0, 5, 0, -10, 2, 0, 0, -2}, 0, 3, {1.0, 2.0, 3.0, 1.0}},
      // NaN and infinity pass no pivot comparison: not solvable, never a
      // "solution" of NaN.
      {"NaN in the matrix", 2, {NAN, 1, -3, 1, 3, -5}, -1, 2, {}},
      {"NaN as the only pivot candidate", 1, {NAN, 1.0}, -1, 1, {}},
      {"infinite right-hand side", 2, {2, 1, INFINITY, 1, 3, -5}, -1, 2, {}},
      {"infinite matrix entry", 1, {-INFINITY, 1.0}, -1, 1, {}},
      {"solution beyond the doubles", 1, {1e-10, 1e300}, -1, 1, {}},
  };
  for (const EliminationCase& c : cases) {
    std::vector<double> ab = columnMajor(c);
    // No case expects -7 in x or a rank of -1, so an output that a solved case leaves unwritten
    // fails the comparison.
    std::vector<double> x((size_t)c.n + 1, -7.0);
    // The column order has one entry more than the row order because it also covers the right-hand
    // side column.
    std::vector<int> rowOrder((size_t)c.n), colOrder((size_t)c.n + 1);
    int rank = -1;
    const int result =
        solveSystemWithTotalPivotSearchLS(c.n, x.data(), ab.data(), rowOrder.data(), colOrder.data(), &rank);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(rank, c.rank) << c.what;
    if (c.result == 0) {
      for (size_t i = 0; i < c.x.size(); ++i) {
        EXPECT_NEAR(x[i], c.x[i], 1e-14) << c.what << " x[" << i << "]";
      }
    }
    EXPECT_EQ(colOrder[(size_t)c.n], c.n) << "the right-hand side column never moves";
  }
}

// The system is 2 x1 - 2 = 0 and 2 x0 - 4 = 0, so either pivot order gives x = (2, 1). Only the
// recorded row and column orders tell which candidate was taken.
TEST(TotalPivotElimination, FirstOfEqualPivotCandidatesWins) {
  // |2| at (0,1) and at (1,0): row-major search meets (0,1) first.
  EliminationCase c{"tie", 2, {0, 2, -2, 2, 0, -4}, 0, 2, {2.0, 1.0, 1.0}};
  std::vector<double> ab = columnMajor(c);
  std::vector<double> x(3);
  std::vector<int> rowOrder(2), colOrder(3);
  int rank = 0;
  ASSERT_EQ(solveSystemWithTotalPivotSearchLS(2, x.data(), ab.data(), rowOrder.data(), colOrder.data(), &rank), 0);
  EXPECT_EQ(rowOrder[0], 0);
  EXPECT_EQ(colOrder[0], 1);
  EXPECT_DOUBLE_EQ(x[0], 2.0);
  EXPECT_DOUBLE_EQ(x[1], 1.0);

  // The largest entry wins over the first one.
  int n = 2, m = 2, start = 0, pRow = -1, pCol = -1;
  double absMax = 0;
  double a[4] = {1, -5, 3, 5};  // column-major: (0,0)=1 (1,0)=-5 (0,1)=3 (1,1)=5
  int ind[3] = {0, 1, 2};
  // The identity order serves for both rows and columns. By magnitude -5 at (1,0) ties with 5 at
  // (1,1), and the row-major search meets (1,0) first; the reported maximum is the magnitude 5,
  // without the sign.
  getIndicesOfPivotElementLS(&n, &m, &start, a, ind, ind, &pRow, &pCol, &absMax);
  EXPECT_EQ(pRow, 1);
  EXPECT_EQ(pCol, 0);
  EXPECT_EQ(absMax, 5.0);
}

// Shell misuse throws through the current thread data.
THREAD_DATA gThreadData;
// A plain function pointer, so a table entry must be a lambda without captures that builds its own
// data.
typedef void (*Body)();
// The shell functions take no thread data argument, so the data they throw through is installed
// around the call. It is taken out again afterwards, so that it does not stay current for later
// tests.
int throwsIn(Body body) {
  qrl_init_nogc();
  qrl_set_thread_data(&gThreadData);
  gThreadData.errorStage = ERROR_STAGE_SIMULATION;
  const int thrown = runtime_test::throwsIn(&gThreadData, body);
  qrl_set_thread_data(nullptr);
  return thrown;
}

// The expected values are sqrt(9 + 16) = 5, |-7| = 7, and the sums 3 - 7 = -4 and 4 + 2 = 6. They
// are read from the plain arrays, which shows that the shells work on the caller's memory.
TEST(VectorShells, NormsAndInPlaceSumsOnWrappedArrays) {
  double a[2] = {3, 4};
  double b[2] = {-7, 2};
  double c[2] = {0, 0};
  _vnk_vector* va = _vnk_createVector(2, a);
  _vnk_vector* vb = _vnk_createVector(2, b);
  _vnk_vector* vc = _vnk_createVector(2, c);
  EXPECT_EQ(_vnk_euclideanVectorNorm(va), 5.0);
  EXPECT_EQ(_vnk_maximumVectorNorm(vb), 7.0);
  _vnk_addVectorVector(vc, va, vb);
  EXPECT_EQ(c[0], -4.0);
  EXPECT_EQ(c[1], 6.0);
  _vnk_destroyVector(vc);
  EXPECT_EQ(c[0], -4.0) << "destroying a shell leaves the wrapped array";
  _vnk_destroyVector(va);
  _vnk_destroyVector(vb);
}

// Shells of any shape are column-major: element (i, j) at i + j * rows, so
// every element has its own place inside the rows * cols block.
TEST(VectorShells, NonSquareMatricesAreColumnMajor) {
  // With different row and column counts a mixed-up stride shows: in the 2 x 3 shape, element (0,
  // 1) belongs at index 2 and not at 3.
  for (const auto& shape : {std::pair<int, int>{2, 3}, std::pair<int, int>{3, 2}, std::pair<int, int>{1, 4}}) {
    const int rows = shape.first, cols = shape.second;
    _vnk_matrix* m = _vnk_allocateMatrixData((_vnk_size)rows, (_vnk_size)cols);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) _vnk_setMatrixElement(m, (_vnk_size)i, (_vnk_size)j, 10.0 * i + j);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        // The raw block is read as well as the accessor, since a setter and getter that shared a
        // wrong layout would still agree with each other.
        EXPECT_EQ(m->data[i + j * rows], 10.0 * i + j) << rows << "x" << cols << " (" << i << ", " << j << ")";
        EXPECT_EQ(_vnk_getMatrixElement(m, (_vnk_size)i, (_vnk_size)j), 10.0 * i + j);
      }
    // The matrix still holds the values from above, so the zeros have to be written as well as the
    // ones.
    _vnk_fillIndentityMatrix(m);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) EXPECT_EQ(m->data[i + j * rows], i == j ? 1.0 : 0.0) << rows << "x" << cols;
    _vnk_deallocateMatrixData(m);
  }
  // (3 x 2) (2 x 2): the product of column-major operands.
  double a[6] = {1, 2, 3, 4, 5, 6};  // rows (1 4), (2 5), (3 6)
  double b[4] = {1, 0, 1, 1};        // rows (1 1), (0 1)
  _vnk_matrix* ma = _vnk_createMatrix(3, 2, a);
  _vnk_matrix* mb = _vnk_createMatrix(2, 2, b);
  // The product replaces the contents of the left operand, which works because the right operand
  // is square and the shape stays 3 x 2. Row (1 4) becomes (1, 1 + 4) = (1 5).
  _vnk_multiplyMatrixMatrix(ma, mb);
  const double product[6] = {1, 2, 3, 5, 7, 9};  // rows (1 5), (2 7), (3 9)
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k], product[k]) << k;
  _vnk_destroyMatrix(ma);
  _vnk_destroyMatrix(mb);
}

// Element (1, 2) of a 3 x 3 matrix lies at 1 + 2 * 3 = 7. The misuse cases then check the whole
// message, including the numbers put into it.
TEST(VectorShells, MatrixElementsAndMisuse) {
  double data[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  _vnk_matrix* m = _vnk_createMatrix(3, 3, data);
  EXPECT_EQ(_vnk_getMatrixElement(m, 1, 2), 7.0);
  _vnk_destroyMatrix(m);

  struct Case {
    Body body;
    const char* message;
  };
  const Case cases[] = {
      {[] {
         double d[9] = {0};
         _vnk_matrix* mm = _vnk_createMatrix(3, 3, d);
         // The throw leaves the body before any later statement, so the shell is copied and
         // destroyed first. The copy still points at d, which is alive during the call.
         _vnk_matrix local = *mm;
         _vnk_destroyMatrix(mm);
         _vnk_getMatrixElement(&local, 3, 0);
       },
       "_vnk_matrix rows(3) too small for 3"},
      {[] {
         double d[2] = {0};
         _vnk_vector v = {2, d};
         // Index 2 is the first one outside a vector of size 2, so the check has to refuse
         // equality too.
         _vnk_getVectorElement(&v, 2);
       },
       "_vnk_vector size 2 smaller than 2"},
      {[] { _vnk_allocateVectorData(0); }, "size needs to be greater zero"},
      {[] { _vnk_createMatrix(0, 1, nullptr); }, "size of rows need greater zero"},
      {[] {
         double d[3] = {0};
         _vnk_vector v2 = {2, d}, v3 = {3, d};
         _vnk_addVector(&v2, &v3);
       },
       "Vectors have not the same size 2 != 3"},
      {[] {
         _vnk_vector v = {2, nullptr};
         _vnk_fillVector(&v, 1.0);
       },
       "_vnk_vector data is NULL pointer"},
  };
  for (const Case& c : cases) {
    // Stops here when nothing was thrown, because the message buffer is shared by the cases and
    // could still hold an earlier text.
    ASSERT_EQ(throwsIn(c.body), 1) << c.message;
    EXPECT_STREQ(gThreadData.lastErrorMessage, c.message);
  }
}

}  // namespace

// LAPACK's error handler is the runtime's own: an illegal argument is
// reported on standard error and the routine returns with INFO set, where
// the reference handler would stop the whole process (and needs the Fortran
// runtime to do so).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solvers/linearSolverLapack.h"

namespace {

TEST(LapackErrorHandler, IllegalArgumentsReturnWithInfoInsteadOfStopping) {
  struct Case {
    int n, nrhs, lda, ldb;
    int info;
    const char* message;
  };
  const Case cases[] = {
      {-1, 1, 1, 1, -1, "LAPACK: on entry to DGESV, argument 1 had an illegal value"},
      {2, -3, 2, 2, -2, "LAPACK: on entry to DGESV, argument 2 had an illegal value"},
      {2, 1, 1, 2, -4, "LAPACK: on entry to DGESV, argument 4 had an illegal value"},
  };
  for (const Case& c : cases) {
    std::vector<double> a(4, 1.0), b(2, 1.0);
    std::vector<int> pivots(2, 0);
    int n = c.n, nrhs = c.nrhs, lda = c.lda, ldb = c.ldb, info = 0;
    testing::internal::CaptureStderr();
    dgesv_(&n, &nrhs, a.data(), &lda, pivots.data(), b.data(), &ldb, &info);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(errors, std::string(c.message) + "\n");
  }
  // A legal call says nothing.
  std::vector<double> a = {2.0, 0.0, 0.0, 4.0}, b = {2.0, 8.0};
  std::vector<int> pivots(2, 0);
  int n = 2, nrhs = 1, info = -99;
  testing::internal::CaptureStderr();
  dgesv_(&n, &nrhs, a.data(), &n, pivots.data(), b.data(), &n, &info);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(info, 0);
  EXPECT_DOUBLE_EQ(b[0], 1.0);
  EXPECT_DOUBLE_EQ(b[1], 2.0);
}

}  // namespace

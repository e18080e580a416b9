// The damped Newton method, run directly on a solver record whose residual
// and Jacobian are made to reach each of its ends: converged, converged with
// less accuracy, and every way of failing, each with its message, its
// verdict and its count of iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSolverHomotopy.h"
#include "runtime_test_support.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"

namespace {

// What the record's residual and Jacobian do in one case.
struct NewtonCase {
  const char* what;
  int n;
  double start[2];
  // The first step the caller hands over (its regularity check's result),
  // in scaled variables, and the row sums it computed.
  double firstStep[2];
  double rowSums[2];
  int (*residual)(HOMOTOPY_SOLVER_DATA*, double*, double*);
  int (*jacobian)(HOMOTOPY_SOLVER_DATA*, double*, double*);
  int casualTearingSet;
  int maxIterations;  // 0: the record's own limit
  int info;
  const char* message;  // the line that tells the end on LOG_NLS_V (or LOG_DT)
  int iterationsAdded;  // -1: none added
};

int linearResidual(HOMOTOPY_SOLVER_DATA*, double* x, double* f) {
  f[0] = x[0] - 1.0;
  return 0;
}
int unitJacobian(HOMOTOPY_SOLVER_DATA*, double*, double* jac) {
  jac[0] = 1.0;
  return 0;
}
int zeroJacobian(HOMOTOPY_SOLVER_DATA*, double*, double* jac) {
  jac[0] = 0.0;
  return 0;
}
// A residual with a floor the steps cannot get below.
int flooredResidual(HOMOTOPY_SOLVER_DATA*, double*, double* f) {
  f[0] = 1e-10;
  return 0;
}
int largeFlooredResidual(HOMOTOPY_SOLVER_DATA*, double*, double* f) {
  f[0] = 1e-5;
  return 0;
}
int throwingResidual(HOMOTOPY_SOLVER_DATA* s, double*, double*) {
  throwStreamPrint(s->threadData, "model assertion in the residual");
  return 0;
}
// f = x with a Jacobian of the wrong sign and a millionth of the size: every
// step, however damped, moves away from the root by a factor of 100 or more.
int identityResidual(HOMOTOPY_SOLVER_DATA*, double* x, double* f) {
  f[0] = x[0];
  return 0;
}
int wrongJacobian(HOMOTOPY_SOLVER_DATA*, double*, double* jac) {
  jac[0] = -1e-6;
  return 0;
}
int noRootResidual(HOMOTOPY_SOLVER_DATA*, double* x, double* f) {
  f[0] = x[0] * x[0] + 1.0;
  return 0;
}
int noRootJacobian(HOMOTOPY_SOLVER_DATA*, double* x, double* jac) {
  jac[0] = 2.0 * x[0];
  return 0;
}
int throwingJacobian(HOMOTOPY_SOLVER_DATA* s, double*, double*) {
  throwStreamPrint(s->threadData, "model assertion in the Jacobian");
  return 0;
}
// Two nearly dependent equations: x0 + x1 = 2, x0 + (1 + 1e-10) x1 = 2.
int nearlySingularResidual(HOMOTOPY_SOLVER_DATA*, double* x, double* f) {
  f[0] = x[0] + x[1] - 2.0;
  f[1] = x[0] + (1.0 + 1e-10) * x[1] - 2.0;
  return 0;
}
int nearlySingularJacobian(HOMOTOPY_SOLVER_DATA*, double*, double* jac) {
  jac[0] = 1.0;
  jac[1] = 1.0;
  jac[2] = 1.0;
  jac[3] = 1.0 + 1e-10;
  return 0;
}

struct World : runtime_test::SimulationFixture {
  double minValues[2];
  double maxValues[2];
};

std::string runNewton(const NewtonCase& c, HOMOTOPY_SOLVER_DATA** record, World** world) {
  World* w = runtime_test::newSimulationFixture<World>();
  w->info.nlsLinearMethod = NLS_LS_LAPACK;
  runtime_test::enterSimulationFixture(w, ERROR_STAGE_NONLINEAR);
  void* p = nullptr;
  allocateHomotopyData(c.n, &p);
  HOMOTOPY_SOLVER_DATA* s = static_cast<HOMOTOPY_SOLVER_DATA*>(p);
  s->data = &w->data;
  s->threadData = &w->td;
  s->eqIndex = 7;
  s->residualFn = c.residual;
  s->constrainedResidualFn = c.residual;
  s->jacobianFn = c.jacobian;
  s->casualTearingSet = c.casualTearingSet;
  w->minValues[0] = w->minValues[1] = -1e300;
  w->maxValues[0] = w->maxValues[1] = 1e300;
  s->minValues = w->minValues;
  s->maxValues = w->maxValues;
  if (c.maxIterations > 0) s->maxFunctionEvaluations = c.maxIterations;
  for (int i = 0; i < s->m; ++i) {
    s->scalingValues[i] = 1.0;
    s->unitWeights[i] = 1.0;
  }
  for (int i = 0; i < c.n; ++i) {
    s->x[i] = c.start[i];
    s->tangent[i] = c.firstStep[i];
    s->residuumScaling[i] = c.rowSums[i];
  }
  // The caller evaluated the residual at the start; a model that throws
  // there leaves the values it had.
  s->functionValues[0] = 2.0;
  (void)runtime_test::throwsIn(&w->td, [&c, s] { c.residual(s, s->x, s->functionValues); });

  const int saved[2] = {useStream[LOG_NLS_V], useStream[LOG_DT]};
  useStream[LOG_NLS_V] = useStream[LOG_DT] = 1;
  testing::internal::CaptureStdout();
  newtonAlgorithm(s, s->x);
  std::string log = testing::internal::GetCapturedStdout();
  useStream[LOG_NLS_V] = saved[0];
  useStream[LOG_DT] = saved[1];
  *record = s;
  *world = w;
  return log;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

TEST(NewtonEndings, EachEndHasItsVerdictMessageAndIterationCount) {
  const NewtonCase cases[] = {
      {"S1 converged",
       1,
       {3.0},
       {-2.0},
       {1.0},
       linearResidual,
       unitJacobian,
       0,
       0,
       1,
       "NEWTON SOLVER DID CONVERGE TO A SOLUTION!!!",
       2},
      {"S2 stuck within 1e6 ftol^2",
       1,
       {1.0},
       {1e-13},
       {1.0},
       flooredResidual,
       unitJacobian,
       0,
       0,
       1,
       "NEWTON SOLVER DID CONVERGE TO A SOLUTION WITH LESS ACCURACY!!!",
       1},
      {"F1 linear solver fails",
       1,
       {3.0},
       {-1.0},
       {1.0},
       linearResidual,
       zeroJacobian,
       0,
       0,
       -1,
       "NEWTON SOLVER DID ---NOT--- CONVERGE TO A SOLUTION!!!",
       -1},
      {"F2 the model throws at every trial point",
       1,
       {3.0},
       {-2.0},
       {1.0},
       throwingResidual,
       unitJacobian,
       0,
       0,
       -1,
       "UPS! MUST HANDLE A PROBLEM (Newton method), time : ",
       -1},
      {"F3 the residual grows tenfold 21 times",
       1,
       {1.0},
       {1e6},
       {1e-6},
       identityResidual,
       wrongJacobian,
       0,
       0,
       -1,
       "UPS! Something happened, NegativeSteps =  21",
       -1},
      {"F4 vanishing casual-tearing determinant",
       2,
       {0.0, 0.0},
       {1.0, 0.0},
       {2.0, 2.0},
       nearlySingularResidual,
       nearlySingularJacobian,
       1,
       0,
       -1,
       "It is not the solution.",
       -1},
      {"F5 iteration limit",
       1,
       {0.5},
       {-1.25},
       {1.0},
       noRootResidual,
       noRootJacobian,
       0,
       3,
       -1,
       "Warning: maximal number of iteration reached but no root found",
       4},
      {"F6 stuck",
       1,
       {1.0},
       {1e-13},
       {1.0},
       largeFlooredResidual,
       unitJacobian,
       0,
       0,
       -1,
       "Warning: newton solver gets stuck!!!",
       1},
      // A row sum that overflowed says nothing of how far the residual is
      // from 0: the residual is then judged unscaled.
      {"F6 stuck, the row sum infinite",
       1,
       {1.0},
       {1e-13},
       {INFINITY},
       largeFlooredResidual,
       unitJacobian,
       0,
       0,
       -1,
       "Warning: newton solver gets stuck!!!",
       1},
      {"F7 the Jacobian throws",
       1,
       {3.0},
       {-1.0},
       {1.0},
       linearResidual,
       throwingJacobian,
       0,
       0,
       -1,
       "UPS! assert when calculating Jacobian!!!",
       -1},
  };
  for (const NewtonCase& c : cases) {
    HOMOTOPY_SOLVER_DATA* s = nullptr;
    World* w = nullptr;
    const std::string log = runNewton(c, &s, &w);
    EXPECT_EQ(s->info, c.info) << c.what << "\n" << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": no \"" << c.message << "\" in\n" << log;
    EXPECT_EQ(s->newtonIterations, c.iterationsAdded < 0 ? 0 : c.iterationsAdded) << c.what;
    EXPECT_EQ(w->td.simulationJumpBuffer, nullptr) << c.what << ": the jump target of the caller is put back";
    if (c.info == 1) {
      EXPECT_EQ(count(log, "---NOT---"), 0u) << c.what;
    }
    if (c.residual == throwingResidual) {
      // 1, 0.655, ..., 0.655^22: 23 tries of the damped step.
      EXPECT_EQ(count(log, "Assert of Newton step: lambda1 ="), 23u) << log;
    }
    void* p = s;
    freeHomotopyData(&p);
    free(s);
    runtime_test::freeSimulationFixture(w);
  }
}

}  // namespace

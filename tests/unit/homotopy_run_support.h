// The solver record of a one-variable system filled as the solve driver
// fills it before a local homotopy run (not a path run) from start: the
// tests of the path follower start their runs from it.
#ifndef TESTS_UNIT_HOMOTOPY_RUN_SUPPORT_H
#define TESTS_UNIT_HOMOTOPY_RUN_SUPPORT_H

#include "simulation/simulation_data.h"
#include "solvers/nonlinearSolverHomotopy.h"
#include "solvers/nonlinearSystem.h"

namespace runtime_test {

inline HOMOTOPY_SOLVER_DATA* prepareLocalHomotopyRun(SIM_DATA* data, THREAD_DATA* td, double start, double scaling) {
  EQ_SYSTEM_NONLINEAR* system = &data->simulationInfo->nonlinearSystems[0];
  HOMOTOPY_SOLVER_DATA* s = static_cast<HOMOTOPY_SOLVER_DATA*>(system->solverData);
  s->data = data;
  s->threadData = td;
  s->sysNumber = 0;
  s->eqIndex = (int)system->eqIndex;
  s->residualFn = wrapper_fvec;
  s->constrainedResidualFn = wrapper_fvec_constraints;
  s->jacobianFn = wrapper_fvec_der;
  s->minValues = system->minValues;
  s->maxValues = system->maxValues;
  s->runHomotopyPath = 0;
  s->info = 0;
  s->x0[0] = s->x[0] = start;
  s->x0[1] = s->x[1] = 0.0;
  s->scalingValues[0] = scaling;
  s->scalingValues[1] = 1.0;
  s->unitWeights[0] = s->unitWeights[1] = 1.0;
  return s;
}

}  // namespace runtime_test

#endif

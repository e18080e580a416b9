/* Solver record of a nonlinear system and the solve driver entry. */
#include "solvers/nonlinearSolverHomotopy.h"

#include <stdlib.h>

#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSystem.h"
#include "util/vnk_error.h"

static double* zeroedDoubles(size_t count)
{
  return (double*)calloc(count > 0 ? count : 1, sizeof(double));
}

static int* zeroedInts(size_t count)
{
  return (int*)calloc(count > 0 ? count : 1, sizeof(int));
}

int allocateHomotopyData(int size, void** data)
{
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)calloc(1, sizeof(HOMOTOPY_SOLVER_DATA));
  if (solver == NULL) {
    throwStreamPrint(NULL, "allocationHomotopyData() failed!");
  }
  /* Reachable from the system before any array is requested: a failure
   * below leaves only what freeHomotopyData releases. */
  *data = solver;

  const size_t n = (size_t)(size > 0 ? size : 0);
  const size_t m = n + 1;
  const size_t hbs = (size_t)(homBacktraceStrategy > 0 ? homBacktraceStrategy : 1);

  solver->n = size;
  solver->m = size + 1;
  solver->newtonXTolSquared = newtonXTol * newtonXTol;
  solver->newtonFTolSquared = newtonFTol * newtonFTol;
  solver->maxFunctionEvaluations = 100 * size;
  solver->newtonIterations = 0;
  solver->functionCalls = 0;

  solver->residuumScaling = zeroedDoubles(n);
  solver->scaledFunctionValues = zeroedDoubles(n);
  solver->scaledHvec = zeroedDoubles(n);
  solver->scaledDeltaX = zeroedDoubles(n);
  solver->scalingValues = zeroedDoubles(m);
  solver->functionValues = zeroedDoubles(n);
  solver->fvecPerturbed = zeroedDoubles(n);
  solver->x = zeroedDoubles(m);
  solver->x0 = zeroedDoubles(m);
  solver->startValues = zeroedDoubles(n);
  solver->xTrial = zeroedDoubles(m);
  solver->fvecAtStart = zeroedDoubles(n);
  solver->jac = zeroedDoubles(n * m);
  solver->jacAtStart = zeroedDoubles(n * m);
  solver->jacCheck = zeroedDoubles(n * m);
  solver->y0 = zeroedDoubles(m);
  solver->y1 = zeroedDoubles(m);
  solver->y2 = zeroedDoubles(m);
  solver->yPredicted = zeroedDoubles(m);
  solver->tangent = zeroedDoubles(m);
  solver->dyCorrector = zeroedDoubles(n + hbs);
  solver->dyPrevious = zeroedDoubles(m);
  solver->hvec = zeroedDoubles(n);
  solver->hJac = zeroedDoubles(n * m);
  solver->hJac2 = zeroedDoubles(m * (n + 2));
  solver->unitWeights = zeroedDoubles(m);
  solver->indRow = zeroedInts(n + hbs - 1);
  solver->indCol = zeroedInts(n + hbs);

  if (!solver->residuumScaling || !solver->scaledFunctionValues || !solver->scaledHvec || !solver->scaledDeltaX ||
      !solver->scalingValues || !solver->functionValues || !solver->fvecPerturbed || !solver->x || !solver->x0 ||
      !solver->startValues || !solver->xTrial || !solver->fvecAtStart || !solver->jac || !solver->jacAtStart ||
      !solver->jacCheck || !solver->y0 || !solver->y1 || !solver->y2 || !solver->yPredicted || !solver->tangent ||
      !solver->dyCorrector || !solver->dyPrevious || !solver->hvec || !solver->hJac || !solver->hJac2 ||
      !solver->unitWeights || !solver->indRow || !solver->indCol) {
    throwStreamPrint(NULL, "allocationHomotopyData() failed!");
  }

  allocateHybrdData(size, &solver->hybridData);
  return 0;
}

int freeHomotopyData(void** data)
{
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)*data;
  if (solver == NULL) {
    return 0;
  }
  double** arrays[] = {&solver->residuumScaling, &solver->scaledFunctionValues, &solver->scaledHvec,
                       &solver->scaledDeltaX, &solver->scalingValues, &solver->functionValues,
                       &solver->fvecPerturbed, &solver->x, &solver->x0, &solver->startValues, &solver->xTrial,
                       &solver->fvecAtStart, &solver->jac, &solver->jacAtStart, &solver->jacCheck, &solver->y0,
                       &solver->y1, &solver->y2, &solver->yPredicted, &solver->tangent, &solver->dyCorrector,
                       &solver->dyPrevious, &solver->hvec, &solver->hJac, &solver->hJac2, &solver->unitWeights};
  for (size_t i = 0; i < sizeof(arrays) / sizeof(arrays[0]); ++i) {
    free(*arrays[i]);
    *arrays[i] = NULL;
  }
  free(solver->indRow);
  solver->indRow = NULL;
  free(solver->indCol);
  solver->indCol = NULL;

  freeHybrdData(&solver->hybridData);
  free(solver->hybridData);
  solver->hybridData = NULL;
  return 0;
}

/* The solve driver (damped Newton, then the hybrid method, then homotopy)
 * is not part of this build yet: every system reports "not solved", which
 * the solve frame turns into its failure report. */
int solveHomotopy(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber)
{
  EQ_SYSTEM_NONLINEAR* system = &data->simulationInfo->nonlinearSystems[sysNumber];
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)system->solverData;
  solver->data = data;
  solver->threadData = threadData;
  solver->sysNumber = sysNumber;
  solver->eqIndex = (int)system->eqIndex;
  solver->time = data->timePoints[0]->time;
  solver->hasDiscrete = system->hasDiscrete;
  solver->minValues = system->minValues;
  solver->maxValues = system->maxValues;
  solver->info = -1;
  return 0;
}

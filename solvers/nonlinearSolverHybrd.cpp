/* Hybrid Powell solver of one nonlinear system: its work record. */
#include "solvers/nonlinearSolverHybrd.h"

#include <stdlib.h>

#include "util/vnk_error.h"

/* Zeroed array of count doubles (at least one, so that a failed request is
 * never confused with an empty one). */
static double* zeroedDoubles(size_t count)
{
  return (double*)calloc(count > 0 ? count : 1, sizeof(double));
}

int allocateHybrdData(int n, HYBRD_SOLVER_DATA** data)
{
  HYBRD_SOLVER_DATA* hybrd = (HYBRD_SOLVER_DATA*)calloc(1, sizeof(HYBRD_SOLVER_DATA));
  if (hybrd == NULL) {
    throwStreamPrint(NULL, "allocationHybrdData() failed!");
  }
  /* Reachable from the owner before any array is requested, so that a
   * failure below leaves nothing that freeHybrdData cannot release. */
  *data = hybrd;

  const size_t count = (size_t)(n > 0 ? n : 0);
  hybrd->scaleUnknowns = 1;
  hybrd->n = n;
  hybrd->xtol = 1e-12;
  hybrd->maxfev = 10000 * n;
  hybrd->epsfcn = 1e-12;
  hybrd->mode = 1;
  hybrd->factor = 100.0;
  hybrd->nprint = -1;
  hybrd->info = 0;
  hybrd->nfev = 0;
  hybrd->njev = 0;
  hybrd->ldfjac = n;
  hybrd->lr = (n * (n + 1)) / 2;
  hybrd->functionCalls = 0;

  hybrd->residualScalingFactors = zeroedDoubles(count);
  hybrd->unknownScaling = zeroedDoubles(count);
  hybrd->scaledResidual = zeroedDoubles(count);
  hybrd->x = zeroedDoubles(count + 1);
  hybrd->xPerturbed = zeroedDoubles(count + 1);
  hybrd->xUnscaled = zeroedDoubles(count + 1);
  hybrd->fvec = zeroedDoubles(count);
  hybrd->fvecPerturbed = zeroedDoubles(count);
  hybrd->diag = zeroedDoubles(count);
  hybrd->fjac = zeroedDoubles(count * (count + 1));
  hybrd->jacCopy = zeroedDoubles(count * (count + 1));
  hybrd->r = zeroedDoubles((size_t)hybrd->lr);
  hybrd->qtf = zeroedDoubles(count);
  hybrd->wa1 = zeroedDoubles(count);
  hybrd->wa2 = zeroedDoubles(count);
  hybrd->wa3 = zeroedDoubles(count);
  hybrd->wa4 = zeroedDoubles(count);

  if (!hybrd->residualScalingFactors || !hybrd->unknownScaling || !hybrd->scaledResidual || !hybrd->x ||
      !hybrd->xPerturbed || !hybrd->xUnscaled || !hybrd->fvec || !hybrd->fvecPerturbed || !hybrd->diag ||
      !hybrd->fjac || !hybrd->jacCopy || !hybrd->r || !hybrd->qtf || !hybrd->wa1 || !hybrd->wa2 ||
      !hybrd->wa3 || !hybrd->wa4) {
    throwStreamPrint(NULL, "allocationHybrdData() failed!");
  }
  return 0;
}

int freeHybrdData(HYBRD_SOLVER_DATA** data)
{
  HYBRD_SOLVER_DATA* hybrd = *data;
  if (hybrd == NULL) {
    return 0;
  }
  double** arrays[] = {&hybrd->residualScalingFactors, &hybrd->unknownScaling, &hybrd->scaledResidual,
                       &hybrd->x, &hybrd->xPerturbed, &hybrd->xUnscaled, &hybrd->fvec, &hybrd->fvecPerturbed,
                       &hybrd->diag, &hybrd->fjac, &hybrd->jacCopy, &hybrd->r, &hybrd->qtf, &hybrd->wa1,
                       &hybrd->wa2, &hybrd->wa3, &hybrd->wa4};
  for (size_t i = 0; i < sizeof(arrays) / sizeof(arrays[0]); ++i) {
    free(*arrays[i]);
    *arrays[i] = NULL;
  }
  return 0;
}

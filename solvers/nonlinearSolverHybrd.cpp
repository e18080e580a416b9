/* Hybrid Powell solver of one nonlinear system: its work record, the solve
 * with scaling of the iteration variables, a scaled acceptance test and a
 * fixed ladder of restarts around MINPACK's hybrj, and the callback that
 * evaluates residuals and Jacobians of the model for it.
 *
 * Model evaluations may end by a longjmp to the recovery point installed
 * here; that jump crosses MINPACK's C frames and this file's callback, so
 * everything on those frames is plain C data. */
#include "solvers/assertionPassThrough.h"
#include "solvers/nonlinearSolverHybrd.h"

#include <cminpack.h>
#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/model_help.h"
#include "simulation/simulation_data.h"
#include "simulation/simulation_info_json.h"
#include "solvers/nonlinearSystem.h"
#include "util/quorel_catch.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"

/* Zeroed array of count doubles (at least one, so that a failed request is
 * never confused with an empty one). */
static double* zeroedDoubles(size_t count) { return (double*)calloc(count > 0 ? count : 1, sizeof(double)); }

int allocateHybrdData(int n, HYBRD_SOLVER_DATA** data) {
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
      !hybrd->fjac || !hybrd->jacCopy || !hybrd->r || !hybrd->qtf || !hybrd->wa1 || !hybrd->wa2 || !hybrd->wa3 ||
      !hybrd->wa4) {
    throwStreamPrint(NULL, "allocationHybrdData() failed!");
  }
  return 0;
}

int freeHybrdData(HYBRD_SOLVER_DATA** data) {
  HYBRD_SOLVER_DATA* hybrd = *data;
  if (hybrd == NULL) {
    return 0;
  }
  double** arrays[] = {&hybrd->residualScalingFactors,
                       &hybrd->unknownScaling,
                       &hybrd->scaledResidual,
                       &hybrd->x,
                       &hybrd->xPerturbed,
                       &hybrd->xUnscaled,
                       &hybrd->fvec,
                       &hybrd->fvecPerturbed,
                       &hybrd->diag,
                       &hybrd->fjac,
                       &hybrd->jacCopy,
                       &hybrd->r,
                       &hybrd->qtf,
                       &hybrd->wa1,
                       &hybrd->wa2,
                       &hybrd->wa3,
                       &hybrd->wa4};
  for (size_t i = 0; i < sizeof(arrays) / sizeof(arrays[0]); ++i) {
    free(*arrays[i]);
    *arrays[i] = NULL;
  }
  free(hybrd->relationsBackup);
  hybrd->relationsBackup = NULL;
  hybrd->relationsBackupSize = 0;
  return 0;
}

/* ---- helpers ----------------------------------------------------------- */

static const char* variableName(const EQUATION_ENTRY* eq, int i) {
  if (eq->defines != NULL && i < eq->numDefines && eq->defines[i] != NULL) {
    return eq->defines[i];
  }
  return "";
}

static double currentTime(SIM_DATA* data) { return data->timePoints[0]->time; }

/* Larger of the two with a NaN first value counting as absent (fmax drops
 * a NaN argument). */
static double largerOf(double value, double other) { return fmax(value, other); }

/* Scaling factor of an iteration variable: the larger of its magnitude and
 * its nominal value, or 1 where that is 0 or not finite (a variable at 0
 * with nominal 0 would otherwise be divided by 0). */
static double variableScale(double value, double nominal) {
  const double scale = largerOf(fabs(value), nominal);
  return (scale > 0.0 && isfinite(scale)) ? scale : 1.0;
}

static void logVector(int stream, const char* title, const double* values, int n) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  infoStreamPrint(stream, 1, "%s", title);
  for (int i = 0; i < n; ++i) {
    infoStreamPrint(stream, 0, "[%2d] %20.12g", i, values[i]);
  }
  messageClose(stream);
}

/* The MINPACK build at hand hands its user pointer to the callback as the
 * first argument and the sizes by value; this forwards to the callback in
 * the by-reference form with the user data last. */
static int hybrjCallback(void* userData, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag) {
  wrapper_fvec_hybrj(&n, (double*)x, fvec, fjac, &ldfjac, &iflag, userData);
  return 0;
}

/* One MINPACK run in a guarded section. 1 when it returned, 0 when a model
 * assertion or thrown error ended it (the record's info is then stale). */
static int guardedHybrj(HYBRD_SOLVER_DATA* solver, HYBRD_CALL_DATA* callData) {
  THREAD_DATA* threadData = callData->threadData;
  jmp_buf* volatile previous = threadData->simulationJumpBuffer;
  jmp_buf local;
  volatile int completed = 0;

  threadData->simulationJumpBuffer = &local;
  if (setjmp(local) == 0) {
    solver->info =
        hybrj(hybrjCallback, callData, solver->n, solver->x, solver->fvec, solver->fjac, solver->ldfjac, solver->xtol,
              solver->maxfev, solver->diag, solver->mode, solver->factor, solver->nprint, &solver->nfev, &solver->njev,
              solver->r, solver->lr, solver->qtf, solver->wa1, solver->wa2, solver->wa3, solver->wa4);
    completed = 1;
  }
  threadData->simulationJumpBuffer = previous;
  qrl_catch_dummy_fn();
  return completed;
}

/* One residual evaluation at the record's x into its fvec, with the
 * iteration variables taken as they are (not scaled), in a guarded
 * section. 1 when it returned, 0 when it was ended by a throw. */
static int guardedUnscaledResidual(HYBRD_SOLVER_DATA* solver, HYBRD_CALL_DATA* callData) {
  THREAD_DATA* threadData = callData->threadData;
  jmp_buf* volatile previous = threadData->simulationJumpBuffer;
  const int savedScaleUnknowns = solver->scaleUnknowns;
  jmp_buf local;
  volatile int completed = 0;

  solver->scaleUnknowns = 0;
  threadData->simulationJumpBuffer = &local;
  if (setjmp(local) == 0) {
    int n = solver->n;
    int ldfjac = solver->ldfjac;
    int iflag = 1;
    wrapper_fvec_hybrj(&n, solver->x, solver->fvec, solver->fjac, &ldfjac, &iflag, callData);
    completed = 1;
  }
  threadData->simulationJumpBuffer = previous;
  qrl_catch_dummy_fn();
  solver->scaleUnknowns = savedScaleUnknowns;
  return completed;
}

/* ---- callback ------------------------------------------------------------ */

static void logJacobianOfCallback(HYBRD_SOLVER_DATA* solver, int n) {
  if (!(ACTIVE_STREAM(LOG_NLS_RES) && ACTIVE_STREAM(LOG_NLS_JAC))) {
    return;
  }
  const size_t size = (size_t)(n > 0 ? n : 1) * 25 + 1;
  char* line = (char*)malloc(size);
  if (line == NULL) {
    return; /* a dump is not worth failing the solve */
  }
  infoStreamPrint(LOG_NLS_JAC, 1, "jacobian matrix [%dx%d]", n, n);
  for (int m = 0; m < n; ++m) {
    size_t used = 0;
    line[0] = '\0';
    for (int k = 0; k < n; ++k) {
      const int written = snprintf(line + used, size - used, "%20.12g ", solver->fjac[m * n + k]);
      if (written > 0) {
        used += (size_t)written < size - used ? (size_t)written : size - used - 1;
      }
    }
    infoStreamPrint(LOG_NLS_JAC, 0, "%s", line);
  }
  messageClose(LOG_NLS_JAC);
  free(line);
}

static void numericalJacobian(SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system, HYBRD_SOLVER_DATA* solver, int* n, double* x,
                              double* fvec, double* fjac, int* ldfjac, void* userData) {
  const int size = *n;
  const double h = sqrt(solver->epsfcn);
  EQUATION_ENTRY eq;
  memset(&eq, 0, sizeof eq);
  if (ACTIVE_STREAM(LOG_NLS_JAC)) {
    eq = modelInfoGetEquation(&data->model->modelInfo, (size_t)system->eqIndex);
  }

  memcpy(solver->xPerturbed, x, (size_t)size * sizeof(double));
  for (int i = 0; i < size; ++i) {
    double step = largerOf(h * largerOf(fabs(x[i]), fabs(solver->epsfcn * fvec[i])), h);
    if (!(fvec[i] >= 0.0)) {
      step = -step;
    }
    /* the step that the arithmetic really takes */
    step = (x[i] + step) - x[i];
    solver->xPerturbed[i] = x[i] + step;
    infoStreamPrint(LOG_NLS_JAC, 0, "%d. %s = %f (delta_hh = %f)", i + 1, variableName(&eq, i), solver->xPerturbed[i],
                    step);

    int iflag = 1;
    wrapper_fvec_hybrj(n, solver->xPerturbed, solver->fvecPerturbed, fjac, ldfjac, &iflag, userData);

    const double inverse = 1.0 / step;
    for (int j = 0; j < size; ++j) {
      const double value = (solver->fvecPerturbed[j] - fvec[j]) * inverse;
      fjac[j + i * size] = value;
      solver->jacCopy[j + i * size] = value;
    }
    solver->xPerturbed[i] = x[i];
  }
}

static void analyticJacobian(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* system,
                             HYBRD_SOLVER_DATA* solver, int* n, double* x, double* fvec, double* fjac, int* ldfjac,
                             void* userData) {
  const int size = *n;
  int iflag = 1;
  /* the column evaluator reads the model values of the point */
  wrapper_fvec_hybrj(n, x, fvec, fjac, ldfjac, &iflag, userData);

  memset(fjac, 0, (size_t)size * (size_t)size * sizeof(double));
  memset(solver->jacCopy, 0, (size_t)size * (size_t)size * sizeof(double));

  JACOBIAN_DATA* jacobian = &data->simulationInfo->jacobians[system->jacIndex];
  if (jacobian->constantPartFn != NULL) {
    jacobian->constantPartFn(data, threadData, jacobian, NULL);
  }
  const SPARSITY_PATTERN* pattern = jacobian->sparsity;
  const uint32_t rows = jacobian->numRows;
  if (pattern != NULL) {
    for (uint32_t color = 1; color <= pattern->numColors; ++color) {
      for (uint32_t k = 0; k < jacobian->numCols; ++k) {
        if (pattern->colColor[k] == color) {
          jacobian->seed[k] = 1.0;
        }
      }
      system->jacColumnFn(data, threadData, jacobian, NULL);
      for (uint32_t k = 0; k < jacobian->numCols; ++k) {
        if (pattern->colColor[k] != color) {
          continue;
        }
        for (uint32_t l = pattern->colStart[k]; l < pattern->colStart[k + 1]; ++l) {
          const uint32_t r = pattern->rowIndex[l];
          fjac[r + k * rows] = jacobian->result[r];
          solver->jacCopy[r + k * rows] = jacobian->result[r];
        }
        jacobian->seed[k] = 0.0;
      }
    }
  }

  if (solver->scaleUnknowns) {
    /* derivatives with respect to the scaled variables hybrj iterates on */
    for (int k = 0; k < size; ++k) {
      for (int r = 0; r < size; ++r) {
        fjac[r + k * size] *= solver->unknownScaling[k];
        solver->jacCopy[r + k * size] *= solver->unknownScaling[k];
      }
    }
  }
}

void wrapper_fvec_hybrj(int* n, double* x, double* fvec, double* fjac, int* ldfjac, int* iflag, void* userData) {
  HYBRD_CALL_DATA* callData = (HYBRD_CALL_DATA*)userData;
  SIM_DATA* data = callData->data;
  THREAD_DATA* threadData = callData->threadData;
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* system = &info->nonlinearSystems[callData->sysNumber];
  HYBRD_SOLVER_DATA* solver = (HYBRD_SOLVER_DATA*)system->solverData;
  const int size = *n;

  switch (*iflag) {
    case 1: {
      /* The model always gets the record's own vector: MINPACK evaluates
       * its trial points in a work array of n entries, which lacks the
       * element n (homotopy slot) that the residual may read. */
      if (solver->scaleUnknowns) {
        for (int i = 0; i < size; ++i) {
          solver->xUnscaled[i] = x[i] * solver->unknownScaling[i];
        }
      } else if (x != solver->xUnscaled) {
        memcpy(solver->xUnscaled, x, (size_t)size * sizeof(double));
      }
      if (ACTIVE_STREAM(LOG_NLS_RES)) {
        infoStreamPrint(LOG_NLS_RES, 0, "-- residual function call %d -- scaling = %d", solver->nfev,
                        solver->scaleUnknowns);
        logVector(LOG_NLS_RES, "x vector (scaled)", x, size);
        logVector(LOG_NLS_RES, "x vector", solver->xUnscaled, size);
      }
      RESIDUAL_USERDATA residualData = {data, threadData};
      system->residualFn(&residualData, solver->xUnscaled, fvec, iflag);
      if (ACTIVE_STREAM(LOG_NLS_RES)) {
        logVector(LOG_NLS_RES, "residuals", fvec, size);
        infoStreamPrint(LOG_NLS_RES, 0, "-- end of residual function call %d --", solver->nfev);
      }
      solver->functionCalls += 1;
      break;
    }
    case 2: {
      const int wasInNonlinearSolve = info->inNonlinearSolve;
      info->inNonlinearSolve = 0;
      infoStreamPrint(LOG_NLS_RES, 0, "-- begin calculating jacobian --");
      if (system->jacIndex == -1) {
        numericalJacobian(data, system, solver, n, x, fvec, fjac, ldfjac, userData);
      } else {
        analyticJacobian(data, threadData, system, solver, n, x, fvec, fjac, ldfjac, userData);
      }
      infoStreamPrint(LOG_NLS_RES, 0, "-- end calculating jacobian --");
      logJacobianOfCallback(solver, size);
      if (wasInNonlinearSolve == 1) {
        info->inNonlinearSolve = 1;
      }
      system->jacobianTime += 0.0; /* no clock is read */
      system->jacobianCallCount += 1;
      break;
    }
    default:
      throwStreamPrint(threadData, "Well, this is embarrasing. The non-linear solver should never call this case.%d",
                       *iflag);
  }
}

/* ---- status dump --------------------------------------------------------- */

void printStatus(SIM_DATA* data, HYBRD_SOLVER_DATA* solver, int eqIndex, int* nfunc, double* residualNorm,
                 double* scaledResidualNorm) {
  if (!ACTIVE_STREAM(LOG_NLS_V)) {
    return;
  }
  EQUATION_ENTRY eq = modelInfoGetEquation(&data->model->modelInfo, (size_t)eqIndex);

  infoStreamPrint(LOG_NLS_V, 1, "nls status");

  infoStreamPrint(LOG_NLS_V, 1, "variables");
  for (int i = 0; i < solver->n; ++i) {
    infoStreamPrint(LOG_NLS_V, 0,
                    "[%ld] %s  = %.20e\n - scaling factor internal = %.16e\n - scaling factor external = %.16e",
                    (long)(i + 1), variableName(&eq, i), solver->x[i], solver->diag[i], solver->unknownScaling[i]);
  }
  messageClose(LOG_NLS_V);

  infoStreamPrint(LOG_NLS_V, 1, "functions");
  for (int i = 0; i < solver->n; ++i) {
    infoStreamPrint(LOG_NLS_V, 0, "res[%ld] = %.20e [scaling factor = %.16e]", (long)(i + 1), solver->fvec[i],
                    solver->residualScalingFactors[i]);
  }
  messageClose(LOG_NLS_V);

  infoStreamPrint(LOG_NLS_V, 1, "statistics");
  infoStreamPrint(LOG_NLS_V, 0, "nfunc = %d\nerror = %.20e\nerror_scaled = %.20e", *nfunc, *residualNorm,
                  *scaledResidualNorm);
  messageClose(LOG_NLS_V);

  messageClose(LOG_NLS_V);
}

/* ---- solve ----------------------------------------------------------------- */

/* Warnings of the first assertion that interrupts a run of one call. */
static void warnAboutAssertion(SIM_DATA* data) {
  if (!ACTIVE_WARNING_STREAM(LOG_STDOUT)) {
    return;
  }
  if (data->simulationInfo->initialPhase) {
    warningStreamPrint(LOG_STDOUT, 1, "While solving non-linear system an assertion failed during initialization.");
  } else {
    warningStreamPrint(LOG_STDOUT, 1, "While solving non-linear system an assertion failed at time %g.",
                       currentTime(data));
  }
  warningStreamPrint(LOG_STDOUT, 0, "The non-linear solver tries to solve the problem that could take some time.");
  warningStreamPrint(LOG_STDOUT, 0, "It could help to provide better start-values for the iteration variables.");
  if (!ACTIVE_STREAM(LOG_NLS_V)) {
    warningStreamPrint(LOG_STDOUT, 0, "For more information simulate with -lv LOG_NLS_V");
  }
  messageCloseWarning(LOG_STDOUT);
}

/* Residual scaling from the last Jacobian of the callback and the two
 * norms of the acceptance test, with their dumps. Residual i is scaled by
 * the largest entry of row i of the Jacobian, its own sensitivity: scaled
 * by a column (the derivatives of all residuals with respect to one
 * variable) a residual that no variable can reduce could pass as solved. */
static void scaleResiduals(HYBRD_SOLVER_DATA* solver, double* residualNorm, double* scaledResidualNorm) {
  const int n = solver->n;
  for (int i = 0; i < n; ++i) {
    double factor = 1e-16;
    for (int j = 0; j < n; ++j) {
      const double entry = fabs(solver->jacCopy[i + j * n]);
      if (entry > factor) { /* false for NaN */
        factor = entry;
      }
    }
    solver->residualScalingFactors[i] = factor;
    /* An infinite entry says nothing of how far the residual is from 0:
     * dividing by it would make any residual look solved. */
    solver->scaledResidual[i] = isfinite(factor) ? (1.0 / factor) * solver->fvec[i] : solver->fvec[i];
  }
  *scaledResidualNorm = enorm(n, solver->scaledResidual);
  *residualNorm = enorm(n, solver->fvec);

  if (ACTIVE_STREAM(LOG_NLS_V)) {
    infoStreamPrint(LOG_NLS_V, 1, "scaling factors for residual vector");
    for (int i = 0; i < n; ++i) {
      infoStreamPrint(LOG_NLS_V, 1, "scaled residual [%d] : %.20e", i, solver->scaledResidual[i]);
      infoStreamPrint(LOG_NLS_V, 0, "scaling factor [%d] : %.20e", i, solver->residualScalingFactors[i]);
      messageClose(LOG_NLS_V);
    }
    messageClose(LOG_NLS_V);
  }

  if (ACTIVE_STREAM(LOG_NLS_JAC)) {
    const size_t size = (size_t)(n > 0 ? n : 1) * 15 + 1;
    char* line = (char*)malloc(size);
    if (line != NULL) {
      infoStreamPrint(LOG_NLS_JAC, 1, "jacobian matrix [%dx%d]", n, n);
      for (int i = 0; i < n; ++i) {
        size_t used = 0;
        line[0] = '\0';
        for (int j = 0; j < n; ++j) {
          const int written = snprintf(line + used, size - used, "%10g ", solver->jacCopy[i + j * n]);
          if (written > 0) {
            used += (size_t)written < size - used ? (size_t)written : size - used - 1;
          }
        }
        infoStreamPrint(LOG_NLS_JAC, 0, "%s", line);
      }
      messageClose(LOG_NLS_JAC);
      free(line);
    }
  }
}

static int solveHybrdOnce(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* system = &info->nonlinearSystems[sysNumber];
  HYBRD_SOLVER_DATA* solver = (HYBRD_SOLVER_DATA*)system->solverData;
  const int n = solver->n;
  const int eqIndex = (int)system->eqIndex;
  const int indexes[2] = {1, eqIndex};
  const double time = currentTime(data);
  const int numRelations = data->model->numRelations > 0 ? data->model->numRelations : 0;
  HYBRD_CALL_DATA callData = {data, threadData, sysNumber};

  const double initialFactor = solver->factor;
  double acceptTolerance = 1e-12;
  int continuousMode = 1;
  int restartCount = 0, startPointCount = 0, toleranceCount = 0, assertRetryCount = 0;
  int assertPending = 0, assertWarned = 0, discontinuousTry = 0, solved = 0, giveUp = 0;
  int totalEvaluations = 0;
  int restarts = 0;
  int scalingFromOldValues = 0;
  double residualNorm = 0.0, scaledResidualNorm = 0.0;

  /* Read before anything is allocated: reading the model-information file
   * may throw. */
  EQUATION_ENTRY eq = modelInfoGetEquation(&data->model->modelInfo, (size_t)system->eqIndex);

  if (solver->relationsBackupSize < numRelations) {
    unsigned char* grown = (unsigned char*)realloc(solver->relationsBackup, (size_t)numRelations);
    if (grown == NULL) {
      throwStreamPrint(threadData, "out of memory");
    }
    solver->relationsBackup = grown;
    solver->relationsBackupSize = numRelations;
  }
  unsigned char* const relationsBackup = solver->relationsBackup;

  /* x during a discrete evaluation, the extrapolation otherwise; read at the
   * moment of use */
  double* const startPoint = info->inDiscreteEval ? system->x : system->xExtrapolated;

  /* step 1 */
  solver->functionCalls = 0;
  {
    const double homotopySlot = system->hasHomotopy ? 1.0 : 0.0;
    solver->x[n] = homotopySlot;
    solver->xPerturbed[n] = homotopySlot;
    solver->xUnscaled[n] = homotopySlot;
  }
  const int logGroupOpened = ACTIVE_STREAM(LOG_NLS_V);
  if (logGroupOpened) {
    infoStreamPrintWithEquationIndexes(
        LOG_NLS_V, 1, indexes, "Start solving non-linear system >>%d<< using Hybrd solver at time %g", eqIndex, time);
    for (int i = 0; i < n; ++i) {
      infoStreamPrint(LOG_NLS_V, 1, "%d. %s = %f", i + 1, variableName(&eq, i), system->x[i]);
      infoStreamPrint(LOG_NLS_V, 0, "    nominal = %f\nold = %f\nextrapolated = %f", system->nominalValues[i],
                      system->xOld[i], system->xExtrapolated[i]);
      messageClose(LOG_NLS_V);
    }
  }

  /* step 2 */
  memcpy(solver->x, startPoint, (size_t)n * sizeof(double));

  /* step 3 */
  while (!solved && !giveUp) {
    /* 3.1 */
    if (scalingFromOldValues) {
      scalingFromOldValues = 0; /* set by the ladder for this run */
    } else {
      for (int i = 0; i < n; ++i) {
        solver->unknownScaling[i] = variableScale(solver->x[i], system->nominalValues[i]);
      }
    }
    logVector(LOG_NLS_V, "scaling factors x vector", solver->unknownScaling, n);
    logVector(LOG_NLS_V, "Iteration variable values", solver->x, n);

    /* 3.2 */
    if (solver->scaleUnknowns) {
      for (int i = 0; i < n; ++i) {
        solver->x[i] = solver->x[i] * (1.0 / solver->unknownScaling[i]);
      }
      logVector(LOG_NLS_V, "Iteration variable values (scaled)", solver->x, n);
    }

    /* 3.3, 3.4 */
    info->inNonlinearSolve = continuousMode ? 1 : 0;
    if (guardedHybrj(solver, &callData)) {
      if (assertPending) {
        infoStreamPrint(LOG_NLS_V, 0, "After assertions failed, found a solution for which assertions did not fail.");
        for (int i = 0; i < n; ++i) {
          system->xOld[i] = solver->scaleUnknowns ? solver->x[i] * solver->unknownScaling[i] : solver->x[i];
        }
      }
      assertRetryCount = 0;
      assertPending = 0;
    } else {
      if (!assertWarned) {
        warnAboutAssertion(data);
      }
      assertWarned = 1;
      solver->info = -1;
      residualNorm = 1.0;
      scaledResidualNorm = 1.0;
      assertPending = 1;
    }

    /* 3.5 */
    info->inNonlinearSolve = continuousMode ? 0 : 1;
    if (solver->scaleUnknowns) {
      for (int i = 0; i < n; ++i) {
        solver->x[i] = solver->x[i] * solver->unknownScaling[i];
      }
    }

    /* 3.6 */
    if (solver->info == 0) {
      printErrorEqSyst(3, eq, time);
    }

    /* 3.7: a discrete evaluation updates the relations at the result */
    if (info->inDiscreteEval && solver->info != -1) {
      info->inNonlinearSolve = 0;
      if (!guardedUnscaledResidual(solver, &callData)) {
        warningStreamPrint(LOG_STDOUT, 0, "Non-Linear Solver try to handle a problem with a called assert.");
        solver->info = -1;
        residualNorm = 1.0;
        scaledResidualNorm = 1.0;
        assertPending = 1;
      }
      updateRelationsPre(data);
    }

    /* 3.8 */
    if (solver->info != -1) {
      scaleResiduals(solver, &residualNorm, &scaledResidualNorm);
    }

    /* 3.10 (decided first): a point is accepted only where every residual
     * is small against its own Jacobian row and none is infinite or NaN;
     * neither a small norm alone (a residual whose row is tiny) nor
     * MINPACK's own convergence (a step that became small away from a
     * root) suffices. */
    const int accepted = isfinite(residualNorm) && scaledResidualNorm <= acceptTolerance;

    /* 3.9: a point that is not accepted counts as no progress, unless a
     * norm is NaN. */
    const int bothAbove = residualNorm > acceptTolerance && scaledResidualNorm > acceptTolerance;
    if (discontinuousTry && bothAbove) {
      if (numRelations > 0) {
        memcpy(info->relationValuesPre, relationsBackup, (size_t)numRelations);
      }
      discontinuousTry = 0;
    }
    if (solver->info < 4 && !accepted && !isnan(residualNorm) && !isnan(scaledResidualNorm)) {
      solver->info = 4;
    }

    if (accepted) {
      totalEvaluations += solver->nfev;
      if (ACTIVE_STREAM(LOG_NLS_V)) {
        infoStreamPrintWithEquationIndexes(LOG_NLS_V, 1, indexes, "solution for NLS %d at t=%g", eqIndex, time);
        for (int i = 0; i < n; ++i) {
          infoStreamPrint(LOG_NLS_V, 0, "[%d] %s = %g", i + 1, variableName(&eq, i), solver->x[i]);
        }
        messageClose(LOG_NLS_V);
      }
      memcpy(system->x, solver->x, (size_t)n * sizeof(double));
      /* leaves the model's variables at the solution */
      if (!guardedUnscaledResidual(solver, &callData)) {
        warningStreamPrint(LOG_STDOUT, 0, "Non-Linear Solver try to handle a problem with a called assert.");
      }
      solved = 1;
      break;
    }

    if (solver->info != 4 && solver->info != 5) {
      /* 3.12: a NaN norm */
      if (solver->info == 2 || solver->info == 3) {
        giveUp = 1;
      }
      break;
    }

    /* 3.11: restart ladder */
    totalEvaluations += solver->nfev;
    restarts += 1;
    if (assertPending && assertRetryCount <= n) {
      memcpy(solver->x, system->xOld, (size_t)n * sizeof(double));
      if (assertRetryCount == 0) {
        for (int i = 0; i < n; ++i) {
          if (system->x[i] == 0.0) {
            system->x[i] = system->nominalValues[i];
            solver->x[i] = system->nominalValues[i];
          }
        }
      } else {
        const int k = assertRetryCount - 1;
        solver->x[k] += 0.01 * system->nominalValues[k];
      }
      assertRetryCount += 1;
      infoStreamPrint(LOG_NLS_V, 0,
                      " - try to handle a problem with a called assert vary initial value a bit. (Retry: %d)",
                      assertRetryCount);
    } else if (restartCount < 3) {
      memcpy(solver->x, startPoint, (size_t)n * sizeof(double));
      solver->factor = solver->factor / 10.0;
      restartCount += 1;
      infoStreamPrint(LOG_NLS_V, 0, " - iteration making no progress:\t decreasing initial step bound to %f.",
                      solver->factor);
    } else if (restartCount == 3) {
      /* Move off the point where the run got stuck by 1 % of the variable's
       * size (its nominal value when larger), so that also zeros move. */
      for (int i = 0; i < n; ++i) {
        double delta = 0.01 * largerOf(fabs(solver->x[i]), fabs(system->nominalValues[i]));
        if (!(delta > 0.0) || isinf(delta)) {
          delta = 0.01;
        }
        solver->x[i] += delta;
      }
      solver->factor = initialFactor;
      restartCount += 1;
      infoStreamPrint(LOG_NLS_V, 0, "iteration making no progress:\t vary solution point by 1%%.");
    } else if (restartCount == 4) {
      memcpy(solver->x, startPoint, (size_t)n * sizeof(double));
      for (int i = 0; i < n; ++i) {
        solver->unknownScaling[i] = variableScale(system->xOld[i], system->nominalValues[i]);
      }
      scalingFromOldValues = 1;
      restartCount += 1;
      infoStreamPrint(LOG_NLS_V, 0, "iteration making no progress:\t try old values as scaling factors.");
    } else if (restartCount == 5) {
      memcpy(solver->x, startPoint, (size_t)n * sizeof(double));
      solver->scaleUnknowns = 0;
      restartCount += 1;
      infoStreamPrint(LOG_NLS_V, 0, "iteration making no progress:\t try without scaling at all.");
    } else if (restartCount == 6 && info->inDiscreteEval) {
      memcpy(solver->x, system->xOld, (size_t)n * sizeof(double));
      if (numRelations > 0) {
        memcpy(relationsBackup, info->relationValuesPre, (size_t)numRelations);
      }
      discontinuousTry = 1;
      continuousMode = 0;
      restartCount = 7;
      infoStreamPrint(LOG_NLS_V, 0, " - iteration making no progress:\t try to solve a discontinuous system.");
    } else if (startPointCount == 0) {
      memcpy(solver->x, system->xOld, (size_t)n * sizeof(double));
      solver->scaleUnknowns = 1;
      solver->factor = initialFactor;
      continuousMode = 1;
      restartCount = 0;
      startPointCount = 1;
      infoStreamPrint(LOG_NLS_V, 0, " - iteration making no progress:\t use old values instead extrapolated.");
    } else if (startPointCount == 1) {
      for (int i = 0; i < n; ++i) {
        solver->x[i] = startPoint[i] * 1.01;
      }
      restartCount = 0;
      startPointCount = 2;
      infoStreamPrint(LOG_NLS_V, 0, " - iteration making no progress:\t vary initial point by adding 1%%.");
    } else if (startPointCount == 2) {
      for (int i = 0; i < n; ++i) {
        solver->x[i] = startPoint[i] * 0.99;
      }
      restartCount = 0;
      startPointCount = 3;
      infoStreamPrint(LOG_NLS_V, 0, " - iteration making no progress:\t vary initial point by -1%%.");
    } else if (startPointCount == 3) {
      memcpy(solver->x, system->nominalValues, (size_t)n * sizeof(double));
      restartCount = 0;
      startPointCount = 4;
      infoStreamPrint(LOG_NLS_V, 0, " - iteration making no progress:\t try scaling factor as initial point.");
    } else if (startPointCount == 4 && !assertPending) {
      memcpy(solver->x, startPoint, (size_t)n * sizeof(double));
      /* diag scales the variables: column i of the last Jacobian belongs
       * to variable i. */
      for (int i = 0; i < n; ++i) {
        double columnMax = 1e-16;
        for (int j = 0; j < n; ++j) {
          columnMax = largerOf(fabs(solver->jacCopy[j + i * n]), columnMax);
        }
        solver->diag[i] = columnMax;
      }
      solver->mode = 2;
      restartCount = 0;
      startPointCount = 5;
      infoStreamPrint(LOG_NLS_V, 0, " - iteration making no progress:\t try with own scaling factors.");
    } else if (toleranceCount == 0) {
      memcpy(solver->x, startPoint, (size_t)n * sizeof(double));
      for (int i = 0; i < n; ++i) {
        solver->diag[i] = 1.0;
      }
      solver->scaleUnknowns = 1;
      solver->mode = 2;
      restartCount = 0;
      startPointCount = 0;
      toleranceCount = 1;
      infoStreamPrint(LOG_NLS_V, 0, " - iteration making no progress:\t disable solver internal scaling.");
    } else if (toleranceCount <= 5) {
      memcpy(solver->x, startPoint, (size_t)n * sizeof(double));
      solver->factor = initialFactor;
      solver->mode = 1;
      acceptTolerance = acceptTolerance * 10.0;
      restartCount = 0;
      startPointCount = 0;
      toleranceCount += 1;
      infoStreamPrint(LOG_NLS_V, 0, " - iteration making no progress:\t reduce the tolerance slightly to %e.",
                      acceptTolerance);
    } else {
      restarts -= 1; /* the ladder is exhausted: no restart taken */
      giveUp = 1;
      break;
    }
    printStatus(data, solver, eqIndex, &totalEvaluations, &residualNorm, &scaledResidualNorm);
  }

  /* step 4 */
  if (giveUp) {
    if (!info->initialPhase) {
      printErrorEqSyst(0, eq, time);
    }
    if (ACTIVE_STREAM(LOG_NLS_V)) {
      infoStreamPrint(LOG_NLS_V, 0, "### No Solution! ###\n after %d restarts", restarts);
      printStatus(data, solver, eqIndex, &totalEvaluations, &residualNorm, &scaledResidualNorm);
    }
    memcpy(system->x, solver->x, (size_t)n * sizeof(double));
  }

  /* step 5 */
  if (logGroupOpened) {
    messageClose(LOG_NLS_V);
  }
  solver->factor = initialFactor;
  solver->mode = 1;
  system->residualCallCount += solver->functionCalls;
  system->iterationCount += (unsigned int)totalEvaluations;
  return solved;
}

/* What every exit of a solve puts back, also one by a jump: the jump
 * targets, the step bound, the mode, the log group. */
static void restoreAfterJump(THREAD_DATA* threadData, jmp_buf* qrlJumper, jmp_buf* simulationJumper,
                             HYBRD_SOLVER_DATA* solver, double initialFactor, int32_t logLevel) {
  threadData->qrl_jumper = qrlJumper;
  threadData->simulationJumpBuffer = simulationJumper;
  qrl_catch_dummy_fn();
  while (level[LOG_NLS_V] > logLevel) {
    messageClose(LOG_NLS_V);
  }
  solver->factor = initialFactor;
  solver->mode = 1;
}

int solveHybrd(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber) {
  HYBRD_SOLVER_DATA* const solver = (HYBRD_SOLVER_DATA*)data->simulationInfo->nonlinearSystems[sysNumber].solverData;
  /* A model assertion (through qrl_jumper) or an error thrown outside the
   * guarded model evaluations (through simulationJumpBuffer, out of memory
   * say) ends the solve: on its way to the caller's recovery point it
   * passes here to put back what every exit puts back. */
  const double initialFactor = solver->factor;
  /* The jump may come before, inside or after the solve's log group. */
  const int32_t logLevel = level[LOG_NLS_V];
  jmp_buf* const previousQrlJumper = threadData->qrl_jumper;
  jmp_buf* const previousSimulationJumper = threadData->simulationJumpBuffer;
  jmp_buf passAssertion;
  jmp_buf passThrow;
  threadData->qrl_jumper = &passAssertion;
  threadData->simulationJumpBuffer = &passThrow;
  if (setjmp(passAssertion) != 0) {
    restoreAfterJump(threadData, previousQrlJumper, previousSimulationJumper, solver, initialFactor, logLevel);
    passJumpOn(previousQrlJumper, "solveHybrd", "an error");
  }
  if (setjmp(passThrow) != 0) {
    restoreAfterJump(threadData, previousQrlJumper, previousSimulationJumper, solver, initialFactor, logLevel);
    passJumpOn(previousSimulationJumper, "solveHybrd", "an error");
  }
  const int solved = solveHybrdOnce(data, threadData, sysNumber);
  threadData->qrl_jumper = previousQrlJumper;
  threadData->simulationJumpBuffer = previousSimulationJumper;
  return solved;
}

/* Nonlinear systems: set-up, static-data refresh and release of all systems
 * of an instance, and the solve frame of one system (start vector from the
 * history, discrete pre-evaluation, the initialization strategy around the
 * solver, history update, logs and the failure report). */
#include "solvers/nonlinearSystem.h"

#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/model_help.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "simulation/simulation_info_json.h"
#include "solvers/assertionPassThrough.h"
#include "solvers/nonlinearSolverHomotopy.h"
#include "solvers/solveMemo.h"
#include "solvers/systemRecords.h"
#include "util/list.h"
#include "util/quorel_catch.h"
#include "util/thread_data.h"
#include "util/utility.h"
#include "util/vnk_error.h"
#include "util/vnk_file.h"

/* Buffer of the local homotopy CSV file name. */
#define NLS_CSV_NAME_SIZE VNK_PATH_MAX

static void releaseSystemSparsity(EQ_SYSTEM_NONLINEAR* system) {
  releaseSparsePattern(&system->sparsity);
  system->sparsityReady = 0;
}

/* The static-data function allocates a new sparsity pattern at every call;
 * the one of the previous call is released first so that the refresh at the
 * start of every initialization does not pile them up. */
static void callStaticDataFn(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* system) {
  releaseSystemSparsity(system);
  system->staticDataFn(data, threadData, system);
}

static double* allocSystemArray(THREAD_DATA* threadData, long size) {
  return allocSystemValues(threadData, (size_t)(size > 0 ? size : 0), "out of memory");
}

int initializeNonlinearSystems(SIM_DATA* data, THREAD_DATA* threadData) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* systems = info->nonlinearSystems;
  const long count = data->model->numNonlinearSystems;

  infoStreamPrint(LOG_NLS, 1, "initialize non-linear system solvers");
  infoStreamPrint(LOG_NLS, 0, "%ld non-linear systems", count);

  if (info->nlsLinearMethod == NLS_LS_DEFAULT) {
    info->nlsLinearMethod = NLS_LS_LAPACK;
  }

  for (long i = 0; i < count; ++i) {
    EQ_SYSTEM_NONLINEAR* system = &systems[i];
    const long size = system->size;

    system->residualCallCount = 0;
    system->iterationCount = 0;

    if (system->residualFn == NULL && system->strictTearingFn == NULL) {
      throwStreamPrint(threadData, "residual function pointer is invalid");
    }

    if (system->jacIndex != -1) {
      if (system->jacColumnFn == NULL) {
        throwStreamPrint(threadData, "jacobian function pointer is invalid");
      }
      /* A Jacobian that cannot be set up is no error: the solver then
       * differentiates numerically. */
      if (system->jacInitFn == NULL || system->jacInitFn(data, threadData, &info->jacobians[system->jacIndex]) != 0) {
        system->jacIndex = -1;
      }
    }

    /* Each array is stored in the record as soon as it exists, so that a
     * throw further on leaves only what freeNonlinearSystems releases. */
    system->x = allocSystemArray(threadData, size);
    system->xExtrapolated = allocSystemArray(threadData, size);
    system->xOld = allocSystemArray(threadData, size);
    system->residuals = allocSystemArray(threadData, size);
    system->guessList = allocValueList(1);
    system->lastSuccessTime = 0.0;
    system->nominalValues = allocSystemArray(threadData, size);
    system->minValues = allocSystemArray(threadData, size);
    system->maxValues = allocSystemArray(threadData, size);

    callStaticDataFn(data, threadData, system);

    if (info->nonlinearMethod != NLS_HOMOTOPY) {
      throwStreamPrint(threadData, "unrecognized nonlinear solver");
    }
    const int mode = data->callbacks->initHomotopyMode;
    const long solverSize = (system->hasHomotopy && (mode == 2 || mode == 3)) ? size - 1 : size;
    allocateHomotopyData((int)solverSize, &system->solverData);
    allocateSolveMemo(threadData, system, solverSize);
  }

  messageClose(LOG_NLS);
  return 0;
}

int updateStaticDataOfNonlinearSystems(SIM_DATA* data, THREAD_DATA* threadData) {
  EQ_SYSTEM_NONLINEAR* systems = data->simulationInfo->nonlinearSystems;
  infoStreamPrint(LOG_NLS, 1, "update static data of non-linear system solvers");
  for (long i = 0; i < data->model->numNonlinearSystems; ++i) {
    callStaticDataFn(data, threadData, &systems[i]);
  }
  messageClose(LOG_NLS);
  return 0;
}

int freeNonlinearSystems(SIM_DATA* data, THREAD_DATA* threadData) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* systems = info->nonlinearSystems;

  infoStreamPrint(LOG_NLS, 1, "free non-linear system solvers");
  for (long i = 0; systems != NULL && i < data->model->numNonlinearSystems; ++i) {
    EQ_SYSTEM_NONLINEAR* system = &systems[i];
    freeSystemValues(&system->x);
    freeSystemValues(&system->xExtrapolated);
    freeSystemValues(&system->xOld);
    freeSystemValues(&system->residuals);
    freeSystemValues(&system->nominalValues);
    freeSystemValues(&system->minValues);
    freeSystemValues(&system->maxValues);
    freeValueList(system->guessList, 1);
    system->guessList = NULL;
    freeSolveMemo(&system->memo);

    /* What the model's own functions allocated for the system: the
     * pattern of its static-data function and its analytic Jacobian. */
    releaseSystemSparsity(system);
    if (system->jacIndex != -1 && info->jacobians != NULL) {
      freeAnalyticJacobian(&info->jacobians[system->jacIndex]);
    }

    if (info->nonlinearMethod != NLS_HOMOTOPY) {
      throwStreamPrint(threadData, "unrecognized nonlinear solver");
    }
    freeHomotopyData(&system->solverData);
    free(system->solverData);
    system->solverData = NULL;
  }
  messageClose(LOG_NLS);
  return 0;
}

int solveNLS(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber) {
  if (data->simulationInfo->nonlinearMethod != NLS_HOMOTOPY) {
    throwStreamPrint(threadData, "unrecognized nonlinear solver");
  }
  return solveHomotopy(data, threadData, sysNumber);
}

int solveWithInitHomotopy(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber) {
  if (data->simulationInfo->nonlinearMethod != NLS_HOMOTOPY) {
    throwStreamPrint(threadData, "unrecognized nonlinear solver");
  }
  return solveHomotopy(data, threadData, sysNumber);
}

int getInitialGuess(EQ_SYSTEM_NONLINEAR* system, double time) {
  LIST* history = system->guessList[0];
  printValuesListTimes(history);
  if (listLen(history) > 0) {
    getValues(history, time, system->xExtrapolated, system->xOld);
  }
  memcpy(system->x, system->xOld, (size_t)system->size * sizeof(double));
  return 0;
}

int updateInitialGuessDB(EQ_SYSTEM_NONLINEAR* system, double time, int context) {
  LIST* history = system->guessList[0];
  if (system->status == 2 && listLen(history) > 0) {
    cleanValueList(history, NULL);
  }
  if ((system->status == 1 || system->status == 2) && context <= EVAL_CTX_EVENT_SEARCH) {
    addListValues(history, (unsigned int)system->size, time, system->x);
  }
  return 0;
}

int updateInnerEquation(RESIDUAL_USERDATA* userData, int sysNumber, int discrete) {
  SIM_DATA* data = userData->data;
  THREAD_DATA* threadData = userData->threadData;
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* system = &info->nonlinearSystems[sysNumber];
  volatile int completed = 0;
  volatile int constraintViolated = 0;

  if (discrete) {
    /* The evaluation may change discrete values and record event operands. */
    info->inNonlinearSolve = 0;
  }

  jmp_buf* previousJumper = threadData->simulationJumpBuffer;
  jmp_buf localJumper;
  threadData->simulationJumpBuffer = &localJumper;
  if (setjmp(localJumper) == 0) {
    const int flag = 1;
    if (system->strictTearingFn != NULL) {
      constraintViolated = system->constrainedResidualFn(userData, system->x, system->residuals, &flag);
    } else {
      system->residualFn(userData, system->x, system->residuals, &flag);
    }
    memcpy(system->xExtrapolated, system->x, (size_t)system->size * sizeof(double));
    completed = 1;
  }
  threadData->simulationJumpBuffer = previousJumper;
  qrl_catch_dummy_fn();

  if (!completed) {
    warningStreamPrint(LOG_STDOUT, 0, "Non-Linear Solver try to handle a problem with a called assert.");
  }
  if (discrete) {
    info->inNonlinearSolve = 1;
  }
  return (completed && !constraintViolated) ? 1 : 0;
}

void printNonLinearInitialInfo(int stream, SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  EQUATION_ENTRY eq = modelInfoGetEquation(&data->model->modelInfo, (int)system->eqIndex);
  infoStreamPrint(stream, 1, "initial variable values:");
  for (long i = 0; i < system->size; ++i) {
    infoStreamPrint(stream, 0, "[%2ld] %30s  = %16.8g\t\t nom = %16.8g", i + 1, systemVariableName(&eq, i),
                    system->x[i], system->nominalValues[i]);
  }
  messageClose(stream);
}

void printNonLinearFinishInfo(int stream, SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  EQUATION_ENTRY eq = modelInfoGetEquation(&data->model->modelInfo, (int)system->eqIndex);
  infoStreamPrint(stream, 1, "Solution status: %s", system->status ? "SOLVED" : "FAILED");
  infoStreamPrint(stream, 0, " number of iterations           : %ld", (long)system->iterationCount);
  infoStreamPrint(stream, 0, " number of function evaluations : %ld", (long)system->residualCallCount);
  infoStreamPrint(stream, 0, " number of jacobian evaluations : %ld", (long)system->jacobianCallCount);
  infoStreamPrint(stream, 0, "solution values:");
  for (long i = 0; i < system->size; ++i) {
    infoStreamPrint(stream, 0, "[%2ld] %30s  = %16.8g", i + 1, systemVariableName(&eq, i), system->x[i]);
  }
  messageClose(stream);
}

/* Equidistant local homotopy: lambda = 0, 1/N, ..., 1, stopping at the first
 * failed step. The CSV file, when the path is exported, is kept in *csvFile
 * so that the frame closes it also when an error ends the run. */
static void solveEquidistantLocalHomotopy(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber, int flagGiven,
                                          FILE* volatile* csvFile) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* system = &info->nonlinearSystems[sysNumber];
  const char sep = ',';

  if (flagGiven) {
    infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "Local homotopy with equidistant step size started for nonlinear system %d.",
                    sysNumber);
  } else {
    warningStreamPrint(LOG_ASSERT, 0,
                       "Failed to solve the initial system %d without homotopy method. The local homotopy "
                       "method with equidistant step size is used now.",
                       sysNumber);
  }

  if (ACTIVE_STREAM(LOG_INIT_HOMOTOPY)) {
    char fileName[NLS_CSV_NAME_SIZE];
    const int length = snprintf(fileName, sizeof(fileName), "%s_nonlinsys%d_equidistant_local_homotopy.csv",
                                data->model->fileStem, sysNumber);
    if (length < 0 || (size_t)length >= sizeof(fileName)) {
      /* Refused whole, never written to a cut name. */
      throwStreamPrint(threadData, "Could not write to `%s_nonlinsys%d_equidistant_local_homotopy.csv`.",
                       data->model->fileStem, sysNumber);
    }
    infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "The homotopy path of system %d will be exported to %s.", sysNumber,
                    fileName);
    *csvFile = vnk_fopen(fileName, "wt");
    if (*csvFile == NULL) {
      throwStreamPrint(threadData, "Could not write to `%s`.", fileName);
    }
    EQUATION_ENTRY eq = modelInfoGetEquation(&data->model->modelInfo, (int)system->eqIndex);
    fprintf(*csvFile, "\"sep=%c\"\n", sep);
    fprintf(*csvFile, "\"lambda\"");
    for (long i = 0; i < system->size; ++i) {
      fprintf(*csvFile, "%c\"%s\"", sep, systemVariableName(&eq, i));
    }
    fprintf(*csvFile, "\n");
  }

  const int steps = init_lambda_steps;
  for (int k = 0; k <= steps; ++k) {
    double lambda = (double)k / (double)steps;
    if (lambda > 1.0) {
      lambda = 1.0;
    }
    info->homotopyLambda = lambda;
    infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "[system %d] homotopy parameter lambda = %g", sysNumber, lambda);
    system->status = (unsigned char)solveNLS(data, threadData, sysNumber);
    if (!system->status) {
      break;
    }
    if (ACTIVE_STREAM(LOG_INIT_HOMOTOPY)) {
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0,
                      "[system %d] homotopy parameter lambda = %g done\n---------------------------", sysNumber,
                      lambda);
      if (*csvFile != NULL) {
        fprintf(*csvFile, "%.16g", lambda);
        for (long i = 0; i < system->size; ++i) {
          fprintf(*csvFile, "%c%.16g", sep, system->x[i]);
        }
        fprintf(*csvFile, "\n");
      }
    }
  }

  if (*csvFile != NULL) {
    fclose(*csvFile);
    *csvFile = NULL;
  }
  info->lambdaStepCount += steps;
}

/* How the solver is run: a plain solve, and during initialization of a
 * system with the homotopy operator the adaptive or equidistant homotopy
 * that the model's homotopy mode selects. Every result lands in status. */
static void runSolveStrategy(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber, FILE* volatile* csvFile) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* system = &info->nonlinearSystems[sysNumber];
  const int initialPhase = info->initialPhase != 0;
  const int hasHomotopy = system->hasHomotopy != 0;
  const int mode = initHomotopyModeInForce(data);
  const int steps = init_lambda_steps;
  const int flagGiven = homotopyOnFirstTryInForce(data);

  const int plainFirst = !initialPhase || !hasHomotopy || mode == 1 || (mode == 0 && steps <= 0);
  const int adaptiveFallback = initialPhase && hasHomotopy && (mode == 2 || mode == 3);
  const int equidistantFallback = initialPhase && hasHomotopy && mode == 0 && steps > 0;
  int runAdaptive = 0;

  if (!flagGiven || plainFirst) {
    if (!flagGiven && !plainFirst) {
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "Try to solve nonlinear initial system %d without homotopy first.",
                      sysNumber);
    }
    info->homotopyLambda = 1.0;
    system->status = (unsigned char)solveNLSOnce(data, threadData, sysNumber);
    if (!system->status && adaptiveFallback) {
      warningStreamPrint(LOG_ASSERT, 0, "Failed to solve the initial system %d without homotopy method.", sysNumber);
      runAdaptive = 1;
    }
  } else {
    runAdaptive = adaptiveFallback;
  }

  if (runAdaptive) {
    int lambda0Solved = 1;
    info->homotopyLambda = 0.0;
    if (mode == 3) {
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "Local homotopy with adaptive step size started for nonlinear system %d.",
                      sysNumber);
      infoStreamPrint(LOG_INIT_HOMOTOPY, 1, "homotopy process\n---------------------------");
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "solve lambda0-system");
      system->hasHomotopy = 0;
      system->status = (unsigned char)solveNLS(data, threadData, sysNumber);
      system->hasHomotopy = 1;
      lambda0Solved = system->status != 0;
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "solving lambda0-system done with%s success\n---------------------------",
                      lambda0Solved ? "" : " no");
      messageClose(LOG_INIT_HOMOTOPY);
    }
    if (mode == 2 || (mode == 3 && lambda0Solved)) {
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "run along the homotopy path and solve the actual system");
      system->runHomotopyPath = 1;
      system->status = (unsigned char)solveNLS(data, threadData, sysNumber);
    }
  }

  if (equidistantFallback && system->status == 0) {
    solveEquidistantLocalHomotopy(data, threadData, sysNumber, flagGiven, csvFile);
  }
}

/* What the solve frame changes and puts back. */
typedef struct SOLVE_FRAME_SAVED {
  jmp_buf* simulationJumper;
  jmp_buf* qrlJumper;
  int errorStage;
  int inNonlinearSolve;
  int divisionGuard;
  unsigned char hasHomotopy;
} SOLVE_FRAME_SAVED;

/* What both exits of the solve frame put back, the normal one and an
 * assertion passing through: the jump targets, the error stage, the
 * homotopy flag the strategy may have cleared, and the open CSV file. */
static void restoreSolveFrame(THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* system, const SOLVE_FRAME_SAVED* saved,
                              FILE* volatile* csvFile) {
  threadData->simulationJumpBuffer = saved->simulationJumper;
  threadData->errorStage = saved->errorStage;
  threadData->qrl_jumper = saved->qrlJumper;
  qrl_catch_dummy_fn();
  if (*csvFile != NULL) {
    fclose(*csvFile);
    *csvFile = NULL;
  }
  system->hasHomotopy = saved->hasHomotopy;
}

/* The solve from the start vector the frame chooses (the history or the
 * caller's values), or, with givenStart, from that vector alone. */
static int solveNonlinearSystemFrom(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber, const double* givenStart) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* system = &info->nonlinearSystems[sysNumber];
  const double time = data->timePoints[0]->time;
  RESIDUAL_USERDATA userData = {data, threadData};

  /* Model assertions go to qrl_jumper and must end the whole FMI call;
   * they pass through here only to put back what the frame changed (jump
   * targets, error stage, solve flags, the record, its log groups) before
   * going on to the caller's recovery point; else later output stays
   * indented and later evaluations run as if inside a solve, with a jump
   * target into this finished frame. This covers the discrete
   * pre-evaluation as well as the solve. */
  const SOLVE_FRAME_SAVED saved = {threadData->simulationJumpBuffer, threadData->qrl_jumper, threadData->errorStage,
                                   info->inNonlinearSolve,           info->divisionGuard,    system->hasHomotopy};
  FILE* volatile csvFile = NULL;
  volatile int solveGroupOpen = 0;
  jmp_buf catchJumper;
  jmp_buf passJumper;

  threadData->qrl_jumper = &passJumper;
  if (setjmp(passJumper) != 0) {
    restoreSolveFrame(threadData, system, &saved, &csvFile);
    if (solveGroupOpen) {
      messageClose(LOG_NLS);
    }
    messageClose(LOG_NLS_EXTRAPOLATE);
    info->inNonlinearSolve = saved.inNonlinearSolve;
    info->divisionGuard = saved.divisionGuard;
    passJumpOn(saved.qrlJumper, "solve_nonlinear_system", "an assertion");
  }

  info->currentSystemIndex = sysNumber;
  info->inNonlinearSolve = 1;
  info->divisionGuard = 1;
  infoStreamPrint(LOG_NLS_EXTRAPOLATE, 1, "Nonlinear system %ld dump LOG_NLS_EXTRAPOLATE", system->eqIndex);

  /* Start vector: the history only near the last success (or always for a
   * strict tearing set); the caller's values otherwise. */
  if (givenStart != NULL) {
    memcpy(system->xOld, givenStart, (size_t)system->size * sizeof(double));
    memcpy(system->xExtrapolated, givenStart, (size_t)system->size * sizeof(double));
  } else if (system->strictTearingFn != NULL || fabs(time - system->lastSuccessTime) < 5.0 * info->stepSize) {
    LIST* history = system->guessList[0];
    printValuesListTimes(history);
    if (listLen(history) > 0) {
      getValues(history, time, system->xExtrapolated, system->xOld);
    }
  }
  memcpy(system->x, system->xOld, (size_t)system->size * sizeof(double));

  if (info->inDiscreteEval) {
    updateInnerEquation(&userData, sysNumber, 1);
  }

  infoStreamPrint(LOG_NLS, 1, "############ Solve nonlinear system %ld at time %g ############", system->eqIndex, time);
  solveGroupOpen = 1;
  printNonLinearInitialInfo(LOG_NLS, data, system);

  /* Guarded solve. Thrown errors (stage 3 sends them to
   * simulationJumpBuffer) end the solve as not solved, whatever an earlier
   * solver run of the strategy reached: its iterate is not this solve's
   * result. */
  threadData->simulationJumpBuffer = &catchJumper;
  if (setjmp(catchJumper) == 0) {
    threadData->errorStage = ERROR_STAGE_NONLINEAR;
    system->status = 0;
    system->runHomotopyPath = 0;
    solveMemoNewSolve(system);
    runSolveStrategy(data, threadData, sysNumber, &csvFile);
  } else {
    system->status = 0;
  }
  restoreSolveFrame(threadData, system, &saved, &csvFile);

  updateInitialGuessDB(system, time, info->evalContext);
  closeStreamLevel(LOG_NLS_EXTRAPOLATE);

  if (system->status == 1) {
    system->lastSuccessTime = time;
  }

  printNonLinearFinishInfo(LOG_NLS, data, system);
  closeStreamLevel(LOG_NLS);

  info->inNonlinearSolve = 0;
  info->divisionGuard = 0;
  system->callCount += 1;

  return check_nonlinear_solution(data, 1, sysNumber);
}

int solve_nonlinear_system(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber) {
  return solveNonlinearSystemFrom(data, threadData, sysNumber, NULL);
}

int solve_nonlinear_system_from_start(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber, const double* start) {
  return solveNonlinearSystemFrom(data, threadData, sysNumber, start);
}

int check_nonlinear_solution(SIM_DATA* data, int printFailingSystems, int sysNumber) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_NONLINEAR* system = &info->nonlinearSystems[sysNumber];

  const int result = takeSystemCheckResult(&system->status);
  if (result != 1 || !printFailingSystems) {
    return result;
  }

  const int indexes[2] = {1, (int)system->eqIndex};
  warningStreamPrintWithEquationIndexes(LOG_NLS, 0, indexes, "nonlinear system %d fails: at t=%g", (int)system->eqIndex,
                                        data->timePoints[0]->time);

  const int initialPhase = info->initialPhase != 0;
  if (initialPhase) {
    warningStreamPrint(LOG_INIT, 1, "proper start-values for some of the following iteration variables might help");
  }
  printSystemVariableStarts(data, system->eqIndex, LOG_INIT);
  if (initialPhase) {
    messageCloseWarning(LOG_INIT);
  }
  return 1;
}

int check_nonlinear_solutions(SIM_DATA* data, int printFailingSystems) {
  for (long i = 0; i < data->model->numNonlinearSystems; ++i) {
    if (check_nonlinear_solution(data, printFailingSystems, (int)i) != 0) {
      return 1;
    }
  }
  return 0;
}

void printNonLinearSystemSolvingStatistics(SIM_DATA* data, int sysNumber, int stream) {
  EQ_SYSTEM_NONLINEAR* system = &data->simulationInfo->nonlinearSystems[sysNumber];
  infoStreamPrint(stream, 1, "Non-linear system %d of size %d solver statistics:", (int)system->eqIndex,
                  (int)system->size);
  infoStreamPrint(stream, 0, " number of calls                : %ld", (long)system->callCount);
  infoStreamPrint(stream, 0, " number of iterations           : %ld", (long)system->iterationCount);
  infoStreamPrint(stream, 0, " number of function evaluations : %ld", (long)system->residualCallCount);
  infoStreamPrint(stream, 0, " number of jacobian evaluations : %ld", (long)system->jacobianCallCount);
  infoStreamPrint(stream, 0, " time of jacobian evaluations   : %f", system->jacobianTime);
  infoStreamPrint(stream, 0, " average time per call          : %f", system->totalTime / system->callCount);
  infoStreamPrint(stream, 0, " total time                     : %f", system->totalTime);
  messageClose(stream);
}

void cleanUpOldValueListAfterEvent(SIM_DATA* data, double time) {
  EQ_SYSTEM_NONLINEAR* systems = data->simulationInfo->nonlinearSystems;
  for (long i = 0; i < data->model->numNonlinearSystems; ++i) {
    cleanValueListbyTime(systems[i].guessList[0], time);
  }
}

void initializeNLScsvData(SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system) {
  (void)data;
  (void)system;
  fputs("initializeNLScsvData not implemented for VNK_MINIMAL_RUNTIME", stderr);
  abort();
}

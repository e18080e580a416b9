/* Initialization of a model instance: parameters and bound attributes, the
 * initial equations (plainly with lambda 1, or along a global homotopy from
 * the simplified lambda-0 problem), the checks of every equation system,
 * the discrete update and the sample and clock bookkeeping. */
#include "simulation/initialization.h"

#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "simulation/delay.h"
#include "simulation/model_help.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "simulation/stateset.h"
#include "simulation/synchronous.h"
#include "solvers/solver_interface.h"
#include "util/corvel_string.h"
#include "util/quorel_catch.h"
#include "util/utility.h"
#include "util/vnk_error.h"
#include "util/vnk_file.h"

/* Buffer of the global homotopy CSV file name, terminator included. */
#define INIT_CSV_NAME_SIZE 4096

/* Next activation of every sample seen from time t; the earliest of them
 * becomes nextSampleTime (a quiet NaN when the model has no samples). */
static void computeSampleTimes(SIM_DATA* data, double t) {
  SIMULATION_STATE* info = data->simulationInfo;
  const MODEL_DESCRIPTION* model = data->model;
  // NaN compares false with everything, so the i == 0 test below is what lets the first sample
  // replace it.
  info->nextSampleTime = NAN;
  for (int32_t i = 0; i < model->numSamples; ++i) {
    // With start 0, interval 0.5 and t 1.2, the quotient 2.4 is rounded up to 3 and the next
    // activation is 1.5. At t 1.0 the quotient is exactly 2, so the result is t itself.
    const double start = model->samples[i].start;
    const double interval = model->samples[i].interval;
    /* A sample that starts exactly at t fires at t. */
    const double next = start > t ? start : start + ceil((t - start) / interval) * interval;
    info->sampleNextTimes[i] = next;
    if (i == 0 || next < info->nextSampleTime) {
      info->nextSampleTime = next;
    }
  }
}

// The model's callback runs first, so computeSampleTimes reads start and interval only after it.
void initSample(SIM_DATA* data, THREAD_DATA* threadData, double startTime, double stopTime) {
  (void)stopTime; /* the horizon is only passed on */
  data->callbacks->function_initSample(data, threadData);
  computeSampleTimes(data, startTime);
}

// The columns follow the heading that runGlobalEquidistantHomotopy writes: lambda, then every real
// variable in index order. Sixteen significant digits keep close steps apart.
static void writeHomotopyRow(FILE* file, SIM_DATA* data, double lambda) {
  fprintf(file, "%.16g", lambda);
  for (int32_t i = 0; i < data->model->numRealVars; ++i) {
    fprintf(file, ",%.16g", data->timePoints[0]->realValues[i]);
  }
  fprintf(file, "\n");
}

/* Global homotopy with equidistant steps over the whole initial problem.
 * A thrown error in any step ends the initialization with its own error. */
static void runGlobalEquidistantHomotopy(SIM_DATA* data, THREAD_DATA* threadData) {
  SIMULATION_STATE* info = data->simulationInfo;
  // Read again after a longjmp on the failure path. A plain local changed since setjmp would have
  // an indeterminate value there; volatile keeps the handle usable for closing.
  FILE* volatile csvFile = NULL;

  infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "Global homotopy with equidistant step size started.");

  // The path is exported only while this stream is active; otherwise csvFile stays NULL and the
  // later writes and closes are skipped. Errors in this block are thrown before the local jump
  // buffer is installed, so they go straight to the caller's handler.
  if (ACTIVE_STREAM(LOG_INIT_HOMOTOPY)) {
    char fileName[INIT_CSV_NAME_SIZE];
    int length;
    if (vnk_flag[FLAG_OUTPUT_PATH] && vnk_flagValue[FLAG_OUTPUT_PATH] != NULL) {
      length = snprintf(fileName, sizeof(fileName), "%s/%s_equidistant_global_homotopy.csv",
                        vnk_flagValue[FLAG_OUTPUT_PATH], data->model->fileStem);
    } else {
      length = snprintf(fileName, sizeof(fileName), "%s_equidistant_global_homotopy.csv", data->model->fileStem);
    }
    /* A name that does not fit is refused whole, never written to a cut path. */
    if (length < 0 || (size_t)length >= sizeof(fileName)) {
      if (vnk_flag[FLAG_OUTPUT_PATH] && vnk_flagValue[FLAG_OUTPUT_PATH] != NULL) {
        throwStreamPrint(threadData, "Could not write to `%s/%s_equidistant_global_homotopy.csv`.",
                         vnk_flagValue[FLAG_OUTPUT_PATH], data->model->fileStem);
      }
      throwStreamPrint(threadData, "Could not write to `%s_equidistant_global_homotopy.csv`.", data->model->fileStem);
    }
    infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "The homotopy path will be exported to %s.", fileName);
    csvFile = vnk_fopen(fileName, "wt");
    if (csvFile == NULL) {
      throwStreamPrint(threadData, "Could not write to `%s`.", fileName);
    }
    fprintf(csvFile, "\"lambda\"");
    for (int32_t i = 0; i < data->model->numRealVars; ++i) {
      const char* name = data->model->realVarInfos[i].info.name;
      fprintf(csvFile, ",\"%s\"", name != NULL ? name : "");
    }
    fprintf(csvFile, "\n");
  }

  // Opens a nested message block, which both the success and the failure path have to close.
  infoStreamPrint(LOG_INIT_HOMOTOPY, 1, "homotopy process\n---------------------------");

  // The local buffer lives in this stack frame, so the previous one must be put back before the
  // function is left on either path. Otherwise a later throw would jump into a frame that no
  // longer exists.
  jmp_buf* const previousJumper = threadData->simulationJumpBuffer;
  jmp_buf localJumper;
  threadData->simulationJumpBuffer = &localJumper;
  if (setjmp(localJumper) == 0) {
    // Both ends are included: with 4 steps lambda takes the values 0, 0.25, 0.5, 0.75 and 1, which
    // makes five solves.
    for (int step = 0; step <= init_lambda_steps; ++step) {
      double lambda = (double)step / (double)init_lambda_steps;
      info->homotopyLambda = lambda;
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "homotopy parameter lambda = %g", lambda);
      if (lambda > 1.0) {
        info->homotopyLambda = 1.0;
        lambda = 1.0;
      }
      // Only lambda 0 uses the simplified equations. Nothing resets the variables between steps,
      // so each solve starts from the values the step before left behind.
      if (step == 0) {
        data->callbacks->functionInitialEquations_lambda0(data, threadData);
      } else {
        data->callbacks->functionInitialEquations(data, threadData);
      }
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "homotopy parameter lambda = %g done\n---------------------------", lambda);
      if (ACTIVE_STREAM(LOG_INIT_HOMOTOPY) && csvFile != NULL) {
        writeHomotopyRow(csvFile, data, lambda);
      }
    }
    threadData->simulationJumpBuffer = previousJumper;
    qrl_catch_dummy_fn();
    // Counts the increments of lambda, not the solves: 4 steps add 4.
    info->lambdaStepCount += init_lambda_steps;
    messageClose(LOG_INIT_HOMOTOPY);
    if (csvFile != NULL) {
      fclose(csvFile);
      csvFile = NULL;
    }
    return;
  }

  // Reached only through a jump from the loop. The caller's buffer has to be back before the throw
  // below, or that throw would land in the setjmp above again.
  threadData->simulationJumpBuffer = previousJumper;
  qrl_catch_dummy_fn();
  messageClose(LOG_INIT_HOMOTOPY);
  // Closed before the throw, since nothing after it runs.
  if (csvFile != NULL) {
    fclose(csvFile);
    csvFile = NULL;
  }
  errorStreamPrint(LOG_ASSERT, 0,
                   "Failed to solve the initialization problem with global homotopy with equidistant step size.");
  throwStreamPrint(threadData, "Unable to solve initialization problem.");
}

/* Plain try of the initial problem with lambda 1; 1 when it completed, 0
 * when a thrown error ended it. */
static int tryInitialEquationsWithoutHomotopy(SIM_DATA* data, THREAD_DATA* threadData, int mode) {
  // Set after setjmp and read after a possible longjmp, hence volatile. It stays 0 unless the
  // equations return normally.
  volatile int completed = 0;
  jmp_buf* const previousJumper = threadData->simulationJumpBuffer;
  jmp_buf localJumper;
  threadData->simulationJumpBuffer = &localJumper;
  if (setjmp(localJumper) == 0) {
    if (mode == 2) {
      // Raised only for the length of this try; the reset below runs for success and failure
      // alike.
      data->simulationInfo->plainTryBeforeAdaptiveHomotopy = 1;
    }
    data->simulationInfo->homotopyLambda = 1.0;
    infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "Try to solve the initialization problem without homotopy first.");
    data->callbacks->functionInitialEquations(data, threadData);
    completed = 1;
  }
  // Normal completion and a caught error meet here, so the restore covers both.
  threadData->simulationJumpBuffer = previousJumper;
  qrl_catch_dummy_fn();
  data->simulationInfo->plainTryBeforeAdaptiveHomotopy = 0;
  return completed;
}

// Chooses between one plain solve and a homotopy, then stores the relations and returns what the
// removed initial equations report. A solve that fails for good leaves by a throw, so the code
// after the branches runs only when they completed.
int symbolic_initialization(SIM_DATA* data, THREAD_DATA* threadData) {
  SIMULATION_STATE* info = data->simulationInfo;
  MODEL_CALLBACKS* callbacks = data->callbacks;
  const int homotopySystem = anyNonlinearSystemHasHomotopy(data);
  const int mode = callbacks->initHomotopyMode;

  /* The decisions below are this instance's: the process-wide flag is read,
   * never written, so no instance changes another's initialization. */
  if (mode == 1 && !homotopyOnFirstTryInForce(data) && !vnk_flag[FLAG_NO_HOMOTOPY_ON_FIRST_TRY]) {
    // Makes the decision below skip the plain try and go to the homotopy at once.
    info->homotopyOnFirstTry = 1;
    infoStreamPrint(LOG_INIT_HOMOTOPY, 0,
                    "Model contains homotopy operator: Use adaptive homotopy method to solve initialization "
                    "problem. To disable initialization with homotopy operator use \"-noHomotopyOnFirstTry\".");
  }

  // Mode 1 divides by the step count, so it needs at least one step; mode 2 does not use the
  // count. With no homotopy in any nonlinear system, both modes fall back to the plain solve.
  const int runHomotopy = homotopySystem && (mode == 2 || (mode == 1 && init_lambda_steps > 0));

  // Sets tStart before any equation runs: delayImpl compares the time with it and returns the
  // current value up to the start.
  initDelay(data, info->startTime);
  storePreValues(data);
  overwriteOldSimulationData(data);

  if (!runHomotopy) {
    info->homotopyLambda = 1.0;
    callbacks->functionInitialEquations(data, threadData);
  } else {
    int solved = 0;
    // The plain try comes first unless homotopy on the first try is in force; its success leaves
    // solved at 1 and skips both homotopy branches.
    if (!homotopyOnFirstTryInForce(data)) {
      solved = tryInitialEquationsWithoutHomotopy(data, threadData, mode);
      if (!solved) {
        warningStreamPrint(LOG_ASSERT, 0,
                           "Failed to solve the initialization problem without homotopy method. If homotopy is "
                           "available the homotopy method is used now.");
        // The failed try may have left half-solved values behind, so the homotopy begins from the
        // start values again. The bound updates follow the resets, because the resets would
        // otherwise overwrite what they compute.
        info->homotopyOnFirstTry = 1;
        setAllParamsToStart(data);
        setAllVarsToStart(data);
        callbacks->updateBoundParameters(data, threadData);
        callbacks->updateBoundVariableAttributes(data, threadData);
      }
    }
    if (!solved && initHomotopyModeInForce(data) == 1) {
      // Throws on failure, so returning means that the last step, lambda 1, was solved.
      runGlobalEquidistantHomotopy(data, threadData);
    }
    if (!solved && mode == 2) {
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "Global homotopy with adaptive step size started.");
      infoStreamPrint(LOG_INIT_HOMOTOPY, 1, "homotopy process\n---------------------------");
      // The simplified problem is solved first, and its values are the starting point of the full
      // equations called next. No local jump buffer is set here, so an error goes to the caller's
      // handler.
      info->homotopyLambda = 0.0;
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "solve simplified lambda0-DAE");
      callbacks->functionInitialEquations_lambda0(data, threadData);
      infoStreamPrint(LOG_INIT_HOMOTOPY, 0, "solving simplified lambda0-DAE done\n---------------------------");
      callbacks->functionInitialEquations(data, threadData);
      messageClose(LOG_INIT_HOMOTOPY);
    }
  }

  storeRelations(data);
  return callbacks->functionRemovedInitialEquations(data, threadData);
}

// Turns a missing string into an empty one, as printing a null pointer with %s is undefined.
static const char* stringValue(void* boxed) { return boxed != NULL ? corvel_string_chars(boxed) : ""; }

void dumpInitialSolution(SIM_DATA* data) {
  const MODEL_DESCRIPTION* model = data->model;
  const SIMULATION_STATE* info = data->simulationInfo;
  const TIME_POINT_DATA* now = data->timePoints[0];

  // The parameters depend on a stream of their own, so they can be printed even when the solution
  // below is not.
  if (ACTIVE_STREAM(LOG_INIT_V)) {
    printParameters(data, LOG_INIT_V);
  }
  // Leaves before any message block is opened, so there is nothing to close.
  if (!ACTIVE_STREAM(LOG_SOTI)) {
    return;
  }

  infoStreamPrint(LOG_SOTI, 1, "### SOLUTION OF THE INITIALIZATION ###");
  const int32_t states = model->numStates;
  // Runs on through the three groups of reals, while integers, booleans and strings each start
  // again at 1. The reals are laid out as states, their derivatives, then the rest: with 3 states
  // and 8 reals, the indexes 0-2, 3-5 and 6-7 are printed as 1-3, 4-6 and 7-8.
  long number = 1;
  if (states > 0) {
    infoStreamPrint(LOG_SOTI, 1, "states variables");
    for (int32_t i = 0; i < states; ++i, ++number) {
      const REAL_VAR_DATA* v = &model->realVarInfos[i];
      infoStreamPrint(LOG_SOTI, 0, "[%ld] Real %s(start=%g, nominal=%g) = %g (pre: %g)", number, v->info.name, v->start,
                      v->nominal, now->realValues[i], info->preRealValues[i]);
    }
    messageClose(LOG_SOTI);
    infoStreamPrint(LOG_SOTI, 1, "derivatives variables");
    for (int32_t i = states; i < 2 * states; ++i, ++number) {
      infoStreamPrint(LOG_SOTI, 0, "[%ld] Real %s = %g (pre: %g)", number, model->realVarInfos[i].info.name,
                      now->realValues[i], info->preRealValues[i]);
    }
    messageClose(LOG_SOTI);
  }
  // Each group is printed only when it has members, so no empty heading appears.
  if (model->numRealVars > 2 * states) {
    infoStreamPrint(LOG_SOTI, 1, "other real variables");
    for (int32_t i = 2 * states; i < model->numRealVars; ++i, ++number) {
      const REAL_VAR_DATA* v = &model->realVarInfos[i];
      infoStreamPrint(LOG_SOTI, 0, "[%ld] Real %s(start=%g, nominal=%g) = %g (pre: %g)", number, v->info.name, v->start,
                      v->nominal, now->realValues[i], info->preRealValues[i]);
    }
    messageClose(LOG_SOTI);
  }
  if (model->numIntVars > 0) {
    infoStreamPrint(LOG_SOTI, 1, "integer variables");
    for (int32_t i = 0; i < model->numIntVars; ++i) {
      const INTEGER_VAR_DATA* v = &model->intVarInfos[i];
      infoStreamPrint(LOG_SOTI, 0, "[%ld] Integer %s(start=%ld) = %ld (pre: %ld)", (long)i + 1, v->info.name,
                      (long)v->start, (long)now->integerValues[i], (long)info->preIntegerValues[i]);
    }
    messageClose(LOG_SOTI);
  }
  if (model->numBoolVars > 0) {
    infoStreamPrint(LOG_SOTI, 1, "boolean variables");
    for (int32_t i = 0; i < model->numBoolVars; ++i) {
      const BOOLEAN_VAR_DATA* v = &model->boolVarInfos[i];
      infoStreamPrint(LOG_SOTI, 0, "[%ld] Boolean %s(start=%s) = %s (pre: %s)", (long)i + 1, v->info.name,
                      v->start ? "true" : "false", now->booleanValues[i] ? "true" : "false",
                      info->preBooleanValues[i] ? "true" : "false");
    }
    messageClose(LOG_SOTI);
  }
  if (model->numStringVars > 0) {
    infoStreamPrint(LOG_SOTI, 1, "string variables");
    for (int32_t i = 0; i < model->numStringVars; ++i) {
      const STRING_VAR_DATA* v = &model->stringVarInfos[i];
      infoStreamPrint(LOG_SOTI, 0, "[%ld] String %s(start=\"%s\") = \"%s\" (pre: \"%s\")", (long)i + 1, v->info.name,
                      v->start != NULL ? v->start : "", stringValue(now->stringValues[i]),
                      stringValue(info->preStringValues[i]));
    }
    messageClose(LOG_SOTI);
  }
  // Closes the outer block, after each group has closed its own.
  messageClose(LOG_SOTI);
}

// Sets start values, picks the method, solves, checks the equation systems and then prepares
// events, samples, delays and clocks. Returns -2, -3 or -4 when a nonlinear, linear or mixed
// system check fails, otherwise the result of symbolic_initialization, or 0 when the method is
// IIM_NONE. An unknown method name ends in a throw.
int initialization(SIM_DATA* data, THREAD_DATA* threadData, const char* pInitMethod, const char* pInitFile,
                   double initTime) {
  (void)initTime; /* not used */
  SIMULATION_STATE* info = data->simulationInfo;
  MODEL_CALLBACKS* callbacks = data->callbacks;

  info->lambdaStepCount = 0;
  infoStreamPrint(LOG_INIT, 0, "### START INITIALIZATION ###");

  // Besides keeping the values already applied, this word selects the symbolic method below
  // without being looked up among the method names.
  const int fromFmi = pInitMethod != NULL && strcmp(pInitMethod, "fmi") == 0;
  if (!fromFmi) {
    /* The FMI layer applied the start values at fmi2EnterInitializationMode. */
    setAllParamsToStart(data);
    setAllVarsToStart(data);
  }

  // Naming an init file skips both bound updates; the name is used for nothing else here.
  if (pInitFile == NULL || pInitFile[0] == '\0') {
    callbacks->updateBoundParameters(data, threadData);
    callbacks->updateBoundVariableAttributes(data, threadData);
  }

  // Comes after the parameters and attributes have been set, so the systems' static data is
  // refreshed with those values in place.
  updateStaticDataOfLinearSystems(data, threadData);
  updateStaticDataOfNonlinearSystems(data, threadData);

  int method = IIM_UNKNOWN;
  if (pInitMethod == NULL || pInitMethod[0] == '\0' || fromFmi) {
    method = IIM_SYMBOLIC;
  } else {
    for (int i = IIM_NONE; i < IIM_MAX; ++i) {
      if (strcmp(pInitMethod, INIT_METHOD_NAME[i]) == 0) {
        method = i;
      }
    }
    // Lists every accepted name before throwing. Past this point method is a valid index into the
    // name and description tables.
    if (method == IIM_UNKNOWN) {
      warningStreamPrint(LOG_STDOUT, 0, "unrecognized option -iim %s", pInitMethod);
      warningStreamPrint(LOG_STDOUT, 0, "current options are:");
      for (int i = IIM_NONE; i < IIM_MAX; ++i) {
        warningStreamPrint(LOG_STDOUT, 0, "| %-15s [%s]", INIT_METHOD_NAME[i], INIT_METHOD_DESC[i]);
      }
      throwStreamPrint(threadData, "see last warning");
    }
  }
  infoStreamPrint(LOG_INIT, 0, "initialization method: %-15s [%s]", INIT_METHOD_NAME[method], INIT_METHOD_DESC[method]);

  // Stays raised through the solve, the checks, the discrete update and the state selection, and
  // is lowered before the samples are set up.
  info->initialPhase = 1;
  markAllSystemsSolved(data);

  int result = 0;
  // With IIM_NONE the values set above stand as the solution; the checks and all the bookkeeping
  // below still run.
  if (method != IIM_NONE) {
    result = symbolic_initialization(data, threadData);
  }

  // The first failing check decides the code and replaces whatever the solve returned, so a later
  // kind of system is not reported once an earlier one has failed.
  if (check_nonlinear_solutions(data, 1)) {
    result = -2;
  } else if (check_linear_solutions(data, 1)) {
    result = -3;
  } else if (check_mixed_solutions(data, 1)) {
    result = -4;
  }

  // Printed ahead of the two store calls below, so the pre values shown are those the solve left.
  dumpInitialSolution(data);
  infoStreamPrint(LOG_INIT, 0, "### END INITIALIZATION ###");

  overwriteOldSimulationData(data);
  storePreValues(data);
  updateDiscreteSystem(data, threadData);
  saveZeroCrossings(data, threadData);

  // The second selection runs only when the first returned 1. Two such results in a row bring a
  // warning, but the return value stays as it is.
  if (stateSelection(data, threadData, 0, 1) == 1) {
    if (stateSelection(data, threadData, 1, 1) == 1) {
      warningStreamPrint(LOG_STDOUT, 0,
                         "Cannot initialize the dynamic state selection in an unique way. Use -lv LOG_DSS to see "
                         "the switching state set.");
    }
  }

  info->initialPhase = 0;

  // The same two steps as in initSample, in the same order, taken from the instance's start time.
  callbacks->function_initSample(data, threadData);
  computeSampleTimes(data, info->startTime);

  // Runs after the solve and the discrete update, so it works on the initialized values.
  callbacks->function_storeDelayed(data, threadData);
  callbacks->function_updateRelations(data, threadData, 1);
  initSynchronous(data, threadData, info->startTime);
  printRelations(data, LOG_EVENTS);
  printZeroCrossings(data, LOG_EVENTS);
  callbacks->checkForAsserts(data, threadData);

  // Fixed since the system checks; nothing after them changes it.
  return result;
}

/* Co-Simulation: the stepper record, chosen from the flags file that the
 * tool building the unit may place in the resources directory, and
 * fmi2DoStep, which steps the model through the Model Exchange calls. */
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "fmi/fmi2_boundary.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "util/vnk_error.h"
#include "util/vnk_file.h"
#include "util/vnk_mmap.h"

// Steps a Co-Simulation instance by driving the model through the Model Exchange calls.
// FMI2CS_initializeSolverData allocates the stepper record at set-up, and parseFlags may fill in
// its method from a flags file. The record hangs on comp->coSimSolver: fmi2DoStep switches on its
// method, and one of two release functions frees it, depending on whether the set-up completed.
// Only the Euler method moves the model. CVODE is answered here by a printed notice and a failure
// value.
void printCvodeNotice(void) {
  printf(
      "##CVODE## SUNDIALS not available in FMU. See Varnak command line flag \"--fmiFlags\" from \"vnk "
      "--help\" on how to enable CVODE in FMUs.\n");
  // Flushed at once, so the notice also appears when the host has redirected standard output to a
  // buffered file or pipe.
  fflush(stdout);
}

int cvode_solver_initial(void) {
  printCvodeNotice();
  return -1;
}

int cvode_solver_deinitial(void) {
  printCvodeNotice();
  return -1;
}

int cvode_solver_step(void) {
  printCvodeNotice();
  return -1;
}

int cvode_solver_fmi_step(void) {
  printCvodeNotice();
  return -1;
}

/* Length of a double-quoted word at text (text points at the opening
 * quote) when it is exactly word; 0 otherwise. */
static size_t quotedWordAt(const char* text, const char* word) {
  size_t length = strlen(word);
  // The closing quote must follow directly, so a longer word does not match on its prefix: for
  // word euler and text "euler2" the character at index 6 is 2, not a quote. That index is read
  // only after strncmp has matched the whole word, so it never lies past the terminator.
  if (text[0] == '"' && strncmp(text + 1, word, length) == 0 && text[1 + length] == '"') {
    // Both quotes are counted, so a five-letter word gives 7 and the caller can continue right
    // behind it.
    return length + 2;
  }
  return 0;
}

// Scans for known quoted keys, not by JSON structure. The text must be NUL-terminated, since
// strchr and strncmp run on it. The method is written only when a known name is found; otherwise
// it keeps the value the caller gave it. If the key occurs on several lines, the last known name
// wins.
int parseFlags(COSIM_SOLVER* solver, const char* text) {
  // Bounds the loop when the position stops moving: after an unknown key each further pass finds
  // the same quote again, until 1000 passes are counted.
  const int maxPasses = 1000;
  const char* position = text;
  int passes = 0;
  while (passes < maxPasses) {
    passes++;
    const char* quote = strchr(position, '"');
    if (!quote) {
      break;
    }
    int key = 0;
    size_t keyLength = 0;
    for (int k = 1; k < FMU_FLAG_MAP_SIZE && !key; k++) {
      keyLength = quotedWordAt(quote, FLAG_NAME[FMU_FLAG_MAP[k]]);
      if (keyLength) {
        key = FMU_FLAG_MAP[k];
      }
    }
    if (!key) {
      /* An unknown key ends the useful scan: the position stays. */
      position = quote;
      continue;
    }
    const char* colon = strchr(quote + keyLength, ':');
    const char* value = colon ? strchr(colon, '"') : NULL;
    if (!value) {
      break;
    }
    // Other keys of the map are recognised and stepped over, but their values have no effect on
    // the record.
    if (key == FLAG_S) {
      // Index 0 is left out, so a method of 0 in a zeroed record means that no known name was
      // read.
      for (int m = 1; m <= S_OPTIMIZATION; m++) {
        if (quotedWordAt(value, SOLVER_METHOD_NAME[m])) {
          solver->method = m;
          break;
        }
      }
    }
    const char* lineEnd = strchr(value, '\n');
    if (!lineEnd) {
      break;
    }
    // Continuing at the line end means one key is read per line; a further pair on the same line
    // is skipped.
    position = lineEnd;
  }
  return passes;
}

// Runs inside buildModel under its recovery point, so running out of memory for the record or the
// path leaves by a jump and not by a return value. It returns 0 for Euler or a model without
// states, and -1 otherwise.
int FMI2CS_initializeSolverData(FMU_INSTANCE* comp) {
  fmi2CallbackFunctions* functions = comp->functions;
  MODEL_DESCRIPTION* model = comp->simData->model;
  int result = 0;
  COSIM_SOLVER* solver = (COSIM_SOLVER*)functions->allocateMemory(1, sizeof(COSIM_SOLVER));
  if (!solver) {
    throwStreamPrint(comp->instanceThreadData, "fmi2Instantiate: Out of memory.");
  }
  memset(solver, 0, sizeof *solver);
  // Stored before anything below can throw, because after a jump FMI2CS_discardSolverData finds
  // the record only through this pointer.
  comp->coSimSolver = solver;

  char* volatile path = NULL;
  int found = 0;
  if (model->resourcesDir) {
    const char* stem = model->fileStem ? model->fileStem : "";
    // The 20 extra bytes cover the slash, the 11 characters of _flags.json and the terminator, 13
    // in total.
    size_t size = strlen(model->resourcesDir) + strlen(stem) + 20;
    path = (char*)functions->allocateMemory(size, 1);
    if (!path) {
      throwStreamPrint(comp->instanceThreadData, "fmi2Instantiate: Out of memory.");
    }
    snprintf(path, size, "%s/%s_flags.json", model->resourcesDir, stem);
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_ALL, "fmi2Instantiate: Trying to find simulation settings %s.", path)
    struct stat status;
    found = vnk_stat(path, &status) == 0;
    /* An empty file holds no flags: the default settings. */
    if (found && S_ISREG(status.st_mode) && status.st_size == 0) {
      found = 0;
    }
  }
  if (found) {
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_ALL, "fmi2Instantiate: Found simulation settings %s.", path)
    /* The path is released before the read can throw, so nothing of ours
     * is lost on that jump. */
    size_t length = strlen(path);
    char copy[length + 1];
    memcpy(copy, path, length + 1);
    functions->freeMemory(path);
    // Cleared so that the release at the end of the function does not free the path a second time.
    path = NULL;
    vnk_mmap_read_inmemory image = vnk_mmap_open_read_inmemory(copy);
    parseFlags(solver, image.data);
    vnk_mmap_close_read_inmemory(image);
  } else {
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_ALL, "fmi2Instantiate: Using default simulation settings.")
    solver->method = SOLVER_METHOD_EULER;
  }

  // Comes before the tests of the method: without states any choice, including CVODE or an unread
  // method of 0, is replaced by Euler.
  if (model->numStates == 0) {
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_ALL, "fmi2Instantiate: No states present, continuing without ODE solver.")
    solver->method = SOLVER_METHOD_EULER;
    result = 0;
  } else if (solver->method == SOLVER_METHOD_EULER) {
    result = 0;
  } else if (solver->method == SOLVER_METHOD_CVODE) {
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_ALL, "Initializing CVODE ODE Solver")
    solver->methodData = functions->allocateMemory(1, 1);
    if (!solver->methodData) {
      FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "fmi2Instantiate: Out of memory.")
    }
    /* printed whatever the switches say; the process-wide LOG_SOLVER switch
     * of all instances is left alone */
    printCvodeNotice();
    // The record stays in place with the CVODE method, and buildModel does not look at this
    // result, so a later fmi2DoStep ends in its CVODE case with fmi2Fatal.
    result = -1;
  } else {
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "fmi2Instantiate: Unknown solver method.")
    result = -1;
  }
  if (path) {
    functions->freeMemory(path);
  }
  return result;
}

// The regular release, used by fmi2Reset and fmi2FreeInstance. The result only reports the kind of
// method: the record is freed in each case, also when -1 is returned.
int FMI2CS_deInitializeSolverData(FMU_INSTANCE* comp) {
  COSIM_SOLVER* solver = comp->coSimSolver;
  if (!solver) {
    return 0;
  }
  int result = 0;
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_ALL, "fmi2FreeInstance: Freeing solver data.")
  if (solver->method == SOLVER_METHOD_EULER) {
    result = 0;
  } else if (solver->method == SOLVER_METHOD_CVODE) {
    printCvodeNotice();
    result = -1;
  } else {
    FILTERED_LOG(comp, fmi2Error, LOG_CATEGORY_STATUS_ERROR, "fmi2FreeInstance: Unknown solver method.")
    result = -1;
  }
  if (solver->methodData) {
    comp->functions->freeMemory(solver->methodData);
  }
  comp->functions->freeMemory(solver);
  // fmi2Reset builds the model anew after this. If that stops before a new record exists,
  // FMI2CS_discardSolverData must find NULL here, or it would free the old record again.
  comp->coSimSolver = NULL;
  return result;
}

// Called by buildInstanceData after a jump, which may have come before the record was allocated;
// NULL is therefore a normal case.
void FMI2CS_discardSolverData(FMU_INSTANCE* comp) {
  COSIM_SOLVER* solver = comp->coSimSolver;
  if (!solver) {
    return;
  }
  if (solver->methodData) {
    comp->functions->freeMemory(solver->methodData);
  }
  comp->functions->freeMemory(solver);
  comp->coSimSolver = NULL;
}

/* ------------------------------------------------------------------------ */
/* Co-Simulation                                                            */
/* ------------------------------------------------------------------------ */

/* The event iteration at the current time of a step; 0 or fmi2Error. */
static int iterateEvents(FMU_INSTANCE* comp, fmi2EventInfo* eventInfo) {
  // Only fmi2OK counts as success; a warning from the iteration also becomes fmi2Error.
  return fmi2EventIteration(comp, eventInfo) == fmi2OK ? 0 : fmi2Error;
}

/* fmi2DoStep steps an initialized Co-Simulation instance only: before the
 * initialization nothing is solved, and after a failure or fmi2Terminate
 * the model must not move on. */
static int refusedStep(FMU_INSTANCE* comp) {
  if (!comp->coSimSolver) {
    static const char reason[] =
        "The instance was instantiated for Model Exchange; only a Co-Simulation instance steps.";
    return logAndKeepCause(comp, "fmi2DoStep", fmi2Error, "%s", reason);
  }
  /* An instance initialized again after fmi2Terminate is still terminated,
   * whatever mode it went through since. */
  if (comp->terminated && comp->modelInitialized) {
    refuseIllegalCall(comp, "fmi2DoStep", "Terminated");
    return 1;
  }
  // Until fmi2ExitInitializationMode has succeeded the mask is 0, so no state is offered as one
  // that may step.
  int steppable = comp->modelInitialized ? stateContinuousTimeMode | stateEventMode : 0;
  return invalidState(comp, "fmi2DoStep", 0, steppable);
}

/* A step needs a finite communication point, a finite step size that is
 * not negative, and a finite end. */
static int refusedStepArguments(FMU_INSTANCE* comp, double t, double h) {
  const char* problem = NULL;
  double value = 0.0;
  if (!isfinite(t)) {
    problem = "Invalid argument currentCommunicationPoint = %g.";
    value = t;
  } else if (!isfinite(h) || h < 0.0) {
    // A step size of 0 is accepted; NaN is caught by isfinite, as it would pass the comparison
    // with 0.
    problem = "Invalid argument communicationStepSize = %g.";
    value = h;
  } else if (!isfinite(t + h)) {
    // Two finite values can still overflow: 1e308 + 1e308 is infinite.
    problem = "The step would end at tNext = %g.";
    value = t + h;
  }
  return problem ? refusedArgument(comp, "fmi2DoStep", problem, value) : 0;
}

FMI_ENTRY(fmi2DoStep,
          (fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
           fmi2Boolean noSetFMUStatePriorToCurrentPoint),
          (c, currentCommunicationPoint, communicationStepSize, noSetFMUStatePriorToCurrentPoint))
static fmi2Status fmi2DoStepImpl(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                                 fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
  (void)noSetFMUStatePriorToCurrentPoint;
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  // The order matters: a failed reset leaves coSimSolver NULL, which refusedStep would report as a
  // Model Exchange instance.
  if (!comp || refusedAfterFailedReset(comp, "fmi2DoStep") || refusedStep(comp) ||
      refusedStepArguments(comp, currentCommunicationPoint, communicationStepSize)) {
    return fmi2Error;
  }
  const double h = communicationStepSize;
  double t = currentCommunicationPoint;
  MODEL_DESCRIPTION* model = comp->simData->model;
  const size_t numStates = (size_t)model->numStates;
  const size_t numEventIndicators = (size_t)model->numZeroCrossings;
  fmi2CallbackFunctions* functions = comp->functions;
  /* Work arrays of the stepper; empty in both models but kept for the
   * shape of the step. */
  double* states = (double*)functions->allocateMemory(numStates, sizeof(double));
  double* nominals = (double*)functions->allocateMemory(numStates, sizeof(double));
  double* eventIndicators = (double*)functions->allocateMemory(numEventIndicators, sizeof(double));
  double* eventIndicatorsPrev = (double*)functions->allocateMemory(numEventIndicators, sizeof(double));
  // An allocation of zero elements may return NULL, so a pointer is tested only when its count is
  // above 0.
  if ((numStates > 0 && (!states || !nominals)) ||
      (numEventIndicators > 0 && (!eventIndicators || !eventIndicatorsPrev))) {
    logAndKeepCause(comp, "fmi2DoStep", fmi2Error, "%s", "Out of memory.");
    functions->freeMemory(states);
    functions->freeMemory(nominals);
    functions->freeMemory(eventIndicators);
    functions->freeMemory(eventIndicatorsPrev);
    return fmi2Error;
  }
  fmi2EventInfo eventInfo;
  memset(&eventInfo, 0, sizeof eventInfo);
  eventInfo.valuesOfContinuousStatesChanged = fmi2True;
  fmi2Boolean enterEventMode = fmi2False;
  fmi2Boolean terminateSimulation = fmi2False;
  int timeEvent = 0;
  fmi2Status status = fmi2OK;

  double tNext = t + h;
  int beyondStopTime = 0;
  if (comp->stopTimeDefined && tNext > comp->stopTime) {
    /* A host that accumulates its grid (t += h) misses the stop time by
     * rounding: such a step ends exactly there. */
    if (tNext - comp->stopTime <= 1e-12 * fmax(fabs(comp->stopTime), fabs(h))) {
      // With t = 0.2, h = 0.1 and stopTime = 0.3 the sum is 0.30000000000000004, within the
      // tolerance of 3e-13, so the step ends at 0.3. Including h in the scale keeps the tolerance
      // above zero for a stop time of 0.
      tNext = comp->stopTime;
    } else {
      beyondStopTime = 1;
    }
  }

  fmi2EnterEventMode(comp);
  // Must precede the loop, which reads the next event time from eventInfo to limit its first
  // sub-step.
  if (iterateEvents(comp, &eventInfo)) {
    status = fmi2Error;
    goto done;
  }
  fmi2EnterContinuousTimeMode(comp);
  // Refused only now, after the events at the current time have been iterated; time has not been
  // moved.
  if (beyondStopTime) {
    logAndKeepCause(comp, "fmi2DoStep", fmi2Error, "The step would end at tNext = %.16g, beyond stopTime = %.16g.",
                    tNext, comp->stopTime);
    status = fmi2Error;
    goto done;
  }
  {
    double time = comp->simData->timePoints[0]->time;
    // Each pass is one sub-step, and the model's own time decides when the end is reached. With t
    // = 0, h = 0.1 and a time event at 0.04, the first pass stops at 0.04 and the second goes on
    // to 0.1.
    while (tNext > time) {
      while (t <= time) {
        t += h;
      }
      // Snaps to tNext when t has reached or passed it, as after the stop time correction: t =
      // 0.30000000000000004 becomes 0.3.
      double tEnd = (tNext - h / 1e16 < t) ? tNext : t;
      if (eventInfo.nextEventTimeDefined && tEnd >= eventInfo.nextEventTime) {
        tEnd = eventInfo.nextEventTime;
        timeEvent = 1;
      }
      switch (comp->coSimSolver->method) {
        case SOLVER_METHOD_EULER:
          // No derivative is integrated in this case: the sub-step sets the time and lets
          // fmi2CompletedIntegratorStep say whether an event is due.
          if (fmi2SetTime(comp, tEnd) != fmi2OK ||
              fmi2CompletedIntegratorStep(comp, fmi2True, &enterEventMode, &terminateSimulation) != fmi2OK) {
            status = fmi2Error;
            goto done;
          }
          comp->coSimSolver->eventStepDone = 0;
          if (enterEventMode || timeEvent) {
            if (fmi2EnterEventMode(comp) != fmi2OK || iterateEvents(comp, &eventInfo)) {
              status = fmi2Error;
              goto done;
            }
            if (eventInfo.valuesOfContinuousStatesChanged &&
                fmi2GetContinuousStates(comp, states, numStates) != fmi2OK) {
              status = fmi2Error;
              goto done;
            }
            if (eventInfo.nominalsOfContinuousStatesChanged &&
                fmi2GetNominalsOfContinuousStates(comp, nominals, numStates) != fmi2OK) {
              status = fmi2Error;
              goto done;
            }
            // Continuous-time mode is entered again before the next pass sets the time.
            if (fmi2GetEventIndicators(comp, eventIndicators, numEventIndicators) != fmi2OK ||
                fmi2EnterContinuousTimeMode(comp) != fmi2OK) {
              status = fmi2Error;
              goto done;
            }
            comp->coSimSolver->eventStepDone = 1;
          }
          break;
        case SOLVER_METHOD_CVODE:
          printCvodeNotice();
          logAndKeepCause(comp, "fmi2DoStep", fmi2Fatal, "%s", "CVODE integrator step failed.");
          status = fmi2Fatal;
          goto done;
        default:
          logAndKeepCause(comp, "fmi2DoStep", fmi2Fatal, "Unknown solver method %d.", comp->coSimSolver->method);
          status = fmi2Fatal;
          goto done;
      }
      // Read back from the model, since the sub-step may have ended at an event before tNext.
      time = comp->simData->timePoints[0]->time;
    }
  }

// Every exit after the allocation check passes here, so the four arrays are released on success
// and on failure alike.
done:
  functions->freeMemory(states);
  functions->freeMemory(nominals);
  functions->freeMemory(eventIndicators);
  functions->freeMemory(eventIndicatorsPrev);
  return status;
}

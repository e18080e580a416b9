/* The Co-Simulation stepper record: chosen from the flags file that the
 * tool building the unit may place in the resources directory. */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "fmi/fmi2_internal.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "util/vnk_error.h"
#include "util/vnk_file.h"
#include "util/vnk_mmap.h"

void printCvodeNotice(void) {
  printf("##CVODE## SUNDIALS not available in FMU. See Varnak command line flag \"--fmiFlags\" from \"vnk "
         "--help\" on how to enable CVODE in FMUs.\n");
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
  if (text[0] == '"' && strncmp(text + 1, word, length) == 0 && text[1 + length] == '"') {
    return length + 2;
  }
  return 0;
}

int parseFlags(COSIM_SOLVER* solver, const char* text) {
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
    if (key == FLAG_S) {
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
    position = lineEnd;
  }
  return passes;
}

int FMI2CS_initializeSolverData(FMU_INSTANCE* comp) {
  fmi2CallbackFunctions* functions = comp->functions;
  MODEL_DESCRIPTION* model = comp->simData->model;
  int result = 0;
  COSIM_SOLVER* solver = (COSIM_SOLVER*)functions->allocateMemory(1, sizeof(COSIM_SOLVER));
  if (!solver) {
    throwStreamPrint(comp->instanceThreadData, "fmi2Instantiate: Out of memory.");
  }
  memset(solver, 0, sizeof *solver);
  comp->coSimSolver = solver;

  char* volatile path = NULL;
  int found = 0;
  if (model->resourcesDir) {
    const char* stem = model->fileStem ? model->fileStem : "";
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
    path = NULL;
    vnk_mmap_read_inmemory image = vnk_mmap_open_read_inmemory(copy);
    parseFlags(solver, image.data);
    vnk_mmap_close_read_inmemory(image);
  } else {
    FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_ALL, "fmi2Instantiate: Using default simulation settings.")
    solver->method = SOLVER_METHOD_EULER;
  }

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
  comp->coSimSolver = NULL;
  return result;
}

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

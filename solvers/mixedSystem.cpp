/* Mixed discrete-continuous systems: set-up, release, solve entry and check,
 * and the search solver that iterates the booleans to a fixed point and,
 * when they keep changing, tries the pre values with 0, 1, 2, ... entries
 * flipped. */
#include "solvers/mixedSystem.h"

#include <stdlib.h>
#include <string.h>

#include "simulation/model_help.h"
#include "simulation/simulation_data.h"
#include "util/vnk_error.h"

// Solves systems that couple boolean unknowns with a continuous part by trying boolean assignments
// until one reproduces itself. Set-up allocates the reference arrays and the search buffers of
// each system, and the solver reads and writes the model's booleans through those references, so
// they must be filled in before the first solve. A solve leaves its outcome in the system's
// status, 1 for solved and 0 for failed, and the check function reads it from there later. Set-up,
// release and solve all refuse any method other than MIXED_SEARCH.
static void checkMixedMethod(SIM_DATA* data, THREAD_DATA* threadData) {
  if (data->simulationInfo->mixedSysMethod != MIXED_SEARCH) {
    throwStreamPrint(threadData, "unrecognized mixed solver");
  }
}

int initializeMixedSystems(SIM_DATA* data, THREAD_DATA* threadData) {
  EQ_SYSTEM_MIXED* systems = data->simulationInfo->mixedSystems;
  const long count = data->model->numMixedSystems;
  infoStreamPrint(LOG_NLS, 1, "initialize mixed system solvers");
  infoStreamPrint(LOG_NLS, 0, "%ld mixed systems", count);
  for (long i = 0; i < count; ++i) {
    EQ_SYSTEM_MIXED* system = &systems[i];
    // At least one element is requested, because calloc may return null for a count of 0 and that
    // would be taken for lack of memory.
    const size_t size = (size_t)(system->size > 0 ? system->size : 1);
    system->booleanVarRefs = (unsigned char**)calloc(size, sizeof(unsigned char*));
    system->booleanPreRefs = (unsigned char**)calloc(size, sizeof(unsigned char*));
    if (system->booleanVarRefs == NULL || system->booleanPreRefs == NULL) {
      throwStreamPrint(threadData, "out of memory");
    }
    checkMixedMethod(data, threadData);
    allocateMixedSearchData((int)system->size, (void**)&system->searchData);
  }
  messageClose(LOG_NLS);
  return 0;
}

int freeMixedSystems(SIM_DATA* data, THREAD_DATA* threadData) {
  EQ_SYSTEM_MIXED* systems = data->simulationInfo->mixedSystems;
  infoStreamPrint(LOG_NLS, 1, "free mixed system solvers");
  for (long i = 0; systems != NULL && i < data->model->numMixedSystems; ++i) {
    EQ_SYSTEM_MIXED* system = &systems[i];
    free(system->booleanVarRefs);
    system->booleanVarRefs = NULL;
    free(system->booleanPreRefs);
    system->booleanPreRefs = NULL;
    checkMixedMethod(data, threadData);
    freeMixedSearchData((void**)&system->searchData);
    // freeMixedSearchData releases only the buffers inside the structure, so the structure itself
    // is freed here.
    free(system->searchData);
    system->searchData = NULL;
  }
  messageClose(LOG_NLS);
  return 0;
}

// The return value is 0 even when the search fails; callers learn the outcome from the status.
int solve_mixed_system(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber) {
  checkMixedMethod(data, threadData);
  data->simulationInfo->mixedSystems[sysNumber].status = (unsigned char)solveMixedSearch(data, sysNumber);
  return 0;
}

// Goes through all systems instead of stopping at the first failure, so each failed one can be
// reported. The status is only read, and repeated calls give the same answer.
int check_mixed_solutions(SIM_DATA* data, int printFailingSystems) {
  int result = 0;
  EQ_SYSTEM_MIXED* systems = data->simulationInfo->mixedSystems;
  for (long i = 0; i < data->model->numMixedSystems; ++i) {
    if (systems[i].status != 0) {
      continue;
    }
    result = 1;
    if (printFailingSystems && ACTIVE_WARNING_STREAM(LOG_NLS)) {
      /* The equation entry is the system's own: its index is eqIndex. */
      warningStreamPrint(LOG_NLS, 1, "mixed system fails: %d at t=%g", (int)systems[i].eqIndex,
                         data->timePoints[0]->time);
      messageCloseWarning(LOG_NLS);
    }
  }
  return result;
}

int allocateMixedSearchData(int size, void** data) {
  MIXED_SEARCH_SOLVER_DATA* search = (MIXED_SEARCH_SOLVER_DATA*)calloc(1, sizeof(MIXED_SEARCH_SOLVER_DATA));
  if (search == NULL) {
    throwStreamPrint(NULL, "allocationHybrdData() failed!");
  }
  *data = search;
  const size_t n = (size_t)(size > 0 ? size : 1);
  // The structure has already been handed to the caller at this point, so a throw below leaves the
  // buffers reachable for freeMixedSearchData.
  search->current = (unsigned char*)calloc(n, 1);
  search->afterSolve = (unsigned char*)calloc(n, 1);
  search->initial = (unsigned char*)calloc(n, 1);
  search->searchState = (unsigned char*)calloc(n, 1);
  if (!search->current || !search->afterSolve || !search->initial || !search->searchState) {
    throwStreamPrint(NULL, "allocationHybrdData() failed!");
  }
  return 0;
}

int freeMixedSearchData(void** data) {
  MIXED_SEARCH_SOLVER_DATA* search = (MIXED_SEARCH_SOLVER_DATA*)*data;
  if (search != NULL) {
    free(search->current);
    free(search->afterSolve);
    free(search->initial);
    free(search->searchState);
    // Cleared pointers make a second call harmless, since free accepts null.
    search->current = search->afterSolve = search->initial = search->searchState = NULL;
  }
  return 0;
}

// Steps b to the next pattern, ordered by the number of true entries, and returns 0 once all are
// true. For n = 3 the order is 000, 100, 010, 001, 110, 101, 011, 111, so each pattern comes up
// once and the search ends.
int nextVar(unsigned char* b, int n) {
  int trueCount = 0;
  int last = -1;
  for (int i = 0; i < n; ++i) {
    if (b[i]) {
      ++trueCount;
      last = i;
    }
  }
  if (n == 0 || trueCount == n) {
    return 0;
  }
  if (trueCount == 0) {
    b[0] = 1;
    return 1;
  }
  if (last < n - 1) {
    b[last] = 0;
    b[last + 1] = 1;
    return 1;
  }
  /* The last true entry sits at the end: find the last "true, false" pair
   * and move its true entry on, packing the trues behind it right after. */
  int behind = 0;
  // Counts the trues behind p on the way down. From 1001 the pair is found at p = 0 with behind =
  // 1; entry 0 is cleared and entries 1 and 2 are set, giving 0110.
  for (int p = n - 2; p >= 0; --p) {
    if (b[p + 1]) {
      ++behind;
    }
    if (b[p] && !b[p + 1]) {
      b[p] = 0;
      for (int k = p + 1; k < n; ++k) {
        b[k] = (k <= p + behind + 1) ? 1 : 0;
      }
      return 1;
    }
  }
  /* All trues packed at the end: one more true entry, from the start. */
  for (int k = 0; k < n; ++k) {
    // Sets trueCount + 1 entries: 0011 becomes 1110.
    b[k] = (k <= trueCount) ? 1 : 0;
  }
  return 1;
}

int solveMixedSearch(SIM_DATA* data, int sysNumber) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_MIXED* system = &info->mixedSystems[sysNumber];
  MIXED_SEARCH_SOLVER_DATA* search = system->searchData;
  const long n = system->size;

  // The all-false pattern is where nextVar starts, so each solve goes through the patterns from
  // the beginning.
  memset(search->searchState, 0, (size_t)(n > 0 ? n : 0));
  for (long i = 0; i < n; ++i) {
    search->initial[i] = *system->booleanVarRefs[i];
  }

  for (;;) {
    for (long i = 0; i < n; ++i) {
      search->current[i] = *system->booleanVarRefs[i];
    }
    // The continuous part is solved with the booleans as they stand, and then the booleans are
    // computed anew from its result.
    system->continuousPartFn(data);
    system->updateBooleansFn(data);
    for (long i = 0; i < n; ++i) {
      search->afterSolve[i] = *system->booleanVarRefs[i];
    }
    const unsigned char continuousStatus = system->continuousStatus;

    if (checkRelations(data)) {
      // A changed relation can alter the booleans, so they are updated once more. The copy in
      // afterSolve was taken before and does not include this update.
      updateRelationsPre(data);
      system->updateBooleansFn(data);
    }
    /* A failed continuous part fails the search, however long it ran. */
    if (continuousStatus == 0xFF) {
      return 0;
    }

    // Unchanged booleans mean that the assignment agrees with the continuous solution it led to.
    if (memcmp(search->current, search->afterSolve, (size_t)(n > 0 ? n : 0)) == 0) {
      return 1;
    }

    if (!nextVar(search->searchState, (int)n)) {
      if (!info->initialPhase) {
        warningStreamPrint(LOG_STDOUT, 0, "Error solving mixed equation system with index %d at time %e",
                           (int)system->eqIndex, data->timePoints[0]->time);
      }
      // Set once the patterns are used up, also in the initial phase, where only the warning is
      // left out.
      info->iterateAgain = 1;
      return 0;
    }
    for (long i = 0; i < n; ++i) {
      *system->booleanVarRefs[i] = (unsigned char)(*system->booleanPreRefs[i] != search->searchState[i]);
    }
  }
}

/*
 * Chooses, for each state set, which candidate variables serve as states and which become dummies,
 * by full pivoting on the set's Jacobian. stateSelection runs stateSelectionSet over the sets;
 * that evaluates the Jacobian, lets pivot reorder rowOrder and colOrder, and compares the outcome
 * with the earlier order. The first numDummies places of colOrder name the dummies, the rest the
 * states, and the selection matrix among the integer variables records the choice. The orders
 * carry over from call to call, so initializeStateSetPivoting must fill them before the first
 * selection.
 */
#include "simulation/stateset.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/model_help.h"
#include "util/corvel_string.h"
#include "util/memory_pool.h"
#include "util/vnk_error.h"

extern "C" {

// Column-major access that relies on the local names A and numRows: with 3 rows, A_(1, 2) is A[7].
#define A_(r, c) A[(c)*numRows + (r)]

// Turns a variable's id into its place in integerValues, taking ids as consecutive from the first
// integer variable: first id 1000 and id 1004 give 4.
static int64_t vnk_integer_index(const SIM_DATA* data, const VAR_INFO* info) {
  const MODEL_DESCRIPTION* m = data->model;
  int32_t first = m->numIntVars > 0 ? m->intVarInfos[0].info.id : 0;
  return (int64_t)info->id - first;
}

static int64_t vnk_real_index(const SIM_DATA* data, const VAR_INFO* info) {
  const MODEL_DESCRIPTION* m = data->model;
  int32_t first = m->numRealVars > 0 ? m->realVarInfos[0].info.id : 0;
  return (int64_t)info->id - first;
}

void initializeStateSetJacobians(SIM_DATA* data, THREAD_DATA* threadData) {
  for (int32_t i = 0; i < data->model->numStateSets; ++i) {
    STATE_SET* set = &data->simulationInfo->stateSets[i];
    JACOBIAN_DATA* jac = &data->simulationInfo->jacobians[set->jacIndex];
    // A missing initialiser counts as a failure, and the pivoting reset below runs only when no
    // set failed.
    if (set->jacInitFn == NULL || set->jacInitFn(data, threadData, jac) != 0) {
      throwStreamPrint(threadData, "can not initialze Jacobians for dynamic state selection");
    }
  }
  initializeStateSetPivoting(data);
}

void initializeStateSetPivoting(SIM_DATA* data) {
  for (int32_t i = 0; i < data->model->numStateSets; ++i) {
    STATE_SET* set = &data->simulationInfo->stateSets[i];
    int64_t* selection = &data->timePoints[0]->integerValues[vnk_integer_index(data, set->selectionMatrix)];
    for (int64_t j = 0; j < set->numDummies; ++j) set->rowOrder[j] = j;
    // Columns start reversed, which puts the last candidates in the dummy places. With 3
    // candidates and 1 dummy the order is 2, 1, 0; candidates 0 and 1 are the states, in agreement
    // with the ones set on the diagonal below.
    for (int64_t j = 0; j < set->numCandidates; ++j) set->colOrder[j] = set->numCandidates - 1 - j;
    memset(selection, 0, sizeof(int64_t) * (size_t)(set->numSelected * set->numCandidates));
    for (int64_t j = 0; j < set->numSelected && j < set->numCandidates; ++j) {
      selection[j * set->numCandidates + j] = 1;
    }
  }
}

// Frees the arrays of each set, but not stateSets itself or the variables pointed to. Nulling the
// pointers makes a second call harmless.
void freeStateSetData(SIM_DATA* data) {
  if (data->simulationInfo->stateSets == NULL) {
    return;
  }
  for (int32_t i = 0; i < data->model->numStateSets; ++i) {
    STATE_SET* set = &data->simulationInfo->stateSets[i];
    free((void*)set->stateVars);
    set->stateVars = NULL;
    free((void*)set->candidateVars);
    set->candidateVars = NULL;
    free(set->rowOrder);
    set->rowOrder = NULL;
    free(set->colOrder);
    set->colOrder = NULL;
    free(set->jacobianBuffer);
    set->jacobianBuffer = NULL;
  }
}

int maxsearch(double* A, int64_t start, int64_t numRows, int64_t numCols, const int64_t* rowInd, const int64_t* colInd,
              int64_t* maxrow, int64_t* maxcol, double* maxValue) {
  int found = 0;
  double best = 0.0;
  for (int64_t j = start; j < numRows; ++j) {
    for (int64_t k = start; k < numCols; ++k) {
      double v = fabs(A_(rowInd[j], colInd[k]));
      // The strict comparison keeps the first of equal values and ignores zeros, so an all-zero
      // rest returns -1 with maxrow and maxcol untouched. The results are positions in rowInd and
      // colInd, not matrix rows and columns.
      if (v > best) {
        best = v;
        *maxrow = j;
        *maxcol = k;
        found = 1;
      }
    }
  }
  *maxValue = best;
  return found ? 0 : -1;
}

// Gaussian elimination that swaps index entries instead of moving matrix rows or columns; A is
// overwritten. A result of -1 can leave the orders partly swapped.
int pivot(double* A, int64_t numRows, int64_t numCols, int64_t* rowInd, int64_t* colInd) {
  int64_t steps = numRows < numCols ? numRows : numCols;
  for (int64_t i = 0; i < steps; ++i) {
    double p = A_(rowInd[i], colInd[i]);
    int64_t jStar = i, kStar = i;
    double best = 0.0;
    if (maxsearch(A, i, numRows, numCols, rowInd, colInd, &jStar, &kStar, &best) != 0) {
      return -1;
    }
    // The present pivot stays unless another is more than 12.5% larger, which stops near-equal
    // candidates from trading places. With p = 2 the limit is 2.25: 2.2 keeps the order, 2.3
    // swaps. If p is 0, any best found swaps, so the division below does not meet a zero pivot.
    if (best > 1.125 * fabs(p)) {
      int64_t t = rowInd[i];
      rowInd[i] = rowInd[jStar];
      rowInd[jStar] = t;
      t = colInd[i];
      colInd[i] = colInd[kStar];
      colInd[kStar] = t;
    }
    p = A_(rowInd[i], colInd[i]);
    for (int64_t k = i + 1; k < numRows; ++k) {
      double f = A_(rowInd[k], colInd[i]);
      if (f != 0.0) {
        A_(rowInd[k], colInd[i]) = 0.0;
        for (int64_t l = i + 1; l < numCols; ++l) {
          // With rows 4 2 and 1 3, f is 1 and p is 4, and the lower right entry becomes 3 - 0.25 *
          // 2 = 2.5.
          A_(rowInd[k], colInd[l]) += (-f / p) * A_(rowInd[i], colInd[l]);
        }
      }
    }
  }
  return 0;
}

void printStateSelectionInfo(SIM_DATA* data, STATE_SET* set) {
  if (!ACTIVE_STREAM(LOG_DSS)) {
    return;
  }
  const int64_t* selection = &data->timePoints[0]->integerValues[vnk_integer_index(data, set->selectionMatrix)];
  infoStreamPrint(LOG_DSS, 1, "Select %ld states from %ld candidates.", (long)set->numSelected,
                  (long)set->numCandidates);
  for (int64_t k = 0; k < set->numCandidates; ++k) {
    infoStreamPrint(LOG_DSS, 0, "[%ld] candidate %s", (long)(k + 1), set->candidateVars[k]->name);
  }
  messageClose(LOG_DSS);
  infoStreamPrint(LOG_DSS, 1, "Selected states");
  for (int64_t r = 0; r < set->numSelected; ++r) {
    for (int64_t c = 0; c < set->numCandidates; ++c) {
      // The selection matrix is row-major, one row per selected state, unlike the column-major
      // Jacobian.
      if (selection[r * set->numCandidates + c] == 1) {
        infoStreamPrint(LOG_DSS, 0, "[%ld] %s", (long)(c + 1), set->candidateVars[c]->name);
      }
    }
  }
  messageClose(LOG_DSS);
}

/* The matrix dump, one line per row: the buffer is column-major, so row i
 * holds the entries j*rows + i. */
static void vnk_print_jacobian(int stream, int warning, const double* buffer, uint32_t rows, uint32_t cols,
                               long jacIndex) {
  // Either branch opens a message block that is still open on return; the caller closes it with
  // messageClose.
  if (warning) {
    warningStreamPrint(stream, 1, "jacobian %dx%d [id: %ld]", (int)rows, (int)cols, jacIndex);
  } else {
    infoStreamPrint(stream, 1, "jacobian %dx%d [id: %d]", (int)rows, (int)cols, (int)jacIndex);
  }
  for (uint32_t i = 0; i < rows; ++i) {
    const char* line = "";
    for (uint32_t j = 0; j < cols; ++j) {
      line = GC_sprintf("%s%.5e ", line, buffer[(size_t)j * rows + i]);
    }
    if (warning) {
      warningStreamPrint(stream, 0, "%s", line);
    } else {
      infoStreamPrint(stream, 0, "%s", line);
    }
  }
}

int stateSelectionSet(SIM_DATA* data, THREAD_DATA* threadData, char reportError, int switchStates, int64_t setIndex,
                      int globalres) {
  STATE_SET* set = &data->simulationInfo->stateSets[setIndex];
  JACOBIAN_DATA* jac = &data->simulationInfo->jacobians[set->jacIndex];
  int res = globalres;
  size_t colBytes = sizeof(int64_t) * (size_t)set->numCandidates;
  size_t rowBytes = sizeof(int64_t) * (size_t)set->numDummies;
  /* pool temporaries: a jump out of the model call below leaks nothing */
  int64_t* oldColOrder = (int64_t*)vnk_alloc_interface.alloc_pointerfree(colBytes > 0 ? colBytes : 1);
  int64_t* oldRowOrder = (int64_t*)vnk_alloc_interface.alloc_pointerfree(rowBytes > 0 ? rowBytes : 1);
  if (oldColOrder == NULL || oldRowOrder == NULL) {
    qrl_do_out_of_memory();
  }
  memcpy(oldColOrder, set->colOrder, colBytes);
  memcpy(oldRowOrder, set->rowOrder, rowBytes);

  if (ACTIVE_STREAM(LOG_DSS)) {
    infoStreamPrint(LOG_DSS, 1, "StateSelection Set %ld at time = %f", (long)setIndex, data->timePoints[0]->time);
    printStateSelectionInfo(data, set);
    messageClose(LOG_DSS);
  }

  /* the Jacobian, colour by colour, into the set's buffer */
  evaluateAnalyticJacobianByColors(data, threadData, jac, NULL, set->jacColumnFn, set->jacobianBuffer, NULL, NULL,
                                   NULL);

  if (ACTIVE_STREAM(LOG_DSS_JAC)) {
    vnk_print_jacobian(LOG_DSS_JAC, 0, set->jacobianBuffer, jac->numRows, jac->numCols, (long)set->jacIndex);
    messageClose(LOG_DSS_JAC);
  }

  // pivot overwrites the matrix, so the LOG_DSS_JAC dump has to come before it.
  int ret = pivot(set->jacobianBuffer, set->numDummies, set->numCandidates, set->rowOrder, set->colOrder);
  if (reportError && ret != 0) {
    vnk_print_jacobian(LOG_DSS, 1, set->jacobianBuffer, jac->numRows, jac->numCols, (long)set->jacIndex);
    for (int64_t k = 0; k < set->numCandidates; ++k) {
      warningStreamPrint(LOG_DSS, 0, "%s", set->candidateVars[k]->name);
    }
    messageClose(LOG_DSS);
    throwStreamPrint(threadData,
                     "Error, singular Jacobian for dynamic state selection at time %f\n"
                     "Use -lv LOG_DSS_JAC to get the Jacobian",
                     data->timePoints[0]->time);
  }

  /* compare the classification (dummy 1, state 2) before and after */
  int changed = 0;
  // Only the class counts, not the place: with 1 dummy, going from 2, 1, 0 to 2, 0, 1 is no
  // change, while 0, 1, 2 makes candidate 2 a state and is one.
  for (int64_t c = 0; c < set->numCandidates && !changed; ++c) {
    int64_t before = -1, after = -1;
    for (int64_t i = 0; i < set->numCandidates; ++i) {
      if (oldColOrder[i] == c) before = i < set->numDummies ? 1 : 2;
      if (set->colOrder[i] == c) after = i < set->numDummies ? 1 : 2;
    }
    changed = before != after;
  }
  if (changed) {
    if (switchStates) {
      int64_t* selection = &data->timePoints[0]->integerValues[vnk_integer_index(data, set->selectionMatrix)];
      double* reals = data->timePoints[0]->realValues;
      infoStreamPrint(LOG_DSS, 1, "select new states at time %f", data->timePoints[0]->time);
      memset(selection, 0, sizeof(int64_t) * (size_t)(set->numSelected * set->numCandidates));
      int64_t k = 0;
      for (int64_t c = 0; c < set->numCandidates; ++c) {
        int64_t mark = 1;
        for (int64_t i = 0; i < set->numCandidates; ++i) {
          if (set->colOrder[i] == c) mark = i < set->numDummies ? 1 : 2;
        }
        // Rows are filled in candidate order, and the test on k keeps the writes inside the
        // matrix. With colOrder 1, 0, 2, 1 dummy and 2 states, candidates 0 and 2 are chosen, and
        // selection[0] and selection[5] become 1.
        if (mark == 2 && k < set->numSelected) {
          infoStreamPrint(LOG_DSS, 0, "select %s", set->candidateVars[c]->name);
          selection[k * set->numCandidates + c] = 1;
          // The state takes over the present value of its newly chosen candidate, so the two agree
          // at the switch.
          reals[vnk_real_index(data, set->stateVars[k])] = reals[vnk_real_index(data, set->candidateVars[c])];
          ++k;
        }
      }
      messageClose(LOG_DSS);
    }
    res = 1;
  }
  // A call without switching is a trial: it reports 1 for a pending change but must leave the
  // orders as found, or the next call would compare against a choice that was not applied.
  if (!switchStates) {
    memcpy(set->colOrder, oldColOrder, colBytes);
    memcpy(set->rowOrder, oldRowOrder, rowBytes);
  }
  return res;
}

int stateSelection(SIM_DATA* data, THREAD_DATA* threadData, char reportError, int switchStates) {
  int res = 0;
  for (int32_t i = 0; i < data->model->numStateSets; ++i) {
    // res is handed through each call, so a 1 from an earlier set is kept when later sets do not
    // change.
    res = stateSelectionSet(data, threadData, reportError, switchStates, i, res);
  }
  return res;
}

} /* extern "C" */

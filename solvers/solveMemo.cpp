/* Remembered solves of nonlinear systems: the key of a solve (everything it
 * depends on), the look-up, the replay and the store. A solve is a pure
 * function of its key: the start vector the solver is handed, the scaling
 * and bound attributes of the iteration variables, the model values that
 * residual and Jacobian read, the solver's settings and the floating-point
 * control state. Keys are compared bitwise, so -0 and +0 or two NaN
 * payloads are different inputs. */
#include "solvers/solveMemo.h"

#include <fenv.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSolverHomotopy.h"
#include "solvers/nonlinearSystem.h"
#include "util/vnk_error.h"

uint64_t solverFloatingPointControl(void) {
#if defined(__x86_64__) || defined(__i386__)
  /* SSE: flush-to-zero, rounding, exception masks, denormals-are-zero; the
   * low six bits are the sticky flags. x87: precision, rounding, masks. */
  unsigned int csr = 0;
  unsigned short cw = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return ((uint64_t)(csr & ~0x3Fu) << 16) | (uint64_t)cw;
#else
  return (uint64_t)(unsigned int)fegetround();
#endif
}

/* The settings part of a key, after the vectors and the model's inputs. */
enum {
  KEY_X_TOLERANCE,
  KEY_F_TOLERANCE,
  KEY_MAX_EVALUATIONS,
  KEY_LINEAR_METHOD,
  KEY_LAMBDA,
  KEY_JACOBIAN,
  KEY_FLOATING_POINT,
  KEY_SETTINGS
};

/* Vectors of a key: start values, nominal, min and max values. */
#define KEY_VECTORS 4

/* A memo for solutions of size values under keys of keyLength values, stored
 * in *slot as soon as it exists. Raises "out of memory". */
static void allocateMemo(THREAD_DATA* threadData, SOLVE_MEMO** slot, long size, long keyLength) {
  SOLVE_MEMO* memo = (SOLVE_MEMO*)calloc(1, sizeof(SOLVE_MEMO));
  if (memo == NULL) {
    throwStreamPrint(threadData, "out of memory");
  }
  *slot = memo;
  memo->size = size;
  memo->keyLength = keyLength;
  const size_t values = (size_t)keyLength * (1 + SOLVE_MEMO_ENTRIES) + 2 * (size_t)size * SOLVE_MEMO_ENTRIES;
  memo->storage = (double*)calloc(values, sizeof(double));
  if (memo->storage == NULL) {
    throwStreamPrint(threadData, "out of memory");
  }
  memo->key = memo->storage;
  double* next = memo->key + keyLength;
  for (int e = 0; e < SOLVE_MEMO_ENTRIES; ++e) {
    memo->entries[e].key = next;
    next += keyLength;
    memo->entries[e].solution = next;
    next += size;
    memo->entries[e].newtonStart = next;
    next += size;
  }
}

void allocateSolveMemo(THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* system, long solverSize) {
  system->memo = NULL;
  if (system->inputsFn == NULL || solverSize <= 0 || system->numInputs < 0) {
    return;
  }
  allocateMemo(threadData, &system->memo, solverSize, KEY_VECTORS * solverSize + system->numInputs + KEY_SETTINGS);
}

void freeSolveMemo(SOLVE_MEMO** memo) {
  if (*memo != NULL) {
    free((*memo)->storage);
    free(*memo);
    *memo = NULL;
  }
}

/* The bits of value i of a key. */
static inline uint64_t keyBits(const double* key, long i) {
  uint64_t bits;
  memcpy(&bits, &key[i], sizeof bits);
  return bits;
}

/* The first value in which two different keys differ. */
static long firstDifference(const double* a, const double* b, long count) {
  long i = 0;
  while (i < count - 1 && keyBits(a, i) == keyBits(b, i)) {
    ++i;
  }
  return i;
}

/* The remembered solve whose key is bitwise memo->key, or null; a solve
 * found counts as used now. The first value, and the value in which the
 * entry's key differed from the last key that got past both, tell most
 * keys apart before the whole key is compared: solves that cycle in the
 * last bit keep differing in the same place. */
static SOLVE_MEMO_ENTRY* rememberedSolve(SOLVE_MEMO* memo) {
  const size_t keyBytes = (size_t)memo->keyLength * sizeof(double);
  const uint64_t wanted = keyBits(memo->key, 0);
  for (int e = 0; e < SOLVE_MEMO_ENTRIES; ++e) {
    SOLVE_MEMO_ENTRY* entry = &memo->entries[e];
    const long hint = entry->mismatchHint;
    if (entry->lastUse == 0 || keyBits(entry->key, 0) != wanted ||
        keyBits(entry->key, hint) != keyBits(memo->key, hint)) {
      continue;
    }
    if (memcmp(entry->key, memo->key, keyBytes) == 0) {
      entry->lastUse = ++memo->uses;
      return entry;
    }
    entry->mismatchHint = firstDifference(entry->key, memo->key, memo->keyLength);
  }
  return NULL;
}

/* Remembers the solution under memo->key in place of the entry used least
 * recently; the key changes places with that entry's, which becomes the
 * buffer of the next key. */
static SOLVE_MEMO_ENTRY* remember(SOLVE_MEMO* memo, const double* solution) {
  SOLVE_MEMO_ENTRY* entry = &memo->entries[0];
  for (int e = 1; e < SOLVE_MEMO_ENTRIES; ++e) {
    if (memo->entries[e].lastUse < entry->lastUse) {
      entry = &memo->entries[e];
    }
  }
  double* key = entry->key;
  entry->key = memo->key;
  memo->key = key;
  memcpy(entry->solution, solution, (size_t)memo->size * sizeof(double));
  entry->lastUse = ++memo->uses;
  entry->accepted = 0;
  return entry;
}

static void appendFloatingPointControl(double* key) {
  const uint64_t control = solverFloatingPointControl();
  memcpy(key, &control, sizeof control);
}

/* Whether a stream the solver, its linear steps or the Jacobian evaluation
 * write to is on (or all warnings are shown): a replay would then drop
 * lines. (The frame's own streams are written by the frame in either
 * case.) */
static int skippedWorkLogged(void) {
  return showAllWarnings | useStream[LOG_NLS_V] | useStream[LOG_NLS_JAC] | useStream[LOG_NLS_JAC_TEST] |
         useStream[LOG_NLS_HOMOTOPY] | useStream[LOG_INIT_HOMOTOPY] | useStream[LOG_NLS_RES] | useStream[LOG_DT];
}

static inline int memoInForce(SIM_DATA* data, const EQ_SYSTEM_NONLINEAR* system) {
  const SIMULATION_STATE* info = data->simulationInfo;
  return system->memo != NULL && !info->initialPhase && system->strictTearingFn == NULL && !system->hasDiscrete &&
         !system->hasHomotopy && !system->runHomotopyPath && info->nonlinearMethod == NLS_HOMOTOPY &&
         !skippedWorkLogged();
}

int solveMemoInForce(SIM_DATA* data, const EQ_SYSTEM_NONLINEAR* system) { return memoInForce(data, system); }

/* Copies the values bit for bit (NaN payloads included) after the key
 * written so far. The vectors are short: an inline copy. */
static double* appendValues(double* key, const double* values, long count) {
  for (long i = 0; i < count; ++i) {
    uint64_t bits;
    memcpy(&bits, &values[i], sizeof bits);
    memcpy(&key[i], &bits, sizeof bits);
  }
  return key + count;
}

/* The key of the solve about to run, into memo->key. */
static void buildKey(SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system, const HOMOTOPY_SOLVER_DATA* solver,
                     SOLVE_MEMO* memo) {
  const SIMULATION_STATE* info = data->simulationInfo;
  const long n = memo->size;
  /* The vector the solver starts from (solveHomotopy). Whether that is x
   * (discrete evaluation) or xExtrapolated changes nothing else in a solve
   * of a plain system whose residual writes only the iteration variables:
   * the start point is copied back where it came from, bit for bit. */
  const double* start = info->inDiscreteEval ? system->x : system->xExtrapolated;
  double* key = memo->key;
  key = appendValues(key, start, n);
  key = appendValues(key, system->nominalValues, n);
  key = appendValues(key, system->minValues, n);
  key = appendValues(key, system->maxValues, n);
  system->inputsFn(data, key);
  key += system->numInputs;
  key[KEY_X_TOLERANCE] = solver->newtonXTolSquared;
  key[KEY_F_TOLERANCE] = solver->newtonFTolSquared;
  key[KEY_MAX_EVALUATIONS] = (double)solver->maxFunctionEvaluations;
  key[KEY_LINEAR_METHOD] = (double)info->nlsLinearMethod;
  key[KEY_LAMBDA] = info->homotopyLambda;
  key[KEY_JACOBIAN] = (double)system->jacIndex;
  appendFloatingPointControl(&key[KEY_FLOATING_POINT]);
}

/* What the remembered solve did: its solution, the counters it advanced,
 * the solve flag it left clear, and outside a discrete evaluation the point
 * it started Newton from, which it leaves in xExtrapolated (in a discrete
 * evaluation it goes to x, which the solution replaces). */
static void replay(SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system, HOMOTOPY_SOLVER_DATA* solver, SOLVE_MEMO* memo,
                   const SOLVE_MEMO_ENTRY* entry) {
  memcpy(system->x, entry->solution, (size_t)memo->size * sizeof(double));
  if (!data->simulationInfo->inDiscreteEval) {
    memcpy(system->xExtrapolated, entry->newtonStart, (size_t)memo->size * sizeof(double));
  }
  solver->functionCalls += (int)entry->functionCalls;
  solver->newtonIterations += (int)entry->newtonIterations;
  system->jacobianCallCount += entry->jacobianCalls;
  system->residualCallCount = (unsigned int)solver->functionCalls;
  system->iterationCount = (unsigned int)solver->newtonIterations;
  data->simulationInfo->inNonlinearSolve = 0;
  memo->replays += 1;
}

int solveNLSOnce(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber) {
  EQ_SYSTEM_NONLINEAR* system = &data->simulationInfo->nonlinearSystems[sysNumber];
  if (!memoInForce(data, system)) {
    return solveNLS(data, threadData, sysNumber);
  }
  SOLVE_MEMO* memo = system->memo;
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)system->solverData;
  buildKey(data, system, solver, memo);
  SOLVE_MEMO_ENTRY* remembered = rememberedSolve(memo);
  memo->last = remembered;
  memo->lastReplayed = remembered != NULL;
  if (remembered != NULL) {
    replay(data, system, solver, memo, remembered);
    return 1;
  }

  const int callsBefore = solver->functionCalls;
  const int iterationsBefore = solver->newtonIterations;
  const unsigned int jacobianCallsBefore = system->jacobianCallCount;
  const int solved = solveNLS(data, threadData, sysNumber);
  if (solved == 1 && solver->solvedAtFirstTry) {
    SOLVE_MEMO_ENTRY* entry = remember(memo, system->x);
    /* Newton started from the start point as checked, left in x0. */
    memcpy(entry->newtonStart, solver->x0, (size_t)memo->size * sizeof(double));
    entry->functionCalls = (unsigned int)(solver->functionCalls - callsBefore);
    entry->newtonIterations = (unsigned int)(solver->newtonIterations - iterationsBefore);
    entry->jacobianCalls = system->jacobianCallCount - jacobianCallsBefore;
    memo->last = entry;
  }
  return solved;
}

void solveMemoNewSolve(EQ_SYSTEM_NONLINEAR* system) {
  if (system->memo != NULL) {
    system->memo->last = NULL;
    system->memo->lastReplayed = 0;
  }
}

void solveMemoAcceptLastSolve(EQ_SYSTEM_NONLINEAR* system) {
  if (system->memo != NULL && system->memo->last != NULL) {
    system->memo->last->accepted = 1;
  }
}

int solveMemoReplayedAcceptedSolve(const EQ_SYSTEM_NONLINEAR* system) {
  const SOLVE_MEMO* memo = system->memo;
  return memo != NULL && memo->lastReplayed && memo->last->accepted;
}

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

uint64_t solverFloatingPointControl(void)
{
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

void allocateSolveMemo(THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* system, long solverSize)
{
  system->memo = NULL;
  if (system->inputsFn == NULL || solverSize <= 0 || system->numInputs < 0) {
    return;
  }
  NLS_SOLVE_MEMO* memo = (NLS_SOLVE_MEMO*)calloc(1, sizeof(NLS_SOLVE_MEMO));
  if (memo == NULL) {
    throwStreamPrint(threadData, "out of memory");
  }
  system->memo = memo;
  memo->size = solverSize;
  memo->keyLength = KEY_VECTORS * solverSize + system->numInputs + KEY_SETTINGS;
  const size_t values = (size_t)memo->keyLength * (1 + NLS_MEMO_ENTRIES) + (size_t)solverSize * NLS_MEMO_ENTRIES;
  memo->key = (double*)calloc(values, sizeof(double));
  if (memo->key == NULL) {
    throwStreamPrint(threadData, "out of memory");
  }
  double* next = memo->key + memo->keyLength;
  for (int e = 0; e < NLS_MEMO_ENTRIES; ++e) {
    memo->entries[e].key = next;
    next += memo->keyLength;
    memo->entries[e].solution = next;
    next += solverSize;
  }
}

void freeSolveMemo(NLS_SOLVE_MEMO** memo)
{
  if (*memo != NULL) {
    free((*memo)->key);
    free(*memo);
    *memo = NULL;
  }
}

/* Streams the solver, its linear steps and the Jacobian evaluation write
 * to; on any of them a replay would drop lines. (The frame's own streams
 * are written by the frame in either case.) */
static const int skippedWorkStreams[] = {LOG_NLS_V,         LOG_NLS_JAC, LOG_NLS_JAC_TEST, LOG_NLS_HOMOTOPY,
                                         LOG_INIT_HOMOTOPY, LOG_NLS_RES, LOG_DT};

int solveMemoInForce(SIM_DATA* data, const EQ_SYSTEM_NONLINEAR* system)
{
  const SIMULATION_STATE* info = data->simulationInfo;
  if (system->memo == NULL || info->initialPhase || system->strictTearingFn != NULL || system->hasDiscrete ||
      system->hasHomotopy || system->runHomotopyPath || info->nonlinearMethod != NLS_HOMOTOPY || showAllWarnings) {
    return 0;
  }
  for (size_t k = 0; k < sizeof skippedWorkStreams / sizeof skippedWorkStreams[0]; ++k) {
    if (useStream[skippedWorkStreams[k]]) {
      return 0;
    }
  }
  return 1;
}

static double* appendValues(double* key, const double* values, long count)
{
  memcpy(key, values, (size_t)count * sizeof(double));
  return key + count;
}

/* The key of the solve about to run, into memo->key. */
static void buildKey(SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system, const HOMOTOPY_SOLVER_DATA* solver,
                     NLS_SOLVE_MEMO* memo)
{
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
  const uint64_t control = solverFloatingPointControl();
  memcpy(&key[KEY_FLOATING_POINT], &control, sizeof control);
}

/* What the remembered solve did: its solution, the counters it advanced,
 * and the solve flag it left clear. The start vector it copied into the
 * system's x or xExtrapolated was the one already there. */
static void replay(SIM_DATA* data, EQ_SYSTEM_NONLINEAR* system, HOMOTOPY_SOLVER_DATA* solver, NLS_SOLVE_MEMO* memo,
                   const NLS_MEMO_ENTRY* entry)
{
  memcpy(system->x, entry->solution, (size_t)memo->size * sizeof(double));
  solver->functionCalls += (int)entry->functionCalls;
  solver->newtonIterations += (int)entry->newtonIterations;
  system->jacobianCallCount += entry->jacobianCalls;
  system->residualCallCount = (unsigned int)solver->functionCalls;
  system->iterationCount = (unsigned int)solver->newtonIterations;
  data->simulationInfo->inNonlinearSolve = 0;
  memo->replays += 1;
}

int solveNLSOnce(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber)
{
  EQ_SYSTEM_NONLINEAR* system = &data->simulationInfo->nonlinearSystems[sysNumber];
  if (!solveMemoInForce(data, system)) {
    return solveNLS(data, threadData, sysNumber);
  }
  NLS_SOLVE_MEMO* memo = system->memo;
  HOMOTOPY_SOLVER_DATA* solver = (HOMOTOPY_SOLVER_DATA*)system->solverData;
  const size_t keyBytes = (size_t)memo->keyLength * sizeof(double);
  buildKey(data, system, solver, memo);
  for (int e = 0; e < NLS_MEMO_ENTRIES; ++e) {
    const NLS_MEMO_ENTRY* entry = &memo->entries[(memo->newest + e) % NLS_MEMO_ENTRIES];
    if (entry->filled && memcmp(entry->key, memo->key, keyBytes) == 0) {
      replay(data, system, solver, memo, entry);
      return 1;
    }
  }

  const int callsBefore = solver->functionCalls;
  const int iterationsBefore = solver->newtonIterations;
  const unsigned int jacobianCallsBefore = system->jacobianCallCount;
  const int solved = solveNLS(data, threadData, sysNumber);
  if (solved == 1 && solver->solvedAtFirstTry) {
    /* The older entry gives way. */
    const int slot = (memo->newest + 1) % NLS_MEMO_ENTRIES;
    NLS_MEMO_ENTRY* entry = &memo->entries[slot];
    memcpy(entry->key, memo->key, keyBytes);
    memcpy(entry->solution, system->x, (size_t)memo->size * sizeof(double));
    entry->functionCalls = (unsigned int)(solver->functionCalls - callsBefore);
    entry->newtonIterations = (unsigned int)(solver->newtonIterations - iterationsBefore);
    entry->jacobianCalls = system->jacobianCallCount - jacobianCallsBefore;
    entry->filled = 1;
    memo->newest = slot;
  }
  return solved;
}

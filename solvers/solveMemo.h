/* Work done once: a nonlinear system remembers its last solves together
 * with everything they depended on, and a solve whose inputs are bitwise
 * those of a remembered one is replayed (the solution and the counters it
 * advanced) instead of computed again. The floating-point control state,
 * part of every such comparison, is also what the linear systems' matrix
 * reuse compares. */
#ifndef SOLVERS_SOLVEMEMO_H
#define SOLVERS_SOLVEMEMO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;
struct EQ_SYSTEM_NONLINEAR;

/* Solves remembered per system: the steady state of a coupled run repeats
 * the solves of the step before with period two, a load that swings every
 * other step those of two steps before. */
#define SOLVE_MEMO_ENTRIES 4

typedef struct SOLVE_MEMO_ENTRY {
  double* key;         /* keyLength values, compared bitwise */
  double* solution;    /* size values */
  double* newtonStart; /* size values: where Newton started */
  long mismatchHint;   /* where the last key that got past the quick tests differed from key */
  /* Counters a nonlinear solve advanced: */
  unsigned int functionCalls;    /* residual evaluations */
  unsigned int newtonIterations; /* Newton iterations */
  unsigned int jacobianCalls;    /* Jacobian evaluations */
  unsigned long lastUse;         /* when stored or replayed last; 0: empty */
  int accepted;                  /* the model accepted this solution as the answer */
} SOLVE_MEMO_ENTRY;

typedef struct SOLVE_MEMO {
  long size;      /* iteration variables of the solver */
  long keyLength; /* values of one key */
  double* key;    /* the key of the solve at hand */
  SOLVE_MEMO_ENTRY entries[SOLVE_MEMO_ENTRIES];
  double* storage;        /* the one block all keys and solutions live in */
  unsigned long uses;     /* stores and replays so far */
  unsigned long replays;  /* solves replayed over the life of the record */
  SOLVE_MEMO_ENTRY* last; /* the entry the last solve was stored in or replayed from; null: neither */
  int lastReplayed;       /* the last solve was a replay of last */
} SOLVE_MEMO;

/* The floating-point control state (rounding, exception masks, flush and
 * denormal modes), without the sticky exception flags. */
uint64_t solverFloatingPointControl(void);

/* Sets the system's memo: one for solverSize iteration variables when its
 * model states what its residual and Jacobian read (inputsFn), null
 * otherwise. Raises "out of memory"; what was allocated by then is in the
 * record for freeSolveMemo. */
void allocateSolveMemo(struct THREAD_DATA* threadData, struct EQ_SYSTEM_NONLINEAR* system, long solverSize);
void freeSolveMemo(SOLVE_MEMO** memo);

/* 1 when the solve of the system may be replayed or remembered now: a
 * memo exists, the instance is not initializing, the system is a plain one
 * (no strict tearing set, discrete variables, homotopy) and no log stream
 * that the solver writes to is on, nor all warnings. */
int solveMemoInForce(struct SIM_DATA* data, const struct EQ_SYSTEM_NONLINEAR* system);

/* solveNLS, or the replay of a remembered solve on the same inputs; a solve
 * that ended solved at its first try is remembered. Same result as
 * solveNLS. */
int solveNLSOnce(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber);

/* A new solve of the system begins: nothing is known of it yet. */
void solveMemoNewSolve(struct EQ_SYSTEM_NONLINEAR* system);
/* A model that checks a solution beyond the solver's own test (that it is
 * the answer, not another root) marks the last solve of the system as
 * accepted; a replay of a solve so marked is known to pass that check
 * again, for the check reads only the key's values and the solution. */
void solveMemoAcceptLastSolve(struct EQ_SYSTEM_NONLINEAR* system);
/* 1 when the last solve of the system was the replay of a solve accepted
 * before. */
int solveMemoReplayedAcceptedSolve(const struct EQ_SYSTEM_NONLINEAR* system);

#ifdef __cplusplus
}
#endif

#endif

/* Mixed discrete-continuous systems: records, set-up, release, solve entry
 * and check, and the search solver over the boolean patterns. */
#ifndef SOLVERS_MIXEDSYSTEM_H
#define SOLVERS_MIXEDSYSTEM_H

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;

enum MIXED_SYSTEM_SOLVER { MIXED_NONE = 0, MIXED_SEARCH = 1, MIXED_MAX };

typedef struct MIXED_SEARCH_SOLVER_DATA {
  unsigned char* current;     /* booleans before an evaluation */
  unsigned char* afterSolve;  /* booleans after it */
  unsigned char* initial;     /* booleans at the start of a solve */
  unsigned char* searchState; /* flip pattern of the search */
} MIXED_SEARCH_SOLVER_DATA;

typedef struct EQ_SYSTEM_MIXED {
  long size;
  long eqIndex;
  unsigned char continuousStatus; /* 0xFF: the continuous part failed */
  void (*continuousPartFn)(struct SIM_DATA* data);
  void (*updateBooleansFn)(struct SIM_DATA* data);
  unsigned char** booleanVarRefs;
  unsigned char** booleanPreRefs;
  MIXED_SEARCH_SOLVER_DATA* searchData;
  unsigned char status; /* 1 solved, 0 failed */
} EQ_SYSTEM_MIXED;

int initializeMixedSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int freeMixedSystems(struct SIM_DATA* data, struct THREAD_DATA* threadData);
int solve_mixed_system(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber);
int check_mixed_solutions(struct SIM_DATA* data, int printFailingSystems);

int allocateMixedSearchData(int size, void** data);
int freeMixedSearchData(void** data);
/* Advances a boolean pattern to the next one in search order; 0 when every
 * entry is already true. */
int nextVar(unsigned char* b, int n);
int solveMixedSearch(struct SIM_DATA* data, int sysNumber);

#ifdef __cplusplus
}
#endif

#endif

/*
 * The simulation data of one instance: the static model description with its
 * variable records, the dynamic simulation state, the ring of time points
 * that holds the variable values, the analytic-Jacobian records and the
 * model's entry-point table.
 *
 * Every runtime function and every generated model function receives a
 * SIM_DATA* and a THREAD_DATA*. All records are plain C structures: they are
 * allocated with malloc/calloc or the allocation table, never constructed.
 */
#ifndef VNK_SIMULATION_DATA_H
#define VNK_SIMULATION_DATA_H

#include <stddef.h>
#include <stdint.h>

#include "util/equation_entry.h"
#include "util/file_info.h"
#include "util/varinfo.h"

#if defined(__has_include)
#if __has_include("util/ringbuffer.h")
#include "util/ringbuffer.h"
#define VNK_HAVE_RINGBUFFER_H 1
#endif
#if __has_include("util/list.h")
#include "util/list.h"
#define VNK_HAVE_LIST_H 1
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifndef VNK_HAVE_RINGBUFFER_H
struct RINGBUFFER;
typedef struct RINGBUFFER RINGBUFFER;
#endif
#ifndef VNK_HAVE_LIST_H
struct LIST;
typedef struct LIST LIST;
#endif

struct THREAD_DATA;
typedef struct THREAD_DATA THREAD_DATA;

/* Equation-system records; their full definitions live with the solvers
 * (solvers/nonlinearSystem.h, solvers/linearSystem.h, solvers/mixedSystem.h). */
struct EQ_SYSTEM_NONLINEAR;
typedef struct EQ_SYSTEM_NONLINEAR EQ_SYSTEM_NONLINEAR;
struct EQ_SYSTEM_LINEAR;
typedef struct EQ_SYSTEM_LINEAR EQ_SYSTEM_LINEAR;
struct EQ_SYSTEM_MIXED;
typedef struct EQ_SYSTEM_MIXED EQ_SYSTEM_MIXED;

struct SIM_DATA;
typedef struct SIM_DATA SIM_DATA;
struct JACOBIAN_DATA;
typedef struct JACOBIAN_DATA JACOBIAN_DATA;

/* Number of time points kept in the ring: the current one and two older. */
#define SIZERINGBUFFER 3

/* ------------------------------------------------------------------------ */
/* Variable identity and records                                            */
/* ------------------------------------------------------------------------ */

typedef struct REAL_VAR_DATA {
  VAR_INFO info;
  const char* unit;
  const char* displayUnit;
  double min;
  double max;
  uint8_t fixed;
  uint8_t nominalGiven;
  double nominal;
  double start;
  uint8_t valueEvaluated; /* set by updateBoundParameters; nothing reads it */
} REAL_VAR_DATA;

typedef struct INTEGER_VAR_DATA {
  VAR_INFO info;
  int64_t min;
  int64_t max;
  uint8_t fixed;
  int64_t start;
} INTEGER_VAR_DATA;

typedef struct BOOLEAN_VAR_DATA {
  VAR_INFO info;
  uint8_t fixed;
  uint8_t start;
} BOOLEAN_VAR_DATA;

typedef struct STRING_VAR_DATA {
  VAR_INFO info;
  const char* start; /* plain NUL-terminated text; boxed when copied */
} STRING_VAR_DATA;

/* Alias link: which variable is aliased (nameID) and how (negate, kind).
 * Both models leave these records zero; the value-reference glue resolves
 * aliases through its own table. */
typedef struct ALIAS_VAR_DATA {
  int32_t negate;
  int32_t nameID;
  int32_t aliasType; /* 0 variable, 1 parameter, 2 time */
  VAR_INFO info;
  uint8_t filterOutput;
} ALIAS_VAR_DATA;

typedef struct SAMPLE_DESC {
  int32_t index;
  double start;
  double interval;
} SAMPLE_DESC;

/* Sub-clock of a clocked partition. The third word is the solver method of
 * the partition; null marks a continuous clocked partition. */
typedef struct SUB_CLOCK_DESC {
  int64_t shiftCounter;
  int64_t shiftResolution;
  const char* solverMethod;
  int64_t factorCounter;
  int64_t factorResolution;
  uint8_t holdEvents;
} SUB_CLOCK_DESC;

/* Base clock. The third word begins with a flag byte: 0 means the clock is
 * driven by an interval timer. */
typedef struct BASE_CLOCK_DESC {
  SUB_CLOCK_DESC* subClocks;
  int64_t numSubClocks;
  uint8_t isEventClock;
  double interval;
} BASE_CLOCK_DESC;

/* Run-time state of one base clock. */
typedef struct CLOCK_STATE {
  double interval;
  double timeLastTick;
  int64_t tickCount;
} CLOCK_STATE;

/* One interval timer of the synchronous clocks. */
typedef struct CLOCK_TIMER {
  int32_t clockIndex;
  int32_t kind; /* 0 = base clock */
  double activationTime;
} CLOCK_TIMER;

/* One sample of a delay buffer. */
typedef struct DELAY_SAMPLE {
  double time;
  double value;
} DELAY_SAMPLE;

/* ------------------------------------------------------------------------ */
/* Model information (the model-information file)                           */
/* ------------------------------------------------------------------------ */

typedef struct FUNCTION_ENTRY {
  int32_t id;     /* position in the list */
  char* name;     /* malloc copy of the name as written */
  FILE_INFO info; /* empty: file name "" and all numbers 0 */
} FUNCTION_ENTRY;

typedef struct MODEL_INFO {
  char* jsonPath; /* heap copy owned by the model description; null without resources */
  char* jsonText; /* text to parse; null: the reader reads jsonPath */
  uint64_t jsonLength;
  int32_t numFunctions;
  int32_t numEquations;
  int32_t numProfileBlocks;
  FUNCTION_ENTRY* functionNames; /* numFunctions entries, null until read */
  EQUATION_ENTRY* equationInfo;  /* numEquations + 1 entries, null until read */
} MODEL_INFO;

/* ------------------------------------------------------------------------ */
/* Model description                                                        */
/* ------------------------------------------------------------------------ */

typedef struct MODEL_DESCRIPTION {
  REAL_VAR_DATA* realVarInfos;
  INTEGER_VAR_DATA* intVarInfos;
  BOOLEAN_VAR_DATA* boolVarInfos;
  STRING_VAR_DATA* stringVarInfos;
  REAL_VAR_DATA* realParamInfos;
  INTEGER_VAR_DATA* intParamInfos;
  BOOLEAN_VAR_DATA* boolParamInfos;
  STRING_VAR_DATA* stringParamInfos;
  ALIAS_VAR_DATA* realAliasInfos;
  ALIAS_VAR_DATA* intAliasInfos;
  ALIAS_VAR_DATA* boolAliasInfos;
  ALIAS_VAR_DATA* stringAliasInfos;
  REAL_VAR_DATA* sensParamInfos; /* only with idaSensitivity; otherwise null */

  MODEL_INFO modelInfo;

  const char* modelClassName;
  const char* fileStem;
  const char* sourceDir;
  const char* guid;
  char* resourcesDir; /* local path of the resources directory, or null */

  int32_t numSamples;
  SAMPLE_DESC* samples;
  int32_t numBaseClocks;
  BASE_CLOCK_DESC* baseClocks;
  int32_t numSubClocks;
  SUB_CLOCK_DESC* subClocks;

  int32_t numStates;
  int32_t numRealVars;
  int32_t numDiscreteReals;
  int32_t numIntVars;
  int32_t numBoolVars;
  int32_t numStringVars;
  int32_t numRealParams;
  int32_t numIntParams;
  int32_t numBoolParams;
  int32_t numStringParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t numZeroCrossings;
  int32_t numRelations;
  int32_t numEventOperands;
  int32_t numDelays;
  int32_t numExtObjects;
  int32_t numMixedSystems;
  int32_t numLinearSystems;
  int32_t numNonlinearSystems;
  int32_t numStateSets;
  int32_t numRealAlias;
  int32_t numIntAlias;
  int32_t numBoolAlias;
  int32_t numStringAlias;
  int32_t numJacobians;
  int32_t numSensVars;
  int32_t numSensParams;
} MODEL_DESCRIPTION;

/* ------------------------------------------------------------------------ */
/* Time points                                                              */
/* ------------------------------------------------------------------------ */

typedef struct TIME_POINT_DATA {
  double time;
  double* realValues; /* states, derivatives, other reals; last numDiscreteReals discrete */
  int64_t* integerValues;
  int8_t* booleanValues;
  void** stringValues; /* boxed strings (tagged pointers) */
  void* reserved;      /* set and read by nothing */
} TIME_POINT_DATA;

/* ------------------------------------------------------------------------ */
/* Analytic Jacobians                                                       */
/* ------------------------------------------------------------------------ */

typedef struct SPARSITY_PATTERN {
  uint32_t* colStart; /* numCols + 1 */
  uint32_t* rowIndex; /* numNonZeros */
  uint32_t* colColor; /* numCols, colours 1 .. numColors */
  uint32_t numNonZeros;
  uint32_t numColors;
} SPARSITY_PATTERN;

typedef int (*JACOBIAN_COLUMN_FN)(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac);
typedef int (*JACOBIAN_INIT_FN)(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac);

struct JACOBIAN_DATA {
  uint32_t numCols;
  uint32_t numRows; /* also the column stride of the dense matrices filled from it */
  uint32_t workSize;
  SPARSITY_PATTERN* sparsity;
  double* seed;                      /* numCols */
  double* work;                      /* workSize */
  double* result;                    /* numRows */
  JACOBIAN_COLUMN_FN constantPartFn; /* optional; null in both models */
};

/* ------------------------------------------------------------------------ */
/* State sets, DAE mode, inline steps                                       */
/* ------------------------------------------------------------------------ */

typedef struct STATE_SET {
  int64_t numCandidates;
  int64_t numSelected;
  int64_t numDummies;
  const VAR_INFO* selectionMatrix; /* first integer variable of the selection matrix */
  int64_t* rowOrder;               /* numDummies */
  int64_t* colOrder;               /* numCandidates */
  double* jacobianBuffer;          /* numDummies x numCandidates, column-major */
  const VAR_INFO** stateVars;      /* numSelected */
  const VAR_INFO** candidateVars;  /* numCandidates */
  JACOBIAN_COLUMN_FN jacColumnFn;
  JACOBIAN_INIT_FN jacInitFn;
  int64_t jacIndex;
} STATE_SET;

/* Residual data of the DAE mode; neither model uses it, the record stays zero. */
typedef struct DAE_RESIDUAL_DATA {
  double* residualVars;
  double* auxiliaryVars;
  int64_t nResidualVars;
  int64_t nAlgebraicDAEVars;
  int64_t nAuxiliaryVars;
  int (*evaluateDAEResiduals)(SIM_DATA* data, THREAD_DATA* threadData, int evalContext);
  int* algIndexes;
} DAE_RESIDUAL_DATA;

typedef struct INLINE_STEP_DATA {
  double* algVars;
  double* algOldVars;
  double dt;
} INLINE_STEP_DATA;

/* Chattering bookkeeping; not used by the FMI runtime. */
typedef struct EVENT_CHATTER_INFO {
  int32_t capacity;
  int32_t* lastSteps;
  double* lastTimes;
  int32_t currentIndex;
  int32_t numEventsCounted;
} EVENT_CHATTER_INFO;

typedef struct CALL_COUNTERS {
  uint32_t odeCalls;
  uint32_t discreteUpdateCalls;
  uint32_t zcEquationCalls;
  uint32_t zcCalls;
  uint32_t algebraicCalls;
} CALL_COUNTERS;

/* Evaluation contexts, see setContext. */
typedef enum EVAL_CONTEXT {
  EVAL_CTX_UNKNOWN = 0,
  EVAL_CTX_ODE = 1,
  EVAL_CTX_ALGEBRAIC = 2,
  EVAL_CTX_EVENT_SEARCH = 3,
  EVAL_CTX_JACOBIAN = 4,
  EVAL_CTX_SYMBOLIC_JACOBIAN = 5
} EVAL_CONTEXT;

/* ------------------------------------------------------------------------ */
/* Simulation state                                                         */
/* ------------------------------------------------------------------------ */

typedef struct SIMULATION_STATE {
  double startTime;
  double stopTime;
  double stepSize;
  double tolerance;
  const char* integrationMethod;
  const char* resultFormat;
  const char* resultFilter;

  int32_t lsMethod;
  int32_t sparseLsMethod;
  int32_t mixedSysMethod;
  int32_t nonlinearMethod;
  int32_t nlsLinearMethod;

  int32_t evalContext;
  int32_t evalContextPrev;
  int32_t jacColumnCount;
  int32_t lambdaStepCount;
  double homotopyLambda;

  uint8_t initialPhase;
  uint8_t inDiscreteEval;
  uint8_t iterateAgain;
  uint8_t inNonlinearSolve;
  uint8_t divisionGuard;

  void** externalObjects;

  double nextSampleTime;
  double* sampleNextTimes;
  uint8_t* sampleActive;

  LIST* clockTimers;        /* of CLOCK_TIMER */
  CLOCK_STATE* clockStates; /* numBaseClocks */

  double* zcValues;
  double* zcValuesPre;
  double* zcValuesSaved;
  uint8_t* relationValues;
  uint8_t* relationValuesPre;
  uint8_t* relationValuesStored;
  double* eventOperands;
  int32_t* zcOrder;

  double oldTime;
  double* oldRealValues;
  int64_t* oldIntegerValues;
  int8_t* oldBooleanValues;
  void** oldStringValues;

  double* preRealValues;
  int64_t* preIntegerValues;
  int8_t* preBooleanValues;
  void** preStringValues;

  double* paramRealValues;
  int64_t* paramIntegerValues;
  uint8_t* paramBooleanValues;
  void** paramStringValues;

  double* inputValues;
  double* outputValues;

  JACOBIAN_DATA* jacobians; /* numJacobians, indexed by a system's jacIndex */

  EQ_SYSTEM_NONLINEAR* nonlinearSystems;
  int32_t currentSystemIndex;
  EQ_SYSTEM_LINEAR* linearSystems;
  EQ_SYSTEM_MIXED* mixedSystems;
  STATE_SET* stateSets;
  DAE_RESIDUAL_DATA* daeResidualData;
  INLINE_STEP_DATA* inlineStepData;

  double tStart;
  RINGBUFFER** delayBuffers; /* numDelays rings of DELAY_SAMPLE */

  EVENT_CHATTER_INFO chatterInfo;
  CALL_COUNTERS callCounters;

  /* Only with the runtime flag idaSensitivity. */
  int32_t* sensitivityParList; /* numSensParams */
  double* sensitivityMatrix;   /* numSensVars - numSensParams */

  /* The instance's own view of two process-wide settings that its
   * initialization changes, so that one instance's initialization never
   * changes another's: set when the initialization decided to go straight
   * to the homotopy (the homotopyOnFirstTry flag counts as given), and set
   * while the global adaptive homotopy first tries the plain problem (the
   * model's homotopy mode counts as 1 meanwhile). */
  int32_t homotopyOnFirstTry;
  int32_t plainTryBeforeAdaptiveHomotopy;
} SIMULATION_STATE;

/* ------------------------------------------------------------------------ */
/* The model's entry-point table                                            */
/* ------------------------------------------------------------------------ */

typedef int (*MODEL_EVAL_FN)(SIM_DATA* data, THREAD_DATA* threadData);
typedef int (*MODEL_OPTIMIZATION_FN)(SIM_DATA* data, double** res, short* index);

typedef struct MODEL_CALLBACKS {
  void (*reserved0)(void);
  void (*reserved1)(void);
  void (*reserved2)(void);
  void (*callExternalObjectDestructors)(SIM_DATA* data, THREAD_DATA* threadData);
  void (*initialNonLinearSystem)(int32_t n, EQ_SYSTEM_NONLINEAR* systems);
  void (*initialLinearSystem)(int32_t n, EQ_SYSTEM_LINEAR* systems);
  void (*initialMixedSystem)(int32_t n, EQ_SYSTEM_MIXED* systems);
  void (*initializeStateSets)(int32_t n, STATE_SET* sets, SIM_DATA* data);
  int (*initializeDAEmodeData)(SIM_DATA* data, DAE_RESIDUAL_DATA* daeData);
  MODEL_EVAL_FN functionODE;
  MODEL_EVAL_FN functionAlgebraics;
  MODEL_EVAL_FN functionDAE;
  MODEL_EVAL_FN functionLocalKnownVars;
  MODEL_EVAL_FN input_function;
  MODEL_EVAL_FN input_function_init;
  MODEL_EVAL_FN input_function_updateStartValues;
  MODEL_EVAL_FN data_function;
  MODEL_EVAL_FN output_function;
  MODEL_EVAL_FN setc_function;
  MODEL_EVAL_FN function_storeDelayed;
  MODEL_EVAL_FN updateBoundVariableAttributes;
  MODEL_EVAL_FN functionInitialEquations;
  int32_t initHomotopyMode; /* the model's homotopy mode; never written at run time */
  MODEL_EVAL_FN functionInitialEquations_lambda0;
  MODEL_EVAL_FN functionRemovedInitialEquations;
  MODEL_EVAL_FN updateBoundParameters;
  MODEL_EVAL_FN checkForAsserts;
  MODEL_EVAL_FN function_ZeroCrossingsEquations;
  int (*function_ZeroCrossings)(SIM_DATA* data, THREAD_DATA* threadData, double* gout);
  int (*function_updateRelations)(SIM_DATA* data, THREAD_DATA* threadData, int evaluateZeroCrossings);
  const char* (*zeroCrossingDescription)(int i, int** out_EquationIndexes);
  const char* (*relationDescription)(int i);
  void (*function_initSample)(SIM_DATA* data, THREAD_DATA* threadData);
  int32_t jacIndexA;
  int32_t jacIndexB;
  int32_t jacIndexC;
  int32_t jacIndexD;
  int32_t jacIndexF;
  JACOBIAN_INIT_FN initialAnalyticJacobianA;
  JACOBIAN_INIT_FN initialAnalyticJacobianB;
  JACOBIAN_INIT_FN initialAnalyticJacobianC;
  JACOBIAN_INIT_FN initialAnalyticJacobianD;
  JACOBIAN_INIT_FN initialAnalyticJacobianF;
  JACOBIAN_COLUMN_FN functionJacA_column;
  JACOBIAN_COLUMN_FN functionJacB_column;
  JACOBIAN_COLUMN_FN functionJacC_column;
  JACOBIAN_COLUMN_FN functionJacD_column;
  JACOBIAN_COLUMN_FN functionJacF_column;
  const char* (*linear_model_frame)(void);
  const char* (*linear_model_datarecovery_frame)(void);
  MODEL_OPTIMIZATION_FN mayer;
  MODEL_OPTIMIZATION_FN lagrange;
  MODEL_OPTIMIZATION_FN pickUpBoundsForInputsInOptimization;
  MODEL_OPTIMIZATION_FN setInputData;
  MODEL_OPTIMIZATION_FN getTimeGrid;
  int (*symbolicInlineSystem)(SIM_DATA* data, THREAD_DATA* threadData);
  void (*function_initSynchronous)(SIM_DATA* data, THREAD_DATA* threadData);
  void (*function_updateSynchronous)(SIM_DATA* data, THREAD_DATA* threadData, int64_t partition);
  void (*function_equationsSynchronous)(SIM_DATA* data, THREAD_DATA* threadData, int64_t partition);
  int (*inputNames)(SIM_DATA* data, char** names);
  int (*dataReconciliationInputNames)(SIM_DATA* data, char** names);
  void (*read_input_fmu)(MODEL_DESCRIPTION* model, SIMULATION_STATE* info);
  JACOBIAN_INIT_FN initDirectionalDerivativeJacobian;
  JACOBIAN_COLUMN_FN functionDirectionalDerivativeColumn;
  int32_t dirDerJacIndex;
} MODEL_CALLBACKS;

/* ------------------------------------------------------------------------ */
/* Simulation data                                                          */
/* ------------------------------------------------------------------------ */

struct SIM_DATA {
  RINGBUFFER* timePointRing;    /* SIZERINGBUFFER items of TIME_POINT_DATA */
  TIME_POINT_DATA** timePoints; /* ring order; [0] is the current time point */
  MODEL_DESCRIPTION* model;
  SIMULATION_STATE* simulationInfo;
  MODEL_CALLBACKS* callbacks;
};

#ifdef __cplusplus
}
#endif

#endif /* VNK_SIMULATION_DATA_H */

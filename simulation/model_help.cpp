/*
 * Builds and tears down the working memory of one model instance and offers the operations that
 * run on it: value snapshots, the event iteration, Jacobian evaluation by colours, comparisons
 * with hysteresis and arithmetic frozen between events. initializeDataStruc sizes the arrays from
 * the counts in data->model, so these must be set before it and stay unchanged until
 * deInitializeDataStruc. After that, the snapshot, comparison and start-value functions work on
 * data->timePoints[0], while the pre, old and stored arrays in simulationInfo hold earlier states
 * to compare with or return to. updateDiscreteSystem ties these together by evaluating the model
 * until nothing discrete changes any more.
 */
#include "simulation/model_help.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/delay.h"
#include "simulation/options.h"
#include "simulation/simulation_info_json.h"
#include "simulation/stateset.h"
#include "simulation/synchronous.h"
#include "solvers/solver_interface.h"
#include "util/corvel_string.h"
#include "util/list.h"
#include "util/memory_pool.h"
#include "util/ringbuffer.h"
#include "util/varinfo.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"

extern "C" {

/* ======================================================================== */
/* Allocation helpers of the set-up                                         */
/* ======================================================================== */

/* A zero or negative count allocates nothing and stores NULL; a negative
 * count or a size that wraps is refused like exhausted memory. */
static int vnk_count_size(int64_t count, size_t itemSize, size_t* bytes) {
  // Tested before the cast below, because a count of -1 turned into uint64_t would become a huge
  // positive number.
  if (count < 0) {
    return -1;
  }
  // Dividing the limit avoids the very multiplication that could wrap. With a 64-bit size_t and
  // 8-byte items the limit is 2^61 - 1, so a count of 2^61 is refused; its product 2^64 would wrap
  // to 0 bytes.
  if (itemSize != 0 && (uint64_t)count > (uint64_t)SIZE_MAX / itemSize) {
    return -1;
  }
  *bytes = (size_t)count * itemSize;
  return 0;
}

/* calloc of count items; throws the given text when a non-zero count fails. */
static void* vnk_heap_zeroed(THREAD_DATA* threadData, int64_t count, size_t itemSize, const char* failure) {
  size_t bytes = 0;
  // Only the verdict counts here, since calloc takes count and item size separately; the byte
  // total is not used further.
  if (vnk_count_size(count, itemSize, &bytes) != 0) {
    // throwStreamPrint must not return, as the lines below would go on with the refused count. The
    // text goes through "%s" so that a percent sign in it is not read as a format.
    throwStreamPrint(threadData, "%s", failure);
  }
  // An empty request has to be kept apart from a failed one: calloc may answer a zero size with
  // NULL, which the test below would report as exhausted memory.
  if (count == 0 || itemSize == 0) {
    return NULL;
  }
  void* p = calloc((size_t)count, itemSize);
  if (p == NULL) {
    throwStreamPrint(threadData, "%s", failure);
  }
  return p;
}

/* malloc of count items (not cleared). */
static void* vnk_heap_plain(THREAD_DATA* threadData, int64_t count, size_t itemSize, const char* failure) {
  size_t bytes = 0;
  if (vnk_count_size(count, itemSize, &bytes) != 0) {
    throwStreamPrint(threadData, "%s", failure);
  }
  if (bytes == 0) {
    return NULL;
  }
  // The block holds indeterminate values, so a caller has to write an item before reading it. Of
  // the two users in the set-up, zcOrder is filled at once, while eventOperands is filled only by
  // the _event_ functions.
  void* p = malloc(bytes);
  if (p == NULL) {
    throwStreamPrint(threadData, "%s", failure);
  }
  return p;
}

/* Zeroed block through the persistent slot of the allocation table. */
static void* vnk_block_zeroed(THREAD_DATA* threadData, int64_t count, size_t itemSize) {
  size_t bytes = 0;
  if (vnk_count_size(count, itemSize, &bytes) != 0) {
    throwStreamPrint(threadData, "out of memory");
  }
  if (bytes == 0) {
    return NULL;
  }
  // Blocks obtained here have to go back through free_persistent, that is, through VNK_BLOCK_FREE;
  // VNK_FREE would hand them to free, which did not allocate them.
  void* p = vnk_alloc_interface.alloc_zeroed_persistent(bytes);
  if (p == NULL) {
    throwStreamPrint(threadData, "out of memory");
  }
  return p;
}

// Clears the caller's pointer along with the release, so a second call on the same variable does
// nothing.
static void vnk_block_free(void** p) {
  if (*p != NULL) {
    vnk_alloc_interface.free_persistent(*p);
    *p = NULL;
  }
}

// For memory from calloc or malloc. The argument is evaluated twice and assigned to, so it must be
// a plain lvalue without side effects. Since free ignores NULL, fields that were never allocated
// can be passed as long as they hold NULL.
#define VNK_FREE(p)   \
  do {                \
    free((void*)(p)); \
    (p) = NULL;       \
  } while (0)

// For memory from the allocation table. The typed pointer is copied into a void* first, because
// the address of, say, a double* cannot be passed as a void**; that is also why the original has
// to be cleared separately afterwards.
#define VNK_BLOCK_FREE(p)        \
  do {                           \
    void* vnk_tmp_ = (void*)(p); \
    vnk_block_free(&vnk_tmp_);   \
    (p) = NULL;                  \
  } while (0)

/* ======================================================================== */
/* initializeDataStruc / deInitializeDataStruc                              */
/* ======================================================================== */

static void vnk_free_time_point_arrays(TIME_POINT_DATA* tp) {
  // Releases the four arrays but not the record itself, which is a local variable during the
  // set-up and a ring item later. The string array comes from the allocation table and needs the
  // other macro; the strings its entries refer to are not released here.
  VNK_FREE(tp->realValues);
  VNK_FREE(tp->integerValues);
  VNK_FREE(tp->booleanValues);
  VNK_BLOCK_FREE(tp->stringValues);
}

// Allocates in numbered steps and stops through throwStreamPrint at the first failure, leaving
// what was already stored for deInitializeDataStruc to release. Pointers are overwritten without
// freeing what they held, apart from the model-information tables. Fields filled only under a
// condition, such as the equation systems and the sensitivity arrays, must be NULL beforehand,
// because the tear-down passes them to the release macros in any case.
void initializeDataStruc(SIM_DATA* data, THREAD_DATA* threadData) {
  MODEL_DESCRIPTION* m = data->model;
  SIMULATION_STATE* s = data->simulationInfo;

  /* 1-3: the ring of time points */
  data->timePointRing = allocRingBuffer(SIZERINGBUFFER, (int)sizeof(TIME_POINT_DATA));
  if (data->timePointRing == NULL) {
    throwStreamPrint(threadData, "Your memory is not strong enough for our ringbuffer!");
  }
  for (int i = 0; i < SIZERINGBUFFER; ++i) {
    TIME_POINT_DATA tp;
    // Clearing the record first lets the failure path release it at any stage: arrays not yet
    // allocated are NULL, which the release macros accept.
    memset(&tp, 0, sizeof tp);
    size_t bytes = 0;
    // All four sizes are tested before anything is allocated. The shared bytes variable is
    // overwritten from call to call; just the return codes matter.
    int bad = vnk_count_size(m->numRealVars, sizeof(double), &bytes) != 0 ||
              vnk_count_size(m->numIntVars, sizeof(int64_t), &bytes) != 0 ||
              vnk_count_size(m->numBoolVars, sizeof(int8_t), &bytes) != 0 ||
              vnk_count_size(m->numStringVars, sizeof(void*), &bytes) != 0;
    if (!bad) {
      // The plain allocators are used here instead of the throwing helpers, since a throw in the
      // middle would lose the arrays held only by the local record.
      tp.realValues = m->numRealVars > 0 ? (double*)calloc((size_t)m->numRealVars, sizeof(double)) : NULL;
      tp.integerValues = m->numIntVars > 0 ? (int64_t*)calloc((size_t)m->numIntVars, sizeof(int64_t)) : NULL;
      tp.booleanValues = m->numBoolVars > 0 ? (int8_t*)calloc((size_t)m->numBoolVars, sizeof(int8_t)) : NULL;
      tp.stringValues =
          m->numStringVars > 0
              ? (void**)vnk_alloc_interface.alloc_zeroed_persistent((size_t)m->numStringVars * sizeof(void*))
              : NULL;
      // NULL means failure only where the count is above zero; a model without integer variables,
      // for example, keeps a NULL integerValues on purpose.
      bad = (m->numRealVars > 0 && tp.realValues == NULL) || (m->numIntVars > 0 && tp.integerValues == NULL) ||
            (m->numBoolVars > 0 && tp.booleanValues == NULL) || (m->numStringVars > 0 && tp.stringValues == NULL);
    }
    if (bad) {
      /* nothing of this time point is in the ring yet: release it here */
      vnk_free_time_point_arrays(&tp);
      throwStreamPrint(threadData, "out of memory");
    }
    // From here on the four arrays belong to the ring, and deInitializeDataStruc frees them by
    // walking its items.
    appendRingData(data->timePointRing, &tp);
  }
  data->timePoints = (TIME_POINT_DATA**)vnk_block_zeroed(threadData, SIZERINGBUFFER, sizeof(TIME_POINT_DATA*));
  // Fills the pointer table through which the rest of the code reaches the time points. It has to
  // follow the loop above, because the table can only refer to items already appended.
  rotateRingBuffer(data->timePointRing, 0, (void**)data->timePoints);

  /* 4: variable records */
  m->realVarInfos = (REAL_VAR_DATA*)vnk_block_zeroed(threadData, m->numRealVars, sizeof(REAL_VAR_DATA));
  // The records start zeroed, so start values and texts read as 0 and NULL until they are filled
  // in elsewhere. A kind with a count of zero keeps a NULL array, which is why later loops are
  // bounded by the count.
  m->intVarInfos = (INTEGER_VAR_DATA*)vnk_block_zeroed(threadData, m->numIntVars, sizeof(INTEGER_VAR_DATA));
  m->boolVarInfos = (BOOLEAN_VAR_DATA*)vnk_block_zeroed(threadData, m->numBoolVars, sizeof(BOOLEAN_VAR_DATA));
  m->stringVarInfos = (STRING_VAR_DATA*)vnk_block_zeroed(threadData, m->numStringVars, sizeof(STRING_VAR_DATA));
  m->realParamInfos = (REAL_VAR_DATA*)vnk_block_zeroed(threadData, m->numRealParams, sizeof(REAL_VAR_DATA));
  m->intParamInfos = (INTEGER_VAR_DATA*)vnk_block_zeroed(threadData, m->numIntParams, sizeof(INTEGER_VAR_DATA));
  m->boolParamInfos = (BOOLEAN_VAR_DATA*)vnk_block_zeroed(threadData, m->numBoolParams, sizeof(BOOLEAN_VAR_DATA));
  m->stringParamInfos = (STRING_VAR_DATA*)vnk_block_zeroed(threadData, m->numStringParams, sizeof(STRING_VAR_DATA));
  m->realAliasInfos = (ALIAS_VAR_DATA*)vnk_block_zeroed(threadData, m->numRealAlias, sizeof(ALIAS_VAR_DATA));
  m->intAliasInfos = (ALIAS_VAR_DATA*)vnk_block_zeroed(threadData, m->numIntAlias, sizeof(ALIAS_VAR_DATA));
  m->boolAliasInfos = (ALIAS_VAR_DATA*)vnk_block_zeroed(threadData, m->numBoolAlias, sizeof(ALIAS_VAR_DATA));
  m->stringAliasInfos = (ALIAS_VAR_DATA*)vnk_block_zeroed(threadData, m->numStringAlias, sizeof(ALIAS_VAR_DATA));
  m->samples = (SAMPLE_DESC*)vnk_block_zeroed(threadData, m->numSamples, sizeof(SAMPLE_DESC));

  /* 5: samples */
  s->nextSampleTime = s->startTime;
  // Takes over s->startTime as it stands, so the start time has to be set before this function
  // runs; the per-sample times and active flags begin at zero.
  s->sampleNextTimes = (double*)vnk_heap_zeroed(threadData, m->numSamples, sizeof(double), "out of memory");
  s->sampleActive = (uint8_t*)vnk_heap_zeroed(threadData, m->numSamples, sizeof(uint8_t), "out of memory");

  /* 6: clocks */
  m->baseClocks = (BASE_CLOCK_DESC*)vnk_block_zeroed(threadData, m->numBaseClocks, sizeof(BASE_CLOCK_DESC));
  m->subClocks = (SUB_CLOCK_DESC*)vnk_block_zeroed(threadData, m->numSubClocks, sizeof(SUB_CLOCK_DESC));
  s->clockStates = (CLOCK_STATE*)vnk_heap_zeroed(threadData, m->numBaseClocks, sizeof(CLOCK_STATE), "out of memory");

  /* 7: selectors and context */
  s->nlsLinearMethod = 1;
  s->evalContext = EVAL_CTX_ALGEBRAIC;
  s->lsMethod = 6;
  s->sparseLsMethod = 1;
  s->mixedSysMethod = 1;
  s->nonlinearMethod = 5;

  /* 8: zero crossings and relations */
  s->zcValues = (double*)vnk_heap_zeroed(threadData, m->numZeroCrossings, sizeof(double), "out of memory");
  s->zcValuesPre = (double*)vnk_heap_zeroed(threadData, m->numZeroCrossings, sizeof(double), "out of memory");
  s->zcValuesSaved = (double*)vnk_heap_zeroed(threadData, m->numZeroCrossings, sizeof(double), "out of memory");
  s->relationValues = (uint8_t*)vnk_heap_zeroed(threadData, m->numRelations, sizeof(uint8_t), "out of memory");
  s->relationValuesPre = (uint8_t*)vnk_heap_zeroed(threadData, m->numRelations, sizeof(uint8_t), "out of memory");
  s->relationValuesStored = (uint8_t*)vnk_heap_zeroed(threadData, m->numRelations, sizeof(uint8_t), "out of memory");
  s->zcOrder = (int32_t*)vnk_heap_plain(threadData, m->numZeroCrossings, sizeof(int32_t), "out of memory");
  // zcOrder starts as the identity permutation 0, 1, 2 and so on, which also gives each item of
  // the uncleared block a value.
  for (int32_t i = 0; i < m->numZeroCrossings; ++i) {
    s->zcOrder[i] = i;
  }
  // Left uncleared: a slot has a meaning only after an _event_ function has recorded into it, so
  // an evaluation with recording on must come before the first one that merely reads the slot.
  s->eventOperands = (double*)vnk_heap_plain(threadData, m->numEventOperands, sizeof(double), "out of memory");

  /* 9: old, pre and parameter values, inputs and outputs */
  s->oldRealValues = (double*)vnk_heap_zeroed(threadData, m->numRealVars, sizeof(double), "out of memory");
  // The old and pre arrays mirror the value arrays of a time point in item type and length,
  // because vnk_copy_values moves data between them with the same counts.
  s->oldIntegerValues = (int64_t*)vnk_heap_zeroed(threadData, m->numIntVars, sizeof(int64_t), "out of memory");
  s->oldBooleanValues = (int8_t*)vnk_heap_zeroed(threadData, m->numBoolVars, sizeof(int8_t), "out of memory");
  s->oldStringValues = (void**)vnk_block_zeroed(threadData, m->numStringVars, sizeof(void*));
  s->preRealValues = (double*)vnk_heap_zeroed(threadData, m->numRealVars, sizeof(double), "out of memory");
  s->preIntegerValues = (int64_t*)vnk_heap_zeroed(threadData, m->numIntVars, sizeof(int64_t), "out of memory");
  s->preBooleanValues = (int8_t*)vnk_heap_zeroed(threadData, m->numBoolVars, sizeof(int8_t), "out of memory");
  s->preStringValues = (void**)vnk_block_zeroed(threadData, m->numStringVars, sizeof(void*));
  s->paramRealValues = (double*)vnk_heap_zeroed(threadData, m->numRealParams, sizeof(double), "out of memory");
  s->paramIntegerValues = (int64_t*)vnk_heap_zeroed(threadData, m->numIntParams, sizeof(int64_t), "out of memory");
  s->paramBooleanValues = (uint8_t*)vnk_heap_zeroed(threadData, m->numBoolParams, sizeof(uint8_t), "out of memory");
  s->paramStringValues = (void**)vnk_block_zeroed(threadData, m->numStringParams, sizeof(void*));
  s->inputValues = (double*)vnk_heap_zeroed(threadData, m->numInputs, sizeof(double), "out of memory");
  s->outputValues = (double*)vnk_heap_zeroed(threadData, m->numOutputs, sizeof(double), "out of memory");

  /* 10: equation systems; the model provides the entry of every kind whose
   * count is non-zero */
  if (m->numMixedSystems > 0) {
    // The record size is asked from a function instead of taken with sizeof, so the array spacing
    // follows what the solver side reports. The array is zeroed before the callback fills it in.
    s->mixedSystems = (EQ_SYSTEM_MIXED*)vnk_block_zeroed(threadData, m->numMixedSystems, sizeOfMixedSystemRecord());
    data->callbacks->initialMixedSystem(m->numMixedSystems, s->mixedSystems);
  }
  if (m->numLinearSystems > 0) {
    s->linearSystems = (EQ_SYSTEM_LINEAR*)vnk_block_zeroed(threadData, m->numLinearSystems, sizeOfLinearSystemRecord());
    data->callbacks->initialLinearSystem(m->numLinearSystems, s->linearSystems);
  }
  if (m->numNonlinearSystems > 0) {
    s->nonlinearSystems =
        (EQ_SYSTEM_NONLINEAR*)vnk_block_zeroed(threadData, m->numNonlinearSystems, sizeOfNonlinearSystemRecord());
    data->callbacks->initialNonLinearSystem(m->numNonlinearSystems, s->nonlinearSystems);
  }
  if (m->numStateSets > 0) {
    // These records must exist before step 17, where initializeStateSetJacobians prepares the
    // Jacobians of the state sets, and that step also comes after the Jacobian array of step 12.
    s->stateSets = (STATE_SET*)vnk_block_zeroed(threadData, m->numStateSets, sizeof(STATE_SET));
    data->callbacks->initializeStateSets(m->numStateSets, s->stateSets, data);
  }

  /* 11: DAE mode and inline step records */
  s->daeResidualData = (DAE_RESIDUAL_DATA*)vnk_block_zeroed(threadData, 1, sizeof(DAE_RESIDUAL_DATA));
  (void)data->callbacks->initializeDAEmodeData(data, s->daeResidualData);
  s->inlineStepData = (INLINE_STEP_DATA*)vnk_block_zeroed(threadData, 1, sizeof(INLINE_STEP_DATA));
  // Both arrays hang on the record from the line above, so the tear-down has to free them before
  // the record.
  s->inlineStepData->algVars = (double*)vnk_heap_zeroed(threadData, m->numStates, sizeof(double), "out of memory");
  s->inlineStepData->algOldVars = (double*)vnk_heap_zeroed(threadData, m->numStates, sizeof(double), "out of memory");

  /* 12: analytic Jacobians */
  s->jacobians = (JACOBIAN_DATA*)vnk_block_zeroed(threadData, m->numJacobians, sizeof(JACOBIAN_DATA));

  /* 13: the model-information reader fills these; tables of an earlier read
   * are released rather than dropped */
  modelInfoReleaseTables(&m->modelInfo);

  /* 14: external objects */
  s->externalObjects =
      (void**)vnk_heap_zeroed(threadData, m->numExtObjects, sizeof(void*), "error allocating external objects");

  /* 15: chattering bookkeeping, counters, phase flags */
  s->chatterInfo.capacity = 100;
  // The length of both arrays must stay equal to chatterInfo.capacity, set just above to the same
  // 100; a change to one of the three numbers needs the other two.
  s->chatterInfo.lastSteps = (int32_t*)vnk_heap_zeroed(threadData, 100, sizeof(int32_t), "out of memory");
  s->chatterInfo.lastTimes = (double*)vnk_heap_zeroed(threadData, 100, sizeof(double), "out of memory");
  s->chatterInfo.currentIndex = 0;
  s->chatterInfo.numEventsCounted = 0;
  memset(&s->callCounters, 0, sizeof s->callCounters);
  s->homotopyLambda = 1.0;
  s->initialPhase = 0;
  s->inDiscreteEval = 0;
  s->inNonlinearSolve = 0;
  s->divisionGuard = 0;

  /* 16: delay buffers */
  s->delayBuffers = (RINGBUFFER**)vnk_heap_zeroed(threadData, m->numDelays, sizeof(RINGBUFFER*), "out of memory");
  for (int32_t i = 0; i < m->numDelays; ++i) {
    // The pointer array starts zeroed, so if the set-up stops during this loop, the tear-down
    // finds NULL for the delays not reached and skips them.
    s->delayBuffers[i] = allocRingBuffer(1024, (int)sizeof(DELAY_SAMPLE));
  }

  /* 17: state-set Jacobians */
  initializeStateSetJacobians(data, threadData);

  /* 18: sensitivities */
  if (vnk_flag[FLAG_IDA_SENSITIVITY]) {
    // Allocated only when the flag is set. Without it these fields keep their former value, which
    // must be NULL for the tear-down.
    s->sensitivityParList = (int32_t*)vnk_heap_zeroed(threadData, m->numSensParams, sizeof(int32_t), "out of memory");
    s->sensitivityMatrix = (double*)vnk_heap_zeroed(threadData, (int64_t)m->numSensVars - m->numSensParams,
                                                    sizeof(double), "out of memory");
    m->sensParamInfos = (REAL_VAR_DATA*)vnk_block_zeroed(threadData, m->numSensVars, sizeof(REAL_VAR_DATA));
  }
}

static void vnk_free_var_infos_of(REAL_VAR_DATA* a, int32_t n) {
  // The NULL test lies in the loop condition, so a set-up that stopped before allocating this
  // array simply runs no iteration even though its count is above zero.
  for (int32_t i = 0; a != NULL && i < n; ++i) freeVarInfo(&a[i].info);
}

// Undoes initializeDataStruc, also after one that stopped half-way: a missing array is NULL and is
// skipped. The pointers are cleared as they are released, so a later tear-down does not free them
// twice. The order matters wherever a record owns further memory, because its contents must go
// before the array that holds it.
void deInitializeDataStruc(SIM_DATA* data) {
  if (data == NULL) {
    return;
  }
  MODEL_DESCRIPTION* m = data->model;
  SIMULATION_STATE* s = data->simulationInfo;

  /* time points: walk the ring itself, which holds every item appended even
   * when the set-up stopped before timePoints was filled */
  if (data->timePointRing != NULL) {
    int n = ringBufferLength(data->timePointRing);
    for (int i = 0; i < n; ++i) {
      // Frees what each ring item points to while the ring still exists; freeRingBuffer comes
      // after this loop, since the pointers are read out of the items themselves.
      vnk_free_time_point_arrays((TIME_POINT_DATA*)getRingData(data->timePointRing, i));
    }
  }
  VNK_BLOCK_FREE(data->timePoints);
  if (data->timePointRing != NULL) {
    freeRingBuffer(data->timePointRing);
    data->timePointRing = NULL;
  }
  // The ring hangs directly on data and is already gone at this point. Everything below is reached
  // through the model or the simulation state, so without either of them there is nothing left to
  // find.
  if (m == NULL || s == NULL) {
    return;
  }

  /* variable records; heap-built identities only without a model reader */
  if (data->callbacks == NULL || data->callbacks->read_input_fmu == NULL) {
    // The identities are released before the record arrays that contain them. The loops rely on
    // the same counts the arrays were allocated with; a count raised in between would run past the
    // end.
    vnk_free_var_infos_of(m->realVarInfos, m->numRealVars);
    for (int32_t i = 0; m->intVarInfos != NULL && i < m->numIntVars; ++i) freeVarInfo(&m->intVarInfos[i].info);
    for (int32_t i = 0; m->boolVarInfos != NULL && i < m->numBoolVars; ++i) freeVarInfo(&m->boolVarInfos[i].info);
    for (int32_t i = 0; m->stringVarInfos != NULL && i < m->numStringVars; ++i) freeVarInfo(&m->stringVarInfos[i].info);
    vnk_free_var_infos_of(m->realParamInfos, m->numRealParams);
    for (int32_t i = 0; m->intParamInfos != NULL && i < m->numIntParams; ++i) freeVarInfo(&m->intParamInfos[i].info);
    for (int32_t i = 0; m->boolParamInfos != NULL && i < m->numBoolParams; ++i) freeVarInfo(&m->boolParamInfos[i].info);
    for (int32_t i = 0; m->stringParamInfos != NULL && i < m->numStringParams; ++i)
      freeVarInfo(&m->stringParamInfos[i].info);
    for (int32_t i = 0; m->realAliasInfos != NULL && i < m->numRealAlias; ++i) freeVarInfo(&m->realAliasInfos[i].info);
    for (int32_t i = 0; m->intAliasInfos != NULL && i < m->numIntAlias; ++i) freeVarInfo(&m->intAliasInfos[i].info);
    for (int32_t i = 0; m->boolAliasInfos != NULL && i < m->numBoolAlias; ++i) freeVarInfo(&m->boolAliasInfos[i].info);
    for (int32_t i = 0; m->stringAliasInfos != NULL && i < m->numStringAlias; ++i)
      freeVarInfo(&m->stringAliasInfos[i].info);
    vnk_free_var_infos_of(m->sensParamInfos, m->numSensVars);
  }
  // The macros follow the helper used in the set-up: what came from vnk_block_zeroed goes through
  // VNK_BLOCK_FREE, and what came from the heap helpers or calloc goes through VNK_FREE. A new
  // field needs the matching pair in both functions.
  VNK_BLOCK_FREE(m->realVarInfos);
  VNK_BLOCK_FREE(m->intVarInfos);
  VNK_BLOCK_FREE(m->boolVarInfos);
  VNK_BLOCK_FREE(m->stringVarInfos);
  VNK_BLOCK_FREE(m->realParamInfos);
  VNK_BLOCK_FREE(m->intParamInfos);
  VNK_BLOCK_FREE(m->boolParamInfos);
  VNK_BLOCK_FREE(m->stringParamInfos);
  VNK_BLOCK_FREE(m->realAliasInfos);
  VNK_BLOCK_FREE(m->intAliasInfos);
  VNK_BLOCK_FREE(m->boolAliasInfos);
  VNK_BLOCK_FREE(m->stringAliasInfos);

  /* samples and clocks */
  VNK_BLOCK_FREE(m->samples);
  VNK_FREE(s->sampleNextTimes);
  VNK_FREE(s->sampleActive);
  VNK_BLOCK_FREE(m->baseClocks);
  VNK_BLOCK_FREE(m->subClocks);

  /* zero crossings and relations */
  VNK_FREE(s->zcValues);
  VNK_FREE(s->zcValuesPre);
  VNK_FREE(s->zcValuesSaved);
  VNK_FREE(s->relationValues);
  VNK_FREE(s->relationValuesPre);
  VNK_FREE(s->relationValuesStored);
  VNK_FREE(s->zcOrder);

  /* old, pre and parameter values */
  VNK_FREE(s->oldRealValues);
  VNK_FREE(s->oldIntegerValues);
  VNK_FREE(s->oldBooleanValues);
  // Only the array of string pointers goes here. The same strings can be referenced from the time
  // points and the pre values as well, because snapshots copy pointers and not text.
  VNK_BLOCK_FREE(s->oldStringValues);
  VNK_FREE(s->preRealValues);
  VNK_FREE(s->preIntegerValues);
  VNK_FREE(s->preBooleanValues);
  VNK_BLOCK_FREE(s->preStringValues);
  VNK_FREE(s->paramRealValues);
  VNK_FREE(s->paramIntegerValues);
  VNK_FREE(s->paramBooleanValues);
  VNK_BLOCK_FREE(s->paramStringValues);

  /* equation-system arrays; the systems' own data went with
   * freeNonlinearSystems / freeLinearSystems */
  VNK_BLOCK_FREE(s->mixedSystems);
  VNK_BLOCK_FREE(s->linearSystems);
  VNK_BLOCK_FREE(s->nonlinearSystems);

  // Releases just the array of records. The seed, work, result and sparsity memory of a record is
  // the business of freeAnalyticJacobian and is not touched by this line, so it must have been
  // released while the records could still be reached.
  VNK_BLOCK_FREE(s->jacobians);
  VNK_BLOCK_FREE(s->daeResidualData);
  VNK_FREE(s->inputValues);
  VNK_FREE(s->outputValues);
  VNK_FREE(s->externalObjects);
  VNK_FREE(s->chatterInfo.lastSteps);
  VNK_FREE(s->chatterInfo.lastTimes);

  /* delays and synchronous clocks */
  if (s->delayBuffers != NULL) {
    // The ring buffers go first, then the array that points to them; the reverse order would lose
    // their addresses.
    for (int32_t i = 0; i < m->numDelays; ++i) {
      if (s->delayBuffers[i] != NULL) {
        freeRingBuffer(s->delayBuffers[i]);
        s->delayBuffers[i] = NULL;
      }
    }
  }
  VNK_FREE(s->delayBuffers);
  // Runs while s->clockStates is still allocated; that array is released only further down.
  freeSynchronous(data);

  /* state sets */
  freeStateSetData(data);
  // The array goes after freeStateSetData, which still gets to see the state-set records through
  // data.
  VNK_BLOCK_FREE(s->stateSets);

  /* sensitivities */
  VNK_FREE(s->sensitivityParList);
  VNK_FREE(s->sensitivityMatrix);
  VNK_BLOCK_FREE(m->sensParamInfos);

  VNK_FREE(s->eventOperands);
  VNK_FREE(s->clockStates);
  // The inner arrays can only be reached through this record, so the test protects their access
  // when the set-up never got as far as step 11.
  if (s->inlineStepData != NULL) {
    VNK_FREE(s->inlineStepData->algVars);
    VNK_FREE(s->inlineStepData->algOldVars);
  }
  VNK_BLOCK_FREE(s->inlineStepData);

  /* what the model-information reader built, and its file path */
  modelInfoDeinit(&m->modelInfo);
}

// Releases what the record owns but not the record, which may be an element of the s->jacobians
// array. A NULL argument is ignored, and the fields end up NULL, so a repeated call has nothing
// left to free.
void freeAnalyticJacobian(JACOBIAN_DATA* jac) {
  if (jac == NULL) {
    return;
  }
  VNK_FREE(jac->seed);
  VNK_FREE(jac->work);
  VNK_FREE(jac->result);
  releaseSparsePattern(&jac->sparsity);
}

// Frees the three index arrays and leaves the pattern itself to the caller; releaseSparsePattern
// is the variant that frees both and clears the pointer.
void freeSparsePattern(SPARSITY_PATTERN* pattern) {
  if (pattern == NULL) {
    return;
  }
  VNK_FREE(pattern->rowIndex);
  VNK_FREE(pattern->colColor);
  VNK_FREE(pattern->colStart);
}

// Takes the address of the pointer to be able to clear it. The pointer argument itself must not be
// NULL, while the pattern it refers to may be. The pattern record has to come from malloc or
// calloc, since it is passed to free.
void releaseSparsePattern(SPARSITY_PATTERN** pattern) {
  if (*pattern != NULL) {
    freeSparsePattern(*pattern);
    free(*pattern);
    *pattern = NULL;
  }
}

/* ======================================================================== */
/* Analytic Jacobian by colours                                             */
/* ======================================================================== */

/* Column j of the matrix from the result of its colour's model call. */
static inline __attribute__((always_inline)) void storeJacobianColumn(
    double* column, uint32_t j, const uint32_t* colStart, const uint32_t* rowIndex, const double* result,
    const double* columnScale, JACOBIAN_ENTRY_TRANSFORM transform, void* transformContext) {
  // The entries of column j occupy positions colStart[j] up to but not including colStart[j + 1],
  // so colStart needs one item more than there are columns. With colStart = 0, 2, 3, column 0 has
  // entries 0 and 1, and column 1 has entry 2.
  const uint32_t end = colStart[j + 1];
  for (uint32_t k = colStart[j]; k < end; ++k) {
    const uint32_t r = rowIndex[k];
    double v = result[r];
    // Scaling comes before the transform, so the transform receives the scaled value. Both apply
    // to entries of the pattern only; positions outside it keep the zero from the initial memset.
    if (columnScale != NULL) {
      v *= columnScale[j];
    }
    if (transform != NULL) {
      v = transform(transformContext, r, j, v);
    }
    column[r] = v;
  }
}

// Fills the matrix column by column, with entry (r, j) at j * rows + r, using one model call per
// colour instead of one per column. This works only if columns of equal colour share no row,
// because their contributions are added up in one result vector. The seed must be all zero on
// entry and is all zero again on return. A non-zero code from columnFn ends the evaluation and is
// passed on; the matrix then holds just the colours finished before it.
int evaluateAnalyticJacobianByColors(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                     JACOBIAN_DATA* parentJac, JACOBIAN_COLUMN_FN columnFn, double* matrix,
                                     const double* columnScale, JACOBIAN_ENTRY_TRANSFORM transform,
                                     void* transformContext) {
  const uint32_t rows = jac->numRows;
  const uint32_t cols = jac->numCols;
  if (matrix != NULL && rows > 0 && cols > 0) {
    // The product is formed in size_t, since two 32-bit factors could wrap before being widened.
    // With a NULL matrix the model calls below still take place, but nothing is stored.
    memset(matrix, 0, (size_t)rows * cols * sizeof(double));
  }
  // Runs before the first colour and also when there turns out to be no usable pattern, so its
  // effects do not depend on the test that follows.
  if (jac->constantPartFn != NULL) {
    jac->constantPartFn(data, threadData, jac, parentJac);
  }
  const SPARSITY_PATTERN* sp = jac->sparsity;
  // Without a pattern the call still succeeds, and the caller gets an all-zero matrix.
  if (sp == NULL || sp->numColors == 0 || cols == 0) {
    return 0;
  }
  const uint32_t* const colColor = sp->colColor;
  const uint32_t* const colStart = sp->colStart;
  const uint32_t* const rowIndex = sp->rowIndex;
  double* const seed = jac->seed;
  // Colours count from 1. Take three columns coloured 1, 2, 1: the first pass sets the seed to (1,
  // 0, 1) and end to 3, and one call serves columns 0 and 2; the second pass sets the seed to (0,
  // 1, 0) and end to 2, and serves column 1.
  for (uint32_t color = 1; color <= sp->numColors; ++color) {
    /* The colour's columns lie before end: the pass after the model call
     * stops there. */
    uint32_t end = 0;
    for (uint32_t j = 0; j < cols; ++j) {
      if (colColor[j] == color) {
        seed[j] = 1.0;
        end = j + 1;
      }
    }
    if (end == 0) {
      continue; /* a colour without columns needs no model call */
    }
    const int rc = columnFn(data, threadData, jac, parentJac);
    // Read after the call, so the loop below works with the buffer the record refers to once
    // columnFn is done.
    const double* const result = jac->result;
    const int store = rc == 0 && matrix != NULL;
    for (uint32_t j = 0; j < end; ++j) {
      if (colColor[j] != color) {
        continue;
      }
      if (store) {
        /* Without a transform the loop makes no call (and keeps its
         * registers). */
        if (transform == NULL) {
          storeJacobianColumn(matrix + (size_t)j * rows, j, colStart, rowIndex, result, columnScale, NULL, NULL);
        } else {
          storeJacobianColumn(matrix + (size_t)j * rows, j, colStart, rowIndex, result, columnScale, transform,
                              transformContext);
        }
      }
      // Cleared even when the model call failed, because otherwise the next evaluation would start
      // with leftover seeds and mix foreign columns into its results. This is why the return code
      // is tested only after the loop.
      seed[j] = 0.0;
    }
    if (rc != 0) {
      return rc;
    }
  }
  return 0;
}

/* ======================================================================== */
/* Value copies                                                             */
/* ======================================================================== */

static void vnk_copy_values(double* dr, int64_t* di, int8_t* db, void** ds, const double* sr, const int64_t* si,
                            const int8_t* sb, void* const* ss, const MODEL_DESCRIPTION* m) {
  // The counts are tested because an empty array is NULL here, and memcpy must not be given NULL
  // even for zero bytes. For strings just the pointers are copied, so source and destination share
  // the texts. Source and destination arrays must not overlap.
  if (m->numRealVars > 0) memcpy(dr, sr, sizeof(double) * (size_t)m->numRealVars);
  if (m->numIntVars > 0) memcpy(di, si, sizeof(int64_t) * (size_t)m->numIntVars);
  if (m->numBoolVars > 0) memcpy(db, sb, sizeof(int8_t) * (size_t)m->numBoolVars);
  if (m->numStringVars > 0) memcpy(ds, ss, sizeof(void*) * (size_t)m->numStringVars);
}

// Makes the current values the reference for checkForDiscreteChanges. Unlike storeOldValues it
// does not keep the time.
void storePreValues(SIM_DATA* data) {
  SIMULATION_STATE* s = data->simulationInfo;
  const TIME_POINT_DATA* tp = data->timePoints[0];
  vnk_copy_values(s->preRealValues, s->preIntegerValues, s->preBooleanValues, s->preStringValues, tp->realValues,
                  tp->integerValues, tp->booleanValues, tp->stringValues, data->model);
}

static void vnk_copy_time_point(TIME_POINT_DATA* dst, const TIME_POINT_DATA* src, const MODEL_DESCRIPTION* m) {
  dst->time = src->time;
  vnk_copy_values(dst->realValues, dst->integerValues, dst->booleanValues, dst->stringValues, src->realValues,
                  src->integerValues, src->booleanValues, src->stringValues, m);
}

// Spreads time point 0 over the whole ring. Because the index rises, each step copies what the
// step before has just written: values 5, 3, 1 become 5, 5, 5. Going downwards would merely shift
// them.
void overwriteOldSimulationData(SIM_DATA* data) {
  int n = ringBufferLength(data->timePointRing);
  for (int i = 1; i < n; ++i) {
    vnk_copy_time_point(data->timePoints[i], data->timePoints[i - 1], data->model);
  }
}

// Shifts the history one place towards the front and thereby drops the current time point: values
// 5, 3, 1 become 3, 1, 1. The last time point keeps its contents. The rising index is needed so
// that each source is read before it is overwritten.
void restoreExtrapolationDataOld(SIM_DATA* data) {
  int n = ringBufferLength(data->timePointRing);
  for (int i = 1; i < n; ++i) {
    vnk_copy_time_point(data->timePoints[i - 1], data->timePoints[i], data->model);
  }
}

// Keeps one copy of the current time point, time included, for restoreOldValues. There is a single
// slot, so a second call replaces the first.
void storeOldValues(SIM_DATA* data) {
  SIMULATION_STATE* s = data->simulationInfo;
  const TIME_POINT_DATA* tp = data->timePoints[0];
  s->oldTime = tp->time;
  vnk_copy_values(s->oldRealValues, s->oldIntegerValues, s->oldBooleanValues, s->oldStringValues, tp->realValues,
                  tp->integerValues, tp->booleanValues, tp->stringValues, data->model);
}

// Writes back the last storeOldValues copy, which must have been taken before; otherwise the time
// point receives whatever the set-up left in the old arrays. The other time points, the pre values
// and the relations stay as they are.
void restoreOldValues(SIM_DATA* data) {
  SIMULATION_STATE* s = data->simulationInfo;
  TIME_POINT_DATA* tp = data->timePoints[0];
  tp->time = s->oldTime;
  vnk_copy_values(tp->realValues, tp->integerValues, tp->booleanValues, tp->stringValues, s->oldRealValues,
                  s->oldIntegerValues, s->oldBooleanValues, s->oldStringValues, data->model);
}

void updateRelationsPre(SIM_DATA* data) {
  int32_t n = data->model->numRelations;
  // The item count serves as byte count because a relation is stored as one uint8_t; a wider type
  // would need a factor here and in storeRelations.
  if (n > 0) memcpy(data->simulationInfo->relationValuesPre, data->simulationInfo->relationValues, (size_t)n);
}

void storeRelations(SIM_DATA* data) {
  int32_t n = data->model->numRelations;
  if (n > 0) memcpy(data->simulationInfo->relationValuesStored, data->simulationInfo->relationValues, (size_t)n);
}

// Compares the relations with the pre copy and not with the stored one, so the answer refers to
// the last updateRelationsPre. It stops at the first difference; a model without relations gives
// 0.
int checkRelations(SIM_DATA* data) {
  const SIMULATION_STATE* s = data->simulationInfo;
  for (int32_t i = 0; i < data->model->numRelations; ++i) {
    if (s->relationValues[i] != s->relationValuesPre[i]) {
      return 1;
    }
  }
  return 0;
}

// Lets a missing string count as an empty one, so a NULL entry, as the set-up leaves it, and a
// boxed empty text do not register as a change.
static const char* vnk_string_text(void* boxed) { return boxed != NULL ? corvel_string_chars(boxed) : ""; }

// Tells whether a discrete variable differs from its pre value. Without the log stream the first
// difference ends the search; with it the search goes through all variables, so that each change
// is printed by name.
int checkForDiscreteChanges(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  const MODEL_DESCRIPTION* m = data->model;
  const SIMULATION_STATE* s = data->simulationInfo;
  const TIME_POINT_DATA* tp = data->timePoints[0];
  const int32_t n = m->numRealVars;
  const int32_t d = m->numDiscreteReals;

  if (!ACTIVE_STREAM(LOG_EVENTS_V)) {
    // The discrete reals are the last d of the n real variables: with n = 10 and d = 3, items 7 to
    // 9 are compared. The continuous ones before them change all the time and must not count as an
    // event. The d > 0 test also keeps NULL arrays out of memcmp.
    if (d > 0 && memcmp(tp->realValues + (n - d), s->preRealValues + (n - d), sizeof(double) * (size_t)d) != 0) {
      return 1;
    }
    if (m->numIntVars > 0 &&
        memcmp(tp->integerValues, s->preIntegerValues, sizeof(int64_t) * (size_t)m->numIntVars) != 0) {
      return 1;
    }
    if (m->numBoolVars > 0 &&
        memcmp(tp->booleanValues, s->preBooleanValues, sizeof(int8_t) * (size_t)m->numBoolVars) != 0) {
      return 1;
    }
    for (int32_t i = 0; i < m->numStringVars; ++i) {
      // Compared by text, because the same text may sit in two different boxes and the pointers
      // alone would then report a false change.
      if (strcmp(vnk_string_text(tp->stringValues[i]), vnk_string_text(s->preStringValues[i])) != 0) {
        return 1;
      }
    }
    return 0;
  }

  infoStreamPrint(LOG_EVENTS_V, 1, "check for discrete changes at time=%.12g", tp->time);
  if (d == 0 && m->numIntVars == 0 && m->numBoolVars == 0 && m->numStringVars == 0) {
    // The stream print with 1 as second argument opened a nested block, so this early return has
    // to close it just like the normal end does.
    messageClose(LOG_EVENTS_V);
    return 0;
  }
  int changed = 0;
  for (int32_t i = n - d; i < n; ++i) {
    double pre = s->preRealValues[i];
    double now = tp->realValues[i];
    if (isnan(pre) || isnan(now) || pre != now) {
      infoStreamPrint(LOG_EVENTS_V, 0, "discrete var changed: %s from %g to %g", m->realVarInfos[i].info.name, pre,
                      now);
      changed = 1;
    }
  }
  for (int32_t i = 0; i < m->numIntVars; ++i) {
    if (s->preIntegerValues[i] != tp->integerValues[i]) {
      infoStreamPrint(LOG_EVENTS_V, 0, "discrete var changed: %s from %ld to %ld", m->intVarInfos[i].info.name,
                      (long)s->preIntegerValues[i], (long)tp->integerValues[i]);
      changed = 1;
    }
  }
  for (int32_t i = 0; i < m->numBoolVars; ++i) {
    if (s->preBooleanValues[i] != tp->booleanValues[i]) {
      infoStreamPrint(LOG_EVENTS_V, 0, "discrete var changed: %s from %d to %d", m->boolVarInfos[i].info.name,
                      (int)s->preBooleanValues[i], (int)tp->booleanValues[i]);
      changed = 1;
    }
  }
  for (int32_t i = 0; i < m->numStringVars; ++i) {
    const char* pre = vnk_string_text(s->preStringValues[i]);
    const char* now = vnk_string_text(tp->stringValues[i]);
    if (strcmp(pre, now) != 0) {
      infoStreamPrint(LOG_EVENTS_V, 0, "discrete var changed: %s from %s to %s", m->stringVarInfos[i].info.name, pre,
                      now);
      changed = 1;
    }
  }
  messageClose(LOG_EVENTS_V);
  return changed;
}

// Event iteration: the model is evaluated again until no discrete variable, no relation and no
// iterateAgain request asks for another pass. On return the stored relations match the settled
// state. If the state does not settle within maxEventIterations, the function leaves through
// throwStreamPrint.
void updateDiscreteSystem(SIM_DATA* data, THREAD_DATA* threadData) {
  SIMULATION_STATE* s = data->simulationInfo;
  s->iterateAgain = 0;
  s->callCounters.discreteUpdateCalls += 1;

  data->callbacks->function_updateRelations(data, threadData, 1);
  // The relations just updated become the reference before the model is evaluated, so the check
  // below reports only what the evaluation itself flips.
  updateRelationsPre(data);
  storeRelations(data);

  data->callbacks->functionDAE(data, threadData);
  int relationChanged = checkRelations(data);
  int iterations = 0;
  for (;;) {
    // The variable check stands first in the condition, so its log output appears in every pass,
    // even if a changed relation already decides the outcome.
    if (!checkForDiscreteChanges(data, threadData) && !relationChanged && !s->iterateAgain) {
      storeRelations(data);
      return;
    }
    // The pre values and relations must be taken over before the next evaluation: it then sees the
    // latest state as its past, and the following comparison measures only the newest pass.
    storePreValues(data);
    updateRelationsPre(data);
    printRelations(data, LOG_EVENTS_V);
    printZeroCrossings(data, LOG_EVENTS_V);
    data->callbacks->functionDAE(data, threadData);
    // Tested after the evaluation and before counting. With a limit of 2, the passes counted 0 and
    // 1 complete, and the third throws after its evaluation, which is the fourth functionDAE call
    // including the one before the loop.
    if (iterations >= maxEventIterations) {
      throwStreamPrint(threadData, TOO_MANY_EVENT_ITERATIONS_FORMAT, (int)maxEventIterations, "mei");
    }
    relationChanged = checkRelations(data);
    iterations += 1;
  }
}

// Moves the present zero-crossing values into the pre array and then lets the model compute new
// ones into the same place. The copy has to come first, since the callback overwrites its source.
void saveZeroCrossings(SIM_DATA* data, THREAD_DATA* threadData) {
  int32_t n = data->model->numZeroCrossings;
  if (n > 0) {
    memcpy(data->simulationInfo->zcValuesPre, data->simulationInfo->zcValues, sizeof(double) * (size_t)n);
  }
  data->callbacks->function_ZeroCrossings(data, threadData, data->simulationInfo->zcValues);
}

/* Boxed copy of a start text that lives as long as the value arrays. */
static void* vnk_persistent_string(const char* text) {
  // Missing and empty texts share one constant box, and a single character uses a ready-made table
  // indexed by the unsigned byte; a plain char could be negative for bytes above 127. Such shared
  // boxes must not be changed or released through a variable that refers to them.
  if (text == NULL) {
    return qrl_emptystring;
  }
  size_t len = strlen(text);
  if (len == 0) {
    return qrl_emptystring;
  }
  if (len == 1) {
    return qrl_strings_len1[(unsigned char)text[0]];
  }
  uint64_t* block = (uint64_t*)vnk_alloc_interface.alloc_string_persistent((size_t)VNK_STRING_BLOCK_BYTES(len));
  if (block == NULL) {
    // This call must not return, because the block is written to right below.
    qrl_do_out_of_memory();
  }
  // The first 64-bit word holds the header derived from the length, and the text follows from the
  // second word on, copied with its terminator by means of len + 1. Callers receive the tagged
  // address and not the raw one.
  block[0] = VNK_STRINGHDR(len);
  memcpy((char*)(block + 1), text, len + 1);
  return VNK_TAGPTR(block);
}

// Copies the start attributes into the live parameter values. Texts longer than one character are
// boxed anew on each call, so a repeated call replaces the earlier boxes in the array without
// releasing them here.
void setAllParamsToStart(SIM_DATA* data) {
  const MODEL_DESCRIPTION* m = data->model;
  SIMULATION_STATE* s = data->simulationInfo;
  for (int32_t i = 0; i < m->numRealParams; ++i) s->paramRealValues[i] = m->realParamInfos[i].start;
  for (int32_t i = 0; i < m->numIntParams; ++i) s->paramIntegerValues[i] = m->intParamInfos[i].start;
  for (int32_t i = 0; i < m->numBoolParams; ++i) s->paramBooleanValues[i] = m->boolParamInfos[i].start;
  for (int32_t i = 0; i < m->numStringParams; ++i) {
    s->paramStringValues[i] = vnk_persistent_string(m->stringParamInfos[i].start);
  }
}

// Writes to time point 0 only; its time, the older time points and the pre values are left alone,
// which is why copyStartValuestoInitValues goes on to refresh the latter two.
void setAllVarsToStart(SIM_DATA* data) {
  const MODEL_DESCRIPTION* m = data->model;
  TIME_POINT_DATA* tp = data->timePoints[0];
  for (int32_t i = 0; i < m->numRealVars; ++i) tp->realValues[i] = m->realVarInfos[i].start;
  for (int32_t i = 0; i < m->numIntVars; ++i) tp->integerValues[i] = m->intVarInfos[i].start;
  for (int32_t i = 0; i < m->numBoolVars; ++i) tp->booleanValues[i] = (int8_t)m->boolVarInfos[i].start;
  for (int32_t i = 0; i < m->numStringVars; ++i) {
    tp->stringValues[i] = vnk_persistent_string(m->stringVarInfos[i].start);
  }
}

// The reverse of setAllVarsToStart: the current values become the start attributes. Parameters are
// not included.
void setAllStartToVars(SIM_DATA* data) {
  MODEL_DESCRIPTION* m = data->model;
  const TIME_POINT_DATA* tp = data->timePoints[0];
  for (int32_t i = 0; i < m->numRealVars; ++i) m->realVarInfos[i].start = tp->realValues[i];
  for (int32_t i = 0; i < m->numIntVars; ++i) m->intVarInfos[i].start = tp->integerValues[i];
  for (int32_t i = 0; i < m->numBoolVars; ++i) m->boolVarInfos[i].start = (uint8_t)tp->booleanValues[i];
  for (int32_t i = 0; i < m->numStringVars; ++i) {
    // The attribute takes the pointer as vnk_string_text returns it, without a copy made here, so
    // it must not be treated as a separately allocated text.
    m->stringVarInfos[i].start = vnk_string_text(tp->stringValues[i]);
  }
}

// The order is essential: the last two calls read time point 0, which setAllVarsToStart has to
// fill first. Afterwards the current, pre and past values agree, so no discrete change is seen at
// the start.
void copyStartValuestoInitValues(SIM_DATA* data) {
  setAllParamsToStart(data);
  setAllVarsToStart(data);
  storePreValues(data);
  overwriteOldSimulationData(data);
}

// A return of -1.0 means the model has no samples at all; callers must test for it before using
// the result as a time.
double getNextSampleTimeFMU(SIM_DATA* data) {
  if (data->model->numSamples > 0) {
    infoStreamPrint(LOG_EVENTS, 0, "Next event time = %f", data->simulationInfo->nextSampleTime);
    return data->simulationInfo->nextSampleTime;
  }
  return -1.0;
}

void copyRingBufferSimulationData(SIM_DATA* data, THREAD_DATA* threadData, TIME_POINT_DATA** destData,
                                  RINGBUFFER* destRing) {
  int n = ringBufferLength(data->timePointRing);
  // Only the number of time points is compared. The arrays behind destData must also have been
  // sized for the same model counts, because data->model determines how much is copied.
  if (n != ringBufferLength(destRing)) {
    throwStreamPrint(threadData, "copy ring buffer failed, because of different sizes.");
  }
  // Copies the contents of each time point and leaves the pointers in destData alone, so the two
  // rings keep separate arrays; string entries nevertheless refer to the same boxes.
  for (int i = 0; i < n; ++i) {
    vnk_copy_time_point(destData[i], data->timePoints[i], data->model);
  }
}

/* ======================================================================== */
/* Diagnostic prints                                                        */
/* ======================================================================== */

void printRelations(SIM_DATA* data, int stream) {
  // Leaving early avoids asking the model for its descriptions, which updateDiscreteSystem would
  // otherwise cause in each pass of its loop.
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  const SIMULATION_STATE* s = data->simulationInfo;
  infoStreamPrint(stream, 1, "status of relations at time=%.12g", data->timePoints[0]->time);
  for (int32_t i = 0; i < data->model->numRelations; ++i) {
    infoStreamPrint(stream, 0, "[%ld] (pre: %s) %s = %s", (long)(i + 1), s->relationValuesPre[i] ? " true" : "false",
                    s->relationValues[i] ? " true" : "false", data->callbacks->relationDescription(i));
  }
  messageClose(stream);
}

void printZeroCrossings(SIM_DATA* data, int stream) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  const SIMULATION_STATE* s = data->simulationInfo;
  infoStreamPrint(stream, 1, "status of zero crossings at time=%.12g", data->timePoints[0]->time);
  for (int32_t i = 0; i < data->model->numZeroCrossings; ++i) {
    int* indexes = NULL;
    // The callback hands back the description and, through indexes, the related equation indexes
    // for the log; the pointer is reset for each crossing so that none is carried over from the
    // one before.
    const char* text = data->callbacks->zeroCrossingDescription(i, &indexes);
    infoStreamPrintWithEquationIndexes(stream, 0, indexes, "[%ld] (pre: %2.g) %2.g = %s", (long)(i + 1),
                                       s->zcValuesPre[i], s->zcValues[i], text);
  }
  messageClose(stream);
}

void printParameters(SIM_DATA* data, int stream) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  const MODEL_DESCRIPTION* m = data->model;
  const SIMULATION_STATE* s = data->simulationInfo;
  infoStreamPrint(stream, 1, "parameter values");
  // Empty groups are skipped together with their heading, so the opening print and its
  // messageClose must stay inside the same condition to keep the nesting balanced.
  if (m->numRealParams > 0) {
    infoStreamPrint(stream, 1, "real parameters");
    for (int32_t i = 0; i < m->numRealParams; ++i) {
      infoStreamPrint(stream, 0, "[%ld] parameter Real %s(start=%g, fixed=%s) = %g", (long)(i + 1),
                      m->realParamInfos[i].info.name, m->realParamInfos[i].start,
                      m->realParamInfos[i].fixed ? "true" : "false", s->paramRealValues[i]);
    }
    messageClose(stream);
  }
  if (m->numIntParams > 0) {
    infoStreamPrint(stream, 1, "integer parameters");
    for (int32_t i = 0; i < m->numIntParams; ++i) {
      infoStreamPrint(stream, 0, "[%ld] parameter Integer %s(start=%ld, fixed=%s) = %ld", (long)(i + 1),
                      m->intParamInfos[i].info.name, (long)m->intParamInfos[i].start,
                      m->intParamInfos[i].fixed ? "true" : "false", (long)s->paramIntegerValues[i]);
    }
    messageClose(stream);
  }
  if (m->numBoolParams > 0) {
    infoStreamPrint(stream, 1, "boolean parameters");
    for (int32_t i = 0; i < m->numBoolParams; ++i) {
      infoStreamPrint(stream, 0, "[%ld] parameter Boolean %s(start=%s, fixed=%s) = %s", (long)(i + 1),
                      m->boolParamInfos[i].info.name, m->boolParamInfos[i].start ? "true" : "false",
                      m->boolParamInfos[i].fixed ? "true" : "false", s->paramBooleanValues[i] ? "true" : "false");
    }
    messageClose(stream);
  }
  if (m->numStringParams > 0) {
    infoStreamPrint(stream, 1, "string parameters");
    for (int32_t i = 0; i < m->numStringParams; ++i) {
      infoStreamPrint(stream, 0, "[%ld] parameter String %s(start=\"%s\") = \"%s\"", (long)(i + 1),
                      m->stringParamInfos[i].info.name,
                      m->stringParamInfos[i].start != NULL ? m->stringParamInfos[i].start : "",
                      vnk_string_text(s->paramStringValues[i]));
    }
    messageClose(stream);
  }
  messageClose(stream);
}

// timePointIndex must lie within the ring length, as it is not checked. The pre column shows the
// single set of pre values, whichever time point is printed.
void printAllVars(SIM_DATA* data, int timePointIndex, int stream) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  const MODEL_DESCRIPTION* m = data->model;
  const SIMULATION_STATE* s = data->simulationInfo;
  const TIME_POINT_DATA* tp = data->timePoints[timePointIndex];
  infoStreamPrint(stream, 1, "Print values for buffer segment %d regarding point in time : %g", timePointIndex,
                  tp->time);
  // The real array is laid out as states, then as many derivatives, then the rest. With 2 states
  // and 5 reals, items 0 and 1 are states, 2 and 3 their derivatives, and 4 is another value; the
  // three loops depend on this order.
  int32_t ns = m->numStates;
  infoStreamPrint(stream, 1, "states variables");
  for (int32_t i = 0; i < ns; ++i) {
    infoStreamPrint(stream, 0, "%ld: %s = %g (pre: %g)", (long)(i + 1), m->realVarInfos[i].info.name, tp->realValues[i],
                    s->preRealValues[i]);
  }
  messageClose(stream);
  infoStreamPrint(stream, 1, "derivatives variables");
  for (int32_t i = ns; i < 2 * ns; ++i) {
    infoStreamPrint(stream, 0, "%ld: %s = %g (pre: %g)", (long)(i + 1), m->realVarInfos[i].info.name, tp->realValues[i],
                    s->preRealValues[i]);
  }
  messageClose(stream);
  infoStreamPrint(stream, 1, "other real values");
  for (int32_t i = 2 * ns; i < m->numRealVars; ++i) {
    infoStreamPrint(stream, 0, "%ld: %s = %g (pre: %g)", (long)(i + 1), m->realVarInfos[i].info.name, tp->realValues[i],
                    s->preRealValues[i]);
  }
  messageClose(stream);
  infoStreamPrint(stream, 1, "integer variables");
  for (int32_t i = 0; i < m->numIntVars; ++i) {
    infoStreamPrint(stream, 0, "%ld: %s = %ld (pre: %ld)", (long)(i + 1), m->intVarInfos[i].info.name,
                    (long)tp->integerValues[i], (long)s->preIntegerValues[i]);
  }
  messageClose(stream);
  infoStreamPrint(stream, 1, "boolean variables");
  for (int32_t i = 0; i < m->numBoolVars; ++i) {
    infoStreamPrint(stream, 0, "%ld: %s = %s (pre: %s)", (long)(i + 1), m->boolVarInfos[i].info.name,
                    tp->booleanValues[i] ? "true" : "false", s->preBooleanValues[i] ? "true" : "false");
  }
  messageClose(stream);
  infoStreamPrint(stream, 1, "string variables");
  for (int32_t i = 0; i < m->numStringVars; ++i) {
    infoStreamPrint(stream, 0, "%ld: %s = %s (pre: %s)", (long)(i + 1), m->stringVarInfos[i].info.name,
                    vnk_string_text(tp->stringValues[i]), vnk_string_text(s->preStringValues[i]));
  }
  messageClose(stream);
  messageClose(stream);
}

void printSparseStructure(SPARSITY_PATTERN* pattern, int rows, int cols, int stream, const char* name) {
  if (!ACTIVE_STREAM(stream)) {
    return;
  }
  // Besides a missing pattern this turns away sizes of zero or less, which would break the buffer
  // size and the casts to unsigned below.
  if (pattern == NULL || rows <= 0 || cols <= 0) {
    infoStreamPrint(stream, 0, "No sparse strucutre available for \"%s\".", name);
    return;
  }
  /* each line shows one column with two characters per row */
  const int width = rows > cols ? rows : cols;
  // A line needs 2 * rows characters and a terminator. As width is at least rows, the buffer is
  // large enough; the factors are widened first so that the product does not overflow an int.
  char* line = (char*)vnk_alloc_interface.alloc_pointerfree((size_t)2 * (size_t)width + 4);
  if (line == NULL) {
    qrl_do_out_of_memory();
  }
  infoStreamPrint(stream, 1, "Sparse structure of %s [size: %ux%u]", name, (unsigned)rows, (unsigned)cols);
  infoStreamPrint(stream, 0, "%u nonzero elements", (unsigned)pattern->numNonZeros);
  infoStreamPrint(stream, 1, "Transposed sparse structure (rows: states)");
  for (int c = 0; c < cols; ++c) {
    // The line is blanked for each column, since the stars of the column before are still in the
    // buffer. With 3 rows and entries in rows 0 and 2, the stars land at positions 0 and 4 of a
    // line of 6 characters.
    for (int r = 0; r < rows; ++r) {
      line[2 * r] = ' ';
      line[2 * r + 1] = ' ';
    }
    line[2 * rows] = '\0';
    for (uint32_t k = pattern->colStart[c]; k < pattern->colStart[c + 1]; ++k) {
      uint32_t r = pattern->rowIndex[k];
      // A row index outside the stated size is left out of the picture, because writing it would
      // go past the line.
      if ((int)r < rows) {
        line[2 * r] = '*';
      }
    }
    infoStreamPrint(stream, 0, "%s", line);
  }
  messageClose(stream);
  messageClose(stream);
}

/* ======================================================================== */
/* Relations and zero crossings                                             */
/* ======================================================================== */

/* One instance's tolerance must not become another's, so it lives in the
 * instance's thread data. */
void setZCtol(double relativeTolerance) {
  /* fmax returns the other operand for a NaN, so NaN gives 1e-12 */
  const double tolerance = fmax(relativeTolerance, 1e-12) * 1e-4;
  // Without thread data the value goes to the global tolZC instead, and currentZCtol makes the
  // same choice when reading. For a relative tolerance of 1e-6 the stored value is 1e-10; the
  // smallest possible one is 1e-16.
  THREAD_DATA* threadData = qrl_get_thread_data();
  if (threadData != NULL) {
    threadData->zeroCrossingTolerance = tolerance;
  } else {
    tolZC = tolerance;
  }
  infoStreamPrint(LOG_EVENTS_V, 0, "Set tolerance for zero-crossing hysteresis to: %e", tolerance);
}

double currentZCtol(void) {
  THREAD_DATA* threadData = qrl_get_thread_data();
  return threadData != NULL ? threadData->zeroCrossingTolerance : tolZC;
}

uint8_t Less(double a, double b) { return a < b; }
uint8_t LessEq(double a, double b) { return a <= b; }
uint8_t Greater(double a, double b) { return a > b; }
uint8_t GreaterEq(double a, double b) { return a >= b; }

static double vnk_zc_eps(double a, double b) {
  const double tolerance = currentZCtol();
  // The band has a relative and an absolute part, so it does not shrink to nothing when both
  // operands are near zero. With a tolerance of 1e-10 and operands 100 and 99 it is 1e-10 * 100 +
  // 1e-10 = 1.01e-8.
  return tolerance * fmax(fabs(a), fabs(b)) + tolerance;
}

// Less-than with hysteresis. With direction set, the relation holds until a exceeds b by more than
// eps; without it, a has to fall eps below b first. For a = b = 1 and a tolerance of 1e-10, d is 0
// and eps 2e-10, so the answer is 1 with direction and 0 without.
uint8_t LessZC(double a, double b, uint8_t direction) {
  double eps = vnk_zc_eps(a, b), d = a - b;
  if (isnan(d)) return 0;
  return direction ? d <= eps : d <= -eps;
}

// Exact complement of GreaterZC with the opposite direction: where one tests d < -eps, the other
// tests d >= -eps. The NaN answers 1 and 0 complement each other too, so a change of a bound or a
// NaN result has to be made in both.
uint8_t LessEqZC(double a, double b, uint8_t direction) {
  double eps = vnk_zc_eps(a, b), d = a - b;
  if (isnan(d)) return 1;
  return direction ? d < eps : d < -eps;
}

uint8_t GreaterZC(double a, double b, uint8_t direction) {
  double eps = vnk_zc_eps(a, b), d = a - b;
  if (isnan(d)) return 0;
  return direction ? d >= -eps : d >= eps;
}

// Forms the same kind of pair with LessZC: d > eps here without direction stands against d <= eps
// there with it.
uint8_t GreaterEqZC(double a, double b, uint8_t direction) {
  double eps = vnk_zc_eps(a, b), d = a - b;
  if (isnan(d)) return 1;
  return direction ? d > -eps : d > eps;
}

// Operands of the _event_ functions are renewed only during a discrete evaluation outside a
// nonlinear solve. At other times the functions that read their slots back return a result that
// stays constant, so a step such as that of floor cannot jump under an integrator or in the middle
// of solver iterations.
static int vnk_recording(const SIM_DATA* data) {
  return data->simulationInfo->inDiscreteEval == 1 && data->simulationInfo->inNonlinearSolve == 0;
}

/* A recorded operand back as an integer; the conversion of 2^63 (what
 * INT64_MAX becomes as a double) is clamped instead of undefined, and a
 * NaN, which has no integer, is the named function's error. */
static int64_t vnk_operand_integer(double v, const char* function, SIM_DATA* data, THREAD_DATA* threadData) {
  if (isnan(v)) {
    throwStreamPrint(threadData, "%s failed at time %f because its recorded operand is not a number!", function,
                     data->timePoints[0]->time);
  }
  // The upper bound is inclusive because 2^63 is a valid double but one above INT64_MAX; the lower
  // one is strict because -2^63 converts exactly to INT64_MIN.
  if (v >= 0x1p63) return INT64_MAX;
  if (v < -0x1p63) return INT64_MIN;
  return (int64_t)v;
}

// Rounds towards minus infinity, so -2.5 gives -3. The slot stores the rounded value and not x,
// which makes later reads without recording return the same integer however x has moved.
int64_t _event_integer(double x, int64_t index, SIM_DATA* data) {
  double* ops = data->simulationInfo->eventOperands;
  if (vnk_recording(data)) {
    double f = floor(x);
    /* Neither NaN nor a value outside the 64-bit range has an integer. */
    if (isnan(f)) {
      throwStreamPrint(NULL, "_event_integer failed at time %f because x is not a number!", data->timePoints[0]->time);
    }
    // Written as a negated range so that the cast below is reached only by values it can
    // represent; 2^63 itself is excluded.
    if (!(f >= -0x1p63 && f < 0x1p63)) {
      throwStreamPrint(NULL, "_event_integer failed at time %f because x = %g is outside the 64-bit integer range!",
                       data->timePoints[0]->time, x);
    }
    ops[index] = (double)(int64_t)f;
  }
  return vnk_operand_integer(ops[index], "_event_integer", data, NULL);
}

// The slot keeps x itself, and floor is applied on each read. The argument x has no influence
// while recording is off.
double _event_floor(double x, int64_t index, SIM_DATA* data) {
  double* ops = data->simulationInfo->eventOperands;
  if (vnk_recording(data)) {
    ops[index] = x;
  }
  return floor(ops[index]);
}

double _event_ceil(double x, int64_t index, SIM_DATA* data) {
  double* ops = data->simulationInfo->eventOperands;
  if (vnk_recording(data)) {
    ops[index] = x;
  }
  return ceil(ops[index]);
}

// Modulo with the sign of the divisor. Uses two slots, index and index + 1, so the next user of
// the operand array has to start at index + 2. The result is computed from the arguments.
int64_t _event_mod_integer(int64_t x1, int64_t x2, int64_t index, SIM_DATA* data) {
  double* ops = data->simulationInfo->eventOperands;
  if (vnk_recording(data)) {
    ops[index] = (double)x1;
    ops[index + 1] = (double)x2;
  }
  if (x2 == 0) {
    throwStreamPrint(NULL, "_event_mod_integer failed at time %f because x2 is zero!", data->timePoints[0]->time);
  }
  /* x mod -1 is 0; computed, INT64_MIN % -1 traps. */
  int64_t r = x2 == -1 ? 0 : x1 % x2;
  // The % operator gives a remainder with the sign of x1, so it is moved into the divisor's range
  // when the signs differ: -7 and 3 give -1, corrected to 2; 7 and -3 give 1, corrected to -2.
  if (r != 0 && ((r < 0) != (x2 < 0))) {
    r += x2;
  }
  return r;
}

double _event_mod_real(double x1, double x2, int64_t index, SIM_DATA* data) {
  double* ops = data->simulationInfo->eventOperands;
  if (vnk_recording(data)) {
    ops[index] = x1;
    ops[index + 1] = x2;
  }
  // The floor makes the result follow the sign of x2: for -7 and 2 the quotient -3.5 is lowered to
  // -4, and -7 + 8 gives 1. A zero x2 raises no error here; floating-point division then makes the
  // result NaN.
  return x1 - floor(x1 / x2) * x2;
}

int64_t _event_div_integer(int64_t x1, int64_t x2, int64_t index, SIM_DATA* data, THREAD_DATA* threadData) {
  double* ops = data->simulationInfo->eventOperands;
  if (vnk_recording(data)) {
    ops[index] = (double)x1;
    ops[index + 1] = (double)x2;
  }
  int64_t a = vnk_operand_integer(ops[index], "_event_div_integer", data, threadData);
  int64_t b = vnk_operand_integer(ops[index + 1], "_event_div_integer", data, threadData);
  // The tests look at the operands read back from the slots, since these are the ones divided;
  // without recording they may differ from x1 and x2.
  if (b == 0) {
    throwStreamPrint(threadData, "event_div_integer failt at time %f because x2 is zero!", data->timePoints[0]->time);
  }
  // The one quotient of two 64-bit integers that does not fit: it would be 2^63, and the division
  // is undefined in C++.
  if (a == INT64_MIN && b == -1) {
    throwStreamPrint(threadData, "_event_div_integer failed at time %f because %lld / %lld overflows!",
                     data->timePoints[0]->time, (long long)a, (long long)b);
  }
  return (int64_t)(int32_t)(a / b);
}

double _event_div_real(double x1, double x2, int64_t index, SIM_DATA* data) {
  double* ops = data->simulationInfo->eventOperands;
  if (vnk_recording(data)) {
    ops[index] = x1;
    ops[index + 1] = x2;
  }
  // Rounds towards zero, unlike the floor in _event_mod_real: -7 and 2 give -3.5 and hence -3. The
  // quotient is taken from the recorded pair, so it stays fixed until the next recording.
  return trunc(ops[index] / ops[index + 1]);
}

/* ======================================================================== */
/* Evaluation context                                                       */
/* ======================================================================== */

static const char* vnk_context_name(int32_t context) {
  // The range test keeps an unexpected number from indexing past the table, as the name is used
  // for log output only.
  return context >= 0 && context < CONTEXT_MAX ? context_string[context] : "context UNKNOWN";
}

// Remembers one previous context and not a stack of them. If a second setContext follows before
// the unset, the first saved value is overwritten and the outermost context can no longer be
// restored.
void setContext(SIM_DATA* data, double* currentTime, EVAL_CONTEXT context) {
  SIMULATION_STATE* s = data->simulationInfo;
  s->evalContextPrev = s->evalContext;
  s->evalContext = context;
  infoStreamPrint(LOG_SOLVER_CONTEXT, 0, "+++ Set context %s +++ at time %f", vnk_context_name(context),
                  currentTime != NULL ? *currentTime : data->timePoints[0]->time);
  if (context == EVAL_CTX_JACOBIAN || context == EVAL_CTX_SYMBOLIC_JACOBIAN) {
    // Both Jacobian contexts start counting columns anew here, and increaseJacContext then
    // advances the counter. Other contexts leave the last count in place.
    s->jacColumnCount = 0;
  }
}

void increaseJacContext(SIM_DATA* data) {
  SIMULATION_STATE* s = data->simulationInfo;
  if (s->evalContext == EVAL_CTX_JACOBIAN || s->evalContext == EVAL_CTX_SYMBOLIC_JACOBIAN) {
    s->jacColumnCount += 1;
    infoStreamPrint(LOG_SOLVER_CONTEXT, 0, "+++ Increase Jacobian column context %s +++ to %d",
                    vnk_context_name(s->evalContext), (int)s->jacColumnCount);
  }
}

void unsetContext(SIM_DATA* data) {
  SIMULATION_STATE* s = data->simulationInfo;
  infoStreamPrint(LOG_SOLVER_CONTEXT, 0, "--- Unset context %s ---", vnk_context_name(s->evalContext));
  // Goes back to the context saved by the latest setContext. The saved value is not cleared, so a
  // second call in a row leaves the context where the first one put it.
  s->evalContext = s->evalContextPrev;
}

} /* extern "C" */

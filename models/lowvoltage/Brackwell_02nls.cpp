/* The six nonlinear loops of the low-voltage model. Each line with the load
 * at its end couples six real unknowns through the shunt, series and
 * constant-power equations; systems 20, 44, 68 serve the initialization,
 * 93, 113, 133 the simulation (the same three networks). */
#include <math.h>
#include <stdlib.h>

#include <complex>

#include "models/lowvoltage/Brackwell_internal.h"
#include "simulation/model_help.h"
#include "simulation/options.h"
#include "solvers/solveMemo.h"
#include "util/vnk_error.h"

extern "C" {

/* Unknowns in the order each system uses them (start vector, solution,
 * bounds, residual arguments, Jacobian columns) and the structure of its
 * Jacobian: column counts, the rows of each column, the column colours. */
// clang-format off
const BRACKWELL_LOOP_TABLE Brackwell_loops[BRACKWELL_NUM_NONLINEAR_SYSTEMS] = {
    {20, 6,
     {BW_line3_terminalA_i_im, BW_load2_terminal_v_im, BW_line3_terminalA_i_re, BW_line3_terminalB_i_im,
      BW_line3_terminalB_i_re, BW_load2_terminal_v_re},
     22, 4,
     {3, 5, 3, 3, 3, 5},
     {2, 4, 5, 0, 1, 2, 3, 4, 3, 4, 5, 0, 1, 2, 0, 1, 3, 0, 1, 2, 3, 5},
     {4, 3, 2, 2, 4, 1}},
    {44, 6,
     {BW_line4_terminalA_i_re, BW_line4_terminalB_v_im, BW_load3_terminal_i_im, BW_load3_terminal_i_re,
      BW_line4_terminalB_v_re, BW_line4_terminalA_i_im},
     22, 4,
     {3, 5, 3, 3, 5, 3},
     {1, 4, 5, 0, 1, 2, 3, 4, 0, 2, 3, 1, 2, 3, 0, 1, 2, 3, 5, 0, 4, 5},
     {4, 3, 4, 2, 1, 2}},
    {68, 6,
     {BW_line2_terminalA_i_im, BW_line2_terminalA_i_re, BW_line2_terminalB_v_re, BW_line2_terminalB_v_im,
      BW_line2_terminalB_i_im, BW_line2_terminalB_i_re},
     22, 4,
     {3, 3, 5, 5, 3, 3},
     {2, 4, 5, 3, 4, 5, 0, 1, 2, 3, 5, 0, 1, 2, 3, 4, 0, 1, 2, 0, 1, 3},
     {4, 3, 2, 1, 3, 4}},
    {93, 6,
     {BW_load2_terminal_v_re, BW_line3_terminalB_i_im, BW_load2_terminal_v_im, BW_line3_terminalA_i_im,
      BW_line3_terminalB_i_re, BW_line3_terminalA_i_re},
     22, 4,
     {5, 3, 5, 3, 3, 3},
     {0, 1, 3, 4, 5, 1, 3, 4, 0, 1, 2, 3, 4, 2, 4, 5, 0, 1, 3, 0, 2, 5},
     {4, 3, 2, 1, 1, 3}},
    {113, 6,
     {BW_load3_terminal_i_re, BW_line4_terminalB_v_im, BW_line4_terminalA_i_re, BW_line4_terminalA_i_im,
      BW_load3_terminal_i_im, BW_line4_terminalB_v_re},
     22, 4,
     {3, 5, 3, 3, 3, 5},
     {0, 4, 5, 0, 1, 3, 4, 5, 0, 2, 3, 1, 2, 3, 1, 4, 5, 0, 1, 2, 4, 5},
     {4, 3, 2, 4, 2, 1}},
    {133, 6,
     {BW_line2_terminalB_v_re, BW_line2_terminalB_i_re, BW_line2_terminalB_v_im, BW_line2_terminalA_i_re,
      BW_line2_terminalB_i_im, BW_line2_terminalA_i_im},
     22, 4,
     {5, 3, 5, 3, 3, 3},
     {0, 1, 3, 4, 5, 1, 3, 4, 0, 1, 2, 3, 4, 2, 4, 5, 0, 1, 3, 0, 2, 5},
     {4, 3, 2, 1, 1, 3}},
};
// clang-format on

/* ---- sparsity patterns ----------------------------------------------------- */

void Brackwell_fillLoopPattern(int k, SPARSITY_PATTERN* pattern) {
  const BRACKWELL_LOOP_TABLE* loop = &Brackwell_loops[k];
  pattern->numNonZeros = loop->numNonZeros;
  pattern->numColors = loop->numColors;
  pattern->colStart[0] = 0;
  for (int i = 1; i <= loop->size; ++i) {
    pattern->colStart[i] = pattern->colStart[i - 1] + loop->colCounts[i - 1];
  }
  for (uint32_t q = 0; q < loop->numNonZeros; ++q) {
    pattern->rowIndex[q] = loop->rowIndex[q];
  }
  for (int j = 0; j < loop->size; ++j) {
    pattern->colColor[j] = loop->colColor[j];
  }
}

SPARSITY_PATTERN* Brackwell_newLoopPattern(int k) {
  /* Released with free() by the runtime (freeSparsePattern / the system and
   * Jacobian release), hence plain malloc. */
  SPARSITY_PATTERN* pattern = (SPARSITY_PATTERN*)calloc(1, sizeof(SPARSITY_PATTERN));
  if (pattern == NULL) {
    return NULL;
  }
  const BRACKWELL_LOOP_TABLE* loop = &Brackwell_loops[k];
  pattern->colStart = (uint32_t*)malloc((loop->size + 1) * sizeof(uint32_t));
  pattern->rowIndex = (uint32_t*)malloc(loop->numNonZeros * sizeof(uint32_t));
  pattern->colColor = (uint32_t*)malloc(loop->size * sizeof(uint32_t));
  if (pattern->colStart == NULL || pattern->rowIndex == NULL || pattern->colColor == NULL) {
    freeSparsePattern(pattern);
    free(pattern);
    return NULL;
  }
  Brackwell_fillLoopPattern(k, pattern);
  return pattern;
}

/* The pattern of a system is constant, so a pattern already in the record
 * (the static data are refreshed when an initialization starts) is refilled
 * in place instead of being replaced and lost. */
static void initializeSparsePattern(int k, EQ_SYSTEM_NONLINEAR* sys) {
  sys->sparsityReady = 'T';
  if (sys->sparsity != NULL && sys->sparsity->colStart != NULL && sys->sparsity->rowIndex != NULL &&
      sys->sparsity->colColor != NULL) {
    Brackwell_fillLoopPattern(k, sys->sparsity);
    return;
  }
  if (sys->sparsity != NULL) {
    freeSparsePattern(sys->sparsity);
    free(sys->sparsity);
    sys->sparsity = NULL;
  }
  sys->sparsity = Brackwell_newLoopPattern(k);
  if (sys->sparsity == NULL) {
    throwStreamPrint(NULL, "Out of memory allocating the sparsity pattern of non-linear system %d",
                     Brackwell_loops[k].eqIndex);
  }
}

/* Bounds and nominal values of the unknowns, as their records hold them now
 * (updateBoundVariableAttributes may have changed some nominal values). */
static void initializeStaticData(int k, SIM_DATA* data, EQ_SYSTEM_NONLINEAR* sys) {
  const BRACKWELL_LOOP_TABLE* loop = &Brackwell_loops[k];
  for (int i = 0; i < 6; ++i) {
    const REAL_VAR_DATA* rec = &data->model->realVarInfos[loop->unknowns[i]];
    sys->nominalValues[i] = rec->nominal;
    sys->minValues[i] = rec->min;
    sys->maxValues[i] = rec->max;
  }
  initializeSparsePattern(k, sys);
}

static void getIterationVars(int k, SIM_DATA* data, double* out) {
  for (int i = 0; i < 6; ++i) {
    out[i] = BW_VAR(data, Brackwell_loops[k].unknowns[i]);
  }
}

/* Step 1 and 2 of every residual: a non-finite iterate gives NaN residuals
 * and leaves the model alone; otherwise the iterate is stored. */
static inline __attribute__((always_inline)) int storeIterate(int k, SIM_DATA* data, const double* x, double* res) {
  for (int i = 0; i < 6; ++i) {
    if (!isfinite(x[i])) {
      for (int j = 0; j < 6; ++j) {
        res[j] = NAN;
      }
      return 0;
    }
  }
  for (int i = 0; i < 6; ++i) {
    BW_VAR(data, Brackwell_loops[k].unknowns[i]) = x[i];
  }
  return 1;
}

/* ---- residual forms -------------------------------------------------------- */
/* One line (Y, Z) between the bus vA = v_re + j v_im and port B (vB), with
 * the current iA into port A and either iB into port B or iL into the load;
 * the load takes P + j Q. Each form is evaluated as written, left to right. */
typedef struct LOOP_VALUES {
  // The bus voltage is an input to the loops, not one of their unknowns, so it stays fixed while a
  // loop is being solved. The same holds for the parameters below.
  double v_re, v_im;
  double vBre, vBim, iAre, iAim, iBre, iBim; /* iB doubles as iL */
  double Yre, Yim, Zre, Zim, P, Q;
} LOOP_VALUES;

/* Where one line and its load keep their quantities; loadCurrent says that
 * the stored port-B current is the one into the load (iL = -iB). */
typedef struct LOOP_NETWORK {
  int vBre, vBim, iAre, iAim, iBre, iBim;
  int loadCurrent;
  int Yre, Yim, Zre, Zim, P, Q;
} LOOP_NETWORK;

/* line3 with load2 (systems 20 and 93), line4 with load3 (44 and 113),
 * line2 with load1 (68 and 133): loop k solves network k % 3. */
// clang-format off
static const LOOP_NETWORK loopNetworks[3] = {
    {BW_load2_terminal_v_re, BW_load2_terminal_v_im, BW_line3_terminalA_i_re, BW_line3_terminalA_i_im,
     BW_line3_terminalB_i_re, BW_line3_terminalB_i_im, 0, BW_line3_Y_re, BW_line3_Y_im, BW_line3_Z_re,
     BW_line3_Z_im, BW_load2_P, BW_load2_Q},
    {BW_line4_terminalB_v_re, BW_line4_terminalB_v_im, BW_line4_terminalA_i_re, BW_line4_terminalA_i_im,
     BW_load3_terminal_i_re, BW_load3_terminal_i_im, 1, BW_line4_Y_re, BW_line4_Y_im, BW_line4_Z_re,
     BW_line4_Z_im, BW_load3_P, BW_load3_Q},
    {BW_line2_terminalB_v_re, BW_line2_terminalB_v_im, BW_line2_terminalA_i_re, BW_line2_terminalA_i_im,
     BW_line2_terminalB_i_re, BW_line2_terminalB_i_im, 0, BW_line2_Y_re, BW_line2_Y_im, BW_line2_Z_re,
     BW_line2_Z_im, BW_load1_P, BW_load1_Q},
};
// clang-format on

static inline __attribute__((always_inline)) LOOP_VALUES loopValues(SIM_DATA* data, const LOOP_NETWORK* n) {
  LOOP_VALUES v;
  v.v_re = BW_VAR(data, BW_v_re);
  v.v_im = BW_VAR(data, BW_v_im);
  v.vBre = BW_VAR(data, n->vBre);
  v.vBim = BW_VAR(data, n->vBim);
  v.iAre = BW_VAR(data, n->iAre);
  v.iAim = BW_VAR(data, n->iAim);
  v.iBre = BW_VAR(data, n->iBre);
  v.iBim = BW_VAR(data, n->iBim);
  v.Yre = BW_PAR(data, n->Yre);
  v.Yim = BW_PAR(data, n->Yim);
  v.Zre = BW_PAR(data, n->Zre);
  v.Zim = BW_PAR(data, n->Zim);
  v.P = BW_PAR(data, n->P);
  v.Q = BW_PAR(data, n->Q);
  return v;
}

static inline __attribute__((always_inline)) double formYRE(const LOOP_VALUES* v) {
  return (v->vBre + v->v_re) * v->Yre - v->iBre - v->iAre - (v->vBim + v->v_im) * v->Yim;
}
static inline __attribute__((always_inline)) double formYIM(const LOOP_VALUES* v) {
  return (v->vBim + v->v_im) * v->Yre + (v->vBre + v->v_re) * v->Yim - v->iBim - v->iAim;
}
static inline __attribute__((always_inline)) double formYREL(const LOOP_VALUES* v) {
  return v->iBre + (v->vBre + v->v_re) * v->Yre - v->iAre - (v->vBim + v->v_im) * v->Yim;
}
static inline __attribute__((always_inline)) double formYIML(const LOOP_VALUES* v) {
  return (v->vBim + v->v_im) * v->Yre + (v->vBre + v->v_re) * v->Yim + v->iBim - v->iAim;
}
static inline __attribute__((always_inline)) double formZRE(const LOOP_VALUES* v) {
  return (v->Yim * v->v_im + v->iAre - v->Yre * v->v_re) * v->Zre + v->vBre - v->v_re -
         (v->iAim - v->v_im * v->Yre - v->Yim * v->v_re) * v->Zim;
}
static inline __attribute__((always_inline)) double formZIM(const LOOP_VALUES* v) {
  return (v->iAim - v->v_im * v->Yre - v->Yim * v->v_re) * v->Zre +
         (v->Yim * v->v_im + v->iAre - v->Yre * v->v_re) * v->Zim + v->vBim - v->v_im;
}
static inline __attribute__((always_inline)) double formPB(const LOOP_VALUES* v) {
  return v->P - (-v->vBre * v->iBre - v->vBim * v->iBim) * 3.0;
}
static inline __attribute__((always_inline)) double formQB(const LOOP_VALUES* v) {
  return v->iBim * v->vBre * 3.0 - v->iBre * v->vBim * 3.0 - v->Q;
}
static inline __attribute__((always_inline)) double formPL(const LOOP_VALUES* v) {
  return v->P - (v->vBim * v->iBim + v->vBre * v->iBre) * 3.0;
}
static inline __attribute__((always_inline)) double formQL(const LOOP_VALUES* v) {
  return v->vBim * v->iBre * 3.0 - v->vBre * v->iBim * 3.0 - v->Q;
}

static inline __attribute__((always_inline)) LOOP_VALUES line3Load2(SIM_DATA* data) {
  return loopValues(data, &loopNetworks[0]);
}

static inline __attribute__((always_inline)) LOOP_VALUES line4Load3(SIM_DATA* data) {
  return loopValues(data, &loopNetworks[1]);
}

static inline __attribute__((always_inline)) LOOP_VALUES line2Load1(SIM_DATA* data) {
  return loopValues(data, &loopNetworks[2]);
}

/* What a loop's residual and Jacobian read besides its unknowns: the bus
 * voltage, the line's Y and Z and the load's P and Q. */
#define BRACKWELL_LOOP_INPUTS 8

static inline __attribute__((always_inline)) void storeLoopInputs(const LOOP_VALUES* v, double* out) {
  out[0] = v->v_re;
  out[1] = v->v_im;
  out[2] = v->Yre;
  out[3] = v->Yim;
  out[4] = v->Zre;
  out[5] = v->Zim;
  out[6] = v->P;
  out[7] = v->Q;
}

static void line3Load2Inputs(SIM_DATA* data, double* out) {
  const LOOP_VALUES v = line3Load2(data);
  storeLoopInputs(&v, out);
}

static void line4Load3Inputs(SIM_DATA* data, double* out) {
  const LOOP_VALUES v = line4Load3(data);
  storeLoopInputs(&v, out);
}

static void line2Load1Inputs(SIM_DATA* data, double* out) {
  const LOOP_VALUES v = line2Load1(data);
  storeLoopInputs(&v, out);
}

/* ---- system 20: line3 with load2, initialization -------------------------- */

void residualFunc20(RESIDUAL_USERDATA* userData, const double* x, double* res, const int* flag) {
  (void)flag;
  SIM_DATA* data = userData->data;
  if (!storeIterate(0, data, x, res)) return;
  const LOOP_VALUES v = line3Load2(data);
  res[0] = formQB(&v);
  res[1] = formPB(&v);
  res[2] = formYIM(&v);
  res[3] = formYRE(&v);
  res[4] = formZIM(&v);
  res[5] = formZRE(&v);
}

void initializeSparsePatternNLS20(EQ_SYSTEM_NONLINEAR* sys) { initializeSparsePattern(0, sys); }

void initializeStaticDataNLS20(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* sys) {
  (void)threadData;
  initializeStaticData(0, data, sys);
}

void getIterationVarsNLS20(SIM_DATA* data, double* out) { getIterationVars(0, data, out); }

/* ---- system 44: line4 with load3, initialization -------------------------- */

void residualFunc44(RESIDUAL_USERDATA* userData, const double* x, double* res, const int* flag) {
  (void)flag;
  SIM_DATA* data = userData->data;
  if (!storeIterate(1, data, x, res)) return;
  const LOOP_VALUES v = line4Load3(data);
  /* The first two rows sum in the order of their generated equations (the
   * load current first, resp. after the first product). */
  res[0] = v.iBim + (v.vBim + v.v_im) * v.Yre + (v.vBre + v.v_re) * v.Yim - v.iAim;
  res[1] = (v.vBre + v.v_re) * v.Yre + v.iBre - v.iAre - (v.vBim + v.v_im) * v.Yim;
  res[2] = formQL(&v);
  res[3] = formPL(&v);
  res[4] = formZIM(&v);
  res[5] = formZRE(&v);
}

void initializeSparsePatternNLS44(EQ_SYSTEM_NONLINEAR* sys) { initializeSparsePattern(1, sys); }

void initializeStaticDataNLS44(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* sys) {
  (void)threadData;
  initializeStaticData(1, data, sys);
}

void getIterationVarsNLS44(SIM_DATA* data, double* out) { getIterationVars(1, data, out); }

/* ---- system 68: line2 with load1, initialization -------------------------- */

void residualFunc68(RESIDUAL_USERDATA* userData, const double* x, double* res, const int* flag) {
  (void)flag;
  SIM_DATA* data = userData->data;
  if (!storeIterate(2, data, x, res)) return;
  const LOOP_VALUES v = line2Load1(data);
  res[0] = formQB(&v);
  res[1] = formPB(&v);
  res[2] = formYIM(&v);
  res[3] = formYRE(&v);
  res[4] = formZIM(&v);
  res[5] = formZRE(&v);
}

void initializeSparsePatternNLS68(EQ_SYSTEM_NONLINEAR* sys) { initializeSparsePattern(2, sys); }

void initializeStaticDataNLS68(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* sys) {
  (void)threadData;
  initializeStaticData(2, data, sys);
}

void getIterationVarsNLS68(SIM_DATA* data, double* out) { getIterationVars(2, data, out); }

/* ---- system 93: line3 with load2, simulation ------------------------------ */

void residualFunc93(RESIDUAL_USERDATA* userData, const double* x, double* res, const int* flag) {
  (void)flag;
  SIM_DATA* data = userData->data;
  if (!storeIterate(3, data, x, res)) return;
  const LOOP_VALUES v = line3Load2(data);
  res[0] = formYRE(&v);
  res[1] = formQB(&v);
  res[2] = formZIM(&v);
  res[3] = formPB(&v);
  res[4] = formYIM(&v);
  res[5] = formZRE(&v);
}

void initializeSparsePatternNLS93(EQ_SYSTEM_NONLINEAR* sys) { initializeSparsePattern(3, sys); }

void initializeStaticDataNLS93(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* sys) {
  (void)threadData;
  initializeStaticData(3, data, sys);
}

void getIterationVarsNLS93(SIM_DATA* data, double* out) { getIterationVars(3, data, out); }

/* ---- system 113: line4 with load3, simulation ----------------------------- */

void residualFunc113(RESIDUAL_USERDATA* userData, const double* x, double* res, const int* flag) {
  (void)flag;
  SIM_DATA* data = userData->data;
  if (!storeIterate(4, data, x, res)) return;
  const LOOP_VALUES v = line4Load3(data);
  res[0] = formYREL(&v);
  res[1] = formYIML(&v);
  res[2] = formZRE(&v);
  res[3] = formZIM(&v);
  res[4] = formQL(&v);
  res[5] = formPL(&v);
}

void initializeSparsePatternNLS113(EQ_SYSTEM_NONLINEAR* sys) { initializeSparsePattern(4, sys); }

void initializeStaticDataNLS113(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* sys) {
  (void)threadData;
  initializeStaticData(4, data, sys);
}

void getIterationVarsNLS113(SIM_DATA* data, double* out) { getIterationVars(4, data, out); }

/* ---- system 133: line2 with load1, simulation ----------------------------- */

void residualFunc133(RESIDUAL_USERDATA* userData, const double* x, double* res, const int* flag) {
  (void)flag;
  SIM_DATA* data = userData->data;
  if (!storeIterate(5, data, x, res)) return;
  const LOOP_VALUES v = line2Load1(data);
  res[0] = formYIM(&v);
  res[1] = formQB(&v);
  res[2] = formZIM(&v);
  res[3] = formPB(&v);
  res[4] = formYRE(&v);
  res[5] = formZRE(&v);
}

void initializeSparsePatternNLS133(EQ_SYSTEM_NONLINEAR* sys) { initializeSparsePattern(5, sys); }

void initializeStaticDataNLS133(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* sys) {
  (void)threadData;
  initializeStaticData(5, data, sys);
}

void getIterationVarsNLS133(SIM_DATA* data, double* out) { getIterationVars(5, data, out); }

/* ---- accepting a loop's solution ------------------------------------------- */
/* A solver may report as solved a point that is no solution of the network
 * (its scaled test is blind to a residual when the unknowns are far smaller
 * than their nominal values) or that solves it on the low-voltage branch
 * beyond the nose of the line (where a start far from the answer can lead
 * Newton's method). For one interface voltage there is one answer: the
 * branch that the unloaded line continues to, which a fresh instance finds. */

typedef std::complex<double> PHASOR;

/* The network quantities of loop k at the point x of its unknowns. */
typedef struct LOOP_POINT {
  PHASOR vA, vB, iA, iL, Y, Z, S;
} LOOP_POINT;

/* The interface voltage and the line and load data of loop k. */
static LOOP_POINT lineAndLoad(SIM_DATA* data, int k) {
  const LOOP_NETWORK* n = &loopNetworks[k % 3];
  LOOP_POINT p;
  p.vA = PHASOR(BW_VAR(data, BW_v_re), BW_VAR(data, BW_v_im));
  p.Y = PHASOR(BW_PAR(data, n->Yre), BW_PAR(data, n->Yim));
  p.Z = PHASOR(BW_PAR(data, n->Zre), BW_PAR(data, n->Zim));
  p.S = PHASOR(BW_PAR(data, n->P), BW_PAR(data, n->Q));
  return p;
}

/* One pass over the unknowns of loop k, each to its place in the network. */
static LOOP_POINT loopPoint(SIM_DATA* data, int k, const double* x) {
  const LOOP_NETWORK* n = &loopNetworks[k % 3];
  LOOP_POINT p = lineAndLoad(data, k);
  double vBre = NAN, vBim = NAN, iAre = NAN, iAim = NAN, iBre = NAN, iBim = NAN;
  for (int i = 0; i < 6; ++i) {
    const int vr = Brackwell_loops[k].unknowns[i];
    if (vr == n->vBre) {
      vBre = x[i];
    } else if (vr == n->vBim) {
      vBim = x[i];
    } else if (vr == n->iAre) {
      iAre = x[i];
    } else if (vr == n->iAim) {
      iAim = x[i];
    } else if (vr == n->iBre) {
      iBre = x[i];
    } else if (vr == n->iBim) {
      iBim = x[i];
    }
  }
  p.vB = PHASOR(vBre, vBim);
  p.iA = PHASOR(iAre, iAim);
  const PHASOR iB(iBre, iBim);
  p.iL = n->loadCurrent ? iB : -iB;
  return p;
}

/* a b as written out: the check runs after every solve, and the library's
 * product spends a test and a call on recovering infinities from NaN parts,
 * which only make the check fail either way. */
static inline PHASOR times(PHASOR a, PHASOR b) {
  return PHASOR(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

/* |re| + |im|: within a factor of sqrt(2) of the magnitude, and cheap. */
static inline double sizeOf(PHASOR z) { return fabs(z.real()) + fabs(z.imag()); }

/* re^2 + im^2, as written (std::norm squares the hypotenuse). */
static inline double squaredSize(PHASOR z) { return z.real() * z.real() + z.imag() * z.imag(); }

/* A solution meets the Newton method's residual tolerance in every network
 * equation, relative to the sum of the sizes of the equation's terms
 * (false for NaN). */
static int equationHolds(PHASOR residual, double scale) { return sizeOf(residual) <= newtonFTol * scale; }

/* Whether x solves loop k on the normal branch: every equation of the line
 * and its load holds with finite values, and the load voltage lies above
 * the nose. Seen from the load, the line is a source vA / (1 + Z Y) behind
 * Zth = Z / (1 + Z Y); the real Jacobian of the loop vanishes where
 * 3 |vB|^2 = |Zth| |S| and the normal branch lies above (squares of a
 * voltage beyond any network overflow to a branch that is above). */
static int normalSolution(SIM_DATA* data, int k, const double* x) {
  const LOOP_POINT p = loopPoint(data, k, x);
  const PHASOR shunt = p.iA - p.iL - times(p.Y, p.vA + p.vB);
  const PHASOR series = p.vA - p.vB - times(p.Z, p.iA - times(p.Y, p.vA));
  const PHASOR load = p.S - times(3.0 * p.vB, std::conj(p.iL));
  const double sizeY = sizeOf(p.Y), sizeZ = sizeOf(p.Z), sizeVA = sizeOf(p.vA), sizeVB = sizeOf(p.vB);
  const double sizeIA = sizeOf(p.iA), sizeIL = sizeOf(p.iL);
  if (!equationHolds(shunt, sizeIA + sizeIL + sizeY * (sizeVA + sizeVB)) ||
      !equationHolds(series, sizeVA + sizeVB + sizeZ * (sizeIA + sizeY * sizeVA)) ||
      !equationHolds(load, sizeOf(p.S) + 3.0 * sizeVB * sizeIL)) {
    return 0;
  }
  const double loadSquared = squaredSize(p.S);
  return loadSquared == 0.0 ||
         3.0 * squaredSize(p.vB) * sqrt(squaredSize(1.0 + times(p.Z, p.Y))) > sqrt(squaredSize(p.Z) * loadSquared);
}

/* Whether the solve just ended gave the answer: a replay of a solve
 * accepted before is (the check reads only what the replay's key holds,
 * and the solution is the same to the bit); anything else is checked, and
 * remembered as accepted when it passes. */
static int acceptedSolution(SIM_DATA* data, int k, EQ_SYSTEM_NONLINEAR* sys) {
  if (solveMemoReplayedAcceptedSolve(sys)) {
    return 1;
  }
  if (!normalSolution(data, k, sys->x)) {
    return 0;
  }
  solveMemoAcceptLastSolve(sys);
  return 1;
}

/* The flat start of loop k aligned with the interface voltage: the unloaded
 * line's port-B voltage vA / (1 + Z Y), the load current the load draws
 * there, and the currents at port A and B that follow. */
static void alignedFlatStart(SIM_DATA* data, int k, double* start) {
  const LOOP_NETWORK* n = &loopNetworks[k % 3];
  const LOOP_POINT p = lineAndLoad(data, k);
  const PHASOR vB = p.vA / (1.0 + p.Z * p.Y);
  const PHASOR iL = std::conj(p.S / (3.0 * vB));
  const PHASOR iA = iL + p.Y * (p.vA + vB);
  const PHASOR iB = n->loadCurrent ? iL : -iL;
  for (int i = 0; i < 6; ++i) {
    const int vr = Brackwell_loops[k].unknowns[i];
    start[i] = vr == n->vBre   ? vB.real()
               : vr == n->vBim ? vB.imag()
               : vr == n->iAre ? iA.real()
               : vr == n->iAim ? iA.imag()
               : vr == n->iBre ? iB.real()
                               : iB.imag();
  }
}

/* ---- loop-solve blocks ------------------------------------------------------- */

/* Solve record k from the unknowns' current values and write the solution
 * back. A result that is no normal solution (see above), or a failed solve,
 * is solved once more from the aligned flat start; when that fails too the
 * block raises with its own equation index and leaves the unknowns as the
 * last residual evaluation wrote them. */
static void solveLoop(SIM_DATA* data, THREAD_DATA* threadData, int k) {
  const BRACKWELL_LOOP_TABLE* loop = &Brackwell_loops[k];
  EQ_SYSTEM_NONLINEAR* sys = &data->simulationInfo->nonlinearSystems[k];
  if (useStream[LOG_DT]) {
    infoStreamPrint(LOG_DT, 1, "Solving nonlinear system %d (STRICT TEARING SET if tearing enabled) at time = %18.10e",
                    loop->eqIndex, BW_TIME(data));
    messageClose(LOG_DT);
  }
  for (int i = 0; i < 6; ++i) {
    sys->xOld[i] = BW_VAR(data, loop->unknowns[i]);
  }
  int solved = solve_nonlinear_system(data, threadData, k) <= 0 && acceptedSolution(data, k, sys);
  if (!solved) {
    double start[6];
    alignedFlatStart(data, k, start);
    solved = solve_nonlinear_system_from_start(data, threadData, k, start) <= 0 && acceptedSolution(data, k, sys);
  }
  if (!solved) {
    const int equationIndexes[2] = {1, loop->eqIndex};
    throwStreamPrintWithEquationIndexes(
        threadData, equationIndexes,
        "Solving non-linear system %d failed at time=%.15g.\nFor more information please use -lv LOG_NLS.",
        loop->eqIndex, BW_TIME(data));
  }
  for (int i = 0; i < 6; ++i) {
    BW_VAR(data, loop->unknowns[i]) = sys->x[i];
  }
}

// These wrappers tie each equation number to its slot: 20, 44, 68 are slots 0 to 2 and 93, 113,
// 133 are slots 3 to 5. Each slot has its own record, so the initial and the simulation solve of
// one network do not share solver data.
void Brackwell_eqFunction_20(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 0); }
void Brackwell_eqFunction_44(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 1); }
void Brackwell_eqFunction_68(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 2); }
void Brackwell_eqFunction_93(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 3); }
void Brackwell_eqFunction_113(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 4); }
void Brackwell_eqFunction_133(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 5); }

/* ---- system records ------------------------------------------------------------ */

typedef struct LOOP_FUNCTIONS {
  nlsJacobianColumnFn jacColumnFn;
  nlsJacobianInitFn jacInitFn;
  nlsResidualFn residualFn;
  nlsStaticDataFn staticDataFn;
  nlsIterationVarsFn iterationVarsFn;
  nlsInputsFn inputsFn;
} LOOP_FUNCTIONS;

// clang-format off
static const LOOP_FUNCTIONS loopFunctions[BRACKWELL_NUM_NONLINEAR_SYSTEMS] = {
    {Brackwell_functionJacNLSJac2_column, Brackwell_initialAnalyticJacobianNLSJac2, residualFunc20,
     initializeStaticDataNLS20, getIterationVarsNLS20, line3Load2Inputs},
    {Brackwell_functionJacNLSJac3_column, Brackwell_initialAnalyticJacobianNLSJac3, residualFunc44,
     initializeStaticDataNLS44, getIterationVarsNLS44, line4Load3Inputs},
    {Brackwell_functionJacNLSJac4_column, Brackwell_initialAnalyticJacobianNLSJac4, residualFunc68,
     initializeStaticDataNLS68, getIterationVarsNLS68, line2Load1Inputs},
    {Brackwell_functionJacNLSJac5_column, Brackwell_initialAnalyticJacobianNLSJac5, residualFunc93,
     initializeStaticDataNLS93, getIterationVarsNLS93, line3Load2Inputs},
    {Brackwell_functionJacNLSJac6_column, Brackwell_initialAnalyticJacobianNLSJac6, residualFunc113,
     initializeStaticDataNLS113, getIterationVarsNLS113, line4Load3Inputs},
    {Brackwell_functionJacNLSJac7_column, Brackwell_initialAnalyticJacobianNLSJac7, residualFunc133,
     initializeStaticDataNLS133, getIterationVarsNLS133, line2Load1Inputs},
};
// clang-format on

void Brackwell_initialNonLinearSystem(int32_t n, EQ_SYSTEM_NONLINEAR* systems) {
  (void)n; /* always the model's six */
  for (int k = 0; k < BRACKWELL_NUM_NONLINEAR_SYSTEMS; ++k) {
    EQ_SYSTEM_NONLINEAR* sys = &systems[k];
    sys->size = Brackwell_loops[k].size;
    sys->eqIndex = Brackwell_loops[k].eqIndex;
    sys->hasHomotopy = 0;
    sys->hasDiscrete = 0;
    sys->jacColumnFn = loopFunctions[k].jacColumnFn;
    sys->jacInitFn = loopFunctions[k].jacInitFn;
    sys->jacIndex = k;
    sys->residualFn = loopFunctions[k].residualFn;
    sys->staticDataFn = loopFunctions[k].staticDataFn;
    sys->strictTearingFn = NULL;
    sys->iterationVarsFn = loopFunctions[k].iterationVarsFn;
    sys->constraintCheckFn = NULL;
    sys->inputsFn = loopFunctions[k].inputsFn;
    sys->numInputs = BRACKWELL_LOOP_INPUTS;
  }
}

} /* extern "C" */

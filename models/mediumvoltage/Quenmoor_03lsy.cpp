/* The four linear loops of the medium-voltage model: residuals, static
 * data, the loop-solve blocks and the registration of their records.
 * Systems 37 and 80 are the tra1 voltage relation, the two line1 relations
 * and the tra2 current relation (initial and simulation order); 52 and 98
 * the tra2 voltage relation for the interface voltage. */
#include <math.h>

#include "models/mediumvoltage/Quenmoor_internal.h"
#include "solvers/linearSystem.h"
#include "util/vnk_error.h"

extern "C" {

/* Unknowns in the order each system uses them (start vector, solution,
 * bounds, residual arguments, Jacobian columns) and the structure of its
 * Jacobian: column counts, the rows of each column, the column colours. */
// clang-format off
const QUENMOOR_LOOP_TABLE Quenmoor_loops[QUENMOOR_NUM_LINEAR_SYSTEMS] = {
    {37, 8,
     {QM_line1_terminalA_i_im, QM_line1_terminalB_v_re, QM_line1_terminalB_v_im, QM_tra2_terminalA_i_im,
      QM_tra1_terminalB_v_im, QM_line1_terminalA_i_re, QM_tra2_terminalA_i_re, QM_tra1_terminalB_v_re},
     36, 6,
     {5, 5, 5, 2, 6, 5, 2, 6},
     {0, 2, 3, 6, 7, 1, 3, 4, 5, 6, 1, 2, 3, 4, 5, 3, 4, 0, 1, 2, 3, 6, 7, 0, 1, 2, 6, 7, 1, 5, 0, 1, 2, 3, 6, 7},
     {6, 5, 4, 3, 2, 3, 6, 1}},
    {52, 2, {QM_v_re, QM_v_im}, 4, 2, {2, 2}, {0, 1, 0, 1}, {2, 1}},
    {80, 8,
     {QM_line1_terminalB_v_re, QM_line1_terminalA_i_re, QM_line1_terminalA_i_im, QM_tra2_terminalA_i_im,
      QM_line1_terminalB_v_im, QM_tra2_terminalA_i_re, QM_tra1_terminalB_v_im, QM_tra1_terminalB_v_re},
     36, 6,
     {5, 5, 5, 2, 5, 2, 6, 6},
     {2, 3, 4, 6, 7, 0, 1, 2, 5, 6, 0, 1, 4, 5, 6, 3, 4, 2, 3, 4, 5, 7, 2, 7, 0, 1, 2, 4, 5, 6, 0, 1, 2, 4, 5, 6},
     {6, 5, 4, 5, 3, 4, 2, 1}},
    {98, 2, {QM_v_im, QM_v_re}, 4, 2, {2, 2}, {0, 1, 0, 1}, {2, 1}},
};
// clang-format on

/* The eight residual terms of the tra1/line1/tra2 loop, from the current
 * values, with the generator's bracketing (the results must match it to the
 * last bit). */
enum { T1IM, T1RE, LIRE, LIIM, LDIM, LDRE, T2IIM, T2IRE };

static inline __attribute__((always_inline)) void loopTerms8(SIM_DATA* data, double* t) {
  const double V1re = QM_VAR(data, QM_tra1_terminalB_v_re), V1im = QM_VAR(data, QM_tra1_terminalB_v_im);
  const double V2re = QM_VAR(data, QM_line1_terminalB_v_re), V2im = QM_VAR(data, QM_line1_terminalB_v_im);
  const double ILre = QM_VAR(data, QM_line1_terminalA_i_re), ILim = QM_VAR(data, QM_line1_terminalA_i_im);
  const double I2re = QM_VAR(data, QM_tra2_terminalA_i_re), I2im = QM_VAR(data, QM_tra2_terminalA_i_im);
  const double Vsre = QM_VAR(data, QM_src_terminal_v_re), Vsim = QM_VAR(data, QM_src_terminal_v_im);
  const double ire = QM_VAR(data, QM_i_re), iim = QM_VAR(data, QM_i_im);
  const double k1re = QM_PAR(data, QM_tra1_k_re), k1im = QM_PAR(data, QM_tra1_k_im);
  const double Z1re = QM_PAR(data, QM_tra1_Z_re), Z1im = QM_PAR(data, QM_tra1_Z_im);
  const double k2re = QM_PAR(data, QM_tra2_k_re), k2im = QM_PAR(data, QM_tra2_k_im);
  const double Y2re = QM_PAR(data, QM_tra2_Y_re), Y2im = QM_PAR(data, QM_tra2_Y_im);
  const double Yre = QM_PAR(data, QM_line1_Y_re), Yim = QM_PAR(data, QM_line1_Y_im);
  const double Zre = QM_PAR(data, QM_line1_Z_re), Zim = QM_PAR(data, QM_line1_Z_im);

  const double M1 = k1im * k1im + k1re * k1re;
  const double P1 = Z1re * k1re + Z1im * k1im;
  const double Q1 = k1re * Z1im - k1im * Z1re;
  const double DR = (Yim * V1im + ILre) - Yre * V1re;
  const double DI = (ILim - V1im * Yre) - Yim * V1re;

  t[T1IM] = ((V1im * k1re + ((ILim * M1) * P1 + (ILre * M1) * Q1)) - M1 * Vsim) - V1re * k1im;
  t[T1RE] = (k1im * V1im + (k1re * V1re + ((ILre * M1) * P1 - (ILim * M1) * Q1))) - M1 * Vsre;
  t[LIRE] = (((V2re + V1re) * Yre + I2re) - ILre) - (V2im + V1im) * Yim;
  t[LIIM] = (((V2im + V1im) * Yre + (V2re + V1re) * Yim) + I2im) - ILim;
  t[LDIM] = ((DI * Zre + DR * Zim) + V2im) - V1im;
  t[LDRE] = ((DR * Zre + V2re) - V1re) - DI * Zim;
  t[T2IIM] = (((iim * k2re + I2im) - Y2im * V2re) - Y2re * V2im) - ire * k2im;
  t[T2IRE] = (Y2im * V2im + ((ire * k2re + iim * k2im) + I2re)) - Y2re * V2re;
}

/* The two residual terms of the tra2 voltage relation. */
enum { T2VIM, T2VRE };

static inline __attribute__((always_inline)) void loopTerms2(SIM_DATA* data, double* t) {
  const double vre = QM_VAR(data, QM_v_re), vim = QM_VAR(data, QM_v_im);
  const double ire = QM_VAR(data, QM_i_re), iim = QM_VAR(data, QM_i_im);
  const double V2re = QM_VAR(data, QM_line1_terminalB_v_re), V2im = QM_VAR(data, QM_line1_terminalB_v_im);
  const double k2re = QM_PAR(data, QM_tra2_k_re), k2im = QM_PAR(data, QM_tra2_k_im);
  const double Z2re = QM_PAR(data, QM_tra2_Z_re), Z2im = QM_PAR(data, QM_tra2_Z_im);

  const double M2 = k2im * k2im + k2re * k2re;
  const double P2 = Z2re * k2re + Z2im * k2im;
  const double Q2 = k2re * Z2im - k2im * Z2re;

  t[T2VIM] = ((vim * k2re - ((iim * M2) * P2 + (ire * M2) * Q2)) - M2 * V2im) - vre * k2im;
  t[T2VRE] = (k2im * vim + (k2re * vre + ((iim * M2) * Q2 - (ire * M2) * P2))) - M2 * V2re;
}

static inline __attribute__((always_inline)) void storeUnknowns(SIM_DATA* data, int k, const double* x) {
  const QUENMOOR_LOOP_TABLE* loop = &Quenmoor_loops[k];
  for (int i = 0; i < loop->size; ++i) {
    QM_VAR(data, loop->unknowns[i]) = x[i];
  }
}

void residualFunc37(RESIDUAL_USERDATA* userData, const double* xloc, double* res, const int* iflag) {
  (void)iflag;
  SIM_DATA* data = userData->data;
  double t[8];
  storeUnknowns(data, 0, xloc);
  loopTerms8(data, t);
  res[0] = t[T1IM];
  res[1] = t[LIRE];
  res[2] = t[LDIM];
  res[3] = t[LIIM];
  res[4] = t[T2IIM];
  res[5] = t[T2IRE];
  res[6] = t[LDRE];
  res[7] = t[T1RE];
}

void residualFunc52(RESIDUAL_USERDATA* userData, const double* xloc, double* res, const int* iflag) {
  (void)iflag;
  SIM_DATA* data = userData->data;
  double t[2];
  storeUnknowns(data, 1, xloc);
  loopTerms2(data, t);
  res[0] = t[T2VIM];
  res[1] = t[T2VRE];
}

void residualFunc80(RESIDUAL_USERDATA* userData, const double* xloc, double* res, const int* iflag) {
  (void)iflag;
  SIM_DATA* data = userData->data;
  double t[8];
  storeUnknowns(data, 2, xloc);
  loopTerms8(data, t);
  res[0] = t[T1IM];
  res[1] = t[T1RE];
  res[2] = t[LIRE];
  res[3] = t[T2IIM];
  res[4] = t[LIIM];
  res[5] = t[LDIM];
  res[6] = t[LDRE];
  res[7] = t[T2IRE];
}

void residualFunc98(RESIDUAL_USERDATA* userData, const double* xloc, double* res, const int* iflag) {
  (void)iflag;
  SIM_DATA* data = userData->data;
  double t[2];
  storeUnknowns(data, 3, xloc);
  loopTerms2(data, t);
  res[0] = t[T2VIM];
  res[1] = t[T2VRE];
}

/* Nominal, min and max of every unknown from its variable record. */
static void staticData(SIM_DATA* data, EQ_SYSTEM_LINEAR* linearSystem, int k) {
  const QUENMOOR_LOOP_TABLE* loop = &Quenmoor_loops[k];
  for (int i = 0; i < loop->size; ++i) {
    const REAL_VAR_DATA* record = &QM_VAR_INFO(data, loop->unknowns[i]);
    linearSystem->nominalValues[i] = record->nominal;
    linearSystem->minValues[i] = record->min;
    linearSystem->maxValues[i] = record->max;
  }
}

void initializeStaticLSData37(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_LINEAR* linearSystem) {
  (void)threadData;
  staticData(data, linearSystem, 0);
}

void initializeStaticLSData52(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_LINEAR* linearSystem) {
  (void)threadData;
  staticData(data, linearSystem, 1);
}

void initializeStaticLSData80(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_LINEAR* linearSystem) {
  (void)threadData;
  staticData(data, linearSystem, 2);
}

void initializeStaticLSData98(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_LINEAR* linearSystem) {
  (void)threadData;
  staticData(data, linearSystem, 3);
}

/* Loop-solve block: start from the previous time point's values, solve,
 * copy the solution back; a failed solve is this block's error.
 * The solver takes one Newton step from the start, which lands on the
 * solution from any finite start: a value that is not finite (left by an
 * evaluation with an infinite input) starts at 0 instead. A failed solve
 * leaves the unknowns at 0, not at the last iterate the solver's residual
 * evaluations wrote into them, so that the next evaluation does not start
 * from where this one failed (huge or not finite values). Inlined into
 * each block, so that the loops over the unknowns are unrolled for the
 * loop's own size and unknowns. */
static inline __attribute__((always_inline)) void solveLoop(SIM_DATA* data, THREAD_DATA* threadData, int k) {
  const QUENMOOR_LOOP_TABLE* loop = &Quenmoor_loops[k];
  const int equationIndexes[2] = {1, loop->eqIndex};
  double x[8];
  const double* previous = data->timePoints[1]->realValues;
  for (int i = 0; i < loop->size; ++i) {
    x[i] = isfinite(previous[loop->unknowns[i]]) ? previous[loop->unknowns[i]] : 0.0;
  }
  if (useStream[LOG_DT]) {
    infoStreamPrint(LOG_DT, 1, "Solving linear system %d (STRICT TEARING SET if tearing enabled) at time = %18.10e",
                    loop->eqIndex, QM_TIME(data));
    messageClose(LOG_DT);
  }
  int retValue = solve_linear_system(data, threadData, k, x);
  if (retValue > 0) {
    static const double neutralStart[8] = {0.0};
    storeUnknowns(data, k, neutralStart);
    throwStreamPrintWithEquationIndexes(
        threadData, equationIndexes,
        "Solving linear system %d failed at time=%.15g.\nFor more information please use -lv LOG_LS.", loop->eqIndex,
        QM_TIME(data));
  }
  storeUnknowns(data, k, x);
}

void Quenmoor_eqFunction_37(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 0); }
void Quenmoor_eqFunction_52(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 1); }
void Quenmoor_eqFunction_80(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 2); }
void Quenmoor_eqFunction_98(SIM_DATA* data, THREAD_DATA* threadData) { solveLoop(data, threadData, 3); }

/* What the analytic Jacobians read: parameters only (the loops are linear
 * in their unknowns), those of tra1, line1 and tra2's shunt for the
 * eight-variable loops, tra2's ratio for the two-variable ones. */
static const int matrixParameters8[10] = {QM_tra1_k_re,  QM_tra1_k_im,  QM_tra1_Z_re,  QM_tra1_Z_im, QM_line1_Y_re,
                                          QM_line1_Y_im, QM_line1_Z_re, QM_line1_Z_im, QM_tra2_Y_re, QM_tra2_Y_im};
static const int matrixParameters2[2] = {QM_tra2_k_re, QM_tra2_k_im};

static void matrixInputs8(SIM_DATA* data, double* out) {
  for (int k = 0; k < 10; ++k) {
    out[k] = QM_PAR(data, matrixParameters8[k]);
  }
}

static void matrixInputs2(SIM_DATA* data, double* out) {
  out[0] = QM_PAR(data, matrixParameters2[0]);
  out[1] = QM_PAR(data, matrixParameters2[1]);
}

/* ---- system records ---- */

typedef struct LOOP_FUNCTIONS {
  lsJacobianColumnFn jacColumnFn;
  lsJacobianInitFn jacInitFn;
  lsResidualFn residualFn;
  lsSetMatrixFn staticDataFn;
  lsMatrixInputsFn matrixInputsFn;
  long numMatrixInputs;
} LOOP_FUNCTIONS;

// clang-format off
static const LOOP_FUNCTIONS loopFunctions[QUENMOOR_NUM_LINEAR_SYSTEMS] = {
    {Quenmoor_functionJacLSJac8_column, Quenmoor_initialAnalyticJacobianLSJac8, residualFunc37,
     initializeStaticLSData37, matrixInputs8, 10},
    {Quenmoor_functionJacLSJac9_column, Quenmoor_initialAnalyticJacobianLSJac9, residualFunc52,
     initializeStaticLSData52, matrixInputs2, 2},
    {Quenmoor_functionJacLSJac10_column, Quenmoor_initialAnalyticJacobianLSJac10, residualFunc80,
     initializeStaticLSData80, matrixInputs8, 10},
    {Quenmoor_functionJacLSJac11_column, Quenmoor_initialAnalyticJacobianLSJac11, residualFunc98,
     initializeStaticLSData98, matrixInputs2, 2},
};
// clang-format on

/* Registration of the four systems; the runtime completes the records. */
void Quenmoor_initialLinearSystem(int32_t nLinearSystems, EQ_SYSTEM_LINEAR* linearSystems) {
  if (nLinearSystems < QUENMOOR_NUM_LINEAR_SYSTEMS) {
    throwStreamPrint(NULL, "Internal Error: indexlinearSystem mismatch!");
  }
  for (int k = 0; k < QUENMOOR_NUM_LINEAR_SYSTEMS; ++k) {
    EQ_SYSTEM_LINEAR* system = &linearSystems[k];
    system->nonZeroElements = 0;
    system->size = Quenmoor_loops[k].size;
    system->eqIndex = Quenmoor_loops[k].eqIndex;
    system->jacIndex = k;
    system->assemblyMode = 1;
    system->setAFn = NULL;
    system->setBFn = NULL;
    system->jacColumnFn = loopFunctions[k].jacColumnFn;
    system->jacInitFn = loopFunctions[k].jacInitFn;
    system->residualFn = loopFunctions[k].residualFn;
    system->staticDataFn = loopFunctions[k].staticDataFn;
    system->strictTearingFn = NULL;
    system->matrixInputsFn = loopFunctions[k].matrixInputsFn;
    system->numMatrixInputs = loopFunctions[k].numMatrixInputs;
  }
}

}  // extern "C"

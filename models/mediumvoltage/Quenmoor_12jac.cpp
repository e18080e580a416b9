/* Analytic Jacobians of the medium-voltage model: the four linear loops
 * (LSJac8 to LSJac11) and the placeholders A, B, C, D and F, which the
 * model does not provide. Every loop is linear in its unknowns, so a column
 * is the residual with the unknowns replaced by the seed and the terms
 * without unknowns dropped; only parameters and the seed are read. */
#include <stdlib.h>

#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

/* ---- loop Jacobians ------------------------------------------------------- */

/* Sizes the record of loop k's Jacobian and gives it the loop's pattern;
 * 1 when memory is exhausted (nothing is kept then). */
static int initJacobian(JACOBIAN_DATA* jacobian, int k) {
  // The index is not checked. The four callers below pass the constants 0 to 3, and the table
  // entry supplies the size, the counts per column, the row indices and the colours.
  const QUENMOOR_LOOP_TABLE* loop = &Quenmoor_loops[k];
  const uint32_t n = (uint32_t)loop->size;
  // Seed, result and work start at zero, so a caller can set single seed entries without clearing
  // the rest first.
  double* seed = (double*)calloc(n, sizeof(double));
  double* result = (double*)calloc(n, sizeof(double));
  double* work = (double*)calloc(n, sizeof(double));
  SPARSITY_PATTERN* pattern = (SPARSITY_PATTERN*)calloc(1, sizeof(SPARSITY_PATTERN));
  uint32_t* colStart = (uint32_t*)malloc((n + 1) * sizeof(uint32_t));
  uint32_t* rowIndex = (uint32_t*)malloc(loop->numNonZeros * sizeof(uint32_t));
  uint32_t* colColor = (uint32_t*)malloc(n * sizeof(uint32_t));
  // All seven requests are made before this one test. Since free accepts a null pointer, the
  // failure path can release every one without knowing which failed, and the record has not been
  // touched yet.
  if (!seed || !result || !work || !pattern || !colStart || !rowIndex || !colColor) {
    free(seed);
    free(result);
    free(work);
    free(pattern);
    free(colStart);
    free(rowIndex);
    free(colColor);
    return 1;
  }
  colStart[0] = 0;
  // Turns counts per column into running offsets. Counts 2, 3, 1 give 0, 2, 5, 6, so the rows of
  // column j lie from colStart[j] up to, but not including, colStart[j + 1]. The last offset has
  // to equal numNonZeros, or the offsets and rowIndex would not fit together.
  for (uint32_t i = 1; i <= n; ++i) {
    colStart[i] = colStart[i - 1] + loop->colCounts[i - 1];
  }
  // The table is copied, so the pattern owns heap arrays of its own and the constant table stays
  // out of any later release.
  for (uint32_t q = 0; q < loop->numNonZeros; ++q) {
    rowIndex[q] = loop->rowIndex[q];
  }
  // Columns of one colour share no row, so they can be seeded together and still be told apart in
  // the result. This saves evaluations when there are fewer colours than columns.
  for (uint32_t j = 0; j < n; ++j) {
    colColor[j] = loop->colColor[j];
  }
  pattern->colStart = colStart;
  pattern->rowIndex = rowIndex;
  pattern->colColor = colColor;
  pattern->numNonZeros = loop->numNonZeros;
  pattern->numColors = loop->numColors;

  // From here the record owns the buffers. Its old pointers are overwritten and not freed, so it
  // must not hold live buffers on entry. Each loop has as many residuals as unknowns, hence n for
  // both rows and columns.
  jacobian->numCols = n;
  jacobian->numRows = n;
  jacobian->workSize = n;
  jacobian->seed = seed;
  jacobian->result = result;
  jacobian->work = work;
  jacobian->sparsity = pattern;
  jacobian->constantPartFn = NULL;
  return 0;
}

// The Jacobian number and the table index differ: LSJac8 to LSJac11 use entries 0 to 3 and belong
// to systems 37, 52, 80 and 98. The table order must stay in step with these constants.
int Quenmoor_initialAnalyticJacobianLSJac8(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian) {
  (void)data;
  (void)threadData;
  return initJacobian(jacobian, 0);
}

int Quenmoor_initialAnalyticJacobianLSJac9(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian) {
  (void)data;
  (void)threadData;
  return initJacobian(jacobian, 1);
}

int Quenmoor_initialAnalyticJacobianLSJac10(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian) {
  (void)data;
  (void)threadData;
  return initJacobian(jacobian, 2);
}

int Quenmoor_initialAnalyticJacobianLSJac11(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian) {
  (void)data;
  (void)threadData;
  return initJacobian(jacobian, 3);
}

/* ---- directional derivatives of the residual terms ---------------------- */

/* Seed entries of the eight loop unknowns, by meaning. The helpers below
 * are inlined into the derivative blocks: no call, no copy of the seed. */
typedef struct LOOP_SEED {
  // Four complex numbers as real and imaginary pairs. V1 enters the tra1 equations and one end of
  // line1, V2 the other end and tra2; IL and I2 are the currents of the line balance Y (V1 + V2) +
  // I2 - IL. The helpers below fill the fields by position, so reordering them here would silently
  // mix up the unknowns.
  double V1re, V1im, V2re, V2im, ILre, ILim, I2re, I2im;
} LOOP_SEED;

// Maps solver positions to meanings for system 37. A seed with only s[7] = 1 becomes V1re = 1 and
// yields the column of that unknown. The positions must match the order in which the loop numbers
// its unknowns.
static inline __attribute__((always_inline)) LOOP_SEED seedLS37(const double* s) {
  LOOP_SEED d = {s[7], s[4], s[1], s[2], s[5], s[0], s[6], s[3]};
  return d;
}

// Same unknowns as in system 37 but numbered differently: V2re is s[0] here and s[1] there, while
// V1re is s[7] in both. The two mappings are not interchangeable.
static inline __attribute__((always_inline)) LOOP_SEED seedLS80(const double* s) {
  LOOP_SEED d = {s[7], s[6], s[0], s[4], s[1], s[2], s[5], s[3]};
  return d;
}

// Imaginary part of conj(k) V1 + |k|^2 conj(k) Z IL, with k and Z of tra1. M1 is |k|^2, and P1 + j
// Q1 is the product conj(k) Z. The admittance tra1.Y is not read by any of the derivative helpers.
static inline __attribute__((always_inline)) double dT1im(SIM_DATA* data, const LOOP_SEED* d) {
  const double k1re = QM_PAR(data, QM_tra1_k_re), k1im = QM_PAR(data, QM_tra1_k_im);
  const double Z1re = QM_PAR(data, QM_tra1_Z_re), Z1im = QM_PAR(data, QM_tra1_Z_im);
  const double M1 = k1im * k1im + k1re * k1re;
  const double P1 = Z1re * k1re + Z1im * k1im;
  const double Q1 = k1re * Z1im - k1im * Z1re;
  return (k1re * d->V1im + ((M1 * d->ILim) * P1 + (d->ILre * M1) * Q1)) - k1im * d->V1re;
}

// Real part of the same expression. With k = 0.5, Z = 2 and a seed of ILre = 1, M1 is 0.25 and P1
// is 1, so this returns 0.25; Q1 is 0 and dT1im returns 0.
static inline __attribute__((always_inline)) double dT1re(SIM_DATA* data, const LOOP_SEED* d) {
  const double k1re = QM_PAR(data, QM_tra1_k_re), k1im = QM_PAR(data, QM_tra1_k_im);
  const double Z1re = QM_PAR(data, QM_tra1_Z_re), Z1im = QM_PAR(data, QM_tra1_Z_im);
  const double M1 = k1im * k1im + k1re * k1re;
  const double P1 = Z1re * k1re + Z1im * k1im;
  const double Q1 = k1re * Z1im - k1im * Z1re;
  return k1im * d->V1im + (k1re * d->V1re + ((d->ILre * M1) * P1 - (d->ILim * M1) * Q1));
}

// Real part of Y (V1 + V2) + I2 - IL, with Y the half-line admittance. For Y = 0.001j and a seed
// of V1im = 1 it gives -0.001, and dLIim gives 0.
static inline __attribute__((always_inline)) double dLIre(SIM_DATA* data, const LOOP_SEED* d) {
  const double Yre = QM_PAR(data, QM_line1_Y_re), Yim = QM_PAR(data, QM_line1_Y_im);
  return (((d->V2re + d->V1re) * Yre + d->I2re) - d->ILre) - (d->V2im + d->V1im) * Yim;
}

static inline __attribute__((always_inline)) double dLIim(SIM_DATA* data, const LOOP_SEED* d) {
  const double Yre = QM_PAR(data, QM_line1_Y_re), Yim = QM_PAR(data, QM_line1_Y_im);
  return (((d->V2im + d->V1im) * Yre + (d->V2re + d->V1re) * Yim) + d->I2im) - d->ILim;
}

// Forms D = IL - Y V1, the current left for the series branch once the shunt at the V1 end has
// taken its share. DR and DI are its real and imaginary parts, and both voltage-drop helpers use
// them.
static inline __attribute__((always_inline)) void dSeries(SIM_DATA* data, const LOOP_SEED* d, double* DR, double* DI) {
  const double Yre = QM_PAR(data, QM_line1_Y_re), Yim = QM_PAR(data, QM_line1_Y_im);
  *DR = (Yim * d->V1im + d->ILre) - Yre * d->V1re;
  *DI = (d->ILim - d->V1im * Yre) - Yim * d->V1re;
}

// Imaginary part of Z D + V2 - V1, the voltage balance along the line. With Z = 3 + 4j, Y = 0 and
// a seed of ILre = 1, D is 1, so this returns 4 and dLDre returns 3.
static inline __attribute__((always_inline)) double dLDim(SIM_DATA* data, const LOOP_SEED* d) {
  double DR, DI;
  dSeries(data, d, &DR, &DI);
  return ((DI * QM_PAR(data, QM_line1_Z_re) + DR * QM_PAR(data, QM_line1_Z_im)) + d->V2im) - d->V1im;
}

static inline __attribute__((always_inline)) double dLDre(SIM_DATA* data, const LOOP_SEED* d) {
  double DR, DI;
  dSeries(data, d, &DR, &DI);
  return ((DR * QM_PAR(data, QM_line1_Z_re) + d->V2re) - d->V1re) - DI * QM_PAR(data, QM_line1_Z_im);
}

// Imaginary part of I2 - Y V2, with Y of tra2; dT2Ire is the real part. In the real part the
// product of the two imaginary parts changes sign, which is why Y_im V2im is added there.
static inline __attribute__((always_inline)) double dT2Iim(SIM_DATA* data, const LOOP_SEED* d) {
  return (d->I2im - QM_PAR(data, QM_tra2_Y_im) * d->V2re) - QM_PAR(data, QM_tra2_Y_re) * d->V2im;
}

static inline __attribute__((always_inline)) double dT2Ire(SIM_DATA* data, const LOOP_SEED* d) {
  return (QM_PAR(data, QM_tra2_Y_im) * d->V2im + d->I2re) - QM_PAR(data, QM_tra2_Y_re) * d->V2re;
}

// Imaginary part of conj(k) v, with k of tra2. The seeds are passed by name, real part first,
// because systems 52 and 98 number v_re and v_im in opposite order.
static inline __attribute__((always_inline)) double dT2Vim(SIM_DATA* data, double seedVre, double seedVim) {
  return seedVim * QM_PAR(data, QM_tra2_k_re) - seedVre * QM_PAR(data, QM_tra2_k_im);
}

static inline __attribute__((always_inline)) double dT2Vre(SIM_DATA* data, double seedVre, double seedVim) {
  return seedVim * QM_PAR(data, QM_tra2_k_im) + seedVre * QM_PAR(data, QM_tra2_k_re);
}

/* ---- derivative blocks, one per result entry ------------------------------ */

#define JAC_BLOCK(N, EXPR)                                                                              \
  static void Quenmoor_eqFunction_##N(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian, \
                                      JACOBIAN_DATA* parentJacobian) {                                  \
    (void)threadData;                                                                                   \
    (void)parentJacobian;                                                                               \
    EXPR;                                                                                               \
  }

/* LSJac8 (system 37): residual order T1im, LIre, LDim, LIim, T2Iim, T2Ire, LDre, T1re. */
#define S37 const LOOP_SEED d = seedLS37(jacobian->seed)
// The result index is the residual's row and must follow the order listed above, or the matrix
// rows would be swapped. The seed is decoded afresh in each block. EXPR may hold several
// statements, but a comma outside parentheses would split it into extra macro arguments.
JAC_BLOCK(29, S37; jacobian->result[0] = dT1im(data, &d))
JAC_BLOCK(30, S37; jacobian->result[1] = dLIre(data, &d))
JAC_BLOCK(31, S37; jacobian->result[2] = dLDim(data, &d))
JAC_BLOCK(32, S37; jacobian->result[3] = dLIim(data, &d))
JAC_BLOCK(33, S37; jacobian->result[4] = dT2Iim(data, &d))
JAC_BLOCK(34, S37; jacobian->result[5] = dT2Ire(data, &d))
JAC_BLOCK(35, S37; jacobian->result[6] = dLDre(data, &d))
JAC_BLOCK(36, S37; jacobian->result[7] = dT1re(data, &d))

/* LSJac9 (system 52): unknowns v_re, v_im. */
JAC_BLOCK(50, jacobian->result[0] = dT2Vim(data, jacobian->seed[0], jacobian->seed[1]))
JAC_BLOCK(51, jacobian->result[1] = dT2Vre(data, jacobian->seed[0], jacobian->seed[1]))

/* LSJac10 (system 80): residual order T1im, T1re, LIre, T2Iim, LIim, LDim, LDre, T2Ire. */
#define S80 const LOOP_SEED d = seedLS80(jacobian->seed)
JAC_BLOCK(72, S80; jacobian->result[0] = dT1im(data, &d))
JAC_BLOCK(73, S80; jacobian->result[1] = dT1re(data, &d))
JAC_BLOCK(74, S80; jacobian->result[2] = dLIre(data, &d))
JAC_BLOCK(75, S80; jacobian->result[3] = dT2Iim(data, &d))
JAC_BLOCK(76, S80; jacobian->result[4] = dLIim(data, &d))
JAC_BLOCK(77, S80; jacobian->result[5] = dLDim(data, &d))
JAC_BLOCK(78, S80; jacobian->result[6] = dLDre(data, &d))
JAC_BLOCK(79, S80; jacobian->result[7] = dT2Ire(data, &d))

/* LSJac11 (system 98): unknowns v_im, v_re. */
JAC_BLOCK(96, jacobian->result[0] = dT2Vim(data, jacobian->seed[1], jacobian->seed[0]))
JAC_BLOCK(97, jacobian->result[1] = dT2Vre(data, jacobian->seed[1], jacobian->seed[0]))

int Quenmoor_functionJacLSJac8_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                      JACOBIAN_DATA* parentJacobian) {
  // One call multiplies the Jacobian by the seed: a unit seed gives a single column, a seed set
  // for a whole colour gives the sum of its columns. Each block writes its own result entry and
  // reads only parameters and the seed, so the order of the calls does not matter.
  Quenmoor_eqFunction_29(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_30(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_31(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_32(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_33(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_34(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_35(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_36(data, threadData, jacobian, parentJacobian);
  return 0;
}

int Quenmoor_functionJacLSJac9_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                      JACOBIAN_DATA* parentJacobian) {
  // With tra2.k = 0.04 + 0j the matrix has rows (0, 0.04) and (0.04, 0). Its diagonal is zero
  // although it can be solved, so the elimination has to exchange rows.
  Quenmoor_eqFunction_50(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_51(data, threadData, jacobian, parentJacobian);
  return 0;
}

int Quenmoor_functionJacLSJac10_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                       JACOBIAN_DATA* parentJacobian) {
  // The same eight residual terms as LSJac8, but in other rows: dT1re fills result[1] here and
  // result[7] there.
  Quenmoor_eqFunction_72(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_73(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_74(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_75(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_76(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_77(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_78(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_79(data, threadData, jacobian, parentJacobian);
  return 0;
}

int Quenmoor_functionJacLSJac11_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                       JACOBIAN_DATA* parentJacobian) {
  // With v_im as the first unknown, tra2.k.re lies on the diagonal: k = 0.04 + 0j gives 0.04 in
  // both diagonal places and zero elsewhere. The determinant is |k|^2, so the system has a
  // solution for any nonzero ratio.
  Quenmoor_eqFunction_96(data, threadData, jacobian, parentJacobian);
  Quenmoor_eqFunction_97(data, threadData, jacobian, parentJacobian);
  return 0;
}

/* The linear loops have no constant part; referenced by nothing. */
int Quenmoor_functionJacLSJac8_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                            JACOBIAN_DATA* parentJacobian) {
  (void)data, (void)threadData, (void)jacobian, (void)parentJacobian;
  return 0;
}
int Quenmoor_functionJacLSJac9_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                            JACOBIAN_DATA* parentJacobian) {
  (void)data, (void)threadData, (void)jacobian, (void)parentJacobian;
  return 0;
}
int Quenmoor_functionJacLSJac10_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                             JACOBIAN_DATA* parentJacobian) {
  (void)data, (void)threadData, (void)jacobian, (void)parentJacobian;
  return 0;
}
int Quenmoor_functionJacLSJac11_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                             JACOBIAN_DATA* parentJacobian) {
  (void)data, (void)threadData, (void)jacobian, (void)parentJacobian;
  return 0;
}

/* ---- placeholder Jacobians: not available ---------------------------------- */

#define PLACEHOLDER_JACOBIAN(X)                                                                               \
  int Quenmoor_initialAnalyticJacobian##X(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian) { \
    (void)data, (void)threadData, (void)jacobian;                                                             \
    return 1;                                                                                                 \
  }                                                                                                           \
  int Quenmoor_functionJac##X##_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,      \
                                       JACOBIAN_DATA* parentJacobian) {                                       \
    (void)data, (void)threadData, (void)jacobian, (void)parentJacobian;                                       \
    return 0;                                                                                                 \
  }

// The initialiser returns 1, the same code initJacobian gives on failure, and leaves the record as
// it was. The column function returns 0 but writes no result, so whether such a Jacobian exists
// can be read only from the initialiser.
PLACEHOLDER_JACOBIAN(A)
PLACEHOLDER_JACOBIAN(B)
PLACEHOLDER_JACOBIAN(C)
PLACEHOLDER_JACOBIAN(D)
PLACEHOLDER_JACOBIAN(F)

}  // extern "C"

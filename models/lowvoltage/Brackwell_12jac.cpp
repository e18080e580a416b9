/* Analytic Jacobians of the six loops (NLSJac2 .. NLSJac7, indexes 0-5) and
 * the standard Jacobians A, B, C, D, F, which this model does not have.
 *
 * A column function returns result = J x seed at the current model values;
 * the solver seeds all columns of one colour at once. */
#include <stdlib.h>

#include "models/lowvoltage/Brackwell_internal.h"
#include "simulation/model_help.h"

extern "C" {

/* ---- standard Jacobians: not available ------------------------------------ */

int Brackwell_initialAnalyticJacobianA(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac) {
  (void)data, (void)threadData, (void)jac;
  // A nonzero return marks the matrix as unavailable, the same convention initialLoopJacobian uses
  // on failure. The record is left exactly as it was passed in, so nothing in it may be relied on
  // afterwards.
  return 1;
}
int Brackwell_initialAnalyticJacobianB(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac) {
  (void)data, (void)threadData, (void)jac;
  return 1;
}
int Brackwell_initialAnalyticJacobianC(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac) {
  (void)data, (void)threadData, (void)jac;
  return 1;
}
int Brackwell_initialAnalyticJacobianD(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac) {
  (void)data, (void)threadData, (void)jac;
  return 1;
}
int Brackwell_initialAnalyticJacobianF(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac) {
  (void)data, (void)threadData, (void)jac;
  return 1;
}

// The column functions of the five absent matrices report success but compute nothing: jac->result
// keeps whatever it held. They exist to fill their entry points, so a caller has to go by the 1
// from the matching initializer and not by this 0.
int Brackwell_functionJacA_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac) {
  (void)data, (void)threadData, (void)jac, (void)parentJac;
  return 0;
}
int Brackwell_functionJacB_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac) {
  (void)data, (void)threadData, (void)jac, (void)parentJac;
  return 0;
}
int Brackwell_functionJacC_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac) {
  (void)data, (void)threadData, (void)jac, (void)parentJac;
  return 0;
}
int Brackwell_functionJacD_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac) {
  (void)data, (void)threadData, (void)jac, (void)parentJac;
  return 0;
}
int Brackwell_functionJacF_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac) {
  (void)data, (void)threadData, (void)jac, (void)parentJac;
  return 0;
}

/* ---- loop Jacobians ----------------------------------------------------------- */

/* Sizes the record of loop k's Jacobian and gives it the loop's pattern.
 * Arrays left by an earlier set-up (fmi2Reset frees them through
 * freeAnalyticJacobian, which keeps the record) are released first. */
static int initialLoopJacobian(int k, JACOBIAN_DATA* jac) {
  freeAnalyticJacobian(jac);
  // Every loop has six real unknowns and six residuals, so the matrix is square. The 6 is repeated
  // in the allocations below and matches the highest index, 5, that the blocks use in seed and
  // result; these have to change together.
  jac->numCols = 6;
  jac->numRows = 6;
  jac->workSize = 6;
  // calloc starts every seed at zero. That matters because the blocks read several seeds at a
  // time, and a leftover nonzero seed would add another column into the result.
  jac->seed = (double*)calloc(6, sizeof(double));
  jac->result = (double*)calloc(6, sizeof(double));
  // The derivative blocks below read seed and write result only; none of them stores an
  // intermediate here.
  jac->work = (double*)calloc(6, sizeof(double));
  // The pattern decides which columns can be seeded together, so it has to cover every seed that a
  // block of loop k reads. Changing a term in a block, or the order of the unknowns, means
  // changing the pattern of the same k as well.
  jac->sparsity = Brackwell_newLoopPattern(k);
  // With no constant part registered, the column function has to deliver the complete product by
  // itself, including entries such as the plain +1 and -1 factors that do not depend on the model
  // values.
  jac->constantPartFn = NULL;
  // All four allocations are attempted before this single test, so on failure some pointers may be
  // set while others are NULL, and the release has to deal with that mix.
  if (jac->seed == NULL || jac->result == NULL || jac->work == NULL || jac->sparsity == NULL) {
    /* Report the Jacobian as unavailable; the solver then differentiates
     * numerically. */
    freeAnalyticJacobian(jac);
    return 1;
  }
  return 0;
}

/* Current values of one loop's quantities, named as in its residuals; read
 * in place by every derivative block (inlined: no call, no copy). */
typedef struct JAC_VALUES {
  // In the blocks built on line4Load3 the current is the load's and enters the current balance
  // with a plus sign; in the others it is the line's terminal current and enters with a minus
  // sign. The signs of the power rows flip accordingly.
  double vBre, vBim, iBre, iBim; /* iB doubles as iL */
  double Yre, Yim, Zre, Zim;
} JAC_VALUES;

// The first four arguments index variables and the last four index parameters. All eight are plain
// ints, so a swapped pair compiles without complaint and gives wrong derivatives; keep the order
// re, im and vB, iB, Y, Z.
static inline __attribute__((always_inline)) JAC_VALUES jacValues(SIM_DATA* data, int vBre, int vBim, int iBre,
                                                                  int iBim, int Yre, int Yim, int Zre, int Zim) {
  JAC_VALUES v;
  // These are the values at the moment of the call, the point at which the product terms are
  // linearised. The seed carries only the direction, so the variables must already hold the
  // current iterate when a column is evaluated.
  v.vBre = BW_VAR(data, vBre);
  v.vBim = BW_VAR(data, vBim);
  v.iBre = BW_VAR(data, iBre);
  v.iBim = BW_VAR(data, iBim);
  v.Yre = BW_PAR(data, Yre);
  v.Yim = BW_PAR(data, Yim);
  v.Zre = BW_PAR(data, Zre);
  v.Zim = BW_PAR(data, Zim);
  return v;
}

static inline __attribute__((always_inline)) JAC_VALUES line3Load2(SIM_DATA* data) {
  // The voltage is read from the load's terminal and the current from the line's end. Loops
  // NLSJac2 and NLSJac5 share this set and differ only in how they order unknowns and residuals.
  return jacValues(data, BW_load2_terminal_v_re, BW_load2_terminal_v_im, BW_line3_terminalB_i_re,
                   BW_line3_terminalB_i_im, BW_line3_Y_re, BW_line3_Y_im, BW_line3_Z_re, BW_line3_Z_im);
}
static inline __attribute__((always_inline)) JAC_VALUES line4Load3(SIM_DATA* data) {
  // Here the voltage comes from the line's end and the current from the load, the reverse of
  // line3Load2. NLSJac3 and NLSJac6 use this set.
  return jacValues(data, BW_line4_terminalB_v_re, BW_line4_terminalB_v_im, BW_load3_terminal_i_re,
                   BW_load3_terminal_i_im, BW_line4_Y_re, BW_line4_Y_im, BW_line4_Z_re, BW_line4_Z_im);
}
static inline __attribute__((always_inline)) JAC_VALUES line2Load1(SIM_DATA* data) {
  // Both voltage and current come from the line's own terminal B. NLSJac4 and NLSJac7 use this
  // set.
  return jacValues(data, BW_line2_terminalB_v_re, BW_line2_terminalB_v_im, BW_line2_terminalB_i_re,
                   BW_line2_terminalB_i_im, BW_line2_Y_re, BW_line2_Y_im, BW_line2_Z_re, BW_line2_Z_im);
}

// Expands to an access through a variable that must be called jac in the enclosing function. The
// index is the position in the u0 to u5 list above each group, so S(1) means a different quantity
// from loop to loop.
#define S(k) (jac->seed[(k)])

/* NLSJac2, system 20: u0 iA.im, u1 vB.im, u2 iA.re, u3 iB.im, u4 iB.re, u5 vB.re */
void Brackwell_eqFunction_14(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  // Product rule on 3 * (vB.re * iB.im - vB.im * iB.re), which is minus three times the imaginary
  // part of vB times the conjugate of iB. With vB = 2 + 1j and only S(4), the iB.re seed, set to
  // 1, the first bracket gives -1 and the result is -3, that is -3 * vB.im.
  jac->result[0] = (-v.vBim * S(4) - S(1) * v.iBre) * 3.0 - (-v.vBre * S(3) - S(5) * v.iBim) * 3.0;
}
void Brackwell_eqFunction_15(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  // Same product rule for the real part, 3 * (vB.re * iB.re + vB.im * iB.im); the inner minus
  // signs cancel against the factor -3. With vB = 2 + 1j and only S(4) = 1 the bracket is -2 and
  // the result 6.
  jac->result[1] = (-v.vBim * S(3) - S(1) * v.iBim - S(5) * v.iBre - v.vBre * S(4)) * -3.0;
}
void Brackwell_eqFunction_16(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  // Imaginary part of Y * vB - iB - iA. This balance is linear, so its derivative has the same
  // form with seeds in place of the unknowns, and only the Y parameters matter.
  jac->result[2] = v.Yre * S(1) + v.Yim * S(5) - S(3) - S(0);
}
void Brackwell_eqFunction_17(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  // Real part of the same balance; the minus before Yim comes from j * j = -1 in the complex
  // product.
  jac->result[3] = v.Yre * S(5) - S(2) - v.Yim * S(1) - S(4);
}
void Brackwell_eqFunction_18(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  // Imaginary part of Z * iA + vB. With Z = 0.5 + 0.2j and only S(2), the iA.re seed, set to 1,
  // the result is 0.2.
  jac->result[4] = v.Zre * S(0) + v.Zim * S(2) + S(1);
}
void Brackwell_eqFunction_19(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  // Real part of Z * iA + vB. Across the six rows, u0 reaches rows 2, 4 and 5 while u4 reaches
  // rows 0, 1 and 3, so these two columns can share a colour. Columns u3 and u4 both reach row 0,
  // and seeding them together would mix their entries.
  jac->result[5] = v.Zre * S(2) + S(5) - v.Zim * S(0);
}

/* NLSJac3, system 44: u0 iA.re, u1 vB.im, u2 iL.im, u3 iL.re, u4 vB.re, u5 iA.im */
void Brackwell_eqFunction_38(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  // Imaginary part of Y * vB + iL - iA; the load current has a plus sign here, where the
  // line3Load2 blocks subtract iB.
  jac->result[0] = v.Yre * S(1) + v.Yim * S(4) + S(2) - S(5);
}
void Brackwell_eqFunction_39(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  jac->result[1] = v.Yre * S(4) + S(3) - S(0) - v.Yim * S(1);
}
void Brackwell_eqFunction_40(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  // Plus three times the imaginary part of vB times the conjugate of iL, the opposite sign of the
  // matching row in NLSJac2, because the current is counted in the other direction. With vB = 2 +
  // 1j and only S(3), the iL.re seed, set to 1, the result is 3.
  jac->result[2] = (S(1) * v.iBre + v.vBim * S(3)) * 3.0 - (S(4) * v.iBim + v.vBre * S(2)) * 3.0;
}
void Brackwell_eqFunction_41(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  // Minus three times the real part. All four bracket terms are positive here, so the -3 really
  // does turn the sign, unlike in the line3Load2 and line2Load1 blocks.
  jac->result[3] = (S(1) * v.iBim + v.vBim * S(2) + S(4) * v.iBre + v.vBre * S(3)) * -3.0;
}
void Brackwell_eqFunction_42(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  jac->result[4] = v.Zre * S(5) + v.Zim * S(0) + S(1);
}
void Brackwell_eqFunction_43(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  jac->result[5] = v.Zre * S(0) + S(4) - v.Zim * S(5);
}

/* NLSJac4, system 68: u0 iA.im, u1 iA.re, u2 vB.re, u3 vB.im, u4 iB.im, u5 iB.re */
void Brackwell_eqFunction_62(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  // Same form as the first row of NLSJac2, but iB.re is now u5 and vB.im is u3. A block copied
  // between loops has to have its seed indexes renumbered, not just its value set replaced.
  jac->result[0] = (-v.vBim * S(5) - S(3) * v.iBre) * 3.0 - (-v.vBre * S(4) - S(2) * v.iBim) * 3.0;
}
void Brackwell_eqFunction_63(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  jac->result[1] = (-v.vBim * S(4) - S(3) * v.iBim - S(2) * v.iBre - v.vBre * S(5)) * -3.0;
}
void Brackwell_eqFunction_64(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  jac->result[2] = v.Yre * S(3) + v.Yim * S(2) - S(4) - S(0);
}
void Brackwell_eqFunction_65(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  jac->result[3] = v.Yre * S(2) - S(1) - v.Yim * S(3) - S(5);
}
void Brackwell_eqFunction_66(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  // Imaginary part of Z * iA + vB; iA.im is u0 and iA.re is u1 in this loop.
  jac->result[4] = v.Zre * S(0) + v.Zim * S(1) + S(3);
}
void Brackwell_eqFunction_67(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  jac->result[5] = v.Zre * S(1) + S(2) - v.Zim * S(0);
}

/* NLSJac5, system 93: u0 vB.re, u1 iB.im, u2 vB.im, u3 iA.im, u4 iB.re, u5 iA.re */
void Brackwell_eqFunction_87(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  // NLSJac5 holds the six equations of NLSJac2 in another row order: the real current balance is
  // row 0 here and row 3 there. The row index has to follow the residual order of the loop, or the
  // solver pairs derivatives with the wrong equation.
  jac->result[0] = v.Yre * S(0) - S(5) - v.Yim * S(2) - S(4);
}
void Brackwell_eqFunction_88(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  jac->result[1] = (-v.vBim * S(4) - S(2) * v.iBre) * 3.0 - (-v.vBre * S(1) - S(0) * v.iBim) * 3.0;
}
void Brackwell_eqFunction_89(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  jac->result[2] = v.Zre * S(3) + v.Zim * S(5) + S(2);
}
void Brackwell_eqFunction_90(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  // With iB = 3 + 4j and only S(0), the vB.re seed, set to 1, the bracket is -3 and the result 9,
  // that is 3 * iB.re.
  jac->result[3] = (-v.vBim * S(1) - S(2) * v.iBim - S(0) * v.iBre - v.vBre * S(4)) * -3.0;
}
void Brackwell_eqFunction_91(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  jac->result[4] = v.Yre * S(2) + v.Yim * S(0) - S(1) - S(3);
}
void Brackwell_eqFunction_92(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line3Load2(data);
  jac->result[5] = v.Zre * S(5) + S(0) - v.Zim * S(3);
}

/* NLSJac6, system 113: u0 iL.re, u1 vB.im, u2 iA.re, u3 iA.im, u4 iL.im, u5 vB.re */
void Brackwell_eqFunction_107(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  // Real part of Y * vB + iL - iA, the equation that stands in row 1 of NLSJac3.
  jac->result[0] = v.Yre * S(5) + S(0) - S(2) - v.Yim * S(1);
}
void Brackwell_eqFunction_108(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  jac->result[1] = v.Yre * S(1) + v.Yim * S(5) + S(4) - S(3);
}
void Brackwell_eqFunction_109(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  jac->result[2] = v.Zre * S(2) + S(5) - v.Zim * S(3);
}
void Brackwell_eqFunction_110(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  jac->result[3] = v.Zre * S(3) + v.Zim * S(2) + S(1);
}
void Brackwell_eqFunction_111(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  // With iL = 3 + 4j and only S(5), the vB.re seed, set to 1, the first bracket is 0 and the
  // second 4, giving -12, that is -3 * iL.im.
  jac->result[4] = (S(1) * v.iBre + v.vBim * S(0)) * 3.0 - (S(5) * v.iBim + v.vBre * S(4)) * 3.0;
}
void Brackwell_eqFunction_112(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line4Load3(data);
  jac->result[5] = (S(1) * v.iBim + v.vBim * S(4) + S(5) * v.iBre + v.vBre * S(0)) * -3.0;
}

/* NLSJac7, system 133: u0 vB.re, u1 iB.re, u2 vB.im, u3 iA.re, u4 iB.im, u5 iA.im */
void Brackwell_eqFunction_127(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  // Imaginary part of Y * vB - iB - iA. The three balance rows of this loop's NLSJac4 counterpart
  // recur here with the unknowns reordered.
  jac->result[0] = v.Yre * S(2) + v.Yim * S(0) - S(4) - S(5);
}
void Brackwell_eqFunction_128(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  jac->result[1] = (-v.vBim * S(1) - S(2) * v.iBre) * 3.0 - (-v.vBre * S(4) - S(0) * v.iBim) * 3.0;
}
void Brackwell_eqFunction_129(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  jac->result[2] = v.Zre * S(5) + v.Zim * S(3) + S(2);
}
void Brackwell_eqFunction_130(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  jac->result[3] = (-v.vBim * S(4) - S(2) * v.iBim - S(0) * v.iBre - v.vBre * S(1)) * -3.0;
}
void Brackwell_eqFunction_131(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  jac->result[4] = v.Yre * S(0) - S(3) - v.Yim * S(2) - S(1);
}
void Brackwell_eqFunction_132(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, JACOBIAN_DATA* parentJac) {
  (void)threadData, (void)parentJac;
  const JAC_VALUES v = line2Load1(data);
  // Real part of Z * iA + vB; the entry for vB.re is exactly 1 whatever the model values are.
  jac->result[5] = v.Zre * S(3) + S(0) - v.Zim * S(5);
}

#undef S

/* Initializer, column function and (unused) constant part of each loop
 * Jacobian; the column function runs its six derivative blocks in order. */
#define BRACKWELL_LOOP_JACOBIAN(J, K, B0, B1, B2, B3, B4, B5)                                                    \
  int Brackwell_initialAnalyticJacobianNLSJac##J(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac) {  \
    (void)data, (void)threadData;                                                                                \
    return initialLoopJacobian(K, jac);                                                                          \
  }                                                                                                              \
  int Brackwell_functionJacNLSJac##J##_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,       \
                                              JACOBIAN_DATA* parentJac) {                                        \
    Brackwell_eqFunction_##B0(data, threadData, jac, parentJac);                                                 \
    Brackwell_eqFunction_##B1(data, threadData, jac, parentJac);                                                 \
    Brackwell_eqFunction_##B2(data, threadData, jac, parentJac);                                                 \
    Brackwell_eqFunction_##B3(data, threadData, jac, parentJac);                                                 \
    Brackwell_eqFunction_##B4(data, threadData, jac, parentJac);                                                 \
    Brackwell_eqFunction_##B5(data, threadData, jac, parentJac);                                                 \
    return 0;                                                                                                    \
  }                                                                                                              \
  int Brackwell_functionJacNLSJac##J##_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, \
                                                    JACOBIAN_DATA* parentJac) {                                  \
    (void)data, (void)threadData, (void)jac, (void)parentJac;                                                    \
    return 0;                                                                                                    \
  }

// The first argument is the number pasted into the function names, the second the zero-based
// pattern index, here always the first minus 2. The block numbers follow in row order, the first
// writing result[0] and the sixth result[5]. Each block writes only its own row and none reads
// result, so all six must be listed once: a missing one would leave a stale row from the previous
// column.
BRACKWELL_LOOP_JACOBIAN(2, 0, 14, 15, 16, 17, 18, 19)
BRACKWELL_LOOP_JACOBIAN(3, 1, 38, 39, 40, 41, 42, 43)
BRACKWELL_LOOP_JACOBIAN(4, 2, 62, 63, 64, 65, 66, 67)
BRACKWELL_LOOP_JACOBIAN(5, 3, 87, 88, 89, 90, 91, 92)
BRACKWELL_LOOP_JACOBIAN(6, 4, 107, 108, 109, 110, 111, 112)
BRACKWELL_LOOP_JACOBIAN(7, 5, 127, 128, 129, 130, 131, 132)

#undef BRACKWELL_LOOP_JACOBIAN

} /* extern "C" */

/* Initial equations of the medium-voltage model: the parameter-derived
 * quantities (source phasor, transformer ratios, admittances and
 * impedances), the initial loops 37 and 52 and the simulation blocks that
 * the initial problem shares. */
#include <math.h>

#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

// Shared by blocks 3 and 4, which take the magnitude of the same phasor. The text has one %g, for
// the value under the root.
static const char* const srcMagnitudeError =
    "Model error: Argument of sqrt(src.terminal.v.re ^ 2.0 + src.terminal.v.im ^ 2.0) was %g should be >= 0";

/* src.terminal.v.im = sin(src.theta) * src.UNom / sqrt(3) */
void Quenmoor_eqFunction_1(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // The angle goes straight into sin, so src.theta is in radians. Dividing by sqrt(3) turns the
  // line-to-line UNom into a phase voltage. This block and block 2 read only parameters, so the
  // two can run in either order.
  QM_VAR(data, QM_src_terminal_v_im) =
      (sin(QM_PAR(data, QM_src_theta)) * QM_PAR(data, QM_src_UNom)) * QUENMOOR_INV_SQRT3;
}

/* src.terminal.v.re = cos(src.theta) * src.UNom / sqrt(3) */
void Quenmoor_eqFunction_2(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // With src.UNom = 10000 and src.theta = 0 this gives about 5773.5, while block 1 gives 0 for the
  // imaginary part.
  QM_VAR(data, QM_src_terminal_v_re) =
      (cos(QM_PAR(data, QM_src_theta)) * QM_PAR(data, QM_src_UNom)) * QUENMOOR_INV_SQRT3;
}

/* tra1.UA = sqrt(3) |src.terminal.v| */
void Quenmoor_eqFunction_3(SIM_DATA* data, THREAD_DATA* threadData) {
  // Reads the phasor that blocks 1 and 2 write, so both must have run before. The angle drops out:
  // a phasor of 5773.5 + 0j gives back 10000, the value of src.UNom.
  QM_VAR(data, QM_tra1_UA) = Quenmoor_magnitude(data, threadData, QM_VAR(data, QM_src_terminal_v_re),
                                                QM_VAR(data, QM_src_terminal_v_im), 3, srcMagnitudeError) *
                             QUENMOOR_SQRT3;
}

/* src.U = sqrt(3) |src.terminal.v| */
void Quenmoor_eqFunction_4(SIM_DATA* data, THREAD_DATA* threadData) {
  // Same number as tra1.UA, kept in a variable of its own. Block 43 reads it, so it has to be set
  // before src.S is formed.
  QM_VAR(data, QM_src_U) = Quenmoor_magnitude(data, threadData, QM_VAR(data, QM_src_terminal_v_re),
                                              QM_VAR(data, QM_src_terminal_v_im), 4, srcMagnitudeError) *
                           QUENMOOR_SQRT3;
}

// Blocks 5 to 8 copy tra2's G, B, R and X unscaled into the complex pairs Y and Z. The results are
// parameter slots, not variables, and the loop equations read the pairs, so a changed G, B, R or X
// has no effect there until these blocks run again.
void Quenmoor_eqFunction_5(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_tra2_Y_re) = QM_PAR(data, QM_tra2_G);
}

void Quenmoor_eqFunction_6(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_tra2_Y_im) = QM_PAR(data, QM_tra2_B);
}

void Quenmoor_eqFunction_7(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_tra2_Z_re) = QM_PAR(data, QM_tra2_R);
}

void Quenmoor_eqFunction_8(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_tra2_Z_im) = QM_PAR(data, QM_tra2_X);
}

/* tra2.k.re = tra2.UNomB * cos(tra2.theta) / tra2.UNomA */
void Quenmoor_eqFunction_9(SIM_DATA* data, THREAD_DATA* threadData) {
  // The cosine is divided by UNomA first and the quotient is then scaled by UNomB. With UNomA =
  // 10000, UNomB = 400 and theta = 0 the ratio is 0.04 + 0j.
  QM_PAR(data, QM_tra2_k_re) =
      QM_PAR(data, QM_tra2_UNomB) * Quenmoor_guardedDivision(data, threadData, cos(QM_PAR(data, QM_tra2_theta)),
                                                             QM_PAR(data, QM_tra2_UNomA), "tra2.UNomA", 9);
}

/* tra2.k.im = tra2.UNomB * sin(tra2.theta) / tra2.UNomA */
void Quenmoor_eqFunction_10(SIM_DATA* data, THREAD_DATA* threadData) {
  QM_PAR(data, QM_tra2_k_im) =
      QM_PAR(data, QM_tra2_UNomB) * Quenmoor_guardedDivision(data, threadData, sin(QM_PAR(data, QM_tra2_theta)),
                                                             QM_PAR(data, QM_tra2_UNomA), "tra2.UNomA", 10);
}

/* line1.Y = l (G + jB) / 2, line1.Z = l (R + jX) */
void Quenmoor_eqFunction_11(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_line1_Y_re) = (QM_PAR(data, QM_line1_l) * QM_PAR(data, QM_line1_G)) * 0.5;
}

void Quenmoor_eqFunction_12(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_line1_Y_im) = (QM_PAR(data, QM_line1_l) * QM_PAR(data, QM_line1_B)) * 0.5;
}

void Quenmoor_eqFunction_13(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // The series impedance is not halved, as it lies between the two ends once. With l = 2 and R =
  // 0.3 it is 0.6.
  QM_PAR(data, QM_line1_Z_re) = QM_PAR(data, QM_line1_l) * QM_PAR(data, QM_line1_R);
}

void Quenmoor_eqFunction_14(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_line1_Z_im) = QM_PAR(data, QM_line1_l) * QM_PAR(data, QM_line1_X);
}

void Quenmoor_eqFunction_15(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Blocks 15 to 18 do for tra1 what blocks 5 to 8 do for tra2: plain copies without any length or
  // ratio factor.
  QM_PAR(data, QM_tra1_Y_re) = QM_PAR(data, QM_tra1_G);
}

void Quenmoor_eqFunction_16(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_tra1_Y_im) = QM_PAR(data, QM_tra1_B);
}

void Quenmoor_eqFunction_17(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_tra1_Z_re) = QM_PAR(data, QM_tra1_R);
}

void Quenmoor_eqFunction_18(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_PAR(data, QM_tra1_Z_im) = QM_PAR(data, QM_tra1_X);
}

/* tra1.k.re = tra1.UNomB * cos(tra1.theta) / tra1.UNomA */
void Quenmoor_eqFunction_19(SIM_DATA* data, THREAD_DATA* threadData) {
  // The loop equations for tra1 use both this ratio and its squared magnitude, so blocks 19 and 20
  // must both be done before loop 37 is solved.
  QM_PAR(data, QM_tra1_k_re) =
      QM_PAR(data, QM_tra1_UNomB) * Quenmoor_guardedDivision(data, threadData, cos(QM_PAR(data, QM_tra1_theta)),
                                                             QM_PAR(data, QM_tra1_UNomA), "tra1.UNomA", 19);
}

/* tra1.k.im = tra1.UNomB * sin(tra1.theta) / tra1.UNomA */
void Quenmoor_eqFunction_20(SIM_DATA* data, THREAD_DATA* threadData) {
  QM_PAR(data, QM_tra1_k_im) =
      QM_PAR(data, QM_tra1_UNomB) * Quenmoor_guardedDivision(data, threadData, sin(QM_PAR(data, QM_tra1_theta)),
                                                             QM_PAR(data, QM_tra1_UNomA), "tra1.UNomA", 20);
}

/* src.S = src.I * sqrt(3) * src.U */
void Quenmoor_eqFunction_43(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Three-phase apparent power from line-to-line voltage and line current: 10 A at 10000 V gives
  // about 173205 VA. Both src.I and src.U must be current when this runs.
  QM_VAR(data, QM_src_S) = (QM_VAR(data, QM_src_I) * QUENMOOR_SQRT3) * QM_VAR(data, QM_src_U);
}

/* tra2.UNomB / tra2.UNomA < 1.0 */
void Quenmoor_eqFunction_61(SIM_DATA* data, THREAD_DATA* threadData) {
  // The condition in the message is strict: 400 / 10000 = 0.04 meets it, while equal nominal
  // voltages, with a ratio of 1, do not.
  Quenmoor_ratioAssertion(data, threadData, 61, QM_PAR(data, QM_tra2_UNomB), QM_PAR(data, QM_tra2_UNomA), "tra2.UNomA",
                          "The following assertion has been violated %sat time %f\ntra2.UNomB / tra2.UNomA < 1.0",
                          "Voltage at port A should be higher then voltage at port B for Quenmoor.tra2");
}

/* tra1.UNomB / tra1.UNomA < 1.0 */
void Quenmoor_eqFunction_62(SIM_DATA* data, THREAD_DATA* threadData) {
  Quenmoor_ratioAssertion(data, threadData, 62, QM_PAR(data, QM_tra1_UNomB), QM_PAR(data, QM_tra1_UNomA), "tra1.UNomA",
                          "The following assertion has been violated %sat time %f\ntra1.UNomB / tra1.UNomA < 1.0",
                          "Voltage at port A should be higher then voltage at port B for Quenmoor.tra1");
}

// The order of calls follows the data flow, not the block numbers: 86 runs before 85, 102 before
// 101 and 93 before 92. Keep a block behind those whose results it reads.
void Quenmoor_functionInitialEquations_0(SIM_DATA* data, THREAD_DATA* threadData) {
  // The phasor comes first because the next two magnitude blocks read it.
  Quenmoor_eqFunction_1(data, threadData);
  Quenmoor_eqFunction_2(data, threadData);
  Quenmoor_eqFunction_3(data, threadData);
  Quenmoor_eqFunction_4(data, threadData);
  Quenmoor_eqFunction_5(data, threadData);
  Quenmoor_eqFunction_6(data, threadData);
  Quenmoor_eqFunction_7(data, threadData);
  Quenmoor_eqFunction_8(data, threadData);
  Quenmoor_eqFunction_9(data, threadData);
  Quenmoor_eqFunction_10(data, threadData);
  Quenmoor_eqFunction_11(data, threadData);
  Quenmoor_eqFunction_12(data, threadData);
  Quenmoor_eqFunction_13(data, threadData);
  Quenmoor_eqFunction_14(data, threadData);
  Quenmoor_eqFunction_15(data, threadData);
  Quenmoor_eqFunction_16(data, threadData);
  Quenmoor_eqFunction_17(data, threadData);
  Quenmoor_eqFunction_18(data, threadData);
  Quenmoor_eqFunction_19(data, threadData);
  Quenmoor_eqFunction_20(data, threadData);
  // Loop 37 has eight unknowns, and its coefficients are built from tra1.k, tra1.Z, line1.Y,
  // line1.Z and tra2.Y. The parameter blocks above must therefore be complete, or the loop would
  // be solved with old coefficients.
  Quenmoor_eqFunction_37(data, threadData);
  Quenmoor_eqFunction_86(data, threadData);
  Quenmoor_eqFunction_85(data, threadData);
  Quenmoor_eqFunction_87(data, threadData);
  Quenmoor_eqFunction_88(data, threadData);
  Quenmoor_eqFunction_90(data, threadData);
  // Sits behind the loop because src.S needs the current src.I as well as src.U from block 4.
  Quenmoor_eqFunction_43(data, threadData);
  Quenmoor_eqFunction_81(data, threadData);
  Quenmoor_eqFunction_82(data, threadData);
  Quenmoor_eqFunction_83(data, threadData);
  Quenmoor_eqFunction_84(data, threadData);
  // Loop 52 solves for v_re and v_im. Its coefficients are tra2.k.re and tra2.k.im from blocks 9
  // and 10.
  Quenmoor_eqFunction_52(data, threadData);
  Quenmoor_eqFunction_99(data, threadData);
  Quenmoor_eqFunction_100(data, threadData);
  Quenmoor_eqFunction_102(data, threadData);
  Quenmoor_eqFunction_101(data, threadData);
  Quenmoor_eqFunction_91(data, threadData);
  Quenmoor_eqFunction_93(data, threadData);
  Quenmoor_eqFunction_92(data, threadData);
  Quenmoor_eqFunction_63(data, threadData);
  // The ratio checks run after the whole solution is computed, so they do not keep the loops from
  // being solved with an unsuitable ratio. A zero UNomA meets the guarded divisions of blocks 9,
  // 10, 19 and 20 before it gets here.
  Quenmoor_eqFunction_62(data, threadData);
  Quenmoor_eqFunction_61(data, threadData);
}

// The flag is raised just for the span of the initial blocks, so code called from them can tell
// this pass from an ordinary evaluation. The return value is 0 whatever the blocks do; a failure
// is not reported through it.
int Quenmoor_functionInitialEquations(SIM_DATA* data, THREAD_DATA* threadData) {
  data->simulationInfo->inDiscreteEval = 1;
  Quenmoor_functionInitialEquations_0(data, threadData);
  data->simulationInfo->inDiscreteEval = 0;
  return 0;
}

/* No homotopy problem: the model has no nonlinear loop. */
int Quenmoor_functionInitialEquations_lambda0(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Solves nothing; it just leaves the flag in the same lowered state as the full initial pass.
  data->simulationInfo->inDiscreteEval = 0;
  return 0;
}

int Quenmoor_functionRemovedInitialEquations(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

}  // extern "C"

/* Main source of the generated medium-voltage model: the input and output
 * hooks, the simulation equation blocks, functionDAE, functionODE,
 * functionLocalKnownVars, the data set-up and the entry-point table. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "models/mediumvoltage/Quenmoor_internal.h"
#include "models/mediumvoltage/division.h"
#include "simulation/model_help.h"
#include "util/once_flag.h"
#include "util/corvel_string.h"
#include "util/utility.h"
#include "util/vnk_error.h"
#include "util/vnk_uri.h"

extern "C" {

/* ---- library resource map -------------------------------------------- */

static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_NAME_0, 7, "Complex");
// The second argument is the text length without the terminator: 27 characters up to "libraries"
// plus 9 for "/Complex/" give 36. Change it together with the text.
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_DIR_0, 36, "/usr/share/corvel/libraries/Complex/");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_NAME_1, 6, "Corvel");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_DIR_1, 41, "/usr/share/corvel/libraries/Corvel 3.2.3/");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_NAME_2, 15, "CorvelReference");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_DIR_2, 44, "/usr/share/corvel/libraries/CorvelReference/");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_NAME_3, 14, "CorvelServices");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_DIR_3, 43, "/usr/share/corvel/libraries/CorvelServices/");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_NAME_4, 7, "Daltrex");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_DIR_4, 39, "/usr/share/corvel/libraries/Daltrex 1.4");

// Five libraries are flattened into ten slots, each name directly followed by its directory. The
// count stands in both the type and the header, so adding a library raises both by two.
static VNK_DEFSTRUCTLIT_TYPE(10) _VNK_LIT_RESOURCES_data = {
    VNK_STRUCTHDR(10, VNK_ARRAY_CTOR),
    {VNK_REFSTRINGLIT(_VNK_LIT_RES_NAME_0), VNK_REFSTRINGLIT(_VNK_LIT_RES_DIR_0), VNK_REFSTRINGLIT(_VNK_LIT_RES_NAME_1),
     VNK_REFSTRINGLIT(_VNK_LIT_RES_DIR_1), VNK_REFSTRINGLIT(_VNK_LIT_RES_NAME_2), VNK_REFSTRINGLIT(_VNK_LIT_RES_DIR_2),
     VNK_REFSTRINGLIT(_VNK_LIT_RES_NAME_3), VNK_REFSTRINGLIT(_VNK_LIT_RES_DIR_3), VNK_REFSTRINGLIT(_VNK_LIT_RES_NAME_4),
     VNK_REFSTRINGLIT(_VNK_LIT_RES_DIR_4)}};
#define _VNK_LIT_RESOURCES VNK_REFSTRUCTLIT(_VNK_LIT_RESOURCES_data)

/* ---- input and output hooks -------------------------------------------- */

int Quenmoor_input_function(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Slot 0 is the imaginary part and slot 1 the real part. The start-value hooks and
  // Quenmoor_inputNames use the same order; changing it in one place would swap the two parts of
  // the current.
  QM_VAR(data, QM_i_im) = data->simulationInfo->inputValues[0];
  QM_VAR(data, QM_i_re) = data->simulationInfo->inputValues[1];
  return 0;
}

int Quenmoor_input_function_init(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Fills the input buffer from the start attributes, so that a later Quenmoor_input_function call
  // without new inputs yields the start values.
  data->simulationInfo->inputValues[0] = QM_VAR_INFO(data, QM_i_im).start;
  data->simulationInfo->inputValues[1] = QM_VAR_INFO(data, QM_i_re).start;
  return 0;
}

int Quenmoor_input_function_updateStartValues(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // The reverse direction of Quenmoor_input_function_init: the buffer's present values become the
  // start attributes.
  QM_VAR_INFO(data, QM_i_im).start = data->simulationInfo->inputValues[0];
  QM_VAR_INFO(data, QM_i_re).start = data->simulationInfo->inputValues[1];
  return 0;
}

int Quenmoor_inputNames(SIM_DATA* data, char** names) {
  // The caller provides room for two pointers. They still point into the variable records and the
  // cast merely drops const, so the caller must neither change nor free the texts.
  names[0] = (char*)QM_VAR_INFO(data, QM_i_im).info.name;
  names[1] = (char*)QM_VAR_INFO(data, QM_i_re).info.name;
  return 0;
}

int Quenmoor_dataReconciliationInputNames(SIM_DATA* data, char** names) {
  (void)data;
  (void)names;
  // No names are written, so the entries of the caller's array keep whatever they held.
  return 0;
}

int Quenmoor_data_function(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

int Quenmoor_output_function(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Outputs follow the same convention as the inputs, imaginary part before real part. Both values
  // come from block 98, so the blocks must have run for the current inputs first.
  data->simulationInfo->outputValues[0] = QM_VAR(data, QM_v_im);
  data->simulationInfo->outputValues[1] = QM_VAR(data, QM_v_re);
  return 0;
}

int Quenmoor_setc_function(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

/* ---- shared block families -------------------------------------------- */

static const char* initialPhaseText(SIM_DATA* data) {
  // Fills the %s directly before "at time" in the messages, which is why the non-empty text ends
  // in a space.
  return data->simulationInfo->initialPhase ? "during initialization " : "";
}

// Shared by the blocks that need the length of a complex value. The modelError text must hold
// exactly one floating-point conversion, which receives the sum of squares.
double Quenmoor_magnitude(SIM_DATA* data, THREAD_DATA* threadData, double re, double im, int eqIndex,
                          const char* modelError) {
  const int equationIndexes[2] = {1, eqIndex};
  double arg = re * re + im * im;
  // A sum of squares cannot be negative, so this catches NaN in either part; the negated
  // comparison matters because arg < 0.0 would be false for NaN. An infinite sum passes the test.
  if (!(arg >= 0.0)) {
    vnk_assert_warning(dummyFILE_INFO, "The following assertion has been violated %sat time %f", initialPhaseText(data),
                       QM_TIME(data));
    throwStreamPrintWithEquationIndexes(threadData, equationIndexes, modelError, arg);
  }
  // The parts go along with their sum of squares: 3 and 4 arrive with arg = 25.
  return vnk_phasor_magnitude(re, im, arg);
}

// Divides a by b and reports a zero divisor or an unusable quotient under the number of the
// calling block. The text divisorText names the divisor in the messages.
double Quenmoor_guardedDivision(SIM_DATA* data, THREAD_DATA* threadData, double a, double b, const char* divisorText,
                                int eqIndex) {
  const int equationIndexes[2] = {1, eqIndex};
  const double time = QM_TIME(data);
  // This flag selects between a warning and an error below, and is also handed to the zero-divisor
  // helper.
  const unsigned char noThrow = data->simulationInfo->divisionGuard;
  double q;
  // A NaN divisor compares unequal to zero, so it takes this branch and is caught by the check on
  // the quotient.
  if (b != 0.0) {
    q = a / b;
  } else if (a == 0.0 && data->simulationInfo->initialPhase) {
    // During initialization 0/0 counts as 0, since parameters may still be zero then. Outside that
    // phase the same operands go to the error helper.
    q = 0.0;
  } else {
    // The helper's return value takes the place of the zero divisor, so when it does return, the
    // quotient is still formed and checked below.
    q = a / division_error_equation_time(threadData, a, b, divisorText, equationIndexes, time, noThrow);
  }
  // A non-zero divisor is not enough: 1e300 / 1e-300 overflows to infinity and is reported here.
  if (!valid_number(q)) {
    if (noThrow) {
      warningStreamPrintWithEquationIndexes(
          LOG_UTIL, 0, equationIndexes,
          "division leads to inf or nan at time %g, (a=%g) / (b=%g), where divisor b is: %s", time, a, b, divisorText);
    } else {
      throwStreamPrintWithEquationIndexes(
          threadData, equationIndexes,
          "division leads to inf or nan at time %g, (a=%g) / (b=%g), where divisor b is: %s", time, a, b, divisorText);
    }
  }
  // With the guard set, an infinite or NaN quotient is returned after the warning, so callers must
  // be ready for it.
  return q;
}

// Requires numerator / denominator to be below 1. A ratio of 20 / 100 = 0.2 returns quietly, while
// equal values give 1.0 and fail. Unlike the limit warnings, it has no once flag and reports at
// each evaluation.
void Quenmoor_ratioAssertion(SIM_DATA* data, THREAD_DATA* threadData, int eqIndex, double numerator, double denominator,
                             const char* divisorText, const char* conditionFormat, const char* errorMessage) {
  const int equationIndexes[2] = {1, eqIndex};
  const FILE_INFO info = {Quenmoor_networkSourceFile, 377, 7, 377, 118, 0};
  // The division comes first, so a zero denominator is reported as a division problem before the
  // ratio is judged. A 0/0 during initialization gives 0 and passes.
  double q = Quenmoor_guardedDivision(data, threadData, numerator, denominator, divisorText, eqIndex);
  if (Less(q, 1.0)) {
    return;
  }
  // Issues the condition and time as a warning first; the model's own message follows as the
  // assertion. The format needs a %s and a %f, in that order.
  vnk_assert_warning(info, conditionFormat, initialPhaseText(data), QM_TIME(data));
  vnk_assert_withEquationIndexes(threadData, info, equationIndexes, errorMessage);
}

/* Limit-warning family: at most one warning per loaded library. */
static void limitWarning(SIM_DATA* data, int eqIndex, unsigned char* onceFlag, double x, double limit,
                         const char* conditionFormat, const char* warningMessage, FILE_INFO info) {
  const int equationIndexes[2] = {1, eqIndex};
  // Looks at the flag without taking it, so that once the warning is out later evaluations skip
  // the comparison.
  if (vnk_once_done(onceFlag)) {
    return;
  }
  /* only the instance that sets the flag warns */
  if (LessEq(x, limit) || !vnk_once_claim(onceFlag)) {
    // The comparison stands before the claim: a value within the limit must not use up the one
    // warning. Losing the claim to another instance also ends here.
    return;
  }
  // One warning event prints two messages, first the violated condition with its time, then the
  // model's text.
  vnk_assert_warning(info, conditionFormat, initialPhaseText(data), QM_TIME(data));
  vnk_assert_warning_withEquationIndexes(info, equationIndexes, warningMessage);
}

/* ---- simulation blocks -------------------------------------------------- */

/* tra2.IB = |i| */
void Quenmoor_eqFunction_63(SIM_DATA* data, THREAD_DATA* threadData) {
  // Depends on the inputs alone, so it can run before the loops are solved.
  QM_VAR(data, QM_tra2_IB) =
      Quenmoor_magnitude(data, threadData, QM_VAR(data, QM_i_re), QM_VAR(data, QM_i_im), 63,
                         "Model error: Argument of sqrt(i_re ^ 2.0 + i_im ^ 2.0) was %g should be >= 0");
}

/* line1.UA = sqrt(3) |tra1.terminalB.v| */
void Quenmoor_eqFunction_81(SIM_DATA* data, THREAD_DATA* threadData) {
  // The factor turns a phase voltage into a line-to-line voltage: 230 V becomes about 398.4 V. It
  // is applied after the check, so an error message shows the unscaled sum of squares.
  QM_VAR(data, QM_line1_UA) =
      Quenmoor_magnitude(data, threadData, QM_VAR(data, QM_tra1_terminalB_v_re), QM_VAR(data, QM_tra1_terminalB_v_im),
                         81,
                         "Model error: Argument of sqrt(tra1.terminalB.v.re ^ 2.0 + tra1.terminalB.v.im ^ 2.0) was "
                         "%g should be >= 0") *
      QUENMOOR_SQRT3;
}

/* tra1.UB = line1.UA */
void Quenmoor_eqFunction_82(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Both names denote the voltage at the same connection, so block 81 must have run just before.
  QM_VAR(data, QM_tra1_UB) = QM_VAR(data, QM_line1_UA);
}

/* tra2.IA = |tra2.terminalA.i| */
void Quenmoor_eqFunction_83(SIM_DATA* data, THREAD_DATA* threadData) {
  // The current is an unknown of loop 80; block 84 copies the result and block 101 uses it for the
  // power.
  QM_VAR(data, QM_tra2_IA) = Quenmoor_magnitude(
      data, threadData, QM_VAR(data, QM_tra2_terminalA_i_re), QM_VAR(data, QM_tra2_terminalA_i_im), 83,
      "Model error: Argument of sqrt(tra2.terminalA.i.re ^ 2.0 + tra2.terminalA.i.im ^ 2.0) was "
      "%g should be >= 0");
}

/* line1.IB = tra2.IA */
void Quenmoor_eqFunction_84(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_VAR(data, QM_line1_IB) = QM_VAR(data, QM_tra2_IA);
}

/* src.terminal.i.re = Re(-(conj(k1) IL + Y1 Vs)) */
void Quenmoor_eqFunction_85(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // With k1 = 1 + 2i, IL = 3 + 4i and Y1 = 0, conj(k1) IL is 11 - 2i, and this line gives -4*2 -
  // 3*1 = -11. The second bracket subtracts the real part of Y1 Vs.
  QM_VAR(data, QM_src_terminal_i_re) = ((-QM_VAR(data, QM_line1_terminalA_i_im)) * QM_PAR(data, QM_tra1_k_im) -
                                        QM_VAR(data, QM_line1_terminalA_i_re) * QM_PAR(data, QM_tra1_k_re)) -
                                       (QM_PAR(data, QM_tra1_Y_re) * QM_VAR(data, QM_src_terminal_v_re) -
                                        QM_PAR(data, QM_tra1_Y_im) * QM_VAR(data, QM_src_terminal_v_im));
}

/* src.terminal.i.im = Im(-(conj(k1) IL + Y1 Vs)) */
void Quenmoor_eqFunction_86(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // For the same numbers this gives 3*2 - 4*1 = 2, the negated imaginary part. Blocks 85 and 86
  // must both finish before block 87 takes the magnitude.
  QM_VAR(data, QM_src_terminal_i_im) = (QM_VAR(data, QM_line1_terminalA_i_re) * QM_PAR(data, QM_tra1_k_im) -
                                        QM_VAR(data, QM_line1_terminalA_i_im) * QM_PAR(data, QM_tra1_k_re)) -
                                       (QM_PAR(data, QM_tra1_Y_im) * QM_VAR(data, QM_src_terminal_v_re) +
                                        QM_PAR(data, QM_tra1_Y_re) * QM_VAR(data, QM_src_terminal_v_im));
}

/* tra1.IA = |src.terminal.i| */
void Quenmoor_eqFunction_87(SIM_DATA* data, THREAD_DATA* threadData) {
  // The magnitude drops the sign, so the minus in blocks 85 and 86 has no effect on this current.
  QM_VAR(data, QM_tra1_IA) =
      Quenmoor_magnitude(data, threadData, QM_VAR(data, QM_src_terminal_i_re), QM_VAR(data, QM_src_terminal_i_im), 87,
                         "Model error: Argument of sqrt(src.terminal.i.re ^ 2.0 + src.terminal.i.im ^ 2.0) was %g "
                         "should be >= 0");
}

/* tra1.S = tra1.IA * sqrt(3) * tra1.UA */
void Quenmoor_eqFunction_88(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // None of the simulation blocks writes tra1.UA, so it must already hold its value when they
  // start.
  QM_VAR(data, QM_tra1_S) = QM_VAR(data, QM_tra1_IA) * QUENMOOR_SQRT3 * QM_VAR(data, QM_tra1_UA);
}

/* src.S = tra1.IA * src.U * sqrt(3) */
void Quenmoor_eqFunction_89(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // The factors stand in another order than in block 88. Floating-point products round by order,
  // so the two powers may differ in the last digit even for equal voltages.
  QM_VAR(data, QM_src_S) = QM_VAR(data, QM_tra1_IA) * QM_VAR(data, QM_src_U) * QUENMOOR_SQRT3;
}

/* src.I = tra1.IA */
void Quenmoor_eqFunction_90(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_VAR(data, QM_src_I) = QM_VAR(data, QM_tra1_IA);
}

/* line1.IA = |line1.terminalA.i| */
void Quenmoor_eqFunction_91(SIM_DATA* data, THREAD_DATA* threadData) {
  // Used by blocks 92 and 93 and by the current limit in block 104, so it has to precede all
  // three.
  QM_VAR(data, QM_line1_IA) = Quenmoor_magnitude(
      data, threadData, QM_VAR(data, QM_line1_terminalA_i_re), QM_VAR(data, QM_line1_terminalA_i_im), 91,
      "Model error: Argument of sqrt(line1.terminalA.i.re ^ 2.0 + line1.terminalA.i.im ^ 2.0) was "
      "%g should be >= 0");
}

/* line1.S = line1.IA * sqrt(3) * line1.UA */
void Quenmoor_eqFunction_92(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Combines the current from block 91 with the voltage that block 81 left in line1.UA.
  QM_VAR(data, QM_line1_S) = QM_VAR(data, QM_line1_IA) * QUENMOOR_SQRT3 * QM_VAR(data, QM_line1_UA);
}

/* tra1.IB = line1.IA */
void Quenmoor_eqFunction_93(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_VAR(data, QM_tra1_IB) = QM_VAR(data, QM_line1_IA);
}

/* tra2.UB = sqrt(3) |v| */
void Quenmoor_eqFunction_99(SIM_DATA* data, THREAD_DATA* threadData) {
  // The interface voltage is the solution of loop 98, so this block cannot move ahead of it.
  QM_VAR(data, QM_tra2_UB) =
      Quenmoor_magnitude(data, threadData, QM_VAR(data, QM_v_re), QM_VAR(data, QM_v_im), 99,
                         "Model error: Argument of sqrt(v_re ^ 2.0 + v_im ^ 2.0) was %g should be >= 0") *
      QUENMOOR_SQRT3;
}

/* tra2.UA = sqrt(3) |line1.terminalB.v| */
void Quenmoor_eqFunction_100(SIM_DATA* data, THREAD_DATA* threadData) {
  // The voltage comes from loop 80, not from loop 98. Blocks 101 and 102 need the scaled result.
  QM_VAR(data, QM_tra2_UA) =
      Quenmoor_magnitude(data, threadData, QM_VAR(data, QM_line1_terminalB_v_re), QM_VAR(data, QM_line1_terminalB_v_im),
                         100,
                         "Model error: Argument of sqrt(line1.terminalB.v.re ^ 2.0 + line1.terminalB.v.im ^ 2.0) was "
                         "%g should be >= 0") *
      QUENMOOR_SQRT3;
}

/* tra2.S = tra2.IA * sqrt(3) * tra2.UA */
void Quenmoor_eqFunction_101(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // For example, 10 A at 20000 V give 10 * 1.7320508 * 20000, about 346410 VA, which is above the
  // 250000 limit in block 105.
  QM_VAR(data, QM_tra2_S) = QM_VAR(data, QM_tra2_IA) * QUENMOOR_SQRT3 * QM_VAR(data, QM_tra2_UA);
}

/* line1.UB = tra2.UA */
void Quenmoor_eqFunction_102(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_VAR(data, QM_line1_UB) = QM_VAR(data, QM_tra2_UA);
}

/* tra1.S <= 1000 * tra1.SNom, warned once */
void Quenmoor_eqFunction_103(SIM_DATA* data, THREAD_DATA* threadData) {
  // The static flag belongs to the loaded library, not to one instance, and nothing in this block
  // resets it: after one warning, other instances and later runs stay quiet.
  static unsigned char tmp35 = 0;
  const FILE_INFO info = {Quenmoor_networkSourceFile, 575, 11, 575, 160, 0};
  (void)threadData;
  // The limit is a literal and is repeated in the message; it is not read from tra1.SNom. A
  // changed nominal power therefore needs both places edited.
  limitWarning(data, 103, &tmp35, QM_VAR(data, QM_tra1_S), 100000000.0,
               "The following assertion has been violated %sat time %f\ntra1.S <= 100000000.0",
               ">>> Apparent power flowing the transformer is exceeding the nominal power for Quenmoor.tra1", info);
}

/* line1.IA <= line1.Imax, warned once */
void Quenmoor_eqFunction_104(SIM_DATA* data, THREAD_DATA* threadData) {
  static unsigned char tmp32 = 0;
  const FILE_INFO info = {Quenmoor_networkSourceFile, 227, 9, 227, 152, 0};
  (void)threadData;
  // The bound is inclusive, so a current of exactly 60.0 gives no warning.
  limitWarning(data, 104, &tmp32, QM_VAR(data, QM_line1_IA), 60.0,
               "The following assertion has been violated %sat time %f\nline1.IA <= 60.0",
               ">>> Current flowing the line is exceeding the maximum admissible current for Quenmoor.line1", info);
}

/* tra2.S <= 1000 * tra2.SNom, warned once */
void Quenmoor_eqFunction_105(SIM_DATA* data, THREAD_DATA* threadData) {
  static unsigned char tmp29 = 0;
  const FILE_INFO info = {Quenmoor_networkSourceFile, 575, 11, 575, 160, 0};
  (void)threadData;
  // The bound corresponds to a tra2.SNom of 250, since 1000 * 250 = 250000.
  limitWarning(data, 105, &tmp29, QM_VAR(data, QM_tra2_S), 250000.0,
               "The following assertion has been violated %sat time %f\ntra2.S <= 250000.0",
               ">>> Apparent power flowing the transformer is exceeding the nominal power for Quenmoor.tra2", info);
}

/* tra1.UNomB / tra1.UNomA < 1.0 */
void Quenmoor_eqFunction_106(SIM_DATA* data, THREAD_DATA* threadData) {
  // The divisor text must name the denominator passed before it, because a zero divisor is
  // reported under that text.
  Quenmoor_ratioAssertion(data, threadData, 106, QM_PAR(data, QM_tra1_UNomB), QM_PAR(data, QM_tra1_UNomA), "tra1.UNomA",
                          "The following assertion has been violated %sat time %f\ntra1.UNomB / tra1.UNomA < 1.0",
                          "Voltage at port A should be higher then voltage at port B for Quenmoor.tra1");
}

/* tra2.UNomB / tra2.UNomA < 1.0 */
void Quenmoor_eqFunction_107(SIM_DATA* data, THREAD_DATA* threadData) {
  Quenmoor_ratioAssertion(data, threadData, 107, QM_PAR(data, QM_tra2_UNomB), QM_PAR(data, QM_tra2_UNomA), "tra2.UNomA",
                          "The following assertion has been violated %sat time %f\ntra2.UNomB / tra2.UNomA < 1.0",
                          "Voltage at port A should be higher then voltage at port B for Quenmoor.tra2");
}

// Runs the blocks in dependency order, with each value computed before it is read. The numbers are
// identifiers; their sequence alone does not justify a new order.
void Quenmoor_simulationBlocks(SIM_DATA* data, THREAD_DATA* threadData) {
  Quenmoor_eqFunction_63(data, threadData);
  // Loop 80 solves the voltages and currents of tra1, line1 and tra2 together. Blocks 81 to 93,
  // 98, 100 and everything built on them read its solution.
  Quenmoor_eqFunction_80(data, threadData);
  Quenmoor_eqFunction_81(data, threadData);
  Quenmoor_eqFunction_82(data, threadData);
  Quenmoor_eqFunction_83(data, threadData);
  Quenmoor_eqFunction_84(data, threadData);
  Quenmoor_eqFunction_85(data, threadData);
  Quenmoor_eqFunction_86(data, threadData);
  Quenmoor_eqFunction_87(data, threadData);
  Quenmoor_eqFunction_88(data, threadData);
  Quenmoor_eqFunction_89(data, threadData);
  Quenmoor_eqFunction_90(data, threadData);
  Quenmoor_eqFunction_91(data, threadData);
  Quenmoor_eqFunction_92(data, threadData);
  Quenmoor_eqFunction_93(data, threadData);
  // Loop 98 takes the line1.terminalB voltage from loop 80 as a known value and solves for the
  // interface voltage that block 99 and the outputs read.
  Quenmoor_eqFunction_98(data, threadData);
  Quenmoor_eqFunction_99(data, threadData);
  Quenmoor_eqFunction_100(data, threadData);
  Quenmoor_eqFunction_101(data, threadData);
  Quenmoor_eqFunction_102(data, threadData);
  // Checks come after all calculations, so that the limits compare values of the current
  // evaluation. The two ratio assertions run before the limit warnings and can end the evaluation
  // with an error.
  Quenmoor_eqFunction_107(data, threadData);
  Quenmoor_eqFunction_106(data, threadData);
  // Blocks 105, 104 and 103 need tra2.S from 101, line1.IA from 91 and tra1.S from 88.
  Quenmoor_eqFunction_105(data, threadData);
  Quenmoor_eqFunction_104(data, threadData);
  Quenmoor_eqFunction_103(data, threadData);
}

int Quenmoor_functionDAE(SIM_DATA* data, THREAD_DATA* threadData) {
  // Cleared on entry, and no block in this file sets it, so these equations ask for no further
  // iteration.
  data->simulationInfo->iterateAgain = 0;
  // The flag marks the time during which the blocks run, and is taken back once they have
  // returned.
  data->simulationInfo->inDiscreteEval = 1;
  Quenmoor_simulationBlocks(data, threadData);
  data->simulationInfo->inDiscreteEval = 0;
  return 0;
}

int Quenmoor_functionLocalKnownVars(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

/* The model has no states: nothing to differentiate. */
int Quenmoor_functionODE(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // The call is still counted, although no variable is updated here; the algebraic values come
  // from the blocks.
  data->simulationInfo->callCounters.odeCalls++;
  return 0;
}

/* ---- data set-up --------------------------------------------------------- */

void Quenmoor_setupDataStruc(SIM_DATA* data, THREAD_DATA* threadData) {
  // Must precede the assignments below, which dereference data. The thread data is used for the
  // error and is not itself checked.
  if (data == NULL) {
    throwStreamPrint(threadData, "Error while initialize Data");
  }
  threadData->simData = data;
  // The table is defined at the end of this file and reaches this point through its declaration in
  // a header.
  data->callbacks = &Quenmoor_callback;
  Varnak_updateUriMapping(threadData, _VNK_LIT_RESOURCES);

  MODEL_DESCRIPTION* model = data->model;
  model->modelClassName = "Quenmoor";
  model->fileStem = "Quenmoor";
  model->sourceDir = Quenmoor_sourceDir;
  model->guid = MODEL_GUID;
  // No description text is embedded; the path built below names the JSON file instead.
  model->modelInfo.jsonText = NULL;
  model->modelInfo.jsonLength = 0;

  /* The name outlives every call of the instance, so it is a heap copy owned
   * by the model description rather than pool text; without a resources
   * directory there is no file to name. */
  free(model->modelInfo.jsonPath);
  // On entry the field must be null or a heap pointer, since it has just been freed. Clearing it
  // keeps a repeated set-up without a resources directory from leaving a dangling pointer.
  model->modelInfo.jsonPath = NULL;
  if (model->resourcesDir != NULL) {
    const char* format = "%s/Quenmoor_info.json";
    // This first call writes nothing and returns the length without the terminator. For the
    // directory "/tmp/r" that is 6 + 19 = 25, so 26 bytes are allocated.
    int length = snprintf(NULL, 0, format, model->resourcesDir);
    // A negative length signals a formatting error and is treated like a failed allocation.
    char* path = length >= 0 ? (char*)malloc((size_t)length + 1) : NULL;
    if (path == NULL) {
      // This call must not return, because the next statement writes through path.
      qrl_do_out_of_memory();
    }
    snprintf(path, (size_t)length + 1, format, model->resourcesDir);
    // Stored once the text is complete. From here the model description owns the block, and the
    // next set-up frees it.
    model->modelInfo.jsonPath = path;
  }

  model->modelInfo.numFunctions = 5;
  model->modelInfo.numEquations = 121;
  model->modelInfo.numProfileBlocks = 0;

  model->numSamples = 0;
  model->numBaseClocks = 0;
  model->numSubClocks = 0;
  model->numStates = 0;
  // These counts must agree with the index constants that the QM_VAR and QM_PAR accesses use.
  model->numRealVars = QUENMOOR_NUM_REAL_VARS;
  model->numDiscreteReals = 0;
  model->numIntVars = 0;
  model->numBoolVars = 0;
  model->numStringVars = 0;
  model->numRealParams = QUENMOOR_NUM_REAL_PARAMS;
  model->numIntParams = 0;
  model->numBoolParams = 0;
  model->numStringParams = 0;
  // Matches the two slots that the input hooks and Quenmoor_inputNames fill.
  model->numInputs = 2;
  model->numOutputs = 2;
  model->numZeroCrossings = 0;
  model->numRelations = 0;
  model->numEventOperands = 0;
  model->numDelays = 0;
  model->numExtObjects = 0;
  model->numMixedSystems = 0;
  // These are loops 37, 52, 80 and 98. Quenmoor_initialLinearSystem raises an error if it is given
  // fewer records than it registers.
  model->numLinearSystems = 4;
  model->numNonlinearSystems = 0;
  model->numStateSets = 0;
  model->numRealAlias = QUENMOOR_NUM_REAL_ALIAS;
  model->numIntAlias = 0;
  model->numBoolAlias = 0;
  model->numStringAlias = 0;
  // Loops use Jacobian indices 0 to 3, and the callback table assigns 4 to 8 to F, D, C, B and A,
  // which makes 4 + 5 = 9.
  model->numJacobians = 9;
  model->numSensVars = 0;
  model->numSensParams = 0;
}

/* ---- entry-point table ---------------------------------------------------- */

MODEL_CALLBACKS Quenmoor_callback = {
    NULL, /* reserved0 */
    NULL, /* reserved1 */
    NULL, /* reserved2 */
    Quenmoor_callExternalObjectDestructors,
    NULL, /* initialNonLinearSystem */
    Quenmoor_initialLinearSystem,
    NULL, /* initialMixedSystem */
    Quenmoor_initializeStateSets,
    Quenmoor_initializeDAEmodeData,
    Quenmoor_functionODE,
    Quenmoor_functionAlgebraics,
    Quenmoor_functionDAE,
    Quenmoor_functionLocalKnownVars,
    Quenmoor_input_function,
    Quenmoor_input_function_init,
    Quenmoor_input_function_updateStartValues,
    Quenmoor_data_function,
    Quenmoor_output_function,
    Quenmoor_setc_function,
    Quenmoor_function_storeDelayed,
    Quenmoor_updateBoundVariableAttributes,
    Quenmoor_functionInitialEquations,
    1, /* initHomotopyMode: global homotopy with equidistant steps */
    Quenmoor_functionInitialEquations_lambda0,
    Quenmoor_functionRemovedInitialEquations,
    Quenmoor_updateBoundParameters,
    Quenmoor_checkForAsserts,
    Quenmoor_function_ZeroCrossingsEquations,
    Quenmoor_function_ZeroCrossings,
    Quenmoor_function_updateRelations,
    Quenmoor_zeroCrossingDescription,
    Quenmoor_relationDescription,
    Quenmoor_function_initSample,
    8, /* jacIndexA */
    7, /* jacIndexB */
    6, /* jacIndexC */
    5, /* jacIndexD */
    4, /* jacIndexF */
    Quenmoor_initialAnalyticJacobianA,
    Quenmoor_initialAnalyticJacobianB,
    Quenmoor_initialAnalyticJacobianC,
    Quenmoor_initialAnalyticJacobianD,
    Quenmoor_initialAnalyticJacobianF,
    Quenmoor_functionJacA_column,
    Quenmoor_functionJacB_column,
    Quenmoor_functionJacC_column,
    Quenmoor_functionJacD_column,
    Quenmoor_functionJacF_column,
    Quenmoor_linear_model_frame,
    Quenmoor_linear_model_datarecovery_frame,
    Quenmoor_mayer,
    Quenmoor_lagrange,
    Quenmoor_pickUpBoundsForInputsInOptimization,
    Quenmoor_setInputData,
    Quenmoor_getTimeGrid,
    Quenmoor_symbolicInlineSystem,
    Quenmoor_function_initSynchronous,
    Quenmoor_function_updateSynchronous,
    Quenmoor_function_equationsSynchronous,
    Quenmoor_inputNames,
    Quenmoor_dataReconciliationInputNames,
    Quenmoor_read_input_fmu,
    NULL, /* initDirectionalDerivativeJacobian */
    NULL, /* functionDirectionalDerivativeColumn */
    -1,   /* dirDerJacIndex */
};

}  // extern "C"

/* Parameters bound to other parameters (voltage limits of the loads, the
 * line current limits) and variable attributes bound to parameters (nominal
 * and start values of the port-B voltages), evaluated when an
 * initialization starts. */
#include "models/lowvoltage/Brackwell_internal.h"
#include "simulation/model_help.h"
#include "util/corvel_string.h"
#include "util/once_flag.h"
#include "util/vnk_error.h"

extern "C" {

/* ---- bound variable attributes ----------------------------------------------- */

/* Nominal values: the voltage a line's UNom implies at its port B. */
void Brackwell_eqFunction_155(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // A UNom of 400 gives about 230.9, the line-to-line voltage turned into a phase voltage. The
  // variable serves only as a carrier here: takeNominal picks the number up and puts the start
  // value back.
  BW_VAR(data, BW_line4_terminalB_v_re) = BW_PAR(data, BW_line4_UNom) / BW_SQRT3;
}

void Brackwell_eqFunction_156(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_load2_terminal_v_re) = BW_PAR(data, BW_load2_UNom) / BW_SQRT3;
}

void Brackwell_eqFunction_157(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_line2_terminalB_v_re) = BW_PAR(data, BW_line2_UNom) / BW_SQRT3;
}

/* Start values: the start points of the initial loops 20, 44 and 68. */
static void primaryStart(SIM_DATA* data, int vr, int unomVr) {
  // The same index addresses the value and its attribute record. The record is taken by reference,
  // so the new start is stored in the model's own data.
  REAL_VAR_DATA* rec = &BW_VAR_INFO(data, vr);
  rec->start = BW_PAR(data, unomVr) / BW_SQRT3;
  // The current value is set along with the attribute, so the variable already holds the new start
  // when the initial equations run.
  BW_VAR(data, vr) = rec->start;
  infoStreamPrint(LOG_INIT_V, 0, "updated start value: %s(start=%g)", rec->info.name, BW_VAR(data, vr));
}

// The start of this voltage comes from the UNom of load3, while its nominal in equation 155 comes
// from line4. The two agree only if both parameters are equal.
void Brackwell_eqFunction_152(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  primaryStart(data, BW_line4_terminalB_v_re, BW_load3_UNom);
}

// Here the start uses line3 and the nominal (equation 156) uses load2 itself.
void Brackwell_eqFunction_153(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  primaryStart(data, BW_load2_terminal_v_re, BW_line3_UNom);
}

// The start uses load1, the nominal (equation 157) line2.
void Brackwell_eqFunction_154(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  primaryStart(data, BW_line2_terminalB_v_re, BW_load1_UNom);
}

/* The block has put the nominal into the variable; move it to the record
 * and give the variable back its current start. */
static void takeNominal(SIM_DATA* data, int vr) {
  REAL_VAR_DATA* rec = &BW_VAR_INFO(data, vr);
  // Has to run after the matching equation 155, 156 or 157 and before anything else writes the
  // variable, because the nominal exists only in the variable until this line.
  rec->nominal = BW_VAR(data, vr);
  infoStreamPrint(LOG_INIT_V, 0, "%s(nominal=%g)", rec->info.name, rec->nominal);
  BW_VAR(data, vr) = rec->start;
}

int Brackwell_updateBoundVariableAttributes(SIM_DATA* data, THREAD_DATA* threadData) {
  /* There are no bound min or max attributes. */
  infoStreamPrint(LOG_INIT, 1, "updating min-values");
  // Prints that pass 1 are paired with a messageClose, those that pass 0 are not. Keep each pair
  // together when adding a section, or the nesting of the log goes wrong.
  if (ACTIVE_STREAM(LOG_INIT)) messageClose(LOG_INIT);
  infoStreamPrint(LOG_INIT, 1, "updating max-values");
  if (ACTIVE_STREAM(LOG_INIT)) messageClose(LOG_INIT);

  // All three nominals are computed before any is moved. That works because each equation writes a
  // different variable and reads only parameters.
  Brackwell_eqFunction_155(data, threadData);
  Brackwell_eqFunction_156(data, threadData);
  Brackwell_eqFunction_157(data, threadData);
  infoStreamPrint(LOG_INIT, 1, "updating nominal-values");
  takeNominal(data, BW_line4_terminalB_v_re);
  takeNominal(data, BW_load2_terminal_v_re);
  takeNominal(data, BW_line2_terminalB_v_re);
  if (ACTIVE_STREAM(LOG_INIT)) messageClose(LOG_INIT);

  infoStreamPrint(LOG_INIT, 1, "updating primary start-values");
  // The starts come last: takeNominal restores the old start into the variable, and these
  // equations then replace both start and value. Run earlier, they would overwrite a nominal not
  // yet collected.
  Brackwell_eqFunction_152(data, threadData);
  Brackwell_eqFunction_153(data, threadData);
  Brackwell_eqFunction_154(data, threadData);
  if (ACTIVE_STREAM(LOG_INIT)) messageClose(LOG_INIT);
  return 0;
}

/* ---- bound parameters ------------------------------------------------------------ */

/* Acceptable voltage band of a load: wider for low-voltage loads (UNom up to
 * 1 kV); a NaN UNom takes the second value. */
static void highVoltage(SIM_DATA* data, int unom, int target) {
  // The limit itself belongs to the wider band: a UNom of 400 or exactly 1000 gives 1.1, while
  // 20000 gives 1.05.
  BW_PAR(data, target) = LessEq(BW_PAR(data, unom), 1000.0) ? 1.1 : 1.05;
}
static void lowVoltage(SIM_DATA* data, int unom, int target) {
  // The counterpart below nominal: 400 gives 0.9 and 20000 gives 0.95.
  BW_PAR(data, target) = LessEq(BW_PAR(data, unom), 1000.0) ? 0.9 : 0.95;
}
// Turns a relative limit into an absolute voltage. For a UNom of 400, the factors 1.1 and 0.9 give
// a maxU of 440 and a minU of 360. The factor has to be computed first.
static void product(SIM_DATA* data, int factor, int unom, int target) {
  BW_PAR(data, target) = BW_PAR(data, factor) * BW_PAR(data, unom);
}

void Brackwell_eqFunction_159(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  highVoltage(data, BW_load3_UNom, BW_load3_highVoltage);
}
void Brackwell_eqFunction_160(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  product(data, BW_load3_highVoltage, BW_load3_UNom, BW_load3_maxU);
}
void Brackwell_eqFunction_161(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  lowVoltage(data, BW_load3_UNom, BW_load3_lowVoltage);
}
void Brackwell_eqFunction_162(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  product(data, BW_load3_lowVoltage, BW_load3_UNom, BW_load3_minU);
}
// Equations 164 to 167 repeat 159 to 162 for load2, judged by its own UNom, so loads at different
// voltage levels can get different bands.
void Brackwell_eqFunction_164(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  highVoltage(data, BW_load2_UNom, BW_load2_highVoltage);
}
void Brackwell_eqFunction_165(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  product(data, BW_load2_highVoltage, BW_load2_UNom, BW_load2_maxU);
}
void Brackwell_eqFunction_166(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  lowVoltage(data, BW_load2_UNom, BW_load2_lowVoltage);
}
void Brackwell_eqFunction_167(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  product(data, BW_load2_lowVoltage, BW_load2_UNom, BW_load2_minU);
}
// Equations 169 to 172 do the same for load1.
void Brackwell_eqFunction_169(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  highVoltage(data, BW_load1_UNom, BW_load1_highVoltage);
}
void Brackwell_eqFunction_170(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  product(data, BW_load1_highVoltage, BW_load1_UNom, BW_load1_maxU);
}
void Brackwell_eqFunction_171(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  lowVoltage(data, BW_load1_UNom, BW_load1_lowVoltage);
}
void Brackwell_eqFunction_172(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  product(data, BW_load1_lowVoltage, BW_load1_UNom, BW_load1_minU);
}

/* ---- parameter-range warnings (once per loaded library) ---------------------------- */

#define RANGE_PREFIX_HIGH(LOAD) "Variable violating min constraint: 1.0 <= " LOAD ".highVoltage, has value: "
#define RANGE_PREFIX_LOW(LOAD) "Variable violating min/max constraint: 0.0 <= " LOAD ".lowVoltage <= 1.0, has value: "
// TEXT has to be a string literal, not a pointer: sizeof then counts its characters plus the
// terminating null, which the - 1 removes. For "g" that is 2 - 1 = 1. The prefix macros also rely
// on literals, since the compiler joins adjacent ones.
#define DEF_BOXED(NAME, TEXT) static const VNK_DEFSTRINGLIT(NAME, sizeof(TEXT) - 1, TEXT)

DEF_BOXED(_VNK_LIT_FMT_g, "g");
DEF_BOXED(_VNK_LIT_HIGH_load3, RANGE_PREFIX_HIGH("load3"));
DEF_BOXED(_VNK_LIT_LOW_load3, RANGE_PREFIX_LOW("load3"));
DEF_BOXED(_VNK_LIT_HIGH_load2, RANGE_PREFIX_HIGH("load2"));
DEF_BOXED(_VNK_LIT_LOW_load2, RANGE_PREFIX_LOW("load2"));
DEF_BOXED(_VNK_LIT_HIGH_load1, RANGE_PREFIX_HIGH("load1"));
DEF_BOXED(_VNK_LIT_LOW_load1, RANGE_PREFIX_LOW("load1"));

// Reports one violation in two warnings: the assertion with its time, then the constraint with the
// offending value. The caller's format needs a %s followed by a %f, in that order, to match the
// arguments passed below.
static void rangeWarning(SIM_DATA* data, int* onceFlag, int eqIndex, double value, corvel_string prefix,
                         const char* format, int lineStart, int colStart, int lineEnd, int colEnd) {
  /* only the instance that sets the flag warns */
  if (!vnk_once_claim(onceFlag)) {
    return;
  }
  const FILE_INFO info = {Brackwell_networkSourceFile, lineStart, colStart, lineEnd, colEnd, 0};
  const int equationIndexes[2] = {1, eqIndex};
  corvel_string text =
      stringAppend(prefix, corvel_real_to_corvel_string_format(value, VNK_REFSTRINGLIT(_VNK_LIT_FMT_g)));
  // The phase text ends in a space because the formats read "%sat time": the result is "violated
  // during initialization at time ..." or, with the empty text, "violated at time ...".
  vnk_assert_warning(info, format, data->simulationInfo->initialPhase ? "during initialization " : "", BW_TIME(data));
  // The finished text is passed as an argument to "%s", so a percent sign in it would not be read
  // as a format directive.
  vnk_assert_warning_withEquationIndexes(info, equationIndexes, "%s", corvel_string_chars(text));
}

static int highInRange(double x) { return GreaterEq(x, 1.0); }
// The bounds are inclusive, so 0.0 and 1.0 pass. A NaN fails the upper comparison and is therefore
// reported.
static int lowInRange(double x) {
  /* Both comparisons are evaluated. */
  const int above = GreaterEq(x, 0.0);
  const int below = LessEq(x, 1.0);
  return above && below;
}

void Brackwell_eqFunction_173(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // The flag is static and so shared by all instances of the model. Each check has its own, so a
  // warning about one limit does not silence the others.
  static int tmp9 = 0;
  if (vnk_once_done(&tmp9)) return;
  const double x = BW_PAR(data, BW_load3_highVoltage);
  // A value in range returns without touching the flag, so later calls test again. Once a warning
  // has claimed it, further violations of this limit stay silent, even with another value.
  if (highInRange(x)) return;
  rangeWarning(data, &tmp9, 173, x, VNK_REFSTRINGLIT(_VNK_LIT_HIGH_load3),
               "The following assertion has been violated %sat time %f\nload3.highVoltage >= 1.0", 519, 9, 519, 141);
}

void Brackwell_eqFunction_174(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp14 = 0;
  // This early test only saves work. The claim in rangeWarning decides who reports if several
  // instances get past it at the same time.
  if (vnk_once_done(&tmp14)) return;
  const double x = BW_PAR(data, BW_load3_lowVoltage);
  if (lowInRange(x)) return;
  rangeWarning(data, &tmp14, 174, x, VNK_REFSTRINGLIT(_VNK_LIT_LOW_load3),
               "The following assertion has been violated %sat time %f\n"
               "load3.lowVoltage >= 0.0 and load3.lowVoltage <= 1.0",
               518, 9, 518, 148);
}

void Brackwell_eqFunction_175(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp18 = 0;
  if (vnk_once_done(&tmp18)) return;
  const double x = BW_PAR(data, BW_load2_highVoltage);
  if (highInRange(x)) return;
  rangeWarning(data, &tmp18, 175, x, VNK_REFSTRINGLIT(_VNK_LIT_HIGH_load2),
               "The following assertion has been violated %sat time %f\nload2.highVoltage >= 1.0", 519, 9, 519, 141);
}

void Brackwell_eqFunction_176(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp23 = 0;
  if (vnk_once_done(&tmp23)) return;
  const double x = BW_PAR(data, BW_load2_lowVoltage);
  if (lowInRange(x)) return;
  rangeWarning(data, &tmp23, 176, x, VNK_REFSTRINGLIT(_VNK_LIT_LOW_load2),
               "The following assertion has been violated %sat time %f\n"
               "load2.lowVoltage >= 0.0 and load2.lowVoltage <= 1.0",
               518, 9, 518, 148);
}

void Brackwell_eqFunction_177(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp27 = 0;
  if (vnk_once_done(&tmp27)) return;
  const double x = BW_PAR(data, BW_load1_highVoltage);
  if (highInRange(x)) return;
  rangeWarning(data, &tmp27, 177, x, VNK_REFSTRINGLIT(_VNK_LIT_HIGH_load1),
               "The following assertion has been violated %sat time %f\nload1.highVoltage >= 1.0", 519, 9, 519, 141);
}

void Brackwell_eqFunction_178(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp32 = 0;
  if (vnk_once_done(&tmp32)) return;
  const double x = BW_PAR(data, BW_load1_lowVoltage);
  if (lowInRange(x)) return;
  rangeWarning(data, &tmp32, 178, x, VNK_REFSTRINGLIT(_VNK_LIT_LOW_load1),
               "The following assertion has been violated %sat time %f\n"
               "load1.lowVoltage >= 0.0 and load1.lowVoltage <= 1.0",
               518, 9, 518, 148);
}

// Within each load the order matters: highVoltage before maxU and lowVoltage before minU, as the
// products read the factors. The range checks 173 to 178 follow at the end so that they see the
// factors of this run.
int Brackwell_updateBoundParameters_0(SIM_DATA* data, THREAD_DATA* threadData) {
  Brackwell_eqFunction_159(data, threadData);
  Brackwell_eqFunction_160(data, threadData);
  Brackwell_eqFunction_161(data, threadData);
  Brackwell_eqFunction_162(data, threadData);
  Brackwell_eqFunction_164(data, threadData);
  Brackwell_eqFunction_165(data, threadData);
  Brackwell_eqFunction_166(data, threadData);
  Brackwell_eqFunction_167(data, threadData);
  Brackwell_eqFunction_169(data, threadData);
  Brackwell_eqFunction_170(data, threadData);
  Brackwell_eqFunction_171(data, threadData);
  Brackwell_eqFunction_172(data, threadData);
  Brackwell_eqFunction_173(data, threadData);
  Brackwell_eqFunction_174(data, threadData);
  Brackwell_eqFunction_175(data, threadData);
  Brackwell_eqFunction_176(data, threadData);
  Brackwell_eqFunction_177(data, threadData);
  Brackwell_eqFunction_178(data, threadData);
  return 0;
}

int Brackwell_updateBoundParameters(SIM_DATA* data, THREAD_DATA* threadData) {
  /* The admissible line currents are fixed at 60 A. */
  BW_PAR(data, BW_line2_Imax) = 60.0;
  // Marks the parameter as evaluated, as its value is assigned here rather than by one of the
  // numbered equations.
  BW_PAR_INFO(data, BW_line2_Imax).valueEvaluated = 1;
  BW_PAR(data, BW_line3_Imax) = 60.0;
  BW_PAR_INFO(data, BW_line3_Imax).valueEvaluated = 1;
  BW_PAR(data, BW_line4_Imax) = 60.0;
  BW_PAR_INFO(data, BW_line4_Imax).valueEvaluated = 1;
  Brackwell_updateBoundParameters_0(data, threadData);
  // Returns 0 whatever the range checks found: a violated limit is only a warning and does not
  // stop the initialization here.
  return 0;
}

} /* extern "C" */

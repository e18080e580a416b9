/* Low-voltage model: set-up, entry-point table, input/output hooks and the
 * simulation equation blocks.
 *
 * One interface bus (inputs v_re, v_im) feeds three pi-model lines, each
 * ending in a three-phase constant-power load; the outputs i_re, i_im are
 * the negated sum of the currents entering the lines at the bus. */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "models/lowvoltage/Brackwell_internal.h"
#include "simulation/model_help.h"
#include "util/corvel_string.h"
#include "util/once_flag.h"
#include "util/utility.h"
#include "util/vnk_error.h"
#include "util/vnk_uri.h"

extern "C" {

/* ---- library resource map ------------------------------------------------ */
/* Pairs (library name, directory) sorted by library name; the directories
 * are those of the generating machine, kept for resource URIs of generated
 * code (this model resolves none at run time). */
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_0, 7, "Complex");
// The number is the character count of the text without its terminating null: this directory has
// 34 characters. A changed path needs a changed count.
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_1, 34, "/opt/varnak/libraries/Corvel 4.0.0");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_2, 6, "Corvel");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_3, 34, "/opt/varnak/libraries/Corvel 4.0.0");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_4, 15, "CorvelReference");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_5, 37, "/opt/varnak/libraries/CorvelReference");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_6, 14, "CorvelServices");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_7, 36, "/opt/varnak/libraries/CorvelServices");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_8, 7, "Daltrex");
static const VNK_DEFSTRINGLIT(_VNK_LIT_RES_9, 29, "/opt/varnak/libraries/Daltrex");

// Entries alternate name, directory, so an even index holds a name and the index after it holds
// that library's directory. Ten entries make five pairs. Adding a library means inserting both
// strings side by side at the sorted place and raising both tens to twelve.
static const VNK_DEFSTRUCTLIT_TYPE(10) _VNK_LIT_RESOURCES_data = {VNK_STRUCTHDR(10, VNK_ARRAY_CTOR),
                                                                  {
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_0),
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_1),
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_2),
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_3),
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_4),
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_5),
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_6),
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_7),
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_8),
                                                                      VNK_REFSTRINGLIT(_VNK_LIT_RES_9),
                                                                  }};
// This is the form Brackwell_setupDataStruc hands to the runtime: a reference to the static array
// above, so nothing is allocated for it and nothing has to be released.
#define _VNK_LIT_RESOURCES VNK_REFSTRUCTLIT(_VNK_LIT_RESOURCES_data)

/* ---- set-up -------------------------------------------------------------- */

void Brackwell_setupDataStruc(SIM_DATA* data, THREAD_DATA* threadData) {
  // This test has to come first, since every step below writes through data. It relies on
  // throwStreamPrint not returning, because no return follows it.
  if (data == NULL) {
    throwStreamPrint(threadData, "Error while initialize Data");
  }
  threadData->simData = data;
  // From here on the runtime reaches the model's functions through this table, defined at the end
  // of the file.
  data->callbacks = &Brackwell_callback;
  Varnak_updateUriMapping(threadData, _VNK_LIT_RESOURCES);

  MODEL_DESCRIPTION* model = data->model;
  // These names point to string literals, so unlike jsonPath further down they must not be passed
  // to free().
  model->modelClassName = "Brackwell";
  model->fileStem = "Brackwell";
  model->sourceDir = Brackwell_sourceDir;
  model->guid = MODEL_GUID;
  // Text and length are reset as a pair: no model information is held in memory at this point,
  // only the name of its file, formed below.
  model->modelInfo.jsonText = NULL;
  model->modelInfo.jsonLength = 0;

  /* The file name is a heap copy owned by the model description (released
   * by deInitializeDataStruc); without a resources directory there is no
   * file to read and the name stays null. A name left from an earlier life
   * of the records is replaced. */
  free(model->modelInfo.jsonPath);
  // The pointer is cleared straight after the release because two ways out follow that set no new
  // name: no resources directory, and a failed allocation. A stale pointer there would be freed a
  // second time at the next set-up.
  model->modelInfo.jsonPath = NULL;
  if (model->resourcesDir != NULL) {
    // Being an array and not a pointer, suffix gives sizeof its whole length including the
    // terminator: 20 characters plus 1. A directory name of 10 characters therefore leads to a
    // buffer of 31 bytes.
    static const char suffix[] = "/Brackwell_info.json";
    const size_t dirLength = strlen(model->resourcesDir);
    char* path = (char*)malloc(dirLength + sizeof(suffix));
    if (path == NULL) {
      throwStreamPrint(threadData, "Brackwell: out of memory forming the model-information file name");
    }
    // The directory is copied without its terminator. The second copy starts where that would have
    // stood and brings the terminator along with the suffix, so the joined name ends properly.
    memcpy(path, model->resourcesDir, dirLength);
    memcpy(path + dirLength, suffix, sizeof(suffix));
    // The record takes ownership only now that the name is complete.
    model->modelInfo.jsonPath = path;
  }

  // The counts from here on describe the model to the runtime. They have to agree with the code
  // that fills or indexes the matching arrays, so a variable, parameter or loop added to the model
  // must be reflected here too.
  model->modelInfo.numFunctions = BRACKWELL_NUM_FUNCTIONS;
  model->modelInfo.numEquations = BRACKWELL_NUM_EQUATIONS;
  model->modelInfo.numProfileBlocks = 0;

  model->numSamples = 0;
  model->numBaseClocks = 0;
  model->numSubClocks = 0;
  // With no states the model is purely algebraic: its results follow from the present inputs and
  // parameters, and Brackwell_functionODE has no derivative to form.
  model->numStates = 0;
  model->numRealVars = BRACKWELL_NUM_REAL_VARS;
  model->numDiscreteReals = 0;
  model->numIntVars = 0;
  model->numBoolVars = 0;
  model->numStringVars = 0;
  model->numRealParams = BRACKWELL_NUM_REAL_PARAMS;
  model->numIntParams = 0;
  model->numBoolParams = 0;
  model->numStringParams = 0;
  // Two inputs and two outputs, matching the indices 0 and 1 that the hooks below use in
  // inputValues and outputValues.
  model->numInputs = 2;
  model->numOutputs = 2;
  model->numZeroCrossings = 0;
  // The limit checks in blocks 143 to 151 do compare values, but they are not registered as
  // relations or zero crossings, so they are not counted here.
  model->numRelations = 0;
  model->numEventOperands = 0;
  model->numDelays = 0;
  model->numExtObjects = 0;
  model->numMixedSystems = 0;
  model->numLinearSystems = 0;
  // Brackwell_initialNonLinearSystem fills records up to this same constant, and each loop block
  // picks its record by position, so count and order belong together.
  model->numNonlinearSystems = BRACKWELL_NUM_NONLINEAR_SYSTEMS;
  model->numStateSets = 0;
  model->numRealAlias = BRACKWELL_NUM_REAL_ALIAS;
  model->numIntAlias = 0;
  model->numBoolAlias = 0;
  model->numStringAlias = 0;
  model->numJacobians = BRACKWELL_NUM_JACOBIANS;
  model->numSensVars = 0;
  model->numSensParams = 0;
}

/* ---- input/output hooks --------------------------------------------------- */

int Brackwell_input_function(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // The imaginary part comes first: index 0 is v_im and index 1 is v_re. The start-value hooks and
  // Brackwell_inputNames use the same order; changing it in one place alone would swap the two
  // parts of the bus voltage without any error.
  BW_VAR(data, BW_v_im) = data->simulationInfo->inputValues[0];
  BW_VAR(data, BW_v_re) = data->simulationInfo->inputValues[1];
  return 0;
}

// Loads the input buffer from the start attributes. The model variables are not touched here; they
// take the values only when Brackwell_input_function copies the buffer on.
int Brackwell_input_function_init(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  data->simulationInfo->inputValues[0] = BW_VAR_INFO(data, BW_v_im).start;
  data->simulationInfo->inputValues[1] = BW_VAR_INFO(data, BW_v_re).start;
  return 0;
}

// The reverse of the hook above: the present input values become the start attributes, so a later
// Brackwell_input_function_init brings back these values and not the earlier ones.
int Brackwell_input_function_updateStartValues(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR_INFO(data, BW_v_im).start = data->simulationInfo->inputValues[0];
  BW_VAR_INFO(data, BW_v_re).start = data->simulationInfo->inputValues[1];
  return 0;
}

// Fills two entries, so the caller's array needs room for at least two pointers. The strings stay
// owned by the variable records and must not be freed by the caller.
int Brackwell_inputNames(SIM_DATA* data, char** names) {
  /* The records' own strings; callers only read them. */
  names[0] = (char*)BW_VAR_INFO(data, BW_v_im).info.name;
  names[1] = (char*)BW_VAR_INFO(data, BW_v_re).info.name;
  return 0;
}

// Leaves the names array untouched and still reports success, so a caller must not read entries
// from it afterwards.
int Brackwell_dataReconciliationInputNames(SIM_DATA* data, char** names) {
  (void)data;
  (void)names;
  return 0;
}

int Brackwell_data_function(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

// Copies results without computing them, so blocks 134 and 135 must have run for the present
// inputs first. As with the inputs, the imaginary part has index 0 and the real part index 1.
int Brackwell_output_function(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  data->simulationInfo->outputValues[0] = BW_VAR(data, BW_i_im);
  data->simulationInfo->outputValues[1] = BW_VAR(data, BW_i_re);
  return 0;
}

int Brackwell_setc_function(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

/* ---- equation block families ---------------------------------------------- */

static const char* initialText(SIM_DATA* data) {
  // The trailing space belongs to the text: it is dropped into formats such as "%sat time %f",
  // which have no space of their own after the %s.
  return data->simulationInfo->initialPhase ? "during initialization " : "";
}

/* Magnitude of the stored phasor (re, im) into target; a voltage magnitude
 * is the line-to-line value. The argument can only fail the test when an
 * operand is NaN; the block then warns and raises, leaving target alone. */
static inline __attribute__((always_inline)) void magnitudeBlock(SIM_DATA* data, THREAD_DATA* threadData, int eqIndex,
                                                                 int reVr, int imVr, int targetVr, int voltage,
                                                                 const char* message) {
  // The block works on these local copies and writes the target only at its end, once the test has
  // passed.
  const double re = BW_VAR(data, reVr);
  const double im = BW_VAR(data, imVr);
  const double arg = re * re + im * im;
  // Written as a negated >= because a comparison with NaN is false: the plain test arg < 0.0 would
  // let NaN through. An infinite sum of squares passes.
  if (!(arg >= 0.0)) {
    const int equationIndexes[2] = {1, eqIndex};
    vnk_assert_warning(dummyFILE_INFO, "The following assertion has been violated %sat time %f", initialText(data),
                       BW_TIME(data));
    // The message itself serves as the format and takes arg, so each text passed to this function
    // needs exactly one conversion for a double, the %g in "was %g".
    throwStreamPrintWithEquationIndexes(threadData, equationIndexes, message, arg);
  }
  // For the phasor 3 + j4, arg is 25 and the magnitude 5. A current block stores 5, a voltage
  // block 5 times the square root of 3, about 8.66.
  const double magnitude = vnk_phasor_magnitude(re, im, arg);
  BW_VAR(data, targetVr) = voltage ? magnitude * BW_SQRT3 : magnitude;
}

// Apparent power of a three-phase branch from a current magnitude and a line-to-line voltage. Both
// are read from the stored results of magnitude blocks, so those have to run earlier in the same
// pass.
static inline __attribute__((always_inline)) void powerBlock(SIM_DATA* data, int currentVr, int voltageVr,
                                                             int targetVr) {
  // With 230 V per phase the stored voltage is about 398.4 V; at 10 A this gives 10 * 1.732 *
  // 398.4, about 6900 VA, the same as 3 * 230 * 10. The grouping is part of the result: another
  // order of the products can change the last bits.
  BW_VAR(data, targetVr) = (BW_VAR(data, currentVr) * BW_SQRT3) * BW_VAR(data, voltageVr);
}

/* Limit warning shown once per loaded library. */
static void limitWarning(SIM_DATA* data, int* onceFlag, int holds, int eqIndex, const char* format, const char* message,
                         int lineStart, int colStart, int lineEnd, int colEnd) {
  /* only the instance that sets the flag warns */
  if (holds || !vnk_once_claim(onceFlag)) {
    // The order of the two tests matters. While the limit holds, the flag is not claimed, so a
    // violation later in the run can still be reported.
    return;
  }
  // The position given with the warning is that of the assertion in the network's source text, not
  // a place in this file.
  const FILE_INFO info = {Brackwell_networkSourceFile, lineStart, colStart, lineEnd, colEnd, 0};
  const int equationIndexes[2] = {1, eqIndex};
  // Two warnings are issued for one violation: the first tells which condition failed and when,
  // the second carries the readable message. That message goes through "%s", so its characters are
  // not taken as a format.
  vnk_assert_warning(info, format, initialText(data), BW_TIME(data));
  vnk_assert_warning_withEquationIndexes(info, equationIndexes, "%s", message);
}

/* ---- simulation blocks ------------------------------------------------------ */

static const char sqrtMsgV[] = "Model error: Argument of sqrt(v_re ^ 2.0 + v_im ^ 2.0) was %g should be >= 0";

// Blocks 78, 79 and 80 store the same value three times, since the three lines start at the same
// bus. They read nothing but the bus voltage and so depend on no loop.
void Brackwell_eqFunction_78(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 78, BW_v_re, BW_v_im, BW_line3_UA, 1, sqrtMsgV);
}

void Brackwell_eqFunction_79(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 79, BW_v_re, BW_v_im, BW_line4_UA, 1, sqrtMsgV);
}

void Brackwell_eqFunction_80(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 80, BW_v_re, BW_v_im, BW_line2_UA, 1, sqrtMsgV);
}

// Reads the port-A current that loop 93 has just solved, so it gives the present value only after
// that block.
void Brackwell_eqFunction_94(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 94, BW_line3_terminalA_i_re, BW_line3_terminalA_i_im, BW_line3_IA, 0,
                 "Model error: Argument of sqrt(line3.terminalA.i.re ^ 2.0 + line3.terminalA.i.im ^ 2.0) "
                 "was %g should be >= 0");
}

void Brackwell_eqFunction_95(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  powerBlock(data, BW_line3_IA, BW_line3_UA, BW_line3_S);
}

// The load current is taken from port B of the line. Loop 93 counts that current into the line,
// opposite to the current into the load, but the sign drops out of the magnitude.
void Brackwell_eqFunction_96(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 96, BW_line3_terminalB_i_re, BW_line3_terminalB_i_im, BW_load2_I, 0,
                 "Model error: Argument of sqrt(line3.terminalB.i.re ^ 2.0 + line3.terminalB.i.im ^ 2.0) "
                 "was %g should be >= 0");
}

// The line end and the load carry the same current, so the magnitude from block 96 is copied, not
// formed a second time. The copy has to follow that block.
void Brackwell_eqFunction_97(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_line3_IB) = BW_VAR(data, BW_load2_I);
}

void Brackwell_eqFunction_98(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 98, BW_load2_terminal_v_re, BW_load2_terminal_v_im, BW_load2_U, 1,
                 "Model error: Argument of sqrt(load2.terminal.v.re ^ 2.0 + load2.terminal.v.im ^ 2.0) "
                 "was %g should be >= 0");
}

void Brackwell_eqFunction_99(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  powerBlock(data, BW_load2_I, BW_load2_U, BW_load2_S);
}

void Brackwell_eqFunction_100(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_line3_UB) = BW_VAR(data, BW_load2_U);
}

void Brackwell_eqFunction_114(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 114, BW_line4_terminalA_i_re, BW_line4_terminalA_i_im, BW_line4_IA, 0,
                 "Model error: Argument of sqrt(line4.terminalA.i.re ^ 2.0 + line4.terminalA.i.im ^ 2.0) "
                 "was %g should be >= 0");
}

void Brackwell_eqFunction_115(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  powerBlock(data, BW_line4_IA, BW_line4_UA, BW_line4_S);
}

// Here the node voltage is stored under the line's terminal, while for load 2 it is stored under
// the load's. Both name the node that line and load share.
void Brackwell_eqFunction_116(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 116, BW_line4_terminalB_v_re, BW_line4_terminalB_v_im, BW_load3_U, 1,
                 "Model error: Argument of sqrt(line4.terminalB.v.re ^ 2.0 + line4.terminalB.v.im ^ 2.0) "
                 "was %g should be >= 0");
}

void Brackwell_eqFunction_117(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_line4_UB) = BW_VAR(data, BW_load3_U);
}

// Unlike the other two lines, loop 113 has the current into the load itself among its unknowns, so
// no port-B current of the line is read here.
void Brackwell_eqFunction_118(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 118, BW_load3_terminal_i_re, BW_load3_terminal_i_im, BW_load3_I, 0,
                 "Model error: Argument of sqrt(load3.terminal.i.re ^ 2.0 + load3.terminal.i.im ^ 2.0) "
                 "was %g should be >= 0");
}

void Brackwell_eqFunction_119(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  powerBlock(data, BW_load3_I, BW_load3_U, BW_load3_S);
}

// Must follow block 118, whose result it copies to the line's end.
void Brackwell_eqFunction_120(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_line4_IB) = BW_VAR(data, BW_load3_I);
}

// The current balance at the bus, so all three loops must have been solved. Port-A imaginary parts
// of 1, 2 and 3 A give -6 A: what flows into the lines counts as negative at the interface.
void Brackwell_eqFunction_134(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_i_im) = ((-BW_VAR(data, BW_line3_terminalA_i_im)) - BW_VAR(data, BW_line4_terminalA_i_im)) -
                          BW_VAR(data, BW_line2_terminalA_i_im);
}

// The real part of the same balance, with the lines taken in the same order 3, 4, 2.
// Brackwell_output_function hands both parts on.
void Brackwell_eqFunction_135(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_i_re) = ((-BW_VAR(data, BW_line3_terminalA_i_re)) - BW_VAR(data, BW_line4_terminalA_i_re)) -
                          BW_VAR(data, BW_line2_terminalA_i_re);
}

void Brackwell_eqFunction_136(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 136, BW_line2_terminalA_i_re, BW_line2_terminalA_i_im, BW_line2_IA, 0,
                 "Model error: Argument of sqrt(line2.terminalA.i.re ^ 2.0 + line2.terminalA.i.im ^ 2.0) "
                 "was %g should be >= 0");
}

// Needs the current from block 136 and also the bus voltage from block 80, at the very start of
// the pass.
void Brackwell_eqFunction_137(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  powerBlock(data, BW_line2_IA, BW_line2_UA, BW_line2_S);
}

// As for load 2, the port-B current of the line stands in for the load current, which is possible
// because only the magnitude is kept.
void Brackwell_eqFunction_138(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 138, BW_line2_terminalB_i_re, BW_line2_terminalB_i_im, BW_load1_I, 0,
                 "Model error: Argument of sqrt(line2.terminalB.i.re ^ 2.0 + line2.terminalB.i.im ^ 2.0) "
                 "was %g should be >= 0");
}

void Brackwell_eqFunction_139(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_line2_IB) = BW_VAR(data, BW_load1_I);
}

void Brackwell_eqFunction_140(SIM_DATA* data, THREAD_DATA* threadData) {
  magnitudeBlock(data, threadData, 140, BW_line2_terminalB_v_re, BW_line2_terminalB_v_im, BW_load1_U, 1,
                 "Model error: Argument of sqrt(line2.terminalB.v.re ^ 2.0 + line2.terminalB.v.im ^ 2.0) "
                 "was %g should be >= 0");
}

void Brackwell_eqFunction_141(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  powerBlock(data, BW_load1_I, BW_load1_U, BW_load1_S);
}

void Brackwell_eqFunction_142(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_VAR(data, BW_line2_UB) = BW_VAR(data, BW_load1_U);
}

/* Limit warnings. The 60 A current limit is compiled in; it does not follow
 * the Imax parameters. Each check stays silent once it has warned. */

void Brackwell_eqFunction_151(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // A static local is shared by all instances of the model in the process, so a second instance
  // that exceeds the same limit stays silent. Each check has a flag of its own, and one warning
  // does not suppress another.
  static int tmp11 = 0;
  // A shortcut for the many calls after the warning, sparing the comparison. It does not replace
  // the claim in limitWarning: two instances may both pass this line, and only the claim decides
  // which of them warns.
  if (vnk_once_done(&tmp11)) return;
  // The current compared is the one at the bus end of the line, from block 94. The asserted
  // condition is line3.IA <= 60.0, so 60 A itself is still within the limit.
  limitWarning(data, &tmp11, LessEq(BW_VAR(data, BW_line3_IA), 60.0), 151,
               "The following assertion has been violated %sat time %f\nline3.IA <= 60.0",
               ">>> Current flowing the line is exceeding the maximum admissible current for Brackwell.line3", 227, 9,
               227, 152);
}

void Brackwell_eqFunction_150(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp14 = 0;
  if (vnk_once_done(&tmp14)) return;
  // The assertion reads "not U > maxU", hence the negation: limitWarning wants to know whether the
  // condition holds. load3.U is a line-to-line value, so maxU has to be given as one too. Unlike
  // the 60 A limit, it follows the parameter.
  limitWarning(data, &tmp14, !Greater(BW_VAR(data, BW_load3_U), BW_PAR(data, BW_load3_maxU)), 150,
               "The following assertion has been violated %sat time %f\nnot load3.U > load3.maxU",
               ">>> Voltage is above the maximum acceptable value for Brackwell.load3", 527, 9, 527, 131);
}

void Brackwell_eqFunction_149(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp17 = 0;
  if (vnk_once_done(&tmp17)) return;
  // With minU at 380 V, a voltage of 370 V makes the comparison true and the negated argument 0,
  // which leads to the warning. The lower and upper limits have separate flags, so both can be
  // reported in one run.
  limitWarning(data, &tmp17, !Less(BW_VAR(data, BW_load3_U), BW_PAR(data, BW_load3_minU)), 149,
               "The following assertion has been violated %sat time %f\nnot load3.U < load3.minU",
               ">>> Voltage is below the minimum acceptable value for Brackwell.load3", 526, 9, 526, 131);
}

void Brackwell_eqFunction_148(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp20 = 0;
  if (vnk_once_done(&tmp20)) return;
  limitWarning(data, &tmp20, LessEq(BW_VAR(data, BW_line4_IA), 60.0), 148,
               "The following assertion has been violated %sat time %f\nline4.IA <= 60.0",
               ">>> Current flowing the line is exceeding the maximum admissible current for Brackwell.line4", 227, 9,
               227, 152);
}

void Brackwell_eqFunction_147(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp23 = 0;
  if (vnk_once_done(&tmp23)) return;
  // load2.U comes from block 98, so this check belongs after loop 93 and that block.
  limitWarning(data, &tmp23, !Greater(BW_VAR(data, BW_load2_U), BW_PAR(data, BW_load2_maxU)), 147,
               "The following assertion has been violated %sat time %f\nnot load2.U > load2.maxU",
               ">>> Voltage is above the maximum acceptable value for Brackwell.load2", 527, 9, 527, 131);
}

void Brackwell_eqFunction_146(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp26 = 0;
  if (vnk_once_done(&tmp26)) return;
  limitWarning(data, &tmp26, !Less(BW_VAR(data, BW_load2_U), BW_PAR(data, BW_load2_minU)), 146,
               "The following assertion has been violated %sat time %f\nnot load2.U < load2.minU",
               ">>> Voltage is below the minimum acceptable value for Brackwell.load2", 526, 9, 526, 131);
}

void Brackwell_eqFunction_145(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp29 = 0;
  if (vnk_once_done(&tmp29)) return;
  // Uses the current from block 136, the last of the three line currents to be formed.
  limitWarning(data, &tmp29, LessEq(BW_VAR(data, BW_line2_IA), 60.0), 145,
               "The following assertion has been violated %sat time %f\nline2.IA <= 60.0",
               ">>> Current flowing the line is exceeding the maximum admissible current for Brackwell.line2", 227, 9,
               227, 152);
}

void Brackwell_eqFunction_144(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp32 = 0;
  if (vnk_once_done(&tmp32)) return;
  limitWarning(data, &tmp32, !Greater(BW_VAR(data, BW_load1_U), BW_PAR(data, BW_load1_maxU)), 144,
               "The following assertion has been violated %sat time %f\nnot load1.U > load1.maxU",
               ">>> Voltage is above the maximum acceptable value for Brackwell.load1", 527, 9, 527, 131);
}

void Brackwell_eqFunction_143(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  static int tmp35 = 0;
  if (vnk_once_done(&tmp35)) return;
  // The last check of the pass. It reads the load 1 voltage from block 140 and its own minimum, so
  // each load can have different bounds.
  limitWarning(data, &tmp35, !Less(BW_VAR(data, BW_load1_U), BW_PAR(data, BW_load1_minU)), 143,
               "The following assertion has been violated %sat time %f\nnot load1.U < load1.minU",
               ">>> Voltage is below the minimum acceptable value for Brackwell.load1", 526, 9, 526, 131);
}

/* ---- evaluation functions --------------------------------------------------- */

/* The 38 simulation blocks in evaluation order, shared by functionDAE and
 * functionAlgebraics. */
void Brackwell_evaluateSimulationBlocks(SIM_DATA* data, THREAD_DATA* threadData) {
  // The order follows the data, not the block numbers alone. These three need only the inputs,
  // which Brackwell_input_function must have copied into the variables beforehand.
  Brackwell_eqFunction_78(data, threadData);
  Brackwell_eqFunction_79(data, threadData);
  Brackwell_eqFunction_80(data, threadData);
  Brackwell_eqFunction_93(data, threadData);
  Brackwell_eqFunction_94(data, threadData);
  Brackwell_eqFunction_95(data, threadData);
  Brackwell_eqFunction_96(data, threadData);
  Brackwell_eqFunction_97(data, threadData);
  Brackwell_eqFunction_98(data, threadData);
  Brackwell_eqFunction_99(data, threadData);
  Brackwell_eqFunction_100(data, threadData);
  Brackwell_eqFunction_113(data, threadData);
  Brackwell_eqFunction_114(data, threadData);
  Brackwell_eqFunction_115(data, threadData);
  Brackwell_eqFunction_116(data, threadData);
  Brackwell_eqFunction_117(data, threadData);
  Brackwell_eqFunction_118(data, threadData);
  Brackwell_eqFunction_119(data, threadData);
  Brackwell_eqFunction_120(data, threadData);
  // The third loop has to stand before blocks 134 and 135, which add up the currents of all three
  // lines.
  Brackwell_eqFunction_133(data, threadData);
  Brackwell_eqFunction_134(data, threadData);
  Brackwell_eqFunction_135(data, threadData);
  Brackwell_eqFunction_136(data, threadData);
  Brackwell_eqFunction_137(data, threadData);
  Brackwell_eqFunction_138(data, threadData);
  Brackwell_eqFunction_139(data, threadData);
  Brackwell_eqFunction_140(data, threadData);
  Brackwell_eqFunction_141(data, threadData);
  Brackwell_eqFunction_142(data, threadData);
  // The limit checks come last, when the magnitudes they compare are up to date. They write no
  // model variable; their order only sets the order in which several warnings of one pass appear.
  Brackwell_eqFunction_151(data, threadData);
  Brackwell_eqFunction_150(data, threadData);
  Brackwell_eqFunction_149(data, threadData);
  Brackwell_eqFunction_148(data, threadData);
  Brackwell_eqFunction_147(data, threadData);
  Brackwell_eqFunction_146(data, threadData);
  Brackwell_eqFunction_145(data, threadData);
  Brackwell_eqFunction_144(data, threadData);
  Brackwell_eqFunction_143(data, threadData);
}

int Brackwell_functionDAE(SIM_DATA* data, THREAD_DATA* threadData) {
  // Cleared before the blocks run, so a request for another iteration left from an earlier
  // evaluation does not carry over.
  data->simulationInfo->iterateAgain = 0;
  // Marks the evaluation as a discrete one for as long as the blocks run; it is taken back right
  // after them.
  data->simulationInfo->inDiscreteEval = 1;
  Brackwell_evaluateSimulationBlocks(data, threadData);
  data->simulationInfo->inDiscreteEval = 0;
  return 0;
}

// The call is counted even though no derivative is formed, so the call statistics stay meaningful
// for a model without states.
int Brackwell_functionODE(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  /* No continuous states: nothing to compute. */
  data->simulationInfo->callCounters.odeCalls++;
  return 0;
}

// Does no work, but the entry-point table takes its address, so the runtime has a function to call
// at this place.
int Brackwell_functionLocalKnownVars(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

/* ---- entry-point table -------------------------------------------------------- */

MODEL_CALLBACKS Brackwell_callback = {
    NULL, /* reserved0 */
    NULL, /* reserved1 */
    NULL, /* reserved2 */
    Brackwell_callExternalObjectDestructors,
    Brackwell_initialNonLinearSystem,
    NULL, /* initialLinearSystem */
    NULL, /* initialMixedSystem */
    Brackwell_initializeStateSets,
    Brackwell_initializeDAEmodeData,
    Brackwell_functionODE,
    Brackwell_functionAlgebraics,
    Brackwell_functionDAE,
    Brackwell_functionLocalKnownVars,
    Brackwell_input_function,
    Brackwell_input_function_init,
    Brackwell_input_function_updateStartValues,
    Brackwell_data_function,
    Brackwell_output_function,
    Brackwell_setc_function,
    Brackwell_function_storeDelayed,
    Brackwell_updateBoundVariableAttributes,
    Brackwell_functionInitialEquations,
    1, /* initHomotopyMode: global homotopy with equidistant steps */
    Brackwell_functionInitialEquations_lambda0,
    Brackwell_functionRemovedInitialEquations,
    Brackwell_updateBoundParameters,
    Brackwell_checkForAsserts,
    Brackwell_function_ZeroCrossingsEquations,
    Brackwell_function_ZeroCrossings,
    Brackwell_function_updateRelations,
    Brackwell_zeroCrossingDescription,
    Brackwell_relationDescription,
    Brackwell_function_initSample,
    10, /* jacIndexA */
    9,  /* jacIndexB */
    8,  /* jacIndexC */
    7,  /* jacIndexD */
    6,  /* jacIndexF */
    Brackwell_initialAnalyticJacobianA,
    Brackwell_initialAnalyticJacobianB,
    Brackwell_initialAnalyticJacobianC,
    Brackwell_initialAnalyticJacobianD,
    Brackwell_initialAnalyticJacobianF,
    Brackwell_functionJacA_column,
    Brackwell_functionJacB_column,
    Brackwell_functionJacC_column,
    Brackwell_functionJacD_column,
    Brackwell_functionJacF_column,
    Brackwell_linear_model_frame,
    Brackwell_linear_model_datarecovery_frame,
    Brackwell_mayer,
    Brackwell_lagrange,
    Brackwell_pickUpBoundsForInputsInOptimization,
    Brackwell_setInputData,
    Brackwell_getTimeGrid,
    Brackwell_symbolicInlineSystem,
    Brackwell_function_initSynchronous,
    Brackwell_function_updateSynchronous,
    Brackwell_function_equationsSynchronous,
    Brackwell_inputNames,
    Brackwell_dataReconciliationInputNames,
    Brackwell_read_input_fmu,
    NULL, /* initDirectionalDerivativeJacobian */
    NULL, /* functionDirectionalDerivativeColumn */
    -1,   /* dirDerJacIndex */
};

} /* extern "C" */

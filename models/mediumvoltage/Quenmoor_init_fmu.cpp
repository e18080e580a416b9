/* Variable records of the medium-voltage model and its default experiment. */
#include <float.h>

#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

/* Paths of the declaring sources on the generating machine (never opened). */
const char Quenmoor_sourceDir[] = "/usr/share/corvel/libraries/Daltrex 1.4";
// The extern declarations in Quenmoor_internal.h give these constants external linkage. In C++ a
// const at this level is otherwise private to its source, even inside extern "C", so without the
// header other sources could not link to them.
const char Quenmoor_networkSourceFile[] = "/usr/share/corvel/libraries/Daltrex 1.4/package.cvl";
// A record names its source by position in this array, so the order must match
// QUENMOOR_SOURCE_NETWORK 0, QUENMOOR_SOURCE_SIUNITS 1 and QUENMOOR_SOURCE_COMPLEX 2. Swapping two
// entries still compiles but gives rows the wrong path: tra1.k.re, source 2, would no longer point
// to the Complex source.
const char* const Quenmoor_sourceFiles[3] = {
    Quenmoor_networkSourceFile,
    "/usr/share/corvel/libraries/Corvel 3.2.3/SIunits.cvl",
    "/usr/share/corvel/libraries/Complex 3.2.3.cvl",
};

/* name, comment, unit, displayUnit, min, max, fixed, nominalGiven, nominal,
 * start, declaring source, lineStart, colStart, lineEnd, colEnd */
// clang-format off
const QUENMOOR_VAR_RECORD Quenmoor_varRecords[QUENMOOR_NUM_REAL_VARS + QUENMOOR_NUM_REAL_PARAMS] = {
  {"i_im", "", "A", "A", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 2982, 9, 2983, 195}, /* 0 */
  {"i_re", "", "A", "A", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 2980, 9, 2981, 195}, /* 1 */
  {"line1.IA", "Current flowing port A", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, QUENMOOR_SOURCE_NETWORK, 217, 7, 217, 74}, /* 2 */
  {"line1.IB", "Current flowing port B", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, QUENMOOR_SOURCE_NETWORK, 219, 7, 219, 74}, /* 3 */
  {"line1.S", "Apparent power flowing port A", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 221, 7, 221, 82}, /* 4 */
  {"line1.UA", "Voltage at port A", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, QUENMOOR_SOURCE_NETWORK, 218, 7, 218, 79}, /* 5 */
  {"line1.UB", "Voltage at port B", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, QUENMOOR_SOURCE_NETWORK, 220, 7, 220, 79}, /* 6 */
  {"line1.terminalA.i.im", "Imaginary part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1766, 13, 1766, 86}, /* 7 */
  {"line1.terminalA.i.re", "Real part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1765, 13, 1765, 81}, /* 8 */
  {"line1.terminalB.v.im", "Imaginary part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1786, 13, 1786, 81}, /* 9 */
  {"line1.terminalB.v.re", "Real part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 1, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1785, 13, 1785, 86}, /* 10 */
  {"src.I", "Current flowing the source", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, QUENMOOR_SOURCE_NETWORK, 20, 7, 20, 76}, /* 11 */
  {"src.S", "Apparent power flowing the source", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 22, 7, 22, 84}, /* 12 */
  {"src.U", "Voltage at the source", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 0.0, QUENMOOR_SOURCE_NETWORK, 21, 7, 21, 81}, /* 13 */
  {"src.terminal.i.im", "Imaginary part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1766, 13, 1766, 86}, /* 14 */
  {"src.terminal.i.re", "Real part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1765, 13, 1765, 81}, /* 15 */
  {"src.terminal.v.im", "Imaginary part of complex number", "V", "", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1786, 13, 1786, 81}, /* 16 */
  {"src.terminal.v.re", "Real part of complex number", "V", "", -DBL_MAX, DBL_MAX, 1, 1, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1785, 13, 1785, 86}, /* 17 */
  {"tra1.IA", "Current flowing port A", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, QUENMOOR_SOURCE_NETWORK, 568, 9, 568, 76}, /* 18 */
  {"tra1.IB", "Current flowing port B", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, QUENMOOR_SOURCE_NETWORK, 570, 9, 570, 76}, /* 19 */
  {"tra1.S", "Apparent power flowing port A", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 572, 9, 572, 84}, /* 20 */
  {"tra1.UA", "Voltage at port A", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 0.0, QUENMOOR_SOURCE_NETWORK, 569, 9, 569, 81}, /* 21 */
  {"tra1.UB", "Voltage at port B", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, QUENMOOR_SOURCE_NETWORK, 571, 9, 571, 81}, /* 22 */
  {"tra1.terminalB.v.im", "Imaginary part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1786, 13, 1786, 81}, /* 23 */
  {"tra1.terminalB.v.re", "Real part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 1, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1785, 13, 1785, 86}, /* 24 */
  {"tra2.IA", "Current flowing port A", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, QUENMOOR_SOURCE_NETWORK, 568, 9, 568, 76}, /* 25 */
  {"tra2.IB", "Current flowing port B", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, QUENMOOR_SOURCE_NETWORK, 570, 9, 570, 76}, /* 26 */
  {"tra2.S", "Apparent power flowing port A", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 572, 9, 572, 84}, /* 27 */
  {"tra2.UA", "Voltage at port A", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, QUENMOOR_SOURCE_NETWORK, 569, 9, 569, 81}, /* 28 */
  {"tra2.UB", "Voltage at port B", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, QUENMOOR_SOURCE_NETWORK, 571, 9, 571, 81}, /* 29 */
  {"tra2.terminalA.i.im", "Imaginary part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1766, 13, 1766, 86}, /* 30 */
  {"tra2.terminalA.i.re", "Real part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1765, 13, 1765, 81}, /* 31 */
  {"v_im", "", "V", "V", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 2986, 9, 2987, 127}, /* 32 */
  {"v_re", "", "V", "V", -DBL_MAX, DBL_MAX, 0, 1, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 2984, 9, 2985, 123}, /* 33 */
  {"line1.B", "Shunt susceptance of phase conductor coupling", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 214, 7, 214, 90}, /* 34 */
  {"line1.G", "Shunt conductance of phase conductor coupling", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 213, 7, 213, 90}, /* 35 */
  {"line1.Imax", "Maximum admissible current. 0 means no control", "A", "A", -DBL_MAX, DBL_MAX, 1, 1, 0.001, 0.0, QUENMOOR_SOURCE_NETWORK, 216, 7, 216, 90}, /* 36 */
  {"line1.R", "Series resistance of phase conductor", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.9, QUENMOOR_SOURCE_NETWORK, 211, 7, 211, 76}, /* 37 */
  {"line1.UNom", "Reference voltage of the line", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 20000.0, QUENMOOR_SOURCE_NETWORK, 210, 7, 210, 69}, /* 38 */
  {"line1.X", "Series reactance of phase conductor", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.3, QUENMOOR_SOURCE_NETWORK, 212, 7, 212, 78}, /* 39 */
  {"line1.Y.im", "Imaginary part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1850, 13, 1850, 90}, /* 40 */
  {"line1.Y.re", "Real part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1849, 13, 1849, 85}, /* 41 */
  {"line1.Z.im", "Imaginary part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1846, 13, 1846, 85}, /* 42 */
  {"line1.Z.re", "Real part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1845, 13, 1845, 82}, /* 43 */
  {"line1.l", "lineic coefficient", "1", "", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 1.0, QUENMOOR_SOURCE_NETWORK, 215, 7, 215, 59}, /* 44 */
  {"src.UNom", "Reference voltage of the source", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 63000.0, QUENMOOR_SOURCE_NETWORK, 18, 7, 18, 71}, /* 45 */
  {"src.theta", "Phase shift of voltage phasor", "rad", "deg", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 19, 7, 19, 72}, /* 46 */
  {"tra1.B", "Shunt susceptance at primary side", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 566, 9, 566, 80}, /* 47 */
  {"tra1.G", "Shunt conductance at primary side", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 565, 9, 565, 80}, /* 48 */
  {"tra1.R", "Series resistance at primary side", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.3, QUENMOOR_SOURCE_NETWORK, 563, 9, 563, 75}, /* 49 */
  {"tra1.SNom", "Nominal power of the transformer. 0 means no control", "kVA", "MVA", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 567, 9, 567, 107}, /* 50 */
  {"tra1.UNomA", "Reference voltage at primary side", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 63000.0, QUENMOOR_SOURCE_NETWORK, 560, 9, 560, 76}, /* 51 */
  {"tra1.UNomB", "Reference voltage at secondary side", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 20000.0, QUENMOOR_SOURCE_NETWORK, 561, 9, 561, 78}, /* 52 */
  {"tra1.X", "Series reactance at primary side", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 1e-09, QUENMOOR_SOURCE_NETWORK, 564, 9, 564, 77}, /* 53 */
  {"tra1.Y.im", "Imaginary part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1850, 13, 1850, 90}, /* 54 */
  {"tra1.Y.re", "Real part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1849, 13, 1849, 85}, /* 55 */
  {"tra1.Z.im", "Imaginary part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1846, 13, 1846, 85}, /* 56 */
  {"tra1.Z.re", "Real part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1845, 13, 1845, 82}, /* 57 */
  {"tra1.k.im", "Imaginary part of complex number", "", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_COMPLEX, 5, 3, 5, 76}, /* 58 */
  {"tra1.k.re", "Real part of complex number", "", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_COMPLEX, 4, 3, 4, 71}, /* 59 */
  {"tra1.theta", "Fixed phase shift", "rad", "deg", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 562, 9, 562, 62}, /* 60 */
  {"tra2.B", "Shunt susceptance at primary side", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 566, 9, 566, 80}, /* 61 */
  {"tra2.G", "Shunt conductance at primary side", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 565, 9, 565, 80}, /* 62 */
  {"tra2.R", "Series resistance at primary side", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 1e-09, QUENMOOR_SOURCE_NETWORK, 563, 9, 563, 75}, /* 63 */
  {"tra2.SNom", "Nominal power of the transformer. 0 means no control", "kVA", "MVA", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 567, 9, 567, 107}, /* 64 */
  {"tra2.UNomA", "Reference voltage at primary side", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 20000.0, QUENMOOR_SOURCE_NETWORK, 560, 9, 560, 76}, /* 65 */
  {"tra2.UNomB", "Reference voltage at secondary side", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 400.0, QUENMOOR_SOURCE_NETWORK, 561, 9, 561, 78}, /* 66 */
  {"tra2.X", "Series reactance at primary side", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 1e-09, QUENMOOR_SOURCE_NETWORK, 564, 9, 564, 77}, /* 67 */
  {"tra2.Y.im", "Imaginary part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1850, 13, 1850, 90}, /* 68 */
  {"tra2.Y.re", "Real part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1849, 13, 1849, 85}, /* 69 */
  {"tra2.Z.im", "Imaginary part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1846, 13, 1846, 85}, /* 70 */
  {"tra2.Z.re", "Real part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_SIUNITS, 1845, 13, 1845, 82}, /* 71 */
  {"tra2.k.im", "Imaginary part of complex number", "", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_COMPLEX, 5, 3, 5, 76}, /* 72 */
  {"tra2.k.re", "Real part of complex number", "", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, QUENMOOR_SOURCE_COMPLEX, 4, 3, 4, 71}, /* 73 */
  {"tra2.theta", "Fixed phase shift", "rad", "deg", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, QUENMOOR_SOURCE_NETWORK, 562, 9, 562, 62}, /* 74 */
};
// clang-format on

static void fillRecord(REAL_VAR_DATA* rec, int vr) {
  // The value reference is the row number in the table, which is why variables and parameters can
  // share this one function. There is no range check: vr must lie in 0 to 74, as it does in both
  // loops of Quenmoor_read_input_fmu. The caller chooses the target, so rec has to belong to the
  // same variable or parameter as vr.
  const QUENMOOR_VAR_RECORD* src = &Quenmoor_varRecords[vr];
  // Ids follow the value reference, so they run on from variables to parameters without overlap:
  // i_im gets 1000, v_re 1033, line1.B 1034 and tra2.theta 1074.
  rec->info.id = 1000 + vr;
  rec->info.name = src->name;
  rec->info.comment = src->comment;
  rec->info.fileInfo.fileName = Quenmoor_sourceFiles[src->source];
  rec->info.fileInfo.lineStart = src->lineStart;
  rec->info.fileInfo.colStart = src->colStart;
  rec->info.fileInfo.lineEnd = src->lineEnd;
  rec->info.fileInfo.colEnd = src->colEnd;
  rec->info.fileInfo.readonly = 0;
  // Only the unit texts are set here; no number is converted. Values in the table are in unit, not
  // in displayUnit: line1.UNom starts at 20000.0 with unit V, which is 20 in its display unit kV.
  rec->unit = src->unit;
  rec->displayUnit = src->displayUnit;
  // Each row carries -DBL_MAX and DBL_MAX, so no finite value falls outside the limits.
  rec->min = src->min;
  rec->max = src->max;
  // Among the parameters the flag is 0 for the real and imaginary parts of Y, Z and k and 1 for
  // the others, such as line1.R. Among the variables it is 1 for just six: i_im, i_re, src.U, both
  // parts of src.terminal.v, and tra1.UA.
  rec->fixed = src->fixed;
  // The flag has to be stored beside the value because the value alone does not show it:
  // line1.terminalB.v.re and line1.terminalB.v.im both have nominal 1.0, but only the first has
  // the flag set. Rows without the flag hold 1.0.
  rec->nominalGiven = src->nominalGiven;
  rec->nominal = src->nominal;
  // Start is 0.0 for all 34 variables. Among the parameters the voltage levels match from row to
  // row: src.UNom and tra1.UNomA have 63000.0, while tra1.UNomB, line1.UNom and tra2.UNomA have
  // 20000.0, so a change to one level concerns its partners too.
  rec->start = src->start;
  /* valueEvaluated stays as allocated; updateBoundParameters sets it. */
}

// Fills the run settings and the description records from constants compiled into the program;
// despite the name no file is read. The caller must pass valid pointers and have room ready for 34
// entries in realVarInfos and 41 in realParamInfos, since nothing is allocated or checked here and
// no status is returned. Values already in the fields it sets are overwritten.
void Quenmoor_read_input_fmu(MODEL_DESCRIPTION* model, SIMULATION_STATE* info) {
  info->startTime = 0.0;
  info->stopTime = 1.0;
  // From 0.0 to 1.0 this step gives 1.0 / 0.002 = 500 intervals. The three numbers are set
  // independently, so changing stopTime alone changes the number of intervals, not their length.
  info->stepSize = 0.002;
  info->tolerance = 1e-6;
  // DASSL is a variable-step solver that controls its steps by an error estimate, which is what
  // makes the tolerance above matter to it.
  info->integrationMethod = "dassl";
  info->resultFormat = "mat";
  // Read as a regular expression, this matches any name, so no variable is filtered out of the
  // results.
  info->resultFilter = ".*";

  // Variables start at value reference 0, so the loop index serves both as target position and as
  // table row.
  for (int i = 0; i < QUENMOOR_NUM_REAL_VARS; ++i) {
    fillRecord(&model->realVarInfos[i], i);
  }
  // Parameters have their own array that starts at 0, while their table rows follow the variables.
  // Index j = 3 thus takes row 34 + 3 = 37, line1.R, and gets id 1037; the last, j = 40, takes row
  // 74. Aliases begin at 75 and have no row, so neither loop touches them.
  for (int j = 0; j < QUENMOOR_NUM_REAL_PARAMS; ++j) {
    fillRecord(&model->realParamInfos[j], QUENMOOR_FIRST_PARAM_VR + j);
  }
}

} /* extern "C" */

/* Variable-record reader of the medium-voltage model: the default
 * experiment and the static record of every real variable and parameter. */
#include <float.h>

#include "models/mediumvoltage/Quenmoor_internal.h"

extern "C" {

const char Quenmoor_sourceDir[] = "/usr/share/corvel/libraries/Daltrex 1.4";

const char* const Quenmoor_sourceFileNames[3] = {
    QUENMOOR_LIBRARY_FILE,
    "/usr/share/corvel/libraries/Corvel 3.2.3/SIunits.cvl",
    "/usr/share/corvel/libraries/Complex 3.2.3.cvl",
};

/* name, comment, unit, display unit, declared in, line:col-line:col, fixed,
 * nominal given, nominal, start */
const QUENMOOR_VAR_ROW Quenmoor_varTable[QUENMOOR_NUM_REAL_VARS + QUENMOOR_NUM_REAL_PARAMS] = {
    /* variables, value references 0-33 */
    {"i_im", "", "A", "A", SOURCE_L, 2982, 9, 2983, 195, 1, 0, 1.0, 0.0},
    {"i_re", "", "A", "A", SOURCE_L, 2980, 9, 2981, 195, 1, 0, 1.0, 0.0},
    {"line1.IA", "Current flowing port A", "A", "A", SOURCE_L, 217, 7, 217, 74, 0, 1, 0.001, 0.0},
    {"line1.IB", "Current flowing port B", "A", "A", SOURCE_L, 219, 7, 219, 74, 0, 1, 0.001, 0.0},
    {"line1.S", "Apparent power flowing port A", "VA", "kVA", SOURCE_L, 221, 7, 221, 82, 0, 0, 1.0, 0.0},
    {"line1.UA", "Voltage at port A", "V", "kV", SOURCE_L, 218, 7, 218, 79, 0, 1, 1000.0, 0.0},
    {"line1.UB", "Voltage at port B", "V", "kV", SOURCE_L, 220, 7, 220, 79, 0, 1, 1000.0, 0.0},
    {"line1.terminalA.i.im", "Imaginary part of complex number", "A", "", SOURCE_S, 1766, 13, 1766, 86, 0, 0, 1.0, 0.0},
    {"line1.terminalA.i.re", "Real part of complex number", "A", "", SOURCE_S, 1765, 13, 1765, 81, 0, 0, 1.0, 0.0},
    {"line1.terminalB.v.im", "Imaginary part of complex number", "V", "", SOURCE_S, 1786, 13, 1786, 81, 0, 0, 1.0, 0.0},
    {"line1.terminalB.v.re", "Real part of complex number", "V", "", SOURCE_S, 1785, 13, 1785, 86, 0, 1, 1.0, 0.0},
    {"src.I", "Current flowing the source", "A", "A", SOURCE_L, 20, 7, 20, 76, 0, 1, 0.001, 0.0},
    {"src.S", "Apparent power flowing the source", "VA", "kVA", SOURCE_L, 22, 7, 22, 84, 0, 0, 1.0, 0.0},
    {"src.U", "Voltage at the source", "V", "kV", SOURCE_L, 21, 7, 21, 81, 1, 1, 1000.0, 0.0},
    {"src.terminal.i.im", "Imaginary part of complex number", "A", "", SOURCE_S, 1766, 13, 1766, 86, 0, 0, 1.0, 0.0},
    {"src.terminal.i.re", "Real part of complex number", "A", "", SOURCE_S, 1765, 13, 1765, 81, 0, 0, 1.0, 0.0},
    {"src.terminal.v.im", "Imaginary part of complex number", "V", "", SOURCE_S, 1786, 13, 1786, 81, 1, 0, 1.0, 0.0},
    {"src.terminal.v.re", "Real part of complex number", "V", "", SOURCE_S, 1785, 13, 1785, 86, 1, 1, 1.0, 0.0},
    {"tra1.IA", "Current flowing port A", "A", "A", SOURCE_L, 568, 9, 568, 76, 0, 1, 0.001, 0.0},
    {"tra1.IB", "Current flowing port B", "A", "A", SOURCE_L, 570, 9, 570, 76, 0, 1, 0.001, 0.0},
    {"tra1.S", "Apparent power flowing port A", "VA", "kVA", SOURCE_L, 572, 9, 572, 84, 0, 0, 1.0, 0.0},
    {"tra1.UA", "Voltage at port A", "V", "kV", SOURCE_L, 569, 9, 569, 81, 1, 1, 1000.0, 0.0},
    {"tra1.UB", "Voltage at port B", "V", "kV", SOURCE_L, 571, 9, 571, 81, 0, 1, 1000.0, 0.0},
    {"tra1.terminalB.v.im", "Imaginary part of complex number", "V", "", SOURCE_S, 1786, 13, 1786, 81, 0, 0, 1.0, 0.0},
    {"tra1.terminalB.v.re", "Real part of complex number", "V", "", SOURCE_S, 1785, 13, 1785, 86, 0, 1, 1.0, 0.0},
    {"tra2.IA", "Current flowing port A", "A", "A", SOURCE_L, 568, 9, 568, 76, 0, 1, 0.001, 0.0},
    {"tra2.IB", "Current flowing port B", "A", "A", SOURCE_L, 570, 9, 570, 76, 0, 1, 0.001, 0.0},
    {"tra2.S", "Apparent power flowing port A", "VA", "kVA", SOURCE_L, 572, 9, 572, 84, 0, 0, 1.0, 0.0},
    {"tra2.UA", "Voltage at port A", "V", "kV", SOURCE_L, 569, 9, 569, 81, 0, 1, 1000.0, 0.0},
    {"tra2.UB", "Voltage at port B", "V", "kV", SOURCE_L, 571, 9, 571, 81, 0, 1, 1000.0, 0.0},
    {"tra2.terminalA.i.im", "Imaginary part of complex number", "A", "", SOURCE_S, 1766, 13, 1766, 86, 0, 0, 1.0, 0.0},
    {"tra2.terminalA.i.re", "Real part of complex number", "A", "", SOURCE_S, 1765, 13, 1765, 81, 0, 0, 1.0, 0.0},
    {"v_im", "", "V", "V", SOURCE_L, 2986, 9, 2987, 127, 0, 0, 1.0, 0.0},
    {"v_re", "", "V", "V", SOURCE_L, 2984, 9, 2985, 123, 0, 1, 1.0, 0.0},
    /* parameters, value references 34-74 */
    {"line1.B", "Shunt susceptance of phase conductor coupling", "S", "S", SOURCE_L, 214, 7, 214, 90, 1, 0, 1.0, 0.0},
    {"line1.G", "Shunt conductance of phase conductor coupling", "S", "S", SOURCE_L, 213, 7, 213, 90, 1, 0, 1.0, 0.0},
    {"line1.Imax", "Maximum admissible current. 0 means no control", "A", "A", SOURCE_L, 216, 7, 216, 90, 1, 1, 0.001, 0.0},
    {"line1.R", "Series resistance of phase conductor", "Ohm", "Ohm", SOURCE_L, 211, 7, 211, 76, 1, 0, 1.0, 0.9},
    {"line1.UNom", "Reference voltage of the line", "V", "kV", SOURCE_L, 210, 7, 210, 69, 1, 1, 1000.0, 20000.0},
    {"line1.X", "Series reactance of phase conductor", "Ohm", "Ohm", SOURCE_L, 212, 7, 212, 78, 1, 0, 1.0, 0.3},
    {"line1.Y.im", "Imaginary part of complex number", "S", "", SOURCE_S, 1850, 13, 1850, 90, 0, 0, 1.0, 0.0},
    {"line1.Y.re", "Real part of complex number", "S", "", SOURCE_S, 1849, 13, 1849, 85, 0, 0, 1.0, 0.0},
    {"line1.Z.im", "Imaginary part of complex number", "Ohm", "", SOURCE_S, 1846, 13, 1846, 85, 0, 0, 1.0, 0.0},
    {"line1.Z.re", "Real part of complex number", "Ohm", "", SOURCE_S, 1845, 13, 1845, 82, 0, 0, 1.0, 0.0},
    {"line1.l", "lineic coefficient", "1", "", SOURCE_L, 215, 7, 215, 59, 1, 0, 1.0, 1.0},
    {"src.UNom", "Reference voltage of the source", "V", "kV", SOURCE_L, 18, 7, 18, 71, 1, 1, 1000.0, 63000.0},
    {"src.theta", "Phase shift of voltage phasor", "rad", "deg", SOURCE_L, 19, 7, 19, 72, 1, 0, 1.0, 0.0},
    {"tra1.B", "Shunt susceptance at primary side", "S", "S", SOURCE_L, 566, 9, 566, 80, 1, 0, 1.0, 0.0},
    {"tra1.G", "Shunt conductance at primary side", "S", "S", SOURCE_L, 565, 9, 565, 80, 1, 0, 1.0, 0.0},
    {"tra1.R", "Series resistance at primary side", "Ohm", "Ohm", SOURCE_L, 563, 9, 563, 75, 1, 0, 1.0, 0.3},
    {"tra1.SNom", "Nominal power of the transformer. 0 means no control", "kVA", "MVA", SOURCE_L, 567, 9, 567, 107, 1, 0, 1.0, 0.0},
    {"tra1.UNomA", "Reference voltage at primary side", "V", "kV", SOURCE_L, 560, 9, 560, 76, 1, 1, 1000.0, 63000.0},
    {"tra1.UNomB", "Reference voltage at secondary side", "V", "kV", SOURCE_L, 561, 9, 561, 78, 1, 1, 1000.0, 20000.0},
    {"tra1.X", "Series reactance at primary side", "Ohm", "Ohm", SOURCE_L, 564, 9, 564, 77, 1, 0, 1.0, 1e-09},
    {"tra1.Y.im", "Imaginary part of complex number", "S", "", SOURCE_S, 1850, 13, 1850, 90, 0, 0, 1.0, 0.0},
    {"tra1.Y.re", "Real part of complex number", "S", "", SOURCE_S, 1849, 13, 1849, 85, 0, 0, 1.0, 0.0},
    {"tra1.Z.im", "Imaginary part of complex number", "Ohm", "", SOURCE_S, 1846, 13, 1846, 85, 0, 0, 1.0, 0.0},
    {"tra1.Z.re", "Real part of complex number", "Ohm", "", SOURCE_S, 1845, 13, 1845, 82, 0, 0, 1.0, 0.0},
    {"tra1.k.im", "Imaginary part of complex number", "", "", SOURCE_C, 5, 3, 5, 76, 0, 0, 1.0, 0.0},
    {"tra1.k.re", "Real part of complex number", "", "", SOURCE_C, 4, 3, 4, 71, 0, 0, 1.0, 0.0},
    {"tra1.theta", "Fixed phase shift", "rad", "deg", SOURCE_L, 562, 9, 562, 62, 1, 0, 1.0, 0.0},
    {"tra2.B", "Shunt susceptance at primary side", "S", "S", SOURCE_L, 566, 9, 566, 80, 1, 0, 1.0, 0.0},
    {"tra2.G", "Shunt conductance at primary side", "S", "S", SOURCE_L, 565, 9, 565, 80, 1, 0, 1.0, 0.0},
    {"tra2.R", "Series resistance at primary side", "Ohm", "Ohm", SOURCE_L, 563, 9, 563, 75, 1, 0, 1.0, 1e-09},
    {"tra2.SNom", "Nominal power of the transformer. 0 means no control", "kVA", "MVA", SOURCE_L, 567, 9, 567, 107, 1, 0, 1.0, 0.0},
    {"tra2.UNomA", "Reference voltage at primary side", "V", "kV", SOURCE_L, 560, 9, 560, 76, 1, 1, 1000.0, 20000.0},
    {"tra2.UNomB", "Reference voltage at secondary side", "V", "kV", SOURCE_L, 561, 9, 561, 78, 1, 1, 1000.0, 400.0},
    {"tra2.X", "Series reactance at primary side", "Ohm", "Ohm", SOURCE_L, 564, 9, 564, 77, 1, 0, 1.0, 1e-09},
    {"tra2.Y.im", "Imaginary part of complex number", "S", "", SOURCE_S, 1850, 13, 1850, 90, 0, 0, 1.0, 0.0},
    {"tra2.Y.re", "Real part of complex number", "S", "", SOURCE_S, 1849, 13, 1849, 85, 0, 0, 1.0, 0.0},
    {"tra2.Z.im", "Imaginary part of complex number", "Ohm", "", SOURCE_S, 1846, 13, 1846, 85, 0, 0, 1.0, 0.0},
    {"tra2.Z.re", "Real part of complex number", "Ohm", "", SOURCE_S, 1845, 13, 1845, 82, 0, 0, 1.0, 0.0},
    {"tra2.k.im", "Imaginary part of complex number", "", "", SOURCE_C, 5, 3, 5, 76, 0, 0, 1.0, 0.0},
    {"tra2.k.re", "Real part of complex number", "", "", SOURCE_C, 4, 3, 4, 71, 0, 0, 1.0, 0.0},
    {"tra2.theta", "Fixed phase shift", "rad", "deg", SOURCE_L, 562, 9, 562, 62, 1, 0, 1.0, 0.0},
};

static void fillRecord(REAL_VAR_DATA* record, int valueReference, const QUENMOOR_VAR_ROW* row) {
  record->info.id = 1000 + valueReference;
  record->info.name = row->name;
  record->info.comment = row->comment;
  record->info.fileInfo.fileName = Quenmoor_sourceFileNames[row->source];
  record->info.fileInfo.lineStart = row->lineStart;
  record->info.fileInfo.colStart = row->colStart;
  record->info.fileInfo.lineEnd = row->lineEnd;
  record->info.fileInfo.colEnd = row->colEnd;
  record->info.fileInfo.readonly = 0;
  record->unit = row->unit;
  record->displayUnit = row->displayUnit;
  record->min = -DBL_MAX;
  record->max = DBL_MAX;
  record->fixed = row->fixed;
  record->nominalGiven = row->nominalGiven;
  record->nominal = row->nominal;
  record->start = row->start;
}

void Quenmoor_read_input_fmu(MODEL_DESCRIPTION* modelData, SIMULATION_STATE* simulationInfo) {
  simulationInfo->startTime = 0.0;
  simulationInfo->stopTime = 1.0;
  simulationInfo->stepSize = 0.002;
  simulationInfo->tolerance = 1e-6;
  simulationInfo->integrationMethod = "dassl";
  simulationInfo->resultFormat = "mat";
  simulationInfo->resultFilter = ".*";

  for (int i = 0; i < QUENMOOR_NUM_REAL_VARS; ++i) {
    fillRecord(&modelData->realVarInfos[i], i, &Quenmoor_varTable[i]);
  }
  for (int j = 0; j < QUENMOOR_NUM_REAL_PARAMS; ++j) {
    fillRecord(&modelData->realParamInfos[j], QUENMOOR_FIRST_PARAM_VR + j,
               &Quenmoor_varTable[QUENMOOR_NUM_REAL_VARS + j]);
  }
}

}  // extern "C"

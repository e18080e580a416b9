/* Variable records of the low-voltage model and its default experiment. */
#include <float.h>

#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

/* Paths of the declaring sources on the generating machine (never opened). */
const char Brackwell_sourceDir[] = "/opt/varnak/libraries/Daltrex";
// A const object at namespace scope has internal linkage in C++ by default, even inside an extern
// "C" block. The extern declaration in the included header is what makes this array visible to
// other sources, so dropping it there would break their link. The path has its own name so that
// element 0 of the list below can point at the same characters, and the two cannot drift apart.
const char Brackwell_networkSourceFile[] = "/opt/varnak/libraries/Daltrex/package.mo";
const char* const Brackwell_sourceFiles[2] = {
    Brackwell_networkSourceFile,
    "/opt/varnak/libraries/Corvel 4.0.0/SIunits.mo",
};

/* name, comment, unit, displayUnit, min, max, fixed, nominalGiven, nominal,
 * start, declaring source, lineStart, colStart, lineEnd, colEnd */
// clang-format off
const BRACKWELL_VAR_RECORD Brackwell_varRecords[BRACKWELL_NUM_REAL_VARS + BRACKWELL_NUM_REAL_PARAMS] = {
  {"i_im", "", "A", "A", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 3036, 9, 3037, 197}, /* 0 */
  {"i_re", "", "A", "A", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 3034, 9, 3035, 197}, /* 1 */
  {"line2.IA", "Current flowing port A", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 217, 7, 217, 74}, /* 2 */
  {"line2.IB", "Current flowing port B", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 219, 7, 219, 74}, /* 3 */
  {"line2.S", "Apparent power flowing port A", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 221, 7, 221, 82}, /* 4 */
  {"line2.UA", "Voltage at port A", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 218, 7, 218, 79}, /* 5 */
  {"line2.UB", "Voltage at port B", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 220, 7, 220, 79}, /* 6 */
  {"line2.terminalA.i.im", "Imaginary part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1766, 13, 1766, 86}, /* 7 */
  {"line2.terminalA.i.re", "Real part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1765, 13, 1765, 81}, /* 8 */
  {"line2.terminalB.i.im", "Imaginary part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1766, 13, 1766, 86}, /* 9 */
  {"line2.terminalB.i.re", "Real part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1765, 13, 1765, 81}, /* 10 */
  {"line2.terminalB.v.im", "Imaginary part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1786, 13, 1786, 81}, /* 11 */
  {"line2.terminalB.v.re", "Real part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 1, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1785, 13, 1785, 86}, /* 12 */
  {"line3.IA", "Current flowing port A", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 217, 7, 217, 74}, /* 13 */
  {"line3.IB", "Current flowing port B", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 219, 7, 219, 74}, /* 14 */
  {"line3.S", "Apparent power flowing port A", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 221, 7, 221, 82}, /* 15 */
  {"line3.UA", "Voltage at port A", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 218, 7, 218, 79}, /* 16 */
  {"line3.UB", "Voltage at port B", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 220, 7, 220, 79}, /* 17 */
  {"line3.terminalA.i.im", "Imaginary part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1766, 13, 1766, 86}, /* 18 */
  {"line3.terminalA.i.re", "Real part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1765, 13, 1765, 81}, /* 19 */
  {"line3.terminalB.i.im", "Imaginary part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1766, 13, 1766, 86}, /* 20 */
  {"line3.terminalB.i.re", "Real part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1765, 13, 1765, 81}, /* 21 */
  {"line4.IA", "Current flowing port A", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 217, 7, 217, 74}, /* 22 */
  {"line4.IB", "Current flowing port B", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 219, 7, 219, 74}, /* 23 */
  {"line4.S", "Apparent power flowing port A", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 221, 7, 221, 82}, /* 24 */
  {"line4.UA", "Voltage at port A", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 218, 7, 218, 79}, /* 25 */
  {"line4.UB", "Voltage at port B", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 220, 7, 220, 79}, /* 26 */
  {"line4.terminalA.i.im", "Imaginary part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1766, 13, 1766, 86}, /* 27 */
  {"line4.terminalA.i.re", "Real part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1765, 13, 1765, 81}, /* 28 */
  {"line4.terminalB.v.im", "Imaginary part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1786, 13, 1786, 81}, /* 29 */
  {"line4.terminalB.v.re", "Real part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 1, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1785, 13, 1785, 86}, /* 30 */
  {"load1.I", "Current flowing the load", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 522, 9, 522, 76}, /* 31 */
  {"load1.S", "Apparent power flowing the load", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 524, 9, 524, 84}, /* 32 */
  {"load1.U", "Voltage at the load", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 523, 9, 523, 81}, /* 33 */
  {"load2.I", "Current flowing the load", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 522, 9, 522, 76}, /* 34 */
  {"load2.S", "Apparent power flowing the load", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 524, 9, 524, 84}, /* 35 */
  {"load2.U", "Voltage at the load", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 523, 9, 523, 81}, /* 36 */
  {"load2.terminal.v.im", "Imaginary part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1786, 13, 1786, 81}, /* 37 */
  {"load2.terminal.v.re", "Real part of complex number", "V", "", -DBL_MAX, DBL_MAX, 0, 1, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1785, 13, 1785, 86}, /* 38 */
  {"load3.I", "Current flowing the load", "A", "A", -DBL_MAX, DBL_MAX, 0, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 522, 9, 522, 76}, /* 39 */
  {"load3.S", "Apparent power flowing the load", "VA", "kVA", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 524, 9, 524, 84}, /* 40 */
  {"load3.U", "Voltage at the load", "V", "kV", -DBL_MAX, DBL_MAX, 0, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 523, 9, 523, 81}, /* 41 */
  {"load3.terminal.i.im", "Imaginary part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1766, 13, 1766, 86}, /* 42 */
  {"load3.terminal.i.re", "Real part of complex number", "A", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1765, 13, 1765, 81}, /* 43 */
  {"v_im", "", "V", "V", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 3032, 9, 3033, 163}, /* 44 */
  {"v_re", "", "V", "V", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 230.0, BRACKWELL_SOURCE_NETWORK, 3030, 9, 3031, 160}, /* 45 */
  {"line2.B", "Shunt susceptance of phase conductor coupling", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 214, 7, 214, 90}, /* 46 */
  {"line2.G", "Shunt conductance of phase conductor coupling", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 213, 7, 213, 90}, /* 47 */
  {"line2.Imax", "Maximum admissible current. 0 means no control", "A", "A", -DBL_MAX, DBL_MAX, 1, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 216, 7, 216, 90}, /* 48 */
  {"line2.R", "Series resistance of phase conductor", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0215787, BRACKWELL_SOURCE_NETWORK, 211, 7, 211, 76}, /* 49 */
  {"line2.UNom", "Reference voltage of the line", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 400.0, BRACKWELL_SOURCE_NETWORK, 210, 7, 210, 69}, /* 50 */
  {"line2.X", "Series reactance of phase conductor", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0265787, BRACKWELL_SOURCE_NETWORK, 212, 7, 212, 78}, /* 51 */
  {"line2.Y.im", "Imaginary part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1850, 13, 1850, 90}, /* 52 */
  {"line2.Y.re", "Real part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1849, 13, 1849, 85}, /* 53 */
  {"line2.Z.im", "Imaginary part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1846, 13, 1846, 85}, /* 54 */
  {"line2.Z.re", "Real part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1845, 13, 1845, 82}, /* 55 */
  {"line2.l", "lineic coefficient", "1", "", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 1.0, BRACKWELL_SOURCE_NETWORK, 215, 7, 215, 59}, /* 56 */
  {"line3.B", "Shunt susceptance of phase conductor coupling", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 214, 7, 214, 90}, /* 57 */
  {"line3.G", "Shunt conductance of phase conductor coupling", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 213, 7, 213, 90}, /* 58 */
  {"line3.Imax", "Maximum admissible current. 0 means no control", "A", "A", -DBL_MAX, DBL_MAX, 1, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 216, 7, 216, 90}, /* 59 */
  {"line3.R", "Series resistance of phase conductor", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0215787, BRACKWELL_SOURCE_NETWORK, 211, 7, 211, 76}, /* 60 */
  {"line3.UNom", "Reference voltage of the line", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 400.0, BRACKWELL_SOURCE_NETWORK, 210, 7, 210, 69}, /* 61 */
  {"line3.X", "Series reactance of phase conductor", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0265787, BRACKWELL_SOURCE_NETWORK, 212, 7, 212, 78}, /* 62 */
  {"line3.Y.im", "Imaginary part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1850, 13, 1850, 90}, /* 63 */
  {"line3.Y.re", "Real part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1849, 13, 1849, 85}, /* 64 */
  {"line3.Z.im", "Imaginary part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1846, 13, 1846, 85}, /* 65 */
  {"line3.Z.re", "Real part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1845, 13, 1845, 82}, /* 66 */
  {"line3.l", "lineic coefficient", "1", "", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 1.0, BRACKWELL_SOURCE_NETWORK, 215, 7, 215, 59}, /* 67 */
  {"line4.B", "Shunt susceptance of phase conductor coupling", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 214, 7, 214, 90}, /* 68 */
  {"line4.G", "Shunt conductance of phase conductor coupling", "S", "S", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 213, 7, 213, 90}, /* 69 */
  {"line4.Imax", "Maximum admissible current. 0 means no control", "A", "A", -DBL_MAX, DBL_MAX, 1, 1, 0.001, 0.0, BRACKWELL_SOURCE_NETWORK, 216, 7, 216, 90}, /* 70 */
  {"line4.R", "Series resistance of phase conductor", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0215787, BRACKWELL_SOURCE_NETWORK, 211, 7, 211, 76}, /* 71 */
  {"line4.UNom", "Reference voltage of the line", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 400.0, BRACKWELL_SOURCE_NETWORK, 210, 7, 210, 69}, /* 72 */
  {"line4.X", "Series reactance of phase conductor", "Ohm", "Ohm", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0265787, BRACKWELL_SOURCE_NETWORK, 212, 7, 212, 78}, /* 73 */
  {"line4.Y.im", "Imaginary part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1850, 13, 1850, 90}, /* 74 */
  {"line4.Y.re", "Real part of complex number", "S", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1849, 13, 1849, 85}, /* 75 */
  {"line4.Z.im", "Imaginary part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1846, 13, 1846, 85}, /* 76 */
  {"line4.Z.re", "Real part of complex number", "Ohm", "", -DBL_MAX, DBL_MAX, 0, 0, 1.0, 0.0, BRACKWELL_SOURCE_SIUNITS, 1845, 13, 1845, 82}, /* 77 */
  {"line4.l", "lineic coefficient", "1", "", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 1.0, BRACKWELL_SOURCE_NETWORK, 215, 7, 215, 59}, /* 78 */
  {"load1.P", "Active power consumed (>0) or provided (<0)", "W", "kW", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 5000.0, BRACKWELL_SOURCE_NETWORK, 108, 7, 108, 84}, /* 79 */
  {"load1.Q", "Reactive power inductive (>0) or capacitive (<0)", "var", "kvar", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 109, 7, 109, 95}, /* 80 */
  {"load1.UNom", "Reference voltage of the load", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 400.0, BRACKWELL_SOURCE_NETWORK, 517, 9, 517, 71}, /* 81 */
  {"load1.highVoltage", "Higher percentage limit for acceptable voltage", "1", "", 1.0, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 519, 9, 519, 141}, /* 82 */
  {"load1.lowVoltage", "Lower percentage limit for acceptable voltage", "1", "", 0.0, 1.0, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 518, 9, 518, 148}, /* 83 */
  {"load1.maxU", "Maximum acceptable value for U", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 521, 9, 521, 93}, /* 84 */
  {"load1.minU", "Minimum acceptable value for U", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 520, 9, 520, 92}, /* 85 */
  {"load2.P", "Active power consumed (>0) or provided (<0)", "W", "kW", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 5000.0, BRACKWELL_SOURCE_NETWORK, 108, 7, 108, 84}, /* 86 */
  {"load2.Q", "Reactive power inductive (>0) or capacitive (<0)", "var", "kvar", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 109, 7, 109, 95}, /* 87 */
  {"load2.UNom", "Reference voltage of the load", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 400.0, BRACKWELL_SOURCE_NETWORK, 517, 9, 517, 71}, /* 88 */
  {"load2.highVoltage", "Higher percentage limit for acceptable voltage", "1", "", 1.0, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 519, 9, 519, 141}, /* 89 */
  {"load2.lowVoltage", "Lower percentage limit for acceptable voltage", "1", "", 0.0, 1.0, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 518, 9, 518, 148}, /* 90 */
  {"load2.maxU", "Maximum acceptable value for U", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 521, 9, 521, 93}, /* 91 */
  {"load2.minU", "Minimum acceptable value for U", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 520, 9, 520, 92}, /* 92 */
  {"load3.P", "Active power consumed (>0) or provided (<0)", "W", "kW", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 5000.0, BRACKWELL_SOURCE_NETWORK, 108, 7, 108, 84}, /* 93 */
  {"load3.Q", "Reactive power inductive (>0) or capacitive (<0)", "var", "kvar", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 109, 7, 109, 95}, /* 94 */
  {"load3.UNom", "Reference voltage of the load", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 400.0, BRACKWELL_SOURCE_NETWORK, 517, 9, 517, 71}, /* 95 */
  {"load3.highVoltage", "Higher percentage limit for acceptable voltage", "1", "", 1.0, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 519, 9, 519, 141}, /* 96 */
  {"load3.lowVoltage", "Lower percentage limit for acceptable voltage", "1", "", 0.0, 1.0, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 518, 9, 518, 148}, /* 97 */
  {"load3.maxU", "Maximum acceptable value for U", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 521, 9, 521, 93}, /* 98 */
  {"load3.minU", "Minimum acceptable value for U", "V", "kV", -DBL_MAX, DBL_MAX, 1, 1, 1000.0, 0.0, BRACKWELL_SOURCE_NETWORK, 520, 9, 520, 92}, /* 99 */
  {"startValues.v_im", "", "", "", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 0.0, BRACKWELL_SOURCE_NETWORK, 3074, 9, 3075, 18}, /* 100 */
  {"startValues.v_re", "", "", "", -DBL_MAX, DBL_MAX, 1, 0, 1.0, 230.0, BRACKWELL_SOURCE_NETWORK, 3072, 9, 3073, 18}, /* 101 */
};
// clang-format on

static void fillRecord(REAL_VAR_DATA* rec, int vr) {
  // The value reference is the table index, with no range check, so callers must stay within 0 to
  // 101. Parameters are addressed by their full reference and not by their position among the
  // parameters: line2.R is 49 here although it is the fourth parameter. A record inserted in the
  // middle of the table shifts every later one, so the enum in the header has to move with it.
  const BRACKWELL_VAR_RECORD* src = &Brackwell_varRecords[vr];
  // Ids are the value reference shifted by 1000, which keeps variables and parameters in one
  // unbroken, duplicate-free range: i_im gets 1000, v_re 1045, line2.B 1046 and startValues.v_re
  // 1101.
  rec->info.id = 1000 + vr;
  // The text comes from string literals in the constant table, which live as long as the program.
  // Nothing is allocated for it here, so there is nothing to release on its account.
  rec->info.name = src->name;
  // This text belongs to the declaration and not to the instance: line2.IA, line3.IA and line4.IA
  // all say "Current flowing port A". Only the name tells such records apart.
  rec->info.comment = src->comment;
  // The record stores a small index instead of a path, and it is resolved here. For line2.Y.re the
  // index is 1, which selects the units file, while line2.R has index 0 and selects the network
  // file.
  rec->info.fileInfo.fileName = Brackwell_sourceFiles[src->source];
  rec->info.fileInfo.lineStart = src->lineStart;
  rec->info.fileInfo.colStart = src->colStart;
  rec->info.fileInfo.lineEnd = src->lineEnd;
  rec->info.fileInfo.colEnd = src->colEnd;
  // This is the one file detail with no column in the table; each variable and parameter gets the
  // same 0.
  rec->info.fileInfo.readonly = 0;
  // The numeric fields assigned below are expressed in this unit and not in the display unit. A
  // load's P has start 5000.0 with unit W, so it means 5000 W, or 5 kW when shown in its display
  // unit.
  rec->unit = src->unit;
  // This is a presentation hint only, and no value is rescaled for it here. Changing kV to V in a
  // record would leave min, max, nominal and start exactly as they are.
  rec->displayUnit = src->displayUnit;
  // The pair -DBL_MAX and DBL_MAX stands for a range with no practical limit. The lower end has to
  // be the negated maximum, because DBL_MIN is the smallest positive normalized double and would
  // exclude zero and all negative values.
  rec->min = src->min;
  // A tighter range appears where the quantity is a ratio: the lowVoltage parameters run from 0.0
  // to 1.0. The limits are only recorded at this point; neither start nor nominal is compared with
  // them.
  rec->max = src->max;
  // Among the variables only v_im and v_re have this flag set. Among the parameters it is clear
  // just for the real and imaginary parts of each line's Y and Z, whose start is a plain 0.0.
  rec->fixed = src->fixed;
  // The flag is needed because the nominal value alone is ambiguous. load2.terminal.v.re has an
  // explicit nominal of 1.0, while load2.terminal.v.im has the same 1.0 merely as the filler used
  // when none was given.
  rec->nominalGiven = src->nominalGiven;
  // The magnitude is given in the base unit: 1000.0 for voltages such as line2.UA, in V, and 0.001
  // for currents such as line2.IA, in A. When a record's nominal is changed, nominalGiven has to
  // be kept consistent with it.
  rec->nominal = src->nominal;
  // For parameters this carries the compiled-in default, for example 0.0215787 Ohm for each line's
  // R and 400.0 V for each UNom. The 230.0 of v_re is repeated in startValues.v_re as a separate
  // literal, so editing one record does not change the other.
  rec->start = src->start;
  /* valueEvaluated stays as allocated; updateBoundParameters sets it. */
}

// Fills the default experiment settings and then both description arrays from the constant table,
// so no input file is read. The arrays behind realVarInfos and realParamInfos must already have
// room for 46 and 56 records, since nothing is allocated or checked here. A second call simply
// writes the same values again, which discards any settings or attributes changed in between.
void Brackwell_read_input_fmu(MODEL_DESCRIPTION* model, SIMULATION_STATE* info) {
  // Start and stop time together with the step size describe one grid: (1.0 - 0.0) / 0.002 gives
  // 500 steps. Changing one of the three alone changes the number of steps, because that number is
  // not stored here.
  info->startTime = 0.0;
  info->stopTime = 1.0;
  info->stepSize = 0.002;
  info->tolerance = 1e-6;
  // The integrator and result format are chosen by name, so a misspelling compiles without
  // complaint. DASSL is a variable-step solver for differential-algebraic equations.
  info->integrationMethod = "dassl";
  info->resultFormat = "mat";
  // Read as a regular expression, this pattern matches every name, so it filters nothing out.
  info->resultFilter = ".*";

  // For variables the array position and the value reference coincide, because their references
  // start at 0. The loop covers 0 (i_im) to 45 (v_re) and stops just before the first parameter.
  for (int i = 0; i < BRACKWELL_NUM_REAL_VARS; ++i) {
    fillRecord(&model->realVarInfos[i], i);
  }
  // The parameters have an array of their own that starts again at 0, although their records
  // follow the variables in the shared table.
  for (int j = 0; j < BRACKWELL_NUM_REAL_PARAMS; ++j) {
    // The offset turns the array position into a value reference: j = 0 reads record 46 (line2.B)
    // and j = 55 reads record 101 (startValues.v_re). Without it the parameter array would be
    // filled with the descriptions of variables. BW_PAR_INFO subtracts the same offset when it
    // looks a parameter up.
    fillRecord(&model->realParamInfos[j], BRACKWELL_FIRST_PARAM_VR + j);
  }
}

} /* extern "C" */

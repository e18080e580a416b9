/* Initial equations of the low-voltage model: the derived line parameters,
 * the three initial loops (systems 20, 44, 68) and every magnitude, power
 * and output of the network once. */
#include "models/lowvoltage/Brackwell_internal.h"

extern "C" {

/* Derived line parameters: Y is half the shunt admittance, Z the series
 * impedance, both scaled by the lineic coefficient l. */

void Brackwell_eqFunction_4(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // With l = 0.5 and G = 0.02 this gives 0.5 * 0.02 * 0.5 = 0.005. The result is stored, not
  // recomputed on use, so a changed l or G takes effect only when this equation runs again.
  BW_PAR(data, BW_line3_Y_re) = (BW_PAR(data, BW_line3_l) * BW_PAR(data, BW_line3_G)) * 0.5;
}

void Brackwell_eqFunction_5(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line3_Y_im) = (BW_PAR(data, BW_line3_l) * BW_PAR(data, BW_line3_B)) * 0.5;
}

void Brackwell_eqFunction_6(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Unlike Y, Z carries no factor 0.5: l = 0.5 and R = 0.4 give 0.2. For finite inputs, l = 0
  // makes all four results of equations 4 to 7 zero.
  BW_PAR(data, BW_line3_Z_re) = BW_PAR(data, BW_line3_l) * BW_PAR(data, BW_line3_R);
}

void Brackwell_eqFunction_7(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line3_Z_im) = BW_PAR(data, BW_line3_l) * BW_PAR(data, BW_line3_X);
}

// Equations 28 to 31 apply the scheme of 4 to 7 to line4. None of the four reads another's result,
// so their order among themselves is free; they only have to precede the readers of Y and Z.
void Brackwell_eqFunction_28(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line4_Y_re) = (BW_PAR(data, BW_line4_l) * BW_PAR(data, BW_line4_G)) * 0.5;
}

void Brackwell_eqFunction_29(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line4_Y_im) = (BW_PAR(data, BW_line4_l) * BW_PAR(data, BW_line4_B)) * 0.5;
}

void Brackwell_eqFunction_30(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line4_Z_re) = BW_PAR(data, BW_line4_l) * BW_PAR(data, BW_line4_R);
}

void Brackwell_eqFunction_31(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line4_Z_im) = BW_PAR(data, BW_line4_l) * BW_PAR(data, BW_line4_X);
}

// Equations 52 to 55 do the same for line2, again from that line's own l, G, B, R and X.
void Brackwell_eqFunction_52(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line2_Y_re) = (BW_PAR(data, BW_line2_l) * BW_PAR(data, BW_line2_G)) * 0.5;
}

void Brackwell_eqFunction_53(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line2_Y_im) = (BW_PAR(data, BW_line2_l) * BW_PAR(data, BW_line2_B)) * 0.5;
}

void Brackwell_eqFunction_54(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line2_Z_re) = BW_PAR(data, BW_line2_l) * BW_PAR(data, BW_line2_R);
}

void Brackwell_eqFunction_55(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  BW_PAR(data, BW_line2_Z_im) = BW_PAR(data, BW_line2_l) * BW_PAR(data, BW_line2_X);
}

// Runs the equations in dependency order, which is not numeric order: 78 to 80 come first, then
// each initial loop directly after the four parameter equations of one line. Keep a line's Y and Z
// ahead of its loop, since on a first run the parameters would otherwise still hold whatever was
// stored before.
int Brackwell_functionInitialEquations_0(SIM_DATA* data, THREAD_DATA* threadData) {
  Brackwell_eqFunction_78(data, threadData);
  Brackwell_eqFunction_79(data, threadData);
  Brackwell_eqFunction_80(data, threadData);
  Brackwell_eqFunction_4(data, threadData);
  Brackwell_eqFunction_5(data, threadData);
  Brackwell_eqFunction_6(data, threadData);
  Brackwell_eqFunction_7(data, threadData);
  // Loop 20 follows the line3 parameters; 96 to 100, 94 and 95 come after it and before the line4
  // group begins.
  Brackwell_eqFunction_20(data, threadData);
  Brackwell_eqFunction_96(data, threadData);
  Brackwell_eqFunction_97(data, threadData);
  Brackwell_eqFunction_98(data, threadData);
  Brackwell_eqFunction_99(data, threadData);
  Brackwell_eqFunction_100(data, threadData);
  Brackwell_eqFunction_94(data, threadData);
  Brackwell_eqFunction_95(data, threadData);
  Brackwell_eqFunction_28(data, threadData);
  Brackwell_eqFunction_29(data, threadData);
  Brackwell_eqFunction_30(data, threadData);
  Brackwell_eqFunction_31(data, threadData);
  // Loop 44 has the line4 parameters ready at this point, and 68 below has those of line2.
  Brackwell_eqFunction_44(data, threadData);
  Brackwell_eqFunction_118(data, threadData);
  Brackwell_eqFunction_120(data, threadData);
  Brackwell_eqFunction_116(data, threadData);
  Brackwell_eqFunction_117(data, threadData);
  Brackwell_eqFunction_119(data, threadData);
  Brackwell_eqFunction_114(data, threadData);
  Brackwell_eqFunction_115(data, threadData);
  Brackwell_eqFunction_52(data, threadData);
  Brackwell_eqFunction_53(data, threadData);
  Brackwell_eqFunction_54(data, threadData);
  Brackwell_eqFunction_55(data, threadData);
  Brackwell_eqFunction_68(data, threadData);
  Brackwell_eqFunction_134(data, threadData);
  Brackwell_eqFunction_135(data, threadData);
  Brackwell_eqFunction_138(data, threadData);
  Brackwell_eqFunction_139(data, threadData);
  Brackwell_eqFunction_140(data, threadData);
  Brackwell_eqFunction_141(data, threadData);
  Brackwell_eqFunction_142(data, threadData);
  Brackwell_eqFunction_136(data, threadData);
  Brackwell_eqFunction_137(data, threadData);
  // The result is a constant 0: it says that the list was run through, not that the loops
  // converged.
  return 0;
}

int Brackwell_functionInitialEquations(SIM_DATA* data, THREAD_DATA* threadData) {
  // The flag is raised only while the equations run and is lowered again before returning, so code
  // reading it can tell this evaluation from others. An equation added to the list above is
  // covered too.
  data->simulationInfo->inDiscreteEval = 1;
  Brackwell_functionInitialEquations_0(data, threadData);
  data->simulationInfo->inDiscreteEval = 0;
  return 0;
}

/* No equation of the model carries the homotopy operator, so there is
 * nothing to solve at homotopy parameter 0. */
int Brackwell_functionInitialEquations_lambda0(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Although no equation runs, the flag is cleared, leaving it in the same state as after the full
  // initialization above.
  data->simulationInfo->inDiscreteEval = 0;
  return 0;
}

int Brackwell_functionRemovedInitialEquations(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)data;
  (void)threadData;
  return 0;
}

} /* extern "C" */

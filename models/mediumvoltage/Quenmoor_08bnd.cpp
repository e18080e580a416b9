/* Bound attributes and bound parameters of the medium-voltage model: the
 * nominal and start values of the three voltages that scale the linear
 * loops, the three evaluated parameters and the source quantities. */
#include "models/mediumvoltage/Quenmoor_internal.h"
#include "util/vnk_error.h"

extern "C" {

/* ---- bound-attribute blocks (current values; plain divisions by the constant) */

static void setNominalFromValue(SIM_DATA* data, int variable) {
  REAL_VAR_DATA* record = &data->model->realVarInfos[variable];
  // The variable's value slot serves as a carrier: blocks 111 to 113 put the bound value there and
  // this line moves it into the nominal attribute. With tra2.UNomB = 400 the nominal of v_re
  // becomes about 230.94.
  record->nominal = QM_VAR(data, variable);
  infoStreamPrint(LOG_INIT_V, 0, "%s(nominal=%g)", record->info.name, record->nominal);
  // Puts the stored start value back, so the borrowed slot does not keep the nominal.
  QM_VAR(data, variable) = record->start;
}

// Sets the start attribute and the variable itself together, so the two agree when the solver
// takes its first guess.
static void setStartFromParameter(SIM_DATA* data, int variable, int parameter) {
  REAL_VAR_DATA* record = &data->model->realVarInfos[variable];
  // A real division, whereas blocks 1 and 2 multiply by QUENMOOR_INV_SQRT3. The two forms can
  // differ in the last bit, so swapping them may change results slightly.
  record->start = QM_PAR(data, parameter) / QUENMOOR_SQRT3;
  QM_VAR(data, variable) = record->start;
  infoStreamPrint(LOG_INIT_V, 0, "updated start value: %s(start=%g)", record->info.name, QM_VAR(data, variable));
}

static void Quenmoor_eqFunction_108(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  setStartFromParameter(data, QM_v_re, QM_tra2_UNomB);
}

static void Quenmoor_eqFunction_109(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  setStartFromParameter(data, QM_line1_terminalB_v_re, QM_line1_UNom);
}

static void Quenmoor_eqFunction_110(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  setStartFromParameter(data, QM_tra1_terminalB_v_re, QM_tra1_UNomB);
}

static void Quenmoor_eqFunction_111(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  // Blocks 111 to 113 write only the variable, not its record; setNominalFromValue picks the value
  // up from there.
  QM_VAR(data, QM_v_re) = QM_PAR(data, QM_tra2_UNomB) / QUENMOOR_SQRT3;
}

static void Quenmoor_eqFunction_112(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_VAR(data, QM_line1_terminalB_v_re) = QM_PAR(data, QM_line1_UNom) / QUENMOOR_SQRT3;
}

static void Quenmoor_eqFunction_113(SIM_DATA* data, THREAD_DATA* threadData) {
  (void)threadData;
  QM_VAR(data, QM_tra1_terminalB_v_re) = QM_PAR(data, QM_tra1_UNomB) / QUENMOOR_SQRT3;
}

int Quenmoor_updateBoundVariableAttributes(SIM_DATA* data, THREAD_DATA* threadData) {
  /* no bound minima or maxima in this model */
  infoStreamPrint(LOG_INIT, 1, "updating min-values");
  // Ends the group opened by the print call above; the stream test keeps opening and closing
  // paired when the stream is off.
  if (useStream[LOG_INIT]) messageClose(LOG_INIT);
  infoStreamPrint(LOG_INIT, 1, "updating max-values");
  if (useStream[LOG_INIT]) messageClose(LOG_INIT);

  // These three must run before the nominal pass, which would otherwise store whatever the
  // variables held.
  Quenmoor_eqFunction_111(data, threadData);
  Quenmoor_eqFunction_112(data, threadData);
  Quenmoor_eqFunction_113(data, threadData);
  infoStreamPrint(LOG_INIT, 1, "updating nominal-values");
  setNominalFromValue(data, QM_v_re);
  setNominalFromValue(data, QM_line1_terminalB_v_re);
  setNominalFromValue(data, QM_tra1_terminalB_v_re);
  if (useStream[LOG_INIT]) messageClose(LOG_INIT);

  infoStreamPrint(LOG_INIT, 1, "updating primary start-values");
  // The start pass overwrites the values restored by the nominal pass, so the variables leave this
  // function at their new start values.
  Quenmoor_eqFunction_108(data, threadData);
  Quenmoor_eqFunction_109(data, threadData);
  Quenmoor_eqFunction_110(data, threadData);
  if (useStream[LOG_INIT]) messageClose(LOG_INIT);
  return 0;
}

/* ---- bound parameters ------------------------------------------------------ */

void Quenmoor_updateBoundParameters_0(SIM_DATA* data, THREAD_DATA* threadData) {
  // Blocks 2 and 1 may swap, but 3 and 4 read both parts of the phasor and have to follow.
  Quenmoor_eqFunction_2(data, threadData);
  Quenmoor_eqFunction_1(data, threadData);
  Quenmoor_eqFunction_3(data, threadData);
  Quenmoor_eqFunction_4(data, threadData);
}

int Quenmoor_updateBoundParameters(SIM_DATA* data, THREAD_DATA* threadData) {
  /* The evaluated values replace whatever the host set. */
  QM_PAR(data, QM_line1_Imax) = 60.0;
  // The flag goes with the fixed value in each of the three pairs; keep both lines together when a
  // parameter is added or removed.
  QM_PAR_INFO(data, QM_line1_Imax).valueEvaluated = 1;
  QM_PAR(data, QM_tra1_SNom) = 100000.0;
  QM_PAR_INFO(data, QM_tra1_SNom).valueEvaluated = 1;
  QM_PAR(data, QM_tra2_SNom) = 250.0;
  QM_PAR_INFO(data, QM_tra2_SNom).valueEvaluated = 1;
  // Refreshes just the source phasor, tra1.UA and src.U. The ratios, admittances and impedances
  // come from blocks 5 to 20 of the initial equations.
  Quenmoor_updateBoundParameters_0(data, threadData);
  return 0;
}

}  // extern "C"

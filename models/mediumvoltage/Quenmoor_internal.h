/* Declarations shared by the generated sources of the medium-voltage model:
 * value-reference names, storage accessors and every generated function
 * that another source of the model (or the unit's glue) calls. */
#ifndef QUENMOOR_INTERNAL_H
#define QUENMOOR_INTERNAL_H

#include <stdint.h>

#include "models/mediumvoltage/Quenmoor_model.h"
#include "simulation/simulation_data.h"
#include "util/thread_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Counts of the model description. */
#define QUENMOOR_NUM_REAL_VARS 34
/* 34 variables and 41 parameters make the 75 rows of Quenmoor_varRecords. That array has an
   explicit bound, so a missing row still compiles and leaves a zeroed record at the end, while an
   extra one is rejected. A change here also moves QUENMOOR_FIRST_ALIAS_VR and the numbers in
   QUENMOOR_VR, which are plain literals. */
#define QUENMOOR_NUM_REAL_PARAMS 41
#define QUENMOOR_NUM_REAL_ALIAS 26
#define QUENMOOR_NUM_LINEAR_SYSTEMS 4
/* First value reference of the parameters, of the aliases. */
#define QUENMOOR_FIRST_PARAM_VR 34
/* Equals 34 + 41, one past QM_tra2_theta at 74. It is a literal, not a sum, so it does not follow
   when a count changes. Twenty-six aliases numbered on from here end at 100. */
#define QUENMOOR_FIRST_ALIAS_VR 75

/* Value references of the variables (0-33) and parameters (34-74). */
enum QUENMOOR_VR {
  /* Each variable's number is at once its index into realValues, its row in Quenmoor_varRecords
     and its index into realVarInfos, so enum, table and storage have to change together. Within
     variables and within parameters the names follow byte order, capitals before small letters,
     which puts im before re in each pair. Quenmoor_magnitude takes re first, so a pair cannot be
     passed on in index order. */
  QM_i_im = 0,
  QM_i_re = 1,
  QM_line1_IA = 2,
  QM_line1_IB = 3,
  QM_line1_S = 4,
  QM_line1_UA = 5,
  QM_line1_UB = 6,
  /* Dots of the record names turn into underscores: this is line1.terminalA.i.im. Of the line's
     terminals only the current at A and the voltage at B have a number in this enum. */
  QM_line1_terminalA_i_im = 7,
  QM_line1_terminalA_i_re = 8,
  QM_line1_terminalB_v_im = 9,
  QM_line1_terminalB_v_re = 10,
  QM_src_I = 11,
  QM_src_S = 12,
  QM_src_U = 13,
  /* For the source both current and voltage of its terminal have numbers; tra1 below has only the
     voltage at B, and tra2 only the current at A. */
  QM_src_terminal_i_im = 14,
  QM_src_terminal_i_re = 15,
  QM_src_terminal_v_im = 16,
  QM_src_terminal_v_re = 17,
  QM_tra1_IA = 18,
  QM_tra1_IB = 19,
  QM_tra1_S = 20,
  QM_tra1_UA = 21,
  QM_tra1_UB = 22,
  QM_tra1_terminalB_v_im = 23,
  QM_tra1_terminalB_v_re = 24,
  QM_tra2_IA = 25,
  QM_tra2_IB = 26,
  QM_tra2_S = 27,
  QM_tra2_UA = 28,
  QM_tra2_UB = 29,
  QM_tra2_terminalA_i_im = 30,
  QM_tra2_terminalA_i_re = 31,
  QM_v_im = 32,
  QM_v_re = 33,
  /* First parameter, equal to QUENMOOR_FIRST_PARAM_VR. From here on the numbers belong to QM_PAR
     and QM_PAR_INFO, whose arrays start at 0, so this one is element 0 there. Used with QM_VAR it
     would index beyond the 34 variables. */
  QM_line1_B = 34,
  QM_line1_G = 35,
  QM_line1_Imax = 36,
  QM_line1_R = 37,
  QM_line1_UNom = 38,
  QM_line1_X = 39,
  QM_line1_Y_im = 40,
  QM_line1_Y_re = 41,
  QM_line1_Z_im = 42,
  QM_line1_Z_re = 43,
  QM_line1_l = 44,
  QM_src_UNom = 45,
  QM_src_theta = 46,
  QM_tra1_B = 47,
  QM_tra1_G = 48,
  QM_tra1_R = 49,
  QM_tra1_SNom = 50,
  QM_tra1_UNomA = 51,
  QM_tra1_UNomB = 52,
  QM_tra1_X = 53,
  QM_tra1_Y_im = 54,
  QM_tra1_Y_re = 55,
  QM_tra1_Z_im = 56,
  QM_tra1_Z_re = 57,
  QM_tra1_k_im = 58,
  QM_tra1_k_re = 59,
  QM_tra1_theta = 60,
  QM_tra2_B = 61,
  QM_tra2_G = 62,
  QM_tra2_R = 63,
  QM_tra2_SNom = 64,
  QM_tra2_UNomA = 65,
  QM_tra2_UNomB = 66,
  QM_tra2_X = 67,
  QM_tra2_Y_im = 68,
  QM_tra2_Y_re = 69,
  QM_tra2_Z_im = 70,
  QM_tra2_Z_re = 71,
  QM_tra2_k_im = 72,
  QM_tra2_k_re = 73,
  QM_tra2_theta = 74,
};

/* Compiled-in description of one real variable or parameter. */
typedef struct QUENMOOR_VAR_RECORD {
  /* Rows are initialised by position, so the order of the members is part of the table's format.
     Swapping min and max, or nominal and start, would still compile, since the types agree, and
     would silently give rows wrong values. A new member at the end leaves existing rows valid,
     with zero in it. */
  const char* name;
  const char* comment;
  const char* unit;
  const char* displayUnit;
  double min;
  double max;
  uint8_t fixed;
  uint8_t nominalGiven;
  double nominal;
  double start;
  int32_t source; /* QUENMOOR_SOURCE_* */
  int32_t lineStart;
  int32_t colStart;
  int32_t lineEnd;
  int32_t colEnd;
} QUENMOOR_VAR_RECORD;

/* Positions in Quenmoor_sourceFiles, used unchecked by fillRecord; a new source needs an entry
   there and a larger bound in both its declaration and its definition. */
#define QUENMOOR_SOURCE_NETWORK 0
#define QUENMOOR_SOURCE_SIUNITS 1
#define QUENMOOR_SOURCE_COMPLEX 2

/* Variables first, then parameters, in value-reference order. */
extern const QUENMOOR_VAR_RECORD Quenmoor_varRecords[QUENMOOR_NUM_REAL_VARS + QUENMOOR_NUM_REAL_PARAMS];
extern const char* const Quenmoor_sourceFiles[3];
extern const char Quenmoor_networkSourceFile[];
extern const char Quenmoor_sourceDir[];

/* Storage of a variable (current time point) and of a parameter. */
#define QM_VAR(data, vr) ((data)->timePoints[0]->realValues[(vr)])
/* Subtracts 34 because parameter storage has its own zero: QM_line1_R, 37, reads element 3.
   Nothing checks vr, and a variable's number such as QM_v_re, 33, would give index -1. Like QM_VAR
   it names the storage itself, so it can stand on the left of an assignment. */
#define QM_PAR(data, vr) ((data)->simulationInfo->paramRealValues[(vr)-QUENMOOR_FIRST_PARAM_VR])
#define QM_VAR_INFO(data, vr) ((data)->model->realVarInfos[(vr)])
/* Uses the same offset as QM_PAR, so with one vr the two macros speak of the same parameter. */
#define QM_PAR_INFO(data, vr) ((data)->model->realParamInfos[(vr)-QUENMOOR_FIRST_PARAM_VR])
#define QM_TIME(data) ((data)->timePoints[0]->time)

/* The two literals every magnitude and the source phasor use; never
 * computed at run time so results match to the last bit. */
#define QUENMOOR_SQRT3 1.732050807568877
/* Kept as a literal of its own because dividing by QUENMOOR_SQRT3 and multiplying by this can
   differ in the last bit. For scale, 63000 times this is about 36373.07. */
#define QUENMOOR_INV_SQRT3 0.5773502691896258

/* ---- shared block families ------------------------------------------- */

/* Magnitude block: sqrt(re^2 + im^2) with the NaN check of the family;
 * raises the block's model error (format with %g) when the argument is NaN. */
double Quenmoor_magnitude(SIM_DATA* data, THREAD_DATA* threadData, double re, double im, int eqIndex,
                          const char* modelError);

/* Guarded quotient a / b of block eqIndex with divisor text divisorText. */
double Quenmoor_guardedDivision(SIM_DATA* data, THREAD_DATA* threadData, double a, double b, const char* divisorText,
                                int eqIndex);

/* Ratio-assertion block: numerator / denominator must stay below 1.0. */
void Quenmoor_ratioAssertion(SIM_DATA* data, THREAD_DATA* threadData, int eqIndex, double numerator, double denominator,
                             const char* divisorText, const char* conditionFormat, const char* errorMessage);

/* ---- equation blocks -------------------------------------------------- */

/* Initial system (initial equations, bound parameters). */
void Quenmoor_eqFunction_1(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_2(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_3(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_4(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_5(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_6(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_7(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_8(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_9(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_10(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_11(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_12(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_13(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_14(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_15(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_16(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_17(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_18(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_19(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_20(SIM_DATA* data, THREAD_DATA* threadData);
/* Block numbers are equation indices, not a count, so gaps are normal: 37, which falls between 20
   and this one, is a loop solve declared below. */
void Quenmoor_eqFunction_43(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_61(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_62(SIM_DATA* data, THREAD_DATA* threadData);

/* Loop-solve blocks of the four linear systems. */
void Quenmoor_eqFunction_37(SIM_DATA* data, THREAD_DATA* threadData);
/* The index ties the pieces of a loop together: eqFunction_52, residualFunc52 and
   initializeStaticLSData52 carry the same number. Signatures within each family are alike, so the
   compiler does not notice a mixed-up number. */
void Quenmoor_eqFunction_52(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_80(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_98(SIM_DATA* data, THREAD_DATA* threadData);

/* Simulation system. */
void Quenmoor_eqFunction_63(SIM_DATA* data, THREAD_DATA* threadData);
/* The group holds 23 blocks: 63, 81 to 93 and 99 to 107. The loop solves 80 and 98, whose numbers
   fall in its gaps, bring the total to the 25 given for Quenmoor_simulationBlocks. A new block has
   to enter that sequence too; declaring it here does not make it run. */
void Quenmoor_eqFunction_81(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_82(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_83(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_84(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_85(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_86(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_87(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_88(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_89(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_90(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_91(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_92(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_93(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_99(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_100(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_101(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_102(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_103(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_104(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_105(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_106(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_eqFunction_107(SIM_DATA* data, THREAD_DATA* threadData);

/* The 25 simulation blocks in evaluation order (functionDAE, functionAlgebraics). */
void Quenmoor_simulationBlocks(SIM_DATA* data, THREAD_DATA* threadData);

/* ---- entry-point table members ---------------------------------------- */

void Quenmoor_callExternalObjectDestructors(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_initialLinearSystem(int32_t nLinearSystems, EQ_SYSTEM_LINEAR* linearSystems);
void Quenmoor_initializeStateSets(int32_t nStateSets, STATE_SET* statesets, SIM_DATA* data);
/* Returns -1 for every call and leaves daeModeData untouched, so a caller must not read it as
   filled. */
int Quenmoor_initializeDAEmodeData(SIM_DATA* data, DAE_RESIDUAL_DATA* daeModeData);
int Quenmoor_functionODE(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_functionAlgebraics(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_functionDAE(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_functionLocalKnownVars(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_input_function(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_input_function_init(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_input_function_updateStartValues(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_data_function(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_output_function(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_setc_function(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_function_storeDelayed(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_updateBoundVariableAttributes(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_functionInitialEquations(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_functionInitialEquations_0(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_functionInitialEquations_lambda0(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_functionRemovedInitialEquations(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_updateBoundParameters(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_updateBoundParameters_0(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_checkForAsserts(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_function_ZeroCrossingsEquations(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_function_ZeroCrossings(SIM_DATA* data, THREAD_DATA* threadData, double* gout);
int Quenmoor_function_updateRelations(SIM_DATA* data, THREAD_DATA* threadData, int evalforZeroCross);
const char* Quenmoor_zeroCrossingDescription(int i, int** out_EquationIndexes);
const char* Quenmoor_relationDescription(int i);
void Quenmoor_function_initSample(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_initialAnalyticJacobianA(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian);
int Quenmoor_initialAnalyticJacobianB(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian);
int Quenmoor_initialAnalyticJacobianC(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian);
int Quenmoor_initialAnalyticJacobianD(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian);
int Quenmoor_initialAnalyticJacobianF(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian);
/* Five Jacobians, A to D and F, have one initialiser and one column function each. The column
   functions share one signature, so using the wrong letter still compiles. */
int Quenmoor_functionJacA_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                 JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacB_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                 JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacC_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                 JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacD_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                 JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacF_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                 JACOBIAN_DATA* parentJacobian);
const char* Quenmoor_linear_model_frame(void);
const char* Quenmoor_linear_model_datarecovery_frame(void);
/* This and the next four end in throwStreamPrint, so they write neither res nor index and give no
   result to rely on. */
int Quenmoor_mayer(SIM_DATA* data, double** res, short* index);
int Quenmoor_lagrange(SIM_DATA* data, double** res, short* index);
int Quenmoor_pickUpBoundsForInputsInOptimization(SIM_DATA* data, double** res, short* index);
int Quenmoor_setInputData(SIM_DATA* data, double** res, short* index);
int Quenmoor_getTimeGrid(SIM_DATA* data, double** res, short* index);
int Quenmoor_symbolicInlineSystem(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_function_initSynchronous(SIM_DATA* data, THREAD_DATA* threadData);
void Quenmoor_function_updateSynchronous(SIM_DATA* data, THREAD_DATA* threadData, int64_t base_idx);
void Quenmoor_function_equationsSynchronous(SIM_DATA* data, THREAD_DATA* threadData, int64_t base_idx);
void Quenmoor_function_savePreSynchronous(SIM_DATA* data, THREAD_DATA* threadData);
int Quenmoor_inputNames(SIM_DATA* data, char** names);
int Quenmoor_dataReconciliationInputNames(SIM_DATA* data, char** names);
void Quenmoor_read_input_fmu(MODEL_DESCRIPTION* modelData, SIMULATION_STATE* simulationInfo);

/* ---- analytic Jacobians of the linear loops --------------------------- */

int Quenmoor_initialAnalyticJacobianLSJac8(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian);
/* The suffixes 8 to 11 are a different series from the equation indices 37, 52, 80 and 98 of the
   loops, so neither can be put in place of the other. */
int Quenmoor_initialAnalyticJacobianLSJac9(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian);
int Quenmoor_initialAnalyticJacobianLSJac10(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian);
int Quenmoor_initialAnalyticJacobianLSJac11(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian);
int Quenmoor_functionJacLSJac8_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                      JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacLSJac9_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                      JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacLSJac10_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                       JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacLSJac11_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                       JACOBIAN_DATA* parentJacobian);
/* Has the same signature as the column function of its Jacobian, so the compiler accepts either
   where the other is meant. */
int Quenmoor_functionJacLSJac8_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                            JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacLSJac9_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                            JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacLSJac10_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                             JACOBIAN_DATA* parentJacobian);
int Quenmoor_functionJacLSJac11_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jacobian,
                                             JACOBIAN_DATA* parentJacobian);

/* ---- the loops themselves (named by equation index, no model prefix) -- */

struct RESIDUAL_USERDATA;
/* C linkage and no model prefix make these names global to the program: a second model with a loop
   37 linked beside this one would define the same symbol. Through these pointers res is open to
   writing, while xloc and iflag are const. The forward declaration above suffices because userData
   is passed by pointer. */
void residualFunc37(struct RESIDUAL_USERDATA* userData, const double* xloc, double* res, const int* iflag);
void residualFunc52(struct RESIDUAL_USERDATA* userData, const double* xloc, double* res, const int* iflag);
void residualFunc80(struct RESIDUAL_USERDATA* userData, const double* xloc, double* res, const int* iflag);
void residualFunc98(struct RESIDUAL_USERDATA* userData, const double* xloc, double* res, const int* iflag);
void initializeStaticLSData37(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_LINEAR* linearSystem);
void initializeStaticLSData52(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_LINEAR* linearSystem);
void initializeStaticLSData80(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_LINEAR* linearSystem);
void initializeStaticLSData98(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_LINEAR* linearSystem);

/* The unknowns of each loop in the order the system uses them, and its
 * sparsity pattern (shared by the system record and its Jacobian). */
typedef struct QUENMOOR_LOOP_TABLE {
  int32_t eqIndex;
  /* Cannot exceed 8, the length of unknowns, colCounts and colColor; a smaller loop leaves the
     tail of those arrays unused. */
  int32_t size;
  int32_t unknowns[8]; /* value references u0 .. u(size-1) */
  /* Bounded by the 36 places of rowIndex, fewer than the 64 of a full 8 by 8 matrix; a denser loop
     would need a larger array. */
  uint32_t numNonZeros;
  /* In Jacobian colouring, columns of one colour have no row in common, so a single evaluation can
     serve all of them and the number of colours replaces the number of columns as the cost. */
  uint32_t numColors;
  /* Has one place per column, 8 in all, where a list of column starts would need 9. A column's
     start in rowIndex is the sum of the counts before it: counts 2 and 3 for columns 0 and 1 put
     column 2 at place 5. */
  uint32_t colCounts[8];
  uint32_t rowIndex[36];
  uint32_t colColor[8];
} QUENMOOR_LOOP_TABLE;
/* The array index runs from 0 to 3 and is not the equation index, which each record holds in
   eqIndex. */
extern const QUENMOOR_LOOP_TABLE Quenmoor_loops[QUENMOOR_NUM_LINEAR_SYSTEMS];

#ifdef __cplusplus
}
#endif

#endif

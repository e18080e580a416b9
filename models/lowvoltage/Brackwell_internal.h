/* Declarations shared by the generated sources of the low-voltage model:
 * value-reference names, storage accessors and every generated function
 * that another source of the model (or the unit's glue) calls. */
#ifndef BRACKWELL_INTERNAL_H
#define BRACKWELL_INTERNAL_H

#include <stdint.h>

#include "models/lowvoltage/Brackwell_model.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSystem.h"
#include "util/thread_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Counts of the model description. */
#define BRACKWELL_NUM_REAL_VARS 46
/* Together with the variable count this sizes the record table: 46 + 56 = 102. If the counts grow
   without new initializers, the compiler zero-fills the remaining records, leaving null names; too
   many initializers are a compile error. */
#define BRACKWELL_NUM_REAL_PARAMS 56
#define BRACKWELL_NUM_REAL_ALIAS 28
#define BRACKWELL_NUM_EQUATIONS 179
#define BRACKWELL_NUM_FUNCTIONS 5
/* This also sizes Brackwell_loops, so it has to agree with the loop numbers declared further down:
   20, 44, 68, 93, 113 and 133. */
#define BRACKWELL_NUM_NONLINEAR_SYSTEMS 6
/* The total matches the declarations below: five for A, B, C, D and F, plus six for the loops,
   numbered 2 to 7. */
#define BRACKWELL_NUM_JACOBIANS 11
/* First value reference of the parameters, of the aliases. */
#define BRACKWELL_FIRST_PARAM_VR 46
/* This is the first reference after the parameters, 46 + 56 = 102. It is written as a literal, so
   it must be adjusted by hand whenever one of those counts changes. */
#define BRACKWELL_FIRST_ALIAS_VR 102

/* Value references of the variables (0-45) and parameters (46-101). */
enum BRACKWELL_VR {
  /* Each enumerator must equal the position of its record in Brackwell_varRecords, and dots in the
     record name become underscores. Imaginary parts come before real parts throughout, so a pair
     must not be read as real first. */
  BW_i_im = 0,
  BW_i_re = 1,
  BW_line2_IA = 2,
  BW_line2_IB = 3,
  BW_line2_S = 4,
  BW_line2_UA = 5,
  BW_line2_UB = 6,
  BW_line2_terminalA_i_im = 7,
  BW_line2_terminalA_i_re = 8,
  BW_line2_terminalB_i_im = 9,
  BW_line2_terminalB_i_re = 10,
  BW_line2_terminalB_v_im = 11,
  BW_line2_terminalB_v_re = 12,
  /* Variable blocks are not evenly spaced. line2 starts at 2, line3 at 13 and line4 at 22, because
     the lines list different terminal quantities: line3 has no terminal B voltage and line4 no
     terminal B current. Address them by name and not by a computed stride. */
  BW_line3_IA = 13,
  BW_line3_IB = 14,
  BW_line3_S = 15,
  BW_line3_UA = 16,
  BW_line3_UB = 17,
  BW_line3_terminalA_i_im = 18,
  BW_line3_terminalA_i_re = 19,
  BW_line3_terminalB_i_im = 20,
  BW_line3_terminalB_i_re = 21,
  BW_line4_IA = 22,
  BW_line4_IB = 23,
  BW_line4_S = 24,
  BW_line4_UA = 25,
  BW_line4_UB = 26,
  BW_line4_terminalA_i_im = 27,
  BW_line4_terminalA_i_re = 28,
  BW_line4_terminalB_v_im = 29,
  BW_line4_terminalB_v_re = 30,
  BW_load1_I = 31,
  BW_load1_S = 32,
  BW_load1_U = 33,
  BW_load2_I = 34,
  BW_load2_S = 35,
  BW_load2_U = 36,
  BW_load2_terminal_v_im = 37,
  BW_load2_terminal_v_re = 38,
  BW_load3_I = 39,
  BW_load3_S = 40,
  BW_load3_U = 41,
  BW_load3_terminal_i_im = 42,
  BW_load3_terminal_i_re = 43,
  BW_v_im = 44,
  BW_v_re = 45,
  /* Parameters begin here, so from this point on BW_PAR applies instead of BW_VAR. Each line has
     the same eleven parameters in the same order, which gives R the references 49, 60 and 71. */
  BW_line2_B = 46,
  BW_line2_G = 47,
  BW_line2_Imax = 48,
  BW_line2_R = 49,
  BW_line2_UNom = 50,
  BW_line2_X = 51,
  BW_line2_Y_im = 52,
  BW_line2_Y_re = 53,
  BW_line2_Z_im = 54,
  BW_line2_Z_re = 55,
  BW_line2_l = 56,
  BW_line3_B = 57,
  BW_line3_G = 58,
  BW_line3_Imax = 59,
  BW_line3_R = 60,
  BW_line3_UNom = 61,
  BW_line3_X = 62,
  BW_line3_Y_im = 63,
  BW_line3_Y_re = 64,
  BW_line3_Z_im = 65,
  BW_line3_Z_re = 66,
  BW_line3_l = 67,
  BW_line4_B = 68,
  BW_line4_G = 69,
  BW_line4_Imax = 70,
  BW_line4_R = 71,
  BW_line4_UNom = 72,
  BW_line4_X = 73,
  BW_line4_Y_im = 74,
  BW_line4_Y_re = 75,
  BW_line4_Z_im = 76,
  BW_line4_Z_re = 77,
  BW_line4_l = 78,
  /* The loads repeat a block of seven parameters, so P is found at 79, 86 and 93. */
  BW_load1_P = 79,
  BW_load1_Q = 80,
  BW_load1_UNom = 81,
  BW_load1_highVoltage = 82,
  BW_load1_lowVoltage = 83,
  BW_load1_maxU = 84,
  BW_load1_minU = 85,
  BW_load2_P = 86,
  BW_load2_Q = 87,
  BW_load2_UNom = 88,
  BW_load2_highVoltage = 89,
  BW_load2_lowVoltage = 90,
  BW_load2_maxU = 91,
  BW_load2_minU = 92,
  BW_load3_P = 93,
  BW_load3_Q = 94,
  BW_load3_UNom = 95,
  BW_load3_highVoltage = 96,
  BW_load3_lowVoltage = 97,
  BW_load3_maxU = 98,
  BW_load3_minU = 99,
  /* These are parameters separate from the variables BW_v_im (44) and BW_v_re (45); writing one
     does not write the other. */
  BW_startValues_v_im = 100,
  BW_startValues_v_re = 101,
};

/* Storage of a variable (current time point) and of a parameter. */
#define BW_VAR(data, vr) ((data)->timePoints[0]->realValues[(vr)])
/* The offset is removed because parameter storage starts at 0: BW_line2_R is 49 and lands on index
   3. Passing a variable reference gives a negative index, such as 45 - 46 = -1 for BW_v_re, and no
   check catches it. The expansion is an lvalue, so it can be assigned to as well as read. */
#define BW_PAR(data, vr) ((data)->simulationInfo->paramRealValues[(vr)-BRACKWELL_FIRST_PARAM_VR])
#define BW_VAR_INFO(data, vr) ((data)->model->realVarInfos[(vr)])
/* It uses the same shift as BW_PAR, so one reference reaches both the value and the description of
   a parameter. */
#define BW_PAR_INFO(data, vr) ((data)->model->realParamInfos[(vr)-BRACKWELL_FIRST_PARAM_VR])
/* The time is taken from the same time point as BW_VAR, so the two belong together. */
#define BW_TIME(data) ((data)->timePoints[0]->time)

/* Line-to-line factor of the network equations: a literal, one unit in the
 * last place below the double nearest to the square root of 3. */
#define BW_SQRT3 1.732050807568877

/* Compiled-in description of one real variable or parameter. */
typedef struct BRACKWELL_VAR_RECORD {
  /* The table initializes this struct by position, so the field order is part of its format.
     Swapping two neighbours of the same type, such as min and max or unit and displayUnit, would
     still compile and silently exchange their contents. */
  const char* name;
  const char* comment;
  const char* unit;
  const char* displayUnit;
  double min;
  double max;
  /* Used as a 0 or 1 flag, like nominalGiven. */
  uint8_t fixed;
  uint8_t nominalGiven;
  double nominal;
  double start;
  int32_t source; /* BRACKWELL_SOURCE_* */
  /* The positions count within the file selected by source and describe the declaration, so
     several instances can share them. */
  int32_t lineStart;
  int32_t colStart;
  int32_t lineEnd;
  int32_t colEnd;
} BRACKWELL_VAR_RECORD;

/* These two values are indexes into Brackwell_sourceFiles and must follow its element order. */
#define BRACKWELL_SOURCE_NETWORK 0
#define BRACKWELL_SOURCE_SIUNITS 1

/* Variables first, then parameters, in value-reference order. */
extern const BRACKWELL_VAR_RECORD Brackwell_varRecords[BRACKWELL_NUM_REAL_VARS + BRACKWELL_NUM_REAL_PARAMS];
extern const char* const Brackwell_sourceFiles[2];
/* The size is left open here, so sources that see only this declaration cannot apply sizeof to the
   array; they have to treat it as a terminated string. */
extern const char Brackwell_networkSourceFile[];
extern const char Brackwell_sourceDir[];

/* ---- entry-point table members (Brackwell.cpp and the numbered files) ---- */
void Brackwell_callExternalObjectDestructors(SIM_DATA* data, THREAD_DATA* threadData);
/* With C linkage the parameter types are not part of the symbol name. A definition or caller
   compiled against a different signature may therefore link without an error, so every source that
   defines or calls these functions should include this header. */
void Brackwell_initialNonLinearSystem(int32_t n, EQ_SYSTEM_NONLINEAR* systems);
void Brackwell_initializeStateSets(int32_t n, STATE_SET* sets, SIM_DATA* data);
int Brackwell_initializeDAEmodeData(SIM_DATA* data, DAE_RESIDUAL_DATA* daeData);
int Brackwell_functionODE(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_functionAlgebraics(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_functionDAE(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_functionLocalKnownVars(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_input_function(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_input_function_init(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_input_function_updateStartValues(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_data_function(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_output_function(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_setc_function(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_function_storeDelayed(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_updateBoundVariableAttributes(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_functionInitialEquations(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_functionInitialEquations_0(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_functionInitialEquations_lambda0(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_functionRemovedInitialEquations(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_updateBoundParameters(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_updateBoundParameters_0(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_checkForAsserts(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_function_ZeroCrossingsEquations(SIM_DATA* data, THREAD_DATA* threadData);
/* Unlike its neighbours, this function is handed a separate output array of doubles, which the
   caller has to provide. */
int Brackwell_function_ZeroCrossings(SIM_DATA* data, THREAD_DATA* threadData, double* gout);
int Brackwell_function_updateRelations(SIM_DATA* data, THREAD_DATA* threadData, int evaluateZeroCrossings);
/* There are two results: the text is returned, and a pointer to equation indexes is handed back
   through the second argument. */
const char* Brackwell_zeroCrossingDescription(int i, int** out_EquationIndexes);
const char* Brackwell_relationDescription(int i);
void Brackwell_function_initSample(SIM_DATA* data, THREAD_DATA* threadData);
/* The letters go from D to F; there is no E. Each letter has an initializer here and a column
   function below. */
int Brackwell_initialAnalyticJacobianA(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac);
int Brackwell_initialAnalyticJacobianB(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac);
int Brackwell_initialAnalyticJacobianC(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac);
int Brackwell_initialAnalyticJacobianD(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac);
int Brackwell_initialAnalyticJacobianF(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac);
int Brackwell_functionJacA_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac);
int Brackwell_functionJacB_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac);
int Brackwell_functionJacC_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac);
int Brackwell_functionJacD_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac);
int Brackwell_functionJacF_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,
                                  JACOBIAN_DATA* parentJac);
/* The explicit void matters when this header is compiled as C, where empty parentheses
   traditionally leave the parameters unchecked. */
const char* Brackwell_linear_model_frame(void);
const char* Brackwell_linear_model_datarecovery_frame(void);
/* This function and the four after it have identical signatures, so the compiler cannot notice if
   two of them are exchanged in a function table. */
int Brackwell_mayer(SIM_DATA* data, double** res, short* index);
int Brackwell_lagrange(SIM_DATA* data, double** res, short* index);
int Brackwell_pickUpBoundsForInputsInOptimization(SIM_DATA* data, double** res, short* index);
int Brackwell_setInputData(SIM_DATA* data, double** res, short* index);
int Brackwell_getTimeGrid(SIM_DATA* data, double** res, short* index);
int Brackwell_symbolicInlineSystem(SIM_DATA* data, THREAD_DATA* threadData);
/* The four synchronous functions return void and so cannot report a status, unlike most entry
   points above. Two of them also take the partition to work on. */
void Brackwell_function_initSynchronous(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_function_updateSynchronous(SIM_DATA* data, THREAD_DATA* threadData, int64_t partition);
void Brackwell_function_equationsSynchronous(SIM_DATA* data, THREAD_DATA* threadData, int64_t partition);
void Brackwell_function_savePreSynchronous(SIM_DATA* data, THREAD_DATA* threadData);
int Brackwell_inputNames(SIM_DATA* data, char** names);
int Brackwell_dataReconciliationInputNames(SIM_DATA* data, char** names);
/* It takes the description and the settings directly instead of SIM_DATA, so it needs no
   simulation data, only description arrays that are already allocated. */
void Brackwell_read_input_fmu(MODEL_DESCRIPTION* model, SIMULATION_STATE* info);

/* ---- equation blocks shared between the simulation and the initial
 * equations (Brackwell.cpp) ---- */
void Brackwell_eqFunction_78(SIM_DATA* data, THREAD_DATA* threadData);
/* These blocks return nothing; their effect lies in what they write through data. Since the
   simulation and the initial equations share them, a change to one affects both phases. */
void Brackwell_eqFunction_79(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_80(SIM_DATA* data, THREAD_DATA* threadData);
/* The numbering jumps from 80 to 94 and later skips 113 and 133. The numbers are identifiers, not
   a count, and 93, 113 and 133 are declared below as loop-solve blocks. */
void Brackwell_eqFunction_94(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_95(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_96(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_97(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_98(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_99(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_100(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_114(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_115(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_116(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_117(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_118(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_119(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_120(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_134(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_135(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_136(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_137(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_138(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_139(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_140(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_141(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_142(SIM_DATA* data, THREAD_DATA* threadData);

/* The 38 simulation blocks in evaluation order (Brackwell.cpp). */
void Brackwell_evaluateSimulationBlocks(SIM_DATA* data, THREAD_DATA* threadData);

/* ---- the six nonlinear loops (Brackwell_02nls.cpp) ---- */
#define BRACKWELL_LOOP_DECLS(N)                                                                       \
  void residualFunc##N(RESIDUAL_USERDATA* userData, const double* x, double* res, const int* flag);   \
  void initializeStaticDataNLS##N(SIM_DATA* data, THREAD_DATA* threadData, EQ_SYSTEM_NONLINEAR* sys); \
  void initializeSparsePatternNLS##N(EQ_SYSTEM_NONLINEAR* sys);                                       \
  void getIterationVarsNLS##N(SIM_DATA* data, double* out);
/* Each use pastes the number into four function names, for example residualFunc20 and
   getIterationVarsNLS20. The macro supplies its own final semicolon. These names carry no model
   prefix, so they must be unique in the linked binary. */
BRACKWELL_LOOP_DECLS(20)
BRACKWELL_LOOP_DECLS(44)
BRACKWELL_LOOP_DECLS(68)
BRACKWELL_LOOP_DECLS(93)
BRACKWELL_LOOP_DECLS(113)
BRACKWELL_LOOP_DECLS(133)
#undef BRACKWELL_LOOP_DECLS

/* Loop-solve blocks, one per system record. */
void Brackwell_eqFunction_20(SIM_DATA* data, THREAD_DATA* threadData);
/* The number is the same one used for the loop's residual function, here residualFunc44. */
void Brackwell_eqFunction_44(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_68(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_93(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_113(SIM_DATA* data, THREAD_DATA* threadData);
void Brackwell_eqFunction_133(SIM_DATA* data, THREAD_DATA* threadData);

/* The unknowns of each loop in the order the system uses them, and its
 * sparsity pattern (shared by the system record and its Jacobian). */
typedef struct BRACKWELL_LOOP_TABLE {
  /* This ties the table entry to its equation number, whereas the entry's position in
     Brackwell_loops is the k taken by the pattern functions. */
  int32_t eqIndex;
  /* Readers must stop at this count. In a loop with fewer than six unknowns, entries left out of
     the initializer become 0, and 0 is also the valid reference BW_i_im. */
  int32_t size;
  int32_t unknowns[6]; /* value references u0 .. u5 */
  uint32_t numNonZeros;
  uint32_t numColors;
  uint32_t colCounts[6];
  /* The capacity is 22 entries, while a full 6 by 6 matrix would need 36. A denser loop requires a
     larger array here. */
  uint32_t rowIndex[22];
  /* In the usual colouring scheme, columns of one colour share no row, so they can be evaluated
     together and a Jacobian takes numColors passes instead of one per column. */
  uint32_t colColor[6];
} BRACKWELL_LOOP_TABLE;
extern const BRACKWELL_LOOP_TABLE Brackwell_loops[BRACKWELL_NUM_NONLINEAR_SYSTEMS];
/* Allocates a pattern filled from loop k's table; null when memory ran out. */
SPARSITY_PATTERN* Brackwell_newLoopPattern(int k);
/* Refills an existing pattern (same sizes) from loop k's table. */
void Brackwell_fillLoopPattern(int k, SPARSITY_PATTERN* pattern);

/* ---- analytic Jacobians of the loops (Brackwell_12jac.cpp) ---- */
#define BRACKWELL_JAC_DECLS(J)                                                                                   \
  int Brackwell_initialAnalyticJacobianNLSJac##J(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac);   \
  int Brackwell_functionJacNLSJac##J##_column(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac,       \
                                              JACOBIAN_DATA* parentJac);                                         \
  int Brackwell_functionJacNLSJac##J##_constantEqns(SIM_DATA* data, THREAD_DATA* threadData, JACOBIAN_DATA* jac, \
                                                    JACOBIAN_DATA* parentJac);
/* The argument is a Jacobian number, not an equation number, so 2 to 7 must not be confused with
   20 to 133. Each use declares three functions, for example Brackwell_functionJacNLSJac2_column. */
BRACKWELL_JAC_DECLS(2)
BRACKWELL_JAC_DECLS(3)
BRACKWELL_JAC_DECLS(4)
BRACKWELL_JAC_DECLS(5)
BRACKWELL_JAC_DECLS(6)
BRACKWELL_JAC_DECLS(7)
#undef BRACKWELL_JAC_DECLS

#ifdef __cplusplus
}
#endif

#endif

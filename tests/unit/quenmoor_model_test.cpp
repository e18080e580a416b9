// Internals of the generated medium-voltage model: the analytic Jacobians of
// its four linear loops against their residuals and sparsity patterns, the
// registration of the loop records, and the guarded division.
#include "models/mediumvoltage/Quenmoor_internal.h"
#include "models/mediumvoltage/division.h"
#include "simulation/model_help.h"
#include "simulation/simulation_info_json.h"
#include "solvers/linearSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "util/vnk_init.h"

namespace {

// A simulation data with the model's arrays and records, nothing else.
struct ModelData {
  // Backing store for points[p].realValues. The structures below point into one another and into
  // these vectors, so an object is used where it was built and the vectors are not resized
  // afterwards.
  std::vector<double> values[3];
  TIME_POINT_DATA points[3] = {};
  TIME_POINT_DATA* pointers[3] = {};
  std::vector<double> params;
  std::vector<REAL_VAR_DATA> varInfos, paramInfos;
  MODEL_DESCRIPTION model = {};
  SIMULATION_STATE state = {};
  SIM_DATA data = {};

  ModelData() {
    for (int p = 0; p < 3; ++p) {
      values[p].assign(QUENMOOR_NUM_REAL_VARS, 0.0);
      points[p].realValues = values[p].data();
      pointers[p] = &points[p];
    }
    params.assign(QUENMOOR_NUM_REAL_PARAMS, 0.0);
    varInfos.resize(QUENMOOR_NUM_REAL_VARS);
    paramInfos.resize(QUENMOOR_NUM_REAL_PARAMS);
    model.realVarInfos = varInfos.data();
    model.realParamInfos = paramInfos.data();
    state.paramRealValues = params.data();
    data.timePoints = pointers;
    data.model = &model;
    data.simulationInfo = &state;
    // Runs last because it gets only the model and the state and reaches the info records through
    // the pointers set above.
    Quenmoor_read_input_fmu(&model, &state);
  }
};

struct LoopCase {
  const char* name;
  int n;
  lsResidualFn residual;
  lsJacobianInitFn init;
  lsJacobianColumnFn column;
  // Column j owns the entries from colStart[j] up to, but not including, colStart[j + 1], so there
  // are n + 1 numbers and the last is the count of non-zeros. In LS37 column 3 runs from 15 to 17,
  // two entries, and 36 of the 64 places are in the pattern.
  std::vector<uint32_t> colStart;
  uint32_t numColors;
};

// The order is that of the registered linear systems, 37, 52, 80 and 98; the test of the stated
// inputs pairs the two lists by index. The 2 by 2 loops have full columns that share both rows,
// hence two colours for two columns.
std::vector<LoopCase> loops() {
  return {{"LS37",
           8,
           residualFunc37,
           Quenmoor_initialAnalyticJacobianLSJac8,
           Quenmoor_functionJacLSJac8_column,
           {0, 5, 10, 15, 17, 23, 28, 30, 36},
           6},
          {"LS52",
           2,
           residualFunc52,
           Quenmoor_initialAnalyticJacobianLSJac9,
           Quenmoor_functionJacLSJac9_column,
           {0, 2, 4},
           2},
          {"LS80",
           8,
           residualFunc80,
           Quenmoor_initialAnalyticJacobianLSJac10,
           Quenmoor_functionJacLSJac10_column,
           {0, 5, 10, 15, 17, 22, 24, 30, 36},
           6},
          {"LS98",
           2,
           residualFunc98,
           Quenmoor_initialAnalyticJacobianLSJac11,
           Quenmoor_functionJacLSJac11_column,
           {0, 2, 4},
           2}};
}

// Every loop is linear, so column j of its Jacobian is the change of the
// residual along unknown j; the pattern holds exactly the entries that can
// be non-zero, and columns of one colour share no row.
TEST(QuenmoorLoops, JacobianColumnsMatchResidualsOnTheirPattern) {
  // The fixed seed makes each run repeat the same numbers. The range leaves out zero, so no
  // pattern entry vanishes merely because a parameter or variable is zero.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(0.5, 2.0);
  for (int trial = 0; trial < 3; ++trial) {
    ModelData m;
    for (double& p : m.params) p = value(random);
    for (double& v : m.values[0]) v = value(random);
    RESIDUAL_USERDATA user = {&m.data, nullptr};

    for (const LoopCase& loop : loops()) {
      SCOPED_TRACE(loop.name);
      const int n = loop.n;
      JACOBIAN_DATA jac = {};
      // Sets up the seed, the result and the sparsity pattern used below; freeAnalyticJacobian
      // releases them at the end of each loop case, so every trial starts with a new Jacobian.
      ASSERT_EQ(loop.init(&m.data, nullptr, &jac), 0);
      ASSERT_EQ(jac.numCols, (uint32_t)n);
      ASSERT_EQ(jac.numRows, (uint32_t)n);
      ASSERT_NE(jac.sparsity, nullptr);
      const SPARSITY_PATTERN* sp = jac.sparsity;
      EXPECT_EQ(std::vector<uint32_t>(sp->colStart, sp->colStart + n + 1), loop.colStart);
      EXPECT_EQ(sp->numNonZeros, loop.colStart[n]);
      EXPECT_EQ(sp->numColors, loop.numColors);
      EXPECT_EQ(jac.constantPartFn, nullptr);

      std::vector<double> x(n), r0(n), r1(n);
      for (double& xi : x) xi = value(random);
      loop.residual(&user, x.data(), r0.data(), nullptr);
      for (int j = 0; j < n; ++j) {
        std::vector<double> xj = x;
        // A step of exactly 1 needs no division afterwards: a residual 3*x0 + 2*x1 grows by 2 when
        // x1 grows by 1, which is the entry of column 1. A large step does no harm because the
        // loop is linear.
        xj[j] += 1.0;
        loop.residual(&user, xj.data(), r1.data(), nullptr);
        // The seed selects the columns that are summed into the result. Without clearing it, the 1
        // from the previous j would add that column to this one.
        std::fill(jac.seed, jac.seed + n, 0.0);
        jac.seed[j] = 1.0;
        ASSERT_EQ(loop.column(&m.data, nullptr, &jac, nullptr), 0);
        std::set<uint32_t> rows(sp->rowIndex + sp->colStart[j], sp->rowIndex + sp->colStart[j + 1]);
        for (int i = 0; i < n; ++i) {
          double difference = r1[i] - r0[i];
          // The tolerance is absolute near zero and relative for large values: a difference of 0
          // allows 1e-9, one of 999 allows 1e-6. It covers the rounding from subtracting two
          // residuals.
          EXPECT_NEAR(jac.result[i], difference, 1e-9 * (1.0 + std::fabs(difference)))
              << "row " << i << " column " << j;
          // These comparisons with zero are exact because they look at the Jacobian's own result
          // and not at the rounded difference. A missing pattern entry and a superfluous one both
          // fail.
          if (rows.count((uint32_t)i))
            EXPECT_NE(jac.result[i], 0.0) << "pattern entry (" << i << ", " << j << ") is zero";
          else
            EXPECT_EQ(jac.result[i], 0.0) << "entry (" << i << ", " << j << ") outside the pattern";
        }
      }
      // Columns of one colour can be evaluated together with a single seed, and each result row is
      // then credited to the one column that owns it. For LS37 this means six evaluations in place
      // of eight; a shared row would mix two columns.
      for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
          if (sp->colColor[a] != sp->colColor[b]) continue;
          for (uint32_t k = sp->colStart[a]; k < sp->colStart[a + 1]; ++k)
            for (uint32_t l = sp->colStart[b]; l < sp->colStart[b + 1]; ++l)
              EXPECT_NE(sp->rowIndex[k], sp->rowIndex[l]) << "columns " << a << " and " << b << " share a row";
        }
      freeAnalyticJacobian(&jac);
    }
  }
}

// A solution of the simulation loop is also one of the initial loop: the
// two orders hold the same equations.
TEST(QuenmoorLoops, InitialAndSimulationOrdersHoldTheSameEquations) {
  ModelData m;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  for (double& p : m.params) p = value(random);
  for (double& v : m.values[0]) v = value(random);
  RESIDUAL_USERDATA user = {&m.data, nullptr};
  double x80[8], r80[8], x37[8], r37[8];
  for (int k = 0; k < 8; ++k) x80[k] = value(random);
  // Must run before x37 is filled: the unknowns of loop 37 are read back from the model variables
  // as this call leaves them, so both residuals describe the same point.
  residualFunc80(&user, x80, r80, nullptr);
  for (int k = 0; k < 8; ++k) x37[k] = QM_VAR(&m.data, Quenmoor_loops[0].unknowns[k]);
  residualFunc37(&user, x37, r37, nullptr);
  // The two loops list their equations in different orders, so the values are compared as
  // multisets, with duplicates counted and no tolerance.
  std::multiset<double> a(r80, r80 + 8), b(r37, r37 + 8);
  EXPECT_EQ(a, b);
  // The two small loops take the same unknowns in opposite order, so the values are swapped, while
  // their residual rows stand in the same order and are compared directly.
  double x52[2] = {1.25, -0.5}, r52[2], x98[2] = {-0.5, 1.25}, r98[2];
  residualFunc52(&user, x52, r52, nullptr);
  residualFunc98(&user, x98, r98, nullptr);
  EXPECT_EQ(r52[0], r98[0]);
  EXPECT_EQ(r52[1], r98[1]);
}

// What each loop states its Jacobian reads is all it reads: any other model
// value or parameter changed leaves every column as it was, to the bit; a
// stated one is read. (The matrix is assembled again only when a stated
// value changes.)
TEST(QuenmoorLoops, StatedMatrixInputsAreAllTheJacobiansRead) {
  ModelData m;
  // Every parameter and variable gets its own non-zero value, 0.25, 0.375 and so on here and 1.5,
  // 2.0 and so on below, all exact in binary.
  for (size_t i = 0; i < m.params.size(); ++i) m.params[i] = 0.25 + 0.125 * (double)i;
  for (size_t i = 0; i < m.values[0].size(); ++i) m.values[0][i] = 1.5 + 0.5 * (double)i;
  EQ_SYSTEM_LINEAR systems[4] = {};
  Quenmoor_initialLinearSystem(4, systems);
  const std::vector<LoopCase> cases = loops();
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(cases[r].name);
    const LoopCase& c = cases[r];
    ASSERT_NE(systems[r].matrixInputsFn, nullptr);
    JACOBIAN_DATA jac = {};
    ASSERT_EQ(c.init(&m.data, nullptr, &jac), 0);
    // Builds the whole matrix one unit seed at a time and stores it column after column, so entry
    // (i, j) lies at j * n + i.
    auto columns = [&] {
      std::vector<double> out((size_t)(c.n * c.n));
      for (int j = 0; j < c.n; ++j) {
        for (int i = 0; i < c.n; ++i) jac.seed[i] = i == j ? 1.0 : 0.0;
        c.column(&m.data, nullptr, &jac, nullptr);
        for (int i = 0; i < c.n; ++i) out[(size_t)(j * c.n + i)] = jac.result[i];
      }
      return out;
    };
    // Collects the values the loop declares as its matrix inputs; numMatrixInputs sizes the buffer
    // that matrixInputsFn fills.
    auto stated = [&] {
      std::vector<double> out((size_t)systems[r].numMatrixInputs);
      systems[r].matrixInputsFn(&m.data, out.data());
      return out;
    };
    const std::vector<double> before = columns();
    const std::vector<double> statedBefore = stated();
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<double>& values = pass == 0 ? m.params : m.values[0];
      for (size_t i = 0; i < values.size(); ++i) {
        const double saved = values[i];
        // Gives a different number for any saved value except -2, and all starting values are
        // positive: 0.25 becomes 1.375.
        values[i] = saved * 1.5 + 1.0;
        const bool read = columns() != before;
        const bool isStated = stated() != statedBefore;
        // Put back before the check, so the next index is again the only value that differs from
        // the baseline.
        values[i] = saved;
        // Fails both ways: for an input the Jacobian reads but does not state, which would leave
        // an old matrix in use, and for one stated but never read.
        EXPECT_EQ(read, isStated) << (pass == 0 ? "parameter " : "variable ") << i;
      }
    }
    freeAnalyticJacobian(&jac);
  }
}

TEST(QuenmoorLoops, RegistrationFillsTheFourRecords) {
  EQ_SYSTEM_LINEAR systems[4];
  // Zeroed first, so any field the registration leaves alone reads as 0 or null and not as stack
  // garbage.
  std::memset(systems, 0, sizeof systems);
  Quenmoor_initialLinearSystem(4, systems);
  const long eqIndex[4] = {37, 52, 80, 98}, size[4] = {8, 2, 8, 2};
  const lsResidualFn residuals[4] = {residualFunc37, residualFunc52, residualFunc80, residualFunc98};
  const lsSetMatrixFn statics[4] = {initializeStaticLSData37, initializeStaticLSData52, initializeStaticLSData80,
                                    initializeStaticLSData98};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(systems[r].eqIndex, eqIndex[r]);
    EXPECT_EQ(systems[r].size, size[r]);
    EXPECT_EQ(systems[r].jacIndex, r);
    EXPECT_EQ(systems[r].assemblyMode, 1);
    EXPECT_EQ(systems[r].nonZeroElements, 0);
    EXPECT_EQ(systems[r].residualFn, residuals[r]);
    EXPECT_EQ(systems[r].staticDataFn, statics[r]);
    EXPECT_NE(systems[r].jacColumnFn, nullptr);
    EXPECT_NE(systems[r].jacInitFn, nullptr);
    // The records offer no direct setters for the matrix or the right side; they carry a residual
    // function and a Jacobian column function instead.
    EXPECT_EQ(systems[r].setAFn, nullptr);
    EXPECT_EQ(systems[r].setBFn, nullptr);
    EXPECT_EQ(systems[r].strictTearingFn, nullptr);
  }
}

// Runs the guarded division with a recovery point; 1 when it threw.
int guardedDivisionCatching(SIM_DATA* data, THREAD_DATA* td, double a, double b, double* q) {
  // The buffer belongs to this stack frame, so qrl_jumper is cleared on both ways out; a later
  // throw would otherwise jump into a frame that has ended.
  jmp_buf recovery;
  td->qrl_jumper = &recovery;
  td->globalJumpBuffer = nullptr;
  // setjmp returns 0 on the direct call and non-zero when a throw comes back here. In the second
  // case q is left unwritten.
  if (setjmp(recovery) != 0) {
    td->qrl_jumper = nullptr;
    return 1;
  }
  *q = Quenmoor_guardedDivision(data, td, a, b, "tra2.UNomA", 9);
  td->qrl_jumper = nullptr;
  return 0;
}

TEST(QuenmoorDivision, GuardedDivisionCases) {
  struct Case {
    const char* what;
    double a, b;
    bool initialPhase, noThrow;
    bool throws;
    double q;             // when it does not throw (NaN: expect NaN)
    const char* message;  // start of the kept error text when it throws
  };
  const double inf = INFINITY, nan = NAN;
  // Only 0/0 in the initial phase is turned into 0; 1/-0.0 throws even there. With noThrow set the
  // quotient is returned as it is: 1/0 gives infinity, and 1e308/1e-308 would be about 1e616,
  // beyond the range of a double, so it is infinite too.
  const Case cases[] = {
      {"plain quotient", 1.0, 4.0, false, false, false, 0.25, ""},
      {"0/0 in the initial phase", 0.0, 0.0, true, false, false, 0.0, ""},
      {"0/0 in the initial phase, flag set", 0.0, 0.0, true, true, false, 0.0, ""},
      {"zero divisor", 1.0, 0.0, false, false, true, 0.0,
       "division by zero at time 0, (a=1) / (b=0), where divisor b expression is: tra2.UNomA"},
      {"negative zero divisor", 1.0, -0.0, true, false, true, 0.0, "division by zero at time 0"},
      {"0/0 outside the initial phase", 0.0, 0.0, false, false, true, 0.0, "division by zero at time 0"},
      {"zero divisor, flag set", 1.0, 0.0, false, true, false, inf, ""},
      {"NaN divisor", 1.0, nan, false, false, true, 0.0,
       "division leads to inf or nan at time 0, (a=1) / (b=nan), where divisor b is: tra2.UNomA"},
      {"overflow, flag set", 1e308, 1e-308, false, true, false, inf, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelData m;
    m.state.initialPhase = c.initialPhase;
    m.state.divisionGuard = c.noThrow;
    THREAD_DATA td;
    std::memset(&td, 0, sizeof td);
    // No case expects -1, so a quotient that was never written cannot pass for a result.
    double q = -1.0;
    int thrown = guardedDivisionCatching(&m.data, &td, c.a, c.b, &q);
    ASSERT_EQ(thrown != 0, c.throws);
    if (c.throws) {
      // rfind with position 0 matches only at the start of the text, so a case may give just the
      // beginning of the message.
      EXPECT_EQ(std::string(td.lastErrorMessage).rfind(c.message, 0), 0u) << td.lastErrorMessage;
    } else if (std::isnan(c.q)) {
      EXPECT_TRUE(std::isnan(q));
    } else {
      EXPECT_EQ(q, c.q);
    }
  }
}

TEST(QuenmoorDivision, ValidNumberAndNanPassThrough) {
  EXPECT_EQ(valid_number(1.0), 1);
  EXPECT_EQ(valid_number(-0.0), 1);
  EXPECT_EQ(valid_number(INFINITY), 0);
  EXPECT_EQ(valid_number(-INFINITY), 0);
  EXPECT_EQ(valid_number(NAN), 0);
  THREAD_DATA td;
  std::memset(&td, 0, sizeof td);
  // Infinity comes back unchanged although valid_number rejects it. td has no recovery point here,
  // so neither call may throw.
  EXPECT_EQ(isnan_error(&td, INFINITY, "x / y", "file", 1), INFINITY);
  EXPECT_EQ(isnan_error(&td, 2.5, "x / y", "file", 1), 2.5);
}

// The default records: ids, starts, and the bound nominal/start of the three
// voltages after the attribute update.
TEST(QuenmoorRecords, ReaderAndBoundAttributes) {
  ModelData m;
  for (int i = 0; i < QUENMOOR_NUM_REAL_VARS; ++i) {
    EXPECT_EQ(m.varInfos[i].info.id, 1000 + i);
    EXPECT_EQ(m.varInfos[i].start, 0.0) << m.varInfos[i].info.name;
    EXPECT_NE(m.varInfos[i].info.comment, nullptr);
    EXPECT_NE(m.varInfos[i].unit, nullptr);
    EXPECT_NE(m.varInfos[i].displayUnit, nullptr);
  }
  for (int j = 0; j < QUENMOOR_NUM_REAL_PARAMS; ++j) EXPECT_EQ(m.paramInfos[j].info.id, 1034 + j);
  // The QM_ constants number variables and parameters in one sequence, so the first parameter's
  // number is subtracted to get an index into paramInfos.
  EXPECT_STREQ(m.paramInfos[QM_src_UNom - QUENMOOR_FIRST_PARAM_VR].info.name, "src.UNom");
  EXPECT_EQ(m.paramInfos[QM_src_UNom - QUENMOOR_FIRST_PARAM_VR].start, 63000.0);
  EXPECT_EQ(m.paramInfos[QM_tra2_UNomB - QUENMOOR_FIRST_PARAM_VR].start, 400.0);
  EXPECT_EQ(m.paramInfos[QM_line1_R - QUENMOOR_FIRST_PARAM_VR].start, 0.9);
  EXPECT_EQ(m.paramInfos[QM_tra1_X - QUENMOOR_FIRST_PARAM_VR].start, 1e-09);
  EXPECT_STREQ(m.state.integrationMethod, "dassl");

  // The bound attributes are computed from parameter values, so the starts are copied in before
  // the update. The expected 230.94010767585036 is 400, the start of tra2.UNomB, divided by the
  // square root of 3.
  for (int j = 0; j < QUENMOOR_NUM_REAL_PARAMS; ++j) m.params[j] = m.paramInfos[j].start;
  Quenmoor_updateBoundVariableAttributes(&m.data, nullptr);
  for (int v : {QM_v_re}) {
    EXPECT_EQ(m.varInfos[v].nominal, 230.94010767585036);
    EXPECT_EQ(m.varInfos[v].start, 230.94010767585036);
    EXPECT_EQ(QM_VAR(&m.data, v), 230.94010767585036);
  }
  for (int v : {QM_line1_terminalB_v_re, QM_tra1_terminalB_v_re}) {
    EXPECT_EQ(m.varInfos[v].nominal, 11547.005383792517);
    EXPECT_EQ(m.varInfos[v].start, 11547.005383792517);
  }
}

// Reads the unit's model-information file with a recovery point; 1 when the
// reader threw.
int readModelInfo(MODEL_INFO* mi, THREAD_DATA* td) {
  // The current thread data is saved and put back at the end, because td belongs to the caller and
  // must not stay current after it is gone.
  THREAD_DATA* previous = qrl_get_thread_data();
  qrl_set_thread_data(td);
  jmp_buf recovery;
  td->qrl_jumper = &recovery;
  // Both jump pointers lead to the same recovery point, so an error raised through either of them
  // ends up here.
  td->simulationJumpBuffer = &recovery;
  int threw = 0;
  if (setjmp(recovery) == 0) {
    modelInfoInit(mi);
  } else {
    threw = 1;
  }
  td->qrl_jumper = nullptr;
  td->simulationJumpBuffer = nullptr;
  qrl_set_thread_data(previous);
  return threw;
}

// The solvers name a loop's unknowns from the model-information file: each
// loop's entry lists them in the loop's own order.
TEST(QuenmoorModelInfo, LoopEntriesNameTheirUnknownsInSystemOrder) {
  // The path starts from this source file's location as the compiler recorded it and climbs two
  // directories to reach models; the access check stops with the path in the message if the file
  // cannot be read.
  std::string here = __FILE__;
  std::string path = here.substr(0, here.rfind('/')) + "/../../models/mediumvoltage/resources/Quenmoor_info.json";
  ASSERT_EQ(access(path.c_str(), R_OK), 0) << path;
  ModelData m;
  MODEL_INFO mi{};
  mi.jsonPath = strdup(path.c_str());
  // The counts are set before the reader runs. The entries read below go up to equation 98 and so
  // lie within the 121.
  mi.numEquations = 121;
  mi.numFunctions = 5;
  THREAD_DATA td;
  std::memset(&td, 0, sizeof td);
  ASSERT_EQ(readModelInfo(&mi, &td), 0) << td.lastErrorMessage;
  struct Loop {
    int eqIndex;
    const int* unknowns;
    int n;
  };
  for (const Loop& loop : {Loop{37, Quenmoor_loops[0].unknowns, 8}, Loop{52, Quenmoor_loops[1].unknowns, 2},
                           Loop{80, Quenmoor_loops[2].unknowns, 8}, Loop{98, Quenmoor_loops[3].unknowns, 2}}) {
    // equationInfo is indexed by the equation number itself, not by the loop's position, which the
    // next check confirms.
    const EQUATION_ENTRY& e = mi.equationInfo[loop.eqIndex];
    EXPECT_EQ(e.eqIndex, loop.eqIndex);
    ASSERT_EQ(e.numDefines, loop.n) << "loop " << loop.eqIndex;
    for (int k = 0; k < loop.n; ++k)
      EXPECT_STREQ(e.defines[k], m.varInfos[loop.unknowns[k]].info.name) << "loop " << loop.eqIndex << " unknown " << k;
  }
  for (int k = 0; k < 5; ++k) EXPECT_NE(mi.functionNames[k].name, nullptr);
  modelInfoDeinit(&mi);
}

// Runs fn with a current thread data and a recovery point; the kept error
// text, or "" when nothing was thrown.
template <typename Fn>
std::string thrownText(Fn fn) {
  // Static storage keeps the text of the previous call, so it is cleared each time; the message is
  // copied into a string before returning.
  static THREAD_DATA td;
  std::memset(&td, 0, sizeof td);
  THREAD_DATA* previous = qrl_get_thread_data();
  qrl_set_thread_data(&td);
  jmp_buf recovery;
  td.qrl_jumper = &recovery;
  td.simulationJumpBuffer = &recovery;
  int threw = 0;
  if (setjmp(recovery) == 0) {
    fn();
  } else {
    threw = 1;
  }
  qrl_set_thread_data(previous);
  return threw ? std::string(td.lastErrorMessage) : std::string();
}

// Asks for three systems where the model has four loops, which provokes the mismatch error.
void registerThreeSystems() {
  static EQ_SYSTEM_LINEAR systems[3];
  Quenmoor_initialLinearSystem(3, systems);
}
// The expected error concerns only the partition number, so this call and the next pass null for
// the data.
void updateSynchronous7() { Quenmoor_function_updateSynchronous(nullptr, nullptr, 7); }
void equationsSynchronous3() { Quenmoor_function_equationsSynchronous(nullptr, nullptr, 3); }
void mayer() { Quenmoor_mayer(nullptr, nullptr, nullptr); }
// Takes the current thread data, which thrownText has just set, so the error finds a recovery
// point.
void setupWithoutData() { Quenmoor_setupDataStruc(nullptr, qrl_get_thread_data()); }

TEST(QuenmoorHooks, FixedHooksAndTheirErrors) {
  EXPECT_EQ(thrownText(registerThreeSystems), "Internal Error: indexlinearSystem mismatch!");
  EXPECT_EQ(thrownText(updateSynchronous7), "Internal Error: unknown base partition 7");
  EXPECT_EQ(thrownText(equationsSynchronous3), "Internal Error: unknown sub partition 3");
  EXPECT_EQ(thrownText(mayer),
            "The model was not compiled with -g=Optivar and the corresponding goal function. The optimization "
            "solver cannot be used.");
  EXPECT_EQ(thrownText(setupWithoutData), "Error while initialize Data");

  ModelData m;
  int marker = 5;
  // Starts non-null, so the later null check proves that the hook wrote to it.
  int* indexes = &marker;
  EXPECT_STREQ(Quenmoor_zeroCrossingDescription(3, &indexes), "empty");
  EXPECT_EQ(indexes, nullptr);
  EXPECT_STREQ(Quenmoor_relationDescription(0), "empty");
  // The model reports no zero crossings: three calls raise the counter to 3 and leave the output
  // array alone.
  double untouched[1] = {4.5};
  for (int k = 0; k < 3; ++k) Quenmoor_function_ZeroCrossings(&m.data, nullptr, untouched);
  EXPECT_EQ(m.state.callCounters.zcCalls, 3u);
  EXPECT_EQ(untouched[0], 4.5);
  Quenmoor_functionODE(&m.data, nullptr);
  EXPECT_EQ(m.state.callCounters.odeCalls, 1u);

  // Allocated on the heap because the hook releases the array and sets the pointer to null. The
  // second call starts from that null and must leave it so.
  m.state.externalObjects = (void**)calloc(1, sizeof(void*));
  Quenmoor_callExternalObjectDestructors(&m.data, nullptr);
  EXPECT_EQ(m.state.externalObjects, nullptr);
  Quenmoor_callExternalObjectDestructors(&m.data, nullptr);
  EXPECT_EQ(m.state.externalObjects, nullptr);

  std::string frame = Quenmoor_linear_model_frame();
  EXPECT_EQ(frame.rfind("model linearized_model \"Quenmoor\" \n", 0), 0u);
  EXPECT_NE(frame.find("  Real 'y_v_re' = y[2];\n"), std::string::npos);
  // The closing line is 22 characters long with its newline, so this compares exactly the end of
  // the frame.
  EXPECT_EQ(frame.substr(frame.size() - 22), "end linearized_model;\n");
  std::string recovery = Quenmoor_linear_model_datarecovery_frame();
  EXPECT_NE(recovery.find("\n parameter Integer n = 0"), std::string::npos);
  // Modelica arrays count from 1, so the first variable is z[1] and the last checked is z[34]. The
  // single quotes make a dotted name such as z_tra2.terminalA.i.re one identifier.
  EXPECT_NE(recovery.find("  Real 'z_i_im' = z[1];\n"), std::string::npos);
  EXPECT_NE(recovery.find("  Real 'z_v_re' = z[34];\n"), std::string::npos);
  EXPECT_NE(recovery.find("  Real 'z_tra2.terminalA.i.re' = z[32];\n"), std::string::npos);
}

}  // namespace

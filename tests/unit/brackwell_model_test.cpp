// The low-voltage model's generated code in process: set-up and counts,
// variable records against modelDescription.xml, the value-reference glue,
// the loops' residuals, patterns and Jacobians, the bound parameters, the
// stub hooks, the record constructors and the model-information file.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fmi/model_glue.h"
#include "models/lowvoltage/Brackwell_functions.h"
#include "models/lowvoltage/Brackwell_internal.h"
#include "simulation/model_help.h"
#include "simulation/simulation_info_json.h"
#include "util/corvel_string.h"
#include "util/vnk_error.h"
#include "util/vnk_gc.h"
#include "util/vnk_init.h"
#include "tests/unit/runtime_test_support.h"

extern "C" {
// Declared by hand with C linkage, which carries no parameter types: if one of these signatures
// changes in the model code, this still links and the call goes wrong at run time. The list must
// hold the same twelve blocks that Model::lineParameters runs.
void Brackwell_eqFunction_4(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_5(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_6(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_7(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_28(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_29(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_30(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_31(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_52(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_53(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_54(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_55(SIM_DATA*, THREAD_DATA*);
}

#ifndef BRACKWELL_MODEL_DIR
#error "BRACKWELL_MODEL_DIR must name models/lowvoltage"
#endif

using runtime_test::lastError;
using runtime_test::runGuarded;
using runtime_test::testThreadData;

namespace {

// ---- a recovery point around model code -------------------------------------

// ---- an instance's simulation data, built as fmi2Instantiate builds it ------

struct Model {
  // The members are zeroed and then wired to each other by address (data points to model and
  // state, comp to data). A Model therefore has to stay where it was built: a copy would still
  // point into the first object, and both destructors would free the same resourcesDir.
  MODEL_DESCRIPTION model{};
  SIMULATION_STATE state{};
  SIM_DATA data{};
  FMU_INSTANCE comp{};
  // Set when build has run to its end without a raised error. Tests assert it before they use the
  // instance, and the destructor uses it to decide whether the counts and arrays can be walked.
  bool ready = false;
  // The pointers are wired before build, because the set-up functions reach the model and the
  // state through data. A null directory is passed on as null, for the case of an instance without
  // resources.
  explicit Model(const char* resourcesDir = BRACKWELL_MODEL_DIR "/resources") {
    data.model = &model;
    data.simulationInfo = &state;
    comp.simData = &data;
    // A heap copy owned by the Model, so that the destructor can release it with free whatever
    // string was passed in.
    model.resourcesDir = resourcesDir ? strdup(resourcesDir) : nullptr;
    // An error raised in the set-up ends up as a non-zero result here, not as a jump out of the
    // constructor. ready then stays false and lastError() holds the text.
    ready = runGuarded(&Model::build, this) == 0;
  }
  ~Model() {
    // With ready false the loop ends before its first step, since the system array may not exist.
    // Systems for which prepareSystem was not called still hold null arrays, which free accepts.
    for (int k = 0; ready && k < model.numNonlinearSystems; ++k) {
      EQ_SYSTEM_NONLINEAR* sys = &state.nonlinearSystems[k];
      free(sys->nominalValues);
      free(sys->minValues);
      free(sys->maxValues);
      // This releases what the pattern holds, and the next line releases the pattern record
      // itself, so the order cannot be turned round. The pointer is then cleared, leaving nothing
      // stale for deInitializeDataStruc further down.
      freeSparsePattern(sys->sparsity);
      free(sys->sparsity);
      sys->sparsity = nullptr;
    }
    // This walks all the Jacobians, also those a test left untouched and the ones
    // expectOnlyStatedInputsRead has released already, so freeAnalyticJacobian has to cope with
    // both.
    for (int j = 0; ready && j < model.numJacobians; ++j) freeAnalyticJacobian(&state.jacobians[j]);
    // Runs even after a failed build, and after the loops above because they still need the
    // state's arrays and the model's counts.
    deInitializeDataStruc(&data);
    free(model.resourcesDir);
  }
  // Static, with the instance passed as void*, because runGuarded takes a plain function and one
  // argument. The order matters: the set-up supplies the counts and the callback table, the
  // storage follows, then the record starts, and then the values copied from those starts. The
  // last line goes through data.callbacks, which the first call has filled.
  static void build(void* arg) {
    Model* m = static_cast<Model*>(arg);
    Brackwell_setupDataStruc(&m->data, testThreadData());
    initializeDataStruc(&m->data, testThreadData());
    setDefaultStartValues(&m->comp);
    setAllParamsToStart(&m->data);
    setAllVarsToStart(&m->data);
    m->data.callbacks->read_input_fmu(&m->model, &m->state);
  }
  // Takes the value reference of a real variable, 0 to 45, without a range check. Aliases (102 and
  // up) have no slot here and must go through getReal and setReal.
  double& var(int vr) { return data.timePoints[0]->realValues[vr]; }
  // Parameters live in an array of their own that starts at zero, so the first parameter's
  // reference is subtracted: reference 46 is slot 0 and reference 77 is slot 31. A variable's
  // reference would give a negative index.
  double& par(int vr) { return state.paramRealValues[vr - BRACKWELL_FIRST_PARAM_VR]; }
  // Picks the record array by the same boundary that separates var() from par(), so one value
  // reference from 0 to 101 serves for the record and for the value.
  const REAL_VAR_DATA& record(int vr) {
    return vr < BRACKWELL_FIRST_PARAM_VR ? model.realVarInfos[vr] : model.realParamInfos[vr - BRACKWELL_FIRST_PARAM_VR];
  }
  // The line parameters Y and Z, as the initial equations compute them.
  void lineParameters() {
    // The loops read the computed Y and Z, not R, X, G and B. A test that evaluates meaningful
    // residuals has to call this first, and again after it changes line data, as shuntData does.
    void (*blocks[])(SIM_DATA*, THREAD_DATA*) = {
        Brackwell_eqFunction_4,  Brackwell_eqFunction_5,  Brackwell_eqFunction_6,  Brackwell_eqFunction_7,
        Brackwell_eqFunction_28, Brackwell_eqFunction_29, Brackwell_eqFunction_30, Brackwell_eqFunction_31,
        Brackwell_eqFunction_52, Brackwell_eqFunction_53, Brackwell_eqFunction_54, Brackwell_eqFunction_55};
    for (auto* block : blocks) block(&data, testThreadData());
  }
  // Arrays the runtime gives a system before its static data are filled.
  void prepareSystem(int k) {
    // staticDataFn writes bounds and nominal values of the six unknowns into these arrays, so they
    // must exist before it is called. The check on nominalValues stands for all three arrays and
    // makes a second call harmless. The destructor frees them.
    EQ_SYSTEM_NONLINEAR* sys = &state.nonlinearSystems[k];
    if (!sys->nominalValues) {
      sys->nominalValues = static_cast<double*>(calloc(6, sizeof(double)));
      sys->minValues = static_cast<double*>(calloc(6, sizeof(double)));
      sys->maxValues = static_cast<double*>(calloc(6, sizeof(double)));
    }
  }
};

// ---- set-up, counts, entry-point table ----------------------------------------

TEST(BrackwellSetup, CountsNamesAndModelInformationFile) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  const MODEL_DESCRIPTION& d = m.model;
  EXPECT_STREQ("Brackwell", d.modelClassName);
  EXPECT_STREQ("Brackwell", d.fileStem);
  EXPECT_STREQ(MODEL_GUID, d.guid);
  // 36 characters of identifier plus the two braces, which sit at positions 0 and 37.
  EXPECT_EQ(38u, strlen(d.guid));
  EXPECT_EQ('{', d.guid[0]);
  EXPECT_EQ('}', d.guid[37]);
  EXPECT_EQ(std::string(BRACKWELL_MODEL_DIR "/resources/Brackwell_info.json"), d.modelInfo.jsonPath);
  // The set-up forms the file's path but loads no text. The last test of the file reads the
  // content through modelInfoInit.
  EXPECT_EQ(nullptr, d.modelInfo.jsonText);
  EXPECT_EQ(5, d.modelInfo.numFunctions);
  EXPECT_EQ(179, d.modelInfo.numEquations);
  // The names are there for the failure message. The order must match the expected numbers below,
  // as the two lists are paired by position.
  const std::pair<const char*, int32_t> counts[] = {{"numStates", d.numStates},
                                                    {"numRealVars", d.numRealVars},
                                                    {"numRealParams", d.numRealParams},
                                                    {"numInputs", d.numInputs},
                                                    {"numOutputs", d.numOutputs},
                                                    {"numNonlinearSystems", d.numNonlinearSystems},
                                                    {"numLinearSystems", d.numLinearSystems},
                                                    {"numMixedSystems", d.numMixedSystems},
                                                    {"numRealAlias", d.numRealAlias},
                                                    {"numJacobians", d.numJacobians},
                                                    {"numZeroCrossings", d.numZeroCrossings},
                                                    {"numSamples", d.numSamples}};
  // The counts hang together with other tests: 46 variables and 56 parameters take value
  // references 0 to 101, and the 28 aliases follow as 102 to 129. The 11 Jacobians are the six
  // loops' at 0 to 5 and the five standard ones at 6 to 10.
  const int32_t expected[] = {0, 46, 56, 2, 2, 6, 0, 0, 28, 11, 0, 0};
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
    EXPECT_EQ(expected[i], counts[i].second) << counts[i].first;
  EXPECT_EQ(&Brackwell_callback, m.data.callbacks);
  EXPECT_NE(nullptr, testThreadData()->nameDirArray);
  EXPECT_EQ(&m.data, testThreadData()->simData);

  // The resource map: five (library, directory) pairs sorted by name.
  void* map = testThreadData()->nameDirArray;
  // Ten slots in one array: names at even positions, directories at odd ones. Pair 3, for example,
  // has its name in slot 6 and its directory in slot 7.
  EXPECT_EQ(VNK_STRUCTHDR(10, VNK_ARRAY_CTOR), VNK_GETHDR(map));
  const char* names[] = {"Complex", "Corvel", "CorvelReference", "CorvelServices", "Daltrex"};
  for (int pair = 0; pair < 5; ++pair) {
    void* name = VNK_STRUCTDATA(map)[2 * pair];
    EXPECT_STREQ(names[pair], corvel_string_chars(name));
    EXPECT_EQ(strlen(names[pair]), corvel_string_length(name));
    // Each directory has to be an absolute path, hence the leading slash.
    EXPECT_EQ('/', corvel_string_chars(VNK_STRUCTDATA(map)[2 * pair + 1])[0]);
  }
  // Slot 9 is 2 * 4 + 1, the directory of the fifth pair, and must match the model's own source
  // directory.
  EXPECT_STREQ(d.sourceDir, corvel_string_chars(VNK_STRUCTDATA(map)[9]));

  // A second set-up (fmi2Reset) forms the same name again, without a leak.
  Brackwell_setupDataStruc(&m.data, testThreadData());
  EXPECT_EQ(std::string(BRACKWELL_MODEL_DIR "/resources/Brackwell_info.json"), m.model.modelInfo.jsonPath);
}

TEST(BrackwellSetup, NoResourcesDirectoryMeansNoFileNameAndNullDataThrows) {
  Model m(nullptr);
  ASSERT_TRUE(m.ready) << lastError();
  EXPECT_EQ(nullptr, m.model.modelInfo.jsonPath);
  // runGuarded returns 1 when the called code raises an error and 0 when it comes back normally.
  // The lambda captures nothing, so that it converts to the plain function pointer runGuarded
  // expects.
  EXPECT_EQ(1, runGuarded([](void*) { Brackwell_setupDataStruc(nullptr, testThreadData()); }, nullptr));
  EXPECT_NE(std::string::npos, lastError().find("Error while initialize Data")) << lastError();
}

TEST(BrackwellSetup, EntryPointTable) {
  const MODEL_CALLBACKS& cb = Brackwell_callback;
  // The standard Jacobians sit behind the six loops' own, which use indexes 0 to 5, so the
  // numbering depends on the number of loops.
  EXPECT_EQ(10, cb.jacIndexA);
  EXPECT_EQ(9, cb.jacIndexB);
  EXPECT_EQ(8, cb.jacIndexC);
  EXPECT_EQ(7, cb.jacIndexD);
  EXPECT_EQ(6, cb.jacIndexF);
  // The -1 goes with the null directional-derivative hooks checked below: there is no such
  // Jacobian to index.
  EXPECT_EQ(-1, cb.dirDerJacIndex);
  EXPECT_EQ(1, cb.initHomotopyMode);
  // Casting to void* lets hooks with different signatures share one array. They are compared with
  // null and not called through it.
  const void* absent[] = {(void*)cb.reserved0,
                          (void*)cb.reserved1,
                          (void*)cb.reserved2,
                          (void*)cb.initialLinearSystem,
                          (void*)cb.initialMixedSystem,
                          (void*)cb.initDirectionalDerivativeJacobian,
                          (void*)cb.functionDirectionalDerivativeColumn};
  for (const void* p : absent) EXPECT_EQ(nullptr, p);
  const void* present[] = {(void*)cb.callExternalObjectDestructors,
                           (void*)cb.initialNonLinearSystem,
                           (void*)cb.initializeStateSets,
                           (void*)cb.initializeDAEmodeData,
                           (void*)cb.functionODE,
                           (void*)cb.functionAlgebraics,
                           (void*)cb.functionDAE,
                           (void*)cb.functionLocalKnownVars,
                           (void*)cb.input_function,
                           (void*)cb.input_function_init,
                           (void*)cb.input_function_updateStartValues,
                           (void*)cb.data_function,
                           (void*)cb.output_function,
                           (void*)cb.setc_function,
                           (void*)cb.function_storeDelayed,
                           (void*)cb.updateBoundVariableAttributes,
                           (void*)cb.functionInitialEquations,
                           (void*)cb.functionInitialEquations_lambda0,
                           (void*)cb.functionRemovedInitialEquations,
                           (void*)cb.updateBoundParameters,
                           (void*)cb.checkForAsserts,
                           (void*)cb.function_ZeroCrossingsEquations,
                           (void*)cb.function_ZeroCrossings,
                           (void*)cb.function_updateRelations,
                           (void*)cb.zeroCrossingDescription,
                           (void*)cb.relationDescription,
                           (void*)cb.function_initSample,
                           (void*)cb.initialAnalyticJacobianA,
                           (void*)cb.initialAnalyticJacobianB,
                           (void*)cb.initialAnalyticJacobianC,
                           (void*)cb.initialAnalyticJacobianD,
                           (void*)cb.initialAnalyticJacobianF,
                           (void*)cb.functionJacA_column,
                           (void*)cb.functionJacB_column,
                           (void*)cb.functionJacC_column,
                           (void*)cb.functionJacD_column,
                           (void*)cb.functionJacF_column,
                           (void*)cb.linear_model_frame,
                           (void*)cb.linear_model_datarecovery_frame,
                           (void*)cb.mayer,
                           (void*)cb.lagrange,
                           (void*)cb.pickUpBoundsForInputsInOptimization,
                           (void*)cb.setInputData,
                           (void*)cb.getTimeGrid,
                           (void*)cb.symbolicInlineSystem,
                           (void*)cb.function_initSynchronous,
                           (void*)cb.function_updateSynchronous,
                           (void*)cb.function_equationsSynchronous,
                           (void*)cb.inputNames,
                           (void*)cb.dataReconciliationInputNames,
                           (void*)cb.read_input_fmu};
  // A hook added to the list has to raise this number too. A failure in the loop below prints the
  // position in the list, counted from 0.
  EXPECT_EQ(51u, sizeof present / sizeof present[0]);
  for (size_t i = 0; i < sizeof present / sizeof present[0]; ++i) EXPECT_NE(nullptr, present[i]) << i;
  // Standard Jacobians are unavailable; their column functions do nothing.
  JACOBIAN_DATA jac{};
  // The null data and thread arguments show that these functions give their answer without
  // touching either. The 1 means not available, while a loop's jacInitFn returns 0, and the zero
  // column count below shows that the record was left alone.
  EXPECT_EQ(1, cb.initialAnalyticJacobianA(nullptr, nullptr, &jac));
  EXPECT_EQ(1, cb.initialAnalyticJacobianF(nullptr, nullptr, &jac));
  EXPECT_EQ(0, cb.functionJacC_column(nullptr, nullptr, &jac, nullptr));
  EXPECT_EQ(0u, jac.numCols);
}

// ---- variable records --------------------------------------------------------------

TEST(BrackwellRecords, IdentityAttributesAndDefaultExperiment) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  EXPECT_EQ(0.0, m.state.startTime);
  EXPECT_EQ(1.0, m.state.stopTime);
  EXPECT_EQ(0.002, m.state.stepSize);
  EXPECT_EQ(1e-6, m.state.tolerance);
  EXPECT_STREQ("dassl", m.state.integrationMethod);
  EXPECT_STREQ("mat", m.state.resultFormat);
  EXPECT_STREQ(".*", m.state.resultFilter);
  // References 0 to 45 are variables and 46 to 101 parameters. record() switches at the same
  // place, so 45 (v_re) is the last variable and 46 the first parameter.
  for (int vr = 0; vr < 102; ++vr) {
    const REAL_VAR_DATA& r = m.record(vr);
    EXPECT_EQ(1000 + vr, r.info.id);
    ASSERT_NE(nullptr, r.info.name);
    EXPECT_NE(nullptr, r.info.comment) << vr;
    EXPECT_NE(nullptr, r.unit) << vr;
    EXPECT_NE(nullptr, r.displayUnit) << vr;
    EXPECT_NE(nullptr, r.info.fileInfo.fileName) << vr;
    EXPECT_GT(r.info.fileInfo.lineStart, 0) << vr;
    EXPECT_EQ(0, r.info.fileInfo.readonly);
    // The values the instance starts from are the record starts.
    EXPECT_EQ(r.start, vr < 46 ? m.var(vr) : m.par(vr)) << r.info.name;
  }
  const std::map<int, double> starts = {{45, 230.0},  {44, 0.0}, {60, 0.0215787}, {86, 5000.0},
                                        {101, 230.0}, {48, 0.0}, {50, 400.0},     {56, 1.0}};
  for (const auto& [vr, start] : starts) EXPECT_EQ(start, m.record(vr).start) << vr;
  for (int vr : {48, 59, 70}) {
    EXPECT_EQ(1, m.record(vr).nominalGiven);
    EXPECT_EQ(0.001, m.record(vr).nominal);
  }
  EXPECT_STREQ("v_re", m.record(45).info.name);
  EXPECT_STREQ("startValues.v_im", m.record(100).info.name);
  EXPECT_EQ(1.0, m.record(82).min);  // load1.highVoltage
  EXPECT_EQ(DBL_MAX, m.record(82).max);
  EXPECT_EQ(0.0, m.record(83).min);  // load1.lowVoltage
  EXPECT_EQ(1.0, m.record(83).max);
  // Plus or minus DBL_MAX in a record stands for no bound. modelDescription.xml leaves the
  // attribute out in that case, which the next test relies on.
  EXPECT_EQ(-DBL_MAX, m.record(12).min);
  EXPECT_EQ(1, m.record(44).fixed);
  EXPECT_EQ(0, m.record(52).fixed);  // line2.Y.im is computed
}

// ---- modelDescription.xml against the compiled records ------------------------------

std::string readFile(const std::string& path) {
  // A file that cannot be opened gives an empty string and no error, so callers assert that the
  // text is not empty. Binary mode keeps the bytes as they are in the file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Turns the inside of a tag into a name-to-value map. Values stay escaped as they are in the XML,
// so text that may hold entities has to go through unescape. The expression is static because it
// is costly to build and the function runs twice for each variable.
std::map<std::string, std::string> attributes(const std::string& tag) {
  std::map<std::string, std::string> result;
  static const std::regex attr(R"(([A-Za-z_]+)=\"([^\"]*)\")");
  for (auto it = std::sregex_iterator(tag.begin(), tag.end(), attr); it != std::sregex_iterator(); ++it)
    result[(*it)[1]] = (*it)[2];
  return result;
}

// The ampersand entity has to come last. Text meant to read &lt; is written &amp;lt; and becomes
// &lt; in the final pass; with the ampersand first it would be turned on into a plain less-than
// sign.
std::string unescape(std::string s) {
  const std::pair<std::string, std::string> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, from.size(), to);
  return s;
}

// Decides by the end of the name, with the leading dot included so that a longer last word does
// not match: line2.Y.re and load1.maxU qualify, load1.UNom does not. The caller asks this for
// references from 46 on, after the variables have been sorted out.
bool isCalculatedParameter(const std::string& name) {
  for (const char* suffix :
       {".Y.re", ".Y.im", ".Z.re", ".Z.im", ".highVoltage", ".lowVoltage", ".maxU", ".minU", ".Imax"}) {
    const size_t n = strlen(suffix);
    if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) return true;
  }
  return false;
}

TEST(BrackwellModelDescription, AgreesWithTheCompiledRecords) {
  const std::string xml = readFile(BRACKWELL_MODEL_DIR "/modelDescription.xml");
  ASSERT_FALSE(xml.empty());
  EXPECT_NE(std::string::npos, xml.find("guid=\"" MODEL_GUID "\""));
  EXPECT_NE(std::string::npos, xml.find("<ModelExchange modelIdentifier=\"Brackwell\""));
  EXPECT_NE(std::string::npos, xml.find("<CoSimulation modelIdentifier=\"Brackwell\""));

  // Matches a variable whose element is a self-closed Real. A variable written in any other form
  // would drop out, and the count of 102 below would catch it.
  static const std::regex variable(R"(<ScalarVariable([^>]*)>\s*<Real([^>]*)/>\s*</ScalarVariable>)");
  std::vector<std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>> vars;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), variable); it != std::sregex_iterator(); ++it)
    vars.emplace_back(attributes((*it)[1]), attributes((*it)[2]));
  ASSERT_EQ(102u, vars.size());

  std::vector<int> calculated;
  for (int vr = 0; vr < 102; ++vr) {
    const BRACKWELL_VAR_RECORD& rec = Brackwell_varRecords[vr];
    // Not const, because operator[] on a map inserts an empty string for a missing name. That is
    // why presence is tested with count before the value is taken: afterwards the name would seem
    // to be present.
    auto& [sv, real] = vars[vr];
    SCOPED_TRACE(rec.name);
    EXPECT_EQ(std::to_string(vr), sv["valueReference"]);  // index = vr + 1
    EXPECT_EQ(rec.name, sv["name"]);
    EXPECT_EQ(rec.comment, unescape(sv.count("description") ? sv["description"] : ""));
    EXPECT_EQ(rec.unit, real.count("unit") ? real["unit"] : "");
    const std::string display = real.count("displayUnit") ? real["displayUnit"] : rec.unit;
    // Both sides fall back to the unit when no display unit is given. A record with unit V and an
    // empty display unit thus agrees with a variable that has just unit="V".
    EXPECT_EQ(rec.displayUnit[0] ? rec.displayUnit : rec.unit, display);
    EXPECT_EQ(rec.nominalGiven != 0, real.count("nominal") == 1);
    if (real.count("nominal")) {
      EXPECT_EQ(rec.nominal, strtod(real["nominal"].c_str(), nullptr));
    }
    // Checked in both directions: an attribute must be there when the record has a bound, and must
    // be absent when the record holds the no-bound value. The same goes for the maximum and for
    // the nominal value.
    EXPECT_EQ(rec.min != -DBL_MAX, real.count("min") == 1);
    if (real.count("min")) {
      EXPECT_EQ(rec.min, strtod(real["min"].c_str(), nullptr));
    }
    EXPECT_EQ(rec.max != DBL_MAX, real.count("max") == 1);
    if (real.count("max")) {
      EXPECT_EQ(rec.max, strtod(real["max"].c_str(), nullptr));
    }

    std::string causality, variability, initial;
    bool withStart = false;
    // The order of the cases matters. Outputs (0, 1) and inputs (44, 45) also satisfy vr < 46, so
    // they have to be taken out before the branch for local variables.
    if (vr == 0 || vr == 1) {
      causality = "output", variability = "continuous", initial = "calculated";
    } else if (vr == 44 || vr == 45) {
      causality = "input", variability = "continuous", withStart = true;
    } else if (vr < 46) {
      causality = "local", variability = "continuous", initial = "calculated";
    } else if (isCalculatedParameter(rec.name)) {
      causality = "calculatedParameter", variability = "fixed", initial = "calculated";
      // ModelStructure counts variables from 1 where value references count from 0, hence the + 1.
      // The loop climbs, so the list comes out in ascending order, which the comparison with
      // InitialUnknowns needs.
      calculated.push_back(vr + 1);
    } else {
      // Only the loads' powers feed no calculated parameter: they stay
      // settable after the initialization.
      const std::string name = rec.name;
      // rfind with position 0 is a starts-with test. load1.P passes all three conditions;
      // load1.UNom starts alike but has no dot before its last letter, and so stays fixed.
      const bool loadPower = name.rfind("load", 0) == 0 && (name.size() > 2 && name[name.size() - 2] == '.') &&
                             (name.back() == 'P' || name.back() == 'Q');
      causality = "parameter", variability = loadPower ? "tunable" : "fixed", initial = "exact", withStart = true;
      EXPECT_EQ(1, rec.fixed);
    }
    EXPECT_EQ(causality, sv["causality"]);
    EXPECT_EQ(variability, sv["variability"]);
    // Inputs leave initial at the empty string, so for them the description must not carry the
    // attribute.
    EXPECT_EQ(initial, sv.count("initial") ? sv["initial"] : "");
    EXPECT_EQ(withStart, real.count("start") == 1);
    if (real.count("start")) {
      EXPECT_EQ(rec.start, strtod(real["start"].c_str(), nullptr));
    }
  }
  EXPECT_EQ(27u, calculated.size());  // Y, Z, Imax of 3 lines; 4 limits of 3 loads

  // ModelStructure: the two outputs depend on the two inputs; the initial
  // unknowns are the outputs and the calculated parameters.
  static const std::regex unknown(R"re(<Unknown index="(\d+)")re");
  const size_t outputsAt = xml.find("<Outputs>"), initialAt = xml.find("<InitialUnknowns>");
  // Without these two checks a missing tag would hand npos to substr below, which throws instead
  // of giving a readable failure.
  ASSERT_NE(std::string::npos, outputsAt);
  ASSERT_NE(std::string::npos, initialAt);
  // Cuts the text from the opening tag to the next matching end tag first. Outputs and
  // InitialUnknowns both consist of Unknown elements, and a search over the whole file would mix
  // them.
  auto indexes = [&](size_t from, const char* endTag) {
    std::vector<int> found;
    const std::string part = xml.substr(from, xml.find(endTag, from) - from);
    for (auto it = std::sregex_iterator(part.begin(), part.end(), unknown); it != std::sregex_iterator(); ++it)
      found.push_back(std::stoi((*it)[1]));
    return found;
  };
  EXPECT_EQ((std::vector<int>{1, 2}), indexes(outputsAt, "</Outputs>"));
  std::vector<int> initialUnknowns = {1, 2};
  initialUnknowns.insert(initialUnknowns.end(), calculated.begin(), calculated.end());
  EXPECT_EQ(initialUnknowns, indexes(initialAt, "</InitialUnknowns>"));
  // These are variable indexes, one more than the value references: 45 and 46 stand for the inputs
  // 44 and 45.
  EXPECT_NE(std::string::npos, xml.find("dependencies=\"45 46\""));

  // The eleven log categories, in order.
  static const std::regex category(R"re(<Category name="([^"]+)")re");
  std::vector<std::string> categories;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), category); it != std::sregex_iterator(); ++it)
    categories.push_back((*it)[1]);
  EXPECT_EQ((std::vector<std::string>{"logEvents", "logSingularLinearSystems", "logNonlinearSystems",
                                      "logDynamicStateSelection", "logStatusWarning", "logStatusDiscard",
                                      "logStatusError", "logStatusFatal", "logStatusPending", "logAll", "logFmi2Call"}),
            categories);
  EXPECT_NE(std::string::npos,
            xml.find("<DefaultExperiment startTime=\"0.0\" stopTime=\"1.0\" tolerance=\"1e-06\" stepSize=\"0.002\"/>"));
}

// ---- value-reference glue ---------------------------------------------------------

TEST(BrackwellGlue, AliasesResolveWithTheirSign) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  // The marks tell the slot they were written to: 1017 can only come from variable 17 and 2077
  // from parameter 77. A wrong mapping shows in the value itself.
  for (int vr = 0; vr < 46; ++vr) m.var(vr) = 1000.0 + vr;
  for (int vr = 46; vr < 102; ++vr) m.par(vr) = 2000.0 + vr;
  // The entry at position n is the variable behind alias 102 + n. Alias 120, for example, takes
  // entry 18 and stands for variable 42.
  const int targets[28] = {0,  1,  0,  1,  0,  1,  44, 45, 44, 45, 44, 45, 44, 45,
                           37, 38, 44, 45, 42, 43, 9,  10, 11, 12, 20, 21, 29, 30};
  // These aliases have the opposite sign of their variable: with the marks above, reading 120
  // gives -1042.
  const std::set<int> negated = {120, 121, 122, 123, 126, 127};
  for (int alias = 102; alias < 130; ++alias) {
    const int target = targets[alias - 102];
    const double sign = negated.count(alias) ? -1.0 : 1.0;
    EXPECT_EQ(sign * (1000.0 + target), getReal(&m.comp, alias)) << alias;
    // A negated alias is stored as the bitwise complement of its target: 42 becomes -43, and ~-43
    // is 42 again. Plain negation could not mark a negated alias of variable 0, because -0 is 0.
    EXPECT_EQ(target,
              realAliasIndexes[alias - 102] >= 0 ? realAliasIndexes[alias - 102] : ~realAliasIndexes[alias - 102]);
  }
  EXPECT_EQ(2046.0, getReal(&m.comp, 46));   // line2.B
  EXPECT_EQ(2101.0, getReal(&m.comp, 101));  // startValues.v_re
  // 130 is the first reference past the aliases, and the largest 32-bit value covers the far end.
  // Reading has no status to return, so an unknown reference answers with NaN.
  EXPECT_TRUE(std::isnan(getReal(&m.comp, 130)));
  EXPECT_TRUE(std::isnan(getReal(&m.comp, 0xffffffffu)));

  // The sign is applied on writing as well: 5.0 written through the negated alias 120 is stored as
  // -5.0, so that reading the alias gives 5.0 again.
  EXPECT_EQ(fmi2OK, setReal(&m.comp, 120, 5.0));
  EXPECT_EQ(-5.0, m.var(42));
  EXPECT_EQ(fmi2OK, setReal(&m.comp, 108, 230.0));
  EXPECT_EQ(230.0, m.var(44));
  EXPECT_EQ(fmi2OK, setReal(&m.comp, 118, 231.0));
  EXPECT_EQ(231.0, m.var(44));
  EXPECT_EQ(fmi2OK, setReal(&m.comp, 77, 0.5));
  EXPECT_EQ(0.5, m.par(77));
  // A copy of all 46 variables, to show that a refused write changes none of them and not just
  // that it returns an error.
  std::vector<double> before(m.data.timePoints[0]->realValues, m.data.timePoints[0]->realValues + 46);
  EXPECT_EQ(fmi2Error, setReal(&m.comp, 130, 1.0));
  EXPECT_EQ(before, std::vector<double>(m.data.timePoints[0]->realValues, m.data.timePoints[0]->realValues + 46));

  // The mapping goes by the reference itself and does not follow aliases: 108 stands for variable
  // 44, yet it is no input number. Output 0 and its alias 102 behave the same way below.
  const std::pair<fmi2ValueReference, int> inputs[] = {{44, 0}, {45, 1}, {0, -1}, {1, -1}, {108, -1}, {130, -1}};
  for (const auto& [vr, n] : inputs) EXPECT_EQ(n, mapInputReference2InputNumber(vr)) << vr;
  const std::pair<fmi2ValueReference, int> outputs[] = {{0, 0}, {1, 1}, {44, -1}, {102, -1}, {2, -1}};
  for (const auto& [vr, n] : outputs) EXPECT_EQ(n, mapOutputReference2OutputNumber(vr)) << vr;
}

TEST(BrackwellGlue, StartValuesFollowTheInstanceAndComeBackOnDefault) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  EXPECT_EQ(fmi2OK, setReal(&m.comp, 45, 231.0));
  EXPECT_EQ(fmi2OK, setReal(&m.comp, 60, 0.03));
  // Carries the instance's present values into the record starts. The default table is not touched
  // by this, so the call further down can bring back 230.0 and 0.0215787.
  setStartValues(&m.comp);
  EXPECT_EQ(231.0, m.record(45).start);
  EXPECT_EQ(0.03, m.record(60).start);
  setDefaultStartValues(&m.comp);
  EXPECT_EQ(230.0, m.record(45).start);
  EXPECT_EQ(0.0215787, m.record(60).start);
}

TEST(BrackwellGlue, InputOutputHooks) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  const MODEL_CALLBACKS& cb = Brackwell_callback;
  m.var(0) = -1.5;
  m.var(1) = -2.5;
  EXPECT_EQ(0, cb.output_function(&m.data, testThreadData()));
  EXPECT_EQ(-1.5, m.state.outputValues[0]);
  EXPECT_EQ(-2.5, m.state.outputValues[1]);
  // A fresh instance holds 0.0 and 230.0 in the records and in the variables alike, so these
  // checks fix the result but not which of the two was read.
  EXPECT_EQ(0, cb.input_function_init(&m.data, testThreadData()));
  EXPECT_EQ(0.0, m.state.inputValues[0]);
  EXPECT_EQ(230.0, m.state.inputValues[1]);
  m.state.inputValues[0] = 3.0;
  m.state.inputValues[1] = 4.0;
  // From here the numbers travel on in steps: 3.0 and 4.0 go from inputValues into variables 44
  // and 45, and the next hook puts them into the record starts.
  EXPECT_EQ(0, cb.input_function(&m.data, testThreadData()));
  EXPECT_EQ(3.0, m.var(44));
  EXPECT_EQ(4.0, m.var(45));
  EXPECT_EQ(0, cb.input_function_updateStartValues(&m.data, testThreadData()));
  EXPECT_EQ(3.0, m.record(44).start);
  EXPECT_EQ(4.0, m.record(45).start);
  char* names[2] = {nullptr, nullptr};
  EXPECT_EQ(0, cb.inputNames(&m.data, names));
  // On char pointers this compares addresses, not text: the hook lends the record's own string,
  // and the caller must not free it.
  EXPECT_EQ(m.record(44).info.name, names[0]);
  EXPECT_EQ(m.record(45).info.name, names[1]);
}

// ---- the six loops ---------------------------------------------------------------

// The network at vA = 230 V with the default data: iA = iL, iB = -iL.
std::map<int, double> defaultSolution() {
  // The load draws 5000 W over three phases: 3 * v * conj(i) with the two pairs of numbers gives
  // 5000 + j0. The line drop fits as well: with Z = 0.0215787 + j0.0265787, the real part is 230 -
  // (0.0215787 * 7.25131 + 0.0265787 * 0.0060763) = 229.84336.
  const double iLre = 7.251310033987855, iLim = -0.006076299222575357;
  const double vBre = 229.84336465603545, vBim = -0.19259927536231883;
  std::map<int, double> s;
  for (auto [re, im] : {std::pair{BW_line2_terminalA_i_re, BW_line2_terminalA_i_im},
                        std::pair{BW_line3_terminalA_i_re, BW_line3_terminalA_i_im},
                        std::pair{BW_line4_terminalA_i_re, BW_line4_terminalA_i_im},
                        std::pair{BW_load3_terminal_i_re, BW_load3_terminal_i_im}}) {
    s[re] = iLre;
    s[im] = iLim;
  }
  for (auto [re, im] : {std::pair{BW_line2_terminalB_i_re, BW_line2_terminalB_i_im},
                        std::pair{BW_line3_terminalB_i_re, BW_line3_terminalB_i_im}}) {
    // Currents count as positive into the line at both ends. Without shunt current what enters at
    // A leaves at B, so the two differ in sign alone.
    s[re] = -iLre;
    s[im] = -iLim;
  }
  for (auto [re, im] : {std::pair{BW_line2_terminalB_v_re, BW_line2_terminalB_v_im},
                        std::pair{BW_load2_terminal_v_re, BW_load2_terminal_v_im},
                        std::pair{BW_line4_terminalB_v_re, BW_line4_terminalB_v_im}}) {
    s[re] = vBre;
    s[im] = vBim;
  }
  return s;
}

// Evaluates loop k at x through the function pointer the set-up registered. A finite x is also
// stored in the model's variables, which the Jacobian column function reads later, so the last
// call before a column evaluation decides the point it is taken at.
void residuals(Model& m, int k, const double* x, double* res) {
  RESIDUAL_USERDATA user{&m.data, testThreadData()};
  m.state.nonlinearSystems[k].residualFn(&user, x, res, nullptr);
}

TEST(BrackwellLoops, RecordsAsTheModelDescribesThem) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  const long eqIndexes[] = {20, 44, 68, 93, 113, 133};
  for (int k = 0; k < 6; ++k) {
    const EQ_SYSTEM_NONLINEAR& sys = m.state.nonlinearSystems[k];
    EXPECT_EQ(6, sys.size);
    EXPECT_EQ(eqIndexes[k], sys.eqIndex);
    // Loop and Jacobian share their number, which lets tests use jacobians[k] and
    // jacobians[jacIndex] alike.
    EXPECT_EQ(k, sys.jacIndex);
    EXPECT_EQ(0, sys.hasHomotopy);
    EXPECT_EQ(0, sys.hasDiscrete);
    EXPECT_NE(nullptr, sys.residualFn);
    EXPECT_NE(nullptr, sys.staticDataFn);
    EXPECT_NE(nullptr, sys.iterationVarsFn);
    EXPECT_NE(nullptr, sys.jacColumnFn);
    EXPECT_NE(nullptr, sys.jacInitFn);
    EXPECT_EQ(nullptr, (void*)sys.strictTearingFn);
    EXPECT_EQ(nullptr, (void*)sys.constraintCheckFn);
    EXPECT_EQ(nullptr, (void*)sys.constrainedResidualFn);
  }
}

TEST(BrackwellLoops, ResidualsVanishAtTheDefaultOperatingPoint) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  // Y and Z are computed values that the instance's start values do not supply. Without this call
  // the residuals would be taken with the wrong line data and would not vanish.
  m.lineParameters();
  const auto solution = defaultSolution();
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(Brackwell_loops[k].eqIndex);
    double x[6], res[6];
    for (int i = 0; i < 6; ++i) x[i] = solution.at(Brackwell_loops[k].unknowns[i]);
    residuals(m, k, x, res);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(0.0, res[i], 1e-9) << "row " << i;
    // The iterate stays in the model, and the iteration variables read it.
    double out[6];
    m.state.nonlinearSystems[k].iterationVarsFn(&m.data, out);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(x[i], m.var(Brackwell_loops[k].unknowns[i]));
      EXPECT_EQ(x[i], out[i]);
    }
  }
}

TEST(BrackwellLoops, NonFiniteIterateGivesNaNAndLeavesTheModelAlone) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    for (int k = 0; k < 6; ++k) {
      // Known values 11 to 16 in the unknowns, so that a write of any part of the refused iterate
      // would show below.
      for (int i = 0; i < 6; ++i) m.var(Brackwell_loops[k].unknowns[i]) = 11.0 + i;
      double x[6] = {1, 2, 3, 4, 5, 6}, res[6] = {0, 0, 0, 0, 0, 0};
      // The bad entry moves with the loop: position 2 for loop 0, 5 for loop 3, 0 for loop 4. Over
      // the six loops each position is tried once for every kind of bad value.
      x[(k + 2) % 6] = bad;
      residuals(m, k, x, res);
      for (int i = 0; i < 6; ++i) {
        // All six rows have to be NaN, including those that do not depend on the bad unknown.
        EXPECT_TRUE(std::isnan(res[i])) << k << " row " << i;
        EXPECT_EQ(11.0 + i, m.var(Brackwell_loops[k].unknowns[i]));
      }
    }
  }
}

// Non-zero shunt data, so that every structural entry is numerically
// non-zero; and different data for each line (series impedance too), so
// that a loop reading another line's values shows.
void shuntData(Model& m) {
  const int lines[3][4] = {{BW_line2_G, BW_line2_B, BW_line2_R, BW_line2_X},
                           {BW_line3_G, BW_line3_B, BW_line3_R, BW_line3_X},
                           {BW_line4_G, BW_line4_B, BW_line4_R, BW_line4_X}};
  for (int k = 0; k < 3; ++k) {
    // Gives 0.004, 0.0052 and 0.0064 for the three lines; the next line gives 0.006, 0.009 and
    // 0.012.
    m.par(lines[k][0]) = 0.004 * (1.0 + 0.3 * k);
    m.par(lines[k][1]) = 0.006 * (1.0 + 0.5 * k);
    // R and X are scaled from what they hold, by 1, 1.4, 1.8 and by 1, 1.7, 2.4. A second call on
    // the same Model would scale them again.
    m.par(lines[k][2]) *= 1.0 + 0.4 * k;
    m.par(lines[k][3]) *= 1.0 + 0.7 * k;
  }
  // The changes above reach the loops only through Y and Z, so these have to be computed anew.
  m.lineParameters();
}

TEST(BrackwellLoops, PatternIsTheResidualStructureAndColoursShareNoRow) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  shuntData(m);
  const auto solution = defaultSolution();
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(Brackwell_loops[k].eqIndex);
    m.prepareSystem(k);
    EQ_SYSTEM_NONLINEAR* sys = &m.state.nonlinearSystems[k];
    sys->staticDataFn(&m.data, testThreadData(), sys);
    SPARSITY_PATTERN* first = sys->sparsity;
    sys->staticDataFn(&m.data, testThreadData(), sys);  // refreshed, not replaced
    ASSERT_EQ(first, sys->sparsity);
    EXPECT_EQ('T', sys->sparsityReady);
    const SPARSITY_PATTERN& p = *sys->sparsity;
    // 22 of the 36 possible entries are in use, and four colours mean that four column evaluations
    // fill the matrix instead of six.
    EXPECT_EQ(22u, p.numNonZeros);
    EXPECT_EQ(4u, p.numColors);
    EXPECT_EQ(0u, p.colStart[0]);
    EXPECT_EQ(22u, p.colStart[6]);
    double x[6], base[6];
    for (int i = 0; i < 6; ++i) x[i] = solution.at(Brackwell_loops[k].unknowns[i]);
    residuals(m, k, x, base);
    std::vector<std::set<uint32_t>> rowsOf(6);
    for (int j = 0; j < 6; ++j) {
      double xp[6], res[6];
      memcpy(xp, x, sizeof xp);
      // A wide step, so that a row that depends on this unknown changes by far more than rounding.
      xp[j] += 0.5;
      residuals(m, k, xp, res);
      std::set<uint32_t> changed;
      // Compared without a tolerance on purpose: a row that does not read this unknown repeats the
      // same arithmetic and gives the same bits.
      for (uint32_t r = 0; r < 6; ++r)
        if (res[r] != base[r]) changed.insert(r);
      // The pattern is stored by columns: the rows of column j are rowIndex from colStart[j] up
      // to, but not including, colStart[j + 1].
      rowsOf[j] = std::set<uint32_t>(p.rowIndex + p.colStart[j], p.rowIndex + p.colStart[j + 1]);
      EXPECT_EQ(changed, rowsOf[j]) << "column " << j;
    }
    for (int a = 0; a < 6; ++a) {
      for (int b = a + 1; b < 6; ++b) {
        // Columns of one colour are seeded together in a single evaluation. If two of them shared
        // a row, its result would be the sum of both derivatives and could not be assigned to
        // either.
        if (p.colColor[a] != p.colColor[b]) continue;
        for (uint32_t r : rowsOf[a]) {
          EXPECT_EQ(0u, rowsOf[b].count(r)) << "columns " << a << "," << b;
        }
      }
    }
    // Bounds and nominal values come from the unknowns' records.
    for (int i = 0; i < 6; ++i) {
      const REAL_VAR_DATA& rec = m.record(Brackwell_loops[k].unknowns[i]);
      EXPECT_EQ(rec.nominal, sys->nominalValues[i]);
      EXPECT_EQ(-DBL_MAX, sys->minValues[i]);
      EXPECT_EQ(DBL_MAX, sys->maxValues[i]);
    }
  }
}

// The unknowns of loop k a little off the operating point, each by its own
// amount.
void offOperatingPoint(const std::map<int, double>& solution, int k, double* x) {
  for (int i = 0; i < 6; ++i) x[i] = solution.at(Brackwell_loops[k].unknowns[i]) * (1.0 + 0.01 * (i + 1));
}

TEST(BrackwellLoops, JacobianColumnsAreTheResidualDerivatives) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  shuntData(m);
  const auto solution = defaultSolution();
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(Brackwell_loops[k].eqIndex);
    EQ_SYSTEM_NONLINEAR* sys = &m.state.nonlinearSystems[k];
    JACOBIAN_DATA* jac = &m.state.jacobians[sys->jacIndex];
    // Allocates the seed, result and pattern storage that the lines below use. The Model's
    // destructor releases it.
    ASSERT_EQ(0, sys->jacInitFn(&m.data, testThreadData(), jac));
    EXPECT_EQ(6u, jac->numCols);
    EXPECT_EQ(6u, jac->numRows);
    EXPECT_EQ(6u, jac->workSize);
    EXPECT_EQ(nullptr, (void*)jac->constantPartFn);
    ASSERT_NE(nullptr, jac->sparsity);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(Brackwell_loops[k].rowIndex[i], jac->sparsity->rowIndex[i]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Brackwell_loops[k].colColor[i], jac->sparsity->colColor[i]);

    double x[6];
    offOperatingPoint(solution, k, x);
    // The first and last seeds pick out a single column. The mixed one checks that the function
    // returns the product of the Jacobian with any seed, which evaluation by colours depends on.
    const double seeds[3][6] = {{1, 0, 0, 0, 0, 0}, {0.3, -1.2, 0.7, 2.0, -0.4, 1.1}, {0, 0, 0, 0, 0, 1}};
    for (const auto& seed : seeds) {
      const double h = 1e-3;
      double xp[6], xm[6], rp[6], rm[6], r0[6];
      for (int i = 0; i < 6; ++i) {
        xp[i] = x[i] + h * seed[i];
        xm[i] = x[i] - h * seed[i];
      }
      // The three calls have to stay in this order, because each leaves its iterate in the model.
      // With x last, the analytic columns are taken at the centre of the difference.
      residuals(m, k, xp, rp);
      residuals(m, k, xm, rm);
      residuals(m, k, x, r0);  // the column function reads the model at x
      for (int i = 0; i < 6; ++i) jac->seed[i] = seed[i];
      EXPECT_EQ(0, sys->jacColumnFn(&m.data, testThreadData(), jac, nullptr));
      for (int r = 0; r < 6; ++r) {
        // A central difference, whose error shrinks with the square of h. The tolerance below has
        // an absolute and a relative part: a derivative of 0.5 may be off by 1.5e-6.
        const double fd = (rp[r] - rm[r]) / (2 * h);
        EXPECT_NEAR(fd, jac->result[r], 1e-6 * (1.0 + fabs(fd))) << "row " << r;
      }
    }
  }
}

// Residual and Jacobian columns of loop k at x, after the model values were
// set as they are now.
std::vector<double> loopResponse(Model& m, int k, const double* x) {
  EQ_SYSTEM_NONLINEAR* sys = &m.state.nonlinearSystems[k];
  JACOBIAN_DATA* jac = &m.state.jacobians[sys->jacIndex];
  // Six residuals first, then the six columns one after the other: row r of column c is at 6 * (c
  // + 1) + r, so row 2 of column 3 is at 26.
  std::vector<double> out(6 * 7);
  // Has to come before the columns, as it puts x into the variables from which they are evaluated.
  residuals(m, k, x, out.data());
  for (int c = 0; c < 6; ++c) {
    for (int i = 0; i < 6; ++i) jac->seed[i] = i == c ? 1.0 : 0.0;
    sys->jacColumnFn(&m.data, testThreadData(), jac, nullptr);
    for (int r = 0; r < 6; ++r) out[6 * (c + 1) + r] = jac->result[r];
  }
  return out;
}

// What loop k states it reads besides its unknowns is all it reads at x: any
// other model value changed leaves residual and Jacobian as they were, to the
// bit, and the residual writes no model value but the unknowns. A value it
// states is read.
void expectOnlyStatedInputsRead(Model& m, int k, const double* x) {
  // Disturbs one model value at a time and compares two answers: whether the stated inputs
  // changed, and whether the loop's response did. The ASSERT lines leave this function alone,
  // which has to return void for them, and the calling test goes on.
  EQ_SYSTEM_NONLINEAR* sys = &m.state.nonlinearSystems[k];
  ASSERT_NE(nullptr, (void*)sys->inputsFn);
  ASSERT_EQ(0, sys->jacInitFn(&m.data, testThreadData(), &m.state.jacobians[sys->jacIndex]));
  const std::vector<double> before = loopResponse(m, k, x);
  std::vector<double> stated((size_t)sys->numInputs);
  sys->inputsFn(&m.data, stated.data());
  std::set<int> unknowns(Brackwell_loops[k].unknowns, Brackwell_loops[k].unknowns + 6);
  const int values = m.model.numRealVars + m.model.numRealParams;
  for (int vr = 0; vr < values; ++vr) {
    // The unknowns are overwritten with x by each residual call, so disturbing them would prove
    // nothing.
    if (unknowns.count(vr)) continue;
    double& value = vr < m.model.numRealVars ? m.var(vr) : m.par(vr);
    const double saved = value;
    // The added 1.0 makes sure that a value of zero changes too: 0 becomes 1, and 400 becomes 601.
    value = saved * 1.5 + 1.0;
    std::vector<double> now((size_t)sys->numInputs);
    sys->inputsFn(&m.data, now.data());
    // A comparison of bytes counts the smallest difference, and equal NaN patterns count as
    // unchanged, which the == operator would not do.
    const bool isStated = memcmp(now.data(), stated.data(), now.size() * sizeof(double)) != 0;
    const std::vector<double> after = loopResponse(m, k, x);
    const bool read = memcmp(after.data(), before.data(), after.size() * sizeof(double)) != 0;
    // Fails both ways: for a value the loop reads without stating it, and for one it states but
    // does not use.
    EXPECT_EQ(read, isStated) << "value reference " << vr;
    // Kept before the value is put back, since the check after it needs what the residual left
    // there. Restoring first also keeps the next round free of this round's disturbance.
    const double written = value;
    value = saved;
    EXPECT_EQ(written, saved * 1.5 + 1.0) << "the residual wrote value reference " << vr;
  }
  freeAnalyticJacobian(&m.state.jacobians[sys->jacIndex]);
}

TEST(BrackwellLoops, StatedInputsAreAllTheLoopsReadBesidesTheirUnknowns) {
  const auto solution = defaultSolution();
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  // With shunt data at zero, a product with that zero could hide that another value is read. Lines
  // with different data make a mix-up between them visible as well.
  shuntData(m);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(Brackwell_loops[k].eqIndex);
    double x[6];
    offOperatingPoint(solution, k, x);
    expectOnlyStatedInputsRead(m, k, x);
  }
}

// ---- simulation blocks: magnitude errors and once-only limit warnings -------------

extern "C" {
// Declared by hand for direct calls, with the same need to match the model's signatures as the
// blocks at the top.
void Brackwell_eqFunction_78(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_148(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_149(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_150(SIM_DATA*, THREAD_DATA*);
void Brackwell_eqFunction_151(SIM_DATA*, THREAD_DATA*);
}

struct Warning {
  std::string text;
  int lineStart;
  int eqIndex;  // 0 for the plain warning hook
};
// Shared by the two recording functions, which have the fixed signatures of the hooks and no place
// for a context argument. WarningHooks empties it at the start of a test.
std::vector<Warning> g_warnings;

// Stands in for the plain warning hook and returns normally, so the model code goes on after the
// warning. Text past 1023 characters is cut off by vsnprintf.
void recordWarning(FILE_INFO info, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[1024];
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_warnings.push_back({text, info.lineStart, 0});
}
void recordWarningWithIndexes(FILE_INFO info, const int* indexes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[1024];
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The index array begins with its own length, so the equation number is in the second element.
  EXPECT_EQ(1, indexes[0]);
  g_warnings.push_back({text, info.lineStart, indexes[1]});
}

// The member initialisers save the current hooks before the constructor body replaces them, and
// the destructor puts them back. Warnings are thus recorded for as long as the object lives, also
// when an ASSERT leaves the test early.
struct WarningHooks {
  vnk_assert_warning_t plain = vnk_assert_warning;
  vnk_assert_warning_withEquationIndexes_t indexed = vnk_assert_warning_withEquationIndexes;
  WarningHooks() {
    g_warnings.clear();
    vnk_assert_warning = recordWarning;
    vnk_assert_warning_withEquationIndexes = recordWarningWithIndexes;
  }
  ~WarningHooks() {
    vnk_assert_warning = plain;
    vnk_assert_warning_withEquationIndexes = indexed;
  }
};

TEST(BrackwellBlocks, NaNMagnitudeWarnsThenRaisesAndKeepsTheTarget) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  WarningHooks hooks;
  m.var(BW_v_re) = NAN;
  m.var(BW_line3_UA) = 17.0;
  // The lambda must not capture anything if runGuarded is to accept it, and a static variable can
  // be used without a capture. It is assigned separately so that a repeated run does not keep the
  // address of an earlier Model.
  static Model* current;
  current = &m;
  EXPECT_EQ(1, runGuarded([](void*) { Brackwell_eqFunction_78(&current->data, testThreadData()); }, nullptr));
  EXPECT_EQ("Model error: Argument of sqrt(v_re ^ 2.0 + v_im ^ 2.0) was nan should be >= 0", lastError());
  // The error is raised before the result is stored, so the 17.0 put there beforehand survives.
  EXPECT_EQ(17.0, m.var(BW_line3_UA));
  ASSERT_EQ(1u, g_warnings.size());
  EXPECT_EQ("The following assertion has been violated at time 0.000000", g_warnings[0].text);
  EXPECT_EQ(0, g_warnings[0].lineStart);

  m.var(BW_v_re) = 230.0;
  m.var(BW_v_im) = 0.0;
  Brackwell_eqFunction_78(&m.data, testThreadData());
  // For v = 230 + j0 this is sqrt(3) * 230, the line-to-line voltage belonging to a phase voltage
  // of 230 V.
  EXPECT_EQ(398.3716857408417, m.var(BW_line3_UA));
}

TEST(BrackwellBlocks, LimitWarningsShowOncePerLibrary) {
  // The checks triggered below are used up for the whole process, not just for this instance. No
  // other test in the program may trip them earlier, or the counts here no longer hold.
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  WarningHooks hooks;
  // The limits are normally derived by updateBoundParameters. This test does not call it and sets
  // them directly.
  m.par(BW_load3_maxU) = 440.0;
  m.par(BW_load3_minU) = 360.0;
  m.var(BW_line3_IA) = 60.0;  // at the limit: no warning
  // A comparison with NaN is false, so a check that warns when the voltage lies outside a limit
  // stays quiet. The current check further down requires IA <= 60.0 to be true, and there NaN does
  // warn.
  m.var(BW_load3_U) = NAN;    // a NaN voltage passes both voltage checks
  Brackwell_eqFunction_151(&m.data, testThreadData());
  Brackwell_eqFunction_150(&m.data, testThreadData());
  Brackwell_eqFunction_149(&m.data, testThreadData());
  EXPECT_TRUE(g_warnings.empty());

  m.state.initialPhase = 1;
  // The nearest double above 60, which shows that the limit is applied without any margin.
  m.var(BW_line3_IA) = nextafter(60.0, 100.0);
  m.var(BW_line4_IA) = NAN;  // a NaN current fails the current check
  Brackwell_eqFunction_151(&m.data, testThreadData());
  Brackwell_eqFunction_148(&m.data, testThreadData());
  // A failed check gives two records: the violated condition through the plain hook, then the
  // message through the hook with equation indexes. Block 151 fills entries 0 and 1, block 148
  // entries 2 and 3.
  ASSERT_EQ(4u, g_warnings.size());
  EXPECT_EQ("The following assertion has been violated during initialization at time 0.000000\nline3.IA <= 60.0",
            g_warnings[0].text);
  EXPECT_EQ(227, g_warnings[0].lineStart);
  EXPECT_EQ(">>> Current flowing the line is exceeding the maximum admissible current for Brackwell.line3",
            g_warnings[1].text);
  EXPECT_EQ(151, g_warnings[1].eqIndex);
  EXPECT_EQ(148, g_warnings[3].eqIndex);

  // Just above the 440.0 set earlier, which adds the fifth and sixth records.
  m.var(BW_load3_U) = 441.0;
  Brackwell_eqFunction_150(&m.data, testThreadData());
  ASSERT_EQ(6u, g_warnings.size());
  EXPECT_EQ(">>> Voltage is above the maximum acceptable value for Brackwell.load3", g_warnings[5].text);
  EXPECT_EQ(527, g_warnings[5].lineStart);

  // Each check stays silent after its warning, in this and any other instance.
  Model other;
  ASSERT_TRUE(other.ready) << lastError();
  other.var(BW_line3_IA) = 1000.0;
  other.var(BW_load3_U) = 1000.0;
  Brackwell_eqFunction_151(&other.data, testThreadData());
  Brackwell_eqFunction_150(&other.data, testThreadData());
  // The first instance still holds a current above the limit, so the silence comes from the check
  // being used up and not from the values.
  Brackwell_eqFunction_151(&m.data, testThreadData());
  EXPECT_EQ(6u, g_warnings.size());
}

// Plain Newton steps with the model's own Jacobian (dense, by colour sweeps
// as the solver scatters it) reach the tabled operating point from the start
// point the initialization gives the loops: residual, Jacobian and pattern
// describe one and the same system.
TEST(BrackwellLoops, NewtonWithTheAnalyticJacobianReachesTheOperatingPoint) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  m.lineParameters();
  const auto solution = defaultSolution();
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(Brackwell_loops[k].eqIndex);
    EQ_SYSTEM_NONLINEAR* sys = &m.state.nonlinearSystems[k];
    JACOBIAN_DATA* jac = &m.state.jacobians[k];
    ASSERT_EQ(0, sys->jacInitFn(&m.data, testThreadData(), jac));
    // Start: currents 0, port-B voltage at UNom / sqrt(3) + j0.
    double x[6];
    for (int i = 0; i < 6; ++i) {
      const int vr = Brackwell_loops[k].unknowns[i];
      const bool voltageRe =
          vr == BW_line2_terminalB_v_re || vr == BW_load2_terminal_v_re || vr == BW_line4_terminalB_v_re;
      // Real voltages start at 400 / sqrt(3), about 230.94 V, close to the solution near 229.84 V.
      x[i] = voltageRe ? 400.0 / BW_SQRT3 : 0.0;
    }
    double res[6];
    // A fixed number of steps without a test for convergence. Once the solution is reached,
    // further steps move x by rounding alone.
    for (int iteration = 0; iteration < 30; ++iteration) {
      residuals(m, k, x, res);
      double J[36];  // column-major
      // Evaluated at the x that the residual call just above stored in the model. It must not move
      // ahead of that call.
      ASSERT_EQ(0, evaluateAnalyticJacobianByColors(&m.data, testThreadData(), jac, nullptr, sys->jacColumnFn, J,
                                                    nullptr, nullptr, nullptr));
      // Solve J dx = -res by Gaussian elimination with partial pivoting.
      double A[6][7];
      for (int r = 0; r < 6; ++r) {
        // Entry (r, c) of the column-major matrix is at c * 6 + r, for example row 2 of column 3
        // at 20. The seventh column of A carries the right-hand side.
        for (int c = 0; c < 6; ++c) A[r][c] = J[c * 6 + r];
        A[r][6] = -res[r];
      }
      for (int c = 0; c < 6; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 6; ++r) {
          if (fabs(A[r][c]) > fabs(A[pivot][c])) pivot = r;
        }
        // The comparison is false for NaN too, so a Jacobian that is not a number stops here as
        // well as a singular one.
        ASSERT_GT(fabs(A[pivot][c]), 0.0) << "singular Jacobian at iteration " << iteration;
        // Swaps all seven columns, so that the right-hand side moves with its row.
        for (int q = 0; q < 7; ++q) std::swap(A[c][q], A[pivot][q]);
        for (int r = c + 1; r < 6; ++r) {
          const double f = A[r][c] / A[c][c];
          for (int q = c; q < 7; ++q) A[r][q] -= f * A[c][q];
        }
      }
      double dx[6];
      // Back substitution from the last row upwards: each row needs the dx of the rows below it.
      for (int r = 5; r >= 0; --r) {
        double sum = A[r][6];
        for (int q = r + 1; q < 6; ++q) sum -= A[r][q] * dx[q];
        dx[r] = sum / A[r][r];
      }
      for (int i = 0; i < 6; ++i) x[i] += dx[i];
    }
    for (int i = 0; i < 6; ++i) {
      const double expected = solution.at(Brackwell_loops[k].unknowns[i]);
      EXPECT_NEAR(expected, x[i], 1e-9 * (1.0 + fabs(expected))) << "unknown " << i;
    }
  }
}

// ---- bound parameters and attributes ---------------------------------------------

TEST(BrackwellBounds, DerivedParametersAndVoltageAttributes) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  m.par(BW_line3_Imax) = 5.0;  // a host value does not survive
  m.par(BW_load2_UNom) = 1000.0;
  // Just above 1000, to take the other branch: load2 at exactly 1000 gets the factors 1.1 and 0.9,
  // load3 gets 1.05 and 0.95.
  m.par(BW_load3_UNom) = 1000.0000001;
  EXPECT_EQ(0, runGuarded(
                   [](void* a) {
                     Model* mm = static_cast<Model*>(a);
                     Brackwell_callback.updateBoundParameters(&mm->data, testThreadData());
                   },
                   &m))
      << lastError();
  for (int vr : {BW_line2_Imax, BW_line3_Imax, BW_line4_Imax}) {
    EXPECT_EQ(60.0, m.par(vr));
    EXPECT_EQ(1, m.record(vr).valueEvaluated);
    // The derived value goes into the parameter and the record is marked as evaluated, but its
    // start value stays at 0.
    EXPECT_EQ(0.0, m.record(vr).start);
  }
  EXPECT_EQ(1.1, m.par(BW_load1_highVoltage));
  // The product 1.1 * 400 in double precision. EXPECT_EQ compares exactly, and a plain 440.0 would
  // fail.
  EXPECT_EQ(440.00000000000006, m.par(BW_load1_maxU));
  EXPECT_EQ(0.9, m.par(BW_load1_lowVoltage));
  EXPECT_EQ(360.0, m.par(BW_load1_minU));
  EXPECT_EQ(1.1, m.par(BW_load2_highVoltage));  // equality counts as low voltage
  EXPECT_EQ(0.9, m.par(BW_load2_lowVoltage));
  EXPECT_EQ(1.05, m.par(BW_load3_highVoltage));
  EXPECT_EQ(0.95, m.par(BW_load3_lowVoltage));

  // Back to the default voltage, so that all three variables below expect the same 400 / sqrt(3).
  m.par(BW_load2_UNom) = 400.0;
  m.par(BW_load3_UNom) = 400.0;
  EXPECT_EQ(0, Brackwell_callback.updateBoundVariableAttributes(&m.data, testThreadData()));
  for (int vr : {BW_line4_terminalB_v_re, BW_load2_terminal_v_re, BW_line2_terminalB_v_re}) {
    // The value is written to three places: nominal, start and the variable itself. The loops copy
    // the nominal values from the records in staticDataFn, so this hook has to run before that for
    // them to see it.
    EXPECT_EQ(230.94010767585036, m.record(vr).nominal) << vr;
    EXPECT_EQ(230.94010767585036, m.record(vr).start) << vr;
    EXPECT_EQ(230.94010767585036, m.var(vr)) << vr;
  }
}

// ---- stub hooks -----------------------------------------------------------------

TEST(BrackwellStubs, FixedBehaviours) {
  Model m;
  ASSERT_TRUE(m.ready) << lastError();
  const MODEL_CALLBACKS& cb = Brackwell_callback;
  int marker = 0;
  // Points to something at first, so that the null found afterwards can only have been written by
  // the hook.
  int* indexes = &marker;
  EXPECT_STREQ("empty", cb.zeroCrossingDescription(3, &indexes));
  EXPECT_EQ(nullptr, indexes);
  EXPECT_STREQ("empty", cb.relationDescription(0));
  // Marks that show the hook leaves the output array alone: it counts the call and returns.
  double gout[2] = {7.0, 8.0};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, cb.function_ZeroCrossings(&m.data, testThreadData(), gout));
  EXPECT_EQ(3u, m.state.callCounters.zcCalls);
  EXPECT_EQ(7.0, gout[0]);
  EXPECT_EQ(0, cb.function_ZeroCrossingsEquations(&m.data, testThreadData()));
  EXPECT_EQ(1u, m.state.callCounters.zcEquationCalls);
  EXPECT_EQ(0, cb.functionODE(&m.data, testThreadData()));
  EXPECT_EQ(1u, m.state.callCounters.odeCalls);
  EXPECT_EQ(-1, cb.initializeDAEmodeData(&m.data, m.state.daeResidualData));
  EXPECT_EQ(-1, cb.symbolicInlineSystem(&m.data, testThreadData()));
  EXPECT_EQ(0, cb.function_updateRelations(&m.data, testThreadData(), 1));

  // An allocated array, which the hook has to free and clear. The second call starts from null and
  // must leave it at null.
  m.state.externalObjects = static_cast<void**>(calloc(1, sizeof(void*)));
  cb.callExternalObjectDestructors(&m.data, testThreadData());
  EXPECT_EQ(nullptr, m.state.externalObjects);
  cb.callExternalObjectDestructors(&m.data, testThreadData());
  EXPECT_EQ(nullptr, m.state.externalObjects);

  // The null arguments show that these hooks raise their error before they look at data or thread.
  // The number passed in comes back in the message.
  EXPECT_EQ(1, runGuarded([](void*) { Brackwell_callback.function_updateSynchronous(nullptr, nullptr, 7); }, nullptr));
  EXPECT_NE(std::string::npos, lastError().find("Internal Error: unknown base partition 7")) << lastError();
  EXPECT_EQ(1,
            runGuarded([](void*) { Brackwell_callback.function_equationsSynchronous(nullptr, nullptr, 9); }, nullptr));
  EXPECT_NE(std::string::npos, lastError().find("Internal Error: unknown sub partition 9")) << lastError();
  EXPECT_EQ(1, runGuarded([](void*) { Brackwell_callback.mayer(nullptr, nullptr, nullptr); }, nullptr));
  EXPECT_NE(std::string::npos, lastError().find("The model was not compiled with -g=Optivar")) << lastError();
}

// Returns the lines without their newline. A last piece with no newline is not returned but makes
// the check fail: "a\nb\n" gives two lines and start ends at 4, the length of the text.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    result.push_back(text.substr(start, nl - start));
  EXPECT_EQ(text.size(), start) << "the text ends with a newline";
  return result;
}

// Counts the %s places. The templates are format strings, so whoever fills one has to pass exactly
// as many strings, six for the first and nine for the second.
size_t placeholders(const std::string& text) {
  size_t n = 0;
  for (size_t p = 0; (p = text.find("%s", p)) != std::string::npos; p += 2) ++n;
  return n;
}

TEST(BrackwellStubs, LinearisationTemplates) {
  const std::string frame = Brackwell_callback.linear_model_frame();
  const auto f = lines(frame);
  ASSERT_EQ(29u, f.size());
  EXPECT_EQ("model linearized_model \"Brackwell\" ", f[0]);
  EXPECT_EQ("\t[%s];", f[14]);
  EXPECT_EQ("  Real 'u_v_im' = u[1];", f[21]);
  EXPECT_EQ("end linearized_model;", f[28]);
  EXPECT_EQ(6u, placeholders(frame));

  const std::string recovery = Brackwell_callback.linear_model_datarecovery_frame();
  const auto r = lines(recovery);
  ASSERT_EQ(84u, r.size());
  EXPECT_EQ(" parameter Integer n = 0 \"number of states\";", r[1]);
  // 46 is the number of real variables, and z[n] is the one with value reference n - 1. The lines
  // follow in that order from r[33], so z[13] is at r[45] and z[46], which is v_re, at r[78].
  EXPECT_EQ("  parameter Real z0[46] = %s;", r[7]);
  EXPECT_EQ("  Real 'z_i_im' = z[1];", r[33]);
  EXPECT_EQ("  Real 'z_line2.terminalB.v.re' = z[13];", r[45]);
  EXPECT_EQ("  Real 'z_v_re' = z[46];", r[78]);
  EXPECT_EQ("  z = Cz * x + Dz * u;", r[82]);
  EXPECT_EQ(9u, placeholders(recovery));
}

// ---- complex records ----------------------------------------------------------------

TEST(BrackwellRecordTypes, ConstructorsDescriptionsAndCopies) {
  Daltrex_Types_myComplexImpedance z = vnk_Daltrex_Types_myComplexImpedance(nullptr, 0.0215787, 0.0265787);
  EXPECT_EQ(0.0215787, z.re);
  EXPECT_EQ(0.0265787, z.im);

  vnk_alloc_interface_pooled.init();
  // Made-up pointers: the box is expected to store the two field pointers as they are, without
  // following them.
  void* re = (void*)0x1003;
  void* im = (void*)0x2003;
  void* boxed = boxptr_Complex(nullptr, re, im);
  // A boxed pointer carries the tag 3 in its low bits. Taking it off gives the words behind it:
  // header, description, then the two fields.
  ASSERT_EQ(3u, reinterpret_cast<uintptr_t>(boxed) & 7u);
  void** words = reinterpret_cast<void**>(static_cast<char*>(boxed) - 3);
  EXPECT_EQ(3084u, *reinterpret_cast<uint64_t*>(&words[0]));
  EXPECT_EQ(&Complex__desc, words[1]);
  EXPECT_EQ(re, words[2]);
  EXPECT_EQ(im, words[3]);
  EXPECT_STREQ("Complex", Complex__desc.name);
  EXPECT_STREQ("re", Complex__desc.fieldNames[0]);
  EXPECT_STREQ("im", Complex__desc.fieldNames[1]);
  EXPECT_STREQ("Corvel_SIunits_ComplexCurrent", Corvel_SIunits_ComplexCurrent__desc.path);
  EXPECT_STREQ("Corvel.SIunits.ComplexCurrent", Corvel_SIunits_ComplexCurrent__desc.name);
  void* boxedY = boxptr_Daltrex_Types_myComplexAdmittance(nullptr, re, im);
  // Both record types have the same layout, and the description in word 1 is what tells them
  // apart.
  EXPECT_EQ(&Daltrex_Types_myComplexAdmittance__desc, reinterpret_cast<void**>(static_cast<char*>(boxedY) - 3)[1]);

  Complex source = {1.5, -2.5}, destination = {0, 0};
  // The source comes first and the destination second, the reverse of memcpy.
  Complex_copy_p(&source, &destination);
  EXPECT_EQ(1.5, destination.re);
  EXPECT_EQ(-2.5, destination.im);
  EXPECT_EQ(1.5, source.re);
  // Constructing leaves the fields as they are: the -2.5 copied before is still there.
  Complex_construct_p(&destination);
  EXPECT_EQ(-2.5, destination.im);
}

// ---- the model-information file ---------------------------------------------------

TEST(BrackwellModelInfo, FileLoadsAndLoopsNameTheirIterationVariables) {
  const std::string json = readFile(BRACKWELL_MODEL_DIR "/resources/Brackwell_info.json");
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(std::string::npos, json.find('\t'));
  // Quoted strings are removed before the search, so that these words may occur in names and
  // comments but not as JSON values.
  for (const char* literal : {"true", "false", "null"})
    EXPECT_EQ(std::string::npos, std::regex_replace(json, std::regex(R"("[^"]*")"), "").find(literal)) << literal;

  // Static so that the lambda below can use it without a capture; memset then clears what an
  // earlier run may have left.
  static MODEL_INFO info;
  memset(&info, 0, sizeof info);
  info.jsonPath = strdup(BRACKWELL_MODEL_DIR "/resources/Brackwell_info.json");
  // The two counts must be in place before modelInfoInit, which gets nothing but this record to
  // work from.
  info.numEquations = 179;
  info.numFunctions = 5;
  ASSERT_EQ(0, runGuarded([](void*) { modelInfoInit(&info); }, nullptr)) << lastError();
  // Entry i describes equation i, so an equation number can be used directly as an index, as the
  // loop below does.
  for (int i = 0; i < 179; ++i) EXPECT_EQ(i, info.equationInfo[i].eqIndex);
  for (int k = 0; k < 6; ++k) {
    const EQUATION_ENTRY& e = info.equationInfo[Brackwell_loops[k].eqIndex];
    SCOPED_TRACE(e.eqIndex);
    ASSERT_EQ(6, e.numDefines);
    // Names are compared position by position, so the file has to list the iteration variables in
    // the same order as the loop's unknowns.
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(Brackwell_varRecords[Brackwell_loops[k].unknowns[i]].name, e.defines[i]);
  }
  EXPECT_EQ(1, info.equationInfo[78].numDefines);
  EXPECT_STREQ("line3.UA", info.equationInfo[78].defines[0]);
  EXPECT_STREQ("Complex", info.functionNames[0].name);
  // The path was duplicated by this test and is freed by it, after the record has been released.
  modelInfoDeinit(&info);
  free(info.jsonPath);
}

}  // namespace

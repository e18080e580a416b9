// The medium-voltage unit's variables as a host sees them: start values of a
// fresh instance, aliases with their signs, the value-reference bound, the
// agreement of modelDescription.xml with the library, and the interface
// voltage the unit computes.
#include "support/fmu_test_support.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace fmu_test;

namespace {

// Start values of the inputs (0-1) and parameters (34-74) as the model
// declares them; the computed parameters (Y, Z, k, Imax, SNom) start at 0.
const std::map<fmi2ValueReference, double>& declared_starts() {
  static const std::map<fmi2ValueReference, double> starts = {
      {0, 0.0},  {1, 0.0},      {34, 0.0},   {35, 0.0},     {36, 0.0},     {37, 0.9},     {38, 20000.0}, {39, 0.3},
      {40, 0.0}, {41, 0.0},     {42, 0.0},   {43, 0.0},     {44, 1.0},     {45, 63000.0}, {46, 0.0},     {47, 0.0},
      {48, 0.0}, {49, 0.3},     {50, 0.0},   {51, 63000.0}, {52, 20000.0}, {53, 1e-09},   {54, 0.0},     {55, 0.0},
      {56, 0.0}, {57, 0.0},     {58, 0.0},   {59, 0.0},     {60, 0.0},     {61, 0.0},     {62, 0.0},     {63, 1e-09},
      {64, 0.0}, {65, 20000.0}, {66, 400.0}, {67, 1e-09},   {68, 0.0},     {69, 0.0},     {70, 0.0},     {71, 0.0},
      {72, 0.0}, {73, 0.0},     {74, 0.0}};
  return starts;
}

// Alias value reference -> (target value reference, negated).
struct AliasTarget {
  fmi2ValueReference alias;
  fmi2ValueReference target;
  bool negated;
};

const std::vector<AliasTarget>& alias_targets() {
  static const std::vector<AliasTarget> aliases = {
      {75, 32, false}, {76, 33, false}, {77, 0, false},  {78, 1, false},  {79, 0, true},   {80, 1, true},
      {81, 32, false}, {82, 33, false}, {83, 32, false}, {84, 33, false}, {85, 23, false}, {86, 24, false},
      {87, 30, true},  {88, 31, true},  {89, 14, true},  {90, 15, true},  {91, 16, false}, {92, 17, false},
      {93, 7, true},   {94, 8, true},   {95, 9, false},  {96, 10, false}, {97, 0, false},  {98, 1, false},
      {99, 32, false}, {100, 33, false}};
  return aliases;
}

class QuenmoorVariables : public testing::Test {
 protected:
  void SetUp() override { host_ = load_quenmoor(); }
  std::unique_ptr<FmuHost> host_;
};

TEST_F(QuenmoorVariables, FreshInstanceHoldsDeclaredStartsOfInputsAndParameters) {
  for (fmi2Type type : {fmi2CoSimulation, fmi2ModelExchange}) {
    FmuInstance instance(*host_, "fresh", type);
    std::vector<fmi2ValueReference> refs = {0, 1};
    for (fmi2ValueReference r = 34; r <= 74; ++r) refs.push_back(r);
    std::vector<double> values(refs.size());
    if (type == fmi2ModelExchange) {
      // Model Exchange allows the getters only from Initialization Mode on.
      ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK) << describe_log(host_->context());
    }
    // In Model Exchange's Initialization Mode the getter runs the
    // initialization, which computes the calculated parameters, so only the
    // independent ones keep their starts there.
    ASSERT_EQ(instance.get_real(refs, values), fmi2OK) << describe_log(host_->context());
    for (std::size_t k = 0; k < refs.size(); ++k) {
      const ScalarVariable* v = nullptr;
      for (const auto& sv : host_->model().variables)
        if (sv.value_reference == refs[k]) v = &sv;
      ASSERT_NE(v, nullptr) << "vr " << refs[k];
      if (type == fmi2ModelExchange && v->causality == "calculatedParameter") continue;
      EXPECT_EQ(values[k], declared_starts().at(refs[k])) << v->name << " (vr " << refs[k] << ")";
    }
  }
}

TEST_F(QuenmoorVariables, AliasesOfInputsWriteTheirTargetWithSign) {
  FmuInstance instance(*host_, "alias", fmi2CoSimulation);
  struct Case {
    fmi2ValueReference alias;
    double written;
    fmi2ValueReference input;
    double expected;
  };
  const std::vector<Case> cases = {{77, 1.5, 0, 1.5},  {78, 2.5, 1, 2.5}, {79, 3.0, 0, -3.0},
                                   {80, 2.0, 1, -2.0}, {97, 4.0, 0, 4.0}, {98, -7.0, 1, -7.0}};
  for (const Case& c : cases) {
    ASSERT_EQ(instance.set_real({c.alias}, {c.written}), fmi2OK);
    std::vector<double> read(2);
    ASSERT_EQ(instance.get_real({c.input, c.alias}, read), fmi2OK) << describe_log(host_->context());
    EXPECT_EQ(read[0], c.expected) << "alias " << c.alias;
    EXPECT_EQ(read[1], c.written) << "alias " << c.alias << " read back";
  }
}

TEST_F(QuenmoorVariables, EveryAliasReadsItsTargetWithSignAfterInitialization) {
  FmuInstance instance(*host_, "aliases", fmi2CoSimulation);
  ASSERT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 1.0), fmi2OK);
  ASSERT_EQ(instance.set_real({1, 0}, {40.0, -15.0}), fmi2OK);
  ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK);
  ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK) << describe_log(host_->context());
  ASSERT_EQ(instance.do_step(0.0, 0.1), fmi2OK) << describe_log(host_->context());

  std::vector<fmi2ValueReference> refs;
  for (const auto& a : alias_targets()) {
    refs.push_back(a.target);
    refs.push_back(a.alias);
  }
  std::vector<double> values(refs.size());
  ASSERT_EQ(instance.get_real(refs, values), fmi2OK) << describe_log(host_->context());
  for (std::size_t k = 0; k < alias_targets().size(); ++k) {
    const AliasTarget& a = alias_targets()[k];
    double target = values[2 * k], alias = values[2 * k + 1];
    EXPECT_EQ(alias, a.negated ? -target : target) << "alias " << a.alias << " of " << a.target;
    if (a.negated) {
      EXPECT_NE(target, 0.0) << "target " << a.target << " gives the sign nothing to show";
    }
  }
}

TEST_F(QuenmoorVariables, ReferencesFromTheBoundOnAreRefused) {
  struct Case {
    const char* function;
    fmi2ValueReference vr;
  };
  for (const Case& c : {Case{"fmi2GetReal", 101}, Case{"fmi2SetReal", 101}, Case{"fmi2GetReal", 4000000000u}}) {
    CallbackContext context;
    FmuInstance instance(*host_, "bound", fmi2CoSimulation, true, &context);
    std::vector<double> values = {1.0};
    fmi2Status status = std::string(c.function) == "fmi2GetReal" ? instance.get_real({c.vr}, values)
                                                                 : instance.set_real({c.vr}, values);
    EXPECT_EQ(status, fmi2Error) << c.function;
    std::string expected = std::string(c.function) + ": Illegal value reference " + std::to_string(c.vr) + ".";
    EXPECT_TRUE(logged(context, fmi2Error, "logStatusError", expected)) << expected << "\n" << describe_log(context);
    // The refusal put the instance into Error: even a legal setter is refused.
    EXPECT_EQ(instance.set_real({0}, {1.0}), fmi2Error);
  }
  // The last legal reference is accepted.
  FmuInstance instance(*host_, "last", fmi2CoSimulation);
  std::vector<double> values(1);
  EXPECT_EQ(instance.get_real({100}, values), fmi2OK) << describe_log(host_->context());
}

TEST_F(QuenmoorVariables, ModelDescriptionAgreesWithTheLibrary) {
  const ModelDescription& md = host_->model();
  EXPECT_EQ(md.fmi_version, "2.0");
  EXPECT_EQ(md.guid.size(), 38u);
  EXPECT_EQ(md.model_exchange_identifier, "Quenmoor");
  EXPECT_EQ(md.cosimulation_identifier, "Quenmoor");
  EXPECT_EQ(md.number_of_event_indicators, 0u);
  EXPECT_EQ(md.number_of_continuous_states, 0u);
  EXPECT_EQ(md.log_categories, (std::vector<std::string>{"logEvents", "logSingularLinearSystems", "logNonlinearSystems",
                                                         "logDynamicStateSelection", "logStatusWarning",
                                                         "logStatusDiscard", "logStatusError", "logStatusFatal",
                                                         "logStatusPending", "logAll", "logFmi2Call"}));
  EXPECT_EQ(md.default_start_time, 0.0);
  EXPECT_EQ(md.default_stop_time, 1.0);
  EXPECT_EQ(md.default_step_size, 0.002);
  EXPECT_EQ(md.default_tolerance, 1e-6);

  // One Real per record, value references 0-74 in order, no aliases, unique names.
  ASSERT_EQ(md.variables.size(), 75u);
  std::set<std::string> names;
  for (std::size_t k = 0; k < md.variables.size(); ++k) {
    const ScalarVariable& v = md.variables[k];
    EXPECT_EQ(v.value_reference, k) << v.name;
    EXPECT_EQ(v.type, "Real") << v.name;
    EXPECT_TRUE(names.insert(v.name).second) << "repeated name " << v.name;
    bool parameter = k >= 34;
    bool calculated = v.causality == "calculatedParameter";
    if (k == 0 || k == 1) {
      EXPECT_EQ(v.causality, "input") << v.name;
    } else if (k == 32 || k == 33) {
      EXPECT_EQ(v.causality, "output") << v.name;
    } else if (parameter) {
      EXPECT_TRUE(v.causality == "parameter" || calculated) << v.name << " " << v.causality;
    } else {
      EXPECT_EQ(v.causality, "local") << v.name;
    }
    // A start is declared exactly for inputs and independent parameters.
    EXPECT_EQ(v.has_start, v.causality == "input" || v.causality == "parameter") << v.name;
    if (v.has_start) {
      ASSERT_TRUE(v.start.has_value()) << v.name;
      EXPECT_EQ(*v.start, declared_starts().at(v.value_reference)) << v.name;
    }
  }
  EXPECT_EQ(md.variables[0].name, "i_im");
  EXPECT_EQ(md.variables[1].name, "i_re");
  EXPECT_EQ(md.variables[32].name, "v_im");
  EXPECT_EQ(md.variables[33].name, "v_re");
  std::set<std::string> calculated;
  for (const auto* v : md.with_causality("calculatedParameter")) calculated.insert(v->name);
  EXPECT_EQ(calculated, (std::set<std::string>{"line1.Imax", "line1.Y.im", "line1.Y.re", "line1.Z.im", "line1.Z.re",
                                               "tra1.SNom", "tra1.Y.im", "tra1.Y.re", "tra1.Z.im", "tra1.Z.re",
                                               "tra1.k.im", "tra1.k.re", "tra2.SNom", "tra2.Y.im", "tra2.Y.re",
                                               "tra2.Z.im", "tra2.Z.re", "tra2.k.im", "tra2.k.re"}));

  // What the description declares, the library returns on a fresh instance,
  // and a host can instantiate with the description's GUID.
  FmuInstance instance(*host_, "agree", fmi2CoSimulation);
  for (const auto& v : md.variables) {
    if (!v.has_start) continue;
    std::vector<double> value(1);
    ASSERT_EQ(instance.get_real({v.value_reference}, value), fmi2OK) << describe_log(host_->context());
    EXPECT_EQ(value[0], *v.start) << v.name;
  }
}

// The interface voltage of the unloaded network is the source voltage
// through both transformer ratios: 63000 V -> 20000 V -> 400 V line to line.
TEST_F(QuenmoorVariables, UnloadedInterfaceVoltageAndEvaluatedParameters) {
  FmuInstance instance(*host_, "unloaded", fmi2CoSimulation);
  ASSERT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 1.0), fmi2OK);
  {
    // tra2.SNom is evaluated at initialization: a calculated parameter
    // cannot be set.
    FmuInstance refused(*host_, "refused", fmi2CoSimulation);
    EXPECT_EQ(refused.set_real({64}, {999.0}), fmi2Error);
  }
  ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK);
  ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK) << describe_log(host_->context());
  std::vector<double> values(10);
  ASSERT_EQ(instance.get_real({33, 32, 29, 13, 21, 36, 50, 64, 59, 73}, values), fmi2OK)
      << describe_log(host_->context());
  EXPECT_NEAR(values[0], 400.0 / std::sqrt(3.0), 1e-9);  // v_re
  EXPECT_NEAR(values[1], 0.0, 1e-9);                     // v_im
  EXPECT_NEAR(values[2], 400.0, 1e-9);                   // tra2.UB
  EXPECT_EQ(values[3], 63000.0);                         // src.U, through the two literals
  EXPECT_EQ(values[4], 63000.0);                         // tra1.UA
  EXPECT_EQ(values[5], 60.0);                            // line1.Imax
  EXPECT_EQ(values[6], 100000.0);                        // tra1.SNom
  EXPECT_EQ(values[7], 250.0);                           // tra2.SNom, the host's value replaced
  EXPECT_EQ(values[8], 20000.0 * (1.0 / 63000.0));       // tra1.k.re
  EXPECT_EQ(values[9], 400.0 * (1.0 / 20000.0));         // tra2.k.re
}

std::size_t count_containing(const CallbackContext& context, const std::string& part) {
  std::size_t n = 0;
  for (const auto& e : context.log())
    if (e.message.find(part) != std::string::npos) ++n;
  return n;
}

// Initialize with the given values set while Instantiated, then read v.
fmi2Status initialize_and_read(FmuInstance& instance, const std::vector<fmi2ValueReference>& refs,
                               const std::vector<double>& values) {
  if (instance.setup_experiment(false, 0.0, 0.0, true, 1.0) != fmi2OK) return fmi2Error;
  if (instance.set_real(refs, values) != fmi2OK) return fmi2Error;
  if (instance.enter_initialization_mode() != fmi2OK) return fmi2Error;
  fmi2Status status = instance.exit_initialization_mode();
  if (status != fmi2OK) return status;
  std::vector<double> v(2);
  return instance.get_real({32, 33}, v);
}

// tra2 is loaded beyond its 250 kVA: the violated condition reaches the host
// (through the FMI layer's warning hook, with the component's source line)
// once per loaded library, whichever instance exceeds the limit again.
TEST_F(QuenmoorVariables, TransformerLimitWarnsOncePerLoadedLibrary) {
  const std::string text = "package.cvl:575: The following assertion has been violated";
  const std::string condition = "\ntra2.S <= 250000.0";
  CallbackContext first_context, second_context;
  FmuInstance first(*host_, "first", fmi2CoSimulation, true, &first_context);
  ASSERT_EQ(initialize_and_read(first, {1}, {500.0}), fmi2OK) << describe_log(first_context);
  FmuInstance second(*host_, "second", fmi2CoSimulation, true, &second_context);
  ASSERT_EQ(initialize_and_read(second, {1}, {600.0}), fmi2OK) << describe_log(second_context);
  EXPECT_EQ(count_containing(first_context, condition) + count_containing(second_context, condition), 1u)
      << describe_log(first_context) << describe_log(second_context);
  for (const auto& e : first_context.log())
    if (e.message.find(condition) != std::string::npos) {
      EXPECT_NE(e.message.find(text), std::string::npos) << e.message;
      EXPECT_EQ(e.status, fmi2Warning);
      EXPECT_EQ(e.category, "logStatusWarning");
    }
  // The line stays below its 60 A: no line warning.
  EXPECT_EQ(count_containing(first_context, "line1.IA <= 60.0"), 0u);
}

// A secondary nominal voltage above the primary one ends the initialization.
TEST_F(QuenmoorVariables, TransformerRatioAboveOneFailsTheInitialization) {
  CallbackContext context;
  FmuInstance instance(*host_, "ratio", fmi2CoSimulation, true, &context);
  EXPECT_EQ(initialize_and_read(instance, {66}, {30000.0}), fmi2Error);
  EXPECT_GE(count_containing(context, "tra2.UNomB / tra2.UNomA < 1.0"), 1u) << describe_log(context);
}

// A zero primary voltage stops the initialization in the ratio block of its
// transformer, before any loop is solved; a NaN interface current stops a
// later evaluation in the first block, before either loop is solved. The
// runtime prints the raised text on standard output.
TEST_F(QuenmoorVariables, FailuresStopInTheBlockThatMeetsThem) {
  struct Case {
    const char* what;
    fmi2ValueReference vr;
    double value;
    bool after_initialization;
    const char* text;
  };
  const Case cases[] = {
      {"zero tra2.UNomA", 65, 0.0, false,
       "division by zero at time 0, (a=1) / (b=0), where divisor b expression is: tra2.UNomA"},
      {"zero tra1.UNomA", 51, 0.0, false,
       "division by zero at time 0, (a=1) / (b=0), where divisor b expression is: tra1.UNomA"},
      {"NaN interface current", 1, NAN, true, "Model error: Argument of sqrt(i_re ^ 2.0 + i_im ^ 2.0) was "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallbackContext context;
    FmuInstance instance(*host_, "failure", fmi2ModelExchange, true, &context);
    ASSERT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 1.0), fmi2OK);
    if (!c.after_initialization) {
      ASSERT_EQ(instance.set_real({c.vr}, {c.value}), fmi2OK);
    }
    fflush(stdout);
    testing::internal::CaptureStdout();
    ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK);
    fmi2Status status = instance.exit_initialization_mode();
    std::vector<double> v(2);
    if (c.after_initialization) {
      EXPECT_EQ(status, fmi2OK);
      EXPECT_EQ(instance.set_real({c.vr}, {c.value}), fmi2OK);
      status = instance.get_real({32, 33}, v);
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, fmi2Error) << describe_log(context);
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_EQ(out.find("Solving linear system"), std::string::npos) << out;
  }
}

// The exported record constructors, as outside code that exchanges complex
// records with the unit calls them.
TEST_F(QuenmoorVariables, ExportedComplexRecordConstructors) {
  struct Record {
    double re, im;
  };
  using ByValue = Record (*)(void*, double, double);
  using Boxed = void* (*)(void*, void*, void*);
  for (const char* type : {"Complex", "Corvel_SIunits_ComplexCurrent", "Corvel_SIunits_ComplexVoltage",
                           "Daltrex_Types_myComplexAdmittance", "Daltrex_Types_myComplexImpedance"}) {
    SCOPED_TRACE(type);
    auto by_value = reinterpret_cast<ByValue>(dlsym(host_->library_handle(), (std::string("vnk_") + type).c_str()));
    auto boxed = reinterpret_cast<Boxed>(dlsym(host_->library_handle(), (std::string("boxptr_") + type).c_str()));
    ASSERT_NE(by_value, nullptr);
    ASSERT_NE(boxed, nullptr);
    Record r = by_value(nullptr, 0.0215787, 0.0265787);
    EXPECT_EQ(r.re, 0.0215787);
    EXPECT_EQ(r.im, 0.0265787);
    // A boxed record lives in the unit's region pool only during a call of
    // an instance; one instance keeps the pool alive here.
    FmuInstance instance(*host_, "records", fmi2CoSimulation);
    void *re = reinterpret_cast<void*>(0x1003), *im = reinterpret_cast<void*>(0x2003);
    void* box = boxed(nullptr, re, im);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(box) & 7u, 3u);
    const char* block = static_cast<const char*>(box) - 3;
    std::uint64_t header;
    std::memcpy(&header, block, sizeof header);
    EXPECT_EQ(header, 3084u);
    const void* const* slots = reinterpret_cast<const void* const*>(block);
    EXPECT_NE(slots[1], nullptr);
    EXPECT_EQ(slots[2], re);
    EXPECT_EQ(slots[3], im);
    struct Description {
      const char* path;
      const char* name;
      const char** fields;
    };
    const Description* desc = static_cast<const Description*>(slots[1]);
    EXPECT_STREQ(desc->path, type);
    EXPECT_STREQ(desc->fields[0], "re");
    EXPECT_STREQ(desc->fields[1], "im");
  }
}

}  // namespace

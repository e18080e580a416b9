// The low-voltage unit's variables through the FMI boundary: start values of
// a fresh instance, aliases with their sign, the value-reference bound, the
// agreement of modelDescription.xml with the library, and the network's
// operating point at the default data.
#include "support/fmu_test_support.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace fmu_test;

namespace {

// Checks the Brackwell unit through its FMI functions and its parsed model description. Value
// references 0 to 101 are the variables the description lists, and 102 to 129 are aliases that
// resolve to one of them with a sign. Each test makes its own instance from the fixture's host,
// except the one that reads only the description. Tests that need computed values first go through
// experiment setup and initialization, while start values and inputs are read straight from a
// fresh instance.
constexpr fmi2ValueReference kFirstAlias = 102;
// One past the last alias: 102 plus the 28 entries of the target table gives 130, the first
// reference the library must refuse.
constexpr fmi2ValueReference kBound = 130;

// Alias value reference -> (target, sign), as the library resolves them.
struct AliasTarget {
  fmi2ValueReference target;
  double sign;
};
// The table is built once, on the first call, and later calls return the same map.
const std::map<fmi2ValueReference, AliasTarget>& aliases() {
  static const std::map<fmi2ValueReference, AliasTarget> table = [] {
    // Indexed by alias minus 102. Alias 110 is entry 8 and resolves to 44, and alias 119 is entry
    // 17 and resolves to 45.
    const fmi2ValueReference targets[28] = {0,  1,  0,  1,  0,  1,  44, 45, 44, 45, 44, 45, 44, 45,
                                            37, 38, 44, 45, 42, 43, 9,  10, 11, 12, 20, 21, 29, 30};
    // These are alias references, not targets: 122 reads the negative of 9, while 124 reads 11
    // unchanged.
    const std::set<fmi2ValueReference> negated = {120, 121, 122, 123, 126, 127};
    std::map<fmi2ValueReference, AliasTarget> t;
    for (fmi2ValueReference a = kFirstAlias; a < kBound; ++a)
      t[a] = {targets[a - kFirstAlias], negated.count(a) ? -1.0 : 1.0};
    return t;
  }();
  return table;
}

// The upper end is left out, so range(44, 102) gives the 58 references 44 to 101 and range(0,
// kBound) stops at 129.
std::vector<fmi2ValueReference> range(fmi2ValueReference from, fmi2ValueReference to) {
  std::vector<fmi2ValueReference> refs;
  for (fmi2ValueReference r = from; r < to; ++r) refs.push_back(r);
  return refs;
}

class BrackwellVariables : public testing::Test {
 protected:
  void SetUp() override { host_ = load_brackwell(); }
  std::unique_ptr<FmuHost> host_;
};

TEST_F(BrackwellVariables, FreshCoSimulationInstanceReadsTheStartValues) {
  FmuInstance instance(*host_, "fresh", fmi2CoSimulation);
  std::vector<double> values;
  // Reading starts at the first input, so the value of reference vr sits at index vr - 44
  // throughout this test; 230.0 for reference 45 is values[1].
  const auto refs = range(44, 102);
  ASSERT_EQ(fmi2OK, instance.get_real(refs, values)) << describe_log(host_->context());
  // Every declared start, exactly as modelDescription.xml writes it.
  size_t withStart = 0;
  for (const ScalarVariable& v : host_->model().variables) {
    if (!v.start) continue;
    ++withStart;
    // This must be fatal: the references are unsigned, so a smaller one would wrap around in the
    // subtraction below and index far outside the vector.
    ASSERT_GE(v.value_reference, 44u) << v.name;
    EXPECT_EQ(*v.start, values[v.value_reference - 44]) << v.name;
  }
  EXPECT_EQ(2u + 29u, withStart);  // the inputs and the independent parameters
  // And the compiled-in values themselves, in case both sides were wrong.
  const std::map<fmi2ValueReference, double> expected = {{44, 0.0},    {45, 230.0},     {46, 0.0},   {49, 0.0215787},
                                                         {50, 400.0},  {51, 0.0265787}, {56, 1.0},   {60, 0.0215787},
                                                         {79, 5000.0}, {86, 5000.0},    {95, 400.0}, {100, 0.0},
                                                         {101, 230.0}, {48, 0.0},       {84, 0.0},   {55, 0.0}};
  // The comparison is exact because start values are stored and handed back, not calculated.
  for (const auto& [vr, start] : expected) EXPECT_EQ(start, values[vr - 44]) << "vr " << vr;
}

TEST_F(BrackwellVariables, EveryAliasReadsItsTargetWithItsSign) {
  FmuInstance instance(*host_, "aliases", fmi2CoSimulation);
  // A bus voltage with an imaginary part, so that no target is zero.
  ASSERT_EQ(fmi2OK, instance.set_real({44, 45}, {12.5, 229.0}));
  ASSERT_EQ(fmi2OK, instance.setup_experiment(false, 0.0, 0.0, true, 1.0));
  ASSERT_EQ(fmi2OK, instance.enter_initialization_mode());
  ASSERT_EQ(fmi2OK, instance.exit_initialization_mode()) << describe_log(host_->context());
  std::vector<double> values;
  ASSERT_EQ(fmi2OK, instance.get_real(range(0, kBound), values)) << describe_log(host_->context());
  for (const auto& [alias, t] : aliases()) {
    // A zero target would hide a wrong sign, since 0.0 and -0.0 compare equal.
    EXPECT_NE(0.0, values[t.target]) << "target " << t.target << " of " << alias;
    EXPECT_EQ(t.sign * values[t.target], values[alias]) << "alias " << alias;
  }
}

TEST_F(BrackwellVariables, WritingAnInputAliasWritesTheInput) {
  FmuInstance instance(*host_, "write", fmi2CoSimulation);
  // 110 and 119 are positive aliases of 44 and 45. Reading back 108 and 113, two further aliases
  // of the same inputs, shows that the write reached the shared variable and not just the alias
  // that was written.
  ASSERT_EQ(fmi2OK, instance.set_real({110, 119}, {3.25, 231.0}));
  std::vector<double> values;
  ASSERT_EQ(fmi2OK, instance.get_real({44, 45, 108, 113}, values)) << describe_log(host_->context());
  EXPECT_EQ((std::vector<double>{3.25, 231.0, 3.25, 231.0}), values);
}

TEST_F(BrackwellVariables, ReferenceAtTheBoundIsRefusedAndPutsTheInstanceInError) {
  struct Case {
    const char* call;
    fmi2ValueReference vr;
  };
  // 4000000000 is above 2147483647, so a bound check done in signed 32-bit arithmetic would see a
  // negative number and let it through. Each case gets a new instance and context, because the
  // error state and the log of one would spoil the next.
  for (const Case& c : {Case{"fmi2GetReal", kBound}, Case{"fmi2GetReal", 4000000000u}, Case{"fmi2SetReal", kBound}}) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.vr));
    CallbackContext context;
    // With the categories on: refusals are sent only when "logStatusError" is.
    FmuInstance instance(*host_, "bound", fmi2CoSimulation, true, &context);
    const fmi2ValueReference vr = c.vr;
    double value = 1.0;
    // The function is picked by the same name that the expected log message starts with, so the
    // message is tied to the call that was made.
    const fmi2Status status = std::string(c.call) == "fmi2GetReal"
                                  ? host_->fmi().fmi2GetReal(instance.component(), &vr, 1, &value)
                                  : host_->fmi().fmi2SetReal(instance.component(), &vr, 1, &value);
    EXPECT_EQ(fmi2Error, status);
    EXPECT_TRUE(logged(context, fmi2Error, "logStatusError",
                       std::string(c.call) + ": Illegal value reference " + std::to_string(c.vr) + "."))
        << describe_log(context);
    // In Error, fmi2SetReal (allowed only up to Event Mode) is refused.
    const fmi2ValueReference input = 45;
    // Reference 45 is a valid input that other tests write successfully, so this refusal comes
    // from the instance's state and not from the reference.
    EXPECT_EQ(fmi2Error, host_->fmi().fmi2SetReal(instance.component(), &input, 1, &value));
  }
}

TEST_F(BrackwellVariables, ModelDescriptionListsEveryRecordOnce) {
  const ModelDescription& md = host_->model();
  EXPECT_EQ("2.0", md.fmi_version);
  EXPECT_EQ("Brackwell", md.model_exchange_identifier);
  EXPECT_EQ("Brackwell", md.cosimulation_identifier);
  EXPECT_EQ(0u, md.number_of_event_indicators);
  EXPECT_EQ(0u, md.number_of_continuous_states);
  // Fatal because the checks further down index the list directly, up to entry 101.
  ASSERT_EQ(102u, md.variables.size());
  std::set<std::string> names;
  for (size_t i = 0; i < md.variables.size(); ++i) {
    const ScalarVariable& v = md.variables[i];
    // Since position equals value reference, variables[45] below is also the variable with
    // reference 45.
    EXPECT_EQ(i, v.value_reference) << v.name;  // listed in value-reference order
    EXPECT_EQ("Real", v.type) << v.name;
    // insert reports false in second when the name is already in the set.
    EXPECT_TRUE(names.insert(v.name).second) << "name repeated: " << v.name;
  }
  auto refs = [&](const char* causality) {
    std::vector<fmi2ValueReference> r;
    for (const ScalarVariable* v : md.with_causality(causality)) r.push_back(v->value_reference);
    return r;
  };
  EXPECT_EQ((std::vector<fmi2ValueReference>{44, 45}), refs("input"));
  EXPECT_EQ((std::vector<fmi2ValueReference>{0, 1}), refs("output"));
  EXPECT_EQ(29u, refs("parameter").size());
  EXPECT_EQ(27u, refs("calculatedParameter").size());
  // The five causality counts add up to the whole list: 2 inputs, 2 outputs, 29 parameters, 27
  // calculated parameters and 42 locals make 102. A variable that moves to another causality
  // changes two of them.
  EXPECT_EQ(42u, refs("local").size());
  for (const ScalarVariable* v : md.with_causality("calculatedParameter")) {
    EXPECT_FALSE(v->has_start) << v->name;
    EXPECT_EQ("calculated", v->initial) << v->name;
  }
  EXPECT_EQ("i_im", md.variables[0].name);
  EXPECT_EQ("v_re", md.variables[45].name);
  EXPECT_EQ("startValues.v_re", md.variables[101].name);
  // An empty optional must not be dereferenced on the next line, hence the fatal check.
  ASSERT_TRUE(md.default_stop_time.has_value());
  EXPECT_EQ(1.0, *md.default_stop_time);
  EXPECT_EQ(0.002, md.default_step_size.value_or(0.0));
  EXPECT_EQ(1e-6, md.default_tolerance.value_or(0.0));
}

TEST_F(BrackwellVariables, DefaultDataGiveTheKnownOperatingPoint) {
  FmuInstance instance(*host_, "network", fmi2CoSimulation);
  ASSERT_EQ(fmi2OK, instance.setup_experiment(false, 0.0, 0.0, true, 1.0));
  ASSERT_EQ(fmi2OK, instance.enter_initialization_mode());
  ASSERT_EQ(fmi2OK, instance.exit_initialization_mode()) << describe_log(host_->context());
  std::vector<double> v;
  ASSERT_EQ(fmi2OK, instance.get_real(range(0, 102), v)) << describe_log(host_->context());
  // Each load draws iL = 7.2513... - j0.006076... A at 229.84 - j0.19 V;
  // the interface current is minus the sum of the three line currents.
  const double iLre = 7.251310033987855, iLim = -0.006076299222575357;
  const double vBre = 229.84336465603545, vBim = -0.19259927536231883;
  // The tolerance is relative for large values and absolute near zero: about 2.3e-7 for 229.84 and
  // about 1e-9 for -0.006. This leaves room for rounding in the solved network.
  auto near = [](double expected, double actual) {
    return std::fabs(expected - actual) <= 1e-9 * (1.0 + std::fabs(expected));
  };
  // Reference 1 shows the sign rule: -3 x 7.25131 gives about -21.75393. The load current appears
  // with a plus sign at 8 and 43 and with a minus sign at 10 and 21.
  const std::pair<fmi2ValueReference, double> point[] = {
      {0, -3 * iLim}, {1, -3 * iLre}, {8, iLre},  {7, iLim},  {12, vBre}, {11, vBim},  {38, vBre},
      {37, vBim},     {30, vBre},     {29, vBim}, {43, iLre}, {42, iLim}, {10, -iLre}, {21, -iLre}};
  for (const auto& [vr, expected] : point)
    EXPECT_TRUE(near(expected, v[vr])) << "vr " << vr << ": " << v[vr] << " expected " << expected;
  // From here on values are compared exactly, unlike the solved voltages and currents above, so
  // even a change in the order of the arithmetic can show up.
  EXPECT_EQ(398.3716857408417, v[16]);  // line3.UA = 230 x 1.732050807568877
  EXPECT_EQ(v[16], v[5]);
  EXPECT_EQ(v[16], v[25]);
  // Parameters the initialization computes.
  EXPECT_EQ(0.0215787, v[66]);           // line3.Z.re
  EXPECT_EQ(0.0265787, v[65]);           // line3.Z.im
  EXPECT_EQ(60.0, v[48]);                // line2.Imax
  // This literal is the next double above 440, so writing 440.0 here would make the test fail.
  EXPECT_EQ(440.00000000000006, v[84]);  // load1.maxU
  EXPECT_EQ(360.0, v[85]);               // load1.minU
}

}  // namespace

// The FMI contract off the usual call sequence, as a demanding host drives
// it: getters before the initialization, steps of an instance that is not
// initialized or got wrong arguments, a failed initialization, a host that
// accumulates its grid, parameter writes after the initialization, and the
// reason of every failed call reaching the host whatever the log switches.
#include "support/fmu_test_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace fmu_test;

namespace {

// rfind with position 0 tries the match at the start only and does not search the rest of the
// text.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The function's name appears twice, as the prefix of the message and inside the sentence:
// "fmi2DoStep: Illegal call sequence. fmi2DoStep is not allowed in Error state."
std::string illegal(const std::string& f, const std::string& state) {
  return f + ": Illegal call sequence. " + f + " is not allowed in " + state + " state.";
}

// Keeps the order in which the model lists its variables. Callers pair values with it by position:
// for Brackwell the inputs are 44 and 45, so {0.0, 260.0} sets v_im to 0 and v_re to 260.
std::vector<fmi2ValueReference> refs_with_causality(const FmuHost& host, const std::string& causality) {
  std::vector<fmi2ValueReference> refs;
  for (const ScalarVariable* v : host.model().with_causality(causality)) refs.push_back(v->value_reference);
  return refs;
}

// The entries a failing call sends under the error categories, naming the
// function the host called.
std::vector<LogEntry> error_reports(const CallbackContext& context, const std::string& f) {
  // Status and category must both fit, so an fmi2Error entry under "logFmi2Call" does not count.
  // The tests compare the length of this list, which makes a repeated report as much a failure as
  // a lacking one.
  std::vector<LogEntry> found;
  for (const LogEntry& e : context.log())
    if ((e.status == fmi2Error && e.category == "logStatusError") ||
        (e.status == fmi2Fatal && e.category == "logStatusFatal"))
      if (starts_with(e.message, f + ": ")) found.push_back(e);
  return found;
}

// Set-up and initialization with a stop time; true when all answered fmi2OK.
bool initialize(FmuInstance& instance, double stop_time) {
  // The && keeps the calls in their required order and stops at the first one that does not answer
  // fmi2OK.
  return instance.setup_experiment(false, 0.0, 0.0, true, stop_time) == fmi2OK &&
         instance.enter_initialization_mode() == fmi2OK && instance.exit_initialization_mode() == fmi2OK;
}

// Whether an instance is in the Error state: fmi2SetReal with no values is
// allowed in every state a model can be changed in, refused in Error.
bool in_error_state(const FmuHost& host, CallbackContext& context, fmi2Component c) {
  // The log is emptied before the probe and again after it, so callers have to finish their own
  // checks of the log first. The probe passes no values and leaves the model's variables as they
  // are.
  context.clear_log();
  host.fmi().fmi2SetReal(c, nullptr, 0, nullptr);
  bool error = logged_message(context, illegal("fmi2SetReal", "Error"));
  context.clear_log();
  return error;
}

// ---- getters before the initialization ---------------------------------

// One run of a freshly loaded copy of a unit: the once-only warnings of the
// models live as long as the loaded library, so every run gets its own.
struct RunRecord {
  // Remains fmi2OK in the plain run, which makes no early call.
  fmi2Status early_status = fmi2OK;
  std::vector<double> early_values;
  std::vector<std::vector<double>> rows;
  std::vector<std::string> warnings;
};

using EarlyCall = std::function<fmi2Status(const Fmi2Functions&, fmi2Component, const std::vector<fmi2ValueReference>&,
                                           std::vector<double>&)>;

RunRecord run_fresh_copy(const UnitLocation& unit, const EarlyCall& early) {
  // Host, context and instance are declared in this order on purpose: the instance is destroyed
  // first, while the callbacks and the loaded library it needs still exist.
  RunRecord record;
  std::unique_ptr<FmuHost> host = load_unit(unit.archive);
  CallbackContext context;
  FmuInstance instance(*host, "early", fmi2CoSimulation, false, &context);
  // Logging starts switched off and is then opened for this one category, because the runs are
  // compared by their warnings.
  const char* warnings[] = {"logStatusWarning"};
  host->fmi().fmi2SetDebugLogging(instance.component(), fmi2True, 1, warnings);
  const std::vector<fmi2ValueReference> outputs = refs_with_causality(*host, "output");
  const std::vector<fmi2ValueReference> inputs = refs_with_causality(*host, "input");
  // An empty function marks the plain run. Otherwise the call comes before the experiment is set
  // up, while the instance is still in the Instantiated state.
  if (early) record.early_status = early(host->fmi(), instance.component(), outputs, record.early_values);
  EXPECT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 0.3), fmi2OK);
  EXPECT_EQ(instance.enter_initialization_mode(), fmi2OK);
  EXPECT_EQ(instance.exit_initialization_mode(), fmi2OK) << describe_log(context);
  for (int k = 0; k < 3; ++k) {
    // The last step drives the network out of its band: a real violation,
    // which each load reports once.
    if (k == 2) {
      // Given in the order imaginary part, real part, as the inputs are listed. The value replaces
      // a voltage for Brackwell and a current for Quenmoor.
      std::vector<double> raised = std::string(unit.identifier) == "Brackwell" ? std::vector<double>{0.0, 260.0}
                                                                               : std::vector<double>{0.0, 5000.0};
      EXPECT_EQ(instance.set_real(inputs, raised), fmi2OK);
    }
    // The third step ends at 0.2 + 0.1 = 0.30000000000000004, a hair past the stop time of 0.3,
    // and still has to be accepted.
    EXPECT_EQ(instance.do_step(0.1 * k, 0.1), fmi2OK) << describe_log(context);
    std::vector<double> values;
    EXPECT_EQ(instance.get_real(outputs, values), fmi2OK);
    record.rows.push_back(values);
  }
  for (const LogEntry& e : context.log())
    if (e.status == fmi2Warning) record.warnings.push_back(e.category + ": " + e.message);
  return record;
}

class EarlyGetters : public testing::TestWithParam<UnitLocation> {};

TEST_P(EarlyGetters, LeaveTheRunAsThePlainOne) {
  const RunRecord plain = run_fresh_copy(GetParam(), nullptr);
  ASSERT_EQ(plain.rows.size(), 3u);
  if (std::string(GetParam().identifier) == "Brackwell") {
    EXPECT_NEAR(plain.rows[0][1], -21.754, 5e-4);  // i_re
    EXPECT_FALSE(plain.warnings.empty());          // the raised voltage is reported
  }
  struct Case {
    const char* what;
    EarlyCall call;
    fmi2Status status = fmi2OK;
  };
  auto outputs_after = [](fmi2Status status, const Fmi2Functions& f, fmi2Component c,
                          const std::vector<fmi2ValueReference>& refs, std::vector<double>& values) {
    values.assign(refs.size(), -1.0);
    EXPECT_EQ(f.fmi2GetReal(c, refs.data(), refs.size(), values.data()), fmi2OK);
    return status;
  };
  const std::vector<Case> cases = {
      {"fmi2GetReal of the outputs",
       [](const Fmi2Functions& f, fmi2Component c, const std::vector<fmi2ValueReference>& refs,
          std::vector<double>& values) {
         values.assign(refs.size(), -1.0);
         return f.fmi2GetReal(c, refs.data(), refs.size(), values.data());
       }},
      {"fmi2GetReal with no references",
       [](const Fmi2Functions& f, fmi2Component c, const std::vector<fmi2ValueReference>&, std::vector<double>&) {
         return f.fmi2GetReal(c, nullptr, 0, nullptr);
       }},
      {"fmi2GetDerivatives with n = 0",
       [](const Fmi2Functions& f, fmi2Component c, const std::vector<fmi2ValueReference>&, std::vector<double>&) {
         return f.fmi2GetDerivatives(c, nullptr, 0);
       }},
      {"fmi2NewDiscreteStates, then the outputs",
       [&](const Fmi2Functions& f, fmi2Component c, const std::vector<fmi2ValueReference>& refs,
           std::vector<double>& values) {
         fmi2EventInfo info;
         return outputs_after(f.fmi2NewDiscreteStates(c, &info), f, c, refs, values);
       }},
      {"fmi2CompletedIntegratorStep, then the outputs",
       [&](const Fmi2Functions& f, fmi2Component c, const std::vector<fmi2ValueReference>& refs,
           std::vector<double>& values) {
         fmi2Boolean enter = fmi2False, terminate = fmi2False;
         return outputs_after(f.fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), f, c, refs, values);
       }},
      {"fmi2EnterEventMode, then the outputs",
       [&](const Fmi2Functions& f, fmi2Component c, const std::vector<fmi2ValueReference>& refs,
           std::vector<double>& values) { return outputs_after(f.fmi2EnterEventMode(c), f, c, refs, values); }},
      // Refused, and the instance in Error, where the getters stay allowed
      // and still evaluate nothing.
      {"fmi2Terminate (refused), then the outputs",
       [&](const Fmi2Functions& f, fmi2Component c, const std::vector<fmi2ValueReference>& refs,
           std::vector<double>& values) { return outputs_after(f.fmi2Terminate(c), f, c, refs, values); },
       fmi2Error},
      {"fmi2ExitInitializationMode (refused), then the outputs",
       [&](const Fmi2Functions& f, fmi2Component c, const std::vector<fmi2ValueReference>& refs,
           std::vector<double>& values) { return outputs_after(f.fmi2ExitInitializationMode(c), f, c, refs, values); },
       fmi2Error},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const RunRecord early = run_fresh_copy(GetParam(), k.call);
    EXPECT_EQ(early.early_status, k.status);
    // Before the initialization the outputs read their start values.
    for (double v : early.early_values) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(early.rows, plain.rows);
    EXPECT_EQ(early.warnings, plain.warnings);
  }
}

INSTANTIATE_TEST_SUITE_P(BothUnits, EarlyGetters, testing::ValuesIn(shipped_units()), unit_name);

// ---- fixture runs ---------------------------------------------------------

class FixtureContract : public testing::Test {
 protected:
  void SetUp() override {
    FMU_TEST_REQUIRE_FIXTURE();
    host_ = load_unit(kFixtureDir);
  }
  const Fmi2Functions& f() const { return host_->fmi(); }
  // Leaves the instance set up but still in the Instantiated state, with logging on. The caller
  // owns the component and has to free it; the tests check at the end that no block is left.
  fmi2Component instance(fmi2Type type = fmi2CoSimulation, double stop_time = 1.0) {
    fmi2Component c = host_->instantiate("fixture", type, true, &context_);
    f().fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2True, stop_time);
    return c;
  }
  fmi2Component initialized(fmi2Type type = fmi2CoSimulation, double stop_time = 1.0) {
    fmi2Component c = instance(type, stop_time);
    f().fmi2EnterInitializationMode(c);
    EXPECT_EQ(f().fmi2ExitInitializationMode(c), fmi2OK) << describe_log(context_);
    // Drops the messages of the initialization, so a test that counts reports sees just those of
    // its own calls.
    context_.clear_log();
    return c;
  }
  void set(fmi2Component c, fmi2ValueReference vr, double v) {
    EXPECT_EQ(f().fmi2SetReal(c, &vr, 1, &v), fmi2OK) << describe_log(context_);
  }
  double get(fmi2Component c, fmi2ValueReference vr) {
    // NaN compares unequal to everything, so a read that fails without writing cannot match an
    // expected value by chance.
    double v = std::nan("");
    EXPECT_EQ(f().fmi2GetReal(c, &vr, 1, &v), fmi2OK) << describe_log(context_);
    return v;
  }
  std::unique_ptr<FmuHost> host_;
  CallbackContext context_;
};

TEST_F(FixtureContract, RefusedStepsSayWhyAndLeaveTheirState) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<fmi2Component()> prepare;
    double t, h;
    std::string message;  // under "logStatusError", also the cause of the one report
    bool error_after;
  };
  auto with = [this](std::function<void(fmi2Component)> steps, fmi2Type type = fmi2CoSimulation) {
    return [this, steps, type] {
      fmi2Component c = instance(type, 1.0);
      steps(c);
      return c;
    };
  };
  auto enter = [this](fmi2Component c) { f().fmi2EnterInitializationMode(c); };
  auto init = [this](fmi2Component c) {
    f().fmi2EnterInitializationMode(c);
    f().fmi2ExitInitializationMode(c);
  };
  const std::vector<Case> cases = {
      {"instantiated", with([](fmi2Component) {}), 0.0, 0.1, illegal("fmi2DoStep", "Instantiated"), true},
      {"in Initialization Mode", with(enter), 0.0, 0.1, illegal("fmi2DoStep", "Initialization Mode"), true},
      {"after fmi2Terminate", with([&](fmi2Component c) {
         init(c);
         f().fmi2Terminate(c);
       }),
       0.0, 0.1, illegal("fmi2DoStep", "Terminated"), true},
      {"in Error after a refused reference", with([&](fmi2Component c) {
         init(c);
         fmi2ValueReference bad = 7;
         double v = 0;
         f().fmi2SetReal(c, &bad, 1, &v);
       }),
       0.0, 0.1, illegal("fmi2DoStep", "Error"), true},
      {"after an initialization that found no solution", with([&](fmi2Component c) {
         set(c, 2, 0.0);
         init(c);
       }),
       0.0, 0.1, illegal("fmi2DoStep", "Error"), true},
      {"after an initialization that an error ended", with([&](fmi2Component c) {
         set(c, 2, -1.0);
         init(c);
       }),
       0.0, 0.1, illegal("fmi2DoStep", "Error"), true},
      {"a Model Exchange instance", with(init, fmi2ModelExchange), 0.0, 0.1,
       "fmi2DoStep: The instance was instantiated for Model Exchange; only a Co-Simulation instance steps.", false},
      {"a negative step size", with(init), 0.0, -0.1, "fmi2DoStep: Invalid argument communicationStepSize = -0.1.",
       true},
      {"a step size that is not a number", with(init), 0.0, nan,
       "fmi2DoStep: Invalid argument communicationStepSize = nan.", true},
      {"an infinite step size", with(init), 0.0, inf, "fmi2DoStep: Invalid argument communicationStepSize = inf.",
       true},
      {"a communication point that is not a number", with(init), nan, 0.1,
       "fmi2DoStep: Invalid argument currentCommunicationPoint = nan.", true},
      {"an infinite communication point", with(init), -inf, 0.1,
       "fmi2DoStep: Invalid argument currentCommunicationPoint = -inf.", true},
      {"an end that overflows", with(init), 1.5e308, 1.5e308, "fmi2DoStep: The step would end at tNext = inf.", true},
      {"an end beyond the stop time", with(init), 0.0, 1.5,
       "fmi2DoStep: The step would end at tNext = 1.5, beyond stopTime = 1.", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fmi2Component c = k.prepare();
    context_.clear_log();
    EXPECT_EQ(f().fmi2DoStep(c, k.t, k.h, fmi2True), fmi2Error);
    EXPECT_TRUE(logged(context_, fmi2Error, "logStatusError", k.message)) << describe_log(context_);
    // The one report of the failed call, with the same reason.
    std::vector<LogEntry> reports = error_reports(context_, "fmi2DoStep");
    ASSERT_EQ(reports.size(), 2u) << describe_log(context_);  // the check's own message and the report
    EXPECT_EQ(reports[1].message, k.message);
    EXPECT_EQ(in_error_state(*host_, context_, c), k.error_after) << describe_log(context_);
    f().fmi2FreeInstance(c);
  }
  EXPECT_EQ(context_.blocks_live(), 0);
}

TEST_F(FixtureContract, AStepAfterAFailedModelStepGoesOn) {
  fmi2Component c = initialized();
  EXPECT_EQ(f().fmi2DoStep(c, 0.0, 0.0, fmi2True), fmi2OK);  // h = 0 as before: no sub-step
  set(c, 1, -0.5);                                           // the model throws
  EXPECT_EQ(f().fmi2DoStep(c, 0.0, 0.1, fmi2True), fmi2Error);
  std::vector<LogEntry> reports = error_reports(context_, "fmi2DoStep");
  ASSERT_EQ(reports.size(), 1u) << describe_log(context_);
  EXPECT_EQ(reports[0].message, "fmi2DoStep: fixture: u = -0.5 is negative");
  EXPECT_FALSE(in_error_state(*host_, context_, c));
  set(c, 1, 3.0);
  EXPECT_EQ(f().fmi2DoStep(c, 0.0, 0.1, fmi2True), fmi2OK) << describe_log(context_);
  EXPECT_EQ(get(c, 0), 6.0);
  EXPECT_EQ(f().fmi2DoStep(c, 0.1, 0.1, fmi2True), fmi2OK) << describe_log(context_);
  f().fmi2FreeInstance(c);
  EXPECT_EQ(context_.blocks_live(), 0);
}

TEST_F(FixtureContract, AFailedInitializationIsFinalInBothTypes) {
  struct Case {
    const char* what;
    double p;
    std::string trace;  // the unit's own text of the failure, under "logFmi2Call"
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"the initial equations found no solution", 0.0, "fmi2EnterInitializationMode: failed",
       "initialization failed: the initial equations were not solved."},
      {"an error ended the initial equations", -1.0, "fmi2EnterInitializationMode: terminated by an assertion.",
       "fixture: the initial equations have no solution for p = -1"},
  };
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (type == fmi2ModelExchange ? " ME" : " CS"));
      fmi2Component c = instance(type);
      set(c, 2, k.p);
      f().fmi2EnterInitializationMode(c);
      context_.clear_log();
      EXPECT_EQ(f().fmi2ExitInitializationMode(c), fmi2Error);
      EXPECT_TRUE(logged(context_, fmi2Error, "logFmi2Call", k.trace)) << describe_log(context_);
      EXPECT_FALSE(logged_message(context_, "fmi2ExitInitializationMode: succeed")) << describe_log(context_);
      std::vector<LogEntry> reports = error_reports(context_, "fmi2ExitInitializationMode");
      ASSERT_EQ(reports.size(), 1u) << describe_log(context_);
      EXPECT_EQ(reports[0].message, "fmi2ExitInitializationMode: " + k.cause);
      // Error: what the state allows still answers, nothing moves on.
      context_.clear_log();
      EXPECT_EQ(get(c, 2), k.p);
      if (type == fmi2ModelExchange) {
        EXPECT_EQ(f().fmi2EnterContinuousTimeMode(c), fmi2Error);
        EXPECT_TRUE(logged_message(context_, illegal("fmi2EnterContinuousTimeMode", "Error")))
            << describe_log(context_);
        fmi2Boolean enter = fmi2False, terminate = fmi2False;
        EXPECT_EQ(f().fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2Error);
      } else {
        EXPECT_EQ(f().fmi2DoStep(c, 0.0, 0.1, fmi2True), fmi2Error);
        EXPECT_TRUE(logged_message(context_, illegal("fmi2DoStep", "Error"))) << describe_log(context_);
      }
      EXPECT_TRUE(in_error_state(*host_, context_, c));
      // fmi2Reset brings it back.
      EXPECT_EQ(f().fmi2Reset(c), fmi2OK);
      set(c, 2, 2.0);
      f().fmi2EnterInitializationMode(c);
      EXPECT_EQ(f().fmi2ExitInitializationMode(c), fmi2OK) << describe_log(context_);
      f().fmi2FreeInstance(c);
    }
  EXPECT_EQ(context_.blocks_live(), 0);
}

TEST_F(FixtureContract, AGetterInInitializationModeReportsAFailedInitialization) {
  fmi2Component c = instance(fmi2ModelExchange);
  set(c, 2, 0.0);
  f().fmi2EnterInitializationMode(c);
  context_.clear_log();
  fmi2ValueReference vr = 0;
  double y = -1;
  // Reading an output in Initialization Mode needs the initial equations, so the getter runs them
  // and is the first call to meet the failure.
  EXPECT_EQ(f().fmi2GetReal(c, &vr, 1, &y), fmi2Error);
  EXPECT_TRUE(logged(context_, fmi2Error, "logStatusError", "fmi2GetReal: initialization failed."))
      << describe_log(context_);
  std::vector<LogEntry> reports = error_reports(context_, "fmi2GetReal");
  // The getter's own short message comes first, then the report that adds the cause after a colon.
  ASSERT_EQ(reports.size(), 2u) << describe_log(context_);
  EXPECT_EQ(reports[1].message, "fmi2GetReal: initialization failed: the initial equations were not solved.");
  // Still pending: fmi2ExitInitializationMode runs it again and fails too.
  context_.clear_log();
  // The getter left the instance in Initialization Mode and not in Error; otherwise this call
  // would be refused for its state and the trace checked below would not appear again.
  EXPECT_EQ(f().fmi2ExitInitializationMode(c), fmi2Error);
  EXPECT_TRUE(logged(context_, fmi2Error, "logFmi2Call", "fmi2EnterInitializationMode: failed"))
      << describe_log(context_);
  EXPECT_TRUE(in_error_state(*host_, context_, c));
  f().fmi2FreeInstance(c);
}

TEST_F(FixtureContract, AnEventIterationThatNeverSettlesStops) {
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    SCOPED_TRACE(type == fmi2ModelExchange ? "ME" : "CS");
    fmi2Component c = initialized(type);
    set(c, 1, 42.0);
    // The value 42 just set makes the fixture ask for another event iteration every time, which is
    // what both branches below rely on.
    context_.clear_log();
    const std::string text =
        "Simulation terminated due to too many, i.e. 20, event iterations.\nThis could either indicate an "
        "inconsistent system or an undersized limit of event iterations.\nThe limit of event iterations can be "
        "specified using the runtime flag '\xE2\x80\x93mei=<value>'.";
    if (type == fmi2CoSimulation) {
      EXPECT_EQ(f().fmi2DoStep(c, 0.0, 0.1, fmi2True), fmi2Error);
      EXPECT_TRUE(logged(context_, fmi2Error, "logStatusError", text)) << describe_log(context_);
      std::vector<LogEntry> reports = error_reports(context_, "fmi2DoStep");
      ASSERT_FALSE(reports.empty());
      // Taken from the end because the check's own message can stand in front of the report.
      EXPECT_EQ(reports.back().message, "fmi2DoStep: " + text);
      // The passes it took before it stopped: exactly the limit.
      size_t passes = 0;
      // The comparison adds 1 for each matching entry. It relies on the call trace being open,
      // which instance() arranges by switching logging on.
      for (const LogEntry& e : context_.log()) passes += e.message == "fmi2NewDiscreteStates";
      EXPECT_EQ(passes, 20u);
      set(c, 1, 1.0);
      // Giving up on the iteration does not put the instance in Error, so the same step succeeds
      // once the input is back to an ordinary value.
      EXPECT_EQ(f().fmi2DoStep(c, 0.0, 0.1, fmi2True), fmi2OK) << describe_log(context_);
    } else {
      // The host's own event iteration goes on as long as the model asks.
      fmi2EventInfo info{};
      // 25 passes go beyond the limit of 20 seen in the other branch, which shows that the limit
      // belongs to fmi2DoStep and is not applied when the host iterates itself.
      for (int pass = 0; pass < 25; ++pass) {
        ASSERT_EQ(f().fmi2NewDiscreteStates(c, &info), fmi2OK);
        EXPECT_TRUE(info.newDiscreteStatesNeeded);
      }
    }
    f().fmi2FreeInstance(c);
  }
}

// ---- stop time --------------------------------------------------------

class UnitContract : public testing::TestWithParam<UnitLocation> {
 protected:
  void SetUp() override { host_ = load_folder(GetParam()); }
  std::unique_ptr<FmuHost> host_;
};

TEST_P(UnitContract, AnAccumulatedGridReachesTheStopTime) {
  CallbackContext context;
  FmuInstance instance(*host_, "grid", fmi2CoSimulation, false, &context);
  ASSERT_TRUE(initialize(instance, 0.3));
  double t = 0.0;
  for (int k = 0; k < 3; ++k, t += 0.1) {
    // The third step runs from 0.2 to 0.30000000000000004. A plain comparison with the stop time
    // would refuse it, so the unit has to allow for rounding.
    EXPECT_EQ(instance.do_step(t, 0.1), fmi2OK) << "step from " << t << "\n" << describe_log(context);
  }
  EXPECT_NE(t, 0.3);  // 0.1 + 0.1 + 0.1 misses it by one ulp
  EXPECT_TRUE(context.log().empty()) << describe_log(context);
  // The last step ended at the stop time itself: a step of zero length from
  // there stays, one of 1e-9 goes beyond it.
  EXPECT_EQ(instance.do_step(0.3, 0.0), fmi2OK);
  // Bounds that allowance from above: one ulp, about 5.6e-17, is forgiven, 1e-9 is not.
  EXPECT_EQ(instance.do_step(0.3, 1e-9), fmi2Error);
  std::vector<LogEntry> reports = error_reports(context, "fmi2DoStep");
  // A single report, because logging is off here and the check's own message is filtered.
  // RefusedStepsSayWhyAndLeaveTheirState has logging on and finds two.
  ASSERT_EQ(reports.size(), 1u) << describe_log(context);
  EXPECT_EQ(reports[0].message, "fmi2DoStep: The step would end at tNext = 0.300000001, beyond stopTime = 0.3.");
}

// After the initialization only the tunable parameters take a new value:
// the others feed calculated parameters, which would stay as they were.
// Inputs stay settable; before the initialization every parameter is, and a
// calculated parameter never.
TEST_P(UnitContract, ParameterWritesAfterTheInitializationFollowTheVariability) {
  const std::vector<const ScalarVariable*> parameters = [&] {
    std::vector<const ScalarVariable*> all = host_->model().with_causality("parameter");
    for (const ScalarVariable* v : host_->model().with_causality("calculatedParameter")) all.push_back(v);
    return all;
  }();
  ASSERT_FALSE(parameters.empty());
  size_t tunable = 0;
  for (const ScalarVariable* v : parameters) {
    SCOPED_TRACE(v->name);
    CallbackContext context;
    FmuInstance instance(*host_, "params", fmi2CoSimulation, false, &context);
    std::vector<double> value;
    ASSERT_EQ(instance.get_real({v->value_reference}, value), fmi2OK);
    // Before: accepted, except for what the model calculates.
    if (v->causality == "calculatedParameter") {
      EXPECT_EQ(instance.set_real({v->value_reference}, value), fmi2Error);
      EXPECT_TRUE(logged_message(context, "fmi2SetReal: " + v->name + " is a calculated parameter; it cannot be set."))
          << describe_log(context);
      continue;
    }
    ASSERT_EQ(instance.set_real({v->value_reference}, value), fmi2OK);
    ASSERT_TRUE(initialize(instance, 1.0));
    ASSERT_EQ(instance.do_step(0.0, 0.1), fmi2OK);
    ASSERT_EQ(instance.get_real({v->value_reference}, value), fmi2OK);
    context.clear_log();
    const bool is_tunable = v->variability == "tunable";
    tunable += is_tunable;
    EXPECT_EQ(instance.set_real({v->value_reference}, value), is_tunable ? fmi2OK : fmi2Error);
    if (is_tunable) {
      EXPECT_TRUE(context.log().empty()) << describe_log(context);
      EXPECT_EQ(instance.do_step(0.1, 0.1), fmi2OK);
    } else {
      std::vector<LogEntry> reports = error_reports(context, "fmi2SetReal");
      ASSERT_EQ(reports.size(), 1u) << describe_log(context);
      EXPECT_EQ(reports[0].message, "fmi2SetReal: " + v->name + " can only be set before fmi2ExitInitializationMode.");
      EXPECT_TRUE(in_error_state(*host_, context, instance.component()));
    }
  }
  EXPECT_EQ(tunable, std::string(GetParam().identifier) == "Brackwell" ? 6u : 0u);
}

TEST_P(UnitContract, InputsAndTunableParametersChangeTheRunAfterTheInitialization) {
  CallbackContext context;
  FmuInstance instance(*host_, "inputs", fmi2CoSimulation, false, &context);
  ASSERT_TRUE(initialize(instance, 1.0));
  const std::vector<fmi2ValueReference> outputs = refs_with_causality(*host_, "output");
  const std::vector<fmi2ValueReference> inputs = refs_with_causality(*host_, "input");
  const bool brackwell = std::string(GetParam().identifier) == "Brackwell";
  ASSERT_EQ(instance.do_step(0.0, 0.1), fmi2OK);
  std::vector<double> before, after;
  ASSERT_EQ(instance.get_real(outputs, before), fmi2OK);
  // Both input vectors move the unit away from its first point. The new values act on the step
  // from 0.1, after the outputs of the first step were saved.
  ASSERT_EQ(instance.set_real(inputs, brackwell ? std::vector<double>{0.0, 225.0} : std::vector<double>{0.0, -25.0}),
            fmi2OK);
  if (brackwell) {
    ASSERT_EQ(instance.set_real({value_reference(*host_, "load1.P")}, {10000.0}), fmi2OK);
  }
  ASSERT_EQ(instance.do_step(0.1, 0.1), fmi2OK) << describe_log(context);
  ASSERT_EQ(instance.get_real(outputs, after), fmi2OK);
  // True as soon as one output differs, which is all that is asked of Quenmoor.
  EXPECT_NE(before, after);
  // Drawn current is negative here, so more current means a smaller number. The three equal loads
  // give about -21.75 together, roughly -7.25 each; doubling one leads to about -29, well past the
  // margin of 5.
  if (brackwell) {
    // Twice the power at one load: more current than before.
    EXPECT_LT(after[1], before[1] - 5.0);
  }
}

// ---- the reason of a failed call ------------------------------------------

const std::string kHostAdvice =
    "For more information switch on the log categories logStatusWarning and logFmi2Call, or logAll "
    "(fmi2SetDebugLogging); the solver messages are on standard output.";

// A failing initialization (no voltage at the interface) and a failing step
// of the low-voltage unit, with the categories closed, open, and only
// "logStatusError" open: exactly one message of the failed call reaches the
// host under the error category, naming the function and the cause; the
// call-trace texts keep their filter.
TEST(ErrorReports, OneMessageNamesTheFunctionAndTheCauseWhateverTheSwitches) {
  std::unique_ptr<FmuHost> host = load_brackwell();
  struct Switches {
    const char* what;
    bool logging_on;
    std::vector<const char*> categories;
  };
  const std::vector<Switches> switches = {{"categories closed", false, {}},
                                          {"all categories open", true, {}},
                                          {"only logStatusError", true, {"logStatusError"}}};
  struct Failure {
    const char* what;
    bool in_initialization;
    std::string function;
    std::string cause;
    std::string trace;  // the unit's own text of the failure under "logFmi2Call"
  };
  const std::vector<Failure> failures = {
      {"initialization", true, "fmi2ExitInitializationMode", "Solving non-linear system 20 failed at time=0.",
       "fmi2EnterInitializationMode: terminated by an assertion."},
      {"step", false, "fmi2DoStep", "Solving non-linear system 93 failed at time=0.",
       "fmi2EventUpdate: terminated by an assertion."},
  };
  for (const Switches& s : switches)
    for (const Failure& k : failures) {
      SCOPED_TRACE(std::string(k.what) + ", " + s.what);
      CallbackContext context;
      FmuInstance instance(*host, "reports", fmi2CoSimulation, s.logging_on, &context);
      if (!s.categories.empty())
        host->fmi().fmi2SetDebugLogging(instance.component(), fmi2True, s.categories.size(), s.categories.data());
      if (k.in_initialization) {
        ASSERT_EQ(instance.set_real({44, 45}, {0.0, 0.0}), fmi2OK);
      }
      ASSERT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 1.0), fmi2OK);
      ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK);
      fmi2Status status = fmi2OK;
      if (k.in_initialization) {
        context.clear_log();
        status = instance.exit_initialization_mode();
      } else {
        ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK);
        ASSERT_EQ(instance.set_real({44, 45}, {0.0, 0.0}), fmi2OK);
        context.clear_log();
        status = instance.do_step(0.0, 0.1);
      }
      EXPECT_EQ(status, fmi2Error);
      std::vector<LogEntry> reports = error_reports(context, k.function);
      ASSERT_EQ(reports.size(), 1u) << describe_log(context);
      // The runtime's advice names a command line no host has; the report
      // says what a host can switch on instead.
      EXPECT_EQ(reports[0].message, k.function + ": " + k.cause + "\n" + kHostAdvice);
      EXPECT_EQ(reports[0].instance_name, "reports");
      const bool trace_open = s.logging_on && s.categories.empty();
      EXPECT_EQ(logged(context, fmi2Error, "logFmi2Call", k.trace), trace_open) << describe_log(context);
      if (!s.logging_on) {
        EXPECT_EQ(context.log().size(), 1u) << describe_log(context);  // nothing else passed the filter
      }
      for (const LogEntry& e : context.log()) {
        if (e.status == fmi2OK || e.status == fmi2Warning) {
          EXPECT_TRUE(trace_open) << e;
        }
      }
      if (!k.in_initialization) {
        // The model failed, not the instance: sane inputs let it go on.
        ASSERT_EQ(instance.set_real({44, 45}, {0.0, 230.0}), fmi2OK);
        EXPECT_EQ(instance.do_step(0.0, 0.1), fmi2OK) << describe_log(context);
      }
    }
}

// ---- the doors around the initialization ---------------------------------

// The state an instance is in, read from the refusal of a call allowed in
// one state only (it ends in Error, or leaves the state where allowed):
// "Error", a state name, or "steppable" for an initialized Co-Simulation
// instance and "Event Mode" for a Model Exchange one that took the probe.
std::string probed_state(const FmuHost& host, CallbackContext& context, fmi2Component c, fmi2Type type) {
  if (in_error_state(host, context, c)) return "Error";
  const std::string f = type == fmi2CoSimulation ? "fmi2DoStep" : "fmi2EnterContinuousTimeMode";
  fmi2Status status = type == fmi2CoSimulation ? host.fmi().fmi2DoStep(c, 0.0, 0.0, fmi2True)
                                               : host.fmi().fmi2EnterContinuousTimeMode(c);
  std::string state = type == fmi2CoSimulation ? "steppable" : "Event Mode";
  const std::string marker = f + " is not allowed in ";
  for (const LogEntry& e : context.log()) {
    const size_t at = e.message.find(marker);
    if (at != std::string::npos)
      state = e.message.substr(at + marker.size(), e.message.size() - at - marker.size() - 7);  // less " state."
  }
  EXPECT_EQ(status == fmi2OK, state == "steppable" || state == "Event Mode") << describe_log(context);
  context.clear_log();
  return state;
}

// Before the initialization nothing is evaluated and nothing changes state
// through any door; Initialization Mode is left only through
// fmi2ExitInitializationMode, and only what was initialized is terminated.
// Each case: from where, the call, its status and report, and the state
// afterwards.
TEST_P(UnitContract, NoDoorLeadsPastTheInitialization) {
  using Call = std::function<fmi2Status(FmuInstance&)>;
  struct Case {
    const char* what;
    fmi2Type type;
    const char* from;  // "Instantiated", "Initialization Mode", or "terminated and initialized again"
    Call call;
    fmi2Status status;
    std::string report;  // the one error report, "" for none
    std::string state;
  };
  const Call new_discrete_states = [](FmuInstance& i) {
    fmi2EventInfo info;
    info.newDiscreteStatesNeeded = fmi2True;
    info.nextEventTimeDefined = fmi2True;
    fmi2Status s = i.fmi().fmi2NewDiscreteStates(i.component(), &info);
    EXPECT_FALSE(info.newDiscreteStatesNeeded);
    EXPECT_FALSE(info.nextEventTimeDefined);
    return s;
  };
  const Call completed_step = [](FmuInstance& i) {
    bool enter = true, terminate = true;
    fmi2Status s = i.completed_integrator_step(enter, terminate);
    EXPECT_FALSE(enter);
    EXPECT_FALSE(terminate);
    return s;
  };
  const Call enter_event_mode = [](FmuInstance& i) { return i.enter_event_mode(); };
  const Call exit_initialization = [](FmuInstance& i) { return i.exit_initialization_mode(); };
  const Call terminate = [](FmuInstance& i) { return i.terminate(); };
  const Call step = [](FmuInstance& i) { return i.do_step(0.0, 0.1); };
  const fmi2Type cs = fmi2CoSimulation, me = fmi2ModelExchange;
  const std::vector<Case> cases = {
      {"CS event iteration before the initialization", cs, "Instantiated", new_discrete_states, fmi2OK, "",
       "Instantiated"},
      {"CS integrator step before the initialization", cs, "Instantiated", completed_step, fmi2OK, "", "Instantiated"},
      {"CS event mode before the initialization", cs, "Instantiated", enter_event_mode, fmi2OK, "", "Instantiated"},
      {"CS event mode in Initialization Mode", cs, "Initialization Mode", enter_event_mode, fmi2OK, "",
       "Initialization Mode"},
      {"CS exit without entering", cs, "Instantiated", exit_initialization, fmi2Error,
       illegal("fmi2ExitInitializationMode", "Instantiated"), "Error"},
      {"CS terminate before the initialization", cs, "Instantiated", terminate, fmi2Error,
       illegal("fmi2Terminate", "Instantiated"), "Error"},
      {"CS terminate in Initialization Mode", cs, "Initialization Mode", terminate, fmi2Error,
       illegal("fmi2Terminate", "Initialization Mode"), "Error"},
      {"CS step after fmi2Terminate and a new initialization", cs, "terminated and initialized again", step, fmi2Error,
       illegal("fmi2DoStep", "Terminated"), "Error"},
      {"ME event mode straight from Initialization Mode", me, "Initialization Mode", enter_event_mode, fmi2Error,
       illegal("fmi2EnterEventMode", "Initialization Mode"), "Error"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CallbackContext context;
    FmuInstance instance(*host_, "doors", k.type, false, &context);
    const std::string from = k.from;
    if (from != "Instantiated") {
      ASSERT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 1.0), fmi2OK);
      ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK);
    }
    if (from == "terminated and initialized again") {
      ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK);
      ASSERT_EQ(instance.terminate(), fmi2OK);
      ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK);
      ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK);
    }
    context.clear_log();
    EXPECT_EQ(k.call(instance), k.status) << describe_log(context);
    std::vector<LogEntry> reports;
    for (const LogEntry& e : context.log())
      if (e.status == fmi2Error) reports.push_back(e);
    if (k.report.empty()) {
      EXPECT_TRUE(reports.empty()) << describe_log(context);
    } else {
      ASSERT_EQ(reports.size(), 1u) << describe_log(context);
      EXPECT_EQ(reports[0].message, k.report);
    }
    // Nothing was solved on the way: the outputs still read their start values.
    if (from == "Instantiated") {
      std::vector<double> outputs;
      EXPECT_EQ(instance.get_real(refs_with_causality(*host_, "output"), outputs), fmi2OK) << describe_log(context);
      for (double v : outputs) EXPECT_EQ(v, 0.0);
    }
    context.clear_log();
    EXPECT_EQ(probed_state(*host_, context, instance.component(), k.type), k.state);
  }
}

// Every value reference of the unit, aliases included, written in every
// state a write may come in, in both types: accepted exactly where the
// causality, variability and initial of modelDescription.xml allow it; else
// fmi2Error, one report naming the variable, and the Error state.
TEST_P(UnitContract, WritesFollowCausalityVariabilityAndInitial) {
  enum Stage { Instantiated, InitializationMode, EventMode, ContinuousTime };
  const char* stage_names[] = {"Instantiated", "Initialization Mode", "Event Mode", "Continuous-Time Mode"};
  const ModelDescription& model = host_->model();
  // A refused write ends the instance in Error: a fresh one is brought to
  // the stage for the next write.
  auto bring_to = [&](FmuInstance& instance, Stage stage) {
    if (stage == Instantiated) return;
    ASSERT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 1.0), fmi2OK);
    ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK);
    if (stage == InitializationMode) return;
    ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK);
    if (stage == ContinuousTime) {
      if (instance.type() == fmi2CoSimulation) {
        ASSERT_EQ(instance.do_step(0.0, 0.1), fmi2OK);  // a step ends in Continuous-Time Mode
      } else {
        ASSERT_EQ(instance.enter_continuous_time_mode(), fmi2OK);
      }
    }
  };
  fmi2ValueReference bound = 0;
  for (const ScalarVariable& v : model.variables) bound = std::max(bound, v.value_reference + 1);
  const fmi2ValueReference alias_bound = std::string(GetParam().identifier) == "Brackwell" ? 130 : 101;
  size_t accepted = 0, refused = 0, aliases_accepted = 0;
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation})
    for (Stage stage : {Instantiated, InitializationMode, EventMode, ContinuousTime}) {
      SCOPED_TRACE(std::string(type == fmi2ModelExchange ? "ME " : "CS ") + stage_names[stage]);
      CallbackContext context;
      auto instance = std::make_unique<FmuInstance>(*host_, "writes", type, false, &context);
      bring_to(*instance, stage);
      for (const ScalarVariable& v : model.variables) {
        SCOPED_TRACE(v.name);
        const bool initialized = stage == EventMode || stage == ContinuousTime;
        std::string reason;
        if (v.causality == "output") {
          reason = "is an output; it cannot be set.";
        } else if (v.causality == "local") {
          reason = "is a local variable; it cannot be set.";
        } else if (v.causality == "calculatedParameter" || v.initial == "calculated") {
          reason = "is a calculated parameter; it cannot be set.";
        } else if (v.causality == "parameter" && v.variability == "fixed" && initialized) {
          reason = "can only be set before fmi2ExitInitializationMode.";
        } else {
          ASSERT_TRUE(v.causality == "input" || v.causality == "parameter") << v.causality;
        }
        context.clear_log();
        const fmi2Status status = instance->set_real({v.value_reference}, {v.start.value_or(0.0)});
        if (reason.empty()) {
          EXPECT_EQ(status, fmi2OK) << describe_log(context);
          ++accepted;
          continue;
        }
        ++refused;
        EXPECT_EQ(status, fmi2Error);
        std::vector<LogEntry> reports = error_reports(context, "fmi2SetReal");
        ASSERT_EQ(reports.size(), 1u) << describe_log(context);
        EXPECT_EQ(reports[0].message, "fmi2SetReal: " + v.name + " " + reason);
        EXPECT_TRUE(in_error_state(*host_, context, instance->component()));
        instance = std::make_unique<FmuInstance>(*host_, "writes", type, false, &context);
        bring_to(*instance, stage);
      }
      // The aliases (not in modelDescription.xml) follow what they name: an
      // accepted write reaches an input, a refused one names its target.
      for (fmi2ValueReference vr = bound; vr < alias_bound; ++vr) {
        SCOPED_TRACE("alias " + std::to_string(vr));
        context.clear_log();
        const fmi2Status status = instance->set_real({vr}, {1234.5});
        if (status == fmi2OK) {
          ++aliases_accepted;
          std::vector<fmi2ValueReference> inputs;
          std::vector<double> starts;
          for (const ScalarVariable* input : model.with_causality("input")) {
            inputs.push_back(input->value_reference);
            starts.push_back(input->start.value_or(0.0));
          }
          if (type == fmi2CoSimulation || stage != Instantiated) {  // reads allowed
            std::vector<double> values;
            ASSERT_EQ(instance->get_real(inputs, values), fmi2OK) << describe_log(context);
            EXPECT_TRUE(std::find(values.begin(), values.end(), 1234.5) != values.end() ||
                        std::find(values.begin(), values.end(), -1234.5) != values.end());
          }
          ASSERT_EQ(instance->set_real(inputs, starts), fmi2OK);
          continue;
        }
        std::vector<LogEntry> reports = error_reports(context, "fmi2SetReal");
        ASSERT_EQ(reports.size(), 1u) << describe_log(context);
        const std::string prefix = "fmi2SetReal: #r" + std::to_string(vr) + "# (an alias of ";
        ASSERT_TRUE(starts_with(reports[0].message, prefix)) << reports[0].message;
        const std::string rest = reports[0].message.substr(prefix.size());
        const ScalarVariable* target = model.find(rest.substr(0, rest.find(')')));
        ASSERT_NE(target, nullptr) << rest;
        EXPECT_NE(target->causality, "input");
        EXPECT_TRUE(in_error_state(*host_, context, instance->component()));
        instance = std::make_unique<FmuInstance>(*host_, "writes", type, false, &context);
        bring_to(*instance, stage);
      }
    }
  EXPECT_GT(accepted, 0u);
  EXPECT_GT(refused, 0u);
  EXPECT_GT(aliases_accepted, 0u);
}

// What a written local would have done: Quenmoor's source voltage moves the
// line's voltage level when it is taken after the initialization.
TEST(Writes, ALocalWrittenAfterTheInitializationChangesNothing) {
  std::unique_ptr<FmuHost> host = load_quenmoor();
  CallbackContext context;
  FmuInstance instance(*host, "local", fmi2CoSimulation, false, &context);
  ASSERT_TRUE(initialize(instance, 1.0));
  const fmi2ValueReference ua = value_reference(*host, "line1.UA");
  std::vector<double> before, after;
  ASSERT_EQ(instance.get_real({ua}, before), fmi2OK);
  EXPECT_EQ(instance.set_real({value_reference(*host, "src.terminal.v.re")}, {50.0}), fmi2Error);
  EXPECT_TRUE(logged_message(context, "fmi2SetReal: src.terminal.v.re is a local variable; it cannot be set."))
      << describe_log(context);
  ASSERT_EQ(instance.get_real({ua}, after), fmi2OK);
  EXPECT_EQ(after, before);
}

// Times that are not finite, and a stop before the start, are refused with
// the value named and the Error state; an earlier time in Model Exchange is
// what integrators do, and stays.
TEST_P(UnitContract, TimesAreFiniteAndInOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    fmi2Type type;
    std::function<fmi2Status(FmuInstance&)> call;
    std::string report;  // "" when accepted
  };
  auto setup = [](bool tol_defined, double tol, double start, bool stop_defined, double stop) {
    return [=](FmuInstance& i) { return i.setup_experiment(tol_defined, tol, start, stop_defined, stop); };
  };
  auto set_time = [](double t) {
    return [=](FmuInstance& i) {
      EXPECT_EQ(i.setup_experiment(false, 0.0, 0.0, false, 0.0), fmi2OK);
      EXPECT_EQ(i.enter_initialization_mode(), fmi2OK);
      EXPECT_EQ(i.exit_initialization_mode(), fmi2OK);
      EXPECT_EQ(i.enter_continuous_time_mode(), fmi2OK);
      EXPECT_EQ(i.set_time(0.5), fmi2OK);
      return i.set_time(t);
    };
  };
  const fmi2Type cs = fmi2CoSimulation, me = fmi2ModelExchange;
  const std::string f = "fmi2SetupExperiment: ";
  const std::vector<Case> cases = {
      {"NaN start", cs, setup(false, 0.0, nan, false, 0.0), f + "Invalid argument startTime = nan."},
      {"infinite start", me, setup(false, 0.0, -inf, true, 1.0), f + "Invalid argument startTime = -inf."},
      {"NaN tolerance", cs, setup(true, nan, 0.0, true, 1.0), f + "Invalid argument tolerance = nan."},
      {"infinite tolerance, not defined but used", me, setup(false, inf, 0.0, true, 1.0),
       f + "Invalid argument tolerance = inf."},
      {"infinite stop", cs, setup(false, 0.0, 0.0, true, inf), f + "Invalid argument stopTime = inf."},
      {"stop before start", me, setup(false, 0.0, 2.0, true, 1.5),
       f + "Invalid argument stopTime = 1.5: before startTime = 2."},
      {"a stop not defined is not looked at", cs, setup(false, 0.0, 2.0, false, nan), ""},
      {"stop at the start", cs, setup(true, 1e-6, 2.0, true, 2.0), ""},
      {"NaN time", me, set_time(nan), "fmi2SetTime: Invalid argument time = nan."},
      {"infinite time", me, set_time(inf), "fmi2SetTime: Invalid argument time = inf."},
      {"an earlier time", me, set_time(0.25), ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CallbackContext context;
    FmuInstance instance(*host_, "times", k.type, false, &context);
    const fmi2Status status = k.call(instance);
    EXPECT_EQ(status, k.report.empty() ? fmi2OK : fmi2Error) << describe_log(context);
    std::vector<LogEntry> reports;
    for (const LogEntry& e : context.log())
      if (e.status == fmi2Error) reports.push_back(e);
    if (k.report.empty()) {
      EXPECT_TRUE(reports.empty()) << describe_log(context);
      EXPECT_FALSE(in_error_state(*host_, context, instance.component()));
    } else {
      ASSERT_EQ(reports.size(), 1u) << describe_log(context);
      EXPECT_EQ(reports[0].message, k.report);
      EXPECT_TRUE(in_error_state(*host_, context, instance.component()));
    }
  }
}

// A host that accumulates a long grid (10,000 steps of 0.01 to 100) misses
// the stop time by far more than an ulp of the step: still within the
// rounding of the stop time itself, so the last step ends there.
TEST_P(UnitContract, ALongAccumulatedGridReachesTheStopTime) {
  CallbackContext context;
  FmuInstance instance(*host_, "long grid", fmi2CoSimulation, false, &context);
  instance.keep_calls(false);
  ASSERT_TRUE(initialize(instance, 100.0));
  double t = 0.0;
  for (int k = 0; k < 10000; ++k, t += 0.01) {
    ASSERT_EQ(instance.do_step(t, 0.01), fmi2OK) << "step from " << t << "\n" << describe_log(context);
  }
  EXPECT_GT(t - 100.0, 1e-12);                      // the grid overshot by more than 1e-12 * h
  EXPECT_EQ(instance.do_step(100.0, 0.0), fmi2OK);  // the unit stands at the stop time itself
  EXPECT_EQ(instance.do_step(100.0, 1e-9), fmi2Error);
}

// After a failed evaluation, a call that would only repeat it (nothing the
// model depends on changed) fails at once with the stored cause in its one
// report, and solves nothing; once an input or the time changes, the model
// is evaluated again. The low-voltage unit fails at 0 V at its interface.
TEST(FailedEvaluations, AreNotRepeatedUntilSomethingChanges) {
  std::unique_ptr<FmuHost> host = load_brackwell();
  using After = std::function<fmi2Status(FmuInstance&)>;
  struct Case {
    const char* what;
    fmi2Type type;
    After after;  // what the host does after the failure, before the getter
    fmi2Status status;
    bool evaluated;  // the getter ran the solves again
  };
  const After nothing = [](FmuInstance&) { return fmi2OK; };
  const After same_input = [](FmuInstance& i) { return i.set_real({44, 45}, {0.0, 0.0}); };
  const After other_input = [](FmuInstance& i) { return i.set_real({44, 45}, {0.0, 230.0}); };
  const After failing_input = [](FmuInstance& i) { return i.set_real({44, 45}, {0.0, 1e-300}); };
  const After a_getter = [](FmuInstance& i) {
    std::vector<double> v;
    return i.get_real({1}, v) == fmi2Error ? fmi2OK : fmi2Error;
  };
  const After same_time = [](FmuInstance& i) { return i.set_time(0.0); };
  const After other_time = [](FmuInstance& i) { return i.set_time(0.001); };
  const fmi2Type cs = fmi2CoSimulation, me = fmi2ModelExchange;
  const std::vector<Case> cases = {
      {"CS: a getter right after the failed step", cs, nothing, fmi2Error, false},
      {"CS: a getter after a getter", cs, a_getter, fmi2Error, false},
      {"CS: the same input written again", cs, same_input, fmi2Error, false},
      {"CS: another failing input", cs, failing_input, fmi2Error, true},
      {"CS: a sane input", cs, other_input, fmi2OK, true},
      {"ME: a getter after a getter", me, a_getter, fmi2Error, false},
      {"ME: the same time again", me, same_time, fmi2Error, false},
      {"ME: another time", me, other_time, fmi2Error, true},
      {"ME: a sane input", me, other_input, fmi2OK, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CallbackContext context;
    FmuInstance instance(*host, "failing", k.type, false, &context);
    ASSERT_TRUE(initialize(instance, 1.0));
    std::vector<double> value;
    ASSERT_EQ(instance.set_real({44, 45}, {0.0, 0.0}), fmi2OK);
    const std::string failing_call = k.type == cs ? "fmi2DoStep" : "fmi2GetReal";
    context.clear_log();
    testing::internal::CaptureStdout();
    fmi2Status failed = k.type == cs ? instance.do_step(0.0, 0.1) : instance.get_real({1}, value);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(failed, fmi2Error);
    std::vector<LogEntry> first = error_reports(context, failing_call);
    ASSERT_EQ(first.size(), 1u) << describe_log(context);
    const std::string cause = first[0].message.substr(failing_call.size() + 2);
    EXPECT_TRUE(starts_with(cause, "Solving non-linear system ")) << cause;
    ASSERT_EQ(k.after(instance), fmi2OK) << describe_log(context);
    context.clear_log();
    testing::internal::CaptureStdout();
    const fmi2Status status = instance.get_real({1}, value);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, k.status) << describe_log(context);
    // The runtime reports every failed solve on standard output.
    EXPECT_EQ(out.find("failed") != std::string::npos || status == fmi2OK, k.evaluated) << out;
    if (k.status == fmi2Error) {
      ASSERT_EQ(context.log().size(), 1u) << describe_log(context);
      if (!k.evaluated) {
        EXPECT_EQ(context.log()[0].message, "fmi2GetReal: " + cause);
      }
    } else {
      EXPECT_NEAR(value[0], -21.754, 5e-4);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothUnits, UnitContract, testing::ValuesIn(shipped_units()), unit_name);

}  // namespace

// The allowed-state table, call by call, state by state, for both interface
// types; the unsupported functions; and the evaluation guard, driven by the
// fixture unit whose model raises errors and warnings on demand.
#include "support/fmu_test_support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace fmu_test;

namespace {

// Each state has a bit of its own, so a sum of states is a mask and one bitwise AND tells whether
// a state belongs to it. 12 is 4 + 8, Continuous-Time Mode or Event Mode. The values need not be
// consecutive: 16 belongs to no state here. A new state needs a free bit, a name in state_name and
// a place in kStates.
enum State { Instantiated = 1, InitializationMode = 2, ContinuousTime = 4, EventMode = 8, Terminated = 32, Error = 64 };
// With all bits set the AND with any state is nonzero, so a row with this mask expects no refusal
// in any state.
const int kAny = ~0;
// 1 + 2 + 4 + 8 + 32 + 64 = 111, the sum of the six states above. It has to be recomputed when a
// state is added.
const int kAllSix = 111;

// These texts are part of the expected log messages that illegal() builds, so they must match the
// unit's own wording letter by letter. A value that is no single enumerator, such as a combined
// mask, falls through the switch and gives "?".
const char* state_name(State s) {
  switch (s) {
    case Instantiated:
      return "Instantiated";
    case InitializationMode:
      return "Initialization Mode";
    case ContinuousTime:
      return "Continuous-Time Mode";
    case EventMode:
      return "Event Mode";
    case Terminated:
      return "Terminated";
    case Error:
      return "Error";
  }
  return "?";
}

const std::vector<State> kStates = {Instantiated, InitializationMode, ContinuousTime, EventMode, Terminated, Error};

// One row of the table: a function, the states that allow it for each interface type, and a way to
// call it with arguments that leave the state as the deciding factor.
struct Call {
  // Compared with the log as well as shown in traces: the unit begins its messages with the
  // function name, so a misspelt name here makes the row fail.
  const char* name;
  int me;  // allowed states in Model Exchange
  int cs;  // allowed states in Co-Simulation
  std::function<fmi2Status(const Fmi2Functions&, fmi2Component)> invoke;
  // Answered "Function not implemented." where the state is allowed.
  bool unsupported = false;
};

// Builds the table anew on each call. The lambdas capture nothing and write their results into the
// static variables, which still exist when a lambda runs after this function has returned. Arrays
// are passed as null with a count of 0, so that no argument check gets in the way of the state
// check.
std::vector<Call> calls() {
  static fmi2EventInfo info;
  static fmi2Boolean flag1, flag2;
  static fmi2FMUstate state = nullptr;
  static size_t size = 0;
  static fmi2Status status;
  static fmi2Real real;
  static fmi2Integer integer;
  static fmi2Boolean boolean;
  static fmi2String string;
  // The masks read as sums. 110 is 111 - 1, every state but Instantiated; 108 is 4 + 8 + 32 + 64,
  // which also leaves out Initialization Mode; 109 is 108 plus Instantiated; 15 is the first four
  // states; 11 is 15 without Continuous-Time Mode; 13 is 15 without Initialization Mode. 13 & 110
  // leaves 12, the states that pass both checks.
  return {
      {"fmi2SetupExperiment", 1, kAny, [](auto& f, auto c) { return f.fmi2SetupExperiment(c, 0, 0, 0, 0, 0); }},
      {"fmi2EnterInitializationMode", 1, kAny, [](auto& f, auto c) { return f.fmi2EnterInitializationMode(c); }},
      // Co-Simulation initializes only through fmi2EnterInitializationMode,
      // and terminates only an initialized instance.
      {"fmi2ExitInitializationMode", 2, kAny & ~Instantiated,
       [](auto& f, auto c) { return f.fmi2ExitInitializationMode(c); }},
      {"fmi2Terminate", 12, kAny & ~(Instantiated | InitializationMode),
       [](auto& f, auto c) { return f.fmi2Terminate(c); }},
      {"fmi2Reset", kAllSix, kAny, [](auto& f, auto c) { return f.fmi2Reset(c); }},
      {"fmi2GetReal", 110, kAny, [](auto& f, auto c) { return f.fmi2GetReal(c, nullptr, 0, nullptr); }},
      {"fmi2GetInteger", 110, kAny, [](auto& f, auto c) { return f.fmi2GetInteger(c, nullptr, 0, nullptr); }},
      {"fmi2GetBoolean", 110, kAny, [](auto& f, auto c) { return f.fmi2GetBoolean(c, nullptr, 0, nullptr); }},
      {"fmi2GetString", 110, kAny, [](auto& f, auto c) { return f.fmi2GetString(c, nullptr, 0, nullptr); }},
      {"fmi2GetContinuousStates", 110, kAny, [](auto& f, auto c) { return f.fmi2GetContinuousStates(c, nullptr, 0); }},
      {"fmi2SetReal", 15, 15, [](auto& f, auto c) { return f.fmi2SetReal(c, nullptr, 0, nullptr); }},
      {"fmi2SetInteger", 11, 15, [](auto& f, auto c) { return f.fmi2SetInteger(c, nullptr, 0, nullptr); }},
      {"fmi2SetBoolean", 11, 15, [](auto& f, auto c) { return f.fmi2SetBoolean(c, nullptr, 0, nullptr); }},
      {"fmi2SetString", 11, 15, [](auto& f, auto c) { return f.fmi2SetString(c, nullptr, 0, nullptr); }},
      {"fmi2SetContinuousStates", 15, kAny, [](auto& f, auto c) { return f.fmi2SetContinuousStates(c, nullptr, 0); }},
      {"fmi2SetTime", 13, kAny, [](auto& f, auto c) { return f.fmi2SetTime(c, 0.0); }},
      // Initialization Mode is left only through fmi2ExitInitializationMode.
      {"fmi2EnterEventMode", 12, kAny, [](auto& f, auto c) { return f.fmi2EnterEventMode(c); }},
      {"fmi2EnterContinuousTimeMode", 8, kAny, [](auto& f, auto c) { return f.fmi2EnterContinuousTimeMode(c); }},
      {"fmi2NewDiscreteStates", 8, kAny, [](auto& f, auto c) { return f.fmi2NewDiscreteStates(c, &info); }},
      {"fmi2CompletedIntegratorStep", 4, kAny,
       [](auto& f, auto c) { return f.fmi2CompletedIntegratorStep(c, fmi2True, &flag1, &flag2); }},
      {"fmi2GetDerivatives", 108, kAny, [](auto& f, auto c) { return f.fmi2GetDerivatives(c, nullptr, 0); }},
      {"fmi2GetNominalsOfContinuousStates", 109, kAny,
       [](auto& f, auto c) { return f.fmi2GetNominalsOfContinuousStates(c, nullptr, 0); }},
      {"fmi2GetEventIndicators", kAllSix, kAny,
       [](auto& f, auto c) { return f.fmi2GetEventIndicators(c, nullptr, 0); }},
      // Checked with 13, then as unsupported with 110.
      {"fmi2GetDirectionalDerivative", 13 & 110, kAny,
       [](auto& f, auto c) { return f.fmi2GetDirectionalDerivative(c, nullptr, 0, nullptr, 0, nullptr, nullptr); },
       true},
      {"fmi2GetFMUstate", kAllSix, kAny, [](auto& f, auto c) { return f.fmi2GetFMUstate(c, &state); }, true},
      {"fmi2SetFMUstate", kAllSix, kAny, [](auto& f, auto c) { return f.fmi2SetFMUstate(c, state); }, true},
      {"fmi2FreeFMUstate", kAllSix, kAny, [](auto& f, auto c) { return f.fmi2FreeFMUstate(c, &state); }, true},
      {"fmi2SerializedFMUstateSize", kAllSix, kAny,
       [](auto& f, auto c) { return f.fmi2SerializedFMUstateSize(c, state, &size); }, true},
      {"fmi2SerializeFMUstate", kAllSix, kAny,
       [](auto& f, auto c) { return f.fmi2SerializeFMUstate(c, state, nullptr, 0); }, true},
      {"fmi2DeSerializeFMUstate", kAllSix, kAny,
       [](auto& f, auto c) { return f.fmi2DeSerializeFMUstate(c, nullptr, 0, &state); }, true},
      {"fmi2SetRealInputDerivatives", kAny, kAny,
       [](auto& f, auto c) { return f.fmi2SetRealInputDerivatives(c, nullptr, 0, nullptr, nullptr); }, true},
      {"fmi2GetRealOutputDerivatives", kAny, kAny,
       [](auto& f, auto c) { return f.fmi2GetRealOutputDerivatives(c, nullptr, 0, nullptr, nullptr); }, true},
      {"fmi2CancelStep", kAny, kAny, [](auto& f, auto c) { return f.fmi2CancelStep(c); }, true},
      {"fmi2GetStatus", kAny, kAny, [](auto& f, auto c) { return f.fmi2GetStatus(c, fmi2DoStepStatus, &status); },
       true},
      {"fmi2GetRealStatus", kAny, kAny,
       [](auto& f, auto c) { return f.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &real); }, true},
      {"fmi2GetIntegerStatus", kAny, kAny,
       [](auto& f, auto c) { return f.fmi2GetIntegerStatus(c, fmi2DoStepStatus, &integer); }, true},
      {"fmi2GetBooleanStatus", kAny, kAny,
       [](auto& f, auto c) { return f.fmi2GetBooleanStatus(c, fmi2Terminated, &boolean); }, true},
      {"fmi2GetStringStatus", kAny, kAny,
       [](auto& f, auto c) { return f.fmi2GetStringStatus(c, fmi2PendingStatus, &string); }, true},
  };
}

// A fresh instance of the fixture brought into the state.
fmi2Component instance_in(const FmuHost& host, CallbackContext& context, fmi2Type type, State state) {
  const Fmi2Functions& f = host.fmi();
  fmi2Component c = host.instantiate("x", type, true, &context);
  // The null goes back to the caller, which has to test it before using the instance.
  if (!c) return nullptr;
  // Error is reached through a refused argument: fmi2SetReal is allowed in Instantiated, and
  // reference 1000 lies far beyond the fixture's variables, so the call fails on the reference and
  // leaves the instance in Error.
  if (state == Error) {
    fmi2ValueReference bad = 1000;
    double v = 0;
    f.fmi2SetReal(c, &bad, 1, &v);
  } else if (state != Instantiated) {
    // The other states lie along the regular path, and each is reached by stopping at the right
    // point. fmi2ExitInitializationMode ends in Event Mode, which is why EventMode needs no
    // further call below.
    f.fmi2SetupExperiment(c, 0, 0, 0, 0, 0);
    f.fmi2EnterInitializationMode(c);
    if (state != InitializationMode) {
      f.fmi2ExitInitializationMode(c);
      // Both calls start from Event Mode, which their Model Exchange masks, 8 and 12, contain.
      if (state == ContinuousTime) f.fmi2EnterContinuousTimeMode(c);
      if (state == Terminated) f.fmi2Terminate(c);
    }
  }
  // Drops what the way into the state has logged, above all the refusal that produced Error, so
  // that later checks see just the messages of the call under test.
  context.clear_log();
  return c;
}

// Builds the whole message, so a test checks the function and the state together.
// illegal("fmi2SetTime", Terminated) gives "fmi2SetTime: Illegal call sequence. fmi2SetTime is not
// allowed in Terminated state."
std::string illegal(const char* name, State s) {
  return std::string(name) + ": Illegal call sequence. " + name + " is not allowed in " + state_name(s) + " state.";
}

// Crosses both interface types, the six states and the whole table. Each combination gets a
// context and an instance of its own, because the call may change the state and a refusal leaves
// Error behind.
TEST(AllowedStates, EveryCallInEveryStateOfBothTypes) {
  FMU_TEST_REQUIRE_FIXTURE();
  std::unique_ptr<FmuHost> host = load_unit(kFixtureDir);
  const Fmi2Functions& f = host->fmi();
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    for (State state : kStates) {
      for (const Call& call : calls()) {
        // The loops share the same assertion lines, so without this trace a failure would not tell
        // which combination it belongs to.
        SCOPED_TRACE(std::string(type == fmi2ModelExchange ? "ME " : "CS ") + call.name + " in " + state_name(state));
        CallbackContext context;
        fmi2Component c = instance_in(*host, context, type, state);
        ASSERT_NE(c, nullptr);
        int mask = type == fmi2ModelExchange ? call.me : call.cs;
        // The state is a single bit, so a nonzero AND means that the mask contains it. For
        // fmi2Terminate in Model Exchange, 12 & 8 is 8 and the call is allowed in Event Mode,
        // while 12 & 2 is 0 and it is refused in Initialization Mode.
        bool allowed = (mask & state) != 0;
        fmi2Status result = call.invoke(f, c);
        // The refusal is read from the log and not from the status, since an allowed call can
        // return fmi2Error too, as the unsupported functions do.
        bool refused = logged(context, fmi2Error, "logStatusError", illegal(call.name, state));
        // Works in both directions: the message has to appear where the table forbids the call and
        // must be absent where the table allows it.
        EXPECT_EQ(refused, !allowed) << describe_log(context);
        if (!allowed) {
          EXPECT_EQ(result, fmi2Error);
        }
        // Where the state forbids the call, the state refusal is expected even for an unsupported
        // function; the text below is due just in the allowed states.
        if (call.unsupported && allowed) {
          EXPECT_EQ(result, fmi2Error);
          EXPECT_TRUE(
              logged(context, fmi2Error, "logStatusError", std::string(call.name) + ": Function not implemented."))
              << describe_log(context);
        }
        // Probe the state afterwards: a refusal leaves Error; a function
        // that is not implemented leaves the state as it was.
        context.clear_log();
        // fmi2SetReal serves as the probe because its mask, 15 for both types, leaves out Error,
        // so an instance in Error must refuse it by name. With no references it sets no value.
        f.fmi2SetReal(c, nullptr, 0, nullptr);
        bool probe_refused_in_error = logged_message(context, illegal("fmi2SetReal", Error));
        if (!allowed) {
          EXPECT_TRUE(probe_refused_in_error) << describe_log(context);
        } else if (call.unsupported && state != Error) {
          // An instance that started in Error is left out, as the probe is refused there in any
          // case. In Terminated the probe is refused as well, but the message names Terminated and
          // so does not match.
          EXPECT_FALSE(probe_refused_in_error) << describe_log(context);
        }
        f.fmi2FreeInstance(c);
        // Freeing must give back all blocks whatever state the instance ended in, Error included.
        EXPECT_EQ(context.blocks_live(), 0);
      }
    }
  }
}

TEST(AllowedStates, SequenceEdgesOfModelExchange) {
  FMU_TEST_REQUIRE_FIXTURE();
  std::unique_ptr<FmuHost> host = load_unit(kFixtureDir);
  const Fmi2Functions& f = host->fmi();
  CallbackContext context;
  // fmi2SetupExperiment after fmi2EnterInitializationMode: refused in ME, accepted in CS.
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    fmi2Component c = instance_in(*host, context, type, InitializationMode);
    fmi2Status s = f.fmi2SetupExperiment(c, 0, 0, 0, 0, 0);
    // The Model Exchange mask of fmi2SetupExperiment is 1 and does not contain Initialization
    // Mode, which is 2; for Co-Simulation any state will do.
    EXPECT_EQ(s, type == fmi2ModelExchange ? fmi2Error : fmi2OK);
    EXPECT_EQ(logged_message(context, illegal("fmi2SetupExperiment", InitializationMode)), type == fmi2ModelExchange);
    f.fmi2FreeInstance(c);
    // The context is shared by both rounds and by the rest of the test, so a refusal from the
    // first round must not be found by a later check.
    context.clear_log();
  }
  // fmi2ExitInitializationMode twice: the second finds Event Mode.
  fmi2Component c = instance_in(*host, context, fmi2ModelExchange, InitializationMode);
  EXPECT_EQ(f.fmi2ExitInitializationMode(c), fmi2OK);
  // instance_in cleared the log after it had entered Initialization Mode, so this entry was
  // written during the exit call: entering is reported as done when the initialization has really
  // been carried out, not when the mode is entered.
  EXPECT_TRUE(logged(context, fmi2OK, "logFmi2Call", "fmi2EnterInitializationMode: succeed")) << describe_log(context);
  EXPECT_TRUE(logged(context, fmi2OK, "logFmi2Call", "fmi2ExitInitializationMode: succeed")) << describe_log(context);
  // Event Mode is 8 and the mask is 2, so the second call is refused, and it leaves the instance
  // in Error.
  EXPECT_EQ(f.fmi2ExitInitializationMode(c), fmi2Error);
  EXPECT_TRUE(logged_message(context, illegal("fmi2ExitInitializationMode", EventMode))) << describe_log(context);
  // After Terminate the getters still answer, and Reset brings it back.
  f.fmi2Reset(c);
  // The refusal above left Error, which fmi2Reset accepts. From here the regular path is walked
  // again from its start.
  f.fmi2SetupExperiment(c, 0, 0, 0, 0, 0);
  f.fmi2EnterInitializationMode(c);
  f.fmi2ExitInitializationMode(c);
  fmi2EventInfo info{};
  // Set to true beforehand, so that the false found below must have been written by
  // fmi2NewDiscreteStates.
  info.nextEventTimeDefined = fmi2True;
  EXPECT_EQ(f.fmi2NewDiscreteStates(c, &info), fmi2OK);
  EXPECT_FALSE(info.newDiscreteStatesNeeded);
  EXPECT_FALSE(info.nextEventTimeDefined);
  EXPECT_EQ(f.fmi2Terminate(c), fmi2OK);
  fmi2ValueReference vr = 0;
  double y = 0;
  EXPECT_EQ(f.fmi2GetReal(c, &vr, 1, &y), fmi2OK);
  // The fixture's output 0 is input 1 times parameter 2. Their start values give 1 * 2 = 2.
  EXPECT_EQ(y, 2.0);
  EXPECT_EQ(f.fmi2Reset(c), fmi2OK);
  EXPECT_EQ(f.fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2OK);  // Instantiated again
  f.fmi2FreeInstance(c);
  EXPECT_EQ(context.blocks_live(), 0);
}

TEST(AllowedStates, CountsAndReferencesAreChecked) {
  FMU_TEST_REQUIRE_FIXTURE();
  std::unique_ptr<FmuHost> host = load_unit(kFixtureDir);
  const Fmi2Functions& f = host->fmi();
  // The message is the complete expected text, so a case checks which function refused the
  // argument and which value it named, not just that it failed.
  struct Case {
    const char* what;
    std::function<fmi2Status(fmi2Component)> call;
    std::string message;
  };
  // The lambdas below hold these arrays by reference, so the arrays have to live as long as the
  // cases do.
  double values[3] = {0, 0, 0};
  // 0 and 1 are valid and 3 is the first reference past the end. The expected message names 3, so
  // the check must go through all references and cannot stop at the first.
  fmi2ValueReference refs[3] = {0, 1, 3};
  fmi2ValueReference writable[3] = {1, 2, 3};  // the input, the tunable parameter, beyond the bound
  // Reference 0 is a real variable. The integer functions have to refuse the same number that
  // fmi2GetReal accepts.
  fmi2Integer ints[1] = {7};
  // The fixture has no continuous states and no event indicators, so 1 is already a wrong count. A
  // null array is refused with a count of 1, although the same null is accepted with a count of 0.
  const std::vector<Case> cases = {
      {"set states", [&](fmi2Component c) { return f.fmi2SetContinuousStates(c, values, 1); },
       "fmi2SetContinuousStates: Invalid argument nx = 1. Expected 0."},
      {"derivatives", [&](fmi2Component c) { return f.fmi2GetDerivatives(c, values, 1); },
       "fmi2GetDerivatives: Invalid argument nx = 1. Expected 0."},
      {"indicators", [&](fmi2Component c) { return f.fmi2GetEventIndicators(c, values, 1); },
       "fmi2GetEventIndicators: Invalid argument nx = 1. Expected 0."},
      {"nominals", [&](fmi2Component c) { return f.fmi2GetNominalsOfContinuousStates(c, values, 1); },
       "fmi2GetNominalsOfContinuousStates: Invalid argument nx = 1. Expected 0."},
      {"real bound", [&](fmi2Component c) { return f.fmi2GetReal(c, refs, 3, values); },
       "fmi2GetReal: Illegal value reference 3."},
      {"set real bound", [&](fmi2Component c) { return f.fmi2SetReal(c, writable, 3, values); },
       "fmi2SetReal: Illegal value reference 3."},
      {"real null refs", [&](fmi2Component c) { return f.fmi2GetReal(c, nullptr, 1, values); },
       "fmi2GetReal: Invalid argument vr[] = NULL."},
      {"set integer", [&](fmi2Component c) { return f.fmi2SetInteger(c, refs, 1, ints); },
       "fmi2SetInteger: Illegal value reference 0."},
      {"get integer", [&](fmi2Component c) { return f.fmi2GetInteger(c, refs, 1, ints); },
       "fmi2GetInteger: Illegal value reference 0."},
  };
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (type == fmi2ModelExchange ? " ME" : " CS"));
      CallbackContext context;
      // Event Mode is the one state that the Model Exchange masks of all these functions share:
      // 15, 108, 111, 109, 110 and 11 have just bit 8 in common. A refusal here therefore comes
      // from the argument and not from the state.
      fmi2Component c = instance_in(*host, context, type, EventMode);
      EXPECT_EQ(k.call(c), fmi2Error);
      EXPECT_TRUE(logged(context, fmi2Error, "logStatusError", k.message)) << describe_log(context);
      context.clear_log();
      // The same probe as in the state table: a refused argument must leave the instance in Error,
      // just as a refused call does.
      f.fmi2SetReal(c, nullptr, 0, nullptr);
      EXPECT_TRUE(logged_message(context, illegal("fmi2SetReal", Error))) << describe_log(context);
      f.fmi2FreeInstance(c);
    }
}

// ---- the evaluation guard ---------------------------------------------------

class FixtureRun : public testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so the tests can use host_
  // without checking it.
  void SetUp() override {
    if (kFixtureDir[0] == '\0' || !fs::exists(std::string(kFixtureDir) + "/modelDescription.xml"))
      GTEST_SKIP() << "the fixture unit is not built";
    host_ = load_unit(kFixtureDir);
  }
  const Fmi2Functions& f() const { return host_->fmi(); }
  // Ends in Event Mode with an empty log. A test that needs the entries of instantiation, a stop
  // time or a parameter set before initialization has to make the calls itself.
  fmi2Component initialized(fmi2Type type = fmi2CoSimulation) {
    fmi2Component c = host_->instantiate("fixture", type, true, &context_);
    f().fmi2SetupExperiment(c, 0, 0, 0, 0, 0);
    f().fmi2EnterInitializationMode(c);
    f().fmi2ExitInitializationMode(c);
    context_.clear_log();
    return c;
  }
  // Returns -1 when the call writes nothing. An expected failure is passed as the status, and the
  // value is then of no use.
  double get(fmi2Component c, fmi2ValueReference vr, fmi2Status expected = fmi2OK) {
    double v = -1;
    EXPECT_EQ(f().fmi2GetReal(c, &vr, 1, &v), expected) << describe_log(context_);
    return v;
  }
  // Also a check on the state: fmi2SetReal is refused in Error, so a set that succeeds after a
  // failed getter shows that the instance did not end up there.
  void set(fmi2Component c, fmi2ValueReference vr, double v) {
    EXPECT_EQ(f().fmi2SetReal(c, &vr, 1, &v), fmi2OK) << describe_log(context_);
  }
  std::unique_ptr<FmuHost> host_;
  // Shared by all instances a test creates through initialized(), so the log mixes their entries
  // and blocks_live() reaches 0 when the last of them is freed.
  CallbackContext context_;
};

TEST_F(FixtureRun, AnErrorInsideAGetterEndsOnlyThatCall) {
  fmi2Component c = initialized();
  // Two different failures: -5 is below the -1 named in the model's own message, while -0.5 is not
  // and has to fail in another way. The guard must treat both alike.
  for (double u : {-0.5, -5.0}) {
    SCOPED_TRACE(u);
    set(c, 1, u);
    context_.clear_log();
    get(c, 0, fmi2Error);
    EXPECT_TRUE(logged(context_, fmi2Error, "logFmi2Call", "fmi2GetReal: terminated by an assertion."))
        << describe_log(context_);
    // Still pending, but nothing changed: the next getter fails at once with
    // the same cause, without evaluating again.
    ASSERT_FALSE(context_.log().empty());
    // A copy, because the log is cleared before the second getter's entry is compared with it.
    const LogEntry report = context_.log().back();  // the call's one report, naming the cause
    EXPECT_EQ(report.category, "logStatusError");
    context_.clear_log();
    get(c, 0, fmi2Error);
    // Exactly one entry: another evaluation would bring the model's own messages with it again.
    ASSERT_EQ(context_.log().size(), 1u) << describe_log(context_);
    EXPECT_EQ(context_.log()[0].category, report.category);
    EXPECT_EQ(context_.log()[0].message, report.message);
  }
  // The model's own assertion reached the host first, with its position.
  set(c, 1, -6.0);
  context_.clear_log();
  get(c, 0, fmi2Error);
  EXPECT_TRUE(logged(context_, fmi2Error, "logStatusError", "Fixture.mo:12: fixture: u = -6 is below -1"))
      << describe_log(context_);
  // The instance goes on.
  set(c, 1, 3.0);
  // A new input replaces the failed evaluation, and 3 * 2 gives 6 as if nothing had happened.
  EXPECT_EQ(get(c, 0), 6.0);
  EXPECT_EQ(f().fmi2DoStep(c, 0.0, 0.1, fmi2True), fmi2OK) << describe_log(context_);
  f().fmi2FreeInstance(c);
  EXPECT_EQ(context_.blocks_live(), 0);
}

TEST_F(FixtureRun, WarningsReachTheHostAndTheCallGoesOn) {
  fmi2Component c = initialized();
  set(c, 1, 200.0);
  context_.clear_log();
  // The warning does not disturb the result: 200 * 2 = 400.
  EXPECT_EQ(get(c, 0), 400.0);
  EXPECT_TRUE(logged(context_, fmi2Warning, "logStatusWarning", "Fixture.mo:12: fixture: u = 200 is large"))
      << describe_log(context_);
  // Opens a single category that is not the one of the warning. The next evaluation warns about
  // 300 as well, but with logStatusWarning closed nothing may reach the host.
  const char* none[] = {"logEvents"};
  f().fmi2SetDebugLogging(c, fmi2True, 1, none);
  set(c, 1, 300.0);
  context_.clear_log();
  EXPECT_EQ(get(c, 0), 600.0);
  EXPECT_TRUE(context_.log().empty()) << describe_log(context_);
  f().fmi2FreeInstance(c);
}

// Freeing one instance frees the shared temporaries; the others go on
// formatting their messages and evaluating.
TEST_F(FixtureRun, AnotherInstanceWorksAfterOneIsFreed) {
  // Both instances are alive before the first is freed, and they differ in interface type, so the
  // freeing happens while the other still depends on anything the two share.
  fmi2Component first = initialized();
  fmi2Component second = initialized(fmi2ModelExchange);
  f().fmi2FreeInstance(first);
  set(second, 1, 250.0);
  context_.clear_log();
  EXPECT_EQ(get(second, 0), 500.0);
  EXPECT_TRUE(logged(context_, fmi2Warning, "logStatusWarning", "Fixture.mo:12: fixture: u = 250 is large"))
      << describe_log(context_);
  set(second, 1, -5.0);
  context_.clear_log();
  get(second, 0, fmi2Error);
  EXPECT_TRUE(logged(context_, fmi2Error, "logStatusError", "Fixture.mo:12: fixture: u = -5 is below -1"))
      << describe_log(context_);
  // Reset has to work on an instance whose last evaluation failed.
  EXPECT_EQ(f().fmi2Reset(second), fmi2OK);
  f().fmi2FreeInstance(second);
  EXPECT_EQ(context_.blocks_live(), 0);
}

TEST_F(FixtureRun, LazyEvaluationRunsOncePerChange) {
  fmi2Component c = initialized(fmi2ModelExchange);
  f().fmi2EnterContinuousTimeMode(c);
  // Two getters without a setter in between evaluate once; fmi2GetReal with
  // no references still evaluates a pending change.
  set(c, 1, 2.0);
  // With u = 2 pending, this call asks for no value, yet it must evaluate. The parameter is
  // changed after it, so the next getter has to evaluate again: 10 * 2 = 20.
  EXPECT_EQ(f().fmi2GetReal(c, nullptr, 0, nullptr), fmi2OK);
  set(c, 2, 10.0);
  EXPECT_EQ(get(c, 0), 20.0);
  EXPECT_EQ(get(c, 2), 10.0);
  // Derivatives evaluate the whole pending change, outputs included.
  set(c, 1, 4.0);
  EXPECT_EQ(f().fmi2GetDerivatives(c, nullptr, 0), fmi2OK);
  // 10 * 4 = 40, read after fmi2GetDerivatives has dealt with the change.
  EXPECT_EQ(get(c, 0), 40.0);
  f().fmi2FreeInstance(c);
}

TEST_F(FixtureRun, FailedInitializationIsReportedByTheGetterAndByExit) {
  // initialized() cannot be used: the parameter has to be negative before Initialization Mode is
  // entered.
  fmi2Component c = host_->instantiate("fixture", fmi2ModelExchange, true, &context_);
  set(c, 2, -1.0);  // p < 0: the initial equations fail
  f().fmi2SetupExperiment(c, 0, 0, 0, 0, 0);
  f().fmi2EnterInitializationMode(c);
  context_.clear_log();
  get(c, 0, fmi2Error);
  context_.clear_log();
  EXPECT_EQ(f().fmi2ExitInitializationMode(c), fmi2Error);
  // A successful exit also logs that entering succeeded. After failed initial equations neither
  // line may appear.
  EXPECT_FALSE(logged_message(context_, "fmi2EnterInitializationMode: succeed")) << describe_log(context_);
  EXPECT_FALSE(logged_message(context_, "fmi2ExitInitializationMode: succeed")) << describe_log(context_);
  f().fmi2FreeInstance(c);
  EXPECT_EQ(context_.blocks_live(), 0);
}

TEST_F(FixtureRun, SetUpErrorsFailInstantiationAndReset) {
  // A private copy of the unit whose set-up refuses while a marker exists.
  fs::path copy = fs::temp_directory_path() / ("fixture_setup_" + std::to_string(::getpid()));
  // A run that was cut short may have left a folder with the same process id in its name.
  fs::remove_all(copy);
  fs::copy(kFixtureDir, copy, fs::copy_options::recursive);
  fs::path marker = copy / "resources" / "fail_setup";
  std::unique_ptr<FmuHost> host = load_unit(copy.string());
  const Fmi2Functions& fn = host->fmi();
  // The temporary stream is closed at the end of the statement, so the empty file exists before
  // the next call looks for it.
  std::ofstream(marker) << "";
  CallbackContext context;
  EXPECT_EQ(host->instantiate("fixture", fmi2CoSimulation, false, &context), nullptr);
  ASSERT_FALSE(context.log().empty());
  EXPECT_EQ(context.log().back().category, "error");
  EXPECT_EQ(context.log().back().status, fmi2Error);
  EXPECT_NE(context.log().back().message.find("fixture: set-up refused by"), std::string::npos)
      << describe_log(context);
  // An instantiation that fails half way has to give back what it had allocated, as the caller
  // gets no instance to free.
  EXPECT_EQ(context.blocks_live(), 0);

  fs::remove(marker);
  fmi2Component c = host->instantiate("fixture", fmi2CoSimulation, true, &context);
  ASSERT_NE(c, nullptr) << describe_log(context);
  // Now the set-up fails inside fmi2Reset, where an instance already exists and loses its data.
  std::ofstream(marker) << "";
  context.clear_log();
  EXPECT_EQ(fn.fmi2Reset(c), fmi2Error);
  EXPECT_TRUE(logged_message(context, "fmi2Reset: fixture: set-up refused by " + marker.string()))
      << describe_log(context);
  // Nothing but reset and free may touch the lost data.
  double v = 0;
  fmi2ValueReference vr = 0;
  EXPECT_EQ(fn.fmi2GetReal(c, &vr, 1, &v), fmi2Error);
  EXPECT_EQ(fn.fmi2DoStep(c, 0, 0.1, fmi2True), fmi2Error);
  // The table allows fmi2SetupExperiment in any state for Co-Simulation, so this refusal can only
  // come from the lost data.
  EXPECT_EQ(fn.fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2Error);
  fs::remove(marker);
  EXPECT_EQ(fn.fmi2Reset(c), fmi2OK) << describe_log(context);
  EXPECT_EQ(fn.fmi2SetupExperiment(c, 0, 0, 0, 0, 0), fmi2OK);
  fn.fmi2FreeInstance(c);
  EXPECT_EQ(context.blocks_live(), 0);
  // The library was loaded from the copy, so the host is unloaded before the folder is removed.
  host.reset();
  fs::remove_all(copy);
}

TEST_F(FixtureRun, CoSimulationStepsAdvanceTime) {
  // Made by hand because initialized() sets no stop time and clears the log, whose entry from
  // instantiation is checked at the end.
  fmi2Component c = host_->instantiate("fixture", fmi2CoSimulation, true, &context_);
  f().fmi2SetupExperiment(c, 0, 0, 0, fmi2True, 0.5);
  f().fmi2EnterInitializationMode(c);
  f().fmi2ExitInitializationMode(c);
  EXPECT_EQ(f().fmi2DoStep(c, 0.0, 0.25, fmi2True), fmi2OK);
  EXPECT_EQ(f().fmi2DoStep(c, 0.25, 0.0, fmi2True), fmi2OK);   // h = 0: no sub-step
  EXPECT_EQ(f().fmi2DoStep(c, 0.25, 0.25, fmi2True), fmi2OK);  // ends exactly at the stop time
  // Even a billionth past the stop time of 0.5 is refused.
  EXPECT_EQ(f().fmi2DoStep(c, 0.5, 1e-9, fmi2True), fmi2Error);
  f().fmi2FreeInstance(c);
  // The stepper record reports its choice when "logAll" is on.
  EXPECT_TRUE(logged(context_, fmi2OK, "logAll", "fmi2Instantiate: No states present, continuing without ODE solver."))
      << describe_log(context_);
}

}  // namespace

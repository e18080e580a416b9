// One answer for one input. Neither unit has states, so every answer is a
// function of the inputs and parameters alone: whatever sequence of time
// points and inputs came before, it must equal (within rounding) what a
// fresh instance initialized at the same inputs and parameters answers, or
// the call must fail with a reason the host is told about. The low-voltage
// loops have a second root below the nose of each line; neither the
// history's extrapolation, nor the previous solution, nor the phase of the
// interface voltage may carry a solve there.
#include "support/fmu_test_support.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace fmu_test;

namespace {

using cd = std::complex<double>;

const double kPi = 3.14159265358979323846;
// Relative agreement with the fresh instance.
const double kRelative = 1e-12;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const int kSequencesPerType = 20;
#else
const int kSequencesPerType = 150;
#endif

// Brackwell: inputs v_re 45, v_im 44; outputs i_re 1, i_im 0; load1.U 33,
// load2.U 36, load3.U 41; load1.P 79, .Q 80, load2.P 86, .Q 87, load3.P 93, .Q 94.
const fmi2ValueReference kVre = 45, kVim = 44, kIre = 1, kIim = 0;
const std::vector<fmi2ValueReference> kAnswerRefs = {1, 0, 33, 36, 41};
const fmi2ValueReference kLoadRefs[3][2] = {{79, 80}, {86, 87}, {93, 94}};

// A line's data: shunt G + jB and series R + jX per length, and the length.
struct LineData {
  double G = 0.0, B = 0.0, R = 0.0215787, X = 0.0265787, l = 1.0;
};

// The three-phase apparent power at which a constant-power load of power
// factor angle phi collapses at the end of its line fed with the phase
// voltage |v| (the nose of the line): seen from the load, the line is a
// source v / (1 + Z Y) behind Zth = Z / (1 + Z Y), and the load collapses
// at 3 |Vth|^2 / (2 |Zth| (1 + cos(arg Zth - phi))).
double collapse_power(double v, double phi, const LineData& line = LineData()) {
  const cd Z = line.l * cd(line.R, line.X), Y = 0.5 * line.l * cd(line.G, line.B);
  const double Vth = v / std::abs(1.0 + Z * Y);
  const cd Zth = Z / (1.0 + Z * Y);
  return 3.0 * Vth * Vth / (2.0 * std::abs(Zth) * (1.0 + std::cos(std::arg(Zth) - phi)));
}

struct OperatingPoint {
  cd load[3];        // P + jQ of load1, load2, load3
  LineData line[3];  // line2, line3, line4: the lines that feed them
};

// What one call answered: its status and the interface current and the
// three load voltages.
struct Answer {
  fmi2Status status = fmi2OK;
  std::vector<double> values;
};

// Value references of G, B, R, X and l of line2, line3 and line4.
const fmi2ValueReference kLineRefs[3][5] = {{47, 46, 49, 51, 56}, {58, 57, 60, 62, 67}, {69, 68, 71, 73, 78}};

void set_loads(FmuInstance& instance, const OperatingPoint& point) {
  for (int k = 0; k < 3; ++k) {
    instance.set_real({kLoadRefs[k][0], kLoadRefs[k][1]}, {point.load[k].real(), point.load[k].imag()});
    const LineData& line = point.line[k];
    instance.set_real({kLineRefs[k][0], kLineRefs[k][1], kLineRefs[k][2], kLineRefs[k][3], kLineRefs[k][4]},
                      {line.G, line.B, line.R, line.X, line.l});
  }
}

Answer read_answer(FmuInstance& instance, fmi2Status before) {
  Answer answer;
  answer.status = instance.get_real(kAnswerRefs, answer.values);
  if (before > answer.status) answer.status = before;
  return answer;
}

// A fresh Co-Simulation instance initialized at the input.
Answer fresh_answer(const FmuHost& host, const OperatingPoint& point, cd v, double start_time = 0.0) {
  FmuInstance instance(host, "fresh", fmi2CoSimulation);
  instance.setup_experiment(false, 0.0, start_time, false, 0.0);
  set_loads(instance, point);
  instance.set_real({kVre, kVim}, {v.real(), v.imag()});
  instance.enter_initialization_mode();
  const fmi2Status status = instance.exit_initialization_mode();
  if (status > fmi2Warning) return Answer{status, {}};
  return read_answer(instance, status);
}

// Same answer within kRelative: the current as a phasor, each load voltage.
bool same_answer(const Answer& a, const Answer& b, std::string* why) {
  if ((a.status > fmi2Warning) != (b.status > fmi2Warning)) {
    *why = "status " + std::to_string(a.status) + " against the fresh instance's " + std::to_string(b.status);
    return false;
  }
  if (a.status > fmi2Warning) return true;
  const cd ia(a.values[0], a.values[1]), ib(b.values[0], b.values[1]);
  bool same = std::abs(ia - ib) <= kRelative * std::abs(ib);
  for (int k = 2; k < 5; ++k) same = same && std::abs(a.values[k] - b.values[k]) <= kRelative * std::abs(b.values[k]);
  if (!same) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "i = %.17g%+.17gj, U = %.10g %.10g %.10g; fresh: i = %.17g%+.17gj, U = %.10g %.10g %.10g", ia.real(),
                  ia.imag(), a.values[2], a.values[3], a.values[4], ib.real(), ib.imag(), b.values[2], b.values[3],
                  b.values[4]);
    *why = text;
  }
  return same;
}

// One step of an input sequence: the time of the answer and the input.
struct InputPoint {
  double time;
  cd v;
};

struct Sequence {
  OperatingPoint point;
  std::vector<InputPoint> inputs;
};

// Loads up to 80% of the collapse power at the lowest voltage a sequence
// visits, of power factors from capacitive to strongly inductive, on the
// default lines or on lines of random data; inputs
// that mostly move a little and sometimes step (in magnitude, or in phase
// by up to half a turn); time points unevenly spaced, each sequence with a
// close pair followed by a long gap.
Sequence random_sequence(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double lowest = 207.0;
  Sequence s;
  for (int k = 0; k < 3; ++k) {
    // Half the sequences on lines of their own: longer or shorter, of
    // another R/X, with shunt capacitance (a cable) and some conductance.
    if (unit(random) < 0.5) {
      LineData& line = s.point.line[k];
      line.R *= 0.5 + unit(random);
      line.X *= 0.5 + unit(random);
      line.l = 0.2 + 2.0 * unit(random);
      line.B = 0.5 * unit(random);
      line.G = 0.01 * unit(random);
    }
    const double phi = -0.3 + 1.1 * unit(random);
    const double fraction = unit(random) < 0.5 ? 0.8 * unit(random) : 0.5 + 0.3 * unit(random);
    s.point.load[k] = std::polar(fraction * collapse_power(lowest, phi, s.point.line[k]), phi);
  }
  const int count = 10;
  const int closePair = 1 + static_cast<int>(unit(random) * (count - 3));
  double time = 0.0;
  double magnitude = 230.0, phase = 0.0;
  for (int n = 0; n < count; ++n) {
    double dt;
    if (n == closePair)
      dt = 1e-4 * (0.2 + unit(random));
    else if (n == closePair + 1)
      dt = 3e-3 + 5e-3 * unit(random);
    else
      dt = 1e-4 + 2.5e-3 * unit(random);
    time += dt;
    const double kind = unit(random);
    if (kind < 0.35) {
      magnitude = lowest + (253.0 - lowest) * unit(random);  // a step in magnitude
    } else if (kind < 0.5) {
      phase += kPi * (2.0 * unit(random) - 1.0);  // a step in phase
    } else {
      magnitude = std::fmin(253.0, std::fmax(lowest, magnitude + 2.0 * (unit(random) - 0.5)));
      phase += 0.01 * (unit(random) - 0.5);
    }
    s.inputs.push_back({time, std::polar(magnitude, phase)});
  }
  return s;
}

class OneAnswer : public ::testing::Test {
 protected:
  void SetUp() override { host_ = load_brackwell(); }
  std::unique_ptr<FmuHost> host_;
};

// Every answer along random sequences, in Model Exchange (the answer at
// each new time point) and in Co-Simulation (the answer at the end of each
// step of uneven length), against a fresh instance at the same input.
TEST_F(OneAnswer, EveryAnswerAlongRandomSequencesIsTheFreshInstancesAnswer) {
  std::mt19937_64 random(20270102);
  int answers = 0;
  std::vector<std::string> mismatches;
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    const char* type_name = type == fmi2ModelExchange ? "ME" : "CS";
    for (int n = 0; n < kSequencesPerType; ++n) {
      const Sequence s = random_sequence(random);
      FmuInstance instance(*host_, "stepped", type);
      instance.setup_experiment(false, 0.0, 0.0, false, 0.0);
      set_loads(instance, s.point);
      instance.set_real({kVre, kVim}, {230.0, 0.0});
      instance.enter_initialization_mode();
      ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK);
      if (type == fmi2ModelExchange) {
        ASSERT_EQ(instance.enter_continuous_time_mode(), fmi2OK);
      }
      double time = 0.0;
      for (std::size_t k = 0; k < s.inputs.size(); ++k) {
        const InputPoint& p = s.inputs[k];
        Answer answer;
        if (type == fmi2ModelExchange) {
          instance.set_time(p.time);
          instance.set_real({kVre, kVim}, {p.v.real(), p.v.imag()});
          answer = read_answer(instance, fmi2OK);
          bool enter_event_mode = false, terminate = false;
          if (answer.status <= fmi2Warning) {
            answer.status = instance.completed_integrator_step(enter_event_mode, terminate);
          }
        } else {
          instance.set_real({kVre, kVim}, {p.v.real(), p.v.imag()});
          const fmi2Status step = instance.do_step(time, p.time - time);
          answer = read_answer(instance, step);
        }
        time = p.time;
        ++answers;
        std::string why;
        if (!same_answer(answer, fresh_answer(*host_, s.point, p.v), &why)) {
          char where[160];
          std::snprintf(where, sizeof where, "%s sequence %d point %zu (t = %.6g, v = %.6g at %.4g deg): ", type_name,
                        n, k, p.time, std::abs(p.v), std::arg(p.v) * 180.0 / kPi);
          mismatches.push_back(where + why);
        }
      }
    }
  }
  std::string listed;
  for (std::size_t k = 0; k < mismatches.size() && k < 8; ++k) listed += "  " + mismatches[k] + "\n";
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << answers << " answers differ:\n" << listed;
}

// The pattern an integrator makes around an input event, at loads of half
// the collapse load and more: a step between two close time points, then a
// long gap with the same input. The history extrapolates over the short
// interval, 39 times its length.
TEST_F(OneAnswer, CloseInputStepThenLongGapInModelExchange) {
  struct Case {
    double fraction;
  };
  for (const Case& c : {Case{0.5}, Case{0.6}, Case{0.7}, Case{0.8}}) {
    SCOPED_TRACE("load fraction " + std::to_string(c.fraction));
    OperatingPoint point;
    const double phi = std::atan(0.2);
    for (cd& load : point.load) load = std::polar(c.fraction * collapse_power(229.0, phi), phi);
    FmuInstance instance(*host_, "me", fmi2ModelExchange);
    instance.setup_experiment(false, 0.0, 0.0, false, 0.0);
    set_loads(instance, point);
    instance.set_real({kVre, kVim}, {230.0, 0.0});
    instance.enter_initialization_mode();
    ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK);
    ASSERT_EQ(instance.enter_continuous_time_mode(), fmi2OK);
    const InputPoint points[] = {{0.001, 245.0}, {0.0011, 229.0}, {0.005, 229.0}, {0.006, 229.0}, {0.008, 230.0}};
    for (const InputPoint& p : points) {
      instance.set_time(p.time);
      instance.set_real({kVre, kVim}, {p.v.real(), p.v.imag()});
      const Answer answer = read_answer(instance, fmi2OK);
      bool enter_event_mode = false, terminate = false;
      EXPECT_EQ(instance.completed_integrator_step(enter_event_mode, terminate), fmi2OK);
      std::string why;
      EXPECT_TRUE(same_answer(answer, fresh_answer(*host_, point, p.v), &why)) << "t = " << p.time << ": " << why;
    }
  }
}

// The medium-voltage half along random sequences of interface currents (up
// to the transformer's rating and beyond, any phase, with steps) at uneven
// time points: every interface voltage is the fresh instance's.
TEST(OneAnswerMediumVoltage, EveryAnswerAlongRandomSequencesIsTheFreshInstancesAnswer) {
  std::unique_ptr<FmuHost> host = load_quenmoor();
  const fmi2ValueReference ire = value_reference(*host, "i_re"), iim = value_reference(*host, "i_im");
  const std::vector<fmi2ValueReference> outputs = {value_reference(*host, "v_re"), value_reference(*host, "v_im")};
  auto fresh = [&](cd i) {
    FmuInstance instance(*host, "fresh", fmi2CoSimulation);
    instance.setup_experiment(false, 0.0, 0.0, false, 0.0);
    instance.set_real({ire, iim}, {i.real(), i.imag()});
    instance.enter_initialization_mode();
    std::vector<double> v;
    const fmi2Status status = instance.exit_initialization_mode();
    if (status > fmi2Warning || instance.get_real(outputs, v) > fmi2Warning) return cd(NAN, NAN);
    return cd(v[0], v[1]);
  };
  std::mt19937_64 random(20270103);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int answers = 0;
  std::vector<std::string> mismatches;
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    for (int n = 0; n < kSequencesPerType / 5; ++n) {
      FmuInstance instance(*host, "stepped", type);
      instance.setup_experiment(false, 0.0, 0.0, false, 0.0);
      instance.set_real({ire, iim}, {-21.75, 0.018});
      instance.enter_initialization_mode();
      ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK);
      if (type == fmi2ModelExchange) {
        ASSERT_EQ(instance.enter_continuous_time_mode(), fmi2OK);
      }
      double time = 0.0;
      cd i(-21.75, 0.018);
      for (int k = 0; k < 10; ++k) {
        const double dt = k == 4   ? 1e-4 * (0.2 + unit(random))
                          : k == 5 ? 3e-3 + 5e-3 * unit(random)
                                   : 1e-4 + 2.5e-3 * unit(random);
        if (unit(random) < 0.4)
          i = std::polar(300.0 * unit(random), kPi * (2.0 * unit(random) - 1.0));
        else
          i += cd(2.0 * (unit(random) - 0.5), 2.0 * (unit(random) - 0.5));
        std::vector<double> v;
        fmi2Status status;
        if (type == fmi2ModelExchange) {
          instance.set_time(time + dt);
          instance.set_real({ire, iim}, {i.real(), i.imag()});
          status = instance.get_real(outputs, v);
        } else {
          instance.set_real({ire, iim}, {i.real(), i.imag()});
          status = instance.do_step(time, dt);
          if (status == fmi2OK) status = instance.get_real(outputs, v);
        }
        time += dt;
        ++answers;
        const cd expected = fresh(i);
        const bool same = status == fmi2OK && std::abs(cd(v[0], v[1]) - expected) <= kRelative * std::abs(expected);
        if (!same) {
          char text[200];
          std::snprintf(text, sizeof text, "%s sequence %d point %d: status %d, v = %.17g%+.17gj, fresh %.17g%+.17gj",
                        type == fmi2ModelExchange ? "ME" : "CS", n, k, status, v.empty() ? NAN : v[0],
                        v.empty() ? NAN : v[1], expected.real(), expected.imag());
          mismatches.push_back(text);
        }
      }
    }
  }
  std::string listed;
  for (std::size_t k = 0; k < mismatches.size() && k < 8; ++k) listed += "  " + mismatches[k] + "\n";
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << answers << " answers differ:\n" << listed;
}

// ---- rotation -------------------------------------------------------------

// Rotating the interface voltage rotates the interface current by the same
// angle and leaves every magnitude as it is: at every 15 degrees, -180 and
// 180 included, from the initialization and in a step from 0 degrees, in
// both types; at the default loads (where -180 degrees used to initialize
// to the low-voltage root) and at loads of 60% of the collapse load.
TEST_F(OneAnswer, RotatingTheInterfaceVoltageRotatesTheCurrent) {
  OperatingPoint light, heavy;
  for (int k = 0; k < 3; ++k) {
    light.load[k] = cd(5000.0, 0.0);
    heavy.load[k] = std::polar(0.6 * collapse_power(230.0, std::atan(0.2)), std::atan(0.2));
  }
  struct Load {
    const char* name;
    const OperatingPoint* point;
  };
  for (const Load& load : {Load{"default loads", &light}, Load{"60% of collapse", &heavy}}) {
    const Answer unrotated = fresh_answer(*host_, *load.point, cd(230.0, 0.0));
    ASSERT_EQ(unrotated.status, fmi2OK);
    const cd i0(unrotated.values[0], unrotated.values[1]);
    for (int degrees = -180; degrees <= 180; degrees += 15) {
      const double angle = degrees * kPi / 180.0;
      const cd v = std::polar(230.0, angle);
      const cd expected = i0 * std::polar(1.0, angle);
      for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
        for (bool stepping : {false, true}) {
          SCOPED_TRACE(std::string(load.name) + ", " + std::to_string(degrees) + " degrees, " +
                       (type == fmi2ModelExchange ? "ME" : "CS") + (stepping ? ", stepping" : ", initialization"));
          FmuInstance instance(*host_, "rotated", type);
          instance.setup_experiment(false, 0.0, 0.0, false, 0.0);
          set_loads(instance, *load.point);
          const cd initial = stepping ? cd(230.0, 0.0) : v;
          instance.set_real({kVre, kVim}, {initial.real(), initial.imag()});
          instance.enter_initialization_mode();
          ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK);
          Answer answer;
          if (!stepping) {
            answer = read_answer(instance, fmi2OK);
          } else if (type == fmi2ModelExchange) {
            ASSERT_EQ(instance.enter_continuous_time_mode(), fmi2OK);
            instance.set_time(0.002);
            instance.set_real({kVre, kVim}, {v.real(), v.imag()});
            answer = read_answer(instance, fmi2OK);
          } else {
            instance.set_real({kVre, kVim}, {v.real(), v.imag()});
            answer = read_answer(instance, instance.do_step(0.0, 0.002));
          }
          ASSERT_EQ(answer.status, fmi2OK);
          const cd i(answer.values[0], answer.values[1]);
          EXPECT_LE(std::abs(i - expected), kRelative * std::abs(i0)) << "i = " << i << ", expected " << expected;
          for (int k = 2; k < 5; ++k)
            EXPECT_LE(std::abs(answer.values[k] - unrotated.values[k]), kRelative * unrotated.values[k])
                << "load voltage " << answer.values[k] << ", unrotated " << unrotated.values[k];
        }
      }
    }
  }
}

// The coupled pair with the source angle of the medium-voltage half at
// 0, +-pi/2 and +-pi: every exchanged phasor is the one of the 0 run
// rotated by that angle.
TEST_F(OneAnswer, CoupledRunWithARotatedSourceIsTheRotatedRun) {
  std::unique_ptr<FmuHost> quenmoor = load_quenmoor();
  const fmi2ValueReference theta = value_reference(*quenmoor, "src.theta");
  auto run = [&](double angle) {
    CoupledSettings s;
    s.start_time = 0.0;
    s.stop_time = 0.01;
    s.step_size = 0.002;
    s.coupling_tolerance = 1e-14;
    s.start_values.push_back({1, theta, angle});
    return run_coupled({host_.get(), quenmoor.get()}, s);
  };
  const CoupledResult reference = run(0.0);
  ASSERT_TRUE(reference.ok()) << reference.failed_call << reference.error;
  ASSERT_EQ(reference.names, (std::vector<std::string>{"i_im", "i_re", "v_im", "v_re"}));
  for (double angle : {kPi, -kPi, kPi / 2, -kPi / 2, 0.0}) {
    SCOPED_TRACE("src.theta = " + std::to_string(angle));
    const CoupledResult rotated = run(angle);
    ASSERT_TRUE(rotated.ok()) << rotated.failed_call << rotated.error;
    ASSERT_EQ(rotated.rows.size(), reference.rows.size());
    for (std::size_t r = 0; r < rotated.rows.size(); ++r) {
      const std::vector<double>& a = rotated.rows[r];
      const std::vector<double>& b = reference.rows[r];
      const cd turn = std::polar(1.0, angle);
      const cd i(a[2], a[1]), v(a[4], a[3]), i0(b[2], b[1]), v0(b[4], b[3]);
      EXPECT_LE(std::abs(i - i0 * turn), 1e-10 * std::abs(i0)) << "row " << r << ": i = " << i << ", i0 = " << i0;
      EXPECT_LE(std::abs(v - v0 * turn), 1e-10 * std::abs(v0)) << "row " << r << ": v = " << v << ", v0 = " << v0;
    }
  }
}

// ---- absurd magnitudes -------------------------------------------------------

const double kLargest = 1.7976931348623157e308;
const double kSmallestNormal = 2.2250738585072014e-308;
const double kSmallestDenormal = 4.9406564584124654e-324;

// What a case must give: the right answer, or an error whose cause (the
// runtime's loop-failure text) the host is told.
enum class Outcome { kRightAnswer, kLoopFailure };

struct AbsurdCase {
  const char* name;
  cd input;
  Outcome outcome;
};

// The host's error report of a failed call: "<function>: <cause>".
bool reported_loop_failure(const CallbackContext& context, const std::string& loop_text) {
  for (const LogEntry& e : context.log())
    if (e.status == fmi2Error && e.category == "logStatusError" && e.message.find(loop_text) != std::string::npos)
      return true;
  return false;
}

// Brackwell at interface voltages far outside any network: as long as the
// loops can be evaluated in doubles the answer is the load currents at that
// voltage (S = 3 v conj(i), the line drop vanishing beside v) with finite
// magnitudes; where the loops overflow or no solution exists (the loads
// draw their power from next to no voltage) the call fails with the loop's
// text. From the initialization and in a step from 230 V, in both types.
TEST(AbsurdMagnitudes, BrackwellAnswersRightOrFailsWithTheLoopsText) {
  std::unique_ptr<FmuHost> host = load_brackwell();
  const AbsurdCase cases[] = {
      {"1e100 V", cd(1e100, 0.0), Outcome::kRightAnswer},
      {"-1e100 V", cd(-1e100, 0.0), Outcome::kRightAnswer},
      {"1e100 V at 90 degrees", cd(0.0, 1e100), Outcome::kRightAnswer},
      {"1e150 V", cd(1e150, 0.0), Outcome::kRightAnswer},
      {"1.4e154 V (its square overflows)", cd(1.4e154, 0.0), Outcome::kRightAnswer},
      {"1.4e154 V at 45 degrees", cd(1.4e154, 1.4e154), Outcome::kRightAnswer},
      {"1e300 V", cd(1e300, 0.0), Outcome::kRightAnswer},
      {"the largest double", cd(kLargest, 0.0), Outcome::kLoopFailure},
      {"minus the largest double", cd(-kLargest, 0.0), Outcome::kLoopFailure},
      {"the largest double in both parts", cd(kLargest, kLargest), Outcome::kLoopFailure},
      {"the smallest normal double", cd(kSmallestNormal, 0.0), Outcome::kLoopFailure},
      {"the smallest denormal", cd(kSmallestDenormal, 0.0), Outcome::kLoopFailure},
      {"the smallest denormal in both parts", cd(kSmallestDenormal, -kSmallestDenormal), Outcome::kLoopFailure},
  };
  const cd load(5000.0, 0.0);  // each of the three loads, by default
  for (const AbsurdCase& c : cases) {
    for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
      for (bool stepping : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (type == fmi2ModelExchange ? ", ME" : ", CS") +
                     (stepping ? ", stepping" : ", initialization"));
        CallbackContext context;
        FmuInstance instance(*host, "absurd", type, false, &context);
        instance.setup_experiment(false, 0.0, 0.0, false, 0.0);
        const cd initial = stepping ? cd(230.0, 0.0) : c.input;
        instance.set_real({kVre, kVim}, {initial.real(), initial.imag()});
        instance.enter_initialization_mode();
        fmi2Status status = instance.exit_initialization_mode();
        if (stepping) {
          ASSERT_EQ(status, fmi2OK);
          instance.set_real({kVre, kVim}, {c.input.real(), c.input.imag()});
          if (type == fmi2ModelExchange) {
            ASSERT_EQ(instance.enter_continuous_time_mode(), fmi2OK);
            instance.set_time(0.002);
          } else {
            status = instance.do_step(0.0, 0.002);
          }
        }
        std::vector<double> values;
        if (status == fmi2OK) status = instance.get_real({kIre, kIim, 31, 33}, values);
        if (c.outcome == Outcome::kLoopFailure) {
          EXPECT_EQ(status, fmi2Error);
          EXPECT_TRUE(reported_loop_failure(context, "Solving non-linear system ")) << describe_log(context);
          continue;
        }
        ASSERT_EQ(status, fmi2OK) << describe_log(context);
        const cd expected = -3.0 * std::conj(load / (3.0 * c.input));
        const cd i(values[0], values[1]);
        EXPECT_LE(std::abs(i - expected), 1e-12 * std::abs(expected)) << "i = " << i << ", expected " << expected;
        const double current = std::abs(expected) / 3.0, voltage = std::sqrt(3.0) * std::abs(c.input);
        EXPECT_LE(std::fabs(values[2] - current), 1e-12 * current) << "load1.I = " << values[2];
        EXPECT_LE(std::fabs(values[3] - voltage), 1e-12 * voltage) << "load1.U = " << values[3];
      }
    }
  }
}

// Quenmoor at interface currents far outside any network: its linear loops
// refuse a solution whose residual is not small, so the huge currents fail
// with the loop's text; the tiny ones are the unloaded network's answer.
TEST(AbsurdMagnitudes, QuenmoorAnswersRightOrFailsWithTheLoopsText) {
  std::unique_ptr<FmuHost> host = load_quenmoor();
  const fmi2ValueReference ire = value_reference(*host, "i_re"), iim = value_reference(*host, "i_im");
  const std::vector<fmi2ValueReference> outputs = {value_reference(*host, "v_re"), value_reference(*host, "v_im")};
  const AbsurdCase cases[] = {
      {"1e100 A", cd(1e100, 0.0), Outcome::kLoopFailure},
      {"-1e100 A at 90 degrees", cd(0.0, -1e100), Outcome::kLoopFailure},
      {"1.4e154 A", cd(1.4e154, 0.0), Outcome::kLoopFailure},
      {"the largest double", cd(kLargest, 0.0), Outcome::kLoopFailure},
      {"minus the largest double in both parts", cd(-kLargest, -kLargest), Outcome::kLoopFailure},
      {"the smallest normal double", cd(kSmallestNormal, 0.0), Outcome::kRightAnswer},
      {"the smallest denormal", cd(kSmallestDenormal, 0.0), Outcome::kRightAnswer},
      {"the smallest denormal in both parts", cd(-kSmallestDenormal, kSmallestDenormal), Outcome::kRightAnswer},
  };
  std::vector<double> unloaded;
  {
    FmuInstance instance(*host, "unloaded", fmi2CoSimulation);
    instance.setup_experiment(false, 0.0, 0.0, false, 0.0);
    instance.set_real({ire, iim}, {0.0, 0.0});
    instance.enter_initialization_mode();
    ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK);
    ASSERT_EQ(instance.get_real(outputs, unloaded), fmi2OK);
  }
  for (const AbsurdCase& c : cases) {
    for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
      for (bool stepping : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (type == fmi2ModelExchange ? ", ME" : ", CS") +
                     (stepping ? ", stepping" : ", initialization"));
        CallbackContext context;
        FmuInstance instance(*host, "absurd", type, false, &context);
        instance.setup_experiment(false, 0.0, 0.0, false, 0.0);
        const cd initial = stepping ? cd(-21.75, 0.018) : c.input;
        instance.set_real({ire, iim}, {initial.real(), initial.imag()});
        instance.enter_initialization_mode();
        fmi2Status status = instance.exit_initialization_mode();
        if (stepping) {
          ASSERT_EQ(status, fmi2OK);
          instance.set_real({ire, iim}, {c.input.real(), c.input.imag()});
          if (type == fmi2ModelExchange) {
            ASSERT_EQ(instance.enter_continuous_time_mode(), fmi2OK);
            instance.set_time(0.002);
          } else {
            status = instance.do_step(0.0, 0.002);
          }
        }
        std::vector<double> values;
        if (status == fmi2OK) status = instance.get_real(outputs, values);
        if (c.outcome == Outcome::kLoopFailure) {
          EXPECT_EQ(status, fmi2Error);
          EXPECT_TRUE(reported_loop_failure(context, "Solving linear system ")) << describe_log(context);
          continue;
        }
        ASSERT_EQ(status, fmi2OK) << describe_log(context);
        const cd v(values[0], values[1]), v0(unloaded[0], unloaded[1]);
        EXPECT_LE(std::abs(v - v0), 1e-12 * std::abs(v0)) << "v = " << v << ", unloaded " << v0;
      }
    }
  }
}

}  // namespace

// Both units and the coupled pair against a power flow written here from
// the physics alone (pi-model lines, constant-power loads, transformers with
// complex ratio, a slack source), at operating points where every line,
// every load and the interface voltage differ, with the parameters written
// through fmi2SetReal. Every variable the units compute is compared, so a
// wrong sign, a swapped operand or a load read from the wrong parameter
// shows in the variable it spoils.
#include "support/fmu_test_support.h"

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

using namespace fmu_test;

namespace {

using cd = std::complex<double>;

// The two units write sqrt(3) as this literal; the flow below uses the
// root, which differs by one unit in the last place.
const double kSqrt3 = std::sqrt(3.0);

using Values = std::map<std::string, double>;

// ---- the low-voltage network: three lines from the interface bus, each
// ending in a constant-power load --------------------------------------------

struct LineData {
  double G, B, R, X, l;
};
struct LoadData {
  double P, Q;
};

struct LowVoltagePoint {
  cd v;              // interface voltage, phase to neutral
  LineData line[3];  // line2, line3, line4
  LoadData load[3];  // load1, load2, load3 (load k at the end of line k+2)
};

// One line and its load: iA into the line at the bus, vB at the load, iL
// into the load. Half the shunt admittance sits at each end of the line.
struct LineFlow {
  cd iA, vB, iL;
};

LineFlow solveLine(cd vA, const LineData& line, const LoadData& load) {
  const cd Y = 0.5 * line.l * cd(line.G, line.B);
  const cd Z = line.l * cd(line.R, line.X);
  const cd S(load.P, load.Q);  // three-phase, consumed
  cd vB = vA;
  for (int k = 0; k < 200; ++k) {
    const cd iL = std::conj(S / (3.0 * vB));  // S = 3 vB conj(iL)
    vB = vA - Z * (iL + Y * vB);              // series current = iL + shunt current at B
  }
  LineFlow f;
  f.vB = vB;
  f.iL = std::conj(S / (3.0 * vB));
  f.iA = f.iL + Y * (vA + vB);
  return f;
}

void put(Values& values, const std::string& name, cd z) {
  values[name + ".re"] = z.real();
  values[name + ".im"] = z.imag();
}

// Every real variable of the low-voltage unit at this point, and the
// interface current in *current (the current that leaves the network at
// the bus).
Values lowVoltageValues(const LowVoltagePoint& p, cd* current = nullptr) {
  Values values;
  const char* lines[3] = {"line2", "line3", "line4"};
  const char* loads[3] = {"load1", "load2", "load3"};
  cd sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    const LineFlow f = solveLine(p.v, p.line[k], p.load[k]);
    const std::string line = lines[k], load = loads[k];
    sum += f.iA;
    put(values, line + ".terminalA.i", f.iA);
    values[line + ".IA"] = std::abs(f.iA);
    values[line + ".UA"] = kSqrt3 * std::abs(p.v);
    values[line + ".S"] = 3.0 * std::abs(p.v) * std::abs(f.iA);
    values[line + ".IB"] = std::abs(f.iL);
    values[line + ".UB"] = kSqrt3 * std::abs(f.vB);
    values[load + ".I"] = std::abs(f.iL);
    values[load + ".U"] = kSqrt3 * std::abs(f.vB);
    values[load + ".S"] = std::abs(cd(p.load[k].P, p.load[k].Q));
  }
  // Each connector quantity is stored once, under the name of one side.
  const LineFlow f1 = solveLine(p.v, p.line[0], p.load[0]);
  const LineFlow f2 = solveLine(p.v, p.line[1], p.load[1]);
  const LineFlow f3 = solveLine(p.v, p.line[2], p.load[2]);
  put(values, "line2.terminalB.i", -f1.iL);
  put(values, "line2.terminalB.v", f1.vB);
  put(values, "line3.terminalB.i", -f2.iL);
  put(values, "load2.terminal.v", f2.vB);
  put(values, "load3.terminal.i", f3.iL);
  put(values, "line4.terminalB.v", f3.vB);
  values["v_re"] = p.v.real();
  values["v_im"] = p.v.imag();
  values["i_re"] = -sum.real();
  values["i_im"] = -sum.imag();
  if (current != nullptr) *current = -sum;
  return values;
}

std::vector<std::pair<std::string, double>> lowVoltageParameters(const LowVoltagePoint& p) {
  std::vector<std::pair<std::string, double>> set;
  const char* lines[3] = {"line2", "line3", "line4"};
  const char* loads[3] = {"load1", "load2", "load3"};
  for (int k = 0; k < 3; ++k) {
    const std::string line = lines[k], load = loads[k];
    set.push_back({line + ".G", p.line[k].G});
    set.push_back({line + ".B", p.line[k].B});
    set.push_back({line + ".R", p.line[k].R});
    set.push_back({line + ".X", p.line[k].X});
    set.push_back({line + ".l", p.line[k].l});
    set.push_back({load + ".P", p.load[k].P});
    set.push_back({load + ".Q", p.load[k].Q});
  }
  return set;
}

// ---- the medium-voltage network: source, transformer, line, transformer
// to the interface ----------------------------------------------------------

struct TransformerData {
  double UNomA, UNomB, theta, R, X, G, B;
};

struct MediumVoltagePoint {
  cd i;                // interface current into the low-voltage terminal of tra2
  double UNom, theta;  // source
  TransformerData tra1, tra2;
  LineData line1;
};

cd ratio(const TransformerData& t) { return std::polar(t.UNomB / t.UNomA, t.theta); }

// Solves the network as three complex equations in the tra1 secondary
// voltage V1, the line's far-end voltage V2 and the line current IL, with
// the transformer relations VB = K VA + |K|^2 Z IB, IA = Y VA - conj(K) IB
// (IB, IA flowing into the transformer).
Values mediumVoltageValues(const MediumVoltagePoint& p, cd* voltage = nullptr) {
  const cd Vs = std::polar(p.UNom / kSqrt3, p.theta);
  const cd k1 = ratio(p.tra1), k2 = ratio(p.tra2);
  const cd Z1(p.tra1.R, p.tra1.X), Y1(p.tra1.G, p.tra1.B);
  const cd Z2(p.tra2.R, p.tra2.X), Y2(p.tra2.G, p.tra2.B);
  const cd Y = 0.5 * p.line1.l * cd(p.line1.G, p.line1.B);
  const cd Z = p.line1.l * cd(p.line1.R, p.line1.X);
  const double m1 = std::norm(k1), m2 = std::norm(k2);

  // Unknowns (V1, V2, IL); tra2's primary current I2 = Y2 V2 - conj(k2) i.
  cd A[3][4] = {
      {1.0, 0.0, m1 * Z1, k1 * Vs},                // tra1: V1 = k1 Vs + |k1|^2 Z1 (-IL)
      {-Y, -(Y + Y2), 1.0, -std::conj(k2) * p.i},  // line: IL = I2 + Y (V1 + V2)
      {-(1.0 + Z * Y), 1.0, Z, 0.0},               // line: V2 = V1 - Z (IL - Y V1)
  };
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 3; ++r)
      if (std::abs(A[r][c]) > std::abs(A[pivot][c])) pivot = r;
    for (int k = 0; k < 4; ++k) std::swap(A[c][k], A[pivot][k]);
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const cd f = A[r][c] / A[c][c];
      for (int k = c; k < 4; ++k) A[r][k] -= f * A[c][k];
    }
  }
  const cd V1 = A[0][3] / A[0][0], V2 = A[1][3] / A[1][1], IL = A[2][3] / A[2][2];
  const cd I2 = Y2 * V2 - std::conj(k2) * p.i;
  const cd v = k2 * V2 + m2 * Z2 * p.i;
  const cd srcCurrent = -(Y1 * Vs + std::conj(k1) * IL);  // into the source

  Values values;
  put(values, "tra1.terminalB.v", V1);
  put(values, "line1.terminalB.v", V2);
  put(values, "line1.terminalA.i", IL);
  put(values, "tra2.terminalA.i", I2);
  put(values, "src.terminal.v", Vs);
  put(values, "src.terminal.i", srcCurrent);
  values["v_re"] = v.real();
  values["v_im"] = v.imag();
  values["i_re"] = p.i.real();
  values["i_im"] = p.i.imag();
  values["line1.IA"] = values["tra1.IB"] = std::abs(IL);
  values["line1.IB"] = values["tra2.IA"] = std::abs(I2);
  values["line1.UA"] = values["tra1.UB"] = kSqrt3 * std::abs(V1);
  values["line1.UB"] = values["tra2.UA"] = kSqrt3 * std::abs(V2);
  values["line1.S"] = 3.0 * std::abs(V1) * std::abs(IL);
  values["src.U"] = values["tra1.UA"] = kSqrt3 * std::abs(Vs);
  values["src.I"] = values["tra1.IA"] = std::abs(srcCurrent);
  values["src.S"] = values["tra1.S"] = 3.0 * std::abs(Vs) * std::abs(srcCurrent);
  values["tra2.IB"] = std::abs(p.i);
  values["tra2.UB"] = kSqrt3 * std::abs(v);
  values["tra2.S"] = 3.0 * std::abs(V2) * std::abs(I2);
  if (voltage != nullptr) *voltage = v;
  return values;
}

std::vector<std::pair<std::string, double>> mediumVoltageParameters(const MediumVoltagePoint& p) {
  std::vector<std::pair<std::string, double>> set = {{"src.UNom", p.UNom}, {"src.theta", p.theta}};
  const TransformerData* t[2] = {&p.tra1, &p.tra2};
  const char* names[2] = {"tra1", "tra2"};
  for (int k = 0; k < 2; ++k) {
    const std::string n = names[k];
    set.push_back({n + ".UNomA", t[k]->UNomA});
    set.push_back({n + ".UNomB", t[k]->UNomB});
    set.push_back({n + ".theta", t[k]->theta});
    set.push_back({n + ".R", t[k]->R});
    set.push_back({n + ".X", t[k]->X});
    set.push_back({n + ".G", t[k]->G});
    set.push_back({n + ".B", t[k]->B});
  }
  set.push_back({"line1.G", p.line1.G});
  set.push_back({"line1.B", p.line1.B});
  set.push_back({"line1.R", p.line1.R});
  set.push_back({"line1.X", p.line1.X});
  set.push_back({"line1.l", p.line1.l});
  return set;
}

// ---- operating points --------------------------------------------------------

// Every line and every load different, shunts present, an off-axis bus
// voltage; the second point has a generating load and a capacitive one.
const std::vector<LowVoltagePoint>& lowVoltagePoints() {
  static const std::vector<LowVoltagePoint> points = {
      {cd(228.5, -12.25),
       {{1.2e-4, 3.1e-4, 0.031, 0.022, 1.3}, {2.5e-5, 1.7e-4, 0.018, 0.027, 0.8}, {0.0, 4.2e-4, 0.044, 0.015, 2.1}},
       {{7300.0, 1800.0}, {2100.0, -950.0}, {11800.0, 4200.0}}},
      {cd(219.0, 31.5),
       {{3.0e-4, 0.0, 0.012, 0.041, 0.55}, {0.0, 2.2e-4, 0.027, 0.009, 1.75}, {1.5e-4, 1.1e-4, 0.035, 0.031, 1.05}},
       {{-3200.0, 600.0}, {9400.0, 2500.0}, {450.0, -1300.0}}},
  };
  return points;
}

const std::vector<MediumVoltagePoint>& mediumVoltagePoints() {
  static const std::vector<MediumVoltagePoint> points = {
      {cd(-20.5, 7.75),
       63500.0,
       0.21,
       {63000.0, 20500.0, 0.05, 0.8, 2.4, 2.0e-6, -7.0e-6},
       {20000.0, 410.0, -0.12, 0.002, 0.006, 1.0e-5, -3.0e-5},
       {1.5e-5, 4.5e-5, 0.9, 0.35, 2.2}},
      {cd(14.0, -33.0),
       62000.0,
       -0.4,
       {61000.0, 19800.0, 0.3, 1.9, 0.7, 0.0, -2.0e-6},
       {19500.0, 395.0, 0.08, 0.004, 0.0011, 3.0e-5, 0.0},
       {0.0, 2.0e-5, 0.45, 0.6, 3.4}},
  };
  return points;
}

// ---- the units ---------------------------------------------------------------

std::vector<fmi2ValueReference> referencesOf(const FmuHost& host, const std::vector<std::string>& names) {
  std::vector<fmi2ValueReference> refs;
  for (const auto& n : names) refs.push_back(value_reference(host, n));
  return refs;
}

void setByName(FmuInstance& instance, const std::vector<std::pair<std::string, double>>& values) {
  std::vector<std::string> names;
  std::vector<double> numbers;
  for (const auto& v : values) {
    names.push_back(v.first);
    numbers.push_back(v.second);
  }
  ASSERT_EQ(instance.set_real(referencesOf(instance.host(), names), numbers), fmi2OK)
      << describe_log(instance.host().context());
}

// Compares every expected variable, each against the size of the quantity
// it belongs to (a phasor's parts against its magnitude).
void expectValues(FmuInstance& instance, const Values& expected, const std::string& where) {
  std::vector<std::string> names;
  for (const auto& e : expected) names.push_back(e.first);
  std::vector<double> got;
  ASSERT_EQ(instance.get_real(referencesOf(instance.host(), names), got), fmi2OK)
      << where << "\n"
      << describe_log(instance.host().context());
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    double scale = std::fabs(expected.at(name));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && (name.substr(dot) == ".re" || name.substr(dot) == ".im")) {
      const std::string stem = name.substr(0, dot);
      scale = std::hypot(expected.at(stem + ".re"), expected.at(stem + ".im"));
    } else if (name == "v_re" || name == "v_im") {
      scale = std::hypot(expected.at("v_re"), expected.at("v_im"));
    } else if (name == "i_re" || name == "i_im") {
      scale = std::hypot(expected.at("i_re"), expected.at("i_im"));
    }
    EXPECT_NEAR(got[k], expected.at(name), 1e-11 * std::max(scale, 1e-3)) << where << ": " << name;
  }
}

// Every real variable of the unit (value references 0 .. lastVariable; the
// parameters and the aliases follow) must be among the expected ones, so
// that nothing the unit computes goes unchecked.
void expectAllVariablesCovered(const FmuHost& host, const Values& expected) {
  const fmi2ValueReference lastVariable = host.model().model_identifier() == "Brackwell" ? 45 : 33;
  int covered = 0;
  for (const auto& v : host.model().variables) {
    if (v.type != "Real" || v.value_reference > lastVariable) continue;
    ++covered;
    EXPECT_EQ(expected.count(v.name), 1u)
        << host.model().model_identifier() << " variable " << v.name << " is not compared";
  }
  EXPECT_EQ(covered, static_cast<int>(lastVariable) + 1);
}

void initialize(FmuInstance& instance, const std::vector<std::pair<std::string, double>>& parameters,
                const std::vector<std::pair<std::string, double>>& inputs) {
  ASSERT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 10.0), fmi2OK);
  setByName(instance, parameters);
  setByName(instance, inputs);
  ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK) << describe_log(instance.host().context());
  ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK) << describe_log(instance.host().context());
}

// Both types of the unit: Co-Simulation after a step, Model Exchange at a
// later time in Continuous-Time Mode.
void checkUnit(const FmuHost& host, const std::vector<std::pair<std::string, double>>& parameters,
               const std::vector<std::pair<std::string, double>>& inputs, const Values& expected,
               const std::string& where) {
  expectAllVariablesCovered(host, expected);
  {
    FmuInstance instance(host, "cs", fmi2CoSimulation);
    initialize(instance, parameters, inputs);
    expectValues(instance, expected, where + " (CS, initialized)");
    ASSERT_EQ(instance.do_step(0.0, 0.1), fmi2OK) << describe_log(host.context());
    expectValues(instance, expected, where + " (CS, after a step)");
  }
  {
    FmuInstance instance(host, "me", fmi2ModelExchange);
    initialize(instance, parameters, inputs);
    fmi2EventInfo info{};
    ASSERT_EQ(instance.event_iteration(info), fmi2OK) << describe_log(host.context());
    ASSERT_EQ(instance.enter_continuous_time_mode(), fmi2OK) << describe_log(host.context());
    ASSERT_EQ(instance.set_time(0.25), fmi2OK);
    setByName(instance, inputs);
    expectValues(instance, expected, where + " (ME)");
  }
}

TEST(NetworkPowerFlow, LowVoltageUnitAtUnevenOperatingPoints) {
  auto host = load_brackwell();
  for (std::size_t k = 0; k < lowVoltagePoints().size(); ++k) {
    const LowVoltagePoint& p = lowVoltagePoints()[k];
    checkUnit(*host, lowVoltageParameters(p), {{"v_re", p.v.real()}, {"v_im", p.v.imag()}}, lowVoltageValues(p),
              "low-voltage point " + std::to_string(k));
  }
}

TEST(NetworkPowerFlow, MediumVoltageUnitAtUnevenOperatingPoints) {
  auto host = load_quenmoor();
  for (std::size_t k = 0; k < mediumVoltagePoints().size(); ++k) {
    const MediumVoltagePoint& p = mediumVoltagePoints()[k];
    checkUnit(*host, mediumVoltageParameters(p), {{"i_re", p.i.real()}, {"i_im", p.i.imag()}}, mediumVoltageValues(p),
              "medium-voltage point " + std::to_string(k));
  }
}

// The lines' and transformers' derived parameters follow the physics too:
// half the line's shunt admittance at each end, the transformers' complex
// ratio.
TEST(NetworkPowerFlow, DerivedParametersOfLinesAndTransformers) {
  {
    auto host = load_brackwell();
    const LowVoltagePoint& p = lowVoltagePoints()[0];
    FmuInstance instance(*host, "parameters", fmi2CoSimulation);
    initialize(instance, lowVoltageParameters(p), {{"v_re", p.v.real()}, {"v_im", p.v.imag()}});
    Values expected;
    const char* lines[3] = {"line2", "line3", "line4"};
    for (int k = 0; k < 3; ++k) {
      const LineData& d = p.line[k];
      put(expected, std::string(lines[k]) + ".Y", 0.5 * d.l * cd(d.G, d.B));
      put(expected, std::string(lines[k]) + ".Z", d.l * cd(d.R, d.X));
    }
    expectValues(instance, expected, "low-voltage parameters");
  }
  {
    auto host = load_quenmoor();
    const MediumVoltagePoint& p = mediumVoltagePoints()[0];
    FmuInstance instance(*host, "parameters", fmi2CoSimulation);
    initialize(instance, mediumVoltageParameters(p), {{"i_re", p.i.real()}, {"i_im", p.i.imag()}});
    Values expected;
    put(expected, "tra1.k", ratio(p.tra1));
    put(expected, "tra2.k", ratio(p.tra2));
    put(expected, "tra1.Z", cd(p.tra1.R, p.tra1.X));
    put(expected, "tra2.Y", cd(p.tra2.G, p.tra2.B));
    put(expected, "line1.Y", 0.5 * p.line1.l * cd(p.line1.G, p.line1.B));
    put(expected, "line1.Z", p.line1.l * cd(p.line1.R, p.line1.X));
    expectValues(instance, expected, "medium-voltage parameters");
  }
}

// The coupled pair settles on the interface of the joint power flow, and
// at every communication point each unit holds the whole flow of its half.
TEST(NetworkPowerFlow, CoupledPairSettlesOnTheJointPowerFlow) {
  auto brackwell = load_brackwell();
  auto quenmoor = load_quenmoor();
  for (std::size_t k = 0; k < 2; ++k) {
    LowVoltagePoint low = lowVoltagePoints()[k];
    MediumVoltagePoint medium = mediumVoltagePoints()[k];

    // The joint flow by substitution: the interface voltage gives the
    // low-voltage current, which gives the medium-voltage voltage.
    cd v = cd(230.0, 0.0), i;
    for (int sweep = 0; sweep < 100; ++sweep) {
      low.v = v;
      lowVoltageValues(low, &i);
      medium.i = i;
      mediumVoltageValues(medium, &v);
    }
    low.v = v;
    lowVoltageValues(low, &i);
    medium.i = i;

    CoupledSettings settings;
    settings.start_time = 0.0;
    settings.stop_time = 0.2;
    settings.step_size = 0.1;
    settings.coupling_tolerance = 1e-13;
    for (const auto& set : lowVoltageParameters(low))
      settings.start_values.push_back({0, value_reference(*brackwell, set.first), set.second});
    for (const auto& set : mediumVoltageParameters(medium))
      settings.start_values.push_back({1, value_reference(*quenmoor, set.first), set.second});
    int points = 0;
    settings.at_communication_point = [&](const std::vector<FmuInstance*>& instances, double time) {
      ++points;
      const std::string where = "coupled point " + std::to_string(k) + " at t=" + std::to_string(time);
      // Each unit at the inputs it holds: the host's exchange decides those.
      std::vector<double> held;
      ASSERT_EQ(instances[0]->get_real(referencesOf(*brackwell, {"v_re", "v_im"}), held), fmi2OK);
      LowVoltagePoint atInput = low;
      atInput.v = cd(held[0], held[1]);
      EXPECT_NEAR(std::abs(atInput.v - v), 0.0, 1e-9 * std::abs(v)) << where << ": interface voltage";
      expectValues(*instances[0], lowVoltageValues(atInput), where + " low-voltage half");
      ASSERT_EQ(instances[1]->get_real(referencesOf(*quenmoor, {"i_re", "i_im"}), held), fmi2OK);
      MediumVoltagePoint atCurrent = medium;
      atCurrent.i = cd(held[0], held[1]);
      EXPECT_NEAR(std::abs(atCurrent.i - i), 0.0, 1e-9 * std::abs(i)) << where << ": interface current";
      expectValues(*instances[1], mediumVoltageValues(atCurrent), where + " medium-voltage half");
    };
    const CoupledResult result = run_coupled({brackwell.get(), quenmoor.get()}, settings);
    ASSERT_TRUE(result.ok()) << result.error << result.failed_call;
    EXPECT_EQ(points, 3);
  }
}

// An interface current the network cannot carry (infinite, or so large that
// the solution is lost to rounding) is refused, never answered with a
// voltage; and it leaves nothing behind: the next evaluation with a sane
// current gives the power flow's voltage again, in both types.
TEST(NetworkPowerFlow, BadInterfaceCurrentIsRefusedAndLeavesTheNextEvaluationSound) {
  auto host = load_quenmoor();
  const MediumVoltagePoint& p = mediumVoltagePoints()[0];
  const Values sane = mediumVoltageValues(p);
  for (fmi2Type type : {fmi2CoSimulation, fmi2ModelExchange}) {
    for (double bad : {double(INFINITY), -double(INFINITY), double(NAN), 1e100, -3e40}) {
      const std::string where =
          std::string(type == fmi2CoSimulation ? "CS" : "ME") + " after i_re = " + std::to_string(bad);
      CallbackContext context;
      FmuInstance instance(*host, "bad", type, false, &context);
      initialize(instance, mediumVoltageParameters(p), {{"i_re", p.i.real()}, {"i_im", p.i.imag()}});
      if (type == fmi2ModelExchange) {
        fmi2EventInfo info{};
        ASSERT_EQ(instance.event_iteration(info), fmi2OK) << describe_log(context);
        ASSERT_EQ(instance.enter_continuous_time_mode(), fmi2OK) << describe_log(context);
      }
      const std::vector<fmi2ValueReference> voltage = referencesOf(*host, {"v_re", "v_im"});
      std::vector<double> v;
      ASSERT_EQ(instance.set_real(referencesOf(*host, {"i_re"}), {bad}), fmi2OK);
      const fmi2Status refused = type == fmi2CoSimulation ? instance.do_step(0.0, 0.1) : instance.get_real(voltage, v);
      EXPECT_EQ(refused, fmi2Error) << where << "\n" << describe_log(context);
      if (refused != fmi2Error && type == fmi2ModelExchange) {
        ADD_FAILURE() << where << ": answered v = (" << v[0] << ", " << v[1] << ")";
      }
      // Sane again, without fmi2Reset: the power flow's values.
      ASSERT_EQ(instance.set_real(referencesOf(*host, {"i_re"}), {p.i.real()}), fmi2OK) << where;
      expectValues(instance, sane, where);
    }
  }
}

// The same bad currents, met where an initialization follows: a getter in
// Initialization Mode (which runs the initialization, and is refused), or a
// step of an initialized Co-Simulation instance before the host initializes
// it again. With a sane current the next initialization starts the loops
// from what the failure left (values that are not finite) and must still
// give the power flow.
TEST(NetworkPowerFlow, BadInterfaceCurrentLeavesTheNextInitializationSound) {
  auto host = load_quenmoor();
  const MediumVoltagePoint& p = mediumVoltagePoints()[0];
  const Values sane = mediumVoltageValues(p);
  const std::vector<fmi2ValueReference> voltage = referencesOf(*host, {"v_re", "v_im"});
  const std::vector<fmi2ValueReference> current = referencesOf(*host, {"i_re"});
  struct Case {
    const char* what;
    fmi2Type type;
    bool step_first;  // initialized and stepped with the bad current, then initialized again
  };
  const Case cases[] = {{"CS getter in Initialization Mode", fmi2CoSimulation, false},
                        {"ME getter in Initialization Mode", fmi2ModelExchange, false},
                        {"CS step, then a new initialization", fmi2CoSimulation, true}};
  for (const Case& k : cases) {
    for (double bad : {double(INFINITY), -double(INFINITY), double(NAN), 1e100}) {
      const std::string where = std::string(k.what) + " with i_re = " + std::to_string(bad);
      CallbackContext context;
      FmuInstance instance(*host, "bad", k.type, false, &context);
      std::vector<double> v;
      ASSERT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 10.0), fmi2OK);
      setByName(instance, mediumVoltageParameters(p));
      setByName(instance, {{"i_re", p.i.real()}, {"i_im", p.i.imag()}});
      ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK);
      if (k.step_first) {
        ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK) << where << "\n" << describe_log(context);
        ASSERT_EQ(instance.set_real(current, {bad}), fmi2OK);
        EXPECT_EQ(instance.do_step(0.0, 0.1), fmi2Error) << where << "\n" << describe_log(context);
        ASSERT_EQ(instance.set_real(current, {p.i.real()}), fmi2OK) << where;
        ASSERT_EQ(instance.enter_initialization_mode(), fmi2OK);
      } else {
        ASSERT_EQ(instance.set_real(current, {bad}), fmi2OK);
        EXPECT_EQ(instance.get_real(voltage, v), fmi2Error) << where << "\n" << describe_log(context);
        ASSERT_EQ(instance.set_real(current, {p.i.real()}), fmi2OK) << where;
      }
      ASSERT_EQ(instance.exit_initialization_mode(), fmi2OK) << where << "\n" << describe_log(context);
      expectValues(instance, sane, where);
    }
  }
}

}  // namespace

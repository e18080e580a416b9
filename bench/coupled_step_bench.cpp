// coupled_step_bench: the cost of one coupled step of the two units.
//
//   coupled_step_bench <Brackwell unit> <Quenmoor unit> [--steps N] [--direct]
//                      [--case steady|changing|swing] [--lifecycles N --unit 0|1]
//
// Without --steps it prints, for each case, for the units and for a direct
// solve of the same network written here (Newton per feeder with a 2x2 LAPACK
// solve, one 8x8 dgesv for the medium-voltage half), the instructions per
// coupled step (callgrind, the difference of runs of 11,000 and 1,000 steps,
// when valgrind is on the PATH), the heap allocations per step (through the
// host's allocateMemory and through malloc) and the wall time per step; then
// the instructions and wall time of one instantiate + initialize + free of
// each unit (callgrind: the difference of 11 and 1 life cycles).
//
// With --steps N it runs N coupled steps of the case and exits, with
// --lifecycles N it runs N life cycles of one unit (0 Brackwell, 1 Quenmoor):
// the runs callgrind measures.
//
// One coupled step is the plain loop of a host joining the two halves: get
// Quenmoor's v, set it into Brackwell, get Brackwell's i, set it into
// Quenmoor, one fmi2DoStep each, step 1 s, logging off. The cases:
//   steady    the network as it is: it settles, the inputs repeat;
//   changing  the voltage handed to Brackwell scaled by
//             1 + 1e-6 ((k mod 7) - 3) at step k, new inputs at every step;
//   swing     load1's active power 20 % above and below its value at
//             alternate steps.
#include "host/fmu_host.h"
#include "solvers/lapack.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---- malloc counter ---------------------------------------------------------
// The executable defines malloc and its siblings, so every allocation in the
// process, the units' included, passes here first.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

static std::atomic<long> malloc_calls{0};

extern "C" void* malloc(size_t size) {
  malloc_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t nobj, size_t size) {
  malloc_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(nobj, size);
}
extern "C" void* realloc(void* block, size_t size) {
  malloc_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
extern "C" void free(void* block) { __libc_free(block); }

namespace {

using Clock = std::chrono::steady_clock;

// ---- the host's allocator ----------------------------------------------------
long host_allocations = 0;
long host_frees = 0;

void* count_allocate(size_t nobj, size_t size) {
  ++host_allocations;
  return calloc(nobj == 0 ? 1 : nobj, size == 0 ? 1 : size);
}
void count_free(void* block) {
  if (block != nullptr) ++host_frees;
  free(block);
}
void quiet_logger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

const fmi2CallbackFunctions kCallbacks = {quiet_logger, count_allocate, count_free, nullptr, nullptr};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "coupled_step_bench: %s\n", what.c_str());
  std::exit(1);
}

fmi2ValueReference reference_of(const FmuHost& host, const char* name) {
  const ScalarVariable* v = host.model().find(name);
  if (v == nullptr) fail(host.model().model_identifier() + " has no variable " + name);
  return v->value_reference;
}

// ---- the cases ---------------------------------------------------------------
enum class Scenario { steady, changing, swing };

const char* const kScenarioNames[] = {"steady", "changing", "swing"};

// Factor on the voltage handed to Brackwell at step k of the changing case.
double voltage_scale(long k) { return 1.0 + 1e-6 * static_cast<double>((k % 7) - 3); }

// load1's active power at step k of the swing case.
double load_power(double atStart, long k) { return atStart * (k % 2 == 0 ? 1.2 : 0.8); }

// ---- the units ---------------------------------------------------------------
struct CoupledUnits {
  const FmuHost& low;
  const FmuHost& medium;
  fmi2Component lowInstance = nullptr;
  fmi2Component mediumInstance = nullptr;
  fmi2ValueReference lowV[2], lowI[2], mediumI[2], mediumV[2];  // re, im
  double time = 0.0;
  long stepCount = 0;
  fmi2ValueReference loadPower = 0;
  double loadPowerAtStart = 0.0;

  CoupledUnits(const FmuHost& lowUnit, const FmuHost& mediumUnit) : low(lowUnit), medium(mediumUnit) {
    lowInstance = instantiate(low);
    mediumInstance = instantiate(medium);
    lowV[0] = reference_of(low, "v_re");
    lowV[1] = reference_of(low, "v_im");
    lowI[0] = reference_of(low, "i_re");
    lowI[1] = reference_of(low, "i_im");
    mediumI[0] = reference_of(medium, "i_re");
    mediumI[1] = reference_of(medium, "i_im");
    mediumV[0] = reference_of(medium, "v_re");
    mediumV[1] = reference_of(medium, "v_im");
    loadPower = reference_of(low, "load1.P");
    for (const FmuHost* host : {&low, &medium}) {
      fmi2Component c = host == &low ? lowInstance : mediumInstance;
      if (host->fmi().fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) != fmi2OK ||
          host->fmi().fmi2EnterInitializationMode(c) != fmi2OK || host->fmi().fmi2ExitInitializationMode(c) != fmi2OK)
        fail(host->model().model_identifier() + ": initialization failed");
    }
    loadPowerAtStart = parameter(low, "load1.P");
  }
  ~CoupledUnits() {
    low.fmi().fmi2FreeInstance(lowInstance);
    medium.fmi().fmi2FreeInstance(mediumInstance);
  }

  fmi2Component instantiate(const FmuHost& host) {
    std::string uri = host.resource_uri();
    fmi2Component c = host.fmi().fmi2Instantiate("bench", fmi2CoSimulation, host.model().guid.c_str(), uri.c_str(),
                                                 &kCallbacks, fmi2False, fmi2False);
    if (c == nullptr) fail("fmi2Instantiate of " + host.model().model_identifier() + " returned null");
    return c;
  }

  // The plain host loop: no containers, no logging, nothing but FMI calls.
  void step(double h, Scenario scenario = Scenario::steady) {
    double v[2], i[2];
    if (medium.fmi().fmi2GetReal(mediumInstance, mediumV, 2, v) != fmi2OK) fail("fmi2GetReal failed");
    if (scenario == Scenario::changing) {
      const double scale = voltage_scale(stepCount);
      v[0] *= scale;
      v[1] *= scale;
    } else if (scenario == Scenario::swing) {
      const double power = load_power(loadPowerAtStart, stepCount);
      if (low.fmi().fmi2SetReal(lowInstance, &loadPower, 1, &power) != fmi2OK) fail("setting load1.P failed");
    }
    ++stepCount;
    if (low.fmi().fmi2SetReal(lowInstance, lowV, 2, v) != fmi2OK ||
        low.fmi().fmi2GetReal(lowInstance, lowI, 2, i) != fmi2OK ||
        medium.fmi().fmi2SetReal(mediumInstance, mediumI, 2, i) != fmi2OK ||
        low.fmi().fmi2DoStep(lowInstance, time, h, fmi2True) != fmi2OK ||
        medium.fmi().fmi2DoStep(mediumInstance, time, h, fmi2True) != fmi2OK)
      fail("a coupled step failed at time " + std::to_string(time));
    time += h;
  }

  double parameter(const FmuHost& host, const char* name) {
    fmi2ValueReference vr = reference_of(host, name);
    double value = 0.0;
    if (host.fmi().fmi2GetReal(&host == &low ? lowInstance : mediumInstance, &vr, 1, &value) != fmi2OK)
      fail(std::string("cannot read ") + name);
    return value;
  }
  std::complex<double> pair(const FmuHost& host, const std::string& stem) {
    return {parameter(host, (stem + ".re").c_str()), parameter(host, (stem + ".im").c_str())};
  }
};

// ---- the direct solve ----------------------------------------------------------

using Complex = std::complex<double>;

// The same network solved as directly as it can be: each low-voltage feeder
// as one complex equation in its load voltage (Newton, 2x2 LAPACK solve), the
// medium-voltage half as one 8x8 linear system.
struct DirectNetwork {
  struct Feeder {
    Complex Y, Z;
    double P = 0, Q = 0;
    Complex vB;  // load voltage, the Newton iterate kept from step to step
  } feeders[3];
  Complex k1, Z1, Y, Z, Y2, k2, Z2, Vs;
  Complex v{230.0, 0.0}, i{0.0, 0.0};
  double loadPowerAtStart = 0.0;
  long stepCount = 0;

  explicit DirectNetwork(CoupledUnits& units) {
    const char* lines[3] = {"line2", "line3", "line4"};
    const char* loads[3] = {"load1", "load2", "load3"};
    for (int f = 0; f < 3; ++f) {
      feeders[f].Y = units.pair(units.low, std::string(lines[f]) + ".Y");
      feeders[f].Z = units.pair(units.low, std::string(lines[f]) + ".Z");
      feeders[f].P = units.parameter(units.low, (std::string(loads[f]) + ".P").c_str());
      feeders[f].Q = units.parameter(units.low, (std::string(loads[f]) + ".Q").c_str());
      feeders[f].vB = Complex(230.0, 0.0);
    }
    k1 = units.pair(units.medium, "tra1.k");
    Z1 = units.pair(units.medium, "tra1.Z");
    Y = units.pair(units.medium, "line1.Y");
    Z = units.pair(units.medium, "line1.Z");
    Y2 = units.pair(units.medium, "tra2.Y");
    k2 = units.pair(units.medium, "tra2.k");
    Z2 = units.pair(units.medium, "tra2.Z");
    Vs = units.pair(units.medium, "src.terminal.v");
    v = {units.parameter(units.medium, "v_re"), units.parameter(units.medium, "v_im")};
    loadPowerAtStart = feeders[0].P;
  }

  // Interface current of the low-voltage half for the voltage vA.
  Complex lowVoltage(Complex vA) {
    Complex sum = 0.0;
    for (Feeder& f : feeders) {
      const Complex S(f.P, f.Q);
      for (int iteration = 0; iteration < 20; ++iteration) {
        // F(vB) = vA - vB - Z (iL + Y vB), iL = conj(S / (3 vB)).
        const Complex iL = std::conj(S / (3.0 * f.vB));
        const Complex F = vA - f.vB - f.Z * (iL + f.Y * f.vB);
        if (std::abs(F) < 1e-10 * std::abs(vA)) break;
        // d iL / d vB.re = conj(-S / (3 vB^2)), d iL / d vB.im = conj(-j S / (3 vB^2)).
        const Complex dRe = -f.Z * (std::conj(-S / (3.0 * f.vB * f.vB)) + f.Y) - 1.0;
        const Complex dIm =
            -f.Z * (std::conj(Complex(0, -1) * S / (3.0 * f.vB * f.vB)) + f.Y * Complex(0, 1)) - Complex(0, 1);
        double J[4] = {dRe.real(), dRe.imag(), dIm.real(), dIm.imag()};
        double b[2] = {-F.real(), -F.imag()};
        int n = 2, nrhs = 1, ipiv[2], info = 0;
        dgesv_(&n, &nrhs, J, &n, ipiv, b, &n, &info);
        if (info != 0) break;
        f.vB += Complex(b[0], b[1]);
      }
      const Complex iL = std::conj(S / (3.0 * f.vB));
      sum += iL + f.Y * (vA + f.vB);  // current into the line at the bus
    }
    return -sum;
  }

  // Interface voltage of the medium-voltage half for the current iB.
  Complex mediumVoltage(Complex iB) {
    // Unknowns V1, V2, IL, I2 (complex, two reals each); A u = rhs.
    double A[64] = {0}, rhs[8] = {0};
    auto add = [&](int equation, int unknown, Complex c) {
      A[(2 * unknown) * 8 + 2 * equation] += c.real();
      A[(2 * unknown + 1) * 8 + 2 * equation] -= c.imag();
      A[(2 * unknown) * 8 + 2 * equation + 1] += c.imag();
      A[(2 * unknown + 1) * 8 + 2 * equation + 1] += c.real();
    };
    auto constant = [&](int equation, Complex c) {
      rhs[2 * equation] -= c.real();
      rhs[2 * equation + 1] -= c.imag();
    };
    const double M1 = std::norm(k1), M2 = std::norm(k2);
    add(0, 0, std::conj(k1));  // conj(K1) V1 + M1 Z1 conj(K1) IL - M1 Vs = 0
    add(0, 2, M1 * Z1 * std::conj(k1));
    constant(0, -M1 * Vs);
    add(1, 0, Y);  // Y (V1 + V2) + I2 - IL = 0
    add(1, 1, Y);
    add(1, 3, 1.0);
    add(1, 2, -1.0);
    add(2, 2, Z);  // Z (IL - Y V1) + V2 - V1 = 0
    add(2, 0, -Z * Y - 1.0);
    add(2, 1, 1.0);
    add(3, 3, 1.0);  // I2 - Y2 V2 + conj(K2) i = 0
    add(3, 1, -Y2);
    constant(3, std::conj(k2) * iB);
    int n = 8, nrhs = 1, ipiv[8], info = 0;
    dgesv_(&n, &nrhs, A, &n, ipiv, rhs, &n, &info);
    if (info != 0) fail("the direct medium-voltage system is singular");
    const Complex V2(rhs[2], rhs[3]);
    // conj(K2) v - M2 Z2 conj(K2) i - M2 V2 = 0
    return (M2 * V2 + M2 * Z2 * std::conj(k2) * iB) / std::conj(k2);
  }

  void step(Scenario scenario = Scenario::steady) {
    Complex vLow = v;
    if (scenario == Scenario::changing) vLow *= voltage_scale(stepCount);
    if (scenario == Scenario::swing) feeders[0].P = load_power(loadPowerAtStart, stepCount);
    ++stepCount;
    i = lowVoltage(vLow);
    v = mediumVoltage(i);
  }
};

// ---- measurements --------------------------------------------------------------
struct Figures {
  double instructions = -1.0;  // per step; negative when not measured
  double hostAllocations = 0.0, mallocs = 0.0, seconds = 0.0;
};

// Instructions of one run of this program with the given arguments under callgrind, -1 when it fails.
long run_measured(const char* self, const std::string& lowPath, const std::string& mediumPath,
                  const std::string& arguments, const std::string& outFile) {
  std::string command = "valgrind --tool=callgrind --callgrind-out-file=" + outFile + " '" + self + "' '" + lowPath +
                        "' '" + mediumPath + "' " + arguments + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return -1;
  FILE* f = std::fopen(outFile.c_str(), "r");
  if (f == nullptr) return -1;
  char line[512];
  long total = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "summary:", 8) == 0 || std::strncmp(line, "totals:", 7) == 0)
      total = std::strtol(line + (line[0] == 's' ? 8 : 7), nullptr, 10);
  }
  std::fclose(f);
  std::remove(outFile.c_str());
  return total;
}

// Instructions per repetition: the difference of a run with `many` and one with `few` repetitions of
// what `arguments` (followed by the count) asks for.
double instructions_per_repetition(const char* self, const std::string& lowPath, const std::string& mediumPath,
                                   const std::string& arguments, long few, long many) {
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) return -1.0;
  std::string stem = "/tmp/coupled_step_bench." + std::to_string(getpid());
  long shortRun = run_measured(self, lowPath, mediumPath, arguments + " " + std::to_string(few), stem + ".short");
  long longRun = run_measured(self, lowPath, mediumPath, arguments + " " + std::to_string(many), stem + ".long");
  if (shortRun < 0 || longRun < 0) return -1.0;
  return static_cast<double>(longRun - shortRun) / static_cast<double>(many - few);
}

double instructions_per_step(const char* self, const std::string& lowPath, const std::string& mediumPath,
                             Scenario scenario, bool direct) {
  std::string arguments =
      std::string("--case ") + kScenarioNames[static_cast<int>(scenario)] + (direct ? " --direct" : "") + " --steps";
  return instructions_per_repetition(self, lowPath, mediumPath, arguments, 1000, 11000);
}

// One life cycle of a unit as a parameter sweep runs it: instantiate, set up, initialize, free.
void life_cycle(const FmuHost& host) {
  std::string uri = host.resource_uri();
  fmi2Component c = host.fmi().fmi2Instantiate("bench", fmi2CoSimulation, host.model().guid.c_str(), uri.c_str(),
                                               &kCallbacks, fmi2False, fmi2False);
  if (c == nullptr) fail("fmi2Instantiate of " + host.model().model_identifier() + " returned null");
  if (host.fmi().fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) != fmi2OK ||
      host.fmi().fmi2EnterInitializationMode(c) != fmi2OK || host.fmi().fmi2ExitInitializationMode(c) != fmi2OK)
    fail(host.model().model_identifier() + ": initialization failed");
  host.fmi().fmi2FreeInstance(c);
}

template <typename StepFunction>
void count_and_time(Figures& figures, long steps, StepFunction step) {
  for (long k = 0; k < 100; ++k) step();  // warm up: the units' lazily grown buffers
  const long hostBefore = host_allocations, mallocBefore = malloc_calls.load();
  const Clock::time_point start = Clock::now();
  for (long k = 0; k < steps; ++k) step();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  figures.hostAllocations = static_cast<double>(host_allocations - hostBefore) / static_cast<double>(steps);
  figures.mallocs = static_cast<double>(malloc_calls.load() - mallocBefore) / static_cast<double>(steps);
  figures.seconds = elapsed / static_cast<double>(steps);
}

// Resident set size of the process in kB (0 where /proc is not there).
long resident_kb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  return kb;
}

void print(const std::string& what, const Figures& f) {
  if (f.instructions >= 0)
    std::printf("%-22s %12.0f instructions/step", what.c_str(), f.instructions);
  else
    std::printf("%-22s %12s instructions/step", what.c_str(), "(no valgrind)");
  // The host's allocator takes its blocks from calloc: the mallocs beyond them are the units' own.
  std::printf("  %6.2f host allocations/step  %6.2f mallocs/step (%.2f beyond the host's)  %9.3f us/step\n",
              f.hostAllocations, f.mallocs, f.mallocs - f.hostAllocations, f.seconds * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  long steps = -1, lifecycles = -1;
  int unit = 0;
  bool direct = false;
  Scenario scenario = Scenario::steady;
  bool usage = false;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--steps") == 0 && k + 1 < argc) {
      steps = std::strtol(argv[++k], nullptr, 10);
    } else if (std::strcmp(argv[k], "--lifecycles") == 0 && k + 1 < argc) {
      lifecycles = std::strtol(argv[++k], nullptr, 10);
    } else if (std::strcmp(argv[k], "--unit") == 0 && k + 1 < argc) {
      unit = std::strcmp(argv[++k], "1") == 0 ? 1 : 0;
    } else if (std::strcmp(argv[k], "--case") == 0 && k + 1 < argc) {
      const char* name = argv[++k];
      usage = true;
      for (int c = 0; c < 3; ++c) {
        if (std::strcmp(name, kScenarioNames[c]) == 0) {
          scenario = static_cast<Scenario>(c);
          usage = false;
        }
      }
    } else if (std::strcmp(argv[k], "--direct") == 0) {
      direct = true;
    } else if (argv[k][0] == '-') {
      usage = true;
    } else {
      paths.push_back(argv[k]);
    }
  }
  if (usage || paths.size() != 2) {
    std::fprintf(stderr,
                 "usage: coupled_step_bench <Brackwell unit> <Quenmoor unit> [--steps N] [--direct] "
                 "[--case steady|changing|swing] [--lifecycles N --unit 0|1]\n");
    return 2;
  }
  std::unique_ptr<FmuHost> low, medium;
  try {
    low = load_unit(paths[0]);
    medium = load_unit(paths[1]);
  } catch (const FmuHostError& e) {
    fail(e.what());
  }

  if (lifecycles >= 0) {  // the measured life cycles
    for (long k = 0; k < lifecycles; ++k) life_cycle(unit == 0 ? *low : *medium);
    return 0;
  }

  if (steps >= 0) {  // the measured run
    CoupledUnits units(*low, *medium);
    if (direct) {
      DirectNetwork network(units);
      for (long k = 0; k < steps; ++k) network.step(scenario);
      std::printf("%a %a\n", network.v.real(), network.v.imag());
    } else {
      for (long k = 0; k < steps; ++k) units.step(1.0, scenario);
    }
    return 0;
  }

  const long timedSteps = 100000;
  std::printf("coupled step (get v, set v, get i, set i, two fmi2DoStep, step 1 s), %ld timed steps\n", timedSteps);
  for (Scenario c : {Scenario::steady, Scenario::changing, Scenario::swing}) {
    const std::string name = kScenarioNames[static_cast<int>(c)];
    Figures unitFigures, directFigures;
    double v[2];
    Complex directV;
    {
      CoupledUnits units(*low, *medium);
      DirectNetwork network(units);
      count_and_time(unitFigures, timedSteps, [&] { units.step(1.0, c); });
      count_and_time(directFigures, timedSteps, [&] { network.step(c); });
      units.medium.fmi().fmi2GetReal(units.mediumInstance, units.mediumV, 2, v);
      directV = network.v;
    }
    unitFigures.instructions = instructions_per_step(argv[0], paths[0], paths[1], c, false);
    directFigures.instructions = instructions_per_step(argv[0], paths[0], paths[1], c, true);
    print(name + ": units", unitFigures);
    print(name + ": direct solve", directFigures);
    if (unitFigures.instructions > 0 && directFigures.instructions > 0)
      std::printf("%s: ratio units / direct: %.2f (instructions), %.2f (time)\n", name.c_str(),
                  unitFigures.instructions / directFigures.instructions, unitFigures.seconds / directFigures.seconds);
    else
      std::printf("%s: ratio units / direct: %.2f (time)\n", name.c_str(), unitFigures.seconds / directFigures.seconds);
    // The direct solve and the units answer the same network.
    std::printf("%s: interface voltage: units %.12g %+.12gj, direct %.12g %+.12gj\n", name.c_str(), v[0], v[1],
                directV.real(), directV.imag());
  }

  // Memory over a long run: what the units hold must not grow.
  {
    CoupledUnits units(*low, *medium);
    for (long k = 0; k < 1000; ++k) units.step(1.0, Scenario::changing);
    const long longSteps = 1000000;
    const long rssBefore = resident_kb();
    const long liveBefore = host_allocations - host_frees;
    const long mallocsBefore = malloc_calls.load(), hostBefore = host_allocations;
    for (long k = 0; k < longSteps; ++k) units.step(1.0, Scenario::changing);
    const long rssAfter = resident_kb();
    std::printf(
        "changing, over %ld more steps: resident %ld kB -> %ld kB, host blocks live %ld -> %ld, "
        "mallocs beyond the host's %ld\n",
        longSteps, rssBefore, rssAfter, liveBefore, host_allocations - host_frees,
        (malloc_calls.load() - mallocsBefore) - (host_allocations - hostBefore));
  }

  // Instantiate + initialize + free, as a parameter sweep pays it per point.
  for (int u = 0; u < 2; ++u) {
    const FmuHost& host = u == 0 ? *low : *medium;
    const long cycles = 2000;
    for (long k = 0; k < 10; ++k) life_cycle(host);  // warm up
    const Clock::time_point start = Clock::now();
    for (long k = 0; k < cycles; ++k) life_cycle(host);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(cycles);
    const double instructions = instructions_per_repetition(
        argv[0], paths[0], paths[1], std::string("--unit ") + std::to_string(u) + " --lifecycles", 1, 11);
    std::printf("%-9s instantiate + initialize + free: %12.0f instructions  %9.3f us\n",
                host.model().model_identifier().c_str(), instructions, seconds * 1e6);
  }
  return 0;
}

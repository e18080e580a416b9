// unit_bench: throughput of the two units through the project's host.
//
//   unit_bench <Brackwell unit> <Quenmoor unit> [--min-time seconds]
//
// Measures per unit the instantiate+free cycles per second and the
// fmi2DoStep steps per second (an input changes before every step, so each
// step evaluates the model afresh), then the coupled steps per second of
// both units joined name to name, and prints the figures with their ratios.
// Each figure comes from a batch that ran at least --min-time seconds
// (default 0.5); the batch doubles until it does.
#include "host/fmu_host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs `batch(n)` with n = 1, 2, 4 ... until one batch takes min_time;
// returns the rate of that batch in operations per second.
double rate(double min_time, const std::function<void(long)>& batch) {
  for (long n = 1;; n *= 2) {
    Clock::time_point start = Clock::now();
    batch(n);
    double elapsed = seconds_since(start);
    if (elapsed >= min_time || n >= (1L << 40)) return static_cast<double>(n) / elapsed;
  }
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "unit_bench: %s\n", what.c_str());
  std::exit(1);
}

double instantiate_free_rate(const FmuHost& host, double min_time) {
  CallbackContext context;
  return rate(min_time, [&](long n) {
    for (long i = 0; i < n; ++i) {
      fmi2Component c = host.instantiate("bench", fmi2CoSimulation, false, &context);
      if (c == nullptr) fail("fmi2Instantiate of " + host.model().model_identifier() + " returned null");
      host.fmi().fmi2FreeInstance(c);
    }
  });
}

// One initialized instance stepped on and on; before each step its inputs
// move between their start values and a little above.
double do_step_rate(const FmuHost& host, double min_time, double step_size) {
  CallbackContext context;
  FmuInstance instance(host, "bench", fmi2CoSimulation, false, &context);
  std::vector<fmi2ValueReference> refs;
  std::vector<double> low, high;
  for (const ScalarVariable* v : host.model().with_causality("input")) {
    if (v->type != "Real") continue;
    double start = v->start.value_or(0.0);
    refs.push_back(v->value_reference);
    low.push_back(start);
    high.push_back(start + std::max(1e-3 * std::fabs(start), 0.1));
  }
  if (instance.setup_experiment(false, 0.0, 0.0, false, 0.0) > fmi2Warning ||
      instance.enter_initialization_mode() > fmi2Warning || instance.exit_initialization_mode() > fmi2Warning)
    fail(host.model().model_identifier() + ": initialization failed (" + instance.failed_call() + ")");
  double time = 0.0;
  long k = 0;
  double result = rate(min_time, [&](long n) {
    for (long i = 0; i < n; ++i, ++k) {
      if (!refs.empty() && instance.set_real(refs, k % 2 ? high : low) > fmi2Warning)
        fail(host.model().model_identifier() + ": fmi2SetReal failed");
      if (instance.do_step(time, step_size) > fmi2Warning)
        fail(host.model().model_identifier() + ": fmi2DoStep failed at time " + std::to_string(time));
      time += step_size;
    }
    // The records of every call would otherwise grow without bound.
    instance.take_calls();
  });
  instance.terminate();
  return result;
}

struct CoupledFigures {
  double steps_per_second = 0.0;
  double iterations_per_point = 0.0;
};

// A coupled run's cost per step: runs of n steps less the run without any,
// which holds instantiation, initialization and the first exchange.
CoupledFigures coupled_rate(const std::vector<const FmuHost*>& units, double min_time, double step_size) {
  CallbackContext context;
  auto run = [&](long steps) {
    CoupledSettings s;
    s.start_time = 0.0;
    s.step_size = step_size;
    s.stop_time = static_cast<double>(steps) * step_size;
    s.context = &context;
    CoupledResult r = run_coupled(units, s);
    if (!r.ok()) fail("coupled run: " + r.error);
    return r;
  };
  double fixed = 1.0 / rate(min_time / 4, [&](long n) {
                   for (long i = 0; i < n; ++i) run(0);
                 });
  CoupledFigures figures;
  long total_iterations = 0, points = 0;
  for (long steps = 64;; steps *= 2) {
    Clock::time_point start = Clock::now();
    CoupledResult r = run(steps);
    double elapsed = seconds_since(start);
    if (elapsed >= min_time || steps >= (1L << 30)) {
      figures.steps_per_second = static_cast<double>(steps) / std::max(elapsed - fixed, 1e-12);
      for (int it : r.iterations) total_iterations += it;
      points = static_cast<long>(r.iterations.size());
      break;
    }
  }
  figures.iterations_per_point = points ? static_cast<double>(total_iterations) / static_cast<double>(points) : 0.0;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  double min_time = 0.5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--min-time") == 0 && i + 1 < argc) {
      min_time = std::strtod(argv[++i], nullptr);
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: unit_bench <Brackwell unit> <Quenmoor unit> [--min-time seconds]\n");
      return 2;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2 || !(min_time > 0.0)) {
    std::fprintf(stderr, "usage: unit_bench <Brackwell unit> <Quenmoor unit> [--min-time seconds]\n");
    return 2;
  }

  std::vector<std::unique_ptr<FmuHost>> hosts;
  std::vector<const FmuHost*> units;
  try {
    for (const std::string& path : paths) {
      hosts.push_back(load_unit(path));
      units.push_back(hosts.back().get());
    }
  } catch (const FmuHostError& e) {
    fail(e.what());
  }

  const double step_size = 1e-3;
  std::printf("unit_bench: each figure from a batch of at least %.2g s, communication step %g s\n", min_time,
              step_size);
  std::vector<double> cycle_rates, step_rates;
  for (const FmuHost* unit : units) {
    const std::string& id = unit->model().model_identifier();
    double cycles = instantiate_free_rate(*unit, min_time);
    double steps = 0.0;
    try {
      steps = do_step_rate(*unit, min_time, step_size);
    } catch (const FmuHostError& e) {
      fail(e.what());  // a refused instantiation
    }
    cycle_rates.push_back(cycles);
    step_rates.push_back(steps);
    std::printf("%-10s instantiate+free  %12.1f /s  (%9.2f us each)\n", id.c_str(), cycles, 1e6 / cycles);
    std::printf("%-10s fmi2DoStep        %12.1f /s  (%9.2f us each)\n", id.c_str(), steps, 1e6 / steps);
  }
  CoupledFigures coupled;
  try {
    coupled = coupled_rate(units, min_time, step_size);
  } catch (const FmuHostError& e) {
    fail(e.what());
  }
  std::printf("%-10s coupled step      %12.1f /s  (%9.2f us each, %.2f exchange sweeps per point)\n", "both",
              coupled.steps_per_second, 1e6 / coupled.steps_per_second, coupled.iterations_per_point);

  const std::string a = units[0]->model().model_identifier(), b = units[1]->model().model_identifier();
  const double single_sum = 1.0 / step_rates[0] + 1.0 / step_rates[1];  // seconds per step of both alone
  std::printf("ratio  coupled step time / (%s + %s step time):   %.3f\n", a.c_str(), b.c_str(),
              (1.0 / coupled.steps_per_second) / single_sum);
  std::printf("ratio  %s / %s step time:                         %.3f\n", a.c_str(), b.c_str(),
              step_rates[1] / step_rates[0]);
  std::printf("ratio  %s / %s instantiate+free time:             %.3f\n", a.c_str(), b.c_str(),
              cycle_rates[1] / cycle_rates[0]);
  std::printf("ratio  instantiate+free / step time:  %s %.1f, %s %.1f\n", a.c_str(), step_rates[0] / cycle_rates[0],
              b.c_str(), step_rates[1] / cycle_rates[1]);
  return 0;
}

// fmu_run: runs one unit from start to stop with a fixed step and prints the
// outputs per step as CSV.
//
//   fmu_run <unit.fmu|dir> [--start t0] [--stop t1] [--step h]
//           [--set name=value ...] [--mode cs|me] [--log]
//
// The CSV goes to standard output; messages of the host and everything the
// unit prints go to standard error.
//
// Exit status: 0 success, 1 the unit failed during the run, 2 bad input
// (arguments, unknown variable, unreadable unit).
#include "host/fmu_host.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char kUsage[] =
    "usage: fmu_run <unit.fmu|dir> [--start t0] [--stop t1] [--step h] [--set name=value ...]\n"
    "               [--mode cs|me] [--log]\n";

struct UsageError {
  std::string message;
};

double parse_number(const std::string& what, const std::string& text) {
  double value = 0.0;
  const char* first = text.c_str();
  const char* last = first + text.size();
  if (first < last && *first == '+') ++first;
  auto result = std::from_chars(first, last, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != last)
    throw UsageError{"bad number for " + what + ": '" + text + "'"};
  return value;
}

struct Arguments {
  std::string unit;
  std::optional<double> start, stop, step;
  std::vector<std::pair<std::string, std::string>> sets;  // name, value text
  bool model_exchange = false;
  bool log = false;
};

Arguments parse_arguments(int argc, char** argv) {
  Arguments args;
  auto value_of = [&](int& i) -> std::string {
    if (i + 1 >= argc) throw UsageError{std::string(argv[i]) + " needs a value"};
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--start") {
      args.start = parse_number("--start", value_of(i));
    } else if (a == "--stop") {
      args.stop = parse_number("--stop", value_of(i));
    } else if (a == "--step") {
      args.step = parse_number("--step", value_of(i));
    } else if (a == "--set") {
      std::string assignment = value_of(i);
      std::size_t eq = assignment.find('=');
      if (eq == std::string::npos || eq == 0)
        throw UsageError{"--set needs name=value, got '" + assignment + "'"};
      args.sets.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
    } else if (a == "--mode") {
      std::string mode = value_of(i);
      if (mode == "me")
        args.model_exchange = true;
      else if (mode == "cs")
        args.model_exchange = false;
      else
        throw UsageError{"--mode is cs or me, not '" + mode + "'"};
    } else if (a == "--log") {
      args.log = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else if (args.unit.empty()) {
      args.unit = a;
    } else {
      throw UsageError{"more than one unit given: " + args.unit + ", " + a};
    }
  }
  if (args.unit.empty()) throw UsageError{"no unit given"};
  return args;
}

// A variable the host may set: an input, or a non-constant one with a start
// value (parameters, and variables whose start the initialization takes).
bool settable(const ScalarVariable& v) {
  return v.causality == "input" || (v.has_start && v.variability != "constant");
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  std::unique_ptr<FmuHost> host;
  RunSettings settings;
  try {
    args = parse_arguments(argc, argv);
    LoadOptions options;
    options.echo_log = args.log;
    host = load_unit(args.unit, options);
    const ModelDescription& model = host->model();
    settings.start_time = args.start.value_or(model.default_start_time.value_or(0.0));
    settings.stop_time = args.stop.value_or(model.default_stop_time.value_or(settings.start_time + 1.0));
    settings.step_size =
        args.step.value_or(model.default_step_size.value_or((settings.stop_time - settings.start_time) / 100.0));
    if (model.default_tolerance) {
      settings.tolerance_defined = true;
      settings.tolerance = *model.default_tolerance;
    }
    if (!(settings.stop_time >= settings.start_time))
      throw UsageError{"the stop time lies before the start time"};
    if (!(settings.step_size > 0.0)) throw UsageError{"the step must be positive"};
    for (const auto& set : args.sets) {
      const ScalarVariable* v = model.find(set.first);
      if (v == nullptr) throw UsageError{"unknown variable '" + set.first + "' in " + model.model_identifier()};
      if (v->type != "Real") throw UsageError{"variable '" + set.first + "' is not Real (" + v->type + ")"};
      if (!settable(*v))
        throw UsageError{"variable '" + set.first + "' cannot be set (causality " + v->causality + ", variability " +
                         v->variability + ")"};
      settings.start_values.emplace_back(v->value_reference, parse_number(set.first, set.second));
    }
    settings.instance_name = model.model_identifier();
    settings.logging_on = args.log;
    if (args.model_exchange ? !model.has_model_exchange() : !model.has_cosimulation())
      throw UsageError{model.model_identifier() + " does not support " +
                       (args.model_exchange ? "Model Exchange" : "Co-Simulation")};
  } catch (const UsageError& e) {
    std::fprintf(stderr, "fmu_run: %s\n%s", e.message.c_str(), kUsage);
    return 2;
  } catch (const FmuHostError& e) {
    std::fprintf(stderr, "fmu_run: %s\n", e.what());
    return 2;
  }

  // Units write their runtime log lines to standard output; the CSV gets
  // the real standard output to itself and everything else goes to stderr.
  std::fflush(stdout);
  int csv_fd = dup(STDOUT_FILENO);
  FILE* csv = csv_fd >= 0 ? fdopen(csv_fd, "w") : nullptr;
  if (csv == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "fmu_run: cannot set up the output: %s\n", std::strerror(errno));
    return 1;
  }

  RunResult result;
  try {
    result = args.model_exchange ? run_model_exchange(*host, settings) : run_cosimulation(*host, settings);
  } catch (const FmuHostError& e) {
    std::fprintf(stderr, "fmu_run: %s\n", e.what());
    return 1;
  }

  std::string header = "time";
  for (const auto& name : result.output_names) header += "," + name;
  std::fprintf(csv, "%s\n", header.c_str());
  for (const auto& row : result.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) std::fprintf(csv, i == 0 ? "%.16g" : ",%.16g", row[i]);
    std::fputc('\n', csv);
  }
  if (std::fclose(csv) != 0) {
    std::fprintf(stderr, "fmu_run: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  if (!result.ok()) {
    std::fprintf(stderr, "fmu_run: %s (%s)\n", result.error.c_str(), status_name(result.worst_status));
    return 1;
  }
  return 0;
}

// fmu_run: runs one unit from start to stop with a fixed step and prints the
// outputs per step as CSV; given several units, couples them name to name in
// Co-Simulation and prints the connected variables per communication point.
//
//   fmu_run <unit.fmu|dir> [--start t0] [--stop t1] [--step h]
//           [--set name=value ...] [--mode cs|me] [--log] [archive limits]
//   fmu_run <unit.fmu|dir> <unit.fmu|dir>... [--start t0] [--stop t1] [--step h]
//           [--set [instance.]name=value ...] [--coupling-tolerance tol]
//           [--max-iterations n] [--allow-unconnected] [--log] [archive limits]
//   archive limits: [--max-unpacked-bytes n] [--max-entries n] [--max-ratio r]
//
// The grid has n = ceil((t1 - t0) / h) steps (an exact multiple counting as
// such), point k at t0 + (t1 - t0) k / n. Each row is written as soon as its
// point is done, and nothing of a run is kept, so memory stays flat however
// long it runs. Archives are unpacked into a temporary folder that is
// removed on every exit, signals included.
//
// In a coupled run the instances are named by their model identifiers; a
// --set without an instance prefix goes to every unit with that variable.
// Missing experiment values come from the first unit that has them, the step
// from the smallest default step of the units.
//
// The CSV goes to standard output; messages of the host and everything the
// units print go to standard error.
//
// Exit status: 0 success, 1 a unit failed during the run or the coupled
// values did not settle, 2 bad input (arguments, unknown variable,
// unreadable unit, units that cannot be coupled).
#include "host/fmu_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char kUsage[] =
    "usage: fmu_run <unit.fmu|dir> [--start t0] [--stop t1] [--step h] [--set name=value ...]\n"
    "               [--mode cs|me] [--log]\n"
    "       fmu_run <unit.fmu|dir> <unit.fmu|dir>... [--start t0] [--stop t1] [--step h]\n"
    "               [--set [instance.]name=value ...] [--coupling-tolerance tol]\n"
    "               [--max-iterations n] [--allow-unconnected] [--log]\n"
    "archive limits: [--max-unpacked-bytes n (1073741824)] [--max-entries n (10000)]\n"
    "                [--max-ratio r (1000)]\n";

struct UsageError {
  std::string message;
};

double parse_number(const std::string& what, const std::string& text) {
  double value = 0.0;
  const char* first = text.c_str();
  const char* last = first + text.size();
  // One optional sign: from_chars takes "-" but not "+", so "+-1" must not
  // slip through as -1.
  if (first < last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  auto result = std::from_chars(first, last, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != last)
    throw UsageError{"bad number for " + what + ": '" + text + "'"};
  return value;
}

// Start, stop and step: finite, or the run could never be laid out.
double parse_time(const std::string& what, const std::string& text) {
  double value = parse_number(what, text);
  if (!std::isfinite(value)) throw UsageError{what + " needs a finite number, got '" + text + "'"};
  return value;
}

struct Arguments {
  std::vector<std::string> units;
  std::optional<double> start, stop, step;
  std::vector<std::pair<std::string, std::string>> sets;  // name, value text
  bool model_exchange = false;
  bool log = false;
  // Coupled runs only.
  std::optional<double> coupling_tolerance;
  std::optional<int> max_iterations;
  bool allow_unconnected = false;
  ExtractionLimits limits;
};

// A count option: a whole number from 1.
std::uint64_t parse_count(const std::string& what, const std::string& text) {
  std::uint64_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || value == 0)
    throw UsageError{what + " needs a whole number from 1, got '" + text + "'"};
  return value;
}

Arguments parse_arguments(int argc, char** argv) {
  Arguments args;
  auto value_of = [&](int& i) -> std::string {
    if (i + 1 >= argc) throw UsageError{std::string(argv[i]) + " needs a value"};
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--start") {
      args.start = parse_time("--start", value_of(i));
    } else if (a == "--stop") {
      args.stop = parse_time("--stop", value_of(i));
    } else if (a == "--step") {
      args.step = parse_time("--step", value_of(i));
    } else if (a == "--set") {
      std::string assignment = value_of(i);
      std::size_t eq = assignment.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError{"--set needs name=value, got '" + assignment + "'"};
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
    } else if (a == "--coupling-tolerance") {
      args.coupling_tolerance = parse_number("--coupling-tolerance", value_of(i));
    } else if (a == "--max-iterations") {
      std::string text = value_of(i);
      double n = parse_number("--max-iterations", text);
      if (!(n >= 1.0 && n <= 1e6) || n != static_cast<double>(static_cast<int>(n)))
        throw UsageError{"--max-iterations needs a whole number from 1, got '" + text + "'"};
      args.max_iterations = static_cast<int>(n);
    } else if (a == "--max-unpacked-bytes") {
      args.limits.max_total_bytes = parse_count(a, value_of(i));
    } else if (a == "--max-entries") {
      args.limits.max_entries = parse_count(a, value_of(i));
    } else if (a == "--max-ratio") {
      std::string text = value_of(i);
      double ratio = parse_number(a, text);
      if (!(ratio >= 1.0) || !std::isfinite(ratio)) throw UsageError{a + " needs a number from 1, got '" + text + "'"};
      args.limits.max_ratio = ratio;
    } else if (a == "--allow-unconnected") {
      args.allow_unconnected = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else {
      args.units.push_back(a);
    }
  }
  if (args.units.empty()) throw UsageError{"no unit given"};
  if (args.units.size() == 1 && (args.coupling_tolerance || args.max_iterations || args.allow_unconnected))
    throw UsageError{"--coupling-tolerance, --max-iterations and --allow-unconnected need several units"};
  if (args.units.size() > 1 && args.model_exchange)
    throw UsageError{"coupled runs use Co-Simulation; --mode me takes one unit"};
  if (args.coupling_tolerance && !(*args.coupling_tolerance >= 0.0))
    throw UsageError{"the coupling tolerance must not be negative"};
  return args;
}

// A variable the host may set: an input, or a non-constant one with a start
// value (parameters, and variables whose start the initialization takes).
bool settable(const ScalarVariable& v) {
  return v.causality == "input" || (v.has_start && v.variability != "constant");
}

// Writes the CSV to standard output and, from then on, sends everything
// else the process prints there to standard error: units write their runtime
// log lines to standard output. Null (with a message) when that fails.
FILE* take_csv_output() {
  std::fflush(stdout);
  int csv_fd = dup(STDOUT_FILENO);
  FILE* csv = csv_fd >= 0 ? fdopen(csv_fd, "w") : nullptr;
  if (csv == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "fmu_run: cannot set up the output: %s\n", std::strerror(errno));
    return nullptr;
  }
  return csv;
}

// The options every load shares.
LoadOptions load_options(const Arguments& args) {
  LoadOptions options;
  options.echo_log = args.log;
  options.extraction_limits = args.limits;
  return options;
}

// A run keeps only the newest messages of its units (they are echoed as
// they come with --log), so that a long run with logging on stays flat too.
constexpr std::size_t kRetainedLogEntries = 1000;

// Takes standard output for the CSV and writes its header; null (with a
// message) when that fails.
std::unique_ptr<CsvWriter> start_csv(const std::vector<std::string>& names) {
  FILE* out = take_csv_output();
  if (out == nullptr) return nullptr;
  auto csv = std::make_unique<CsvWriter>(out);
  csv->write_header(names);
  return csv;
}

// The run's rows go to the CSV as each point is done; nothing of them is kept.
void stream_rows(RowStreaming& settings, CsvWriter& csv) {
  settings.keep_history = false;
  settings.on_row = [&csv](const std::vector<double>& row) { return csv.write_row(row); };
}

// The CSV, written row by row while the run went on; false (with a message)
// when it could not be written.
bool report_output(CsvWriter& csv) {
  if (csv.close()) return true;
  std::fprintf(stderr, "fmu_run: cannot write the output: %s\n", std::strerror(errno));
  return false;
}

int run_coupled_units(const Arguments& args) {
  std::vector<std::unique_ptr<FmuHost>> hosts;
  std::vector<const FmuHost*> units;
  std::vector<std::string> names;  // the columns after time
  CoupledSettings settings;
  try {
    for (const std::string& path : args.units) {
      hosts.push_back(load_unit(path, load_options(args)));
      hosts.back()->context().set_retention_limit(kRetainedLogEntries);
      units.push_back(hosts.back().get());
    }
    std::optional<double> start, stop, step, tolerance;
    for (const FmuHost* unit : units) {
      const ModelDescription& model = unit->model();
      if (!model.has_cosimulation()) throw UsageError{model.model_identifier() + " does not support Co-Simulation"};
      if (!start) start = model.default_start_time;
      if (!stop) stop = model.default_stop_time;
      if (model.default_step_size && (!step || *model.default_step_size < *step)) step = model.default_step_size;
      if (model.default_tolerance && (!tolerance || *model.default_tolerance < *tolerance))
        tolerance = model.default_tolerance;
    }
    settings.start_time = args.start.value_or(start.value_or(0.0));
    settings.stop_time = args.stop.value_or(stop.value_or(settings.start_time + 1.0));
    settings.step_size = args.step.value_or(step.value_or((settings.stop_time - settings.start_time) / 100.0));
    if (tolerance) {
      settings.tolerance_defined = true;
      settings.tolerance = *tolerance;
    }
    if (!(settings.stop_time >= settings.start_time)) throw UsageError{"the stop time lies before the start time"};
    if (!(settings.step_size > 0.0)) throw UsageError{"the step must be positive"};
    TimeGrid(settings.start_time, settings.stop_time, settings.step_size);  // refuses a grid it cannot lay out
    if (args.coupling_tolerance) settings.coupling_tolerance = *args.coupling_tolerance;
    if (args.max_iterations) settings.max_iterations = *args.max_iterations;
    settings.allow_unconnected_inputs = args.allow_unconnected;
    settings.logging_on = args.log;

    // --set [instance.]name=value: with a prefix that names an instance, that
    // unit only; otherwise every unit in which the variable can be set.
    const std::vector<std::string> instance_names = coupled_instance_names(units);
    for (const auto& set : args.sets) {
      std::string refusal = "unknown variable '" + set.first + "' in every unit";
      bool found = false;
      for (std::size_t u = 0; u < units.size(); ++u) {
        const ModelDescription& model = units[u]->model();
        const std::string prefix = instance_names[u] + ".";
        const ScalarVariable* v = nullptr;
        if (set.first.size() > prefix.size() && set.first.compare(0, prefix.size(), prefix) == 0) {
          v = model.find(set.first.substr(prefix.size()));
          if (v == nullptr) throw UsageError{"unknown variable '" + set.first + "' in " + instance_names[u]};
          if (!settable(*v))
            throw UsageError{"variable '" + set.first + "' cannot be set (causality " + v->causality +
                             ", variability " + v->variability + ")"};
        } else {
          v = model.find(set.first);
          if (v == nullptr) continue;
          if (!settable(*v)) {
            refusal = "variable '" + set.first + "' cannot be set in " + instance_names[u] + " (causality " +
                      v->causality + ", variability " + v->variability + ")";
            continue;
          }
        }
        if (v->type != "Real") throw UsageError{"variable '" + set.first + "' is not Real (" + v->type + ")"};
        settings.start_values.push_back({u, v->value_reference, parse_number(set.first, set.second)});
        found = true;
      }
      if (!found) throw UsageError{refusal};
    }
    // Refuse units that cannot be coupled before anything runs.
    std::vector<std::string> unconnected;
    for (const Connection& c : connect_by_name(units, instance_names, settings.allow_unconnected_inputs, &unconnected))
      names.push_back(c.name);
    for (const std::string& input : unconnected)
      std::fprintf(stderr, "fmu_run: input %s has no source and keeps its start value\n", input.c_str());
  } catch (const UsageError& e) {
    std::fprintf(stderr, "fmu_run: %s\n%s", e.message.c_str(), kUsage);
    return 2;
  } catch (const FmuHostError& e) {
    std::fprintf(stderr, "fmu_run: %s\n", e.what());
    return 2;
  }

  std::unique_ptr<CsvWriter> csv = start_csv(names);
  if (csv == nullptr) return 1;
  stream_rows(settings, *csv);
  CoupledResult result;
  try {
    result = run_coupled(units, settings);
  } catch (const std::exception& e) {  // the host's refusals, and memory running out
    std::fprintf(stderr, "fmu_run: %s\n", e.what());
    return 1;
  }
  if (!report_output(*csv)) return 1;
  std::fprintf(stderr, "fmu_run: %zu communication points, at most %d coupling iterations per point\n",
               result.row_count, result.most_iterations);
  if (!result.ok()) {
    std::fprintf(stderr, "fmu_run: %s (%s)\n", result.error.c_str(), status_name(result.worst_status));
    return 1;
  }
  return 0;
}

}  // namespace

namespace {

// A unit can end the process itself (exit() while it is loaded or while it
// runs). Such a run did not finish, whatever status the unit passed: the
// exit is reported and made a failure. Registered before the removal of the
// temporary folders, so it runs after it.
bool g_run_finished = false;

void refuse_an_unfinished_exit() {
  if (g_run_finished) return;
  static const char text[] =
      "fmu_run: the process was ended before the run finished (a unit called exit); no result is complete\n";
  ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
  (void)ignored;
  _exit(1);
}

int run(int argc, char** argv) {
  remove_temporary_folders_on_signals();
  Arguments args;
  std::unique_ptr<FmuHost> host;
  RunSettings settings;
  std::vector<std::string> names;
  try {
    args = parse_arguments(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "fmu_run: %s\n%s", e.message.c_str(), kUsage);
    return 2;
  }
  if (args.units.size() > 1) return run_coupled_units(args);

  try {
    host = load_unit(args.units[0], load_options(args));
    host->context().set_retention_limit(kRetainedLogEntries);
    const ModelDescription& model = host->model();
    settings.start_time = args.start.value_or(model.default_start_time.value_or(0.0));
    settings.stop_time = args.stop.value_or(model.default_stop_time.value_or(settings.start_time + 1.0));
    settings.step_size =
        args.step.value_or(model.default_step_size.value_or((settings.stop_time - settings.start_time) / 100.0));
    if (model.default_tolerance) {
      settings.tolerance_defined = true;
      settings.tolerance = *model.default_tolerance;
    }
    if (!(settings.stop_time >= settings.start_time)) throw UsageError{"the stop time lies before the start time"};
    if (!(settings.step_size > 0.0)) throw UsageError{"the step must be positive"};
    check_run_settings(settings);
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
    std::vector<fmi2ValueReference> refs;
    choose_outputs(*host, settings, names, refs);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "fmu_run: %s\n%s", e.message.c_str(), kUsage);
    return 2;
  } catch (const FmuHostError& e) {
    std::fprintf(stderr, "fmu_run: %s\n", e.what());
    return 2;
  }

  std::unique_ptr<CsvWriter> csv = start_csv(names);
  if (csv == nullptr) return 1;
  stream_rows(settings, *csv);

  RunResult result;
  try {
    result = args.model_exchange ? run_model_exchange(*host, settings) : run_cosimulation(*host, settings);
  } catch (const std::exception& e) {  // the host's refusals, and memory running out
    std::fprintf(stderr, "fmu_run: %s\n", e.what());
    return 1;
  }

  if (!report_output(*csv)) return 1;
  if (!result.ok()) {
    std::fprintf(stderr, "fmu_run: %s (%s)\n", result.error.c_str(), status_name(result.worst_status));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::atexit(refuse_an_unfinished_exit);
  const int status = run(argc, argv);
  g_run_finished = true;
  return status;
}

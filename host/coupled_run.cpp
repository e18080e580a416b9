/*
 * Wires several units together by matching variable names and advances them over one shared time
 * grid. The connections fix the order of a single row of values; lists kept per unit translate
 * between that row and each unit's value references. At a communication point, control sweeps the
 * units until the row settles, records it and only then lets them step. Settings and wiring
 * problems found here are thrown before any instance exists, while failed calls and exchanges that
 * do not settle end the run and are described in the result. Whichever way the stepping ends,
 * control passes on to the final loop that frees the instances.
 */
#include "host/coupled_run.h"

#include "host/host_error.h"
#include "host/time_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

// Given names are checked and returned as they are; otherwise names are derived from the model
// identifiers. An empty `given` means "derive", so it is not a count mismatch even when there are
// units.
std::vector<std::string> coupled_instance_names(const std::vector<const FmuHost*>& units,
                                                const std::vector<std::string>& given) {
  if (!given.empty()) {
    if (given.size() != units.size())
      throw FmuHostError("coupled run: " + std::to_string(given.size()) + " instance names for " +
                         std::to_string(units.size()) + " units");
    // The names prefix error texts and select log entries in last_error_message, so two equal ones
    // would mix up the units that share a context.
    for (std::size_t i = 0; i < given.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (given[i] == given[j]) throw FmuHostError("coupled run: instance name " + given[i] + " given twice");
    return given;
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::string& id = units[i]->model().model_identifier();
    int repeat = 1;
    // Counts the earlier units with the same identifier: for identifiers A, B, A the third unit
    // finds one match, repeat becomes 2 and its name is "A_2", while the first stays "A".
    for (std::size_t j = 0; j < i; ++j)
      if (units[j]->model().model_identifier() == id) ++repeat;
    names.push_back(repeat == 1 ? id : id + "_" + std::to_string(repeat));
  }
  return names;
}

namespace {

// Change of one exchanged value, relative to max(1, |old|); a value that is
// not a number never counts as settled.
double relative_change(double old_value, double new_value) {
  // Going from 200 to 201 gives 1/200 = 0.005, but from 0.5 to 0.6 gives 0.1/1 = 0.1, so values
  // near zero are judged by absolute change. A NaN must become HUGE_VAL because std::max(largest,
  // NaN) in the caller would return `largest` and hide it.
  double change = std::fabs(new_value - old_value) / std::max(1.0, std::fabs(old_value));
  return std::isnan(change) ? HUGE_VAL : change;
}

}  // namespace

// Looks up each input's name in all the other units and groups the inputs by that name, so inputs
// sharing a name end up as destinations of one connection.
std::vector<Connection> connect_by_name(const std::vector<const FmuHost*>& units,
                                        const std::vector<std::string>& instance_names, bool allow_unconnected_inputs,
                                        std::vector<std::string>* unconnected) {
  // Also turns an empty list into default names and throws on a wrong count, so names[u] below
  // stays in range.
  const std::vector<std::string> names = coupled_instance_names(units, instance_names);
  std::map<std::string, Connection> by_name;
  for (std::size_t u = 0; u < units.size(); ++u) {
    for (const ScalarVariable* input : units[u]->model().with_causality("input")) {
      std::vector<CoupledEndpoint> sources;
      for (std::size_t w = 0; w < units.size(); ++w) {
        // A unit never feeds itself, even if it has an output of that name.
        if (w == u) continue;
        const ScalarVariable* output = units[w]->model().find(input->name);
        if (output != nullptr && output->causality == "output") sources.push_back({w, output->value_reference});
      }
      const std::string where = "input " + input->name + " of " + names[u];
      if (sources.size() > 1) {
        std::string list;
        for (const CoupledEndpoint& s : sources) list += (list.empty() ? "" : ", ") + names[s.unit];
        throw FmuHostError(where + " has more than one source: " + list);
      }
      if (sources.empty()) {
        if (!allow_unconnected_inputs)
          throw FmuHostError(where + " has no source: no other unit has an output of that name");
        // The input is skipped before the type check, so an unconnected input may be of a type
        // other than Real.
        if (unconnected) unconnected->push_back(names[u] + "." + input->name);
        continue;
      }
      const ScalarVariable* output = units[sources[0].unit]->model().find(input->name);
      if (input->type != "Real" || output->type != "Real")
        throw FmuHostError(where + " (" + input->type + ") and the output of " + names[sources[0].unit] + " (" +
                           output->type + "): only Real variables are coupled");
      // A connection holds one source and one column, so a later input of the same name must have
      // found the same source unit.
      auto found = by_name.find(input->name);
      if (found == by_name.end()) {
        Connection c;
        c.name = input->name;
        c.source = sources[0];
        found = by_name.emplace(input->name, std::move(c)).first;
      } else if (found->second.source.unit != sources[0].unit) {
        throw FmuHostError("variable " + input->name + " is fed by two outputs: " + names[found->second.source.unit] +
                           "." + input->name + " and " + names[sources[0].unit] + "." + input->name);
      }
      found->second.destinations.push_back({u, input->value_reference});
    }
  }
  // The map iterates in name order, which makes the column order independent of the order of the
  // units.
  std::vector<Connection> connections;
  for (auto& entry : by_name) connections.push_back(std::move(entry.second));
  return connections;
}

CoupledResult run_coupled(const std::vector<const FmuHost*>& units, const CoupledSettings& s) {
  if (units.empty()) throw FmuHostError("coupled run: no units given");
  for (const FmuHost* unit : units) {
    if (unit == nullptr) throw FmuHostError("coupled run: a unit is missing (null)");
    if (!unit->model().has_cosimulation())
      throw FmuHostError(unit->model().model_identifier() + " does not support Co-Simulation");
  }
  const TimeGrid grid(s.start_time, s.stop_time, s.step_size);
  // Written as a negated comparison so that NaN is refused too. Zero is accepted and demands a
  // sweep that changes nothing.
  if (!(s.coupling_tolerance >= 0.0)) throw FmuHostError("the coupling tolerance must not be negative");
  if (s.max_iterations < 1) throw FmuHostError("the coupled exchange needs at least one iteration");
  // Without this check an index out of range would match no unit below and the start value would
  // be silently ignored.
  for (const CoupledStartValue& sv : s.start_values)
    if (sv.unit >= units.size())
      throw FmuHostError("start value for unit " + std::to_string(sv.unit) + " of " + std::to_string(units.size()));

  CoupledResult result;
  result.instance_names = coupled_instance_names(units, s.instance_names);
  result.connections =
      connect_by_name(units, result.instance_names, s.allow_unconnected_inputs, &result.unconnected_inputs);
  for (const Connection& c : result.connections) result.names.push_back(c.name);

  // Per unit: the inputs it is given and the outputs it hands on, each with
  // the index of its connection (= its column).
  const std::size_t n_units = units.size();
  // Refs and columns are parallel lists. If column 0 runs from unit 0 to unit 1 and column 1 runs
  // back, unit 0 has output_columns {0} and input_columns {1}.
  std::vector<std::vector<fmi2ValueReference>> input_refs(n_units), output_refs(n_units);
  std::vector<std::vector<std::size_t>> input_columns(n_units), output_columns(n_units);
  for (std::size_t c = 0; c < result.connections.size(); ++c) {
    const Connection& connection = result.connections[c];
    output_refs[connection.source.unit].push_back(connection.source.value_reference);
    output_columns[connection.source.unit].push_back(c);
    for (const CoupledEndpoint& d : connection.destinations) {
      input_refs[d.unit].push_back(d.value_reference);
      input_columns[d.unit].push_back(c);
    }
  }

  std::vector<std::unique_ptr<FmuInstance>> instances;
  std::vector<FmuInstance*> instance_list;
  std::vector<CallbackContext*> contexts;
  std::vector<std::size_t> log_starts;
  for (std::size_t u = 0; u < n_units; ++u) {
    contexts.push_back(s.context ? s.context : &units[u]->context());
    // Taken before the instance is made, so messages from its instantiation count as this run's
    // and older ones in the same context do not.
    log_starts.push_back(contexts[u]->log_size());
    instances.push_back(std::make_unique<FmuInstance>(*units[u], result.instance_names[u], fmi2CoSimulation,
                                                      s.logging_on, contexts[u]));
    instances.back()->keep_calls(s.keep_history);
    instance_list.push_back(instances.back().get());
  }

  auto any_failed = [&] {
    for (const FmuInstance* instance : instance_list)
      if (instance->failed()) return true;
    return false;
  };

  // Initialization, each unit from its own start values.
  bool running = true;
  for (std::size_t u = 0; running && u < n_units; ++u) {
    FmuInstance& instance = *instance_list[u];
    // Statuses are ordered by severity, so `<= fmi2Warning` accepts OK and Warning; fmi2Discard
    // already stops the run.
    running = instance.setup_experiment(s.tolerance_defined, s.tolerance, s.start_time, s.stop_time_defined,
                                        s.stop_time) <= fmi2Warning;
    std::vector<fmi2ValueReference> refs;
    std::vector<double> values;
    for (const CoupledStartValue& sv : s.start_values)
      if (sv.unit == u) {
        refs.push_back(sv.value_reference);
        values.push_back(sv.value);
      }
    if (running && !refs.empty()) running = instance.set_real(refs, values) <= fmi2Warning;
    running = running && instance.enter_initialization_mode() <= fmi2Warning;
    running = running && instance.exit_initialization_mode() <= fmi2Warning;
  }

  std::vector<double> values(result.connections.size(), 0.0);
  std::vector<double> buffer;
  RowRecorder rows(s, result.rows, result.row_count);
  // The first exchange starts from what the units answer to their start inputs.
  for (std::size_t u = 0; running && u < n_units; ++u) {
    if (output_refs[u].empty()) continue;
    running = instance_list[u]->get_real(output_refs[u], buffer) <= fmi2Warning;
    for (std::size_t k = 0; running && k < buffer.size(); ++k) values[output_columns[u][k]] = buffer[k];
  }

  // Refills the shared `buffer`, so its earlier contents must have been used before this is
  // called. A unit without connected inputs counts as success.
  auto give_inputs = [&](std::size_t u) {
    if (input_refs[u].empty()) return true;
    buffer.clear();
    for (std::size_t column : input_columns[u]) buffer.push_back(values[column]);
    return instance_list[u]->set_real(input_refs[u], buffer) <= fmi2Warning;
  };

  // Gauss-Seidel sweeps at `time` until the values settle; false when a
  // call failed or the sweeps ran out.
  auto exchange = [&](double time) {
    // Starting at HUGE_VAL forces a first sweep. Take x = 0.5*y from unit 0 and y = x + 1 from
    // unit 1, both starting at 0: sweep 1 gives x = 0, y = 1 and a largest change of 1; sweep 2
    // gives 0.5 and 1.5 and a change of 0.5; the values approach 1 and 2.
    double largest = HUGE_VAL;
    int sweep = 0;
    while (sweep < s.max_iterations && !(largest <= s.coupling_tolerance)) {
      ++sweep;
      largest = 0.0;
      for (std::size_t u = 0; u < n_units; ++u) {
        if (!give_inputs(u)) return false;
        if (output_refs[u].empty()) continue;
        if (instance_list[u]->get_real(output_refs[u], buffer) > fmi2Warning) return false;
        for (std::size_t k = 0; k < buffer.size(); ++k) {
          // Overwritten at once, so the units later in the list already get the new value in this
          // same sweep.
          double& value = values[output_columns[u][k]];
          largest = std::max(largest, relative_change(value, buffer[k]));
          value = buffer[k];
        }
      }
    }
    // Noted before the convergence test, so a point that runs out of sweeps still leaves its count
    // and its last change.
    result.most_iterations = std::max(result.most_iterations, sweep);
    if (s.keep_history) {
      result.iterations.push_back(sweep);
      result.largest_change.push_back(largest);
    }
    if (!(largest <= s.coupling_tolerance)) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "the coupled values did not settle at time %.17g: largest change %.3g after %d iterations "
                    "(tolerance %.3g)",
                    time, largest, sweep, s.coupling_tolerance);
      result.error = text;
      result.converged = false;
      return false;
    }
    // Every unit steps from exactly the row recorded.
    for (std::size_t u = 0; u < n_units; ++u)
      if (!give_inputs(u)) return false;
    if (!rows.record(time, values, result.error)) return false;
    if (s.at_communication_point) s.at_communication_point(instance_list, time);
    // The callback receives the instances themselves and may make calls that fail, so their state
    // is checked again before stepping on.
    return !any_failed();
  };

  if (running && exchange(s.start_time)) {
    double time = s.start_time;
    for (std::size_t k = 1; k <= grid.steps(); ++k) {
      // The step is worked out from the time actually reached to the next grid point, and that
      // same step is added to `time`, so the next do_step starts where this one ended.
      double step = step_to(time, grid.point(k));
      bool stepped = true;
      for (std::size_t u = 0; stepped && u < n_units; ++u)
        stepped = instance_list[u]->do_step(time, step) <= fmi2Warning;
      // Units later in the list have not taken this step, so the values no longer belong to one
      // time and no row is exchanged for it.
      if (!stepped) break;
      time = time + step;
      if (!exchange(time)) break;
    }
  }

  // Reached after failures as well, including one during initialization, so every unit is freed
  // here. An instance that has failed is not asked to terminate.
  for (std::size_t u = 0; u < n_units; ++u) {
    FmuInstance& instance = *instance_list[u];
    if (!instance.failed()) instance.terminate();
    instance.free_instance();
    if (instance.worst_status() > result.worst_status) result.worst_status = instance.worst_status();
    // Only the first failed unit in list order is described, whichever failed first in time. Its
    // text is appended after "; " when an error, such as values that did not settle, is already
    // there.
    if (instance.failed() && result.failed_call.empty()) {
      result.failed_call = result.instance_names[u] + ": " + instance.failed_call();
      std::string message = contexts[u]->last_error_message(result.instance_names[u], log_starts[u]);
      std::string what = result.failed_call + " failed";
      if (!message.empty()) what += ": " + message;
      result.error = result.error.empty() ? what : result.error + "; " + what;
    }
    result.calls.push_back(instance.take_calls());
  }
  return result;
}

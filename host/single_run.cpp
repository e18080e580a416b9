/*
 * Takes one unit from instantiation to release and collects a row of outputs at the start time and
 * at each grid point reached. Both kinds of run check the settings and the unit's abilities,
 * choose the outputs, and then share the same start and finish around their own stepping loop.
 * Settings that cannot work throw; once the unit is running, a status above fmi2Warning ends the
 * loop instead, and the finish turns the failed call into the error text of the result.
 */
#include "host/single_run.h"

#include "host/host_error.h"
#include "host/time_grid.h"

#include <algorithm>
#include <cmath>

// Builds a TimeGrid only for the checks in its constructor and drops it. Equal start and stop
// times pass and give zero steps, thus a single row.
void check_run_settings(const RunSettings& s) { TimeGrid(s.start_time, s.stop_time, s.step_size); }

namespace {

// Reads the outputs at `time` and records the row.
bool read_row(FmuInstance& instance, double time, RunResult& result, std::vector<double>& values, RowRecorder& rows) {
  // fmi2Status values rise with severity, so "above fmi2Warning" covers discard, error, fatal and
  // pending alike. The same test is used throughout these runs.
  if (instance.get_real(result.output_refs, values) > fmi2Warning) return false;
  // False here means that the consumer of the rows declined; the recorder has then filled in the
  // error text itself.
  return rows.record(time, values, result.error);
}

// Instantiate through initialization, common to both kinds of run.
bool start_run(FmuInstance& instance, const RunSettings& s) {
  // The order follows the FMI states: logging first, so that it covers the setup, then the
  // experiment, the start values, and initialization last.
  if (!s.log_categories.empty()) {
    std::vector<fmi2String> names;
    // Only pointers are collected; the strings stay in the settings, which outlive the call.
    for (const auto& c : s.log_categories) names.push_back(c.c_str());
    if (instance.record("fmi2SetDebugLogging", instance.fmi().fmi2SetDebugLogging(instance.component(), fmi2True,
                                                                                  names.size(), names.data())) >
        fmi2Warning)
      return false;
  }
  if (instance.setup_experiment(s.tolerance_defined, s.tolerance, s.start_time, s.stop_time_defined, s.stop_time) >
      fmi2Warning)
    return false;
  if (!s.start_values.empty()) {
    std::vector<fmi2ValueReference> refs;
    std::vector<double> values;
    for (const auto& sv : s.start_values) {
      refs.push_back(sv.first);
      values.push_back(sv.second);
    }
    if (instance.set_real(refs, values) > fmi2Warning) return false;
  }
  if (instance.enter_initialization_mode() > fmi2Warning) return false;
  return instance.exit_initialization_mode() <= fmi2Warning;
}

void finish_run(FmuInstance& instance, RunResult& result, const CallbackContext& context,
                const std::string& instance_name, std::size_t log_start) {
  // FMI does not allow fmi2Terminate after an error, so a failed instance is only freed.
  if (!instance.failed()) instance.terminate();
  instance.free_instance();
  // Collected after the last calls on the unit, so a failure in terminate is reported as well.
  // Without a failed call, an error text set by the row recorder stays untouched.
  result.calls = instance.take_calls();
  result.worst_status = instance.worst_status();
  result.failed_call = instance.failed_call();
  if (!result.failed_call.empty()) {
    // The search starts at log_start because the context may be shared, and an older run's message
    // must not be blamed for this failure.
    std::string message = context.last_error_message(instance_name, log_start);
    result.error = result.failed_call + " failed";
    if (!message.empty()) result.error += ": " + message;
  }
}

}  // namespace

// Appends to both lists in step, so entry i of one belongs to entry i of the other; they should
// come in empty.
void choose_outputs(const FmuHost& host, const RunSettings& s, std::vector<std::string>& names,
                    std::vector<fmi2ValueReference>& refs) {
  const ModelDescription& model = host.model();
  if (s.outputs.empty()) {
    for (const ScalarVariable* v : model.with_causality("output")) {
      if (v->type != "Real") continue;
      names.push_back(v->name);
      refs.push_back(v->value_reference);
    }
    return;
  }
  for (fmi2ValueReference vr : s.outputs) {
    std::string name = "#r" + std::to_string(vr) + "#";
    // Several variables may share one reference, and then the first in the description gives the
    // name. The type is compared too, since a reference number may be used again for another type.
    for (const auto& v : model.variables)
      if (v.value_reference == vr && v.type == "Real") {
        name = v.name;
        break;
      }
    names.push_back(name);
    refs.push_back(vr);
  }
}

RunResult run_cosimulation(const FmuHost& host, const RunSettings& s) {
  check_run_settings(s);
  if (!host.model().has_cosimulation())
    throw FmuHostError(host.model().model_identifier() + " does not support Co-Simulation");
  RunResult result;
  choose_outputs(host, s, result.output_names, result.output_refs);
  CallbackContext& context = s.context ? *s.context : host.context();
  // Taken before the instance is created, so messages from instantiation count as this run's own.
  const std::size_t log_start = context.log_size();
  FmuInstance instance(host, s.instance_name, fmi2CoSimulation, s.logging_on, &context);
  instance.keep_calls(s.keep_history);
  std::vector<double> values;
  // The recorder writes straight into the result, so rows recorded before a failure remain
  // available.
  RowRecorder rows(s, result.rows, result.row_count);
  if (start_run(instance, s) && read_row(instance, s.start_time, result, values, rows)) {
    const TimeGrid grid(s.start_time, s.stop_time, s.step_size);
    double time = s.start_time;
    for (std::size_t k = 1; k <= grid.steps(); ++k) {
      // Grid points are computed from the start, not by adding steps, so rounding errors do not
      // pile up: from 0 to 1 with step 0.1, point 3 is 1 * 3 / 10. step_to then fits the step to
      // the time actually reached.
      double step = step_to(time, grid.point(k));
      if (s.set_inputs) s.set_inputs(instance, time);
      // set_inputs returns nothing, so a failed call inside it shows only through failed().
      if (instance.failed() || instance.do_step(time, step) > fmi2Warning) break;
      time = time + step;
      if (!read_row(instance, time, result, values, rows)) break;
    }
  }
  // Reached after a broken-off start or loop too, so the unit is released either way.
  finish_run(instance, result, context, s.instance_name, log_start);
  return result;
}

RunResult run_model_exchange(const FmuHost& host, const RunSettings& s) {
  check_run_settings(s);
  if (!host.model().has_model_exchange())
    throw FmuHostError(host.model().model_identifier() + " does not support Model Exchange");
  RunResult result;
  choose_outputs(host, s, result.output_names, result.output_refs);
  CallbackContext& context = s.context ? *s.context : host.context();
  const std::size_t log_start = context.log_size();
  FmuInstance instance(host, s.instance_name, fmi2ModelExchange, s.logging_on, &context);
  instance.keep_calls(s.keep_history);
  const Fmi2Functions& f = instance.fmi();
  fmi2Component c = instance.component();
  const std::size_t nx = host.model().number_of_continuous_states;
  const std::size_t ni = host.model().number_of_event_indicators;
  std::vector<double> x(nx), dx(nx), indicators(ni);
  // Zeroed, so no time event is pending until the first event iteration fills it in.
  fmi2EventInfo info{};

  // Event handling at the current time; leaves the instance in
  // Continuous-Time Mode with fresh states.
  auto handle_event = [&](bool enter_event_mode) {
    // After initialization the unit is already in Event Mode, so the first call passes false;
    // later calls come from Continuous-Time Mode and must enter it.
    if (enter_event_mode && instance.enter_event_mode() > fmi2Warning) return false;
    if (instance.event_iteration(info) > fmi2Warning || info.terminateSimulation) return false;
    if (instance.enter_continuous_time_mode() > fmi2Warning) return false;
    // An event may reset the states. Without reading them back, the next Euler step would continue
    // from the old values and overwrite the reset.
    if (nx > 0 && instance.record("fmi2GetContinuousStates", f.fmi2GetContinuousStates(c, x.data(), nx)) > fmi2Warning)
      return false;
    return true;
  };

  bool running = start_run(instance, s) && handle_event(false);
  double time = s.start_time;
  // Inputs are set before the first row is read, so that row already reflects them.
  if (running && s.set_inputs) s.set_inputs(instance, time);
  std::vector<double> values;
  RowRecorder rows(s, result.rows, result.row_count);
  running = running && !instance.failed() && read_row(instance, time, result, values, rows);
  const TimeGrid grid(s.start_time, s.stop_time, s.step_size);
  std::size_t n = running ? grid.steps() : 0;
  for (std::size_t k = 1; running && k <= n; ++k) {
    double target = grid.point(k);
    // Sub-steps: to the grid point, or first to a time event inside the step.
    while (running && time < target) {
      // With time 0, target 0.1 and an event at 0.04, the first pass stops at 0.04 and handles the
      // event, and the second goes on to 0.1.
      double next = target;
      bool time_event = false;
      if (info.nextEventTimeDefined && info.nextEventTime <= next) {
        // An event time already past must not turn time back; the sub-step then has zero width.
        next = std::max(info.nextEventTime, time);
        time_event = true;
      }
      if (nx > 0) {
        // Derivatives are fetched before the time is moved, because explicit Euler uses the slope
        // at the start of the sub-step: x = 1, slope -2 and width 0.1 give 0.8.
        if (instance.record("fmi2GetDerivatives", f.fmi2GetDerivatives(c, dx.data(), nx)) > fmi2Warning) {
          running = false;
          break;
        }
        for (std::size_t i = 0; i < nx; ++i) x[i] += (next - time) * dx[i];
      }
      if (instance.set_time(next) > fmi2Warning) {
        running = false;
        break;
      }
      time = next;
      // The new states belong to the new time, so they are set only after set_time and before the
      // step is declared complete.
      if (nx > 0 &&
          instance.record("fmi2SetContinuousStates", f.fmi2SetContinuousStates(c, x.data(), nx)) > fmi2Warning) {
        running = false;
        break;
      }
      if (ni > 0 &&
          instance.record("fmi2GetEventIndicators", f.fmi2GetEventIndicators(c, indicators.data(), ni)) > fmi2Warning) {
        running = false;
        break;
      }
      bool enter_event_mode = false, terminate_simulation = false;
      if (instance.completed_integrator_step(enter_event_mode, terminate_simulation) > fmi2Warning ||
          terminate_simulation) {
        running = false;
        break;
      }
      // The event is handled at the time just reached, and this also refreshes the next event time
      // for the following pass.
      if ((enter_event_mode || time_event) && !handle_event(true)) running = false;
      // A time event the unit keeps announcing at the current time would
      // never let time advance; step on to the grid point regardless.
      if (info.nextEventTimeDefined && info.nextEventTime <= time) info.nextEventTimeDefined = fmi2False;
    }
    if (!running) break;
    // Called after the unit has arrived at the grid point, so the row below shows the outputs
    // under the new inputs.
    if (s.set_inputs) s.set_inputs(instance, time);
    if (instance.failed() || !read_row(instance, time, result, values, rows)) break;
  }
  finish_run(instance, result, context, s.instance_name, log_start);
  return result;
}

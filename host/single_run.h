// Runs of one unit: Co-Simulation with fmi2DoStep, or Model Exchange with
// the host's explicit Euler steps, reading the outputs at every grid point.
#ifndef HOST_SINGLE_RUN_H
#define HOST_SINGLE_RUN_H

#include "fmi/fmi2_api.h"
#include "host/callbacks.h"
#include "host/host_error.h"
#include "host/instance.h"
#include "host/loading.h"
#include "host/time_grid.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a run does. The grid is that of TimeGrid: n steps from start to
// stop, point k at start + (stop - start) k / n.
// on_row and keep_history (RowStreaming) choose where the rows go.
struct RunSettings : RowStreaming {
  double start_time = 0.0;
  double stop_time = 1.0;
  double step_size = 0.1;
  bool tolerance_defined = false;
  double tolerance = 0.0;
  bool stop_time_defined = true;
  std::string instance_name = "instance";
  bool logging_on = false;
  // When non-empty: fmi2SetDebugLogging(loggingOn = true) with these names.
  std::vector<std::string> log_categories;
  // Set while Instantiated, so they become the start values of the
  // initialization (parameters and inputs alike).
  std::vector<std::pair<fmi2ValueReference, double>> start_values;
  // Read per step; empty means every variable with causality "output".
  std::vector<fmi2ValueReference> outputs;
  // Called at each grid point before the unit moves on from it, with that
  // time, to set inputs: in Co-Simulation before the fmi2DoStep that starts
  // there, in Model Exchange after fmi2SetTime, before the outputs are read.
  std::function<void(FmuInstance&, double)> set_inputs;
  CallbackContext* context = nullptr;  // the host's own when null
};

struct RunResult {
  std::vector<std::string> output_names;
  std::vector<fmi2ValueReference> output_refs;
  // One row per grid point reached: time, then the outputs in order (kept
  // with keep_history only).
  std::vector<std::vector<double>> rows;
  std::size_t row_count = 0;      // the grid points reached, kept or not
  std::vector<CallRecord> calls;  // kept with keep_history only
  fmi2Status worst_status = fmi2OK;
  std::string failed_call;  // empty when every call answered fmi2OK or fmi2Warning
  std::string error;        // what failed, with the unit's last error message if any
  bool ok() const { return failed_call.empty() && error.empty(); }
};

// The variables a run reads at every grid point, in the order of its rows:
// the settings' outputs, else every Real variable with causality "output".
// A reference the description does not name as a Real is shown as "#r<vr>#".
void choose_outputs(const FmuHost& host, const RunSettings& settings, std::vector<std::string>& names,
                    std::vector<fmi2ValueReference>& refs);

// Throws FmuHostError when start, stop and step make no grid (see
// TimeGrid). The runs check this themselves; callers may check before.
void check_run_settings(const RunSettings& settings);

// Instantiate, set up the experiment, set the start values, initialize,
// step with fmi2DoStep to the stop time reading the outputs after each step,
// terminate and free.
RunResult run_cosimulation(const FmuHost& host, const RunSettings& settings);

// The same in Model Exchange: event iteration after initialization, then per
// grid point fmi2SetTime, an explicit Euler step of the continuous states
// (if any), the outputs, fmi2CompletedIntegratorStep and event handling when
// the unit asks for it or a time event is due.
RunResult run_model_exchange(const FmuHost& host, const RunSettings& settings);

#endif

// Coupled runs: several units in Co-Simulation, connected name to name.
#ifndef HOST_COUPLED_RUN_H
#define HOST_COUPLED_RUN_H

#include "fmi/fmi2_api.h"
#include "host/callbacks.h"
#include "host/host_error.h"
#include "host/instance.h"
#include "host/loading.h"
#include "host/time_grid.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Several units in Co-Simulation, connected name to name: an output of one
// unit feeds every input of the same name in the other units. Only Real
// variables are coupled.
//
// Both real units feed their inputs straight through to their outputs, so
// the interface is an algebraic loop. At every communication point the host
// therefore sweeps the units in list order (Gauss-Seidel): set a unit's
// inputs from the latest values, read its outputs (the unit re-evaluates),
// go on with the next unit; the sweeps repeat until no connected value
// changes by more than coupling_tolerance * max(1, |value|) in one sweep,
// or max_iterations sweeps are spent. Then every input is given the latest
// values once more, so each unit steps from exactly the row the host
// records, and fmi2DoStep advances every unit over the same step.

// One coupled variable: the output that feeds it and the inputs it feeds.
struct CoupledEndpoint {
  std::size_t unit = 0;  // index into the unit list
  fmi2ValueReference value_reference = 0;
};

struct Connection {
  std::string name;
  CoupledEndpoint source;
  std::vector<CoupledEndpoint> destinations;
};

// A start value for one unit of the list (set while Instantiated).
struct CoupledStartValue {
  std::size_t unit = 0;
  fmi2ValueReference value_reference = 0;
  double value = 0.0;
};

// on_row and keep_history (RowStreaming) choose where the rows go; a row is
// the time, then the connected values in the order of the result's names.
struct CoupledSettings : RowStreaming {
  double start_time = 0.0;
  double stop_time = 1.0;
  double step_size = 0.1;
  // Passed to fmi2SetupExperiment of every unit.
  bool tolerance_defined = false;
  double tolerance = 0.0;
  bool stop_time_defined = true;
  // The exchange per communication point.
  double coupling_tolerance = 1e-10;
  int max_iterations = 50;
  // An input no other unit's output feeds is refused (FmuHostError) unless
  // this is set; then it keeps its start value and is listed in the result.
  bool allow_unconnected_inputs = false;
  // Default: each unit's model identifier, with "_2", "_3" ... on repeats.
  std::vector<std::string> instance_names;
  bool logging_on = false;
  std::vector<CoupledStartValue> start_values;
  // Called at each communication point once the exchange has converged and
  // every input holds the recorded row, before the units step on from it.
  std::function<void(const std::vector<FmuInstance*>&, double)> at_communication_point;
  CallbackContext* context = nullptr;  // every unit's instance reports here; each host's own when null
};

struct CoupledResult {
  std::vector<std::string> instance_names;  // one per unit, in list order
  std::vector<Connection> connections;      // sorted by name
  std::vector<std::string> names;           // the connection names, the columns after time
  // Inputs left at their start value, as "<instance>.<name>".
  std::vector<std::string> unconnected_inputs;
  // One row per communication point reached: time, then the connected
  // values in the order of `names` (kept with keep_history only).
  std::vector<std::vector<double>> rows;
  std::size_t row_count = 0;  // the communication points reached, kept or not
  // Per row: the sweeps spent and the largest change of the last sweep
  // (relative to max(1, |value|)); kept with keep_history only.
  std::vector<int> iterations;
  std::vector<double> largest_change;
  int most_iterations = 0;                     // the most sweeps any point took
  bool converged = true;                       // false when a communication point ran out of sweeps
  std::vector<std::vector<CallRecord>> calls;  // per unit, kept with keep_history only
  fmi2Status worst_status = fmi2OK;
  std::string failed_call;  // "<instance>: <function>" of the first refused call
  std::string error;
  bool ok() const { return converged && failed_call.empty() && error.empty(); }
};

// The instance names of a coupled run: `given` when not empty (one per unit,
// all different), else each unit's model identifier with "_2", "_3" ... on
// repeats.
std::vector<std::string> coupled_instance_names(const std::vector<const FmuHost*>& units,
                                                const std::vector<std::string>& given = {});

// The connections of a unit list, checked: throws FmuHostError when an
// input has more than one source or (unless allowed) none. Inputs without
// a source go to `unconnected` as "<instance>.<name>" when given.
std::vector<Connection> connect_by_name(const std::vector<const FmuHost*>& units,
                                        const std::vector<std::string>& instance_names, bool allow_unconnected_inputs,
                                        std::vector<std::string>* unconnected = nullptr);

// Instantiate every unit for Co-Simulation, set up the experiment, set the
// start values, initialize, then per communication point exchange the
// connected values to a consistent row, record it and step every unit;
// terminate and free. A failed call, or a point whose exchange does not
// converge, ends the run; the result says which and why.
CoupledResult run_coupled(const std::vector<const FmuHost*>& units, const CoupledSettings& settings);

#endif

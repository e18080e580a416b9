// The project's own FMI 2.0 host: loads a unit from an .fmu archive or an
// unpacked folder, supplies the callbacks (recording logger, counting
// allocator) and drives Model Exchange and Co-Simulation runs.
//
// The host sees nothing of the runtime: it reaches a unit only through the
// 44 exported FMI functions, as any other host would.
#ifndef HOST_FMU_HOST_H
#define HOST_FMU_HOST_H

#include "fmi/fmi2_api.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// A unit that cannot be loaded, a description that cannot be read, or an
// argument the host cannot use.
class FmuHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One message a unit sent through the logger callback.
struct LogEntry {
  std::string instance_name;  // "" when the unit passed a null name
  fmi2Status status = fmi2OK;
  std::string category;
  std::string message;  // fully formatted
};

const char* status_name(fmi2Status status);

// What the callbacks of one set of instances report to: a log and counts of
// the blocks allocated and freed through allocateMemory / freeMemory.
//
// allocateMemory and freeMemory carry no componentEnvironment, so each
// context owns a slot in a fixed table of callback functions; the slot's
// functions count into that context only. Two contexts therefore keep
// separate counts even when their units run side by side.
class CallbackContext {
 public:
  explicit CallbackContext(bool echo_to_stderr = false);
  ~CallbackContext();
  CallbackContext(const CallbackContext&) = delete;
  CallbackContext& operator=(const CallbackContext&) = delete;

  // The callback record whose componentEnvironment is this context.
  const fmi2CallbackFunctions* callbacks() const { return &functions_; }
  fmi2CallbackAllocateMemory allocate_function() const { return functions_.allocateMemory; }
  fmi2CallbackFreeMemory free_function() const { return functions_.freeMemory; }

  std::vector<LogEntry> log() const;
  std::size_t log_size() const;
  void clear_log();
  void set_echo(bool echo) { echo_.store(echo); }

  long blocks_allocated() const { return allocated_.load(); }
  long blocks_freed() const { return freed_.load(); }
  long blocks_live() const { return allocated_.load() - freed_.load(); }
  // Frees of pointers this context never handed out (or freed twice).
  long unknown_frees() const { return unknown_frees_.load(); }

  // Used by the callback functions.
  void record(LogEntry entry);
  void* allocate(std::size_t nobj, std::size_t size);
  void release(void* block);

  // Receives the messages of a unit that passes a null componentEnvironment
  // back to the logger (only custom callback records can cause that).
  static CallbackContext& orphan();

 private:
  int slot_;
  fmi2CallbackFunctions functions_;
  std::atomic<bool> echo_;
  std::atomic<long> allocated_{0};
  std::atomic<long> freed_{0};
  std::atomic<long> unknown_frees_{0};
  mutable std::mutex log_mutex_;
  std::vector<LogEntry> entries_;
  std::mutex blocks_mutex_;
  std::unordered_set<void*> live_blocks_;
};

// The logger callback: formats the message (any length) and records it in
// the CallbackContext given as componentEnvironment.
extern "C" void fmu_host_logger(fmi2ComponentEnvironment environment, fmi2String instance_name,
                                fmi2Status status, fmi2String category, fmi2String message, ...);

// Reads "%s" style messages into a string of any length.
std::string format_message(const char* format, va_list args);

// One variable of modelDescription.xml.
struct ScalarVariable {
  std::string name;
  fmi2ValueReference value_reference = 0;
  std::string type;  // "Real", "Integer", "Boolean", "String" or "Enumeration"
  std::string causality = "local";
  std::string variability = "continuous";
  std::string initial;
  std::string description;
  std::optional<double> start;  // numeric start, when given
  std::string start_text;       // start attribute as written
  bool has_start = false;
};

// What the host needs of modelDescription.xml.
struct ModelDescription {
  std::string fmi_version;
  std::string model_name;
  std::string guid;
  std::string model_exchange_identifier;  // empty when there is no ModelExchange element
  std::string cosimulation_identifier;    // empty when there is no CoSimulation element
  std::size_t number_of_event_indicators = 0;
  std::size_t number_of_continuous_states = 0;  // Unknowns under ModelStructure/Derivatives
  std::vector<std::string> log_categories;
  std::optional<double> default_start_time;
  std::optional<double> default_stop_time;
  std::optional<double> default_tolerance;
  std::optional<double> default_step_size;
  std::vector<ScalarVariable> variables;

  bool has_model_exchange() const { return !model_exchange_identifier.empty(); }
  bool has_cosimulation() const { return !cosimulation_identifier.empty(); }
  // The identifier of the library: both elements name the same one.
  const std::string& model_identifier() const {
    return cosimulation_identifier.empty() ? model_exchange_identifier : cosimulation_identifier;
  }
  const ScalarVariable* find(const std::string& name) const;
  std::vector<const ScalarVariable*> with_causality(const std::string& causality) const;
};

// Throws FmuHostError when the text is not a readable FMI 2.0 description.
ModelDescription parse_model_description(const std::string& xml_text);
ModelDescription read_model_description(const std::string& path);

// "file://" URI of an absolute path, every byte outside the unreserved set
// and "/" percent-encoded.
std::string file_uri_from_path(const std::string& absolute_path);

// All 44 functions of a loaded unit.
struct Fmi2Functions {
#define FMU_HOST_FUNCTION_POINTER(name) name##TYPE* name = nullptr;
  FMI2_FOR_EACH_FUNCTION(FMU_HOST_FUNCTION_POINTER)
#undef FMU_HOST_FUNCTION_POINTER
};

struct LoadOptions {
  // RTLD_GLOBAL instead of RTLD_LOCAL: the unit's exports join the global
  // symbol scope, as some hosts load them.
  bool global_symbols = false;
  // Echo every message recorded in the host's own callback context to stderr.
  bool echo_log = false;
};

// One loaded unit: its folder (the archive's private copy, or the folder
// given), its description and its library with the resolved functions.
// Unloading closes the library and removes the private copy.
class FmuHost {
 public:
  ~FmuHost();
  FmuHost(const FmuHost&) = delete;
  FmuHost& operator=(const FmuHost&) = delete;

  const ModelDescription& model() const { return model_; }
  const Fmi2Functions& fmi() const { return functions_; }
  const std::string& unit_dir() const { return unit_dir_; }
  const std::string& library_path() const { return library_path_; }
  const std::string& resources_dir() const { return resources_dir_; }
  std::string resource_uri() const { return file_uri_from_path(resources_dir_); }
  bool from_archive() const { return !temporary_dir_.empty(); }
  void* library_handle() const { return handle_; }
  // Messages and allocation counts of instances made without their own context.
  CallbackContext& context() const { return *context_; }

  // fmi2Instantiate with the unit's GUID and resource URI and the callbacks
  // of `context` (the host's own when null). Null when the unit refuses.
  fmi2Component instantiate(const std::string& instance_name, fmi2Type type, bool logging_on = false,
                            CallbackContext* context = nullptr) const;

 private:
  FmuHost() = default;
  friend std::unique_ptr<FmuHost> load_unit(const std::string& path, const LoadOptions& options);

  ModelDescription model_;
  Fmi2Functions functions_;
  std::string unit_dir_;
  std::string library_path_;
  std::string resources_dir_;
  std::string temporary_dir_;  // non-empty when unpacked from an archive
  void* handle_ = nullptr;
  std::unique_ptr<CallbackContext> context_;
};

// Loads a unit from an .fmu archive or from an unpacked folder (holding
// modelDescription.xml, binaries/linux64/<id>.so and resources/). Throws
// FmuHostError with a clear message on any failure.
std::unique_ptr<FmuHost> load_unit(const std::string& path, const LoadOptions& options = {});

// One FMI call the drivers made, and what it answered.
struct CallRecord {
  std::string function;
  fmi2Status status = fmi2OK;
};

// An instance owned by the host: freed when it goes out of scope. The
// methods record every call; a status worse than fmi2Warning marks the
// instance failed (the standard allows only reset or free after that).
class FmuInstance {
 public:
  // Throws FmuHostError when fmi2Instantiate returns null.
  FmuInstance(const FmuHost& host, const std::string& name, fmi2Type type, bool logging_on = false,
              CallbackContext* context = nullptr);
  ~FmuInstance();
  FmuInstance(const FmuInstance&) = delete;
  FmuInstance& operator=(const FmuInstance&) = delete;

  fmi2Component component() const { return component_; }
  const FmuHost& host() const { return host_; }
  const Fmi2Functions& fmi() const { return host_.fmi(); }
  fmi2Type type() const { return type_; }
  void free_instance();

  // Each returns the unit's status and records it.
  fmi2Status setup_experiment(bool tolerance_defined, double tolerance, double start_time, bool stop_time_defined,
                              double stop_time);
  fmi2Status enter_initialization_mode();
  fmi2Status exit_initialization_mode();
  fmi2Status set_real(const std::vector<fmi2ValueReference>& refs, const std::vector<double>& values);
  fmi2Status get_real(const std::vector<fmi2ValueReference>& refs, std::vector<double>& values);
  fmi2Status do_step(double communication_point, double step_size);
  fmi2Status set_time(double time);
  fmi2Status enter_event_mode();
  fmi2Status enter_continuous_time_mode();
  // Repeats fmi2NewDiscreteStates while the unit asks for it (at most
  // max_iterations passes); `info` keeps the last answer.
  fmi2Status event_iteration(fmi2EventInfo& info, int max_iterations = 100);
  fmi2Status completed_integrator_step(bool& enter_event_mode, bool& terminate_simulation);
  fmi2Status terminate();
  fmi2Status reset();

  // Records a call made directly through fmi(), for calls without a method here.
  fmi2Status record(const char* function, fmi2Status status);

  const std::vector<CallRecord>& calls() const { return calls_; }
  std::vector<CallRecord> take_calls() { return std::move(calls_); }
  // The first call that answered worse than fmi2Warning, or empty.
  const std::string& failed_call() const { return failed_call_; }
  bool failed() const { return !failed_call_.empty(); }
  fmi2Status worst_status() const { return worst_; }

 private:
  const FmuHost& host_;
  fmi2Type type_;
  fmi2Component component_ = nullptr;
  std::vector<CallRecord> calls_;
  std::string failed_call_;
  fmi2Status worst_ = fmi2OK;
};

// What a run does. The grid is start_time + k * step_size, the last point
// being stop_time exactly as far as the unit's own time arithmetic allows.
struct RunSettings {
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
  // One row per grid point reached: time, then the outputs in order.
  std::vector<std::vector<double>> rows;
  std::vector<CallRecord> calls;
  fmi2Status worst_status = fmi2OK;
  std::string failed_call;  // empty when every call answered fmi2OK or fmi2Warning
  std::string error;        // what failed, with the unit's last error message if any
  bool ok() const { return failed_call.empty() && error.empty(); }
};

// Throws FmuHostError when start, stop and step make no grid: not finite,
// stop before start, a step that is not positive or too small to move the
// time. The runs check this themselves; callers may check before.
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

// ---- Coupled runs ------------------------------------------------------------
//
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

struct CoupledSettings {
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
  // values in the order of `names`.
  std::vector<std::vector<double>> rows;
  // Per row: the sweeps spent and the largest change of the last sweep
  // (relative to max(1, |value|)).
  std::vector<int> iterations;
  std::vector<double> largest_change;
  bool converged = true;  // false when a communication point ran out of sweeps
  std::vector<std::vector<CallRecord>> calls;  // per unit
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
                                        const std::vector<std::string>& instance_names,
                                        bool allow_unconnected_inputs,
                                        std::vector<std::string>* unconnected = nullptr);

// Instantiate every unit for Co-Simulation, set up the experiment, set the
// start values, initialize, then per communication point exchange the
// connected values to a consistent row, record it and step every unit;
// terminate and free. A failed call, or a point whose exchange does not
// converge, ends the run; the result says which and why.
CoupledResult run_coupled(const std::vector<const FmuHost*>& units, const CoupledSettings& settings);

#endif

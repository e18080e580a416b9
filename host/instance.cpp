/*
 * Drives one instance of a loaded unit through the unit's function table and keeps account of how
 * the calls went. The constructor gets the component from the FmuHost; the stepping methods pass
 * it to the matching FMI function and hand the answer to record(), which all status queries rest
 * on. The stepping methods check neither the FMI call order nor a freed component, so callers
 * must. The FmuHost is held by reference and must outlive the instance.
 */
#include "host/instance.h"

#include "host/host_error.h"

FmuInstance::FmuInstance(const FmuHost& host, const std::string& name, fmi2Type type, bool logging_on,
                         CallbackContext* context)
    : host_(host), type_(type) {
  const CallbackContext& log = context ? *context : host.context();
  // Taken before the call, so that only a message added during it is quoted as the reason, not an
  // older one in a shared context.
  const std::size_t log_start = log.log_size();
  component_ = host.instantiate(name, type, logging_on, context);
  calls_.push_back({"fmi2Instantiate", component_ ? fmi2OK : fmi2Error});
  if (component_ == nullptr) {
    // The unit's refusal is the last message it sent during the call; a
    // master reports it.
    std::vector<LogEntry> entries = log.log();
    std::string reason = entries.size() > log_start ? ": " + entries.back().message : "";
    throw FmuHostError("fmi2Instantiate of " + host.model().model_identifier() + " returned null" + reason);
  }
}

FmuInstance::~FmuInstance() { free_instance(); }

void FmuInstance::free_instance() {
  if (component_ == nullptr) return;
  fmi().fmi2FreeInstance(component_);
  // Cleared so that the destructor does nothing after an explicit free.
  component_ = nullptr;
  if (keep_calls_) calls_.push_back({"fmi2FreeInstance", fmi2OK});
}

fmi2Status FmuInstance::record(const char* function, fmi2Status status) {
  if (keep_calls_) calls_.push_back({function, status});
  // Relies on fmi2Status rising from OK through Warning and Discard to Error. After Warning,
  // Discard, Error, worst_ is fmi2Error while failed_call_ still names the call that answered
  // Discard.
  if (status > worst_) worst_ = status;
  if (status > fmi2Warning && failed_call_.empty()) failed_call_ = function;
  return status;
}

fmi2Status FmuInstance::setup_experiment(bool tolerance_defined, double tolerance, double start_time,
                                         bool stop_time_defined, double stop_time) {
  return record("fmi2SetupExperiment", fmi().fmi2SetupExperiment(component_, tolerance_defined, tolerance, start_time,
                                                                 stop_time_defined, stop_time));
}

fmi2Status FmuInstance::enter_initialization_mode() {
  return record("fmi2EnterInitializationMode", fmi().fmi2EnterInitializationMode(component_));
}

fmi2Status FmuInstance::exit_initialization_mode() {
  return record("fmi2ExitInitializationMode", fmi().fmi2ExitInitializationMode(component_));
}

fmi2Status FmuInstance::set_real(const std::vector<fmi2ValueReference>& refs, const std::vector<double>& values) {
  // The C function gets one count for both arrays, so a shorter values vector would be read past
  // its end.
  if (refs.size() != values.size()) throw FmuHostError("set_real: as many values as references are needed");
  return record("fmi2SetReal", fmi().fmi2SetReal(component_, refs.data(), refs.size(), values.data()));
}

fmi2Status FmuInstance::get_real(const std::vector<fmi2ValueReference>& refs, std::vector<double>& values) {
  values.assign(refs.size(), 0.0);
  return record("fmi2GetReal", fmi().fmi2GetReal(component_, refs.data(), refs.size(), values.data()));
}

fmi2Status FmuInstance::do_step(double communication_point, double step_size) {
  // fmi2True promises the unit that its state will not be set back to before this communication
  // point.
  return record("fmi2DoStep", fmi().fmi2DoStep(component_, communication_point, step_size, fmi2True));
}

fmi2Status FmuInstance::set_time(double time) { return record("fmi2SetTime", fmi().fmi2SetTime(component_, time)); }

fmi2Status FmuInstance::enter_event_mode() {
  return record("fmi2EnterEventMode", fmi().fmi2EnterEventMode(component_));
}

fmi2Status FmuInstance::enter_continuous_time_mode() {
  return record("fmi2EnterContinuousTimeMode", fmi().fmi2EnterContinuousTimeMode(component_));
}

fmi2Status FmuInstance::event_iteration(fmi2EventInfo& info, int max_iterations) {
  info = fmi2EventInfo{};
  // Starts true to force a first pass. With max_iterations 2, a unit still asking after two calls
  // meets pass == 2, and the limit is recorded as a failed call.
  info.newDiscreteStatesNeeded = fmi2True;
  fmi2Status status = fmi2OK;
  for (int pass = 0; info.newDiscreteStatesNeeded && !info.terminateSimulation; ++pass) {
    if (pass == max_iterations) return record("event iteration limit", fmi2Error);
    info.newDiscreteStatesNeeded = fmi2False;
    status = record("fmi2NewDiscreteStates", fmi().fmi2NewDiscreteStates(component_, &info));
    if (status > fmi2Warning) return status;
  }
  return status;
}

fmi2Status FmuInstance::completed_integrator_step(bool& enter_event_mode, bool& terminate_simulation) {
  fmi2Boolean enter = fmi2False, terminate = fmi2False;
  fmi2Status status = record("fmi2CompletedIntegratorStep",
                             fmi().fmi2CompletedIntegratorStep(component_, fmi2True, &enter, &terminate));
  enter_event_mode = enter != fmi2False;
  terminate_simulation = terminate != fmi2False;
  return status;
}

fmi2Status FmuInstance::terminate() { return record("fmi2Terminate", fmi().fmi2Terminate(component_)); }

// Leaves worst_ and failed_call_ alone, so failed() stays true after a failed instance is reset.
fmi2Status FmuInstance::reset() { return record("fmi2Reset", fmi().fmi2Reset(component_)); }

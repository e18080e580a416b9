// An instance owned by the host, each of whose calls is recorded.
#ifndef HOST_INSTANCE_H
#define HOST_INSTANCE_H

#include "fmi/fmi2_api.h"
#include "host/callbacks.h"
#include "host/host_error.h"
#include "host/loading.h"

#include <string>
#include <utility>
#include <vector>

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

  // Whether calls() keeps every call (the default). A long run turns this
  // off so that its memory does not grow with the steps; the status, the
  // worst status and the failed call are kept either way.
  void keep_calls(bool keep) { keep_calls_ = keep; }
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
  bool keep_calls_ = true;
  std::string failed_call_;
  fmi2Status worst_ = fmi2OK;
};

#endif

// A coupled pair of the two units driven through the FMI calls by hand, one
// communication step at a time, so that tests and benchmarks can run many
// pairs side by side and move a pair from one thread to another between
// steps. Each instance reports to its own callback context, so allocation
// counts balance per instance.
#ifndef TESTS_SUPPORT_COUPLED_PAIR_H
#define TESTS_SUPPORT_COUPLED_PAIR_H

#include "host/fmu_host.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace coupled_pair {

// The real variables of a unit (causality other than parameter), by value
// reference.
inline std::vector<fmi2ValueReference> real_variables(const FmuHost& host) {
  std::vector<fmi2ValueReference> refs;
  for (const ScalarVariable& v : host.model().variables)
    if (v.type == "Real" && v.causality != "parameter" && v.causality != "calculatedParameter")
      refs.push_back(v.value_reference);
  return refs;
}

inline fmi2ValueReference reference_of(const FmuHost& host, const char* name) {
  const ScalarVariable* v = host.model().find(name);
  if (v == nullptr) throw FmuHostError(std::string("no variable ") + name + " in " + host.model().model_identifier());
  return v->value_reference;
}

// What one unit of the pair needs: its functions, its references and its
// instance with the instance's own callbacks.
struct Side {
  const FmuHost* host = nullptr;
  std::unique_ptr<CallbackContext> context;
  fmi2Component component = nullptr;
  fmi2ValueReference in_re = 0, in_im = 0, out_re = 0, out_im = 0;
  std::vector<fmi2ValueReference> recorded;
  std::vector<double> values;
};

// Brackwell (low) takes the voltage v from Quenmoor (medium); Quenmoor takes
// the current i from Brackwell. Each step exchanges once, with both inputs
// moved a little by a seed-dependent wave so that every step evaluates anew
// and different seeds follow different paths.
class CoupledPair {
 public:
  CoupledPair(const FmuHost& low, const FmuHost& medium, int seed, bool record = true, bool logging_on = false)
      : seed_(seed), record_(record), logging_on_(logging_on) {
    low_.host = &low;
    medium_.host = &medium;
    low_.in_re = reference_of(low, "v_re");
    low_.in_im = reference_of(low, "v_im");
    low_.out_re = reference_of(low, "i_re");
    low_.out_im = reference_of(low, "i_im");
    medium_.in_re = reference_of(medium, "i_re");
    medium_.in_im = reference_of(medium, "i_im");
    medium_.out_re = reference_of(medium, "v_re");
    medium_.out_im = reference_of(medium, "v_im");
    for (Side* side : {&low_, &medium_}) {
      side->recorded = real_variables(*side->host);
      side->values.resize(side->recorded.size());
    }
  }
  CoupledPair(const CoupledPair&) = delete;
  CoupledPair& operator=(const CoupledPair&) = delete;
  ~CoupledPair() { finish(); }

  // Instantiates both units (names carry the seed), sets up and initializes.
  bool start(double step_size = 1e-3) {
    step_size_ = step_size;
    for (Side* side : {&low_, &medium_}) {
      side->context = std::make_unique<CallbackContext>();
      std::string name = side->host->model().model_identifier() + "_" + std::to_string(seed_);
      side->component = side->host->instantiate(name, fmi2CoSimulation, logging_on_, side->context.get());
      if (side->component == nullptr) return fail(name + ": fmi2Instantiate returned null");
      const Fmi2Functions& f = side->host->fmi();
      if (f.fmi2SetupExperiment(side->component, fmi2False, 0.0, 0.0, fmi2False, 0.0) > fmi2Warning ||
          f.fmi2EnterInitializationMode(side->component) > fmi2Warning ||
          f.fmi2ExitInitializationMode(side->component) > fmi2Warning)
        return fail(name + ": initialization failed");
    }
    return get(medium_, &v_re_, &v_im_);
  }

  // One communication step from the current time.
  bool step() {
    const double k = static_cast<double>(steps_);
    const double wave_v = 1.0 + 0.02 * std::sin(0.05 * k + seed_);
    const double wave_i = 1.0 + 0.02 * std::cos(0.03 * k + 0.5 * seed_);
    double i_re = 0.0, i_im = 0.0;
    if (!set(low_, v_re_ * wave_v, v_im_ * wave_v) || !get(low_, &i_re, &i_im) ||
        !set(medium_, i_re * wave_i, i_im * wave_i) || !get(medium_, &v_re_, &v_im_))
      return false;
    for (Side* side : {&low_, &medium_}) {
      if (side->host->fmi().fmi2DoStep(side->component, time_, step_size_, fmi2True) > fmi2Warning)
        return fail(side->host->model().model_identifier() + ": fmi2DoStep failed at step " + std::to_string(steps_));
      if (record_) {
        if (side->host->fmi().fmi2GetReal(side->component, side->recorded.data(), side->recorded.size(),
                                          side->values.data()) > fmi2Warning)
          return fail(side->host->model().model_identifier() + ": fmi2GetReal failed");
        trace_.insert(trace_.end(), side->values.begin(), side->values.end());
      }
    }
    time_ += step_size_;
    ++steps_;
    return true;
  }

  // Terminates and frees both instances (once).
  void finish() {
    for (Side* side : {&low_, &medium_}) {
      if (side->component == nullptr) continue;
      side->host->fmi().fmi2Terminate(side->component);
      side->host->fmi().fmi2FreeInstance(side->component);
      side->component = nullptr;
    }
  }

  // Every real variable of both units after each step, in order.
  const std::vector<double>& trace() const { return trace_; }
  const std::string& error() const { return error_; }
  long steps() const { return steps_; }
  const CallbackContext& low_context() const { return *low_.context; }
  const CallbackContext& medium_context() const { return *medium_.context; }

 private:
  bool fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return false;
  }
  bool set(Side& side, double re, double im) {
    const fmi2ValueReference refs[2] = {side.in_re, side.in_im};
    const double values[2] = {re, im};
    if (side.host->fmi().fmi2SetReal(side.component, refs, 2, values) > fmi2Warning)
      return fail(side.host->model().model_identifier() + ": fmi2SetReal failed");
    return true;
  }
  bool get(Side& side, double* re, double* im) {
    const fmi2ValueReference refs[2] = {side.out_re, side.out_im};
    double values[2] = {0.0, 0.0};
    if (side.host->fmi().fmi2GetReal(side.component, refs, 2, values) > fmi2Warning)
      return fail(side.host->model().model_identifier() + ": fmi2GetReal failed");
    *re = values[0];
    *im = values[1];
    return true;
  }

  int seed_;
  bool record_;
  bool logging_on_;
  double step_size_ = 1e-3;
  double time_ = 0.0;
  long steps_ = 0;
  double v_re_ = 0.0, v_im_ = 0.0;
  Side low_, medium_;
  std::vector<double> trace_;
  std::string error_;
};

}  // namespace coupled_pair

#endif

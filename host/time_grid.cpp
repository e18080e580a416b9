#include "host/time_grid.h"

#include "host/host_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

TimeGrid::TimeGrid(double start_time, double stop_time, double step_size)
    : start_(start_time), stop_(stop_time), steps_(0) {
  if (!std::isfinite(start_time) || !std::isfinite(stop_time) || !std::isfinite(step_size) ||
      !std::isfinite(stop_time - start_time))
    throw FmuHostError("start, stop and step must be finite numbers");
  if (stop_time < start_time) throw FmuHostError("the stop time lies before the start time");
  if (!(step_size > 0.0)) throw FmuHostError("the step size must be positive");
  // The step count must fit the grid arithmetic (and a size_t), and every
  // step must move the time, at the start as at the stop.
  double span = stop_time - start_time;
  if (span / step_size >= 9007199254740992.0 || !(start_time + step_size > start_time) ||
      !(stop_time - step_size < stop_time))
    throw FmuHostError("the step size is too small for the time span");
  double steps = span / step_size;
  double nearest = std::round(steps);
  steps_ = std::fabs(steps - nearest) <= 1e-9 * std::max(1.0, nearest) ? static_cast<std::size_t>(nearest)
                                                                       : static_cast<std::size_t>(std::ceil(steps));
  // Steps evened out over the span may be shorter than the one asked for;
  // they must still move the time.
  if (steps_ > 0) {
    double even_step = span / static_cast<double>(steps_);
    if (!(start_time + even_step > start_time) || !(stop_time - even_step < stop_time))
      throw FmuHostError("the step size is too small for the time span");
  }
}

double TimeGrid::point(std::size_t k) const {
  if (k >= steps_) return k == 0 ? start_ : stop_;
  return start_ + (stop_ - start_) * static_cast<double>(k) / static_cast<double>(steps_);
}

double step_to(double time, double target) {
  double step = target - time;
  // The rounded difference can miss the target by an ulp either way.
  while (time + step < target) step = std::nextafter(step, HUGE_VAL);
  while (step > 0.0 && time + step > target) step = std::nextafter(step, 0.0);
  return step < 0.0 ? 0.0 : step;
}

bool RowRecorder::record(double time, const std::vector<double>& values, std::string& error) {
  row_.clear();
  row_.push_back(time);
  row_.insert(row_.end(), values.begin(), values.end());
  ++count_;
  if (streaming_.keep_history) rows_.push_back(row_);
  if (streaming_.on_row && !streaming_.on_row(row_)) {
    char text[96];
    std::snprintf(text, sizeof text, "the run was stopped at time %.17g: its rows could not be taken", time);
    error = text;
    return false;
  }
  return true;
}

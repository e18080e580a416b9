// The communication points of a run and where its rows go, shared by
// single and coupled runs.
#ifndef HOST_TIME_GRID_H
#define HOST_TIME_GRID_H

#include "host/host_error.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// n steps from start to stop, no longer than the step size asked for (a last
// partial step counts, one that only rounding leaves over does not); point k
// is start + (stop - start) k / n, so that [0, 1] in 10 steps has 0.6 at
// k = 6, and point n is the stop time itself.
class TimeGrid {
 public:
  // Throws FmuHostError when start, stop and step make no grid: not finite,
  // stop before start, a step that is not positive or too small to move the
  // time.
  TimeGrid(double start_time, double stop_time, double step_size);

  std::size_t steps() const { return steps_; }
  double point(std::size_t k) const;

 private:
  double start_;
  double stop_;
  std::size_t steps_;
};

// The step size to hand to fmi2DoStep at `time` so that the unit, which
// computes the end of the step as time + step, reaches `target` exactly as
// far as the arithmetic allows, and never passes it (a unit refuses a step
// beyond its stop time).
double step_to(double time, double target);

// Where a run's rows go, for single and coupled runs alike.
struct RowStreaming {
  // Called with each row (time, then the run's columns) as soon as its
  // grid point is done. Returning false stops the run there (as when the
  // rows can no longer be written); the result's error says so.
  std::function<bool(const std::vector<double>&)> on_row;
  // Keep every row, and every call and per-row count, in the result. A run
  // that takes its rows through on_row turns this off: its memory then
  // stays the same however many steps it takes.
  bool keep_history = true;
};

// Records the rows of one run as its RowStreaming says: into `rows` when
// kept, through on_row, and counted in `count`.
class RowRecorder {
 public:
  RowRecorder(const RowStreaming& streaming, std::vector<std::vector<double>>& rows, std::size_t& count)
      : streaming_(streaming), rows_(rows), count_(count) {}
  // False (with `error` set) when on_row stopped the run.
  bool record(double time, const std::vector<double>& values, std::string& error);

 private:
  const RowStreaming& streaming_;
  std::vector<std::vector<double>>& rows_;
  std::size_t& count_;
  std::vector<double> row_;  // reused, so a row that is not kept allocates nothing
};

#endif

// parallel_bench: throughput of coupled pairs of the two units stepped on
// several threads at once, each thread with a pair of its own, as a parallel
// co-simulation master or a parameter study runs them.
//
//   parallel_bench <Brackwell unit> <Quenmoor unit> [--min-time seconds]
//
// For 1, 2, 4, 8 and as many threads as the machine has, every thread
// instantiates and initializes its pair, then all step together for at
// least --min-time seconds (default 1); the figure is the pairs·steps per
// second of all threads together, the best of three such runs (a shared
// machine slows single runs down at random), and the speedup over one
// thread.
#include "host/fmu_host.h"
#include "tests/support/coupled_pair.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using coupled_pair::CoupledPair;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "parallel_bench: %s\n", what.c_str());
  std::exit(1);
}

// Distinct (physical id, core id) pairs of /proc/cpuinfo; 0 when unknown.
unsigned physical_cores() {
  std::ifstream in("/proc/cpuinfo");
  std::set<std::pair<std::string, std::string>> cores;
  std::string line, physical = "0";
  while (std::getline(in, line)) {
    auto value = [&] { return line.substr(line.find(':') + 1); };
    if (line.rfind("physical id", 0) == 0) physical = value();
    if (line.rfind("core id", 0) == 0) cores.insert({physical, value()});
  }
  return static_cast<unsigned>(cores.size());
}

// Pairs·steps per second of `threads` threads each stepping its own pair.
double pair_steps_per_second(const FmuHost& low, const FmuHost& medium, unsigned threads, double min_time) {
  std::atomic<unsigned> ready{0};
  std::atomic<bool> go{false}, stop{false};
  std::vector<long> steps(threads, 0);
  std::vector<std::string> errors(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      CoupledPair pair(low, medium, static_cast<int>(t), /*record=*/false);
      bool ok = pair.start();
      for (int k = 0; ok && k < 16; ++k) ok = pair.step();  // warm up
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      long n = 0;
      while (ok && !stop.load()) {
        ok = pair.step();
        ++n;
      }
      steps[t] = n;
      if (!ok) errors[t] = pair.error();
    });
  while (ready.load() < threads) std::this_thread::yield();
  Clock::time_point start = Clock::now();
  go.store(true);
  std::this_thread::sleep_for(std::chrono::duration<double>(min_time));
  stop.store(true);
  for (std::thread& w : workers) w.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (const std::string& e : errors)
    if (!e.empty()) fail(e);
  long total = 0;
  for (long n : steps) total += n;
  return static_cast<double>(total) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  double min_time = 1.0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--min-time") == 0 && i + 1 < argc) {
      min_time = std::strtod(argv[++i], nullptr);
    } else if (argv[i][0] == '-') {
      paths.clear();
      break;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2 || !(min_time > 0.0)) {
    std::fprintf(stderr, "usage: parallel_bench <Brackwell unit> <Quenmoor unit> [--min-time seconds]\n");
    return 2;
  }
  std::unique_ptr<FmuHost> low, medium;
  try {
    low = load_unit(paths[0]);
    medium = load_unit(paths[1]);
  } catch (const FmuHostError& e) {
    fail(e.what());
  }

  const unsigned logical = std::max(1u, std::thread::hardware_concurrency());
  const unsigned physical = physical_cores();
  std::vector<unsigned> counts = {1, 2, 4, 8, logical};
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());

  std::printf("parallel_bench: %u logical CPUs, %u physical cores; each figure the best of three runs of %.2g s\n",
              logical, physical, min_time);
  std::printf("%8s %18s %9s %11s\n", "threads", "pairs*steps/s", "speedup", "per thread");
  double single = 0.0;
  try {
    for (unsigned threads : counts) {
      double rate = 0.0;
      for (int run = 0; run < 3; ++run) rate = std::max(rate, pair_steps_per_second(*low, *medium, threads, min_time));
      if (threads == 1) single = rate;
      double speedup = rate / single;
      std::printf("%8u %18.1f %9.2f %11.2f\n", threads, rate, speedup, speedup / threads);
      std::fflush(stdout);
    }
  } catch (const FmuHostError& e) {
    fail(e.what());
  }
  return 0;
}

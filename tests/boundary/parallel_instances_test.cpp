// Many instances of both units on many threads at once, as parallel masters
// and parameter studies drive them: results equal to the bit those of the
// same instances run one after another, host allocations balanced per
// instance, instances handed between threads, instantiation and release
// racing with stepping, and once-only warnings that stay once per library.
#include "support/coupled_pair.h"
#include "support/fmu_test_support.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace fmu_test;
using coupled_pair::CoupledPair;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;
constexpr int kSteps = 200;

// What one pair's life left behind.
struct PairOutcome {
  std::vector<double> trace;
  std::string error;
  bool balanced = false;  // every block each instance took from its host was given back
};

bool balanced(const CallbackContext& context) {
  return context.blocks_allocated() > 0 && context.blocks_live() == 0 && context.unknown_frees() == 0;
}

PairOutcome outcome_of(CoupledPair& pair) {
  pair.finish();
  PairOutcome out;
  out.trace = pair.trace();
  out.error = pair.error();
  out.balanced = balanced(pair.low_context()) && balanced(pair.medium_context());
  return out;
}

PairOutcome run_pair(const FmuHost& low, const FmuHost& medium, int seed) {
  CoupledPair pair(low, medium, seed);
  bool ok = pair.start();
  for (int k = 0; ok && k < kSteps; ++k) ok = pair.step();
  return outcome_of(pair);
}

// "" when the outcome matches the reference bit for bit, else what differs.
std::string compare(const PairOutcome& got, const PairOutcome& reference, int seed) {
  std::string where = "seed " + std::to_string(seed) + ": ";
  if (!got.error.empty()) return where + got.error;
  if (!got.balanced) return where + "host allocations do not balance";
  if (got.trace.size() != reference.trace.size())
    return where + std::to_string(got.trace.size()) + " values instead of " + std::to_string(reference.trace.size());
  for (std::size_t i = 0; i < got.trace.size(); ++i)
    if (std::memcmp(&got.trace[i], &reference.trace[i], sizeof(double)) != 0)
      return where + "value " + std::to_string(i) + " differs";
  return "";
}

class ParallelInstances : public testing::Test {
 protected:
  void SetUp() override {
    low_ = load_brackwell();
    medium_ = load_quenmoor();
  }

  // The same pairs run one after another on this thread.
  std::vector<PairOutcome> sequential(int seeds) {
    std::vector<PairOutcome> reference;
    for (int seed = 0; seed < seeds; ++seed) {
      reference.push_back(run_pair(*low_, *medium_, seed));
      EXPECT_EQ(reference.back().error, "") << "seed " << seed;
      EXPECT_TRUE(reference.back().balanced) << "seed " << seed;
    }
    return reference;
  }

  // Thread t runs the seeds t * kRounds ... t * kRounds + kRounds - 1, each
  // a whole life; returns the mismatches.
  std::vector<std::string> stepping_threads(int threads, const std::vector<PairOutcome>& reference,
                                            std::atomic<int>* running = nullptr) {
    std::vector<std::vector<std::string>> failures(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) {
          int seed = t * kRounds + r;
          std::string mismatch = compare(run_pair(*low_, *medium_, seed), reference[seed], seed);
          if (!mismatch.empty()) failures[t].push_back(mismatch);
        }
        if (running) running->fetch_sub(1);
      });
    for (std::thread& w : workers) w.join();
    std::vector<std::string> all;
    for (auto& f : failures) all.insert(all.end(), f.begin(), f.end());
    return all;
  }

  std::unique_ptr<FmuHost> low_, medium_;
};

TEST_F(ParallelInstances, EightThreadsMatchOneThreadToTheBit) {
  std::vector<PairOutcome> reference = sequential(kThreads * kRounds);
  ASSERT_FALSE(HasFailure());
  std::vector<std::string> failures = stepping_threads(kThreads, reference);
  EXPECT_TRUE(failures.empty()) << failures.size() << " mismatches, first: " << failures.front();
}

// Half the threads instantiate and free instances of both units as fast as
// they can (some initialized, stepped once and reset first) while the other
// half step their pairs.
TEST_F(ParallelInstances, InstantiateAndFreeRaceWithStepping) {
  const int steppers = kThreads / 2, churners = kThreads / 2;
  std::vector<PairOutcome> reference = sequential(steppers * kRounds);
  ASSERT_FALSE(HasFailure());

  std::atomic<int> running{steppers};
  std::atomic<long> lives{0};
  std::vector<std::string> churn_failures[kThreads];
  std::vector<std::thread> churn;
  for (int c = 0; c < churners; ++c)
    churn.emplace_back([&, c] {
      for (long n = 0; running.load() > 0; ++n) {
        for (const FmuHost* host : {low_.get(), medium_.get()}) {
          CallbackContext context;
          const Fmi2Functions& f = host->fmi();
          fmi2Component comp = host->instantiate("churn", fmi2CoSimulation, false, &context);
          if (comp == nullptr) {
            churn_failures[c].push_back(host->model().model_identifier() + ": fmi2Instantiate returned null");
            continue;
          }
          if (n % 2 == 1) {
            bool ok = f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0) == fmi2OK &&
                      f.fmi2EnterInitializationMode(comp) == fmi2OK && f.fmi2ExitInitializationMode(comp) == fmi2OK &&
                      f.fmi2DoStep(comp, 0.0, 1e-3, fmi2True) == fmi2OK && f.fmi2Reset(comp) == fmi2OK;
            if (!ok) churn_failures[c].push_back(host->model().model_identifier() + ": a churn call failed");
          }
          f.fmi2FreeInstance(comp);
          if (!balanced(context))
            churn_failures[c].push_back(host->model().model_identifier() + ": host allocations do not balance");
          lives.fetch_add(1);
        }
      }
    });
  std::vector<std::string> failures = stepping_threads(steppers, reference, &running);
  for (std::thread& t : churn) t.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " mismatches, first: " << failures.front();
  for (int c = 0; c < churners; ++c)
    EXPECT_TRUE(churn_failures[c].empty()) << churn_failures[c].size() << " failures, first: " << churn_failures[c][0];
  EXPECT_GT(lives.load(), 0);
}

// A simple reusable barrier for the hand-over below.
class Barrier {
 public:
  explicit Barrier(int parties) : parties_(parties) {}
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    long generation = generation_;
    if (++waiting_ == parties_) {
      waiting_ = 0;
      ++generation_;
      changed_.notify_all();
    } else {
      changed_.wait(lock, [&] { return generation != generation_; });
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int parties_;
  int waiting_ = 0;
  long generation_ = 0;
};

// Pairs made on this thread are stepped by a different worker thread at
// every step and freed by yet another; the host serialises the calls of
// each pair, as the standard asks.
TEST_F(ParallelInstances, InstancesHandedBetweenThreadsMatch) {
  const int pairs = kThreads, workers = kThreads / 2;
  std::vector<PairOutcome> reference = sequential(pairs);
  ASSERT_FALSE(HasFailure());

  std::vector<std::unique_ptr<CoupledPair>> running;
  for (int seed = 0; seed < pairs; ++seed) {
    running.push_back(std::make_unique<CoupledPair>(*low_, *medium_, seed));
    ASSERT_TRUE(running.back()->start()) << running.back()->error();
  }
  Barrier barrier(workers);
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      for (int k = 0; k < kSteps; ++k) {
        // Worker w takes two pairs at step k, a different two at each step.
        for (int j = 0; j < pairs / workers; ++j) running[(2 * w + j + k) % pairs]->step();
        barrier.wait();
      }
      for (int j = 0; j < pairs / workers; ++j) running[(2 * w + j + 1) % pairs]->finish();
    });
  for (std::thread& t : threads) t.join();
  for (int seed = 0; seed < pairs; ++seed) {
    std::string mismatch = compare(outcome_of(*running[seed]), reference[seed], seed);
    EXPECT_EQ(mismatch, "");
  }
}

// An input far enough off to exceed some of a unit's limits.
struct LimitCase {
  const char* archive;
  const char* input_re;
  double value;
};
const LimitCase kLimitCases[] = {{kBrackwellArchive, "v_re", 120.0}, {kQuenmoorArchive, "i_re", -2000.0}};

// Counts the limit warnings in a log, by message.
std::map<std::string, int> limit_warnings(const CallbackContext& context, const std::string& instance_name) {
  std::map<std::string, int> warnings;
  for (const LogEntry& e : context.log())
    if (e.status == fmi2Warning && e.category == "logStatusWarning") {
      EXPECT_EQ(e.instance_name, instance_name) << e;
      ++warnings[e.message];
    }
  return warnings;
}

// Every limit warning of a model is issued once per loaded library, however
// many instances on however many threads exceed the limit at once. A fresh
// copy of each unit (from its archive) starts with every warning unissued.
TEST(OnceOnlyWarnings, AppearOncePerLibraryAcrossThreads) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.archive);
    std::unique_ptr<FmuHost> host = load_unit(c.archive);
    const Fmi2Functions& f = host->fmi();
    fmi2ValueReference input = value_reference(*host, c.input_re);
    std::vector<std::unique_ptr<CallbackContext>> contexts;
    for (int t = 0; t < kThreads; ++t) contexts.push_back(std::make_unique<CallbackContext>());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        fmi2Component comp = host->instantiate("limits", fmi2CoSimulation, true, contexts[t].get());
        if (comp == nullptr) return;
        f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0);
        f.fmi2EnterInitializationMode(comp);
        f.fmi2ExitInitializationMode(comp);
        double time = 0.0;
        for (int k = 0; k < 20; ++k, time += 1e-3) {
          double value = c.value * (1.0 + 0.01 * k);
          f.fmi2SetReal(comp, &input, 1, &value);
          f.fmi2DoStep(comp, time, 1e-3, fmi2True);
        }
        f.fmi2FreeInstance(comp);
      });
    for (std::thread& t : threads) t.join();
    std::map<std::string, int> warnings;
    for (auto& context : contexts) {
      EXPECT_EQ(context->blocks_live(), 0);
      for (const auto& [message, count] : limit_warnings(*context, "limits")) warnings[message] += count;
    }
    EXPECT_FALSE(warnings.empty()) << "the input exceeds no limit";
    for (const auto& [message, count] : warnings) EXPECT_EQ(count, 1) << message;
  }
}

// The model's warnings of an instance reach that instance's logger whatever
// thread made the instance and whatever thread calls it: the thread that
// calls here never made an instance itself.
TEST(CrossThread, ModelWarningsReachTheLoggerOfTheInstanceThatRaisedThem) {
  FMU_TEST_REQUIRE_FIXTURE();
  std::unique_ptr<FmuHost> host = load_unit(kFixtureDir);
  const Fmi2Functions& f = host->fmi();
  CallbackContext warned, quiet;
  fmi2Component loud = nullptr, calm = nullptr;
  std::thread([&] { loud = host->instantiate("loud", fmi2CoSimulation, true, &warned); }).join();
  std::thread([&] { calm = host->instantiate("calm", fmi2CoSimulation, true, &quiet); }).join();
  ASSERT_NE(loud, nullptr);
  ASSERT_NE(calm, nullptr);
  const fmi2ValueReference u = value_reference(*host, "u"), y = value_reference(*host, "y");
  const int evaluations = 10;
  std::thread([&] {
    for (fmi2Component comp : {loud, calm}) {
      f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0);
      f.fmi2EnterInitializationMode(comp);
      f.fmi2ExitInitializationMode(comp);
    }
    for (int k = 0; k < evaluations; ++k) {
      // each setter makes the next getter evaluate the model once
      double large = 150.0 + k, small = 1.0, out = 0.0;
      f.fmi2SetReal(loud, &u, 1, &large);
      f.fmi2SetReal(calm, &u, 1, &small);
      EXPECT_EQ(f.fmi2GetReal(loud, &y, 1, &out), fmi2OK);
      EXPECT_EQ(f.fmi2GetReal(calm, &y, 1, &out), fmi2OK);
    }
  }).join();
  std::thread([&] {
    f.fmi2FreeInstance(loud);
    f.fmi2FreeInstance(calm);
  }).join();

  int delivered = 0;
  for (const LogEntry& e : warned.log())
    if (e.status == fmi2Warning && e.category == "logStatusWarning" &&
        e.message.find("fixture: u = ") != std::string::npos) {
      EXPECT_EQ(e.instance_name, "loud");
      ++delivered;
    }
  EXPECT_EQ(delivered, evaluations) << describe_log(warned);
  for (const LogEntry& e : quiet.log()) EXPECT_NE(e.status, fmi2Warning) << e;
  EXPECT_EQ(warned.blocks_live(), 0);
  EXPECT_EQ(quiet.blocks_live(), 0);
}

// The same for the real units' limit warnings: made on one thread, driven
// on a second, freed on a third, the instance hears each of them once.
TEST(CrossThread, LimitWarningsOfTheUnitsReachTheLoggerOfTheirInstance) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.archive);
    std::unique_ptr<FmuHost> host = load_unit(c.archive);
    const Fmi2Functions& f = host->fmi();
    const fmi2ValueReference input = value_reference(*host, c.input_re);
    CallbackContext context;
    fmi2Component comp = nullptr;
    std::thread([&] { comp = host->instantiate("driven", fmi2CoSimulation, true, &context); }).join();
    ASSERT_NE(comp, nullptr);
    std::thread([&] {
      f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0);
      f.fmi2EnterInitializationMode(comp);
      f.fmi2ExitInitializationMode(comp);
      double time = 0.0;
      for (int k = 0; k < 5; ++k, time += 1e-3) {
        EXPECT_EQ(f.fmi2SetReal(comp, &input, 1, &c.value), fmi2OK);
        EXPECT_EQ(f.fmi2DoStep(comp, time, 1e-3, fmi2True), fmi2OK);
      }
    }).join();
    std::thread([&] { f.fmi2FreeInstance(comp); }).join();
    std::map<std::string, int> warnings = limit_warnings(context, "driven");
    EXPECT_FALSE(warnings.empty()) << describe_log(context);
    for (const auto& [message, count] : warnings) EXPECT_EQ(count, 1) << message;
    EXPECT_EQ(context.blocks_live(), 0);
  }
}

}  // namespace

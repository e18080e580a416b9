// C++ exceptions inside a unit, carried by the unit's own unwinder (which
// finds the unit's frames through the stand-in for _dl_find_object checked
// in tests/baseline/).
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#ifndef EXCEPTION_PROBE_UNIT
#error "EXCEPTION_PROBE_UNIT must name the unit built with the exception probes"
#endif

namespace {

class ExceptionProbeUnit : public testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(EXCEPTION_PROBE_UNIT, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    catch_failed_allocation_ =
        reinterpret_cast<int (*)(char*, size_t)>(dlsym(library_, "vnk_test_catch_failed_allocation"));
    catch_thrown_error_ = reinterpret_cast<int (*)(int)>(dlsym(library_, "vnk_test_catch_thrown_error"));
    ASSERT_NE(catch_failed_allocation_, nullptr);
    ASSERT_NE(catch_thrown_error_, nullptr);
  }
  void TearDown() override {
    if (library_) dlclose(library_);
  }
  void* library_ = nullptr;
  int (*catch_failed_allocation_)(char*, size_t) = nullptr;
  int (*catch_thrown_error_)(int) = nullptr;
};

TEST_F(ExceptionProbeUnit, FailedOperatorNewIsCaughtInsideTheUnit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizer's runtime replaces the unit's operator new; its failure
  // is a fatal report, never an exception.
  GTEST_SKIP() << "operator new is the sanitizer's";
#endif
  char what[64] = "";
  EXPECT_EQ(catch_failed_allocation_(what, sizeof what), 1);
  EXPECT_STREQ(what, "std::bad_alloc");
  // And again: nothing of the first throw is left behind.
  what[0] = '\0';
  EXPECT_EQ(catch_failed_allocation_(what, sizeof what), 1);
  EXPECT_STREQ(what, "std::bad_alloc");
}

TEST_F(ExceptionProbeUnit, ThrownErrorCleansUpEveryFrameOnManyThreadsAtOnce) {
  const int depth = 6, threads = 8, rounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int r = 0; r < rounds; ++r)
        if (catch_thrown_error_(depth) != depth) ++wrong;
    });
  for (auto& thread : pool) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

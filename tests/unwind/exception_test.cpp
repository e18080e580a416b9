// C++ exceptions inside a unit, carried by the unit's own unwinder, and the
// stand-in for _dl_find_object that unwinder uses, checked against the C
// library's own lookup.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fmi/glibc_baseline.h"

#ifndef EXCEPTION_PROBE_UNIT
#error "EXCEPTION_PROBE_UNIT must name the unit built with the exception probes"
#endif

namespace {

int function_of_this_test() { return 0; }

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

// Addresses in the test's own code, in the C library's code and data, just
// before and at the end of an object's mapping, and outside every object.
TEST(ObjectLookup, FindsWhatTheCLibrarysOwnLookupFinds) {
  dl_find_object own{};
  ASSERT_EQ(_dl_find_object(reinterpret_cast<void*>(&function_of_this_test), &own), 0);
  void* heap_block = malloc(64);
  int on_stack = 0;
  struct Case {
    const char* what;
    void* address;
  };
  const Case cases[] = {
      {"the test's code", reinterpret_cast<void*>(&function_of_this_test)},
      {"the C library's code", reinterpret_cast<void*>(&abort)},
      {"the C library's data", reinterpret_cast<void*>(stdout)},
      {"the first byte of the test's mapping", own.dlfo_map_start},
      {"the last byte of the test's mapping", static_cast<char*>(own.dlfo_map_end) - 1},
      {"the end of the test's mapping", own.dlfo_map_end},
      {"the heap", heap_block},
      {"the stack", &on_stack},
      {"address 0", nullptr},
  };
  for (const Case& c : cases) {
    dl_find_object expected{}, found{};
    int expected_status = _dl_find_object(c.address, &expected);
    EXPECT_EQ(__wrap__dl_find_object(c.address, &found), expected_status) << c.what;
    if (expected_status != 0) continue;
    EXPECT_EQ(found.dlfo_map_start, expected.dlfo_map_start) << c.what;
    EXPECT_EQ(found.dlfo_map_end, expected.dlfo_map_end) << c.what;
    EXPECT_EQ(found.dlfo_eh_frame, expected.dlfo_eh_frame) << c.what;
    EXPECT_NE(found.dlfo_eh_frame, nullptr) << c.what;
  }
  free(heap_block);
}

}  // namespace

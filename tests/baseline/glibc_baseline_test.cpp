// The units' stand-ins for C library functions newer than glibc 2.17,
// against the C library's own functions on this machine.
#include <errno.h>
#include <fenv.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fmi/glibc_baseline.h"

namespace {

// Runs the __wrap_ functions next to the C library's _dl_find_object and logf and requires equal
// answers. Expected values come from the library of the machine running the test, not from
// constants, so a mismatch means the two disagree on that machine. Both tests walk a table of
// inputs, call each side on the same input and label failures with that input.
int function_of_this_test() { return 0; }

// Addresses in the test's own code, in the C library's code and data, just
// before and at the end of an object's mapping, and outside every object.
TEST(ObjectLookup, FindsWhatTheCLibrarysOwnLookupFinds) {
  dl_find_object own{};
  // The table below takes addresses from own, so a failed lookup has to stop the test here.
  ASSERT_EQ(_dl_find_object(reinterpret_cast<void*>(&function_of_this_test), &own), 0);
  void* heap_block = malloc(64);
  int on_stack = 0;
  struct Case {
    const char* what;
    void* address;
  };
  // dlfo_map_end is exclusive: for a mapping from 0x1000 to 0x3000, 0x2fff is the last byte inside
  // and 0x3000 is already outside.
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
    // After a failed lookup only the status is compared, because the fields describe an object
    // only when one was found.
    if (expected_status != 0) continue;
    EXPECT_EQ(found.dlfo_map_start, expected.dlfo_map_start) << c.what;
    EXPECT_EQ(found.dlfo_map_end, expected.dlfo_map_end) << c.what;
    EXPECT_EQ(found.dlfo_eh_frame, expected.dlfo_eh_frame) << c.what;
    // Two null pointers would pass the equality check above, so the frame data must also exist.
    EXPECT_NE(found.dlfo_eh_frame, nullptr) << c.what;
  }
  free(heap_block);
}

// What logf gives: the result's bits, errno and the raised flags.
struct LogfOutcome {
  std::uint32_t bits;
  int error;
  int flags;
};

LogfOutcome outcome_of(float (*function)(float), float x) {
  // The volatile read makes the argument a run-time value, loaded after the flags and errno are
  // cleared.
  volatile float argument = x;
  std::feclearexcept(FE_ALL_EXCEPT);
  errno = 0;
  float result = function(argument);
  // Braced initializers run left to right, so errno and the flags are captured before anything
  // else can change them.
  LogfOutcome outcome{0, errno, std::fetestexcept(FE_ALL_EXCEPT)};
  std::memcpy(&outcome.bits, &result, sizeof result);
  return outcome;
}

float float_of_bits(std::uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

float default_logf(float x) { return ::logf(x); }

TEST(LogfStandIn, GivesTheDefaultLogfsResultErrnoAndFlags) {
  using limits = std::numeric_limits<float>;
  // In 0x7fa00000 the exponent is all ones and the top fraction bit is clear, which makes it
  // signalling; 0x7fc12345 is quiet and carries a payload.
  const float arguments[] = {1.0f,
                             2.0f,
                             0.5f,
                             10.0f,
                             limits::min(),
                             limits::denorm_min(),
                             limits::max(),
                             limits::infinity(),
                             0.0f,
                             -0.0f,
                             -limits::denorm_min(),
                             -1.0f,
                             -limits::max(),
                             -limits::infinity(),
                             float_of_bits(0x7fc00000u),
                             float_of_bits(0xffc00000u),
                             float_of_bits(0x7fc12345u),
                             float_of_bits(0x7fa00000u) /* signalling */};
  for (float x : arguments) {
    std::uint32_t bits;
    // The messages print the bits because the NaN arguments would look alike as decimal text.
    std::memcpy(&bits, &x, sizeof bits);
    const LogfOutcome expected = outcome_of(default_logf, x);
    const LogfOutcome found = outcome_of(__wrap_logf, x);
    EXPECT_EQ(found.bits, expected.bits) << std::hex << "logf of 0x" << bits;
    EXPECT_EQ(found.error, expected.error) << std::hex << "errno of logf of 0x" << bits;
    EXPECT_EQ(found.flags, expected.flags) << std::hex << "flags of logf of 0x" << bits;
  }
}

}  // namespace

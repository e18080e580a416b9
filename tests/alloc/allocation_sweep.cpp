// The allocation-failure sweep: one life cycle of a unit (Co-Simulation
// instantiate, initialize, steps, a step on a thread of its own, reset,
// initialize again, free; then a Model Exchange instance through its first
// step), run once to count the
// allocations of the unit's own code and of the host allocator it calls,
// then once for every one of them with that allocation failing. Each case
// runs in its own child process, which must end normally with every host
// block returned and, in the sanitizer build, no leak found by
// LeakSanitizer.
//
// Usage: allocation_sweep <unit library built with the hook> <modelDescription.xml> <resources directory>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fmi/fmi2_api.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SWEEP_LEAK_CHECK() __lsan_do_recoverable_leak_check()
#else
#define SWEEP_LEAK_CHECK() 0
#endif

namespace {

struct Unit {
#define SWEEP_FUNCTION_POINTER(name) name##TYPE* name = nullptr;
  FMI2_FOR_EACH_FUNCTION(SWEEP_FUNCTION_POINTER)
#undef SWEEP_FUNCTION_POINTER
  void (*failAllocation)(long) = nullptr;
  long (*allocationCount)() = nullptr;
  int (*allocationFails)() = nullptr;
  std::string guid;
  std::string resourceUri;
};

Unit gUnit;
// Exit status of a case whose Co-Simulation instantiation was refused.
const int kRefused = 10;
long gLiveHostBlocks = 0;

// The last message sent with fmi2Error, for the case that looks at it.
std::string gLastError;

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status status, fmi2String, fmi2String message, ...) {
  if (status != fmi2Error) return;
  char text[512];
  va_list args;
  va_start(args, message);
  vsnprintf(text, sizeof text, message, args);
  va_end(args);
  gLastError = text;
}

void* hostAllocate(size_t count, size_t size) {
  if (gUnit.allocationFails()) return nullptr;
  void* block = calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (block) ++gLiveHostBlocks;
  return block;
}

void hostFree(void* block) {
  if (block) --gLiveHostBlocks;
  free(block);
}

const fmi2CallbackFunctions kCallbacks = {quietLogger, hostAllocate, hostFree, nullptr, nullptr};

// The calls go on whatever each answers: after a failure the unit must
// still refuse, reset or free cleanly. True when the Co-Simulation
// instance was made.
bool lifeCycle() {
  const Unit& u = gUnit;
  fmi2Component c = u.fmi2Instantiate("sweep", fmi2CoSimulation, u.guid.c_str(), u.resourceUri.c_str(), &kCallbacks,
                                      fmi2False, fmi2False);
  const bool instantiated = c != nullptr;
  if (c) {
    fmi2ValueReference refs[2] = {0, 1};
    double values[2] = {0, 0};
    for (int life = 0; life < 2; ++life) {
      u.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 1.0);
      u.fmi2EnterInitializationMode(c);
      u.fmi2ExitInitializationMode(c);
      u.fmi2DoStep(c, 0.0, 0.1, fmi2True);
      u.fmi2GetReal(c, refs, 2, values);
      u.fmi2DoStep(c, 0.1, 0.1, fmi2True);
      u.fmi2GetReal(c, refs, 2, values);
      // The first call on a thread makes the thread's runtime state.
      std::thread([&] {
        u.fmi2DoStep(c, 0.2, 0.1, fmi2True);
        u.fmi2GetReal(c, refs, 2, values);
      }).join();
      if (life == 0) u.fmi2Reset(c);
    }
    u.fmi2Terminate(c);
    u.fmi2FreeInstance(c);
  }
  c = u.fmi2Instantiate("sweep-me", fmi2ModelExchange, u.guid.c_str(), u.resourceUri.c_str(), &kCallbacks, fmi2False,
                        fmi2False);
  if (c) {
    u.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    u.fmi2EnterInitializationMode(c);
    u.fmi2ExitInitializationMode(c);
    fmi2EventInfo info{};
    u.fmi2NewDiscreteStates(c, &info);
    u.fmi2EnterContinuousTimeMode(c);
    u.fmi2SetTime(c, 0.1);
    fmi2ValueReference vr = 0;
    double value = 0;
    u.fmi2GetReal(c, &vr, 1, &value);
    fmi2Boolean enterEventMode = fmi2False, terminate = fmi2False;
    u.fmi2CompletedIntegratorStep(c, fmi2True, &enterEventMode, &terminate);
    u.fmi2FreeInstance(c);
  }
  return instantiated;
}

std::string readGuid(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  const std::string key = "guid=\"";
  size_t start = xml.find(key);
  if (start == std::string::npos) return "";
  start += key.size();
  return xml.substr(start, xml.find('"', start) - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <library> <modelDescription.xml> <resources directory>\n", argv[0]);
    return 2;
  }
  void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
#define SWEEP_RESOLVE(name) gUnit.name = reinterpret_cast<name##TYPE*>(dlsym(handle, #name));
  FMI2_FOR_EACH_FUNCTION(SWEEP_RESOLVE)
#undef SWEEP_RESOLVE
  gUnit.failAllocation = reinterpret_cast<void (*)(long)>(dlsym(handle, "vnk_test_fail_allocation"));
  gUnit.allocationCount = reinterpret_cast<long (*)()>(dlsym(handle, "vnk_test_allocation_count"));
  gUnit.allocationFails = reinterpret_cast<int (*)()>(dlsym(handle, "vnk_test_allocation_fails"));
  if (!gUnit.fmi2Instantiate || !gUnit.failAllocation || !gUnit.allocationCount || !gUnit.allocationFails) {
    fprintf(stderr, "%s lacks the FMI functions or the allocation hook\n", argv[1]);
    return 2;
  }
  gUnit.guid = readGuid(argv[2]);
  gUnit.resourceUri = std::string("file://") + argv[3];

  // The clean run: counts, and shows the life cycle itself succeeds.
  gUnit.failAllocation(0);
  if (!lifeCycle()) {
    fprintf(stderr, "the clean life cycle does not instantiate\n");
    return 1;
  }
  const long allocations = gUnit.allocationCount();
  if (gLiveHostBlocks != 0) {
    fprintf(stderr, "the clean life cycle leaves %ld host blocks\n", gLiveHostBlocks);
    return 1;
  }
  printf("%s: %ld allocations in one life cycle\n", argv[1], allocations);
  fflush(stdout);

  std::vector<std::string> failures;
  long refused = 0;
  for (long k = 1; k <= allocations; ++k) {
    pid_t child = fork();
    if (child < 0) {
      perror("fork");
      return 2;
    }
    if (child == 0) {
      // Whatever the unit writes on standard output is no part of the verdict.
      if (!freopen("/dev/null", "w", stdout)) _exit(4);
      gUnit.failAllocation(k);
      const bool instantiated = lifeCycle();
      if (gLiveHostBlocks != 0) _exit(3);
      if (SWEEP_LEAK_CHECK()) _exit(5);
      _exit(instantiated ? 0 : kRefused);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
      failures.push_back("allocation " + std::to_string(k) + ": ended by signal " + std::to_string(WTERMSIG(status)));
    } else if (WEXITSTATUS(status) == 3) {
      failures.push_back("allocation " + std::to_string(k) + ": host blocks left");
    } else if (WEXITSTATUS(status) == 5) {
      failures.push_back("allocation " + std::to_string(k) + ": leak");
    } else if (WEXITSTATUS(status) == kRefused) {
      ++refused;
    } else if (WEXITSTATUS(status) != 0) {
      failures.push_back("allocation " + std::to_string(k) + ": exit status " + std::to_string(WEXITSTATUS(status)));
    }
  }
  for (const std::string& f : failures) fprintf(stderr, "%s\n", f.c_str());
  printf("%zu of %ld failing allocations mishandled; %ld refused the instantiation\n", failures.size(), allocations,
         refused);
  // The sweep reaches the failures: at least the pool's allocation at the
  // start refuses the instantiation.
  if (refused == 0) {
    fprintf(stderr, "no failing allocation refused the instantiation: the hook is not in the unit\n");
    return 1;
  }
  // The first call on a new thread finds no memory for the thread's state:
  // that call fails with its report, the process goes on, and the instance
  // steps on another thread.
  {
    const Unit& u = gUnit;
    gUnit.failAllocation(0);
    fmi2Component c = u.fmi2Instantiate("thread", fmi2CoSimulation, u.guid.c_str(), u.resourceUri.c_str(), &kCallbacks,
                                        fmi2False, fmi2False);
    u.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 1.0);
    u.fmi2EnterInitializationMode(c);
    u.fmi2ExitInitializationMode(c);
    fmi2Status refusedStep = fmi2OK, laterStep = fmi2Error;
    gLastError.clear();
    std::thread([&] {
      gUnit.failAllocation(1);
      refusedStep = u.fmi2DoStep(c, 0.0, 0.1, fmi2True);
      gUnit.failAllocation(0);
    }).join();
    const std::string report = gLastError;
    std::thread([&] { laterStep = u.fmi2DoStep(c, 0.0, 0.1, fmi2True); }).join();
    u.fmi2FreeInstance(c);
    const std::string expected = "fmi2DoStep: Out of memory (no room for the thread's runtime state).";
    if (refusedStep != fmi2Error || report != expected || laterStep != fmi2OK) {
      fprintf(stderr, "a thread without memory for its state: status %d, report \"%s\", next thread's step %d\n",
              (int)refusedStep, report.c_str(), (int)laterStep);
      failures.push_back("thread state");
    } else {
      printf("a thread without memory for its state: its call failed with its report, the next thread stepped\n");
    }
  }
  return failures.empty() ? 0 : 1;
}

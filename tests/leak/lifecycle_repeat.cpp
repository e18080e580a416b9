// Instantiates, resets and frees both units many times through the host, and
// fails when the host's allocation counts do not balance or the process
// keeps growing. Run plainly, under the sanitizers and under valgrind.
#include "host/fmu_host.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

bool cycle(const FmuHost& host, CallbackContext& context, fmi2Type type) {
  const Fmi2Functions& f = host.fmi();
  fmi2Component c = host.instantiate("repeat", type, false, &context);
  if (!c) return false;
  bool ok = f.fmi2Reset(c) == fmi2OK;
  ok = ok && f.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0) == fmi2OK;
  ok = ok && f.fmi2EnterInitializationMode(c) == fmi2OK;
  f.fmi2ExitInitializationMode(c);  // the result depends on the model's solvers
  f.fmi2Terminate(c);
  ok = ok && f.fmi2Reset(c) == fmi2OK;
  f.fmi2FreeInstance(c);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <repetitions> <unit-folder>...\n", argv[0]);
    return 2;
  }
  const long repetitions = std::strtol(argv[1], nullptr, 10);
  int failures = 0;
  for (int u = 2; u < argc; u++) {
    std::unique_ptr<FmuHost> host = load_unit(argv[u]);
    CallbackContext context;
    long baseline = 0;
    for (long i = 0; i < repetitions; i++) {
      for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
        if (!cycle(*host, context, type)) {
          std::fprintf(stderr, "%s: life cycle %ld failed\n", argv[u], i);
          return 1;
        }
      }
      if (i == repetitions / 10) baseline = resident_kib();
    }
    long growth = resident_kib() - baseline;
    std::printf("%s: %ld cycles, %ld blocks allocated, %ld live, resident growth %ld KiB\n", argv[u], repetitions,
                context.blocks_allocated(), context.blocks_live(), growth);
    if (context.blocks_live() != 0 || context.unknown_frees() != 0) {
      std::fprintf(stderr, "%s: host allocations do not balance\n", argv[u]);
      failures++;
    }
    // Flat means no growth proportional to the cycles: a leak of even one
    // small block per cycle would show as hundreds of KiB here.
    if (repetitions >= 1000 && growth > 2048) {
      std::fprintf(stderr, "%s: the process grew by %ld KiB\n", argv[u], growth);
      failures++;
    }
  }
  return failures == 0 ? 0 : 1;
}

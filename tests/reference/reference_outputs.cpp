// reference_outputs: every output of the two units at a set of operating
// points, bit for bit, with the log lines they write.
//
//   reference_outputs --write <table> <Brackwell unit> <Quenmoor unit>
//   reference_outputs --check <table> <Brackwell unit> <Quenmoor unit>
//
// Built once against the project's host (the units loaded as any host loads
// them; the coupled pair steps as in a plain host loop), and once per unit
// with the FMI module and the model linked in (IN_PROCESS_UNIT set), so that
// every log stream can be switched on:
//
//   reference_streams_<unit> --write|--check <table>
//
// Every real value is written as a hex float (%a), so the comparison is
// exact. Host-logger messages and the lines the unit writes on standard
// output are part of the table.
#include "fmi/fmi2_api.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef IN_PROCESS_UNIT
#include "util/vnk_error.h"
#include VNK_MODEL_HEADER
#else
#include "host/fmu_host.h"
#endif

namespace {

// The FMI functions a scenario calls.
struct Functions {
  fmi2InstantiateTYPE* instantiate;
  fmi2FreeInstanceTYPE* freeInstance;
  fmi2SetDebugLoggingTYPE* setDebugLogging;
  fmi2SetupExperimentTYPE* setupExperiment;
  fmi2EnterInitializationModeTYPE* enterInitializationMode;
  fmi2ExitInitializationModeTYPE* exitInitializationMode;
  fmi2EnterContinuousTimeModeTYPE* enterContinuousTimeMode;
  fmi2SetTimeTYPE* setTime;
  fmi2CompletedIntegratorStepTYPE* completedIntegratorStep;
  fmi2SetRealTYPE* setReal;
  fmi2GetRealTYPE* getReal;
  fmi2DoStepTYPE* doStep;
  fmi2TerminateTYPE* terminate;
};

// Both builds fill this same struct, one from linked functions and one from a loaded unit, so the
// scenario code need not know which it drives.
struct Unit {
  std::string id;
  Functions fmi;
  std::string guid;
  std::string uri;
  unsigned numberOfReals;  // value references 0 .. numberOfReals - 1, parameters included
};

// ---- what a run writes ---------------------------------------------------------
std::string table;
// Paths of this machine in the log texts, and what the table writes instead.
std::vector<std::pair<std::string, std::string>> pathNames;

void line(const char* format, ...) {
  char buffer[16384];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text = buffer;
  for (const auto& [path, name] : pathNames) {
    // The search resumes behind the inserted name, so a name that contained its own path would not
    // be replaced again and the loop still ends.
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
      text.replace(at, path.size(), name);
  }
  table += text;
  table += '\n';
}

// Expands the unit's format and arguments first and hands the result to line() as a %s argument,
// so a percent sign in the finished message is not interpreted a second time.
void logger(fmi2ComponentEnvironment, fmi2String instance, fmi2Status status, fmi2String category, fmi2String message,
            ...) {
  char buffer[8192];
  va_list args;
  va_start(args, message);
  std::vsnprintf(buffer, sizeof buffer, message, args);
  va_end(args);
  line("logger %s %d %s: %s", instance ? instance : "(null)", static_cast<int>(status), category ? category : "(null)",
       buffer);
}

// Every instance gets the address of this one object, so it has to outlive them all; at namespace
// scope it does. The two null entries are the step-finished callback and the component
// environment.
const fmi2CallbackFunctions kCallbacks = {logger, calloc, free, nullptr, nullptr};

// Standard output of the units goes into a file while a scenario runs, and
// into the table after it.
class StdoutCapture {
 public:
  // Redirects descriptor 1 itself, so both buffered printf text and direct writes to the
  // descriptor reach the file. The flush comes first because text still in the buffer would
  // otherwise end up in the capture.
  StdoutCapture() {
    std::fflush(stdout);
    saved_ = dup(1);
    file_ = std::tmpfile();
    if (saved_ < 0 || file_ == nullptr || dup2(fileno(file_), 1) < 0) {
      std::perror("reference_outputs: capturing standard output");
      std::exit(2);
    }
  }
  // The flush must precede the dup2 that restores descriptor 1, or the last buffered lines would
  // go to the real standard output. Since the lines are added only here, a scenario's "stdout"
  // lines follow all its logger and value lines in the table, whatever order they were written in.
  ~StdoutCapture() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    // Descriptor 1 shared its file offset with file_, so the position is at the end of the
    // captured text and must go back to the start before reading.
    std::rewind(file_);
    char buffer[8192];
    // A captured line longer than 8191 characters arrives in several pieces, and each piece
    // becomes a "stdout" line of its own.
    while (std::fgets(buffer, sizeof buffer, file_) != nullptr) {
      std::size_t n = std::strlen(buffer);
      if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
      line("stdout %s", buffer);
    }
    std::fclose(file_);
  }

 private:
  int saved_ = -1;
  FILE* file_ = nullptr;
};

// Ends with status 2, which keeps a failed run apart from a differing table (status 1).
// StdoutCapture leaves stderr alone, so the message is seen even in the middle of a scenario.
[[noreturn]] void fail(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "reference_outputs: %s\n", what.c_str());
  std::exit(2);
}

// Records a status without judging it: a successful step gives "fmi2DoStep -> 0", and an error
// becomes another number in the table while the run goes on.
void check(fmi2Status status, const char* what) { line("%s -> %d", what, static_cast<int>(status)); }

void record_values(const Unit& unit, fmi2Component c, const char* label, double time) {
  std::vector<fmi2ValueReference> refs(unit.numberOfReals);
  // The values start at zero, so if fmi2GetReal fails without writing, the table shows zeros next
  // to the failing status rather than random memory.
  std::vector<double> values(unit.numberOfReals);
  for (unsigned k = 0; k < unit.numberOfReals; ++k) refs[k] = k;
  fmi2Status status = unit.fmi.getReal(c, refs.data(), refs.size(), values.data());
  line("values %s %s t=%a status %d", unit.id.c_str(), label, time, static_cast<int>(status));
  for (unsigned k = 0; k < unit.numberOfReals; ++k) line("  [%u] %a", k, values[k]);
}

// ---- operating points ----------------------------------------------------------
using Setting = std::pair<fmi2ValueReference, double>;

// The unit text must equal a Unit's id, because main selects the unit by it. The name doubles as
// the instance name, so it also turns up in logger lines.
struct Scenario {
  const char* name;
  const char* unit;
  fmi2Type type;
  std::vector<Setting> startValues;         // set while Instantiated
  std::vector<std::vector<Setting>> steps;  // inputs per step; each step 1 s unless `stepSize`
  double stepSize = 1.0;
};

// Brackwell: v_re 45, v_im 44; load1.P 79, .Q 80, load2.P 86, .Q 87, load3.P 93, .Q 94.
// Quenmoor: i_re 1, i_im 0.
std::vector<Setting> brackwell_voltage(double re, double im) { return {{45, re}, {44, im}}; }
// The real part has the higher reference: quenmoor_current(-21.75, 0.018) gives {1, -21.75}, {0,
// 0.018}, in the order they are set.
std::vector<Setting> quenmoor_current(double re, double im) { return {{1, re}, {0, im}}; }

// Shared by a co-simulation, a model-exchange and a coupled run, so changing a load alters the
// table in several places.
const std::vector<Setting> kUnevenLoads = {{79, 12000.0}, {80, 3000.0}, {86, 2500.0},
                                           {87, -800.0},  {93, 7000.0}, {94, 1500.0}};
// A load heavy enough that its line current passes the 60 A limit.
const std::vector<Setting> kHeavyLoads = {{79, 50000.0}, {80, 9000.0},  {86, 1500.0},
                                          {87, 200.0},   {93, 30000.0}, {94, -4000.0}};

// The order of this list is the order of the table, so inserting, moving or editing an entry calls
// for a newly written table. Steps after the third are run only by the build that loads the units,
// since the in-process build cuts them off.
std::vector<Scenario> scenarios() {
  std::vector<Scenario> list;
  list.push_back({"default-loads",
                  "Brackwell",
                  fmi2CoSimulation,
                  {},
                  {brackwell_voltage(230.0, 0.0), brackwell_voltage(229.5, -3.1), brackwell_voltage(231.2, 1.7),
                   brackwell_voltage(231.2, 1.7), brackwell_voltage(225.0, 12.5)}});
  // The voltage 230.9, -0.4 comes back in steps 4 and 6 after other inputs, so the table shows
  // whether earlier steps leave a trace in the outputs.
  list.push_back({"uneven-loads",
                  "Brackwell",
                  fmi2CoSimulation,
                  kUnevenLoads,
                  {brackwell_voltage(230.9, -0.4), brackwell_voltage(228.0, -6.0), brackwell_voltage(233.5, 4.25),
                   brackwell_voltage(230.9, -0.4), brackwell_voltage(210.0, -40.0), brackwell_voltage(230.9, -0.4)}});
  list.push_back({"heavy-loads-short-steps",
                  "Brackwell",
                  fmi2CoSimulation,
                  kHeavyLoads,
                  {brackwell_voltage(231.0, -2.0), brackwell_voltage(230.0, -2.5), brackwell_voltage(229.0, -3.0),
                   brackwell_voltage(236.0, 0.0), brackwell_voltage(231.0, -2.0), brackwell_voltage(231.0, -2.0),
                   brackwell_voltage(231.0, -2.0), brackwell_voltage(228.0, 5.0)},
                  0.1});
  list.push_back({"uneven-loads-me",
                  "Brackwell",
                  fmi2ModelExchange,
                  kUnevenLoads,
                  {brackwell_voltage(230.0, 0.0), brackwell_voltage(226.0, -9.0), brackwell_voltage(232.0, 3.0),
                   brackwell_voltage(232.0, 3.0)}});
  list.push_back({"currents",
                  "Quenmoor",
                  fmi2CoSimulation,
                  {},
                  {quenmoor_current(0.0, 0.0), quenmoor_current(-21.75, 0.018), quenmoor_current(-65.0, 13.0),
                   quenmoor_current(-65.0, 13.0), quenmoor_current(40.0, -7.5), quenmoor_current(-150.0, 60.0)}});
  list.push_back({"currents-short-steps",
                  "Quenmoor",
                  fmi2CoSimulation,
                  {},
                  {quenmoor_current(-10.0, 1.0), quenmoor_current(-12.0, 2.0), quenmoor_current(-14.0, 3.0),
                   quenmoor_current(-700.0, 300.0)},
                  0.1});
  list.push_back({"currents-me",
                  "Quenmoor",
                  fmi2ModelExchange,
                  {},
                  {quenmoor_current(-30.0, 4.0), quenmoor_current(-31.0, -2.0), quenmoor_current(-31.0, -2.0)}});
  return list;
}

// Sets one value per call, so each setting has its own status line and any message it causes
// stands next to it.
void set_all(const Unit& unit, fmi2Component c, const std::vector<Setting>& settings, const char* what) {
  for (const Setting& s : settings) check(unit.fmi.setReal(c, &s.first, 1, &s.second), what);
}

// Takes an instance from creation to the end of initialization. Start values go in before
// fmi2EnterInitializationMode, while the instance is still Instantiated. Zero categories with
// logging on means all categories. Only a null instance stops the program; other statuses are just
// recorded.
fmi2Component start(const Unit& unit, const char* name, fmi2Type type, const std::vector<Setting>& startValues) {
  fmi2Component c =
      unit.fmi.instantiate(name, type, unit.guid.c_str(), unit.uri.c_str(), &kCallbacks, fmi2False, fmi2True);
  if (c == nullptr) fail(unit.id + ": fmi2Instantiate returned null");
  check(unit.fmi.setDebugLogging(c, fmi2True, 0, nullptr), "fmi2SetDebugLogging");
  check(unit.fmi.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), "fmi2SetupExperiment");
  set_all(unit, c, startValues, "fmi2SetReal (start value)");
  check(unit.fmi.enterInitializationMode(c), "fmi2EnterInitializationMode");
  check(unit.fmi.exitInitializationMode(c), "fmi2ExitInitializationMode");
  record_values(unit, c, "initialized", 0.0);
  return c;
}

void run(const Unit& unit, const Scenario& s) {
  line("scenario %s %s %s", s.name, unit.id.c_str(), s.type == fmi2CoSimulation ? "CS" : "ME");
  // Declared after the scenario line is written and destroyed when run() returns, so the capture
  // also holds what the unit prints while it is terminated and freed.
  StdoutCapture capture;
  fmi2Component c = start(unit, s.name, s.type, s.startValues);
  // A model-exchange instance leaves initialization in event mode, while
  // fmi2CompletedIntegratorStep belongs to continuous-time mode.
  if (s.type == fmi2ModelExchange) check(unit.fmi.enterContinuousTimeMode(c), "fmi2EnterContinuousTimeMode");
  double time = 0.0;
  for (std::size_t k = 0; k < s.steps.size(); ++k) {
    set_all(unit, c, s.steps[k], "fmi2SetReal");
    if (s.type == fmi2CoSimulation) {
      // Shows the outputs with the new inputs but the old time. In a first step of 1 s,
      // co-simulation records t=0 and then t=1, while model exchange moves the time first and
      // records t=1 twice.
      record_values(unit, c, "before step", time);
      check(unit.fmi.doStep(c, time, s.stepSize, fmi2True), "fmi2DoStep");
      // Time is summed, not computed as k * stepSize, and the exact hex output shows the
      // difference: eight steps of 0.1 end at 0.7999999999999999, not 0.8.
      time += s.stepSize;
    } else {
      time += s.stepSize;
      check(unit.fmi.setTime(c, time), "fmi2SetTime");
      record_values(unit, c, "at time", time);
      // The call needs a place for both flags; the loop stays in continuous-time mode whatever
      // they return.
      fmi2Boolean enterEventMode = fmi2False, terminateSimulation = fmi2False;
      check(unit.fmi.completedIntegratorStep(c, fmi2True, &enterEventMode, &terminateSimulation),
            "fmi2CompletedIntegratorStep");
    }
    record_values(unit, c, "after step", time);
  }
  check(unit.fmi.terminate(c), "fmi2Terminate");
  unit.fmi.freeInstance(c);
}

#ifndef IN_PROCESS_UNIT
// The coupled pair, stepped as a plain host loop steps it.
void run_coupled(const Unit& low, const Unit& medium, const std::vector<Setting>& loads, int steps, double h) {
  line("scenario coupled %d steps of %a", steps, h);
  StdoutCapture capture;
  fmi2Component lowInstance = start(low, "coupled-low", fmi2CoSimulation, loads);
  fmi2Component mediumInstance = start(medium, "coupled-medium", fmi2CoSimulation, {});
  // All four arrays name the real part first, so v and i pass from one unit to the other without
  // reordering.
  const fmi2ValueReference lowV[2] = {45, 44}, lowI[2] = {1, 0}, mediumI[2] = {1, 0}, mediumV[2] = {33, 32};
  double time = 0.0;
  for (int k = 0; k < steps; ++k) {
    double v[2], i[2];
    // The order of the exchange shapes the results: Brackwell's current is read after its new
    // voltage is set, and Quenmoor's answer to that current is picked up no sooner than the next
    // round. Both units then step over the same interval.
    check(medium.fmi.getReal(mediumInstance, mediumV, 2, v), "Quenmoor fmi2GetReal v");
    check(low.fmi.setReal(lowInstance, lowV, 2, v), "Brackwell fmi2SetReal v");
    check(low.fmi.getReal(lowInstance, lowI, 2, i), "Brackwell fmi2GetReal i");
    check(medium.fmi.setReal(mediumInstance, mediumI, 2, i), "Quenmoor fmi2SetReal i");
    line("exchange v %a %a i %a %a", v[0], v[1], i[0], i[1]);
    check(low.fmi.doStep(lowInstance, time, h, fmi2True), "Brackwell fmi2DoStep");
    check(medium.fmi.doStep(mediumInstance, time, h, fmi2True), "Quenmoor fmi2DoStep");
    time += h;
    record_values(low, lowInstance, "coupled", time);
    record_values(medium, mediumInstance, "coupled", time);
  }
  low.fmi.freeInstance(lowInstance);
  medium.fmi.freeInstance(mediumInstance);
}
#endif

// The argument is put before each function name: & takes the address of a linked function, f.
// picks a member of the loaded table. The order must match the members of Functions, because
// initialization goes by position and several of them share one signature, so a swap would still
// compile.
#define REFERENCE_FUNCTIONS(source)                                                                                \
  Functions {                                                                                                      \
    source fmi2Instantiate, source fmi2FreeInstance, source fmi2SetDebugLogging, source fmi2SetupExperiment,       \
        source fmi2EnterInitializationMode, source fmi2ExitInitializationMode, source fmi2EnterContinuousTimeMode, \
        source fmi2SetTime, source fmi2CompletedIntegratorStep, source fmi2SetReal, source fmi2GetReal,            \
        source fmi2DoStep, source fmi2Terminate                                                                    \
  }

// Any id other than Brackwell gets 75, so a further unit needs its own case here.
unsigned number_of_reals(const std::string& id) { return id == "Brackwell" ? 102 : 75; }

// A file that cannot be opened yields an empty string, which finish() reports as unreadable; an
// empty table is treated the same way.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes or checks the table; for a check, reports the first line that differs.
int finish(const std::string& mode, const std::string& path) {
  if (mode == "--write") {
    std::ofstream out(path, std::ios::binary);
    out << table;
    // This one test also covers a file that could not be opened, since writing to such a stream
    // leaves it failed.
    if (!out) fail("cannot write " + path);
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), table.size());
    return 0;
  }
  const std::string stored = read_file(path);
  if (stored.empty()) fail("cannot read " + path);
  if (stored == table) {
    std::printf("%s: every value and log line identical (%zu bytes)\n", path.c_str(), table.size());
    return 0;
  }
  std::istringstream a(stored), b(table);
  std::string lineA, lineB;
  for (long number = 1;; ++number) {
    bool moreA = static_cast<bool>(std::getline(a, lineA)), moreB = static_cast<bool>(std::getline(b, lineB));
    // Reached when the lines agree but the bytes do not, as with a missing final newline; the
    // result is still 1.
    if (!moreA && !moreB) break;
    if (!moreA || !moreB || lineA != lineB) {
      std::printf("%s:%ld differs\n  stored: %s\n  now:    %s\n", path.c_str(), number,
                  moreA ? lineA.c_str() : "(end of table)", moreB ? lineB.c_str() : "(end of output)");
      break;
    }
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
#ifdef IN_PROCESS_UNIT
  if (argc != 3 || (mode != "--write" && mode != "--check")) {
    std::fprintf(stderr, "usage: %s --write|--check <table>\n", argv[0]);
    return 2;
  }
  // Every stream on: each line the evaluation path can write is in the table.
  for (int stream = 0; stream < SIM_LOG_MAX; ++stream) useStream[stream] = 1;
  Unit unit{MODEL_IDENTIFIER_STRING, REFERENCE_FUNCTIONS(&), MODEL_GUID, std::string("file://") + UNIT_RESOURCES_DIR,
            number_of_reals(MODEL_IDENTIFIER_STRING)};
  // Must be registered before the first scenario, because line() replaces paths as it writes and
  // does not go back over earlier text.
  pathNames.push_back({UNIT_RESOURCES_DIR, "<resources>"});
  // Three steps of each scenario say all the logs can say, at a size the
  // table can carry.
  for (Scenario s : scenarios()) {
    // Only longer lists are cut: resize(3) on a shorter one would add steps without inputs. The
    // loop works on a copy of each scenario.
    if (s.steps.size() > 3) s.steps.resize(3);
    if (unit.id == s.unit) run(unit, s);
  }
  // fmi2Instantiate puts streams 1 and 2 back on; the others stay on.
  return finish(mode, argv[2]);
#else
  if (argc != 5 || (mode != "--write" && mode != "--check")) {
    std::fprintf(stderr, "usage: %s --write|--check <table> <Brackwell unit> <Quenmoor unit>\n", argv[0]);
    return 2;
  }
  // The units hold function pointers taken from these hosts, so the hosts are kept until main
  // returns.
  std::vector<std::unique_ptr<FmuHost>> hosts;
  std::vector<Unit> units;
  try {
    for (int k = 3; k < 5; ++k) {
      hosts.push_back(load_unit(argv[k]));
      const FmuHost& host = *hosts.back();
      const Fmi2Functions& f = host.fmi();
      units.push_back(Unit{host.model().model_identifier(), REFERENCE_FUNCTIONS(f.), host.model().guid,
                           host.resource_uri(), number_of_reals(host.model().model_identifier())});
      pathNames.push_back({host.resources_dir(), "<resources>"});
    }
  } catch (const FmuHostError& e) {
    fail(e.what());
  }
  // The order on the command line matters, because run_coupled below takes units[0] as the low
  // side with Brackwell's value references.
  if (units[0].id != "Brackwell" || units[1].id != "Quenmoor") fail("the units must be Brackwell and Quenmoor");
  for (const Scenario& s : scenarios()) run(s.unit == units[0].id ? units[0] : units[1], s);
  run_coupled(units[0], units[1], {}, 6, 1.0);
  run_coupled(units[0], units[1], kUnevenLoads, 8, 1.0);
  // Five steps of 0.25 s reach 1.25 s, and 0.25 is exact in binary, so these times carry no
  // rounding.
  run_coupled(units[0], units[1], kHeavyLoads, 5, 0.25);
  return finish(mode, argv[2]);
#endif
}

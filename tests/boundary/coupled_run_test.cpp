// Coupled runs: both units under one host, joined name to name at the
// transformer's low-voltage terminal, and the fmu_run program given both.
#include "support/fmu_test_support.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace fmu_test;

namespace {

// Couples Brackwell, which turns a voltage into a current, with Quenmoor, which turns that current
// into a voltage, and checks the point where the two agree. The first tests call run_coupled
// directly and look at its rows, iteration counts, call records and memory counts, including
// wiring that must be refused and an exchange that does not settle. The later ones start the
// fmu_run program and compare its output with the same library runs. The names in this list are in
// the order of the result columns, so their order matters.
const std::vector<std::string> kInterface = {"i_im", "i_re", "v_im", "v_re"};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Returns the allowed difference, not a verdict, for use as the third argument of EXPECT_NEAR. For
// 230 it is 2.3e-7, and for magnitudes below 1 it stays at 1e-9.
double close_enough(double value) { return 1e-9 * std::max(1.0, std::fabs(value)); }

// From 0 to 0.5 in steps of 0.1 gives five steps and six communication points, numbers the tests
// below rely on. The context is kept as a pointer, so it must outlive the run.
CoupledSettings short_coupled_run(CallbackContext* context) {
  CoupledSettings s;
  s.start_time = 0.0;
  s.stop_time = 0.5;
  s.step_size = 0.1;
  s.context = context;
  return s;
}

std::size_t column(const CoupledResult& r, const std::string& name) {
  auto it = std::find(r.names.begin(), r.names.end(), name);
  EXPECT_NE(it, r.names.end()) << "no column " << name;
  // Entry 0 of a row is the time, so values start at 1: v_re is the fourth name and therefore in
  // column 4.
  return 1 + static_cast<std::size_t>(it - r.names.begin());
}

// What one unit holds at a communication point: its inputs read back and
// its outputs evaluated from them, by name.
using Snapshot = std::map<std::string, double>;

Snapshot snapshot(FmuInstance& instance) {
  Snapshot values;
  std::vector<fmi2ValueReference> refs;
  std::vector<std::string> names;
  for (const auto& v : instance.host().model().variables)
    if (v.type == "Real" && (v.causality == "input" || v.causality == "output")) {
      // References and names are added in pairs, so entry i of the values read belongs to
      // names[i].
      refs.push_back(v.value_reference);
      names.push_back(v.name);
    }
  std::vector<double> read;
  EXPECT_EQ(instance.get_real(refs, read), fmi2OK);
  for (std::size_t i = 0; i < names.size(); ++i) values[names[i]] = read[i];
  return values;
}

class CoupledUnits : public testing::Test {
 protected:
  // Both units are loaded anew for each test, and the hosts outlive the runs because run_coupled
  // is given plain pointers to them.
  void SetUp() override {
    brackwell_ = load_brackwell();
    quenmoor_ = load_quenmoor();
  }
  std::unique_ptr<FmuHost> brackwell_, quenmoor_;
};

}  // namespace

TEST_F(CoupledUnits, ConvergeToAConsistentInterfaceInEitherOrder) {
  std::vector<CoupledResult> results;
  for (bool low_first : {true, false}) {
    SCOPED_TRACE(low_first ? "Brackwell first" : "Quenmoor first");
    std::vector<const FmuHost*> units = {brackwell_.get(), quenmoor_.get()};
    if (!low_first) std::swap(units[0], units[1]);
    CallbackContext context;
    CoupledSettings s = short_coupled_run(&context);
    // Per communication point, what each unit holds once the host is done exchanging.
    std::vector<std::map<std::string, Snapshot>> held;
    // The values are copied out here because the run frees its instances before it returns. Keying
    // by model identifier makes the later checks independent of the order of the units.
    s.at_communication_point = [&](const std::vector<FmuInstance*>& instances, double) {
      std::map<std::string, Snapshot> point;
      for (FmuInstance* instance : instances) point[instance->host().model().model_identifier()] = snapshot(*instance);
      held.push_back(point);
    };
    CoupledResult r = run_coupled(units, s);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << describe_log(context);
    EXPECT_TRUE(r.unconnected_inputs.empty());
    EXPECT_EQ(r.names, kInterface);
    ASSERT_EQ(r.rows.size(), 6u);
    // The sizes must match before the loop below uses one index for held, rows, iterations and
    // largest_change.
    ASSERT_EQ(held.size(), r.rows.size());
    ASSERT_EQ(r.iterations.size(), r.rows.size());
    for (std::size_t k = 0; k < r.rows.size(); ++k) {
      SCOPED_TRACE("row " + std::to_string(k));
      const std::vector<double>& row = r.rows[k];
      // Row k lies at k x 0.1, so row 3 is at 0.3; the small tolerance allows for rounding in the
      // time.
      EXPECT_NEAR(row[0], 0.1 * static_cast<double>(k), 1e-12);
      EXPECT_GE(r.iterations[k], 1);
      EXPECT_LE(r.iterations[k], s.max_iterations);
      EXPECT_LE(r.largest_change[k], s.coupling_tolerance);
      const Snapshot& low = held[k]["Brackwell"];
      const Snapshot& medium = held[k]["Quenmoor"];
      for (const char* name : {"i_re", "i_im"}) {
        // Quenmoor was given exactly the recorded current; Brackwell's
        // current, evaluated from the voltage it was given, is that current.
        EXPECT_EQ(medium.at(name), row[column(r, name)]) << name;
        EXPECT_NEAR(low.at(name), medium.at(name), close_enough(row[column(r, name)])) << name;
      }
      // The voltages mirror the currents: Brackwell receives them as inputs and must hold exactly
      // the recorded value, while Quenmoor calculates them and may differ by rounding and the
      // coupling tolerance.
      for (const char* name : {"v_re", "v_im"}) {
        EXPECT_EQ(low.at(name), row[column(r, name)]) << name;
        EXPECT_NEAR(medium.at(name), low.at(name), close_enough(row[column(r, name)])) << name;
      }
    }
    // The coupled point is not either unit's answer to the other's start values.
    EXPECT_GT(std::fabs(r.rows[0][column(r, "v_re")] - 230.0), 0.5);
    EXPECT_LT(r.rows[0][column(r, "i_re")], -1.0);

    // Without this check, zero live blocks would also pass if the units never used the context's
    // allocator.
    EXPECT_GT(context.blocks_allocated(), 0);
    EXPECT_EQ(context.blocks_live(), 0) << "allocated " << context.blocks_allocated();
    EXPECT_EQ(context.unknown_frees(), 0);
    // There is one call record list per unit, and freeing the instance has to be the last entry in
    // each.
    ASSERT_EQ(r.calls.size(), 2u);
    for (const auto& calls : r.calls) {
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back().function, "fmi2FreeInstance");
      EXPECT_EQ(
          std::count_if(calls.begin(), calls.end(), [](const CallRecord& c) { return c.function == "fmi2DoStep"; }), 5);
    }
    // r is moved from here, so everything that reads it has to come earlier in the loop.
    results.push_back(std::move(r));
  }

  // The order of the unit list does not change the rows.
  ASSERT_EQ(results[0].rows.size(), results[1].rows.size());
  EXPECT_EQ(results[0].names, results[1].names);
  for (std::size_t k = 0; k < results[0].rows.size(); ++k)
    for (std::size_t j = 0; j < results[0].rows[k].size(); ++j)
      EXPECT_NEAR(results[0].rows[k][j], results[1].rows[k][j], close_enough(results[0].rows[k][j])) << k << "," << j;
}

TEST_F(CoupledUnits, RowsAgreeWithEachUnitRunAloneOnTheOthersValues) {
  CallbackContext context;
  CoupledResult coupled = run_coupled({brackwell_.get(), quenmoor_.get()}, short_coupled_run(&context));
  ASSERT_TRUE(coupled.ok()) << coupled.error;
  // The last row is used, so the agreement is checked after all five steps and not just at the
  // start.
  const std::vector<double>& row = coupled.rows.back();

  struct Case {
    const FmuHost* unit;
    std::vector<std::string> given, answered;
  };
  // The two cases swap roles: what one unit is given, the other has to answer.
  const Case cases[] = {{brackwell_.get(), {"v_re", "v_im"}, {"i_re", "i_im"}},
                        {quenmoor_.get(), {"i_re", "i_im"}, {"v_re", "v_im"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit->model().model_identifier());
    RunSettings alone;
    // With the stop time equal to the start, the run yields a single row, the one the size check
    // below expects.
    alone.stop_time = 0.0;
    alone.context = &context;
    // The coupled values are fed in as start values, so the unit alone sees the same inputs that
    // it had at the coupled point.
    for (const std::string& name : c.given)
      alone.start_values.emplace_back(value_reference(*c.unit, name), row[column(coupled, name)]);
    for (const std::string& name : c.answered) alone.outputs.push_back(value_reference(*c.unit, name));
    RunResult r = run_cosimulation(*c.unit, alone);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.rows.size(), 1u);
    for (std::size_t i = 0; i < c.answered.size(); ++i) {
      double expected = row[column(coupled, c.answered[i])];
      // Outputs follow the time in the order they were requested, so answered[i] is in column 1 +
      // i.
      EXPECT_NEAR(r.rows[0][1 + i], expected, close_enough(expected)) << c.answered[i];
    }
  }
  EXPECT_EQ(context.blocks_live(), 0);
}

TEST_F(CoupledUnits, RefusesInputsWithTwoSourcesOrNone) {
  FMU_TEST_REQUIRE_FIXTURE();
  std::unique_ptr<FmuHost> fixture = load_unit(kFixtureDir);
  // A second copy of the same unit offers the same output names, which gives Brackwell's inputs
  // two sources. The message tells the copies apart as Quenmoor and Quenmoor_2.
  std::unique_ptr<FmuHost> second_quenmoor = load_quenmoor();
  struct Case {
    std::vector<const FmuHost*> units;
    const char* message;
  };
  const Case cases[] = {
      {{brackwell_.get(), quenmoor_.get(), second_quenmoor.get()},
       "input v_im of Brackwell has more than one source: Quenmoor, Quenmoor_2"},
      {{quenmoor_.get()}, "input i_im of Quenmoor has no source: no other unit has an output of that name"},
      {{brackwell_.get(), quenmoor_.get(), fixture.get()},
       "input u of Fixture has no source: no other unit has an output of that name"},
  };
  for (const Case& c : cases) {
    CallbackContext context;
    // If nothing is thrown this text remains, and the comparison below fails with a readable
    // value.
    std::string error = "(no error)";
    try {
      run_coupled(c.units, short_coupled_run(&context));
    } catch (const FmuHostError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.message);
    // Refused before any instance was made.
    EXPECT_EQ(context.blocks_allocated(), 0);
  }
}

TEST_F(CoupledUnits, AnAllowedUnconnectedInputKeepsItsStartAndIsReported) {
  FMU_TEST_REQUIRE_FIXTURE();
  std::unique_ptr<FmuHost> fixture = load_unit(kFixtureDir);
  CallbackContext context;
  CoupledSettings s = short_coupled_run(&context);
  // The reference run of the two units is made before unconnected inputs are allowed, with
  // otherwise equal settings.
  CoupledResult pair = run_coupled({brackwell_.get(), quenmoor_.get()}, s);
  s.allow_unconnected_inputs = true;
  // The fixture sits in the middle of the list, so its record is calls[1], and its presence must
  // not disturb the exchange between its neighbours.
  CoupledResult three = run_coupled({brackwell_.get(), fixture.get(), quenmoor_.get()}, s);
  ASSERT_TRUE(three.ok()) << three.error << "\n" << describe_log(context);
  EXPECT_EQ(three.unconnected_inputs, std::vector<std::string>{"Fixture.u"});
  EXPECT_EQ(three.names, kInterface);
  ASSERT_EQ(three.rows.size(), pair.rows.size());
  // Adding a unit that shares no names has to leave the columns and values of the pair as they
  // were.
  for (std::size_t k = 0; k < pair.rows.size(); ++k)
    for (std::size_t j = 0; j < pair.rows[k].size(); ++j)
      EXPECT_NEAR(three.rows[k][j], pair.rows[k][j], close_enough(pair.rows[k][j])) << k << "," << j;
  ASSERT_EQ(three.calls.size(), 3u);
  EXPECT_EQ(three.calls[1].back().function, "fmi2FreeInstance");
  EXPECT_EQ(context.blocks_live(), 0);
}

TEST_F(CoupledUnits, AnExchangeThatDoesNotSettleEndsTheRun) {
  CallbackContext context;
  CoupledSettings s = short_coupled_run(&context);
  s.max_iterations = 1;  // the first sweep always moves the values away from the start values
  CoupledResult r = run_coupled({brackwell_.get(), quenmoor_.get()}, s);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.converged);
  EXPECT_TRUE(r.rows.empty());
  EXPECT_TRUE(contains(r.error, "the coupled values did not settle at time 0: largest change ")) << r.error;
  EXPECT_TRUE(contains(r.error, " after 1 iterations (tolerance 1e-10)")) << r.error;
  // The point that failed still has its iteration count and largest change recorded, although it
  // adds no row. That is why entry 0 can be read below.
  ASSERT_EQ(r.iterations.size(), 1u);
  EXPECT_GT(r.largest_change[0], s.coupling_tolerance);
  for (const auto& calls : r.calls) {
    // A failed run still has to shut down in order: each unit is terminated first and then freed.
    EXPECT_EQ(calls[calls.size() - 2].function, "fmi2Terminate");
    EXPECT_EQ(calls.back().function, "fmi2FreeInstance");
  }
  EXPECT_EQ(context.blocks_live(), 0);
}

// ---- fmu_run with several units ----------------------------------------------

#ifdef FMU_RUN_PATH
namespace {

struct ProgramResult {
  // Stays -1 when the program could not be started or did not exit normally, a value none of the
  // tests expects.
  int exit_code = -1;
  std::string output;
  std::string errors;
};

ProgramResult run_program(const std::string& arguments) {
  char pattern[] = "/tmp/coupled_run_test_XXXXXX";
  ProgramResult result;
  if (mkdtemp(pattern) == nullptr) return result;
  fs::path errors = fs::path(pattern) / "stderr.txt";
  // Standard output comes through the pipe and standard error goes to a file, so the two can be
  // checked separately.
  std::string command = std::string("'") + FMU_RUN_PATH + "' " + arguments + " 2>'" + errors.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe != nullptr) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    // pclose waits for the program to end, so the error file is complete before it is read below.
    int status = pclose(pipe);
    // A program killed by a signal has no exit status, so it is reported as -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream in(errors, std::ios::binary);
  result.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::error_code ec;
  // With an error code argument remove_all does not throw for a file system error, so a failed
  // clean-up cannot hide the program's result.
  fs::remove_all(pattern, ec);
  return result;
}

// The quotes keep spaces in the path from splitting the argument in the shell; the path itself
// must not contain a single quote.
std::string quoted(const char* path) { return std::string("'") + path + "'"; }

// Header line, then the numbers of every row.
std::pair<std::string, std::vector<std::vector<double>>> parse_csv(const std::string& text) {
  std::istringstream in(text);
  std::string header, line;
  std::getline(in, header);
  std::vector<std::vector<double>> rows;
  // Each remaining line becomes one row. strtod yields 0 for text that is not a number, so a
  // malformed field shows up as a wrong value in the comparison and not as a parse error.
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(std::strtod(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return {header, rows};
}

}  // namespace

TEST_F(CoupledUnits, FmuRunPrintsTheConnectedVariablesOfBothUnits) {
  CoupledSettings s = short_coupled_run(nullptr);
  // Stopping at 0.2 gives the points 0, 0.1 and 0.2, the three that the program's closing message
  // must count.
  s.stop_time = 0.2;
  CoupledResult expected = run_coupled({brackwell_.get(), quenmoor_.get()}, s);
  ASSERT_TRUE(expected.ok()) << expected.error;

  // One entry names the archives and the other the unpacked directories with the units swapped, so
  // two runs cover both forms and both orders.
  const std::string both_orders[] = {quoted(kBrackwellArchive) + " " + quoted(kQuenmoorArchive),
                                     quoted(kQuenmoorDir) + " " + quoted(kBrackwellDir)};
  for (const std::string& units : both_orders) {
    ProgramResult r = run_program(units + " --stop 0.2 --step 0.1");
    ASSERT_EQ(r.exit_code, 0) << units << "\n" << r.errors;
    auto [header, rows] = parse_csv(r.output);
    EXPECT_EQ(header, "time,i_im,i_re,v_im,v_re");
    ASSERT_EQ(rows.size(), expected.rows.size()) << r.output;
    // The printed numbers need enough digits to agree with the library run within close_enough.
    for (std::size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(rows[k].size(), expected.rows[k].size()) << r.output;
      for (std::size_t j = 0; j < rows[k].size(); ++j)
        EXPECT_NEAR(rows[k][j], expected.rows[k][j], close_enough(expected.rows[k][j])) << k << "," << j;
    }
    EXPECT_TRUE(contains(r.errors, "fmu_run: 3 communication points, at most ")) << r.errors;
  }
}

TEST_F(CoupledUnits, FmuRunRefusesUnitsItCannotCouple) {
  FMU_TEST_REQUIRE_FIXTURE();
  const std::string pair = quoted(kBrackwellDir) + " " + quoted(kQuenmoorDir);
  struct Case {
    std::string arguments;
    int exit_code;
    const char* message;
  };
  // Exit code 2 goes with requests refused before a run, 1 with a run that broke off, and 0 with a
  // run that succeeded but left a note on standard error. A step of 1e-300 over a span of 1 would
  // mean 1e300 steps, far more than a 64-bit counter can hold.
  const Case cases[] = {
      {pair + " " + quoted(kQuenmoorDir), 2, "input v_im of Brackwell has more than one source: Quenmoor, Quenmoor_2"},
      {pair + " " + quoted(kFixtureDir), 2, "input u of Fixture has no source"},
      {pair + " " + quoted(kFixtureDir) + " --allow-unconnected --stop 0", 0,
       "input Fixture.u has no source and keeps its start value"},
      {pair + " --mode me", 2, "coupled runs use Co-Simulation"},
      {pair + " --set nonsense=1", 2, "unknown variable 'nonsense' in every unit"},
      {pair + " --set Quenmoor.v_re=1", 2, "variable 'Quenmoor.v_re' cannot be set"},
      {pair + " --max-iterations 1", 1, "the coupled values did not settle at time 0"},
      {quoted(kQuenmoorDir) + " --max-iterations 3", 2, "need several units"},
      {pair + " --stop 1 --step 1e-300", 2, "the step size is too small for the time span"},
  };
  for (const Case& c : cases) {
    ProgramResult r = run_program(c.arguments);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.arguments << "\n" << r.errors;
    EXPECT_TRUE(contains(r.errors, c.message)) << c.arguments << "\n" << r.errors;
    // A refused request must print nothing on standard output, not even the header line, so that a
    // reader of the CSV never sees a partial result.
    if (c.exit_code == 2) {
      EXPECT_EQ(r.output, "") << c.arguments;
    }
  }
}
#endif

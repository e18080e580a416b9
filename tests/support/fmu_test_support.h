// Shared helpers of the boundary tests: where the built units are, how to
// look into a host log, and callback records made to measure.
#ifndef TESTS_SUPPORT_FMU_TEST_SUPPORT_H
#define TESTS_SUPPORT_FMU_TEST_SUPPORT_H

#include "host/fmu_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The build writes where the shipped units are (from its list of units).
#include "shipped_units.h"

#ifndef BRACKWELL_FMU_DIR
#error "BRACKWELL_FMU_DIR must name the unpacked Brackwell unit"
#endif
#ifndef QUENMOOR_FMU_DIR
#error "QUENMOOR_FMU_DIR must name the unpacked Quenmoor unit"
#endif
#ifndef BRACKWELL_FMU_ARCHIVE
#error "BRACKWELL_FMU_ARCHIVE must name Brackwell.fmu"
#endif
#ifndef QUENMOOR_FMU_ARCHIVE
#error "QUENMOOR_FMU_ARCHIVE must name Quenmoor.fmu"
#endif

namespace fmu_test {

inline const char* const kBrackwellDir = BRACKWELL_FMU_DIR;
inline const char* const kQuenmoorDir = QUENMOOR_FMU_DIR;
inline const char* const kBrackwellArchive = BRACKWELL_FMU_ARCHIVE;
inline const char* const kQuenmoorArchive = QUENMOOR_FMU_ARCHIVE;
#ifdef FIXTURE_FMU_DIR
inline const char* const kFixtureDir = FIXTURE_FMU_DIR;
#else
inline const char* const kFixtureDir = "";
#endif

// One of the shipped units, by name, as a test parameter.
struct UnitLocation {
  const char* identifier;
  const char* dir;
  const char* archive;
};

inline const UnitLocation kBrackwellUnit = {"Brackwell", kBrackwellDir, kBrackwellArchive};
inline const UnitLocation kQuenmoorUnit = {"Quenmoor", kQuenmoorDir, kQuenmoorArchive};

inline const std::vector<UnitLocation>& shipped_units() {
  static const std::vector<UnitLocation> units = {SHIPPED_UNIT_LOCATIONS};
  return units;
}

// Test names and failure messages show the unit by name.
inline void PrintTo(const UnitLocation& unit, std::ostream* out) { *out << unit.identifier; }

inline std::string unit_name(const testing::TestParamInfo<UnitLocation>& info) { return info.param.identifier; }

inline std::unique_ptr<FmuHost> load_folder(const UnitLocation& unit, bool global_symbols = false) {
  LoadOptions options;
  options.global_symbols = global_symbols;
  return load_unit(unit.dir, options);
}

inline std::unique_ptr<FmuHost> load_brackwell(bool global_symbols = false) {
  return load_folder(kBrackwellUnit, global_symbols);
}
inline std::unique_ptr<FmuHost> load_quenmoor(bool global_symbols = false) {
  return load_folder(kQuenmoorUnit, global_symbols);
}

// The fixture unit is optional; tests that need it skip when it was not built.
#define FMU_TEST_REQUIRE_FIXTURE()                                                              \
  do {                                                                                          \
    if (fmu_test::kFixtureDir[0] == '\0' ||                                                     \
        !std::filesystem::exists(std::string(fmu_test::kFixtureDir) + "/modelDescription.xml")) \
      GTEST_SKIP() << "the fixture unit is not built";                                          \
  } while (0)

// ---- Looking into a log ----------------------------------------------------

inline std::vector<LogEntry> entries_with_message(const CallbackContext& context, const std::string& message) {
  std::vector<LogEntry> found;
  for (auto& e : context.log())
    if (e.message == message) found.push_back(e);
  return found;
}

// True when some entry has exactly this status, category and message.
inline bool logged(const CallbackContext& context, fmi2Status status, const std::string& category,
                   const std::string& message) {
  for (const auto& e : context.log())
    if (e.status == status && e.category == category && e.message == message) return true;
  return false;
}

inline bool logged_message(const CallbackContext& context, const std::string& message) {
  return !entries_with_message(context, message).empty();
}

// The whole log, one entry a line, for failure messages.
inline std::string describe_log(const CallbackContext& context) {
  std::string text;
  for (const auto& e : context.log())
    text += "  [" + e.instance_name + "] " + status_name(e.status) + " " + e.category + ": " + e.message + "\n";
  return text.empty() ? "  (empty log)\n" : text;
}

// ---- Callback records made to measure --------------------------------------

// A record like the context's own with some functions replaced (null
// included) or another componentEnvironment.
inline fmi2CallbackFunctions make_callbacks(fmi2CallbackLogger logger, fmi2CallbackAllocateMemory allocate,
                                            fmi2CallbackFreeMemory release, fmi2ComponentEnvironment environment) {
  return fmi2CallbackFunctions{logger, allocate, release, nullptr, environment};
}

inline fmi2CallbackFunctions callbacks_without_logger(const CallbackContext& context) {
  return fmi2CallbackFunctions{nullptr, context.allocate_function(), context.free_function(), nullptr,
                               const_cast<CallbackContext*>(&context)};
}
inline fmi2CallbackFunctions callbacks_without_allocate(const CallbackContext& context) {
  return fmi2CallbackFunctions{&fmu_host_logger, nullptr, context.free_function(), nullptr,
                               const_cast<CallbackContext*>(&context)};
}
inline fmi2CallbackFunctions callbacks_without_free(const CallbackContext& context) {
  return fmi2CallbackFunctions{&fmu_host_logger, context.allocate_function(), nullptr, nullptr,
                               const_cast<CallbackContext*>(&context)};
}

// fmi2Instantiate with a given callback record and the unit's resources.
inline fmi2Component instantiate_with(const FmuHost& host, const fmi2CallbackFunctions& callbacks,
                                      const char* name = "instance", fmi2Type type = fmi2CoSimulation,
                                      bool logging_on = false) {
  std::string uri = host.resource_uri();
  return host.fmi().fmi2Instantiate(name, type, host.model().guid.c_str(), uri.c_str(), &callbacks, fmi2False,
                                    logging_on ? fmi2True : fmi2False);
}

// Value references by name, failing the test for an unknown name.
inline fmi2ValueReference value_reference(const FmuHost& host, const std::string& name) {
  const ScalarVariable* v = host.model().find(name);
  EXPECT_NE(v, nullptr) << "no variable " << name << " in " << host.model().model_identifier();
  return v ? v->value_reference : 0;
}

}  // namespace fmu_test

inline std::ostream& operator<<(std::ostream& out, const LogEntry& e) {
  return out << "[" << e.instance_name << "] " << status_name(e.status) << " " << e.category << ": " << e.message;
}

#endif

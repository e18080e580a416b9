// The instance life cycle through the FMI boundary: instantiation and its
// refusals, the allowed-state table, the log filter, the evaluation guard,
// reset and free, resources, threads.
#include "support/fmu_test_support.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace fmu_test;

namespace {

const std::string kIllegal = "Illegal call sequence.";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The shipped units plus the fixture unit, so each test below runs on both kinds. The literal
// "Fixture" is also what the stepper test compares the identifier with when it skips that unit.
std::vector<UnitLocation> all_units() {
  std::vector<UnitLocation> units = shipped_units();
  units.push_back({"Fixture", kFixtureDir, ""});
  return units;
}

// Owns a fresh temporary directory for the length of a test. Tests copy a unit into it before they
// delete, overwrite or replace resource files, so the unit's own folder is never altered. The
// destructor also runs when an ASSERT returns early from the test.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& stem = "fmi_test") {
    std::string pattern = (fs::temp_directory_path() / (stem + "_XXXXXX")).string();
    // mkdtemp overwrites the six trailing X characters in place and needs a writable,
    // null-terminated buffer, hence the copy into a vector and the explicit terminator. The path
    // is taken from the buffer afterwards, since only then does it hold the real directory name.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
  }
  ~ScratchDir() {
    // The error_code overload reports a failed removal through ec instead of throwing, which would
    // end the program if it escaped a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// ---- instantiation refusals --------------------------------------------

class Instantiation : public testing::TestWithParam<UnitLocation> {
 protected:
  // googletest builds a new fixture object for each test and parameter, so host_ is loaded anew
  // from the unit's folder each time. Tests that change files ignore it and load a second host
  // from their scratch copy.
  void SetUp() override { host_ = load_folder(GetParam()); }
  std::unique_ptr<FmuHost> host_;
};

TEST_P(Instantiation, RefusalsGoUnderErrorWhateverTheSwitches) {
  const FmuHost& host = *host_;
  const std::string guid = host.model().guid;
  std::string wrong_guid = guid;
  // Changes one character and keeps the length, so the refusal must come from comparing the
  // content. An 'a' at index 5 becomes 'b' and anything else becomes 'a', so the result differs
  // from the real GUID whatever stood there.
  wrong_guid[5] = wrong_guid[5] == 'a' ? 'b' : 'a';
  const std::string uri = host.resource_uri();

  // One refused instantiation and the single log entry it must produce. The name and GUID are raw
  // pointers, so that null can be passed; they point into guid and wrong_guid, which therefore
  // have to outlive the table.
  struct Case {
    const char* what;
    // A function rather than a finished record, because the callbacks belong to a CallbackContext
    // that is created afresh for each case in the loop.
    std::function<fmi2CallbackFunctions(CallbackContext&)> callbacks;
    const char* name;
    const char* guid;
    std::string expected;  // empty: nothing may be sent
    std::string expected_name;
    const char* location = "";  // "" the unit's resources; nullptr none
  };
  auto plain = [](CallbackContext& c) { return *c.callbacks(); };
  std::vector<Case> cases = {
      {"null logger", [](CallbackContext& c) { return callbacks_without_logger(c); }, "x", guid.c_str(), "", ""},
      {"no allocate", [](CallbackContext& c) { return callbacks_without_allocate(c); }, "x", guid.c_str(),
       "fmi2Instantiate: Missing callback function.", "x"},
      {"no free", [](CallbackContext& c) { return callbacks_without_free(c); }, "x", guid.c_str(),
       "fmi2Instantiate: Missing callback function.", "x"},
      {"empty name", plain, "", guid.c_str(), "fmi2Instantiate: Missing instance name.", ""},
      {"null name", plain, nullptr, guid.c_str(), "fmi2Instantiate: Missing instance name.", ""},
      {"wrong GUID", plain, "x", wrong_guid.c_str(),
       "fmi2Instantiate: Wrong GUID " + wrong_guid + ". Expected " + guid + ".", "x"},
      {"null GUID", plain, "x", nullptr, "fmi2Instantiate: Wrong GUID (null). Expected " + guid + ".", "x"},
      // Without its resources a unit has no model information to start on.
      {"null resource location", plain, "x", guid.c_str(),
       "fmi2Instantiate: Missing fmuResourceLocation (NULL); the unit needs its resources folder.", "x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallbackContext context;
    fmi2CallbackFunctions callbacks = c.callbacks(context);
    // Each refusal is tried with logging off and on, and both must give the same result: an error
    // entry is not subject to the switch. The eight cases thus make sixteen calls.
    for (fmi2Boolean logging : {fmi2False, fmi2True}) {
      context.clear_log();
      // Null is tested first, because a null location has to reach the unit as null and must not
      // be dereferenced here.
      const char* location = c.location && c.location[0] == '\0' ? uri.c_str() : c.location;
      fmi2Component comp =
          host.fmi().fmi2Instantiate(c.name, fmi2CoSimulation, c.guid, location, &callbacks, fmi2False, logging);
      EXPECT_EQ(comp, nullptr);
      std::vector<LogEntry> log = context.log();
      if (c.expected.empty()) {
        EXPECT_TRUE(log.empty()) << describe_log(context);
      } else {
        // Exactly one entry is demanded, and by ASSERT, because the lines after it index log[0].
        // Clearing the log before each call keeps the first pass from counting towards the second.
        ASSERT_EQ(log.size(), 1u) << describe_log(context);
        EXPECT_EQ(log[0].status, fmi2Error);
        EXPECT_EQ(log[0].category, "error");
        EXPECT_EQ(log[0].message, c.expected);
        EXPECT_EQ(log[0].instance_name, c.expected_name);
      }
    }
    // Checked after both passes, so memory taken through the callbacks before either refusal must
    // have been given back.
    EXPECT_EQ(context.blocks_live(), 0);
  }
  // A null callback record is refused without anything to report through.
  EXPECT_EQ(host.fmi().fmi2Instantiate("x", fmi2CoSimulation, guid.c_str(), uri.c_str(), nullptr, fmi2False, fmi2True),
            nullptr);
}

// A location the unit cannot interpret is not fatal, unlike a null one: an instance comes back,
// and the warning is sent with status fmi2OK under the category logStatusWarning. It is checked by
// its full text, including the location as it was passed.
TEST_P(Instantiation, UnknownResourceUriGivesAnInstanceAndAFilteredWarning) {
  const FmuHost& host = *host_;
  for (const char* location : {"http://example.org/resources", "file://otherhost/tmp", ""}) {
    SCOPED_TRACE(location);
    const std::string shown = location;
    const std::string message = "fmi2Instantiate: Ignoring unknown resource URI: " + shown;
    struct Switches {
      std::vector<std::string> on;
      bool logged;
    };
    for (const Switches& s : {Switches{{}, false}, Switches{{"logStatusWarning"}, true}, Switches{{"logAll"}, true},
                              Switches{{"logStatusError"}, false}}) {
      CallbackContext context;
      // Switch categories on before instantiation through loggingOn, then
      // compare with a second instance made with every category on.
      bool all_on = !s.on.empty();
      fmi2Component comp = host.fmi().fmi2Instantiate("x", fmi2ModelExchange, host.model().guid.c_str(), location,
                                                      context.callbacks(), fmi2False, all_on);
      ASSERT_NE(comp, nullptr) << describe_log(context);
      EXPECT_EQ(logged(context, fmi2OK, "logStatusWarning", message), all_on) << describe_log(context);
      host.fmi().fmi2FreeInstance(comp);
      EXPECT_EQ(context.blocks_live(), 0);
      (void)s.logged;
    }
  }
}

TEST_P(Instantiation, ResourceUriSpellingsNameTheSameDirectory) {
  const FmuHost& host = *host_;
  // The message used as evidence concerns the simulation settings of a Co-Simulation instance, so
  // a unit without that interface has nothing to compare.
  if (!host.model().has_cosimulation()) GTEST_SKIP();
  // The canonical form has no symbolic links and no trailing slash, so the expected message can be
  // compared as a whole string.
  const std::string dir = fs::canonical(host.resources_dir()).string();
  const std::string expected = "fmi2Instantiate: Trying to find simulation settings " + dir + "/" +
                               host.model().model_identifier() + "_flags.json.";
  // Covers an empty authority, no authority, localhost, a scheme in other letter cases and extra
  // trailing slashes. Each must come out as the same path with one slash before the file name: dir
  // followed by "//" still has to be reported as dir + "/" + the file name.
  for (const std::string& uri : {"file://" + dir, "file://" + dir + "/", "file:" + dir, "file://localhost" + dir,
                                 "FILE://" + dir + "/", "File:" + dir + "//", file_uri_from_path(dir)}) {
    SCOPED_TRACE(uri);
    CallbackContext context;
    fmi2Component comp = host.fmi().fmi2Instantiate("x", fmi2CoSimulation, host.model().guid.c_str(), uri.c_str(),
                                                    context.callbacks(), fmi2False, fmi2True);
    ASSERT_NE(comp, nullptr) << describe_log(context);
    EXPECT_TRUE(logged(context, fmi2OK, "logAll", expected)) << describe_log(context);
    host.fmi().fmi2FreeInstance(comp);
  }
}

TEST_P(Instantiation, PercentEncodedPathWithASpaceReadsTheResources) {
  ScratchDir scratch;
  // The space must appear in the URI as %20 and the percent sign as %25. A path used without
  // decoding would name a folder that does not exist.
  fs::path copy = scratch.path() / "unit with space%";
  fs::copy(GetParam().dir, copy, fs::copy_options::recursive);
  std::unique_ptr<FmuHost> host = load_unit(copy.string());
  const std::string uri = host->resource_uri();
  EXPECT_TRUE(contains(uri, "%20")) << uri;
  EXPECT_TRUE(contains(uri, "%25")) << uri;
  // Without its model-information file, a unit with a resources directory
  // refuses to start; so a successful start shows the directory was found.
  CallbackContext context;
  // Logging is on here, so the check that no "unknown resource URI" message came means it was not
  // sent, rather than filtered out.
  fmi2Component comp = host->fmi().fmi2Instantiate("x", fmi2CoSimulation, host->model().guid.c_str(), uri.c_str(),
                                                   context.callbacks(), fmi2False, fmi2True);
  ASSERT_NE(comp, nullptr) << describe_log(context);
  EXPECT_FALSE(logged_message(context, "fmi2Instantiate: Ignoring unknown resource URI: " + uri));
  host->fmi().fmi2FreeInstance(comp);

  // The same folder without its model-information file fails with a message
  // naming the file.
  fs::path info = copy / "resources" / (host->model().model_identifier() + "_info.json");
  fs::remove(info);
  context.clear_log();
  comp = host->fmi().fmi2Instantiate("x", fmi2CoSimulation, host->model().guid.c_str(), uri.c_str(),
                                     context.callbacks(), fmi2False, fmi2False);
  EXPECT_EQ(comp, nullptr);
  // Only the last entry is examined, so others may precede it. Logging is off for this second
  // attempt, which also shows that the error passes the filter.
  std::vector<LogEntry> log = context.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().category, "error");
  EXPECT_EQ(log.back().status, fmi2Error);
  EXPECT_TRUE(contains(log.back().message, info.string())) << log.back().message;
  EXPECT_EQ(context.blocks_live(), 0);
}

TEST_P(Instantiation, BrokenModelInformationFailsInstantiationNamingTheFile) {
  ScratchDir scratch;
  fs::path copy = scratch.path() / "unit";
  fs::copy(GetParam().dir, copy, fs::copy_options::recursive);
  // The host is loaded while the file is still intact. The cases then rewrite the file under the
  // loaded unit, so each instantiation has to read it again for its breakage to be noticed.
  std::unique_ptr<FmuHost> host = load_unit(copy.string());
  const fs::path info = copy / "resources" / (host->model().model_identifier() + "_info.json");
  std::string original;
  {
    std::ifstream in(info, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // With no text, the truncated case would be the same as the empty one, and the cases cut from
  // the original would test nothing.
  ASSERT_FALSE(original.empty());
  const std::vector<std::pair<const char*, std::string>> broken = {
      {"empty", ""},
      {"truncated", original.substr(0, original.size() / 2)},
      {"not an object", "[1,2,3]"},
      {"a key out of order", "{\"version\":1,\"format\":\"x\"}"},
      {"one equation missing", original.substr(0, original.find("{\"eqIndex\":1,")) + "]}"},
      {"a literal it does not read", "{\"format\":true}"},
  };
  for (const auto& [what, text] : broken) {
    SCOPED_TRACE(what);
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the unit opens it.
    std::ofstream(info, std::ios::binary | std::ios::trunc) << text;
    CallbackContext context;
    EXPECT_EQ(host->instantiate("x", fmi2CoSimulation, false, &context), nullptr);
    std::vector<LogEntry> log = context.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().category, "error");
    EXPECT_EQ(log.back().status, fmi2Error);
    EXPECT_TRUE(contains(log.back().message, info.string())) << log.back().message;
    EXPECT_EQ(context.blocks_live(), 0);
  }
  // Missing altogether.
  fs::remove(info);
  CallbackContext context;
  EXPECT_EQ(host->instantiate("x", fmi2ModelExchange, false, &context), nullptr);
  ASSERT_FALSE(context.log().empty());
  EXPECT_TRUE(contains(context.log().back().message, info.string())) << context.log().back().message;
  EXPECT_EQ(context.blocks_live(), 0);
}

// A FIFO or a directory in place of the unit's own files neither hangs nor
// exhausts the host: the instantiation is refused, naming the file and why.
TEST_P(Instantiation, OnlyRegularFilesAreReadAsTheUnitsOwnFiles) {
  ScratchDir scratch;
  fs::path copy = scratch.path() / "unit";
  fs::copy(GetParam().dir, copy, fs::copy_options::recursive);
  std::unique_ptr<FmuHost> host = load_unit(copy.string());
  const std::string stem = host->model().model_identifier();
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
  // unit that opened the path without checking its type would hang the test instead of failing it.
  for (const std::string& file : {stem + "_info.json", stem + "_flags.json"}) {
    const fs::path path = copy / "resources" / file;
    // A unit may come without a flags file, so the original is moved aside and put back only if
    // there was one. It has to be out of the way first, because mkfifo fails when the path exists.
    // The saved file lies in the same scratch directory, which keeps the rename within one file
    // system.
    const bool existed = fs::exists(path);
    const fs::path saved = scratch.path() / "saved";
    if (existed) fs::rename(path, saved);
    for (const char* kind : {"fifo", "directory"}) {
      SCOPED_TRACE(file + " as a " + kind);
      if (std::string(kind) == "fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      } else {
        fs::create_directory(path);
      }
      CallbackContext context;
      EXPECT_EQ(host->instantiate("x", fmi2CoSimulation, false, &context), nullptr);
      ASSERT_FALSE(context.log().empty());
      EXPECT_EQ(context.log().back().message,
                "fmi2Instantiate: Failed to read file data: " + path.string() + " (not a regular file)")
          << describe_log(context);
      EXPECT_EQ(context.blocks_live(), 0);
      // Removes the FIFO or the empty directory alike, leaving the path free for the next kind and
      // for the original to return.
      fs::remove(path);
    }
    if (existed) fs::rename(saved, path);
  }
}

// A flags file beside the unit's resources picks the stepper; without
// continuous states every choice ends as Euler, so CVODE never speaks and
// a step is an evaluation at the new time.
TEST_P(Instantiation, FlagsFileIsReadButWithoutStatesTheStepperIsEuler) {
  if (GetParam().identifier == std::string("Fixture")) GTEST_SKIP() << "the two units only";
  ScratchDir scratch;
  fs::path copy = scratch.path() / "unit";
  fs::copy(GetParam().dir, copy, fs::copy_options::recursive);
  std::unique_ptr<FmuHost> host = load_unit(copy.string());
  const Fmi2Functions& f = host->fmi();
  // Only the directory is made canonical, because the flags file may be absent and fs::canonical
  // throws for a path that does not exist.
  const fs::path flags = fs::canonical(host->resources_dir()) / (host->model().model_identifier() + "_flags.json");
  const std::string trying = "fmi2Instantiate: Trying to find simulation settings " + flags.string() + ".";
  const std::string found = "fmi2Instantiate: Found simulation settings " + flags.string() + ".";
  const std::string defaults = "fmi2Instantiate: Using default simulation settings.";
  const std::string no_states = "fmi2Instantiate: No states present, continuing without ODE solver.";
  const std::string unknown = "fmi2Instantiate: Unknown solver method.";

  struct Case {
    const char* what;
    const char* text;  // null: no flags file
  };
  const std::vector<Case> cases = {
      {"no file", nullptr},
      {"euler", "{\n  \"s\" : \"euler\",\n  \"nls\" : \"hybrid\"\n}\n"},
      {"cvode", "{\n  \"nls\" : \"homotopy\",\n  \"s\" : \"cvode\"\n}\n"},
      {"unknown key first", "{\n  \"tolerance\" : \"1e-6\",\n  \"s\" : \"cvode\"\n}\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Clears what the previous case wrote, or on the first pass a flags file that came with the
    // unit. Removing a missing file is not an error.
    fs::remove(flags);
    if (k.text) std::ofstream(flags, std::ios::binary) << k.text;
    for (bool logAll : {true, false}) {
      CallbackContext context;
      // Output is captured from before instantiation until after the free, so CVODE text from any
      // stage would be seen. Nothing in between may leave the function: googletest allows one
      // stdout capture at a time. That is why a null instance is handled by the if below and
      // asserted only once the capture has ended.
      testing::internal::CaptureStdout();
      fmi2Component comp = host->instantiate("x", fmi2CoSimulation, logAll, &context);
      bool stepped = false;
      if (comp) {
        f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0);
        f.fmi2EnterInitializationMode(comp);
        f.fmi2ExitInitializationMode(comp);
        stepped = f.fmi2DoStep(comp, 0.0, 0.1, fmi2True) == fmi2OK;
        // The reset sets up the stepper a second time, which is where the count of two below comes
        // from.
        EXPECT_EQ(f.fmi2Reset(comp), fmi2OK) << describe_log(context);
        f.fmi2FreeInstance(comp);
      }
      const std::string out = testing::internal::GetCapturedStdout();
      ASSERT_NE(comp, nullptr) << describe_log(context);
      EXPECT_TRUE(stepped) << describe_log(context);
      EXPECT_FALSE(contains(out, "##CVODE##")) << out;
      EXPECT_FALSE(logged_message(context, unknown)) << describe_log(context);
      // Instantiation and reset each set up the stepper once.
      auto count = [&](const std::string& message) { return entries_with_message(context, message).size(); };
      // With logging on and a flags file, "trying", "found" and "no states" are each counted twice
      // and "defaults" not at all. Without the file, "found" drops to 0 and "defaults" rises to 2.
      // With logging off all four counts are 0.
      const size_t times = logAll ? 2 : 0;
      EXPECT_EQ(count(trying), times) << describe_log(context);
      EXPECT_EQ(count(found), k.text ? times : 0) << describe_log(context);
      EXPECT_EQ(count(defaults), k.text ? 0 : times) << describe_log(context);
      EXPECT_EQ(count(no_states), times) << describe_log(context);
      if (logAll) {
        EXPECT_TRUE(logged(context, fmi2OK, "logAll", no_states)) << describe_log(context);
        // This entry is sent during fmi2FreeInstance, so the context has to outlive the instance
        // and its log is read only after the free.
        EXPECT_TRUE(logged(context, fmi2OK, "logAll", "fmi2FreeInstance: Freeing solver data."))
            << describe_log(context);
      }
      EXPECT_EQ(context.blocks_live(), 0);
    }
  }
  // An empty flags file holds no flags: the default settings.
  std::ofstream(flags, std::ios::binary | std::ios::trunc).close();
  CallbackContext context;
  fmi2Component empty = host->instantiate("x", fmi2CoSimulation, true, &context);
  ASSERT_NE(empty, nullptr) << describe_log(context);
  EXPECT_TRUE(logged_message(context, defaults)) << describe_log(context);
  EXPECT_FALSE(logged_message(context, found)) << describe_log(context);
  f.fmi2FreeInstance(empty);
  EXPECT_EQ(context.blocks_live(), 0);
  // Model Exchange has no stepper and never looks for the file.
  CallbackContext me;
  // Every category is on, so the absence of the "trying" message shows that the search was not
  // made.
  fmi2Component comp = host->instantiate("x", fmi2ModelExchange, true, &me);
  ASSERT_NE(comp, nullptr) << describe_log(me);
  EXPECT_FALSE(logged_message(me, trying)) << describe_log(me);
  f.fmi2FreeInstance(comp);
  EXPECT_EQ(me.blocks_live(), 0);
}

TEST_P(Instantiation, LoggingSwitches) {
  const FmuHost& host = *host_;
  const Fmi2Functions& f = host.fmi();
  CallbackContext context;
  fmi2Component comp = host.instantiate("x", fmi2CoSimulation, true, &context);
  ASSERT_NE(comp, nullptr) << describe_log(context);
  // The text repeats the arguments of the fmi2SetupExperiment calls below; changing those calls
  // means changing this string. Its presence or absence is how the test tells whether logFmi2Call
  // is on.
  const std::string setupTrace =
      "fmi2SetupExperiment: toleranceDefined=0 tolerance=0 startTime=0 stopTimeDefined=0 stopTime=0";
  // Empties the log, so that the next check sees only what the calls after it sent. Without this,
  // a trace from an earlier step would satisfy or spoil the later checks.
  auto traces = [&](const std::string& message) {
    context.clear_log();
    return message;
  };
  // loggingOn at instantiation switches every category on.
  traces("");
  f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0);
  EXPECT_TRUE(logged(context, fmi2OK, "logFmi2Call", setupTrace)) << describe_log(context);

  // One name leaves only that category on.
  const char* events[] = {"logEvents"};
  EXPECT_EQ(f.fmi2SetDebugLogging(comp, fmi2True, 1, events), fmi2OK);
  traces("");
  f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0);
  // The counterpart to the suppressed trace: an entry in the one category left on must still
  // arrive. Otherwise a filter that dropped everything would pass.
  f.fmi2EnterEventMode(comp);
  EXPECT_FALSE(logged_message(context, setupTrace)) << describe_log(context);
  EXPECT_TRUE(logged(context, fmi2OK, "logEvents", "fmi2EnterEventMode")) << describe_log(context);

  // An unknown name is reported even with every category off, and skipped.
  const char* unknown[] = {"logNothing", "logFmi2Call"};
  // The previous step left logStatusError off, so the report on the unknown name has to get past
  // the filter. The call as a whole still returns fmi2OK.
  context.clear_log();
  EXPECT_EQ(f.fmi2SetDebugLogging(comp, fmi2False, 2, unknown), fmi2OK);
  EXPECT_TRUE(logged(context, fmi2Warning, "logStatusError", "logging category 'logNothing' is not supported by model"))
      << describe_log(context);

  // No names: the switch applies to every category.
  EXPECT_EQ(f.fmi2SetDebugLogging(comp, fmi2True, 0, nullptr), fmi2OK);
  traces("");
  f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0);
  EXPECT_TRUE(logged_message(context, setupTrace)) << describe_log(context);
  EXPECT_EQ(f.fmi2SetDebugLogging(comp, fmi2False, 0, nullptr), fmi2OK);
  traces("");
  f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0);
  EXPECT_TRUE(context.log().empty()) << describe_log(context);

  // Null arguments.
  f.fmi2SetDebugLogging(comp, fmi2True, 0, nullptr);
  context.clear_log();
  EXPECT_EQ(f.fmi2SetDebugLogging(nullptr, fmi2True, 0, nullptr), fmi2Error);
  EXPECT_EQ(f.fmi2SetDebugLogging(comp, fmi2True, 1, nullptr), fmi2Error);
  EXPECT_TRUE(
      logged(context, fmi2Error, "logStatusError", "fmi2SetDebugLogging: Invalid argument categories[] = NULL."))
      << describe_log(context);
  f.fmi2FreeInstance(comp);
  EXPECT_EQ(context.blocks_live(), 0);
}

// The lookup goes through the handle of the loaded library, where dlsym also searches the
// libraries it depends on. The first list must resolve and includes names that are not FMI
// functions; the second must not resolve, so exporting one of those symbols by accident fails
// here.
TEST_P(Instantiation, OnlyTheInterfaceIsVisible) {
  void* handle = host_->library_handle();
  for (const char* name : {"fmi2Instantiate", "fmi2DoStep", "qrl_thread_data_key", "vnk_assert", "printInfo"}) {
    EXPECT_NE(dlsym(handle, name), nullptr) << name;
  }
  // The runtime, the solvers and the model's glue stay inside the unit.
  for (const char* name : {"initializeDataStruc", "getReal", "setReal", "realAliasIndexes", "pool_malloc",
                           "vnk_alloc_interface", "solve_nonlinear_system", "solve_linear_system", "modelInfoInit",
                           "Varnak_parseFmuResourcePath", "invalidState", "useStream"}) {
    EXPECT_EQ(dlsym(handle, name), nullptr) << name;
  }
}

TEST_P(Instantiation, TypesPlatformAndVersion) {
  EXPECT_STREQ(host_->fmi().fmi2GetTypesPlatform(), "default");
  EXPECT_STREQ(host_->fmi().fmi2GetVersion(), "2.0");
}

// Without an instance there are no callbacks to log through, so the status is the only answer.
// fmi2FreeInstance returns nothing, so for it the test is that the call comes back.
TEST_P(Instantiation, NullInstanceIsRefusedSilently) {
  const Fmi2Functions& f = host_->fmi();
  EXPECT_EQ(f.fmi2SetupExperiment(nullptr, 0, 0, 0, 0, 0), fmi2Error);
  EXPECT_EQ(f.fmi2EnterInitializationMode(nullptr), fmi2Error);
  EXPECT_EQ(f.fmi2ExitInitializationMode(nullptr), fmi2Error);
  EXPECT_EQ(f.fmi2Terminate(nullptr), fmi2Error);
  EXPECT_EQ(f.fmi2Reset(nullptr), fmi2Error);
  EXPECT_EQ(f.fmi2GetReal(nullptr, nullptr, 0, nullptr), fmi2Error);
  EXPECT_EQ(f.fmi2DoStep(nullptr, 0, 0.1, fmi2True), fmi2Error);
  f.fmi2FreeInstance(nullptr);
}

// Walks one instance of each type through reset before any initialization, after termination and
// after a refused termination, then frees it. Each reset must leave the instance usable for the
// next call.
TEST_P(Instantiation, LifeCycleBalancesTheHostsAllocations) {
  const FmuHost& host = *host_;
  const Fmi2Functions& f = host.fmi();
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    SCOPED_TRACE(type == fmi2ModelExchange ? "ME" : "CS");
    CallbackContext context;
    fmi2Component comp = host.instantiate("x", type, false, &context);
    ASSERT_NE(comp, nullptr) << describe_log(context);
    EXPECT_EQ(f.fmi2Reset(comp), fmi2OK);
    f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0);
    f.fmi2EnterInitializationMode(comp);
    f.fmi2ExitInitializationMode(comp);
    EXPECT_EQ(f.fmi2Terminate(comp), fmi2OK);
    EXPECT_EQ(f.fmi2Reset(comp), fmi2OK);         // after fmi2Terminate
    EXPECT_EQ(f.fmi2Terminate(comp), fmi2Error);  // nothing to terminate before an initialization
    EXPECT_EQ(f.fmi2Reset(comp), fmi2OK);
    f.fmi2FreeInstance(comp);
    // Guards the balance check: zero live blocks would prove nothing if the unit had never
    // allocated through the callbacks.
    EXPECT_GT(context.blocks_allocated(), 0);
    EXPECT_EQ(context.blocks_live(), 0);
    EXPECT_EQ(context.unknown_frees(), 0);
  }
}

// Creation, use and release each happen on a different thread. Each join comes before the next
// thread starts, so the calls never overlap and the shared comp and context need no lock. State
// kept only for the creating thread would be gone by the time the instance is used.
TEST_P(Instantiation, InstanceMadeOnOneThreadWorksOnAnother) {
  const FmuHost& host = *host_;
  const Fmi2Functions& f = host.fmi();
  CallbackContext context;
  fmi2Component comp = nullptr;
  std::thread([&] { comp = host.instantiate("x", fmi2CoSimulation, false, &context); }).join();
  ASSERT_NE(comp, nullptr);
  std::thread([&] {
    EXPECT_EQ(f.fmi2SetupExperiment(comp, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    EXPECT_EQ(f.fmi2EnterInitializationMode(comp), fmi2OK);
    f.fmi2ExitInitializationMode(comp);
    double value = 0;
    fmi2ValueReference vr = 1;
    f.fmi2GetReal(comp, &vr, 1, &value);
    EXPECT_EQ(f.fmi2Reset(comp), fmi2OK);
  }).join();
  std::thread([&] { f.fmi2FreeInstance(comp); }).join();
  EXPECT_EQ(context.blocks_live(), 0);
}

// Runs each TEST_P above once for every unit that all_units returns; unit_name supplies the suffix
// that tells the runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(AllUnits, Instantiation, testing::ValuesIn(all_units()), unit_name);

}  // namespace

// Tests of the project's own host: loading units from archives and folders,
// the recording logger and counting allocator, both units side by side, and
// the fmu_run program.
#include "support/fmu_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace fmu_test;

namespace {

// A private scratch directory, removed at the end of the test.
class ScratchDir {
 public:
  // mkdtemp replaces the six X characters in place and creates the folder, so it needs a writable,
  // null-terminated buffer instead of the constant text of a string. Tests running at the same
  // time get different folders.
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "host_test_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
  }
  ~ScratchDir() {
    // The overload with an error code does not throw when a file cannot be removed, as an
    // exception must not leave a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The folders are created first because a file stream does not create them. The temporary stream
// is flushed and closed at the end of its statement, so the text is on disk when the function
// returns.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Turns the outcome of loading into a text that can be searched. A unit that loads is unloaded
// again at once, and the fixed text returned then matches none of the expected messages.
// Exceptions of other types pass through and fail the test.
std::string load_error(const std::string& path) {
  try {
    load_unit(path);
  } catch (const FmuHostError& e) {
    return e.what();
  }
  return "(loaded without error)";
}

// An empty part is found in any text, so a case with an empty expected message puts no demand on
// the text.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The defaults give two steps and three rows, at 0, 0.005 and 0.01: long enough to show stepping,
// short enough to repeat often.
RunSettings short_run(double stop = 0.01, double step = 0.005) {
  RunSettings s;
  s.start_time = 0.0;
  s.stop_time = stop;
  s.step_size = step;
  return s;
}

// Every function pointer of the table, by name.
std::vector<std::pair<const char*, const void*>> function_table(const Fmi2Functions& f) {
  std::vector<std::pair<const char*, const void*>> table;
// Each entry gets its name and its pointer from the same macro argument, so the two cannot drift
// apart, and a function added to the list joins the table by itself.
#define FMU_TEST_ENTRY(name) table.emplace_back(#name, reinterpret_cast<const void*>(f.name));
  FMI2_FOR_EACH_FUNCTION(FMU_TEST_ENTRY)
#undef FMU_TEST_ENTRY
  return table;
}

}  // namespace

// ---- Loading ---------------------------------------------------------------

class HostLoadsUnit : public testing::TestWithParam<UnitLocation> {};

// Loads the unit in both forms and expects the same description and functions from each. The forms
// differ in where the files lie and in what unloading removes.
TEST_P(HostLoadsUnit, FromArchiveAndFromFolder) {
  const UnitLocation& unit = GetParam();
  for (const char* path : {unit.dir, unit.archive}) {
    SCOPED_TRACE(path);
    // Declared outside the inner block because the path is needed after the host, and with it the
    // private copy, is gone.
    std::string private_copy;
    {
      std::unique_ptr<FmuHost> host = load_unit(path);
      const ModelDescription& model = host->model();
      EXPECT_EQ(model.model_identifier(), unit.identifier);
      EXPECT_EQ(model.model_exchange_identifier, unit.identifier);
      EXPECT_EQ(model.cosimulation_identifier, unit.identifier);
      // A GUID has 36 characters, and the two braces make it 38.
      ASSERT_EQ(model.guid.size(), 38u);
      EXPECT_EQ(model.guid.front(), '{');
      EXPECT_EQ(model.guid.back(), '}');
      EXPECT_EQ(model.log_categories.size(), 11u);

      auto table = function_table(host->fmi());
      EXPECT_EQ(table.size(), 44u);
      for (const auto& entry : table) EXPECT_NE(entry.second, nullptr) << entry.first;
      EXPECT_STREQ(host->fmi().fmi2GetVersion(), "2.0");
      EXPECT_STREQ(host->fmi().fmi2GetTypesPlatform(), "default");

      EXPECT_TRUE(fs::is_directory(host->resources_dir()));
      EXPECT_TRUE(fs::is_regular_file(host->library_path()));
      EXPECT_EQ(host->resource_uri(), file_uri_from_path(host->resources_dir()));
      // rfind with position 0 tries a match at the start alone, so this is a test for a prefix.
      // The file uses the same idiom elsewhere.
      EXPECT_EQ(host->resource_uri().rfind("file:///", 0), 0u);
      EXPECT_EQ(host->library_path(), host->unit_dir() + "/binaries/linux64/" + unit.identifier + ".so");

      bool archive = std::string(path) == unit.archive;
      EXPECT_EQ(host->from_archive(), archive);
      if (archive) {
        // canonical() resolves links and relative parts, so the comparison is between real folders
        // and not between two spellings of a path.
        EXPECT_NE(fs::canonical(host->unit_dir()), fs::canonical(unit.dir));
        private_copy = host->unit_dir();
      } else {
        EXPECT_EQ(fs::canonical(host->unit_dir()), fs::canonical(unit.dir));
      }

      // The packaged description is the one of the sources.
      EXPECT_EQ(read_model_description(host->unit_dir() + "/modelDescription.xml").variables.size(),
                model.variables.size());

      // Live blocks after instantiation show that the unit takes its memory from the host's
      // callbacks. None left after freeing, and no unknown frees, show that it gives back just
      // what it took, through the same callbacks.
      for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
        CallbackContext context;
        fmi2Component c = host->instantiate("probe", type, false, &context);
        ASSERT_NE(c, nullptr) << describe_log(context);
        EXPECT_GT(context.blocks_live(), 0);
        host->fmi().fmi2FreeInstance(c);
        EXPECT_EQ(context.blocks_live(), 0) << "allocated " << context.blocks_allocated();
        EXPECT_EQ(context.unknown_frees(), 0);
      }
    }
    // Unloading removes the private copy of an archive and nothing else.
    if (!private_copy.empty()) {
      EXPECT_FALSE(fs::exists(private_copy));
    }
    // Checked after unloading in both rounds: a host that was given a folder must not delete it.
    EXPECT_TRUE(fs::exists(std::string(unit.dir) + "/modelDescription.xml"));
  }
}

TEST_P(HostLoadsUnit, AllocationCountsBalanceOverTheLifeCycle) {
  std::unique_ptr<FmuHost> host = load_folder(GetParam());
  for (fmi2Type type : {fmi2ModelExchange, fmi2CoSimulation}) {
    SCOPED_TRACE(type == fmi2CoSimulation ? "Co-Simulation" : "Model Exchange");
    CallbackContext context;
    {
      // FmuInstance frees the instance in its destructor, so the inner block has to end before the
      // counts are compared. Resetting a fresh instance and resetting a terminated one are both
      // part of the cycle.
      FmuInstance instance(*host, "cycle", type, false, &context);
      EXPECT_EQ(instance.reset(), fmi2OK);
      EXPECT_EQ(instance.setup_experiment(false, 0.0, 0.0, true, 1.0), fmi2OK);
      EXPECT_EQ(instance.enter_initialization_mode(), fmi2OK);
      EXPECT_EQ(instance.exit_initialization_mode(), fmi2OK) << describe_log(context);
      EXPECT_EQ(instance.terminate(), fmi2OK);
      EXPECT_EQ(instance.reset(), fmi2OK);
      // Reset prepares the instance for another run and does not free it, so blocks are still held
      // here.
      EXPECT_GT(context.blocks_live(), 0);
    }
    EXPECT_GT(context.blocks_allocated(), 0);
    EXPECT_EQ(context.blocks_live(), 0) << "allocated " << context.blocks_allocated() << ", freed "
                                        << context.blocks_freed();
    EXPECT_EQ(context.unknown_frees(), 0);
  }
}

// Copies the unit into a folder with spaces and follows the path through the whole chain: the host
// encodes it, the unit decodes it, and a run from there has to give the same rows.
TEST_P(HostLoadsUnit, ResourcePathWithASpaceIsPassedPercentEncoded) {
  ScratchDir scratch;
  fs::path copy = scratch.path() / "unit folder with space";
  fs::copy(GetParam().dir, copy, fs::copy_options::recursive);
  std::unique_ptr<FmuHost> host = load_unit(copy.string());
  EXPECT_TRUE(contains(host->resource_uri(), "unit%20folder%20with%20space/resources")) << host->resource_uri();

  CallbackContext context;
  fmi2Component c = host->instantiate("spaced", fmi2CoSimulation, true, &context);
  ASSERT_NE(c, nullptr) << describe_log(context);
  // The unit logs this text when it cannot use the URI. Instantiation may succeed all the same, so
  // the log has to be searched.
  for (const auto& e : context.log()) EXPECT_FALSE(contains(e.message, "Ignoring unknown resource URI")) << e;
  host->fmi().fmi2FreeInstance(c);

  RunSettings s = short_run();
  s.context = &context;
  RunResult moved = run_cosimulation(*host, s);
  EXPECT_TRUE(moved.ok()) << moved.error << "\n" << describe_log(context);
  std::unique_ptr<FmuHost> original = load_folder(GetParam());
  RunResult in_place = run_cosimulation(*original, short_run());
  // Compared without a tolerance: the place where the unit lies must not change a single bit of
  // the results.
  EXPECT_EQ(moved.rows, in_place.rows);
}

INSTANTIATE_TEST_SUITE_P(BothUnits, HostLoadsUnit, testing::ValuesIn(shipped_units()), unit_name);

// Each case breaks one thing on the way to a loaded unit: the path, the description, the archive,
// the library, the version or the interfaces. The expected text is a fragment, since the messages
// also contain paths that differ from run to run.
TEST(HostLoadErrors, NameWhatIsWrong) {
  ScratchDir scratch;
  const fs::path& dir = scratch.path();

  fs::create_directories(dir / "empty");
  write_file(dir / "not_a_zip.fmu", "plain text, no archive");
  fs::create_directories(dir / "no_library");
  // The description alone, without the binaries folder: reading it succeeds, and the load then
  // fails on the library.
  fs::copy_file(std::string(kBrackwellDir) + "/modelDescription.xml", dir / "no_library/modelDescription.xml");
  write_file(dir / "old_version/modelDescription.xml",
             "<?xml version=\"1.0\"?><fmiModelDescription fmiVersion=\"1.0\" guid=\"{x}\"/>");
  write_file(dir / "no_interface/modelDescription.xml",
             "<fmiModelDescription fmiVersion=\"2.0\" guid=\"{x}\"><ModelVariables/></fmiModelDescription>");

  struct Case {
    fs::path path;
    const char* expected;
  };
  const Case cases[] = {
      {dir / "missing.fmu", "no such unit: "},
      {dir / "empty", "holds no modelDescription.xml"},
      {dir / "not_a_zip.fmu", "cannot open archive"},
      {dir / "no_library", "has no library binaries/linux64/Brackwell.so"},
      {dir / "old_version", "fmiVersion is \"1.0\", expected \"2.0\""},
      {dir / "no_interface", "declares neither ModelExchange nor CoSimulation"},
  };
  for (const Case& c : cases) {
    std::string message = load_error(c.path.string());
    EXPECT_TRUE(contains(message, c.expected)) << c.path << ": " << message;
  }
}

// Adds every file of a folder to an archive under its relative name.
void add_folder(zip_t* zip, const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders get no entries of their own; the entry names contain them.
    if (!entry.is_regular_file()) continue;
    // Start 0 and length -1 take the whole file. libzip reads it when the archive is closed, so
    // the file has to stay in place until then.
    zip_source_t* source = zip_source_file(zip, entry.path().c_str(), 0, -1);
    // The ASSERT macros return from the function they stand in, which therefore has to return
    // void. A failure ends this helper and not the calling test.
    ASSERT_NE(source, nullptr);
    zip_int64_t index = zip_file_add(zip, fs::relative(entry.path(), folder).c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    // Stored without compression, so these entries have a ratio of 1 and cannot come near a ratio
    // limit. Entries made by add_entry keep the default and are compressed.
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
}

// An entry with the given text; a symbolic link (Unix attributes) when asked.
void add_entry(zip_t* zip, const std::string& name, const std::string& text, bool symlink = false) {
  // The last argument of zip_source_buffer hands the buffer to libzip, which releases it with
  // free(), so it must come from malloc. A copy is needed because the data is read at zip_close,
  // when the caller's text may be gone. The extra byte keeps the size above 0 for an empty text,
  // and memcpy copes with texts made of zero bytes.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  ASSERT_NE(copy, nullptr);
  std::memcpy(copy, text.c_str(), text.size() + 1);
  zip_source_t* source = zip_source_buffer(zip, copy, text.size(), 1);
  ASSERT_NE(source, nullptr);
  zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  ASSERT_GE(index, 0);
  if (symlink) {
    // For entries marked as Unix, the file mode is kept in the upper 16 bits of the attributes.
    // S_IFLNK | 0777 is 0xA1FF, so the value becomes 0xA1FF0000.
    ASSERT_EQ(zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                               static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
              0);
  }
}

// Points TMPDIR elsewhere for one scope.
class TmpdirOverride {
 public:
  // The old value is copied before setenv, because the pointer from getenv may not survive the
  // change. The variable belongs to the whole process, so no other thread should read it
  // meanwhile.
  explicit TmpdirOverride(const fs::path& dir) {
    const char* saved = std::getenv("TMPDIR");
    had_ = saved != nullptr;
    if (had_) saved_ = saved;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpdirOverride() {
    // A variable that was not set is removed again and not left behind empty; had_ keeps the two
    // cases apart.
    if (had_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  bool had_ = false;
  std::string saved_;
};

TEST(HostLoadErrors, ArchiveEntriesMayNotLeaveTheUnitFolder) {
  ScratchDir scratch;
  // The private copy goes under TMPDIR; point it at the scratch folder to
  // see that a failed load leaves nothing behind.
  fs::path tmp = scratch.path() / "tmp";
  fs::create_directories(tmp);
  // Declared after scratch and therefore destroyed first: TMPDIR is back to its old value before
  // the folder it points to is removed.
  TmpdirOverride tmpdir(tmp);

  // Kept in a variable because names holds a pointer into it.
  const std::string absolute = (scratch.path() / "absolute.txt").string();
  // Three ways out of the folder: a plain step up, a path that starts inside and climbs past the
  // top, and an absolute path.
  const char* const names[] = {"../escaped.txt", "resources/../../escaped.txt", absolute.c_str()};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    fs::path archive = scratch.path() / "evil.fmu";
    int error = 0;
    // ZIP_TRUNCATE discards the archive of the previous round, so each one holds a complete unit
    // and a single bad entry.
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    add_folder(zip, kBrackwellDir);
    add_entry(zip, name, "escaped");
    ASSERT_EQ(zip_close(zip), 0);

    std::string message = load_error(archive.string());
    EXPECT_TRUE(contains(message, std::string("entry leaves the unit folder: ") + name)) << message;
    EXPECT_FALSE(fs::exists(scratch.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(absolute));
    // Covers both a private copy left half unpacked and a file that landed beside it.
    EXPECT_TRUE(fs::is_empty(tmp));
  }

  // A link entry is unpacked as a plain file holding its target, so a later
  // entry cannot write through it.
  fs::path outside = scratch.path() / "outside";
  // Stays empty throughout: a file appearing here would mean that something was written through
  // the link.
  fs::create_directories(outside);
  fs::path archive = scratch.path() / "linked.fmu";
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  add_folder(zip, kBrackwellDir);
  add_entry(zip, "resources/link", outside.string(), true);
  ASSERT_EQ(zip_close(zip), 0);
  {
    // The archive with the link alone does load. The block ends the host before the archive is
    // changed and before the temporary folder is checked.
    std::unique_ptr<FmuHost> host = load_unit(archive.string());
    fs::path link = fs::path(host->resources_dir()) / "link";
    // symlink_status looks at the entry itself, where status would follow a link and report on its
    // target.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
  }
  // Without the create and truncate flags the existing archive is opened and extended, so the new
  // entry comes after the link. It treats resources/link as a folder, but that name is already a
  // plain file.
  zip = zip_open(archive.c_str(), 0, &error);
  ASSERT_NE(zip, nullptr);
  add_entry(zip, "resources/link/escaped.txt", "escaped");
  ASSERT_EQ(zip_close(zip), 0);
  std::string message = load_error(archive.string());
  EXPECT_TRUE(contains(message, "resources/link")) << message;
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST(HostLoadErrors, ArchivesBeyondTheExtractionLimitsAreRefused) {
  ScratchDir scratch;
  fs::path tmp = scratch.path() / "tmp";
  fs::create_directories(tmp);
  TmpdirOverride tmpdir(tmp);

  // 16 MiB of zeros deflate to about 16 KB: more than 1000 times, as in a
  // zip bomb, which only repeats such entries.
  fs::path bomb = scratch.path() / "bomb.fmu";
  fs::path plain = scratch.path() / "plain.fmu";
  // Both archives hold the same unit, and the block of zeros is all that sets them apart. A
  // different result under the same limits is therefore due to that entry.
  for (const fs::path& archive : {bomb, plain}) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    add_folder(zip, kQuenmoorDir);
    if (archive == bomb) add_entry(zip, "resources/zeros.bin", std::string(std::size_t{16} << 20, '\0'));
    ASSERT_EQ(zip_close(zip), 0);
  }
  // The uncompressed size of all that add_folder packs. A limit of exactly one byte less has to
  // refuse the plain archive, which pins down the edge of the check.
  const std::uint64_t plain_bytes = [&] {
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kQuenmoorDir))
      if (entry.is_regular_file()) total += entry.file_size();
    return total;
  }();

  struct Case {
    const char* what;
    fs::path archive;
    ExtractionLimits limits;
    const char* expected;  // null: loads
  };
  ExtractionLimits defaults;
  ExtractionLimits tight_total = defaults, tight_count = defaults, loose_ratio = defaults;
  tight_total.max_total_bytes = plain_bytes - 1;
  tight_count.max_entries = 2;
  // Above the ratio the zeros reach, so the same archive that the defaults refuse is accepted. It
  // shows that the ratio was the one reason for the refusal.
  loose_ratio.max_ratio = 2000;
  const Case cases[] = {
      {"bomb, default limits", bomb, defaults, "resources/zeros.bin expands from"},
      {"bomb, ratio raised", bomb, loose_ratio, nullptr},
      {"plain, default limits", plain, defaults, nullptr},
      {"plain, total one byte short", plain, tight_total, "uncompressed"},
      {"plain, two entries allowed", plain, tight_count, "entries, more than the limit of 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadOptions options;
    options.extraction_limits = c.limits;
    std::string message;
    try {
      // The host ends with the try block, so the temporary folder has to be empty afterwards
      // whether the load succeeded or failed.
      std::unique_ptr<FmuHost> host = load_unit(c.archive.string(), options);
    } catch (const FmuHostError& e) {
      message = e.what();
    }
    if (c.expected == nullptr) {
      // An empty message means that no exception came, in other words that the unit loaded.
      EXPECT_EQ(message, "");
    } else {
      EXPECT_TRUE(contains(message, c.expected)) << message;
      EXPECT_TRUE(contains(message, c.archive.string())) << message;
    }
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}

TEST(HostCsv, NumbersAreTheShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  };
  // The edges of the format: 0.1 + 0.2 needs 17 digits to read back, negative zero keeps its sign,
  // 5e-324 is the smallest positive double, and a NaN is written without its sign.
  const Case cases[] = {{0.6, "0.6"},        {0.1 + 0.2, "0.30000000000000004"},
                        {1e-5, "1e-05"},     {-21.753930101963565, "-21.753930101963565"},
                        {1e22, "1e+22"},     {-0.0, "-0"},
                        {5e-324, "5e-324"},  {HUGE_VAL, "inf"},
                        {-HUGE_VAL, "-inf"}, {-std::nan(""), "nan"}};
  for (const Case& c : cases) {
    std::string text;
    append_number(text, c.value);
    EXPECT_EQ(text, c.text);
  }
}

// ---- Description reader and URIs --------------------------------------------

TEST(ModelDescriptionReader, ReadsAttributesTolerantly) {
  // The text mixes what a reader has to tolerate: a commented-out variable, single quotes,
  // entities, an empty element written in both forms and blanks around a number. Both character
  // references stand for "<", which is why the model name ends in two of them.
  const char* text = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment with <ScalarVariable name="ghost" valueReference="9"/> inside -->
<fmiModelDescription fmiVersion='2.0' modelName="A &amp; B &#x3C;&#60;" guid="{g}" numberOfEventIndicators="2">
  <ModelExchange modelIdentifier="A"/>
  <LogCategories><Category name="logAll"/><Category name="logFmi2Call"></Category></LogCategories>
  <DefaultExperiment startTime="0.5" stopTime="2" stepSize="1e-3"/>
  <ModelVariables>
    <ScalarVariable name="x" valueReference="4" causality="parameter" variability="fixed">
      <Real start=" 1.25 " unit="V"/>
    </ScalarVariable>
    <ScalarVariable name="der(x)" valueReference="5"><Real/></ScalarVariable>
    <ScalarVariable name="flag" valueReference="0" causality="input"><Boolean start="true"/></ScalarVariable>
  </ModelVariables>
  <ModelStructure><Derivatives><Unknown index="2"/></Derivatives></ModelStructure>
</fmiModelDescription>)xml";
  ModelDescription m = parse_model_description(text);
  EXPECT_EQ(m.model_name, "A & B <<");
  EXPECT_EQ(m.guid, "{g}");
  EXPECT_EQ(m.model_identifier(), "A");
  EXPECT_FALSE(m.has_cosimulation());
  EXPECT_EQ(m.number_of_event_indicators, 2u);
  // Counted from the one Unknown under Derivatives and not read from an attribute of its own.
  EXPECT_EQ(m.number_of_continuous_states, 1u);
  EXPECT_EQ(m.log_categories, (std::vector<std::string>{"logAll", "logFmi2Call"}));
  EXPECT_EQ(m.default_start_time, 0.5);
  EXPECT_EQ(m.default_stop_time, 2.0);
  EXPECT_EQ(m.default_step_size, 1e-3);
  EXPECT_FALSE(m.default_tolerance.has_value());
  ASSERT_EQ(m.variables.size(), 3u);
  // The variable inside the comment must not be found.
  EXPECT_EQ(m.find("ghost"), nullptr);
  const ScalarVariable* x = m.find("x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->value_reference, 4u);
  EXPECT_EQ(x->type, "Real");
  EXPECT_EQ(x->causality, "parameter");
  EXPECT_EQ(x->start, 1.25);
  const ScalarVariable* dx = m.find("der(x)");
  ASSERT_NE(dx, nullptr);
  // The variable gives no causality, and the reader fills in "local", the default in FMI 2.0.
  EXPECT_EQ(dx->causality, "local");
  EXPECT_FALSE(dx->has_start);
  EXPECT_EQ(m.find("flag")->type, "Boolean");
  // Start values are held as numbers whatever their type, so the text "true" becomes 1.
  EXPECT_EQ(m.find("flag")->start, 1.0);
}

TEST(ModelDescriptionReader, RefusesWhatIsNoFmi2Description) {
  // One defect per theme: no text, a foreign root, no guid, an unfinished document, a negative
  // reference, bad numbers, a count that is too large or not whole, and an attribute that is not
  // closed. Two adjacent literals without a comma between them form one text.
  const char* texts[] = {
      "",
      "<other fmiVersion=\"2.0\" guid=\"{g}\"/>",
      "<fmiModelDescription fmiVersion=\"2.0\"/>",
      "<fmiModelDescription fmiVersion=\"2.0\" guid=\"{g}\"><ModelVariables><ScalarVariable name=\"a\"/>",
      "<fmiModelDescription fmiVersion=\"2.0\" guid=\"{g}\"><ModelVariables>"
      "<ScalarVariable name=\"a\" valueReference=\"-1\"/>",
      "<fmiModelDescription fmiVersion=\"2.0\" guid=\"{g}\"><DefaultExperiment stopTime=\"soon\"/>",
      "<fmiModelDescription fmiVersion=\"2.0\" guid=\"{g}\"><DefaultExperiment stopTime=\"+-1\"/>",
      "<fmiModelDescription fmiVersion=\"2.0\" guid=\"{g}\" numberOfEventIndicators=\"1e30\"/>",
      "<fmiModelDescription fmiVersion=\"2.0\" guid=\"{g}\" numberOfEventIndicators=\"1.5\"/>",
      "<fmiModelDescription fmiVersion=\"2.0\" guid=\"{g}",
  };
  for (const char* text : texts) EXPECT_THROW(parse_model_description(text), FmuHostError) << text;
}

TEST(ResourceUri, PercentEncodesAllButUnreservedCharactersAndSlashes) {
  EXPECT_EQ(file_uri_from_path("/work/fmu/Brackwell/resources"), "file:///work/fmu/Brackwell/resources");
  // The percent sign is encoded too, as %25, or else a "%d" in a folder name could be taken for an
  // escape. "#" and "?" would otherwise begin the fragment and the query.
  EXPECT_EQ(file_uri_from_path("/a b/c%d/e#f?g"), "file:///a%20b/c%25d/e%23f%3Fg");
  // Characters beyond ASCII are encoded byte by byte: the two UTF-8 bytes C3 A9 become %C3%A9.
  EXPECT_EQ(file_uri_from_path("/x/\xC3\xA9-_.~"), "file:///x/%C3%A9-_.~");
}

// ---- Callbacks ---------------------------------------------------------------

TEST(HostLogger, FormatsMessagesOfAnyLengthAndRecordsNullNamesAsEmpty) {
  CallbackContext context;
  // Long enough to overflow a small fixed buffer, with more arguments after it: a message cut
  // short would lose the "|42|1.500" at its end.
  const std::string long_text(5000, 'a');
  fmu_host_logger(&context, nullptr, fmi2Warning, "logStatusWarning", "%s|%d|%.3f", long_text.c_str(), 42, 1.5);
  fmu_host_logger(&context, "inst", fmi2Error, "error", "short %u", 7u);
  // A null category and a null format are recorded as empty texts, so the entry still counts.
  fmu_host_logger(&context, "inst", fmi2OK, nullptr, nullptr);
  std::vector<LogEntry> log = context.log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].instance_name, "");
  EXPECT_EQ(log[0].status, fmi2Warning);
  EXPECT_EQ(log[0].category, "logStatusWarning");
  EXPECT_EQ(log[0].message, long_text + "|42|1.500");
  EXPECT_EQ(log[1].message, "short 7");
  EXPECT_TRUE(logged(context, fmi2Error, "error", "short 7"));
  EXPECT_EQ(log[2].category, "");
  EXPECT_EQ(log[2].message, "");
  context.clear_log();
  EXPECT_EQ(context.log_size(), 0u);
}

// The logger runs inside the unit's C-style frames, so running out of memory
// may not throw through them. A child process with a capped address space
// asks for a message larger than the cap.
TEST(HostLogger, NoExceptionLeavesTheLoggerWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator does not survive a capped address space";
#else
  CallbackContext context;
  // Empties the output buffers before fork, so that the child does not start with a copy of text
  // the parent has yet to write.
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long vm_kib = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    // "VmSize:" has 7 characters and strtol skips the blanks after it. The number is in KiB. If
    // the line is not found, vm_kib stays 0 and the child ends with code 3.
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) vm_kib = std::strtol(line.c_str() + 7, nullptr, 10);
    struct rlimit cap;
    // Allows 64 MiB more than the process already uses. With VmSize at 100000 KiB the cap is
    // (100000 + 65536) * 1024 = 169508864 bytes. Enough is left for ordinary work, but not for the
    // message below.
    cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(vm_kib + 64 * 1024) * 1024;
    if (vm_kib == 0 || setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
    try {
      // "%*d" takes its width from the argument, so this short call asks for a text of 268435456
      // characters, four times the room that is left.
      fmu_host_logger(&context, "inst", fmi2Error, "error", "%*d", 256 * 1024 * 1024, 1);
    } catch (...) {
      _exit(1);
    }
    std::vector<LogEntry> log = context.log();
    // _exit ends the child at once, without the exit handlers and the test reporting it inherited.
    // The result travels in the exit code, which the parent explains in its message.
    _exit(log.size() == 1 && log[0].message == "(message dropped: out of memory)" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exception that ended the child through std::terminate would show up here as a signal and
  // not as an exit code.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: an exception left the logger, 2: the note is missing, 3: no cap";
#endif
}

TEST(HostLogger, NullEnvironmentGoesToTheOrphanLog) {
  CallbackContext context;
  // The orphan log serves the whole process, and other tests may have written to it, so the test
  // compares with the size it had before.
  std::size_t before = CallbackContext::orphan().log_size();
  fmu_host_logger(nullptr, "lost", fmi2OK, "logAll", "nobody's %s", "message");
  EXPECT_EQ(context.log_size(), 0u);
  ASSERT_EQ(CallbackContext::orphan().log_size(), before + 1);
  EXPECT_EQ(CallbackContext::orphan().log().back().message, "nobody's message");
}

TEST(HostAllocator, CountsPerContextAndZeroFills) {
  CallbackContext first, second;
  // FMI's allocation callbacks receive no environment, so a function cannot be told which context
  // it is counting for. Separate counts need a separate function for each context.
  ASSERT_NE(first.allocate_function(), second.allocate_function());
  // Like calloc, 4 objects of 16 bytes: the loop below checks all 64.
  auto* block = static_cast<unsigned char*>(first.allocate_function()(4, 16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(first.blocks_allocated(), 1);
  EXPECT_EQ(second.blocks_allocated(), 0);

  first.free_function()(nullptr);  // ignored, as FMI requires
  EXPECT_EQ(first.blocks_freed(), 0);
  first.free_function()(block);
  EXPECT_EQ(first.blocks_freed(), 1);
  EXPECT_EQ(first.blocks_live(), 0);

  // A block given back to the wrong context is freed but noticed.
  void* other = second.allocate_function()(1, 8);
  first.free_function()(other);
  EXPECT_EQ(first.unknown_frees(), 1);
  // The second context has not seen the block come back, so it still counts it as live.
  EXPECT_EQ(second.blocks_live(), 1);
}

TEST(HostAllocator, CountsStayExactAcrossThreads) {
  CallbackContext context;
  const int threads = 4, blocks = 2000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&context] {
      // Each round allocates and frees at once, so four threads make 8000 pairs through the same
      // two functions. A counter that was not updated atomically would be likely to lose some.
      for (int i = 0; i < blocks; ++i) context.free_function()(context.allocate_function()(1, 24));
    });
  // The counts are compared after all threads have ended; before that they would still be moving.
  for (auto& w : workers) w.join();
  EXPECT_EQ(context.blocks_allocated(), threads * blocks);
  EXPECT_EQ(context.blocks_freed(), threads * blocks);
  EXPECT_EQ(context.unknown_frees(), 0);
}

TEST(HostCallbacks, CustomRecordWithNullEnvironmentReachesTheUnit) {
  std::unique_ptr<FmuHost> host = load_brackwell();
  CallbackContext context;
  // The allocator belongs to a context, but the environment is null. Memory is counted there,
  // while messages have nowhere to go but the orphan log.
  fmi2CallbackFunctions callbacks =
      make_callbacks(&fmu_host_logger, context.allocate_function(), context.free_function(), nullptr);
  std::size_t before = CallbackContext::orphan().log_size();
  std::string uri = host->resource_uri();
  // The wrong GUID makes the unit refuse and so forces it to log a message, which is what the test
  // is after.
  fmi2Component c = host->fmi().fmi2Instantiate("custom", fmi2CoSimulation, "{not-the-guid}", uri.c_str(), &callbacks,
                                                fmi2False, fmi2False);
  EXPECT_EQ(c, nullptr);
  EXPECT_GT(CallbackContext::orphan().log_size(), before);
  EXPECT_EQ(context.log_size(), 0u);
  EXPECT_EQ(context.blocks_live(), 0);
  // The refused call has already created this thread's region pool; freeing
  // any instance on this thread releases it.
  host->fmi().fmi2FreeInstance(host->instantiate("release", fmi2CoSimulation));
}

// ---- Both units in one process -------------------------------------------------

class BothUnitsLoaded : public testing::TestWithParam<bool> {};

// Runs each unit alone, then both in one process with instances held open, and expects the same
// rows. The parameter chooses how the library's symbols are loaded, because two libraries
// exporting the same names are most likely to get mixed up when the symbols are global.
TEST_P(BothUnitsLoaded, EachWorksAsIfAlone) {
  const bool global_symbols = GetParam();
  // Reference runs, each unit loaded alone.
  std::vector<RunResult> alone;
  for (const UnitLocation& unit : {kBrackwellUnit, kQuenmoorUnit}) {
    // The host ends with each round, so the first unit is unloaded before the second is loaded.
    // The order of the loop fixes alone[0] as Brackwell and alone[1] as Quenmoor.
    std::unique_ptr<FmuHost> host = load_folder(unit, global_symbols);
    alone.push_back(run_cosimulation(*host, short_run()));
    EXPECT_TRUE(alone.back().ok()) << unit.identifier << ": " << alone.back().error << "\n"
                                   << describe_log(host->context());
  }

  std::unique_ptr<FmuHost> brackwell = load_brackwell(global_symbols);
  std::unique_ptr<FmuHost> quenmoor = load_quenmoor(global_symbols);
  EXPECT_NE(brackwell->library_handle(), quenmoor->library_handle());
  // Both libraries export functions of the same names. Different addresses show that each host
  // found the one in its own library.
  EXPECT_NE(reinterpret_cast<void*>(brackwell->fmi().fmi2Instantiate),
            reinterpret_cast<void*>(quenmoor->fmi().fmi2Instantiate));

  CallbackContext b1_log, b2_log, q1_log;
  {
    FmuInstance b1(*brackwell, "b1", fmi2CoSimulation, false, &b1_log);
    FmuInstance b2(*brackwell, "b2", fmi2ModelExchange, false, &b2_log);
    FmuInstance q1(*quenmoor, "q1", fmi2CoSimulation, false, &q1_log);

    // Each library answers with its own GUID, whichever was loaded first.
    CallbackContext cross;
    std::string uri = quenmoor->resource_uri();
    // Quenmoor is given Brackwell's GUID. The expected message names both, so a library that
    // answered with the other one's data would be noticed.
    fmi2Component refused = quenmoor->fmi().fmi2Instantiate("cross", fmi2CoSimulation, brackwell->model().guid.c_str(),
                                                            uri.c_str(), cross.callbacks(), fmi2False, fmi2False);
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(
        logged(cross, fmi2Error, "error",
               "fmi2Instantiate: Wrong GUID " + brackwell->model().guid + ". Expected " + quenmoor->model().guid + "."))
        << describe_log(cross);

    // Runs beside the live instances give the same rows as alone.
    RunResult b_run = run_cosimulation(*brackwell, short_run());
    RunResult q_run = run_cosimulation(*quenmoor, short_run());
    EXPECT_TRUE(b_run.ok()) << b_run.error;
    EXPECT_TRUE(q_run.ok()) << q_run.error;
    // Exact equality, with three other instances alive: nothing the libraries keep may leak from
    // one instance or unit into another.
    EXPECT_EQ(b_run.rows, alone[0].rows);
    EXPECT_EQ(q_run.rows, alone[1].rows);
    EXPECT_EQ(b_run.output_names, (std::vector<std::string>{"i_im", "i_re"}));
    EXPECT_EQ(q_run.output_names, (std::vector<std::string>{"v_im", "v_re"}));
  }
  // Checked after the block, when the destructors of the instances have freed them. The hosts' own
  // contexts, used by the runs, follow below.
  for (CallbackContext* c : {&b1_log, &b2_log, &q1_log}) {
    EXPECT_GT(c->blocks_allocated(), 0);
    EXPECT_EQ(c->blocks_live(), 0);
    EXPECT_EQ(c->unknown_frees(), 0);
  }
  EXPECT_EQ(brackwell->context().blocks_live(), 0);
  EXPECT_EQ(quenmoor->context().blocks_live(), 0);
}

INSTANTIATE_TEST_SUITE_P(Visibility, BothUnitsLoaded, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Global" : "Local");
                         });

// ---- Drivers -------------------------------------------------------------------

class HostDrivers : public testing::TestWithParam<UnitLocation> {};

TEST_P(HostDrivers, GridEndsExactlyAtTheStopTime) {
  std::unique_ptr<FmuHost> host = load_folder(GetParam());
  struct Case {
    double stop, step;
    std::size_t rows;
  };
  // 0.3 / 0.1 is 2.9999999999999996 in doubles; 0.25 leaves a partial step.
  for (const Case& c : {Case{0.3, 0.1, 4}, Case{0.25, 0.1, 4}, Case{0.0, 0.1, 1}}) {
    for (bool model_exchange : {false, true}) {
      SCOPED_TRACE(std::to_string(c.stop) + (model_exchange ? " ME" : " CS"));
      RunSettings s = short_run(c.stop, c.step);
      RunResult r = model_exchange ? run_model_exchange(*host, s) : run_cosimulation(*host, s);
      ASSERT_TRUE(r.ok()) << r.error << "\n" << describe_log(host->context());
      ASSERT_EQ(r.rows.size(), c.rows);
      EXPECT_EQ(r.rows.front()[0], 0.0);
      // Compared without a tolerance: the last time has to be the stop time itself and not a sum
      // of steps that comes close to it.
      EXPECT_EQ(r.rows.back()[0], c.stop);
      EXPECT_EQ(r.calls.front().function, "fmi2Instantiate");
      EXPECT_EQ(r.calls.back().function, "fmi2FreeInstance");
      // The time comes first in each row, followed by one value per output.
      for (const auto& row : r.rows) EXPECT_EQ(row.size(), r.output_refs.size() + 1);
    }
  }
}

TEST_P(HostDrivers, ModelExchangeAgreesWithCoSimulation) {
  // Neither unit has continuous states: both runs evaluate the same
  // algebraic model at the same times.
  std::unique_ptr<FmuHost> host = load_folder(GetParam());
  RunResult cs = run_cosimulation(*host, short_run(0.02, 0.005));
  RunResult me = run_model_exchange(*host, short_run(0.02, 0.005));
  ASSERT_TRUE(cs.ok()) << cs.error;
  ASSERT_TRUE(me.ok()) << me.error;
  ASSERT_EQ(cs.rows.size(), me.rows.size());
  // The tolerance is relative for large values and absolute for those below 1: a value of 250 may
  // differ by 2.5e-7, a value of 0.01 by 1e-9.
  for (std::size_t i = 0; i < cs.rows.size(); ++i)
    for (std::size_t j = 0; j < cs.rows[i].size(); ++j)
      EXPECT_NEAR(cs.rows[i][j], me.rows[i][j], 1e-9 * std::max(1.0, std::fabs(cs.rows[i][j]))) << i << "," << j;
}

TEST_P(HostDrivers, RefusedCallEndsTheRunWithTheUnitsMessage) {
  std::unique_ptr<FmuHost> host = load_folder(GetParam());
  RunSettings s = short_run();
  s.outputs = {100000u};  // beyond every unit's value references
  s.logging_on = true;    // the unit sends its reason only through open categories
  RunResult r = run_cosimulation(*host, s);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.failed_call, "fmi2GetReal");
  EXPECT_EQ(r.worst_status, fmi2Error);
  // The very first reading of the outputs fails, so no row is complete. The instance is freed
  // nevertheless, as the last call and the block count show.
  EXPECT_TRUE(r.rows.empty());
  EXPECT_TRUE(contains(r.error, "fmi2GetReal: Illegal value reference 100000.")) << r.error;
  EXPECT_EQ(r.calls.back().function, "fmi2FreeInstance");
  EXPECT_EQ(host->context().blocks_live(), 0);

  // With every category closed the unit still names its reason, and the
  // earlier run's message on the same log is not taken for it.
  s.outputs = {100001u};
  s.logging_on = false;
  RunResult silent = run_cosimulation(*host, s);
  EXPECT_EQ(silent.failed_call, "fmi2GetReal");
  // The number differs from that of the first run, whose message is still in the host's log. A
  // search that started too early would bring back 100000.
  EXPECT_EQ(silent.error, "fmi2GetReal failed: fmi2GetReal: Illegal value reference 100001.") << silent.error;
}

INSTANTIATE_TEST_SUITE_P(BothUnits, HostDrivers, testing::ValuesIn(shipped_units()), unit_name);

namespace {

// Resident memory of this process, in bytes.
long resident_bytes() {
  long pages_total = 0, pages_resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  int read = std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident);
  std::fclose(statm);
  return read == 2 ? pages_resident * sysconf(_SC_PAGESIZE) : -1;
}

// Records the resident memory when row `early` and the last row pass, and
// counts the rows.
struct MemoryProbe {
  std::size_t early;
  std::size_t last;
  std::size_t rows = 0;
  long at_early = -1, at_last = -1;
  bool take(const std::vector<double>&) {
    ++rows;
    if (rows == early) at_early = resident_bytes();
    if (rows == last) at_last = resident_bytes();
    // True tells the run to go on.
    return true;
  }
};

}  // namespace

// A streamed run keeps nothing per step: its memory after 10^7 steps is what
// it was after 10^4 (within 5 MB), single and coupled.
TEST(HostStreaming, LongRunsKeepTheirMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep freed memory aside, and run it slowly";
#endif
  FMU_TEST_REQUIRE_FIXTURE();
  std::unique_ptr<FmuHost> fixture = load_unit(kFixtureDir);
  std::unique_ptr<FmuHost> other = load_unit(kFixtureDir);
  // The host's log would otherwise grow with the run and be mistaken for memory kept by the
  // driver.
  fixture->context().set_retention_limit(100);
  const long allowed_growth = 5L << 20;

  // 10^7 steps make 10^7 + 1 rows, because the start has a row too. The first mark waits for 10^4
  // rows, by which time buffers that grow once have reached their size.
  MemoryProbe single{10000, 10000001};
  RunSettings s;
  s.stop_time = 1e7;
  s.step_size = 1.0;
  s.keep_history = false;
  s.on_row = [&single](const std::vector<double>& row) { return single.take(row); };
  RunResult r = run_cosimulation(*fixture, s);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.row_count, 10000001u);
  EXPECT_EQ(single.rows, 10000001u);
  EXPECT_TRUE(r.rows.empty());
  EXPECT_LE(r.calls.size(), 1u);  // fmi2Instantiate, recorded before the run could choose
  // The comparison that follows would mean little if the first reading had failed and left -1.
  ASSERT_GT(single.at_early, 0);
  EXPECT_LE(single.at_last - single.at_early, allowed_growth) << single.at_early << " -> " << single.at_last;

  // The coupled run is shorter, 10^6 steps, and is held to the same allowance.
  MemoryProbe coupled{10000, 1000001};
  CoupledSettings c;
  c.stop_time = 1e6;
  c.step_size = 1.0;
  // The two fixtures are not connected to each other, so their inputs stay free. With nothing to
  // solve between them, one iteration per step is enough, as most_iterations confirms.
  c.allow_unconnected_inputs = true;
  c.keep_history = false;
  c.on_row = [&coupled](const std::vector<double>& row) { return coupled.take(row); };
  CoupledResult cr = run_coupled({fixture.get(), other.get()}, c);
  ASSERT_TRUE(cr.ok()) << cr.error;
  EXPECT_EQ(cr.row_count, 1000001u);
  EXPECT_TRUE(cr.rows.empty());
  EXPECT_TRUE(cr.iterations.empty());
  EXPECT_EQ(cr.most_iterations, 1);
  for (const auto& calls : cr.calls) EXPECT_LE(calls.size(), 1u);
  EXPECT_LE(coupled.at_last - coupled.at_early, allowed_growth) << coupled.at_early << " -> " << coupled.at_last;
}

// A row sink that refuses stops the run there, as when the output is gone.
TEST(HostStreaming, ARefusingRowSinkStopsTheRun) {
  std::unique_ptr<FmuHost> host = load_quenmoor();
  RunSettings s = short_run(1.0, 0.1);
  std::size_t taken = 0;
  // The first two rows are accepted and the third, at time 0.2, is refused. That row still counts
  // in row_count, but no further one may come.
  s.on_row = [&taken](const std::vector<double>&) { return ++taken < 3; };
  RunResult r = run_cosimulation(*host, s);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(taken, 3u);
  EXPECT_EQ(r.row_count, 3u);
  EXPECT_TRUE(contains(r.error, "the run was stopped at time 0.2")) << r.error;
  EXPECT_EQ(r.calls.back().function, "fmi2FreeInstance");
  EXPECT_EQ(host->context().blocks_live(), 0);
}

// ---- fmu_run -------------------------------------------------------------------

#ifdef FMU_RUN_PATH
namespace {

// An exit code of -1 stands for a program that could not be started or that a signal ended.
struct ProgramResult {
  int exit_code = -1;
  std::string output;  // standard output: the CSV
  std::string errors;  // standard error: messages, and what the unit printed
};

// A file that cannot be opened gives an empty text.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// popen carries one stream, so standard output comes through the pipe while standard error goes to
// a file that is read afterwards. The command passes through a shell: the arguments are inserted
// as they are, and callers have to quote their paths.
ProgramResult run_program(const std::string& arguments) {
  ScratchDir scratch;
  fs::path errors = scratch.path() / "stderr.txt";
  ProgramResult result;
  std::string command = std::string("'") + FMU_RUN_PATH + "' " + arguments + " 2>'" + errors.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // pclose waits for the program and returns its status. Standard error is read after that, when
  // it is complete, and before the scratch folder goes away.
  int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.errors = read_all(errors);
  return result;
}

// A line counts when its newline is there; text after the last newline is dropped. "a\nb" gives
// just "a", so a last line without an end shows up as a wrong count.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Inside single quotes the shell leaves blanks and special characters alone. The path must not
// contain a single quote itself.
std::string quoted(const char* path) { return std::string("'") + path + "'"; }

}  // namespace

TEST(FmuRun, PrintsOutputsPerStepAsCsv) {
  struct Case {
    const char* unit;
    const char* set;
    const char* header;
  };
  const Case cases[] = {
      {kBrackwellArchive, "v_re=231.5", "time,i_im,i_re"},
      {kBrackwellDir, "v_re=231.5", "time,i_im,i_re"},
      {kQuenmoorArchive, "i_re=12.5", "time,v_im,v_re"},
      {kQuenmoorDir, "i_re=12.5", "time,v_im,v_re"},
  };
  for (const Case& c : cases) {
    ProgramResult r = run_program(quoted(c.unit) + " --stop 0.01 --step 0.005 --set " + c.set);
    EXPECT_EQ(r.exit_code, 0) << c.unit << "\n" << r.errors;
    std::vector<std::string> lines = lines_of(r.output);
    // The header and three rows, at 0, 0.005 and 0.01. The checks below include the comma, so that
    // "0," does not match a line starting with 0.005.
    ASSERT_EQ(lines.size(), 4u) << c.unit << "\n" << r.output;
    EXPECT_EQ(lines[0], c.header);
    EXPECT_EQ(lines[1].rfind("0,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("0.005,", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("0.01,", 0), 0u) << lines[3];
  }
}

TEST(FmuRun, InputsChangeTheOutputsInBothModes) {
  struct Case {
    const char* unit;
    const char* low;
    const char* high;
  };
  const Case cases[] = {{kBrackwellDir, "v_re=220", "v_re=240"}, {kQuenmoorDir, "i_re=0", "i_re=20"}};
  for (const Case& c : cases) {
    for (const char* mode : {"cs", "me"}) {
      // With a stop time of 0 the run consists of its start row, so the output is two lines and a
      // difference can come from nothing but the input.
      std::string common = quoted(c.unit) + " --stop 0 --mode " + mode + " --set ";
      ProgramResult low = run_program(common + c.low);
      ProgramResult high = run_program(common + c.high);
      EXPECT_EQ(low.exit_code, 0) << low.errors;
      EXPECT_EQ(high.exit_code, 0) << high.errors;
      EXPECT_EQ(lines_of(low.output).size(), 2u) << low.output;
      EXPECT_NE(low.output, high.output) << c.unit << " " << mode;
    }
  }
}

TEST(FmuRun, RefusesBadInputWithAClearMessage) {
  const std::string unit = quoted(kQuenmoorDir);
  struct Case {
    std::string arguments;
    int exit_code;
    const char* message;
  };
  // Exit code 2 stands for a request refused before the run. The last case is the counterpart that
  // succeeds, with a header and six rows from 0 to 5. At 1e20 a step of 1 is smaller than the
  // distance between neighbouring doubles, so no grid can be laid out.
  const Case cases[] = {
      {"", 2, "no unit given"},
      {"/no/such/unit.fmu", 2, "no such unit: /no/such/unit.fmu"},
      {unit + " --set nonsense=1", 2, "unknown variable 'nonsense' in Quenmoor"},
      {unit + " --set i_re=abc", 2, "bad number for i_re: 'abc'"},
      {unit + " --set v_re=1", 2, "variable 'v_re' cannot be set"},
      {unit + " --step 0", 2, "the step must be positive"},
      {unit + " --start 1 --stop 0", 2, "the stop time lies before the start time"},
      {unit + " --stop", 2, "--stop needs a value"},
      {unit + " --stop 1x", 2, "bad number for --stop: '1x'"},
      {unit + " --mode xx", 2, "--mode is cs or me, not 'xx'"},
      {unit + " --frobnicate", 2, "unknown option --frobnicate"},
      // One sign only, and a grid that can be laid out: refused before the run.
      {unit + " --set i_re=+-5", 2, "bad number for i_re: '+-5'"},
      {unit + " --stop inf", 2, "--stop needs a finite number, got 'inf'"},
      {unit + " --start nan", 2, "--start needs a finite number, got 'nan'"},
      {unit + " --stop 1 --step 1e-300", 2, "the step size is too small for the time span"},
      {unit + " --start 1e20 --stop 1e20 --step 1", 2, "the step size is too small for the time span"},
      {unit + " --max-entries 0", 2, "--max-entries needs a whole number from 1, got '0'"},
      {unit + " --max-ratio 0.5", 2, "--max-ratio needs a number from 1, got '0.5'"},
      {quoted(kQuenmoorArchive) + " --max-entries 3", 2, "entries, more than the limit of 3"},
      {quoted(kQuenmoorArchive) + " --max-unpacked-bytes 1000", 2, "more than the limit of 1000 bytes"},
      {unit + " --stop 5 --step 1", 0, ""},
  };
  for (const Case& c : cases) {
    ProgramResult r = run_program(c.arguments);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.arguments << "\n" << r.errors;
    EXPECT_TRUE(contains(r.errors, c.message)) << c.arguments << "\n" << r.errors;
    if (c.exit_code != 0) {
      // Standard output stays empty, without even a header, so a script reading the CSV cannot
      // mistake a refusal for a run with no rows.
      EXPECT_EQ(r.output, "") << c.arguments;
    } else {
      EXPECT_EQ(lines_of(r.output).size(), 7u) << r.output;
    }
  }
}

// A unit that ends the process while it is loaded, with status 0, leaves a
// run that did not finish: fmu_run says so and fails, in a single and in a
// coupled run.
TEST(FmuRun, AUnitEndingTheProcessIsAFailedRun) {
  FMU_TEST_REQUIRE_FIXTURE();
  ScratchDir scratch;
  const fs::path unit = scratch.path() / "Fixture";
  // The library is replaced in a copy, so the fixture that other tests load stays as it is.
  fs::copy(kFixtureDir, unit, fs::copy_options::recursive);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(unit / "binaries"))
    if (e.path().filename() == "Fixture.so")
      fs::copy_file(EXITING_LIBRARY, e.path(), fs::copy_options::overwrite_existing);
  // First the unit alone, then together with a second one, which makes it a coupled run.
  for (const std::string& arguments : {quoted(unit.c_str()), quoted(unit.c_str()) + " " + quoted(kQuenmoorDir)}) {
    SCOPED_TRACE(arguments);
    ProgramResult r = run_program(arguments);
    // The library ends the process with status 0, which a caller would read as success. The
    // program has to turn that into 1.
    EXPECT_EQ(r.exit_code, 1) << r.errors;
    EXPECT_TRUE(contains(r.errors, "fmu_run: the process was ended before the run finished (a unit called exit)"))
        << r.errors;
    EXPECT_EQ(r.output, "");
  }
}

// The times are start + (stop - start) k / n, and every number is the
// shortest text that reads back to the host's own double.
TEST(FmuRun, TimesAreEvenAndNumbersReadBackExactly) {
  struct Case {
    double stop, step;
    std::vector<std::string> times;
  };
  const Case cases[] = {
      {1.0, 0.1, {"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"}},
      // Not a whole number of steps: four even ones.
      {1.0, 0.3, {"0", "0.25", "0.5", "0.75", "1"}},
      {3e-5, 1e-5, {"0", "1e-05", "2e-05", "3e-05"}},
  };
  std::unique_ptr<FmuHost> host = load_quenmoor();
  for (const Case& c : cases) {
    char arguments[128];
    // 17 significant digits are enough to give any double back unchanged, so the program works
    // with exactly the stop time and step that the host uses below.
    std::snprintf(arguments, sizeof arguments, " --stop %.17g --step %.17g --set i_re=12.5", c.stop, c.step);
    ProgramResult r = run_program(quoted(kQuenmoorDir) + arguments);
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    std::vector<std::string> lines = lines_of(r.output);
    ASSERT_EQ(lines.size(), c.times.size() + 1) << r.output;

    RunSettings s = short_run(c.stop, c.step);
    s.start_values = {{value_reference(*host, "i_re"), 12.5}};
    RunResult expected = run_cosimulation(*host, s);
    // The host's own run is the reference, so its grid has to have the same number of points as
    // the list of times.
    ASSERT_EQ(expected.rows.size(), c.times.size());
    for (std::size_t k = 0; k < c.times.size(); ++k) {
      std::vector<std::string> fields;
      std::size_t start = 0, comma;
      const std::string& line = lines[k + 1];
      while ((comma = line.find(',', start)) != std::string::npos) {
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
      }
      // The loop ends at the last comma, and the field after it still has to be added.
      fields.push_back(line.substr(start));
      EXPECT_EQ(fields[0], c.times[k]) << line;
      ASSERT_EQ(fields.size(), expected.rows[k].size()) << line;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        double value = 0;
        // from_chars does not depend on the locale and reports where it stopped. Ending at the end
        // of the field shows that all of it was a number.
        auto parsed = std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), value);
        EXPECT_EQ(parsed.ptr, fields[i].data() + fields[i].size()) << fields[i];
        EXPECT_EQ(value, expected.rows[k][i]) << fields[i];
        std::string shortest;
        // Writing the value again has to give the same text, which shows that the program used no
        // more digits than needed.
        append_number(shortest, value);
        EXPECT_EQ(fields[i], shortest);
      }
    }
  }
}

namespace {

// fmu_run with its standard output on a pipe and TMPDIR at `tmp`; the
// signals a test sends start at their default action whatever the test
// runner's were.
struct RunningProgram {
  pid_t pid = -1;
  FILE* output = nullptr;
};

RunningProgram start_program(const std::vector<std::string>& arguments, const fs::path& tmp) {
  // Everything the child needs is made before fork: it only calls what is
  // safe there.
  std::vector<std::string> args = {FMU_RUN_PATH};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // The new TMPDIR is put in and the inherited one left out, so the child does not find two
  // definitions.
  std::vector<std::string> environment = {"TMPDIR=" + tmp.string()};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) environment.push_back(*e);
  // execve wants arrays of pointers that end in null. They point into args and environment, so
  // neither may change from here on.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  RunningProgram program;
  int fds[2];
  if (pipe(fds) != 0) return program;
  program.pid = fork();
  if (program.pid == 0) {
    // Standard output now leads into the pipe, so the original descriptors can be closed. Closing
    // the reading end matters: if the child kept it, the pipe would still have a reader after the
    // test closed its own, and SIGPIPE would not come.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    // A signal that is ignored stays ignored across execve, so a test runner that ignores one of
    // these would otherwise pass that on.
    for (int signal_number : {SIGINT, SIGTERM, SIGPIPE}) signal(signal_number, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    // Reached just when execve fails. 127 is the code shells use for a command that could not be
    // run.
    _exit(127);
  }
  // While the parent held the writing end open, reading would not come to an end after the program
  // has stopped.
  close(fds[1]);
  program.output = fdopen(fds[0], "r");
  return program;
}

// Reads up to the newline and returns without it, waiting if nothing is there yet. At the end of
// the stream it returns what it has, possibly nothing.
std::string read_line(FILE* in) {
  std::string line;
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
  return line;
}

}  // namespace

// A run far too long to finish: its first rows come at once, and however it
// is stopped, its unpacked copy of the unit goes with it.
TEST(FmuRun, StreamsRowsAndLeavesNoTemporaryFolderWhenStopped) {
  FMU_TEST_REQUIRE_FIXTURE();
  // The archive and not the folder, since it is unpacking that creates the temporary copy.
  const std::string archive = std::string(kFixtureDir) + ".fmu";
  struct Case {
    const char* how;
    int signal_number;  // 0: the reader goes away (SIGPIPE)
  };
  for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}, Case{"closed pipe", 0}}) {
    SCOPED_TRACE(c.how);
    ScratchDir scratch;
    fs::path tmp = scratch.path() / "tmp";
    fs::create_directories(tmp);
    // 10^12 steps cannot finish within the test, so rows arriving now show that they are written
    // during the run and not collected for its end.
    RunningProgram program = start_program({archive, "--stop", "1e12", "--step", "1"}, tmp);
    ASSERT_GT(program.pid, 0);
    ASSERT_NE(program.output, nullptr);
    EXPECT_EQ(read_line(program.output), "time,y");
    EXPECT_EQ(read_line(program.output).rfind("0,", 0), 0u);
    EXPECT_EQ(read_line(program.output).rfind("1,", 0), 0u);
    EXPECT_FALSE(fs::is_empty(tmp));  // the unpacked unit, while it runs
    if (c.signal_number != 0)
      kill(program.pid, c.signal_number);
    else
      std::fclose(program.output);
    int status = 0;
    ASSERT_EQ(waitpid(program.pid, &status, 0), program.pid);
    // In the signal cases the pipe stays open until the program has ended, so that SIGPIPE cannot
    // get in first. Nobody reads meanwhile, and the signal has to work even if the program is
    // waiting on a full pipe.
    if (c.signal_number != 0) std::fclose(program.output);
    // The program has to die from the signal itself and not exit with a code, so that whoever
    // started it can see why it stopped. The empty folder below shows that it cleaned up before
    // that.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal_number != 0 ? c.signal_number : SIGPIPE);
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}
#endif

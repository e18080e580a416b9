// The units as another machine gets them: each unit's library needs only
// the C library's own parts, exports exactly its interface, asks for no
// newer C library than the README states, carries the licences of what it
// links, and runs from its archive in a process that cannot load the
// system's LAPACK, MINPACK, Fortran runtime or C++ library.
#include "fmi/fmi2_api.h"
#include "host/fmu_host.h"

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef FMU_OUTPUT_DIR
#error "FMU_OUTPUT_DIR must name the folder of the built units"
#endif
#ifndef ARCHIVE_RUNNER_PATH
#error "ARCHIVE_RUNNER_PATH must name the C host"
#endif
#ifndef STUB_LIBRARY_DIR
#error "STUB_LIBRARY_DIR must name the folder of the stub libraries"
#endif
#ifndef STUB_EXIT_STATUS
#error "STUB_EXIT_STATUS must be the stubs' exit status"
#endif

namespace fs = std::filesystem;

namespace {

// What the dynamic section and symbol table of a shared object say.
struct DynamicInfo {
  std::set<std::string> needed;
  std::set<std::string> exported;           // defined, global or weak, default visibility
  std::set<std::string> required_versions;  // e.g. "GLIBC_2.34"
  // Each symbol the library takes from elsewhere, with the version it asks
  // for ("" when unversioned); one name may be taken at several versions.
  std::multimap<std::string, std::string> imported;
};

DynamicInfo read_dynamic_info(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DynamicInfo info;
  if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
      bytes[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << path << " is no 64-bit ELF file";
    return info;
  }
  const char* base = bytes.data();
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
  auto text_at = [&](const Elf64_Shdr& strings, std::size_t offset) {
    return std::string(base + strings.sh_offset + offset);
  };
  // The symbol table, its version indexes and the names of the needed
  // versions come in separate sections; they are joined once all are read.
  const Elf64_Shdr* symbol_table = nullptr;
  const Elf64_Half* version_indexes = nullptr;
  std::map<Elf64_Half, std::string> needed_version_names;
  for (int i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr& section = sections[i];
    const Elf64_Shdr& strings = sections[section.sh_link];
    if (section.sh_type == SHT_GNU_versym)
      version_indexes = reinterpret_cast<const Elf64_Half*>(base + section.sh_offset);
    if (section.sh_type == SHT_DYNAMIC) {
      const auto* entry = reinterpret_cast<const Elf64_Dyn*>(base + section.sh_offset);
      for (; entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == DT_NEEDED) info.needed.insert(text_at(strings, entry->d_un.d_val));
    } else if (section.sh_type == SHT_DYNSYM) {
      symbol_table = &section;
      const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + section.sh_offset);
      for (std::size_t k = 1; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
        const Elf64_Sym& s = symbols[k];
        int binding = ELF64_ST_BIND(s.st_info);
        if (s.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK) &&
            ELF64_ST_VISIBILITY(s.st_other) == STV_DEFAULT)
          info.exported.insert(text_at(strings, s.st_name));
      }
    } else if (section.sh_type == SHT_GNU_verneed) {
      const char* need = base + section.sh_offset;
      while (true) {
        const auto* file = reinterpret_cast<const Elf64_Verneed*>(need);
        const char* aux = need + file->vn_aux;
        for (int a = 0; a < file->vn_cnt; ++a) {
          const auto* version = reinterpret_cast<const Elf64_Vernaux*>(aux);
          info.required_versions.insert(text_at(strings, version->vna_name));
          needed_version_names[version->vna_other] = text_at(strings, version->vna_name);
          aux += version->vna_next;
        }
        if (file->vn_next == 0) break;
        need += file->vn_next;
      }
    }
  }
  if (symbol_table != nullptr) {
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + symbol_table->sh_offset);
    const Elf64_Shdr& strings = sections[symbol_table->sh_link];
    for (std::size_t k = 1; k < symbol_table->sh_size / sizeof(Elf64_Sym); ++k) {
      if (symbols[k].st_shndx != SHN_UNDEF) continue;
      std::string version;
      if (version_indexes != nullptr) {
        auto found = needed_version_names.find(static_cast<Elf64_Half>(version_indexes[k] & 0x7fff));
        if (found != needed_version_names.end()) version = found->second;
      }
      info.imported.emplace(text_at(strings, symbols[k].st_name), version);
    }
  }
  return info;
}

// Whether the loader binds every symbol at load time (DF_BIND_NOW or
// DF_1_NOW) and the object has a segment made read-only after relocation.
struct Hardening {
  bool bind_now = false;
  bool relro = false;
};

Hardening read_hardening(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Hardening found;
  if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
    ADD_FAILURE() << path << " is no ELF file";
    return found;
  }
  const char* base = bytes.data();
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
  const auto* segments = reinterpret_cast<const Elf64_Phdr*>(base + header->e_phoff);
  for (int i = 0; i < header->e_phnum; ++i) {
    if (segments[i].p_type == PT_GNU_RELRO) found.relro = true;
    if (segments[i].p_type != PT_DYNAMIC) continue;
    for (const auto* entry = reinterpret_cast<const Elf64_Dyn*>(base + segments[i].p_offset); entry->d_tag != DT_NULL;
         ++entry) {
      if ((entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_BIND_NOW)) ||
          (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NOW)))
        found.bind_now = true;
    }
  }
  return found;
}

// "GLIBC_2.34" -> {2, 34}; other names -> {0, 0}.
std::pair<int, int> glibc_version(const std::string& name) {
  int major = 0, minor = 0;
  // One number is enough: "GLIBC_2.2.5" gives {2, 2} and "GLIBC_2" gives {2, 0}. Numbers are
  // needed because as text "2.4" would sort after "2.35".
  if (std::sscanf(name.c_str(), "GLIBC_%d.%d", &major, &minor) < 1) return {0, 0};
  return {major, minor};
}

std::set<std::string> specified_exports() {
  std::set<std::string> names = {
#define FMU_TEST_FUNCTION_NAME(name) #name,
      FMI2_FOR_EACH_FUNCTION(FMU_TEST_FUNCTION_NAME)
#undef FMU_TEST_FUNCTION_NAME
          "qrl_init",
      "qrl_init_nogc",
      "qrl_init_once",
      "qrl_thread_data_key",
      "vnk_assert",
      "vnk_assert_warning",
      "vnk_assert_withEquationIndexes",
      "vnk_assert_warning_withEquationIndexes",
      "vnk_terminate",
      "vnk_throw",
      "printInfo"};
  for (const char* record : {"Complex", "Corvel_SIunits_ComplexCurrent", "Corvel_SIunits_ComplexVoltage",
                             "Daltrex_Types_myComplexAdmittance", "Daltrex_Types_myComplexImpedance"}) {
    names.insert(std::string("vnk_") + record);
    names.insert(std::string("boxptr_") + record);
  }
  return names;
}

// The identifier serves as the name of the unit's folder, archive and library. The outputs are the
// value references that both hosts read, in the same order.
struct Unit {
  const char* identifier;
  std::vector<fmi2ValueReference> outputs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Unit.
// Without it a failing test would show the parameter as raw bytes.
void PrintTo(const Unit& unit, std::ostream* out) { *out << unit.identifier; }

std::string library_of(const Unit& unit) {
  return std::string(FMU_OUTPUT_DIR) + "/" + unit.identifier + "/binaries/linux64/" + unit.identifier + ".so";
}
std::string archive_of(const Unit& unit) { return std::string(FMU_OUTPUT_DIR) + "/" + unit.identifier + ".fmu"; }

// Runs a program with LD_LIBRARY_PATH at the stub libraries; its exit status
// (or 128 + signal), and what it wrote to standard output.
int run_with_stub_libraries(const std::vector<std::string>& args, std::string& output) {
  // The process id keeps test processes that run side by side from writing to the same file.
  fs::path out_file = fs::temp_directory_path() / ("self_contained_out_" + std::to_string(getpid()));
  std::vector<std::string> environment = {std::string("LD_LIBRARY_PATH=") + STUB_LIBRARY_DIR};
  // An inherited LD_LIBRARY_PATH would compete with the stub folder, and LD_PRELOAD could bring in
  // libraries of its own. The rest of the environment is passed on.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
      environment.push_back(*e);
  // These arrays point into the strings of `args` and `environment`. Both must be complete before
  // the pointers are taken, since a later push_back could move the strings, and must live until
  // posix_spawn returns.
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is redirected; the child's messages on standard error still reach the
  // test log.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] must be a path to the program. It returns an
  // error number, and the -1 below cannot be confused with an exit status.
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(out_file);
  output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(out_file);
  // For example, a child killed by signal 11 gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SelfContainedUnit : public testing::TestWithParam<Unit> {};

TEST_P(SelfContainedUnit, NeedsOnlyTheCLibrary) {
  const DynamicInfo info = read_dynamic_info(library_of(GetParam()));
  const std::set<std::string> c_library = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0",
                                           "ld-linux-x86-64.so.2"};
  // With no entries the loop below would pass without checking anything.
  EXPECT_FALSE(info.needed.empty());
  for (const std::string& name : info.needed) EXPECT_EQ(c_library.count(name), 1u) << "needs " << name;
}

TEST_P(SelfContainedUnit, ExportsExactlyItsInterface) {
  const DynamicInfo info = read_dynamic_info(library_of(GetParam()));
  const std::set<std::string> expected = specified_exports();
  // The set drops duplicates, so the count reveals a doubled or lost name. Of the 65, 11 are
  // spelled out and 10 come from the records, which leaves 44 for the header's list.
  EXPECT_EQ(expected.size(), 65u);
  // Two passes, one per direction, so that a failure names each surplus or absent symbol.
  for (const std::string& name : info.exported) EXPECT_EQ(expected.count(name), 1u) << "exports " << name;
  for (const std::string& name : expected) EXPECT_EQ(info.exported.count(name), 1u) << "does not export " << name;
}

// The README states glibc 2.17 as the oldest C library the archives run on:
// no symbol may ask for a later version, nor may the library need one.
TEST_P(SelfContainedUnit, AsksForNoNewerCLibraryThanStated) {
  const std::pair<int, int> oldest_supported = {2, 17};
  const DynamicInfo info = read_dynamic_info(library_of(GetParam()));
  EXPECT_FALSE(info.imported.empty());
  for (const auto& [symbol, version] : info.imported) {
    if (!version.empty()) {
      EXPECT_LE(glibc_version(version), oldest_supported) << symbol << " asks for " << version;
    }
  }
  for (const std::string& version : info.required_versions) {
    EXPECT_TRUE(version.rfind("GLIBC_", 0) == 0) << "requires " << version;
    EXPECT_LE(glibc_version(version), oldest_supported) << "requires " << version;
  }
}

// Before glibc 2.34 these lived in libpthread.so.0, not in libc.so.6: a
// library that takes them must name it, or it fails to load there in a host
// that has not loaded libpthread itself.
TEST_P(SelfContainedUnit, NamesLibpthreadForTheThreadFunctionsOfOlderCLibraries) {
  const DynamicInfo info = read_dynamic_info(library_of(GetParam()));
  std::vector<std::string> taken;
  for (const char* symbol : {"pthread_once", "pthread_key_create", "__pthread_key_create", "pthread_key_delete",
                             "pthread_getspecific", "pthread_setspecific", "pthread_create", "pthread_join"})
    if (info.imported.count(symbol) != 0) taken.push_back(symbol);
  if (!taken.empty()) {
    EXPECT_EQ(info.needed.count("libpthread.so.0"), 1u)
        << "takes " << taken.front() << " but does not need libpthread.so.0";
  }
}

// Linked with -z now and -z relro: no lazy binding, and the relocated
// tables (the GOT among them) read-only once loaded.
TEST_P(SelfContainedUnit, IsBoundAtLoadAndItsRelocationsReadOnly) {
  const Hardening hardening = read_hardening(library_of(GetParam()));
  EXPECT_TRUE(hardening.bind_now);
  EXPECT_TRUE(hardening.relro);
}

TEST_P(SelfContainedUnit, ArchiveCarriesTheLicencesOfWhatItLinks) {
  int error = 0;
  zip_t* zip = zip_open(archive_of(GetParam()).c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(zip, nullptr);
  for (const char* file :
       {"LAPACK-and-BLAS.txt", "CopyrightMINPACK.txt", "GCC-runtime-library-exception.txt", "GPL-3.txt"}) {
    std::string entry = std::string("documentation/licenses/") + file;
    zip_stat_t stat;
    EXPECT_EQ(zip_stat(zip, entry.c_str(), 0, &stat), 0) << entry;
    EXPECT_GT(stat.size, 500u) << entry;
  }
  zip_discard(zip);
}

// The stubs would end the child at once if the unit needed any of them.
TEST_P(SelfContainedUnit, RunsFromItsArchiveWithoutTheSystemsLibraries) {
  const Unit& unit = GetParam();
  fs::path work =
      fs::temp_directory_path() / ("self_contained_" + std::string(unit.identifier) + "_" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  std::vector<std::string> args = {ARCHIVE_RUNNER_PATH, archive_of(unit), work.string()};
  for (fmi2ValueReference vr : unit.outputs) args.push_back(std::to_string(vr));
  std::string output;
  int status = run_with_stub_libraries(args, output);
  fs::remove_all(work);
  ASSERT_EQ(status, 0) << "the child ended with " << status << " (" << STUB_EXIT_STATUS
                       << " = it loaded a stub library)\n"
                       << output;

  // The same steps through the project's host, with the system as it is.
  auto host = load_unit(archive_of(unit));
  RunSettings settings;
  settings.stop_time = 0.3;
  settings.step_size = 0.1;
  settings.outputs = unit.outputs;
  RunResult result = run_cosimulation(*host, settings);
  ASSERT_TRUE(result.ok()) << result.error;
  // The child's solves start from its own guesses: the same values, give or
  // take the solvers' tolerance.
  std::istringstream lines(output);
  std::string line;
  std::size_t row = 1;
  for (; std::getline(lines, line); ++row) {
    ASSERT_LT(row, result.rows.size()) << output;
    std::istringstream fields(line);
    std::string field;
    for (std::size_t i = 1; std::getline(fields, field, ','); ++i) {
      ASSERT_LT(i, result.rows[row].size()) << line;
      double expected = result.rows[row][i];
      EXPECT_NEAR(std::stod(field), expected, 1e-9 * std::max(1.0, std::fabs(expected))) << line;
    }
  }
  EXPECT_EQ(row, result.rows.size()) << output;
}

// The last argument names each instance after its unit, so one unit's tests can be picked with a
// filter. GoogleTest accepts only letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(BothUnits, SelfContainedUnit,
                         testing::Values(Unit{"Brackwell", {0, 1}}, Unit{"Quenmoor", {32, 33}}),
                         [](const testing::TestParamInfo<Unit>& info) { return std::string(info.param.identifier); });

TEST(StubLibraries, EndTheProcessThatLoadsThem) {
  for (const char* name : {"liblapack.so.3", "libblas.so.3", "libcminpack.so.1", "libgfortran.so.5", "libquadmath.so.0",
                           "libstdc++.so.6", "libgcc_s.so.1"}) {
    std::string output;
    EXPECT_EQ(run_with_stub_libraries({ARCHIVE_RUNNER_PATH, "--load", name}, output), STUB_EXIT_STATUS) << name;
  }
}

}  // namespace

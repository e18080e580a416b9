/*
 * Creates temporary folders that disappear again with their object, at process exit or on a fatal
 * signal, and unpacks zip archives within given limits. A folder's constructor enters its path in
 * a fixed table under a mutex; the exit and signal handlers read that table without the mutex, and
 * the destructor deletes the folder and then frees its slot. Signal cleanup works only once
 * remove_temporary_folders_on_signals has been called, while exit cleanup is set up by the first
 * registration. Extraction first checks what the archive declares for its entries, then writes
 * them and holds each to its declared size. Failures surface as FmuHostError.
 */
#include "host/archive.h"

#include "host/host_error.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Temporary folders and their removal at any exit
//
// A signal can come at any point, also inside a unit's call, so the handler
// can neither take a lock nor allocate: it reads a fixed table of the live
// folders, and removes each with system calls alone.

namespace {

constexpr int kFolderSlots = 64;
// Includes the terminating null, so the longest path that fits has 1023 characters.
constexpr std::size_t kFolderPathMax = 1024;
char g_folder_paths[kFolderSlots][kFolderPathMax];
// A set flag promises that the path in the same slot is complete, because readers take no lock. It
// is therefore set only after the path has been copied.
std::atomic<bool> g_folder_live[kFolderSlots];
std::mutex g_folder_mutex;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the table without locks");

// The entries of getdents64.
struct LinuxDirent64 {
  unsigned long long d_ino;
  long long d_off;
  // Length of the whole record, name and padding included; adding it to the current offset gives
  // the next record.
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Empties the directory open as `dir`, with async-signal-safe calls only.
// Symbolic links are removed, never followed. Nesting deeper than the
// folder of a unit ever has is left alone.
void empty_directory(int dir, int depth) {
  // Each level keeps its own 2 KiB buffer on the stack, possibly the stack of a signal handler.
  // Depths 0 to 32 make at most 33 buffers, about 66 KiB.
  if (depth > 32) return;
  char buffer[2048];
  bool removed_any = true;
  // Removing entries while reading the directory may skip some: read it
  // again from the start until a pass removes nothing.
  while (removed_any) {
    removed_any = false;
    if (lseek(dir, 0, SEEK_SET) < 0) return;
    while (true) {
      long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      // Zero is the end of the directory and a negative value an error; both end this pass, and
      // removed_any decides whether another follows.
      if (n <= 0) break;
      for (long offset = 0; offset < n;) {
        auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + offset);
        offset += entry->d_reclen;
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        // Without AT_REMOVEDIR this removes files and links but fails on a directory, which then
        // falls through to the recursion below.
        if (unlinkat(dir, entry->d_name, 0) == 0) {
          removed_any = true;
          continue;
        }
        int sub = openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        empty_directory(sub, depth + 1);
        close(sub);
        // Fails while the subdirectory still holds something. That does not count as progress, so
        // an entry that cannot be removed ends the outer loop instead of repeating it forever.
        if (unlinkat(dir, entry->d_name, AT_REMOVEDIR) == 0) removed_any = true;
      }
    }
  }
}

void remove_tree(const char* path) {
  // O_NOFOLLOW refuses a path that has become a symbolic link. A folder that is already gone fails
  // here too, which makes a second removal harmless.
  int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  empty_directory(dir, 0);
  close(dir);
  rmdir(path);
}

void remove_live_folders() {
  for (int slot = 0; slot < kFolderSlots; ++slot)
    if (g_folder_live[slot].load()) remove_tree(g_folder_paths[slot]);
}

// std::exit does not unwind the stack, so folders held by local objects would outlive the process
// without this.
extern "C" void remove_folders_at_exit() { remove_live_folders(); }

extern "C" void remove_folders_on_signal(int signal_number) {
  int saved_errno = errno;
  remove_live_folders();
  // The action is back at the default (SA_RESETHAND); the signal, blocked
  // while the handler runs, then ends the process as it would have.
  raise(signal_number);
  errno = saved_errno;
}

int register_folder(const std::string& path) {
  static const bool at_exit_registered = std::atexit(remove_folders_at_exit) == 0;
  (void)at_exit_registered;
  // Equality is refused as well, since the copy below needs one more byte for the null.
  if (path.size() >= kFolderPathMax) return -1;
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  for (int slot = 0; slot < kFolderSlots; ++slot) {
    if (g_folder_live[slot].load()) continue;
    std::memcpy(g_folder_paths[slot], path.c_str(), path.size() + 1);
    g_folder_live[slot].store(true);
    return slot;
  }
  return -1;  // the folder is still removed with its object, only not on a signal
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "fmu_host_XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy
  // of the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr)
    throw FmuHostError("cannot create a temporary directory in " + base.string() + ": " + std::strerror(errno));
  path_ = buffer.data();
  slot_ = register_folder(path_);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ec;
  // The slot stays live until the removal is over, so a signal arriving halfway still finds the
  // folder and finishes the job. The error code overload keeps the destructor from throwing on a
  // failed removal.
  fs::remove_all(path_, ec);
  if (slot_ >= 0) {
    std::lock_guard<std::mutex> lock(g_folder_mutex);
    g_folder_live[slot_].store(false);
  }
}

void remove_temporary_folders_on_signals() {
  static const bool at_exit_registered = std::atexit(remove_folders_at_exit) == 0;
  (void)at_exit_registered;
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                            SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) != 0) continue;
    // A signal the process was started to ignore stays ignored (nohup, &).
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_folders_on_signal;
    action.sa_flags = SA_RESETHAND;
    // Blocks other signals during the cleanup, so that a second one cannot interrupt it and end
    // the process halfway.
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Extraction

namespace {

// An entry name that stays inside the extraction directory.
bool safe_entry_name(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  // Compares whole path components: "a/../b" is refused, although it would end up inside, while
  // "a..b" passes.
  for (const auto& part : fs::path(name))
    if (part == "..") return false;
  return true;
}

std::string bytes_text(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

std::string ratio_text(double ratio) {
  std::ostringstream text;
  text << ratio;
  return text.str();
}

}  // namespace

void extract_archive(const std::string& archive, const std::string& target, const ExtractionLimits& limits) {
  int error_code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error_code);
  if (zip == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    // The text belongs to the error object, so it is copied into the message before zip_error_fini
    // releases it.
    std::string message = "cannot open archive " + archive + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw FmuHostError(message);
  }
  // Closes the archive on every way out, exceptions included, and discards rather than writes
  // changes.
  std::unique_ptr<zip_t, void (*)(zip_t*)> guard(zip, zip_discard);
  const std::string where = "archive " + archive + ": ";
  zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0) throw FmuHostError(where + "unreadable directory");
  if (static_cast<std::uint64_t>(count) > limits.max_entries)
    throw FmuHostError(where + std::to_string(count) + " entries, more than the limit of " +
                       std::to_string(limits.max_entries));

  // What the archive declares, checked before anything is written.
  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;
  std::uint64_t declared_total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
        !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE))
      throw FmuHostError(where + "unreadable entry " + std::to_string(i));
    std::string name = stat.name;
    if (!safe_entry_name(name)) throw FmuHostError(where + "entry leaves the unit folder: " + name);
    // Multiplying instead of dividing copes with a compressed size of zero: any content is then
    // over the limit. With a limit of 100, 10 compressed bytes may declare 1000 bytes but not
    // 1001.
    if (stat.size > 0 && static_cast<double>(stat.size) > limits.max_ratio * static_cast<double>(stat.comp_size))
      throw FmuHostError(where + "entry " + name + " expands from " + bytes_text(stat.comp_size) + " to " +
                         bytes_text(stat.size) + ", more than the limit of " + ratio_text(limits.max_ratio) +
                         " times its compressed size");
    declared_total += stat.size;
    if (declared_total > limits.max_total_bytes)
      throw FmuHostError(where + "more than the limit of " + bytes_text(limits.max_total_bytes) +
                         " uncompressed (at entry " + name + ")");
    names.push_back(std::move(name));
    sizes.push_back(stat.size);
  }

  // What it delivers: never more than it declared.
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i)];
    fs::path out = fs::path(target) / name;
    std::error_code ec;
    // A trailing slash marks a directory entry. back() needs a non-empty name, which the first
    // pass has ensured.
    if (name.back() == '/') {
      fs::create_directories(out, ec);
      if (ec) throw FmuHostError("cannot create " + out.string() + ": " + ec.message());
      continue;
    }
    fs::create_directories(out.parent_path(), ec);
    if (ec) throw FmuHostError("cannot create " + out.parent_path().string() + ": " + ec.message());
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr) throw FmuHostError(where + "cannot read " + name + ": " + zip_strerror(zip));
    // Declared after the archive's guard and so destroyed before it: the entry closes while its
    // archive is still open.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file_guard(file, zip_fclose);
    std::ofstream sink(out, std::ios::binary);
    if (!sink) throw FmuHostError("cannot write " + out.string());
    std::uint64_t written = 0;
    while (true) {
      zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
      if (n < 0) throw FmuHostError(where + "cannot read " + name + ": " + zip_file_strerror(file));
      if (n == 0) break;
      written += static_cast<std::uint64_t>(n);
      // Checked before the chunk is written, so surplus data never reaches the disk. For a
      // declared 100000 bytes, reads of 65536 and 34464 pass, and one byte more throws.
      if (written > sizes[static_cast<std::size_t>(i)])
        throw FmuHostError(where + "entry " + name + " holds more than the " +
                           bytes_text(sizes[static_cast<std::size_t>(i)]) + " it declares");
      sink.write(buffer.data(), static_cast<std::streamsize>(n));
    }
    if (!sink) throw FmuHostError("cannot write " + out.string());
  }
}

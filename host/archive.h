// Unpacking an .fmu archive into a private temporary folder, safely: within
// limits of size and count, nothing outside the folder, and the folder gone
// however the process ends.
#ifndef HOST_ARCHIVE_H
#define HOST_ARCHIVE_H

#include "host/host_error.h"

#include <cstdint>
#include <string>

// What an archive may unpack to. A zip bomb declares (or delivers) far more
// than its compressed size; each limit refuses it before it fills the disk.
struct ExtractionLimits {
  std::uint64_t max_total_bytes = std::uint64_t{1} << 30;  // uncompressed, all entries together
  std::uint64_t max_entries = 10000;
  double max_ratio = 1000.0;  // an entry's uncompressed size over its compressed size
};

// A folder made with mkdtemp under the system's temporary directory
// ($TMPDIR or /tmp), removed with everything in it when the object goes,
// and also at exit() and on the signals that end a process, once
// remove_temporary_folders_on_signals() has been called.
class TemporaryFolder {
 public:
  TemporaryFolder();  // throws FmuHostError when no folder can be made
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int slot_ = -1;  // its place in the table the signal handler empties; -1 if none was free
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and the
// fault signals that remove every live TemporaryFolder, then end the process
// by the same signal as before. For programs: a library leaves signals alone.
void remove_temporary_folders_on_signals();

// Extracts `archive` into the folder `target`. Throws FmuHostError, naming
// the archive and the entry, for an entry that would land outside the
// folder, and for an archive beyond the limits (checked on what the
// archive declares before anything is written, and again on the bytes it
// delivers).
void extract_archive(const std::string& archive, const std::string& target, const ExtractionLimits& limits = {});

#endif

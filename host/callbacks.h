// The callbacks the host gives its units: a recording logger and a counting
// allocator, grouped per set of instances in a CallbackContext.
#ifndef HOST_CALLBACKS_H
#define HOST_CALLBACKS_H

#include "fmi/fmi2_api.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// One message a unit sent through the logger callback.
struct LogEntry {
  std::string instance_name;  // "" when the unit passed a null name
  fmi2Status status = fmi2OK;
  std::string category;
  std::string message;  // fully formatted
};

const char* status_name(fmi2Status status);

// What the callbacks of one set of instances report to: a log and counts of
// the blocks allocated and freed through allocateMemory / freeMemory.
//
// allocateMemory and freeMemory carry no componentEnvironment, so each
// context owns a slot in a fixed table of callback functions; the slot's
// functions count into that context only. Two contexts therefore keep
// separate counts even when their units run side by side.
//
// Entries are numbered from 0 in the order recorded. By default every entry
// is kept; with a retention limit only the newest ones are (a long run's
// log then takes bounded memory), while the numbering goes on.
class CallbackContext {
 public:
  explicit CallbackContext(bool echo_to_stderr = false);
  ~CallbackContext();
  CallbackContext(const CallbackContext&) = delete;
  CallbackContext& operator=(const CallbackContext&) = delete;

  // The callback record whose componentEnvironment is this context.
  const fmi2CallbackFunctions* callbacks() const { return &functions_; }
  fmi2CallbackAllocateMemory allocate_function() const { return functions_.allocateMemory; }
  fmi2CallbackFreeMemory free_function() const { return functions_.freeMemory; }

  // The entries kept.
  std::vector<LogEntry> log() const;
  // The number of entries recorded so far (kept or not): the number the next
  // one gets.
  std::size_t log_size() const;
  void clear_log();
  void set_echo(bool echo) { echo_.store(echo); }
  // Keep at most about `entries` of the newest entries (0: keep all).
  void set_retention_limit(std::size_t entries);
  // The message of the last entry numbered `from` or later that one
  // instance sent with fmi2Error or worse; "" when there is none. A context
  // may be shared by earlier runs and by the other units of a coupled run,
  // whose messages are no reason for this instance's failure.
  std::string last_error_message(const std::string& instance_name, std::size_t from) const;

  long blocks_allocated() const { return allocated_.load(); }
  long blocks_freed() const { return freed_.load(); }
  long blocks_live() const { return allocated_.load() - freed_.load(); }
  // Frees of pointers this context never handed out (or freed twice).
  long unknown_frees() const { return unknown_frees_.load(); }

  // Used by the callback functions.
  void record(LogEntry entry);
  void* allocate(std::size_t nobj, std::size_t size);
  void release(void* block);

  // Receives the messages of a unit that passes a null componentEnvironment
  // back to the logger (only custom callback records can cause that).
  static CallbackContext& orphan();

 private:
  int slot_;
  fmi2CallbackFunctions functions_;
  std::atomic<bool> echo_;
  std::atomic<long> allocated_{0};
  std::atomic<long> freed_{0};
  std::atomic<long> unknown_frees_{0};
  mutable std::mutex log_mutex_;
  std::vector<LogEntry> entries_;
  std::size_t dropped_entries_ = 0;  // recorded, then given up under the retention limit
  std::size_t retention_limit_ = 0;
  std::mutex blocks_mutex_;
  std::unordered_set<void*> live_blocks_;
};

// The logger callback: formats the message (any length) and records it in
// the CallbackContext given as componentEnvironment.
extern "C" void fmu_host_logger(fmi2ComponentEnvironment environment, fmi2String instance_name, fmi2Status status,
                                fmi2String category, fmi2String message, ...);

// Reads "%s" style messages into a string of any length.
std::string format_message(const char* format, va_list args);

#endif

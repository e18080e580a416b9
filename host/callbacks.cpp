#include "host/callbacks.h"

#include "host/host_error.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

const char* status_name(fmi2Status status) {
  switch (status) {
    case fmi2OK:
      return "fmi2OK";
    case fmi2Warning:
      return "fmi2Warning";
    case fmi2Discard:
      return "fmi2Discard";
    case fmi2Error:
      return "fmi2Error";
    case fmi2Fatal:
      return "fmi2Fatal";
    case fmi2Pending:
      return "fmi2Pending";
  }
  return "unknown status";
}

std::string format_message(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return std::string("(message could not be formatted: ") + format + ")";
  if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, static_cast<std::size_t>(length));
  std::string text(static_cast<std::size_t>(length), '\0');
  va_copy(copy, args);
  std::vsnprintf(text.data(), text.size() + 1, format, copy);
  va_end(copy);
  return text;
}

// The callbacks run inside the unit's C-style frames: no exception may
// leave them. A message that cannot be kept for want of memory is recorded
// as a note if even that fits, else dropped.
extern "C" void fmu_host_logger(fmi2ComponentEnvironment environment, fmi2String instance_name, fmi2Status status,
                                fmi2String category, fmi2String message, ...) {
  va_list args;
  va_start(args, message);
  try {
    CallbackContext* context = static_cast<CallbackContext*>(environment);
    if (context == nullptr) context = &CallbackContext::orphan();
    LogEntry entry;
    entry.instance_name = instance_name ? instance_name : "";
    entry.status = status;
    entry.category = category ? category : "";
    try {
      entry.message = format_message(message, args);
    } catch (const std::bad_alloc&) {
      entry.message = "(message dropped: out of memory)";
    }
    context->record(std::move(entry));
  } catch (...) {
  }
  va_end(args);
}

namespace {

// allocateMemory and freeMemory get no componentEnvironment, so every
// context takes a slot whose own pair of functions counts into it.
constexpr std::size_t kCallbackSlots = 256;
std::array<std::atomic<CallbackContext*>, kCallbackSlots> g_slot_owner{};
std::mutex g_slot_mutex;
std::size_t g_next_slot = 0;

// Marks a slot taken by a context still being built; counts as unowned.
char g_reserved_mark;
CallbackContext* reserved_slot() { return reinterpret_cast<CallbackContext*>(&g_reserved_mark); }

CallbackContext* slot_owner(std::size_t slot) {
  CallbackContext* context = g_slot_owner[slot].load();
  return context == reserved_slot() ? nullptr : context;
}

template <std::size_t N>
void* slot_allocate(std::size_t nobj, std::size_t size) {
  CallbackContext* context = slot_owner(N);
  // A unit still holding the callbacks of a destroyed context keeps working.
  return context ? context->allocate(nobj, size) : std::calloc(nobj, size);
}

template <std::size_t N>
void slot_free(void* block) {
  CallbackContext* context = slot_owner(N);
  if (context)
    context->release(block);
  else
    std::free(block);
}

template <std::size_t... I>
constexpr std::array<fmi2CallbackAllocateMemory, sizeof...(I)> allocate_table(std::index_sequence<I...>) {
  return {{&slot_allocate<I>...}};
}
template <std::size_t... I>
constexpr std::array<fmi2CallbackFreeMemory, sizeof...(I)> free_table(std::index_sequence<I...>) {
  return {{&slot_free<I>...}};
}
const auto g_allocate_functions = allocate_table(std::make_index_sequence<kCallbackSlots>{});
const auto g_free_functions = free_table(std::make_index_sequence<kCallbackSlots>{});

// The slot is marked taken under the lock, so two contexts made side by
// side never share one; the context enters itself once it is built.
int take_slot() {
  std::lock_guard<std::mutex> lock(g_slot_mutex);
  // Round robin, so a slot just given back is reused as late as possible.
  for (std::size_t tried = 0; tried < kCallbackSlots; ++tried) {
    std::size_t slot = (g_next_slot + tried) % kCallbackSlots;
    if (g_slot_owner[slot].load() == nullptr) {
      g_next_slot = (slot + 1) % kCallbackSlots;
      g_slot_owner[slot].store(reserved_slot());
      return static_cast<int>(slot);
    }
  }
  throw FmuHostError("fmu_host: more than 256 callback contexts alive at once");
}

}  // namespace

CallbackContext::CallbackContext(bool echo_to_stderr)
    : slot_(take_slot()),
      functions_{&fmu_host_logger, g_allocate_functions[static_cast<std::size_t>(slot_)],
                 g_free_functions[static_cast<std::size_t>(slot_)], nullptr, this},
      echo_(echo_to_stderr) {
  g_slot_owner[static_cast<std::size_t>(slot_)].store(this);
}

CallbackContext::~CallbackContext() {
  std::lock_guard<std::mutex> lock(g_slot_mutex);
  g_slot_owner[static_cast<std::size_t>(slot_)].store(nullptr);
}

CallbackContext& CallbackContext::orphan() {
  static CallbackContext context(false);
  return context;
}

std::vector<LogEntry> CallbackContext::log() const {
  std::lock_guard<std::mutex> lock(log_mutex_);
  return entries_;
}

std::size_t CallbackContext::log_size() const {
  std::lock_guard<std::mutex> lock(log_mutex_);
  return dropped_entries_ + entries_.size();
}

void CallbackContext::clear_log() {
  std::lock_guard<std::mutex> lock(log_mutex_);
  entries_.clear();
  dropped_entries_ = 0;
}

void CallbackContext::set_retention_limit(std::size_t entries) {
  std::lock_guard<std::mutex> lock(log_mutex_);
  retention_limit_ = entries;
}

void CallbackContext::record(LogEntry entry) {
  if (echo_.load()) {
    std::fprintf(stderr, "[%s] %s %s: %s\n", entry.instance_name.c_str(), status_name(entry.status),
                 entry.category.c_str(), entry.message.c_str());
  }
  std::lock_guard<std::mutex> lock(log_mutex_);
  if (retention_limit_ > 0 && entries_.size() >= 2 * retention_limit_) {
    // The oldest half goes at once, so the cost per entry stays constant.
    std::size_t drop = entries_.size() - retention_limit_;
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped_entries_ += drop;
  }
  entries_.push_back(std::move(entry));
}

std::string CallbackContext::last_error_message(const std::string& instance_name, std::size_t from) const {
  std::lock_guard<std::mutex> lock(log_mutex_);
  for (std::size_t i = entries_.size(); i > 0 && dropped_entries_ + i > from; --i) {
    const LogEntry& entry = entries_[i - 1];
    if (entry.status >= fmi2Error && entry.instance_name == instance_name) return entry.message;
  }
  return std::string();
}

void* CallbackContext::allocate(std::size_t nobj, std::size_t size) {
  void* block = std::calloc(nobj, size);
  if (block == nullptr) return nullptr;
  try {
    std::lock_guard<std::mutex> lock(blocks_mutex_);
    live_blocks_.insert(block);
  } catch (...) {
    // Untracked blocks would spoil the counts: refuse like calloc.
    std::free(block);
    return nullptr;
  }
  allocated_.fetch_add(1);
  return block;
}

void CallbackContext::release(void* block) {
  // FMI: freeMemory with a null pointer is ignored.
  if (block == nullptr) return;
  bool known;
  {
    std::lock_guard<std::mutex> lock(blocks_mutex_);
    known = live_blocks_.erase(block) == 1;
  }
  if (known)
    freed_.fetch_add(1);
  else
    unknown_frees_.fetch_add(1);
  std::free(block);
}

/*
 * Loads FMI 2.0 units from a folder or zip archive and runs them alone or coupled. load_unit reads
 * modelDescription.xml, opens the shared library and fills the function table of an FmuHost; an
 * FmuInstance wraps one component of it and remembers the status of its calls. The run functions
 * check the settings, instantiate, initialize, step along the time grid, and terminate and free at
 * the end. Messages and memory requests of a unit arrive in a CallbackContext. Setup problems
 * throw FmuHostError, while a call refused during a run ends it and is reported in the result.
 */
#include "host/fmu_host.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

const char* status_name(fmi2Status status) {
  switch (status) {
    case fmi2OK: return "fmi2OK";
    case fmi2Warning: return "fmi2Warning";
    case fmi2Discard: return "fmi2Discard";
    case fmi2Error: return "fmi2Error";
    case fmi2Fatal: return "fmi2Fatal";
    case fmi2Pending: return "fmi2Pending";
  }
  // A C library can pass any integer as a status, so values outside the enum get a text too.
  return "unknown status";
}

// ---------------------------------------------------------------------------
// Callbacks

std::string format_message(const char* format, va_list args) {
  // A null format yields an empty message, since vsnprintf needs a format to read.
  if (format == nullptr) return std::string();
  // Texts of up to 511 characters are finished on the stack in one pass. For a longer one the
  // first pass only measures: a return of 600 is not below 512, so a string of 600 characters is
  // made and formatted again.
  char small[512];
  va_list copy;
  // vsnprintf uses up the va_list it is given, so each pass works on its own copy and args stays
  // fit for the second.
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // A negative length means the arguments could not be converted; the raw format is kept so that
  // the message is not lost entirely.
  if (length < 0) return std::string("(message could not be formatted: ") + format + ")";
  if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, static_cast<std::size_t>(length));
  std::string text(static_cast<std::size_t>(length), '\0');
  va_copy(copy, args);
  // The size includes the terminating null, which lands on the string's own terminator. Without
  // the extra one the last character would be cut off.
  std::vsnprintf(text.data(), text.size() + 1, format, copy);
  va_end(copy);
  return text;
}

// The callbacks run inside the unit's C-style frames: no exception may
// leave them. A message that cannot be kept for want of memory is recorded
// as a note if even that fits, else dropped.
extern "C" void fmu_host_logger(fmi2ComponentEnvironment environment, fmi2String instance_name,
                                fmi2Status status, fmi2String category, fmi2String message, ...) {
  va_list args;
  va_start(args, message);
  try {
    CallbackContext* context = static_cast<CallbackContext*>(environment);
    // A message sent without an environment is still kept, in the shared orphan context.
    if (context == nullptr) context = &CallbackContext::orphan();
    LogEntry entry;
    // The unit may pass null for its name or category, and building a std::string from null is
    // undefined.
    entry.instance_name = instance_name ? instance_name : "";
    entry.status = status;
    entry.category = category ? category : "";
    // The inner handler saves the entry with its status and category when only the text is too
    // large to build; the outer one swallows whatever else is thrown.
    try {
      entry.message = format_message(message, args);
    } catch (const std::bad_alloc&) {
      entry.message = "(message dropped: out of memory)";
    }
    context->record(std::move(entry));
  } catch (...) {
  }
  // Reached on every path, because no exception gets past the outer handler.
  va_end(args);
}

namespace {

// allocateMemory and freeMemory get no componentEnvironment, so every
// context takes a slot whose own pair of functions counts into it.
constexpr std::size_t kCallbackSlots = 256;
// A slot is null when free, holds the reserved mark while its context is being built, and
// otherwise points to its owner. The entries are atomic because the memory callbacks read them
// without the mutex, which only orders the taking and giving back of slots.
std::array<std::atomic<CallbackContext*>, kCallbackSlots> g_slot_owner{};
std::mutex g_slot_mutex;
// Where the next search starts; read and written only under g_slot_mutex.
std::size_t g_next_slot = 0;

// Marks a slot taken by a context still being built; counts as unowned.
char g_reserved_mark;
// Only the address of the mark matters. It is compared and stored but not dereferenced, and
// slot_owner turns it into null before a callback could use it.
CallbackContext* reserved_slot() { return reinterpret_cast<CallbackContext*>(&g_reserved_mark); }

CallbackContext* slot_owner(std::size_t slot) {
  CallbackContext* context = g_slot_owner[slot].load();
  return context == reserved_slot() ? nullptr : context;
}

// Each N makes a separate function with its own address, so a plain C function pointer without a
// context argument still tells which slot it belongs to.
template <std::size_t N>
void* slot_allocate(std::size_t nobj, std::size_t size) {
  CallbackContext* context = slot_owner(N);
  // A unit still holding the callbacks of a destroyed context keeps working.
  return context ? context->allocate(nobj, size) : std::calloc(nobj, size);
}

// Blocks come from calloc and end in free on both branches, so one allocated while the context
// lived can be returned after it is gone, merely without being counted.
template <std::size_t N>
void slot_free(void* block) {
  CallbackContext* context = slot_owner(N);
  if (context)
    context->release(block);
  else
    std::free(block);
}

// Expands to the addresses of slot_allocate for 0, 1, 2 and so on, which lets a slot number known
// only at run time pick a function fixed at compile time.
template <std::size_t... I>
constexpr std::array<fmi2CallbackAllocateMemory, sizeof...(I)> allocate_table(std::index_sequence<I...>) {
  return {{&slot_allocate<I>...}};
}
// Must list the slots in the same order as allocate_table: a context takes both functions with one
// index, and a mismatch would count frees into another context.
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
    // The modulo wraps the search: with g_next_slot at 255 it tries 255, then 0, 1 and so on,
    // until each slot has been looked at once.
    std::size_t slot = (g_next_slot + tried) % kCallbackSlots;
    if (g_slot_owner[slot].load() == nullptr) {
      g_next_slot = (slot + 1) % kCallbackSlots;
      g_slot_owner[slot].store(reserved_slot());
      return static_cast<int>(slot);
    }
  }
  // Reached when no slot is free; a context has to be destroyed before another can be built.
  throw FmuHostError("fmu_host: more than 256 callback contexts alive at once");
}

}  // namespace

// slot_ must stay declared before functions_, since members are initialized in declaration order
// and the two table lookups use it. The callbacks carry this object's address as environment, so a
// context has to stay where it was built for as long as a unit holds them.
CallbackContext::CallbackContext(bool echo_to_stderr)
    : slot_(take_slot()),
      functions_{&fmu_host_logger, g_allocate_functions[static_cast<std::size_t>(slot_)],
                 g_free_functions[static_cast<std::size_t>(slot_)], nullptr, this},
      echo_(echo_to_stderr) {
  // Replaces the reserved mark; from here on the slot's functions count into this context instead
  // of going straight to calloc and free.
  g_slot_owner[static_cast<std::size_t>(slot_)].store(this);
}

// After this a unit that still holds the slot's functions gets plain calloc and free, until
// another context takes the slot. The lock keeps the change apart from a search in take_slot.
CallbackContext::~CallbackContext() {
  std::lock_guard<std::mutex> lock(g_slot_mutex);
  g_slot_owner[static_cast<std::size_t>(slot_)].store(nullptr);
}

// Built on first use, which the language makes thread-safe for a local static. It then occupies
// one of the 256 slots until the program ends.
CallbackContext& CallbackContext::orphan() {
  static CallbackContext context(false);
  return context;
}

// Returns a copy, so the caller can walk through the entries without holding the lock while units
// go on logging.
std::vector<LogEntry> CallbackContext::log() const {
  std::lock_guard<std::mutex> lock(log_mutex_);
  return entries_;
}

// The runs use this count as a mark: entries from that index on were added after it was taken.
std::size_t CallbackContext::log_size() const {
  std::lock_guard<std::mutex> lock(log_mutex_);
  return entries_.size();
}

// Marks taken earlier with log_size no longer fit after this. With a mark of 5, the first five new
// messages would be overlooked, so the log should not be cleared during a run.
void CallbackContext::clear_log() {
  std::lock_guard<std::mutex> lock(log_mutex_);
  entries_.clear();
}

// The echo is written before the lock is taken, so a slow stderr does not hold up other threads.
// Lines echoed by several threads can therefore appear in another order than the stored entries.
void CallbackContext::record(LogEntry entry) {
  if (echo_.load()) {
    std::fprintf(stderr, "[%s] %s %s: %s\n", entry.instance_name.c_str(), status_name(entry.status),
                 entry.category.c_str(), entry.message.c_str());
  }
  std::lock_guard<std::mutex> lock(log_mutex_);
  entries_.push_back(std::move(entry));
}

void* CallbackContext::allocate(std::size_t nobj, std::size_t size) {
  // calloc gives zeroed memory, as FMI asks of allocateMemory, and returns null when nobj times
  // size overflows.
  void* block = std::calloc(nobj, size);
  if (block == nullptr) return nullptr;
  try {
    // Inserting into the set can itself run out of memory and throw, which must not reach the
    // unit's C code.
    std::lock_guard<std::mutex> lock(blocks_mutex_);
    live_blocks_.insert(block);
  } catch (...) {
    // Untracked blocks would spoil the counts: refuse like calloc.
    std::free(block);
    return nullptr;
  }
  // Counted only once the block is tracked, so a refused request leaves the count unchanged.
  allocated_.fetch_add(1);
  return block;
}

void CallbackContext::release(void* block) {
  // FMI: freeMemory with a null pointer is ignored.
  if (block == nullptr) return;
  bool known;
  {
    std::lock_guard<std::mutex> lock(blocks_mutex_);
    // The entry goes before the memory does. If the block were freed first, another thread could
    // get the same address from calloc, and its new entry would be mixed up with this old one.
    known = live_blocks_.erase(block) == 1;
  }
  if (known)
    freed_.fetch_add(1);
  else
    unknown_frees_.fetch_add(1);
  std::free(block);
}

// ---------------------------------------------------------------------------
// modelDescription.xml

namespace {

// One tag as read from the text. A self-closing tag has no closing partner, so the parser must not
// keep it on its stack of open elements.
struct XmlTag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool closing = false;       // </name>
  bool self_closing = false;  // <name/>

  // Null means the attribute is absent, which differs from present but empty. The pointer goes
  // into this tag and becomes invalid when the reader fills the tag again.
  const std::string* attribute(const char* key) const {
    for (const auto& a : attributes)
      if (a.first == key) return &a.second;
    return nullptr;
  }
};

// Decodes in a single pass from left to right, so an ampersand that comes out of an entity is not
// taken as the start of another. Anything that cannot be decoded stays in the text as written.
std::string decode_entities(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    std::size_t end = text.find(';', i);
    // An ampersand with no semicolon anywhere behind it is ordinary text; only that character is
    // copied and the scan goes on after it.
    if (end == std::string::npos) {
      out += text[i];
      continue;
    }
    std::string entity = text.substr(i + 1, end - i - 1);
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (!entity.empty() && entity[0] == '#') {
      unsigned long code = 0;
      const char* first = entity.c_str() + 1;
      int base = 10;
      // Both number forms are read: #65 in base 10 and #x41 in base 16 give code 65, the letter A.
      if (*first == 'x' || *first == 'X') {
        ++first;
        base = 16;
      }
      auto result = std::from_chars(first, entity.c_str() + entity.size(), code, base);
      // Unicode ends at 0x10FFFF; a larger or unreadable number is copied unchanged, and the scan
      // goes on behind its semicolon.
      if (result.ec != std::errc() || code > 0x10FFFF) {
        out += text.substr(i, end - i + 1);
        i = end;
        continue;
      }
      // UTF-8 encoding of the code point.
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        // The leading byte holds the top bits and each following byte six more. Code 0xE9 gives
        // 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
    } else {
      // Unknown entity: keep it as written.
      out += text.substr(i, end - i + 1);
    }
    // Stands on the semicolon; the loop's increment then moves past it.
    i = end;
  }
  return out;
}

bool is_name_char(char c) {
  // The cast is needed because isalnum is undefined for negative values, which a signed char has
  // for bytes above 127.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
}

// A tolerant reader of the tags of an XML text: comments, processing
// instructions, declarations and CDATA are skipped, text between tags is
// ignored. Enough for modelDescription.xml, which carries all its
// information in attributes.
class XmlTagReader {
 public:
  explicit XmlTagReader(const std::string& text) : text_(text) {}

  // Moves to the next tag and fills it, or returns false when no further opening bracket exists.
  // An error in the markup throws, so false means only the end of the text.
  bool next(XmlTag& tag) {
    while (true) {
      pos_ = text_.find('<', pos_);
      if (pos_ == std::string::npos) return false;
      // Comments and CDATA are tested before the general declaration form. With the order reversed
      // they would end at the first closing bracket inside them, and the rest would be read as
      // tags.
      if (text_.compare(pos_, 4, "<!--") == 0) {
        skip_past("-->");
      } else if (text_.compare(pos_, 9, "<![CDATA[") == 0) {
        skip_past("]]>");
      } else if (text_.compare(pos_, 2, "<?") == 0) {
        skip_past("?>");
      } else if (text_.compare(pos_, 2, "<!") == 0) {
        skip_past(">");
      } else {
        return read_tag(tag);
      }
    }
  }

 private:
  // Leaves pos_ just behind the terminator. A missing one is an error, so a text cut off inside a
  // comment is not taken for a complete one.
  void skip_past(const char* end) {
    std::size_t found = text_.find(end, pos_);
    if (found == std::string::npos)
      throw FmuHostError("modelDescription.xml: unterminated markup");
    pos_ = found + std::strlen(end);
  }

  void skip_space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  // Returns an empty string, without moving, when no name character stands at pos_; both callers
  // treat that as malformed markup.
  std::string read_name() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Expects pos_ on the opening bracket and leaves it behind the closing one, or throws. The tag
  // is reset first, so attributes of the previous tag cannot leak into this one.
  bool read_tag(XmlTag& tag) {
    tag = XmlTag();
    ++pos_;  // '<'
    if (pos_ < text_.size() && text_[pos_] == '/') {
      tag.closing = true;
      ++pos_;
    }
    tag.name = read_name();
    if (tag.name.empty()) throw FmuHostError("modelDescription.xml: malformed tag");
    while (true) {
      skip_space();
      if (pos_ >= text_.size()) throw FmuHostError("modelDescription.xml: unterminated tag <" + tag.name + ">");
      char c = text_[pos_];
      if (c == '>') {
        ++pos_;
        return true;
      }
      // A slash counts only together with the closing bracket. Alone it falls through to
      // read_name, which returns nothing, and is refused as a malformed attribute.
      if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') {
        tag.self_closing = true;
        pos_ += 2;
        return true;
      }
      std::string key = read_name();
      if (key.empty()) throw FmuHostError("modelDescription.xml: malformed attribute in <" + tag.name + ">");
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != '=')
        throw FmuHostError("modelDescription.xml: attribute " + key + " of <" + tag.name + "> has no value");
      ++pos_;
      skip_space();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
        throw FmuHostError("modelDescription.xml: attribute " + key + " of <" + tag.name + "> is not quoted");
      // The value runs to the next quote of the same kind, so the other kind and a closing bracket
      // may stand inside it.
      char quote = text_[pos_++];
      std::size_t end = text_.find(quote, pos_);
      if (end == std::string::npos)
        throw FmuHostError("modelDescription.xml: unterminated value of attribute " + key);
      // Decoded only after the end is found; an encoded quote therefore belongs to the value and
      // does not end it.
      tag.attributes.emplace_back(key, decode_entities(text_.substr(pos_, end - pos_)));
      pos_ = end + 1;
    }
  }

  // Held by reference, so the text has to outlive the reader.
  const std::string& text_;
  std::size_t pos_ = 0;
};

// Accepts the text only if the number fills it apart from surrounding space: "1.5 " passes, while
// "1,5" stops at the comma and is refused. from_chars ignores the locale, so the decimal point
// works everywhere. The value is meaningful only when true is returned.
bool parse_double(const std::string& text, double& value) {
  const char* first = text.c_str();
  const char* last = first + text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(last[-1]))) --last;
  // from_chars takes "-" but not "+": skip one "+" unless a sign follows
  // it, so "+-1" stays refused.
  if (last - first > 1 && *first == '+' && first[1] != '-') ++first;
  auto result = std::from_chars(first, last, value);
  return result.ec == std::errc() && result.ptr == last && first != last;
}

// An absent attribute gives no value, but one that is present and unreadable throws, so a typing
// error is not mistaken for a missing setting.
std::optional<double> optional_double(const XmlTag& tag, const char* key) {
  const std::string* text = tag.attribute(key);
  double value;
  if (text == nullptr) return std::nullopt;
  if (!parse_double(*text, value))
    throw FmuHostError("modelDescription.xml: attribute " + std::string(key) + " of <" + tag.name +
                       "> is not a number: " + *text);
  return value;
}

}  // namespace

// Returns the first variable of that name, or null. The pointer goes into the variables vector and
// holds only until that vector changes.
const ScalarVariable* ModelDescription::find(const std::string& name) const {
  for (const auto& v : variables)
    if (v.name == name) return &v;
  return nullptr;
}

// Keeps the order of the description, which decides the order of the output columns when a run
// names no outputs itself.
std::vector<const ScalarVariable*> ModelDescription::with_causality(const std::string& causality) const {
  std::vector<const ScalarVariable*> found;
  for (const auto& v : variables)
    if (v.causality == causality) found.push_back(&v);
  return found;
}

// Reads the tags in one pass and keeps the names of the open elements on a stack, because the same
// tag means different things in different places: Unknown counts as a state only directly under
// Derivatives, and Real gives a type only directly under ScalarVariable.
ModelDescription parse_model_description(const std::string& xml_text) {
  ModelDescription model;
  XmlTagReader reader(xml_text);
  XmlTag tag;
  std::vector<std::string> open;  // names of the enclosing elements
  bool seen_root = false;
  // Points at the last entry of model.variables while its element is open. Adding a variable can
  // move the entries, so the pointer is set anew after each push_back.
  ScalarVariable* current_variable = nullptr;

  auto parent_is = [&open](const char* name) { return !open.empty() && open.back() == name; };

  while (reader.next(tag)) {
    if (tag.closing) {
      // Only a closing tag that matches the innermost open element pops it; a stray one leaves the
      // stack alone.
      if (!open.empty() && open.back() == tag.name) open.pop_back();
      if (tag.name == "ScalarVariable") current_variable = nullptr;
      continue;
    }
    // The first tag that is not a closing one has to be the root, and version and guid are checked
    // here before anything else is read.
    if (!seen_root) {
      if (tag.name != "fmiModelDescription")
        throw FmuHostError("modelDescription.xml: the root element is <" + tag.name +
                           ">, not <fmiModelDescription>");
      seen_root = true;
      const std::string* version = tag.attribute("fmiVersion");
      const std::string* guid = tag.attribute("guid");
      if (version == nullptr || *version != "2.0")
        throw FmuHostError("modelDescription.xml: fmiVersion is " + (version ? "\"" + *version + "\"" : "missing") +
                           ", expected \"2.0\"");
      // The guid is handed to fmi2Instantiate, where the unit compares it with the one built into
      // its library.
      if (guid == nullptr || guid->empty()) throw FmuHostError("modelDescription.xml: no guid");
      model.fmi_version = *version;
      model.guid = *guid;
      if (const std::string* name = tag.attribute("modelName")) model.model_name = *name;
      // A NaN fails the comparison with its floor and an infinity fails a range test, so only
      // whole finite numbers reach the cast.
      if (auto n = optional_double(tag, "numberOfEventIndicators")) {
        // Bounded like a value reference: a larger count converts to no size.
        if (*n < 0 || *n != std::floor(*n) || *n > 4294967295.0)
          throw FmuHostError("modelDescription.xml: numberOfEventIndicators is not a count");
        model.number_of_event_indicators = static_cast<std::size_t>(*n);
      }
    } else if ((tag.name == "ModelExchange" || tag.name == "CoSimulation") && parent_is("fmiModelDescription")) {
      // load_unit builds the library's file name from this identifier, so an empty one could not
      // be loaded.
      const std::string* id = tag.attribute("modelIdentifier");
      if (id == nullptr || id->empty())
        throw FmuHostError("modelDescription.xml: <" + tag.name + "> has no modelIdentifier");
      (tag.name == "ModelExchange" ? model.model_exchange_identifier : model.cosimulation_identifier) = *id;
    } else if (tag.name == "Category" && parent_is("LogCategories")) {
      if (const std::string* name = tag.attribute("name")) model.log_categories.push_back(*name);
    } else if (tag.name == "DefaultExperiment") {
      model.default_start_time = optional_double(tag, "startTime");
      model.default_stop_time = optional_double(tag, "stopTime");
      model.default_tolerance = optional_double(tag, "tolerance");
      model.default_step_size = optional_double(tag, "stepSize");
    } else if (tag.name == "ScalarVariable" && parent_is("ModelVariables")) {
      ScalarVariable variable;
      const std::string* name = tag.attribute("name");
      const std::string* ref = tag.attribute("valueReference");
      if (name == nullptr || ref == nullptr)
        throw FmuHostError("modelDescription.xml: a ScalarVariable lacks its name or valueReference");
      variable.name = *name;
      // Read into a wide type and then limited to 32 bits, the size of a value reference.
      // from_chars takes no sign for an unsigned type, so -1 is refused, and so is trailing text
      // such as "12a".
      unsigned long long vr = 0;
      auto result = std::from_chars(ref->data(), ref->data() + ref->size(), vr);
      if (result.ec != std::errc() || result.ptr != ref->data() + ref->size() || vr > 0xFFFFFFFFull)
        throw FmuHostError("modelDescription.xml: valueReference of " + *name + " is not a number: " + *ref);
      variable.value_reference = static_cast<fmi2ValueReference>(vr);
      // An attribute that is absent leaves its member as the struct initialized it.
      if (const std::string* a = tag.attribute("causality")) variable.causality = *a;
      if (const std::string* a = tag.attribute("variability")) variable.variability = *a;
      if (const std::string* a = tag.attribute("initial")) variable.initial = *a;
      if (const std::string* a = tag.attribute("description")) variable.description = *a;
      model.variables.push_back(std::move(variable));
      // A self-closing variable has neither a type element nor a closing tag that would clear the
      // pointer, so it is not made current.
      current_variable = tag.self_closing ? nullptr : &model.variables.back();
    } else if (current_variable != nullptr && parent_is("ScalarVariable") &&
               (tag.name == "Real" || tag.name == "Integer" || tag.name == "Boolean" || tag.name == "String" ||
                tag.name == "Enumeration")) {
      current_variable->type = tag.name;
      if (const std::string* start = tag.attribute("start")) {
        current_variable->has_start = true;
        current_variable->start_text = *start;
        double value;
        // A Boolean start becomes 1 or 0. A String gets no number, and a numeric text that does
        // not parse leaves only start_text behind, without an error.
        if (tag.name == "Boolean")
          current_variable->start = (*start == "true" || *start == "1") ? 1.0 : 0.0;
        else if (tag.name != "String" && parse_double(*start, value))
          current_variable->start = value;
      }
    } else if (tag.name == "Unknown" && parent_is("Derivatives")) {
      // Each entry in the list of derivatives belongs to one continuous state, so this count
      // becomes the length of the state vector in run_model_exchange.
      ++model.number_of_continuous_states;
    }
    // Elements the parser has no use for are pushed too; otherwise their children would appear to
    // belong to the element around them.
    if (!tag.self_closing) open.push_back(tag.name);
  }
  if (!seen_root) throw FmuHostError("modelDescription.xml: no <fmiModelDescription> element");
  return model;
}

ModelDescription read_model_description(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FmuHostError("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  // The parser knows only the text, so its errors are thrown again with the file's path added.
  try {
    return parse_model_description(text.str());
  } catch (const FmuHostError& e) {
    throw FmuHostError(std::string(e.what()) + " (" + path + ")");
  }
}

std::string file_uri_from_path(const std::string& absolute_path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Unsigned, so that for bytes above 127 the shift below gives an index from 8 to 15 and not a
  // negative one.
  for (unsigned char c : absolute_path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 0x0F];
    }
  }
  return uri;
}

// ---------------------------------------------------------------------------
// Loading

namespace {

std::string make_temporary_dir() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "fmu_host_XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs a writable, null-terminated copy of the
  // pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr)
    throw FmuHostError("cannot create a temporary directory in " + base.string() + ": " + std::strerror(errno));
  return std::string(buffer.data());
}

// An entry name that stays inside the extraction directory.
bool safe_entry_name(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  // Compared part by part, so a file called "a..b" is accepted while "a/../b" is refused, even
  // though it would end up inside the folder.
  for (const auto& part : fs::path(name))
    if (part == "..") return false;
  return true;
}

// Unpacks each entry under target and throws at the first one that fails. Files already written
// stay behind; load_unit has them removed together with the temporary folder.
void extract_archive(const std::string& archive, const std::string& target) {
  int error_code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error_code);
  if (zip == nullptr) {
    // zip_open returns only a number on failure, and libzip needs an error object of its own to
    // turn it into text.
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    std::string message = "cannot open archive " + archive + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw FmuHostError(message);
  }
  // Closes the archive on each way out, including the throws in the loop.
  std::unique_ptr<zip_t, int (*)(zip_t*)> guard(zip, zip_close);
  zip_int64_t count = zip_get_num_entries(zip, 0);
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw_name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (raw_name == nullptr) throw FmuHostError("archive " + archive + ": unreadable entry name");
    std::string name = raw_name;
    if (!safe_entry_name(name)) throw FmuHostError("archive " + archive + ": entry leaves the unit folder: " + name);
    fs::path out = fs::path(target) / name;
    std::error_code ec;
    // In a zip archive a trailing slash marks a folder entry, which has no content to copy. The
    // check above has already refused empty names, so back() has a character to read.
    if (name.back() == '/') {
      fs::create_directories(out, ec);
      if (ec) throw FmuHostError("cannot create " + out.string() + ": " + ec.message());
      continue;
    }
    // An archive need not list a folder before the files in it, so the parent folders are created
    // for each file.
    fs::create_directories(out.parent_path(), ec);
    if (ec) throw FmuHostError("cannot create " + out.parent_path().string() + ": " + ec.message());
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr)
      throw FmuHostError("archive " + archive + ": cannot read " + name + ": " + zip_strerror(zip));
    // Belongs to one pass of the loop, so an entry is closed before the next is opened and before
    // the archive itself is closed.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file_guard(file, zip_fclose);
    std::ofstream sink(out, std::ios::binary);
    if (!sink) throw FmuHostError("cannot write " + out.string());
    while (true) {
      zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
      if (n < 0) throw FmuHostError("archive " + archive + ": cannot read " + name + ": " + zip_file_strerror(file));
      if (n == 0) break;
      sink.write(buffer.data(), static_cast<std::streamsize>(n));
    }
    // A failed write sticks to the stream's state, so one test after the loop covers the writes
    // made in it.
    if (!sink) throw FmuHostError("cannot write " + out.string());
  }
}

}  // namespace

// The library is closed before the folder it came from is deleted. context_ is destroyed only
// after this body, so a library that frees memory while unloading still reaches a live context.
// Instances have to be freed earlier, since freeing them calls into the library. temporary_dir_ is
// empty for a unit loaded from a folder, which therefore stays.
FmuHost::~FmuHost() {
  if (handle_ != nullptr) dlclose(handle_);
  if (!temporary_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(temporary_dir_, ec);
  }
}

// Without a context the host's own is used. The unit may keep the callbacks pointer for its whole
// life, so the context has to outlive the instance. The strings need to last only for this call.
fmi2Component FmuHost::instantiate(const std::string& instance_name, fmi2Type type, bool logging_on,
                                   CallbackContext* context) const {
  CallbackContext* c = context ? context : context_.get();
  std::string uri = resource_uri();
  return functions_.fmi2Instantiate(instance_name.c_str(), type, model_.guid.c_str(), uri.c_str(), c->callbacks(),
                                    fmi2False, logging_on ? fmi2True : fmi2False);
}

// Fills the host step by step. When a step throws, the half-built host is destroyed, and its
// destructor closes the library and deletes the temporary folder as far as they exist by then.
std::unique_ptr<FmuHost> load_unit(const std::string& path, const LoadOptions& options) {
  std::unique_ptr<FmuHost> host(new FmuHost());
  host->context_ = std::make_unique<CallbackContext>(options.echo_log);

  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) throw FmuHostError("no such unit: " + path);
  if (fs::is_directory(status)) {
    // Made absolute because the resource URI needs an absolute path. dlopen also takes a path with
    // slashes as it is and does not look through the library search path.
    host->unit_dir_ = fs::absolute(path, ec).lexically_normal().string();
    if (ec) throw FmuHostError("cannot resolve " + path + ": " + ec.message());
    while (host->unit_dir_.size() > 1 && host->unit_dir_.back() == '/') host->unit_dir_.pop_back();
  } else {
    // Remembered before the extraction begins, so that a half-unpacked archive is removed as well.
    host->temporary_dir_ = make_temporary_dir();
    host->unit_dir_ = host->temporary_dir_;
    extract_archive(path, host->unit_dir_);
  }

  std::string description = host->unit_dir_ + "/modelDescription.xml";
  if (!fs::is_regular_file(description, ec)) throw FmuHostError("not a unit: " + path + " holds no modelDescription.xml");
  host->model_ = read_model_description(description);
  const ModelDescription& model = host->model_;
  if (!model.has_model_exchange() && !model.has_cosimulation())
    throw FmuHostError("modelDescription.xml of " + path + " declares neither ModelExchange nor CoSimulation");
  // Only one library is loaded, with a file name made from a single identifier, so a unit that
  // offers both kinds has to use the same identifier for them.
  if (model.has_model_exchange() && model.has_cosimulation() &&
      model.model_exchange_identifier != model.cosimulation_identifier)
    throw FmuHostError("modelDescription.xml of " + path + ": ModelExchange and CoSimulation name different libraries (" +
                       model.model_exchange_identifier + ", " + model.cosimulation_identifier + ")");

  host->library_path_ = host->unit_dir_ + "/binaries/linux64/" + model.model_identifier() + ".so";
  host->resources_dir_ = host->unit_dir_ + "/resources";
  if (!fs::is_regular_file(host->library_path_, ec))
    throw FmuHostError("unit " + path + " has no library binaries/linux64/" + model.model_identifier() + ".so");

  // Clears an older error, so the text read after a failed dlopen belongs to that call.
  dlerror();
  // RTLD_NOW resolves functions at once, so a missing dependency is reported here and not in the
  // middle of a run. Units export the same function names; RTLD_LOCAL keeps the symbols of one
  // from being used by a library loaded later.
  host->handle_ = dlopen(host->library_path_.c_str(), RTLD_NOW | (options.global_symbols ? RTLD_GLOBAL : RTLD_LOCAL));
  if (host->handle_ == nullptr) {
    const char* why = dlerror();
    throw FmuHostError("cannot load " + host->library_path_ + ": " + (why ? why : "unknown error"));
  }

  // Missing functions are gathered first, so the error names them all together.
  std::string missing;
  Fmi2Functions& f = host->functions_;
// For fmi2DoStep this looks up the symbol "fmi2DoStep", casts it to a pointer to fmi2DoStepTYPE
// and stores it in the table member of the same name; the list macro repeats it for its functions.
#define FMU_HOST_RESOLVE(name)                                                         \
  f.name = reinterpret_cast<name##TYPE*>(dlsym(host->handle_, #name));                 \
  if (f.name == nullptr) missing += std::string(missing.empty() ? "" : ", ") + #name;
  FMI2_FOR_EACH_FUNCTION(FMU_HOST_RESOLVE)
#undef FMU_HOST_RESOLVE
  if (!missing.empty()) throw FmuHostError(host->library_path_ + " does not export " + missing);
  return host;
}

// ---------------------------------------------------------------------------
// Instances

FmuInstance::FmuInstance(const FmuHost& host, const std::string& name, fmi2Type type, bool logging_on,
                         CallbackContext* context)
    : host_(host), type_(type) {
  const CallbackContext& log = context ? *context : host.context();
  // Taken before the call, so that an older message in a shared context is not reported as the
  // reason for this refusal.
  const std::size_t log_start = log.log_size();
  component_ = host.instantiate(name, type, logging_on, context);
  calls_.push_back({"fmi2Instantiate", component_ ? fmi2OK : fmi2Error});
  if (component_ == nullptr) {
    // The unit's refusal is the last message it sent during the call; a
    // master reports it.
    std::vector<LogEntry> entries = log.log();
    std::string reason = entries.size() > log_start ? ": " + entries.back().message : "";
    // The destructor does not run when a constructor throws, which fits here: there is no
    // component to free.
    throw FmuHostError("fmi2Instantiate of " + host.model().model_identifier() + " returned null" + reason);
  }
}

FmuInstance::~FmuInstance() { free_instance(); }

// Clearing the pointer makes a second call do nothing, so a run can free the instance itself and
// leave the destructor as a fallback for early exits. fmi2FreeInstance returns no status, so it is
// listed as fmi2OK.
void FmuInstance::free_instance() {
  if (component_ == nullptr) return;
  fmi().fmi2FreeInstance(component_);
  component_ = nullptr;
  calls_.push_back({"fmi2FreeInstance", fmi2OK});
}

// Calls go through here so that the instance knows its own state. Statuses compare by severity,
// with fmi2OK 0, fmi2Warning 1 and fmi2Discard 2, so everything above fmi2Warning counts as a
// failure. The first failed function keeps its place as the cause, while worst_ can still rise.
fmi2Status FmuInstance::record(const char* function, fmi2Status status) {
  calls_.push_back({function, status});
  if (status > worst_) worst_ = status;
  if (status > fmi2Warning && failed_call_.empty()) failed_call_ = function;
  return status;
}

fmi2Status FmuInstance::setup_experiment(bool tolerance_defined, double tolerance, double start_time,
                                         bool stop_time_defined, double stop_time) {
  return record("fmi2SetupExperiment",
                fmi().fmi2SetupExperiment(component_, tolerance_defined, tolerance, start_time, stop_time_defined,
                                          stop_time));
}

fmi2Status FmuInstance::enter_initialization_mode() {
  return record("fmi2EnterInitializationMode", fmi().fmi2EnterInitializationMode(component_));
}

fmi2Status FmuInstance::exit_initialization_mode() {
  return record("fmi2ExitInitializationMode", fmi().fmi2ExitInitializationMode(component_));
}

fmi2Status FmuInstance::set_real(const std::vector<fmi2ValueReference>& refs, const std::vector<double>& values) {
  // The C function gets a single count, so a shorter list of values would be read past its end.
  if (refs.size() != values.size()) throw FmuHostError("set_real: as many values as references are needed");
  return record("fmi2SetReal", fmi().fmi2SetReal(component_, refs.data(), refs.size(), values.data()));
}

// Resizes the caller's vector to one value per reference before the unit writes into it. After a
// failure the content means nothing, so callers look at the status first.
fmi2Status FmuInstance::get_real(const std::vector<fmi2ValueReference>& refs, std::vector<double>& values) {
  values.assign(refs.size(), 0.0);
  return record("fmi2GetReal", fmi().fmi2GetReal(component_, refs.data(), refs.size(), values.data()));
}

fmi2Status FmuInstance::do_step(double communication_point, double step_size) {
  // The last argument promises that the host will not go back to a time before this point, so the
  // unit need not keep older states.
  return record("fmi2DoStep", fmi().fmi2DoStep(component_, communication_point, step_size, fmi2True));
}

fmi2Status FmuInstance::set_time(double time) { return record("fmi2SetTime", fmi().fmi2SetTime(component_, time)); }

fmi2Status FmuInstance::enter_event_mode() {
  return record("fmi2EnterEventMode", fmi().fmi2EnterEventMode(component_));
}

fmi2Status FmuInstance::enter_continuous_time_mode() {
  return record("fmi2EnterContinuousTimeMode", fmi().fmi2EnterContinuousTimeMode(component_));
}

// Repeats fmi2NewDiscreteStates until the unit asks for no further pass. With a limit of 2, two
// calls are made; if the second still asks for more, the third pass records an error and the
// instance counts as failed. A wish to terminate ends the loop with a good status, so the caller
// has to look at info as well.
fmi2Status FmuInstance::event_iteration(fmi2EventInfo& info, int max_iterations) {
  info = fmi2EventInfo{};
  // Set only to get into the loop; it is cleared before each call, so what is read afterwards is
  // the unit's own answer.
  info.newDiscreteStatesNeeded = fmi2True;
  fmi2Status status = fmi2OK;
  for (int pass = 0; info.newDiscreteStatesNeeded && !info.terminateSimulation; ++pass) {
    if (pass == max_iterations) return record("event iteration limit", fmi2Error);
    info.newDiscreteStatesNeeded = fmi2False;
    status = record("fmi2NewDiscreteStates", fmi().fmi2NewDiscreteStates(component_, &info));
    if (status > fmi2Warning) return status;
  }
  return status;
}

fmi2Status FmuInstance::completed_integrator_step(bool& enter_event_mode, bool& terminate_simulation) {
  // fmi2Boolean is an int and not a bool, so the unit writes into locals that are then converted
  // for the caller.
  fmi2Boolean enter = fmi2False, terminate = fmi2False;
  fmi2Status status = record("fmi2CompletedIntegratorStep",
                             fmi().fmi2CompletedIntegratorStep(component_, fmi2True, &enter, &terminate));
  enter_event_mode = enter != fmi2False;
  terminate_simulation = terminate != fmi2False;
  return status;
}

fmi2Status FmuInstance::terminate() { return record("fmi2Terminate", fmi().fmi2Terminate(component_)); }

// Only the unit goes back to its state after instantiation. calls_, worst_ and failed_call_ stay,
// so an earlier failure still counts afterwards.
fmi2Status FmuInstance::reset() { return record("fmi2Reset", fmi().fmi2Reset(component_)); }

// ---------------------------------------------------------------------------
// Runs

void check_run_settings(const RunSettings& s) {
  // Finiteness comes first because comparisons with NaN are false, and a NaN stop time would slip
  // through the next test.
  if (!std::isfinite(s.start_time) || !std::isfinite(s.stop_time) || !std::isfinite(s.step_size))
    throw FmuHostError("start, stop and step must be finite numbers");
  // Equal start and stop times are allowed and give a run without steps, with the start row alone.
  if (s.stop_time < s.start_time) throw FmuHostError("the stop time lies before the start time");
  if (!(s.step_size > 0.0)) throw FmuHostError("the step size must be positive");
  // The step count must fit the grid arithmetic (and a size_t), and every
  // step must move the time, at the start as at the stop.
  if ((s.stop_time - s.start_time) / s.step_size >= 9007199254740992.0 ||
      !(s.start_time + s.step_size > s.start_time) || !(s.stop_time - s.step_size < s.stop_time))
    throw FmuHostError("the step size is too small for the time span");
}

namespace {

// Number of steps from start to stop: a last partial step counts, one that
// only rounding leaves over does not.
std::size_t step_count(const RunSettings& s) {
  double steps = (s.stop_time - s.start_time) / s.step_size;
  // With a span of 1 and a step of 0.1 the quotient lies within rounding of 10 and gives 10 steps.
  // With a step of 0.3 it is about 3.33, too far from 3, so ceil gives 4 and the last step is only
  // 0.1 long.
  double nearest = std::round(steps);
  if (std::fabs(steps - nearest) <= 1e-9 * std::max(1.0, nearest)) return static_cast<std::size_t>(nearest);
  return static_cast<std::size_t>(std::ceil(steps));
}

double grid_point(const RunSettings& s, std::size_t k, std::size_t n) {
  // Multiplying from the start keeps rounding errors from adding up, and the last point is the
  // stop time itself. For a step of 0.3 up to 1 the points are 0, 0.3, 0.6, 0.9 and 1.
  return k == n ? s.stop_time : s.start_time + static_cast<double>(k) * s.step_size;
}

// The last error message of one instance since entry `from` of the log: a
// context may be shared by earlier runs and by the other units of a
// coupled run, whose messages are no reason for this failure.
std::string last_error_message(const CallbackContext& context, const std::string& instance_name,
                               std::size_t from) {
  std::vector<LogEntry> log = context.log();
  // Searches backwards for the latest match. Since i is one more than the index, the unsigned
  // counter does not drop below zero, and a log shorter than the mark is simply not searched.
  for (std::size_t i = log.size(); i > from; --i)
    if (log[i - 1].status >= fmi2Error && log[i - 1].instance_name == instance_name) return log[i - 1].message;
  return std::string();
}

// Fills two parallel lists, names and references, in column order. Without a choice by the caller
// these are the Real outputs; a chosen reference may belong to any Real variable.
void choose_outputs(const FmuHost& host, const RunSettings& s, RunResult& result) {
  const ModelDescription& model = host.model();
  if (s.outputs.empty()) {
    for (const ScalarVariable* v : model.with_causality("output")) {
      if (v->type != "Real") continue;
      result.output_names.push_back(v->name);
      result.output_refs.push_back(v->value_reference);
    }
    return;
  }
  for (fmi2ValueReference vr : s.outputs) {
    // A reference that no Real variable carries keeps this placeholder, #r7# for reference 7, and
    // is still passed to the unit, which decides whether to answer.
    std::string name = "#r" + std::to_string(vr) + "#";
    for (const auto& v : model.variables)
      if (v.value_reference == vr && v.type == "Real") {
        name = v.name;
        break;
      }
    result.output_names.push_back(name);
    result.output_refs.push_back(vr);
  }
}

// Adds a row only after the values were read, so a failed call leaves no partial row. Column 0 is
// the time and the outputs follow in the order of output_refs.
bool read_row(FmuInstance& instance, double time, RunResult& result) {
  std::vector<double> values;
  if (instance.get_real(result.output_refs, values) > fmi2Warning) return false;
  std::vector<double> row;
  row.reserve(values.size() + 1);
  row.push_back(time);
  row.insert(row.end(), values.begin(), values.end());
  result.rows.push_back(std::move(row));
  return true;
}

// Instantiate through initialization, common to both kinds of run.
bool start_run(FmuInstance& instance, const RunSettings& s) {
  if (!s.log_categories.empty()) {
    std::vector<fmi2String> names;
    // The pointers go into the strings of the settings, which live longer than the call.
    for (const auto& c : s.log_categories) names.push_back(c.c_str());
    if (instance.record("fmi2SetDebugLogging", instance.fmi().fmi2SetDebugLogging(instance.component(), fmi2True,
                                                                                   names.size(), names.data())) >
        fmi2Warning)
      return false;
  }
  // FMI wants the experiment set up before initialization mode. The start values follow while the
  // unit is still only instantiated, so the initialization already computes with them.
  if (instance.setup_experiment(s.tolerance_defined, s.tolerance, s.start_time, s.stop_time_defined, s.stop_time) >
      fmi2Warning)
    return false;
  if (!s.start_values.empty()) {
    std::vector<fmi2ValueReference> refs;
    std::vector<double> values;
    for (const auto& sv : s.start_values) {
      refs.push_back(sv.first);
      values.push_back(sv.second);
    }
    if (instance.set_real(refs, values) > fmi2Warning) return false;
  }
  if (instance.enter_initialization_mode() > fmi2Warning) return false;
  return instance.exit_initialization_mode() <= fmi2Warning;
}

// Terminates and frees before taking the calls, so both appear in the list, and reads the status
// last, so a failing fmi2Terminate is reported too. An instance that has already failed is only
// freed.
void finish_run(FmuInstance& instance, RunResult& result, const CallbackContext& context,
                const std::string& instance_name, std::size_t log_start) {
  if (!instance.failed()) instance.terminate();
  instance.free_instance();
  result.calls = instance.take_calls();
  result.worst_status = instance.worst_status();
  result.failed_call = instance.failed_call();
  if (!result.failed_call.empty()) {
    std::string message = last_error_message(context, instance_name, log_start);
    result.error = result.failed_call + " failed";
    if (!message.empty()) result.error += ": " + message;
  }
}

}  // namespace

// Drives one unit with fmi2DoStep along the grid and reads a row at the start and after each step.
// Settings are checked before the instance exists; later failures end the loop but still pass
// through finish_run, so the rows gathered until then are returned.
RunResult run_cosimulation(const FmuHost& host, const RunSettings& s) {
  check_run_settings(s);
  if (!host.model().has_cosimulation())
    throw FmuHostError(host.model().model_identifier() + " does not support Co-Simulation");
  RunResult result;
  choose_outputs(host, s, result);
  CallbackContext& context = s.context ? *s.context : host.context();
  // Marked before instantiation, so finish_run looks only at messages of this run.
  const std::size_t log_start = context.log_size();
  FmuInstance instance(host, s.instance_name, fmi2CoSimulation, s.logging_on, &context);

  if (start_run(instance, s) && read_row(instance, s.start_time, result)) {
    std::size_t n = step_count(s);
    // Holds the time the unit has actually reached, which rounding may put beside the grid point.
    // The next step is measured from it, so the difference does not build up.
    double time = s.start_time;
    for (std::size_t k = 1; k <= n; ++k) {
      // The unit computes the end of the step as time + step and refuses one
      // beyond the stop time; so the host steps to exactly what the unit
      // will reach and keeps the last step inside the stop time.
      double step = grid_point(s, k, n) - time;
      if (k == n) {
        // The rounded difference can miss the stop time by an ulp either way.
        while (time + step < s.stop_time) step = std::nextafter(step, HUGE_VAL);
        while (step > 0.0 && time + step > s.stop_time) step = std::nextafter(step, 0.0);
      }
      // If rounding puts the grid point behind the time already reached, the unit gets a step of
      // length zero and not a negative one.
      if (step < 0.0) step = 0.0;
      // Inputs are set for the time the step starts from. The start row has been read by then, so
      // it shows the unit before the first call of set_inputs.
      if (s.set_inputs) s.set_inputs(instance, time);
      // set_inputs returns nothing, so a call that failed inside it is noticed by asking the
      // instance.
      if (instance.failed() || instance.do_step(time, step) > fmi2Warning) break;
      time = time + step;
      if (!read_row(instance, time, result)) break;
    }
  }
  finish_run(instance, result, context, s.instance_name, log_start);
  return result;
}

// Integrates the unit's states itself with explicit Euler steps, cut at time events, and reads a
// row at each grid point. The unit moves between Event Mode and Continuous-Time Mode through
// handle_event; info carries the next event time from there into the stepping loop.
RunResult run_model_exchange(const FmuHost& host, const RunSettings& s) {
  check_run_settings(s);
  if (!host.model().has_model_exchange())
    throw FmuHostError(host.model().model_identifier() + " does not support Model Exchange");
  RunResult result;
  choose_outputs(host, s, result);
  CallbackContext& context = s.context ? *s.context : host.context();
  const std::size_t log_start = context.log_size();
  FmuInstance instance(host, s.instance_name, fmi2ModelExchange, s.logging_on, &context);
  // The table and component are kept for direct calls, whose statuses still go through record. The
  // component is valid only until finish_run frees it.
  const Fmi2Functions& f = instance.fmi();
  fmi2Component c = instance.component();
  const std::size_t nx = host.model().number_of_continuous_states;
  const std::size_t ni = host.model().number_of_event_indicators;
  // A unit may have no states or no event indicators; the calls that use these vectors are then
  // skipped.
  std::vector<double> x(nx), dx(nx), indicators(ni);
  fmi2EventInfo info{};

  // Event handling at the current time; leaves the instance in
  // Continuous-Time Mode with fresh states.
  auto handle_event = [&](bool enter_event_mode) {
    // After initialization the unit is already in Event Mode, so the first call must not enter it
    // again.
    if (enter_event_mode && instance.enter_event_mode() > fmi2Warning) return false;
    // A wish to terminate stops the run as well, but records no failed call: the result then just
    // has fewer rows and no error.
    if (instance.event_iteration(info) > fmi2Warning || info.terminateSimulation) return false;
    if (instance.enter_continuous_time_mode() > fmi2Warning) return false;
    // An event may reset the states, so the host's copy is read again before it integrates on.
    if (nx > 0 && instance.record("fmi2GetContinuousStates", f.fmi2GetContinuousStates(c, x.data(), nx)) > fmi2Warning)
      return false;
    return true;
  };

  bool running = start_run(instance, s) && handle_event(false);
  double time = s.start_time;
  // Here the inputs are set before the first row is read, so that row already reflects them.
  if (running && s.set_inputs) s.set_inputs(instance, time);
  running = running && !instance.failed() && read_row(instance, time, result);
  std::size_t n = running ? step_count(s) : 0;
  for (std::size_t k = 1; running && k <= n; ++k) {
    double target = grid_point(s, k, n);
    // Sub-steps: to the grid point, or first to a time event inside the step.
    while (running && time < target) {
      double next = target;
      bool time_event = false;
      // With time 0.2, target 0.3 and an event at 0.25, the first sub-step ends at 0.25, the event
      // is handled there, and a second one covers the rest. The maximum keeps an event time in the
      // past from moving time backwards.
      if (info.nextEventTimeDefined && info.nextEventTime <= next) {
        next = std::max(info.nextEventTime, time);
        time_event = true;
      }
      if (nx > 0) {
        if (instance.record("fmi2GetDerivatives", f.fmi2GetDerivatives(c, dx.data(), nx)) > fmi2Warning) {
          running = false;
          break;
        }
        // The derivatives were read at the start of the sub-step, before the time was moved. With
        // x = 2, dx = -4 and a length of 0.1, x becomes 1.6.
        for (std::size_t i = 0; i < nx; ++i) x[i] += (next - time) * dx[i];
      }
      if (instance.set_time(next) > fmi2Warning) {
        running = false;
        break;
      }
      // Moved only after the unit has accepted the new time, so both agree from here on.
      time = next;
      if (nx > 0 && instance.record("fmi2SetContinuousStates", f.fmi2SetContinuousStates(c, x.data(), nx)) > fmi2Warning) {
        running = false;
        break;
      }
      if (ni > 0 && instance.record("fmi2GetEventIndicators", f.fmi2GetEventIndicators(c, indicators.data(), ni)) >
                        fmi2Warning) {
        running = false;
        break;
      }
      bool enter_event_mode = false, terminate_simulation = false;
      // Termination is handled like a failure for the loop, so no row is read at this point, but
      // no failed call is recorded for it.
      if (instance.completed_integrator_step(enter_event_mode, terminate_simulation) > fmi2Warning ||
          terminate_simulation) {
        running = false;
        break;
      }
      // One pass through Event Mode serves both reasons, an event the unit asks for after the step
      // and a time event reached at the same moment.
      if ((enter_event_mode || time_event) && !handle_event(true)) running = false;
      // A time event the unit keeps announcing at the current time would
      // never let time advance; step on to the grid point regardless.
      if (info.nextEventTimeDefined && info.nextEventTime <= time) info.nextEventTimeDefined = fmi2False;
    }
    if (!running) break;
    // Set before the row is read, so outputs that depend directly on inputs match the time of the
    // row. The same inputs then hold until the next grid point.
    if (s.set_inputs) s.set_inputs(instance, time);
    if (instance.failed() || !read_row(instance, time, result)) break;
  }
  // Each way out of the loop ends here, so the instance is closed and the rows read so far are
  // kept.
  finish_run(instance, result, context, s.instance_name, log_start);
  return result;
}

// ---------------------------------------------------------------------------
// Coupled runs

std::vector<std::string> coupled_instance_names(const std::vector<const FmuHost*>& units,
                                                const std::vector<std::string>& given) {
  // Names given by the caller are taken unchanged once their number fits and no two are equal. The
  // search for a unit's error message relies on that difference when units share a log.
  if (!given.empty()) {
    if (given.size() != units.size())
      throw FmuHostError("coupled run: " + std::to_string(given.size()) + " instance names for " +
                         std::to_string(units.size()) + " units");
    for (std::size_t i = 0; i < given.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (given[i] == given[j]) throw FmuHostError("coupled run: instance name " + given[i] + " given twice");
    return given;
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::string& id = units[i]->model().model_identifier();
    // Counts this unit and the earlier ones with its identifier: for motor, motor, gear, motor the
    // counts are 1, 2, 1, 3, so the names are motor, motor_2, gear, motor_3.
    int repeat = 1;
    for (std::size_t j = 0; j < i; ++j)
      if (units[j]->model().model_identifier() == id) ++repeat;
    names.push_back(repeat == 1 ? id : id + "_" + std::to_string(repeat));
  }
  return names;
}

namespace {

// Change of one exchanged value, relative to max(1, |old|); a value that is
// not a number never counts as settled.
double relative_change(double old_value, double new_value) {
  // The divisor does not fall below 1: from 50 to 49 the change is 1/50 = 0.02, from 0.5 to 0.4 it
  // is 0.1. Values near zero are thus judged by their absolute change.
  double change = std::fabs(new_value - old_value) / std::max(1.0, std::fabs(old_value));
  // A NaN would get lost in the std::max of the sweep; HUGE_VAL stays the largest change and keeps
  // the point from settling under a finite tolerance.
  return std::isnan(change) ? HUGE_VAL : change;
}

}  // namespace

// Goes through the inputs of each unit and looks in the others for an output of the same name. The
// names it is given are resolved once more, so an empty list works as well, and names already
// resolved pass unchanged.
std::vector<Connection> connect_by_name(const std::vector<const FmuHost*>& units,
                                        const std::vector<std::string>& instance_names,
                                        bool allow_unconnected_inputs, std::vector<std::string>* unconnected) {
  const std::vector<std::string> names = coupled_instance_names(units, instance_names);
  // One entry per variable, whatever number of inputs it feeds. The map's order by name fixes the
  // columns of the rows.
  std::map<std::string, Connection> by_name;
  for (std::size_t u = 0; u < units.size(); ++u) {
    for (const ScalarVariable* input : units[u]->model().with_causality("input")) {
      std::vector<CoupledEndpoint> sources;
      for (std::size_t w = 0; w < units.size(); ++w) {
        if (w == u) continue;
        const ScalarVariable* output = units[w]->model().find(input->name);
        if (output != nullptr && output->causality == "output") sources.push_back({w, output->value_reference});
      }
      const std::string where = "input " + input->name + " of " + names[u];
      if (sources.size() > 1) {
        std::string list;
        for (const CoupledEndpoint& s : sources) list += (list.empty() ? "" : ", ") + names[s.unit];
        throw FmuHostError(where + " has more than one source: " + list);
      }
      if (sources.empty()) {
        if (!allow_unconnected_inputs)
          throw FmuHostError(where + " has no source: no other unit has an output of that name");
        // The input is listed for the caller and left out of the connections, so the exchange does
        // not touch it.
        if (unconnected) unconnected->push_back(names[u] + "." + input->name);
        continue;
      }
      const ScalarVariable* output = units[sources[0].unit]->model().find(input->name);
      if (input->type != "Real" || output->type != "Real")
        throw FmuHostError(where + " (" + input->type + ") and the output of " + names[sources[0].unit] + " (" +
                           output->type + "): only Real variables are coupled");
      auto found = by_name.find(input->name);
      if (found == by_name.end()) {
        Connection c;
        c.name = input->name;
        c.source = sources[0];
        found = by_name.emplace(input->name, std::move(c)).first;
      } else if (found->second.source.unit != sources[0].unit) {
        // Needs two units that each have the name as output and as input: each finds only the
        // other as its source, so the test for several sources does not catch them.
        throw FmuHostError("variable " + input->name + " is fed by two outputs: " +
                           names[found->second.source.unit] + "." + input->name + " and " + names[sources[0].unit] +
                           "." + input->name);
      }
      found->second.destinations.push_back({u, input->value_reference});
    }
  }
  std::vector<Connection> connections;
  for (auto& entry : by_name) connections.push_back(std::move(entry.second));
  return connections;
}

// Checks settings and wiring, makes and initializes the units, then alternates between exchanging
// values at a point and stepping the units to the next. Both kinds of failure, a refused call and
// values that do not settle, leave the loop and reach the closing part at the end.
CoupledResult run_coupled(const std::vector<const FmuHost*>& units, const CoupledSettings& s) {
  if (units.empty()) throw FmuHostError("coupled run: no units given");
  for (const FmuHost* unit : units) {
    if (unit == nullptr) throw FmuHostError("coupled run: a unit is missing (null)");
    if (!unit->model().has_cosimulation())
      throw FmuHostError(unit->model().model_identifier() + " does not support Co-Simulation");
  }
  // Only the three grid fields matter here. Using RunSettings lets a coupled run share the checks,
  // the step count and the grid points of the single runs.
  RunSettings grid;
  grid.start_time = s.start_time;
  grid.stop_time = s.stop_time;
  grid.step_size = s.step_size;
  check_run_settings(grid);
  // The negated form also refuses NaN, with which the sweeps could not end before the limit.
  if (!(s.coupling_tolerance >= 0.0)) throw FmuHostError("the coupling tolerance must not be negative");
  if (s.max_iterations < 1) throw FmuHostError("the coupled exchange needs at least one iteration");
  for (const CoupledStartValue& sv : s.start_values)
    if (sv.unit >= units.size())
      throw FmuHostError("start value for unit " + std::to_string(sv.unit) + " of " + std::to_string(units.size()));

  CoupledResult result;
  result.instance_names = coupled_instance_names(units, s.instance_names);
  result.connections =
      connect_by_name(units, result.instance_names, s.allow_unconnected_inputs, &result.unconnected_inputs);
  for (const Connection& c : result.connections) result.names.push_back(c.name);

  // Per unit: the inputs it is given and the outputs it hands on, each with
  // the index of its connection (= its column).
  const std::size_t n_units = units.size();
  // The column lists tie each reference of a unit to its place in the value vector. A column has
  // one source and so one writer, but may be read by several units.
  std::vector<std::vector<fmi2ValueReference>> input_refs(n_units), output_refs(n_units);
  std::vector<std::vector<std::size_t>> input_columns(n_units), output_columns(n_units);
  for (std::size_t c = 0; c < result.connections.size(); ++c) {
    const Connection& connection = result.connections[c];
    output_refs[connection.source.unit].push_back(connection.source.value_reference);
    output_columns[connection.source.unit].push_back(c);
    for (const CoupledEndpoint& d : connection.destinations) {
      input_refs[d.unit].push_back(d.value_reference);
      input_columns[d.unit].push_back(c);
    }
  }

  std::vector<std::unique_ptr<FmuInstance>> instances;
  std::vector<FmuInstance*> instance_list;
  std::vector<CallbackContext*> contexts;
  std::vector<std::size_t> log_starts;
  for (std::size_t u = 0; u < n_units; ++u) {
    contexts.push_back(s.context ? s.context : &units[u]->context());
    // With a shared context the marks differ from unit to unit, because earlier units may already
    // have logged while being instantiated.
    log_starts.push_back(contexts[u]->log_size());
    instances.push_back(std::make_unique<FmuInstance>(*units[u], result.instance_names[u], fmi2CoSimulation,
                                                      s.logging_on, contexts[u]));
    instance_list.push_back(instances.back().get());
  }

  // Needed after at_communication_point, which may call the instances directly without reporting a
  // status here.
  auto any_failed = [&] {
    for (const FmuInstance* instance : instance_list)
      if (instance->failed()) return true;
    return false;
  };

  // Initialization, each unit from its own start values.
  bool running = true;
  for (std::size_t u = 0; running && u < n_units; ++u) {
    FmuInstance& instance = *instance_list[u];
    // Each call runs only if the ones before it went through, and the loop's condition leaves the
    // later units untouched after a failure.
    running = instance.setup_experiment(s.tolerance_defined, s.tolerance, s.start_time, s.stop_time_defined,
                                        s.stop_time) <= fmi2Warning;
    std::vector<fmi2ValueReference> refs;
    std::vector<double> values;
    for (const CoupledStartValue& sv : s.start_values)
      if (sv.unit == u) {
        refs.push_back(sv.value_reference);
        values.push_back(sv.value);
      }
    if (running && !refs.empty()) running = instance.set_real(refs, values) <= fmi2Warning;
    running = running && instance.enter_initialization_mode() <= fmi2Warning;
    running = running && instance.exit_initialization_mode() <= fmi2Warning;
  }

  std::vector<double> values(result.connections.size(), 0.0);
  std::vector<double> buffer;
  // The first exchange starts from what the units answer to their start inputs.
  for (std::size_t u = 0; running && u < n_units; ++u) {
    if (output_refs[u].empty()) continue;
    running = instance_list[u]->get_real(output_refs[u], buffer) <= fmi2Warning;
    // The loop is skipped after a failed read, so no meaningless values enter the columns.
    for (std::size_t k = 0; running && k < buffer.size(); ++k) values[output_columns[u][k]] = buffer[k];
  }

  // Collects the unit's inputs from the columns and sets them in one call; a unit without
  // connected inputs counts as done. The buffer also serves get_real, so its content does not last
  // beyond the next call.
  auto give_inputs = [&](std::size_t u) {
    if (input_refs[u].empty()) return true;
    buffer.clear();
    for (std::size_t column : input_columns[u]) buffer.push_back(values[column]);
    return instance_list[u]->set_real(input_refs[u], buffer) <= fmi2Warning;
  };

  // Gauss-Seidel sweeps at `time` until the values settle; false when a
  // call failed or the sweeps ran out.
  auto exchange = [&](double time) {
    double largest = HUGE_VAL;
    int sweep = 0;
    // Ends when the last sweep changed little enough or the limit is reached. With a tolerance of
    // 1e-10 and largest changes of 0.5, 1e-3 and 1e-12, it stops after the third sweep.
    while (sweep < s.max_iterations && !(largest <= s.coupling_tolerance)) {
      ++sweep;
      largest = 0.0;
      for (std::size_t u = 0; u < n_units; ++u) {
        if (!give_inputs(u)) return false;
        if (output_refs[u].empty()) continue;
        if (instance_list[u]->get_real(output_refs[u], buffer) > fmi2Warning) return false;
        for (std::size_t k = 0; k < buffer.size(); ++k) {
          // A reference, so the old value is compared first and then replaced in place. Units
          // later in the list see the new value in this same sweep, earlier ones in the next.
          double& value = values[output_columns[u][k]];
          largest = std::max(largest, relative_change(value, buffer[k]));
          value = buffer[k];
        }
      }
    }
    // Noted before the test below, so a point that does not settle still shows its sweeps and last
    // change, although no row is added for it.
    result.iterations.push_back(sweep);
    result.largest_change.push_back(largest);
    if (!(largest <= s.coupling_tolerance)) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "the coupled values did not settle at time %.17g: largest change %.3g after %d iterations "
                    "(tolerance %.3g)",
                    time, largest, sweep, s.coupling_tolerance);
      result.error = text;
      result.converged = false;
      return false;
    }
    // Every unit steps from exactly the row recorded.
    for (std::size_t u = 0; u < n_units; ++u)
      if (!give_inputs(u)) return false;
    std::vector<double> row;
    row.reserve(values.size() + 1);
    row.push_back(time);
    row.insert(row.end(), values.begin(), values.end());
    result.rows.push_back(std::move(row));
    // Called after the row is stored and before the next step, with the instances in list order,
    // so the hook sees the units at the recorded state.
    if (s.at_communication_point) s.at_communication_point(instance_list, time);
    return !any_failed();
  };

  // The start point is exchanged and recorded like the others, so a run of n steps that completes
  // has n + 1 rows.
  if (running && exchange(s.start_time)) {
    std::size_t n = step_count(grid);
    double time = s.start_time;
    for (std::size_t k = 1; k <= n; ++k) {
      // As in run_cosimulation: the last step ends exactly at the stop time.
      double step = grid_point(grid, k, n) - time;
      if (k == n) {
        while (time + step < s.stop_time) step = std::nextafter(step, HUGE_VAL);
        while (step > 0.0 && time + step > s.stop_time) step = std::nextafter(step, 0.0);
      }
      if (step < 0.0) step = 0.0;
      bool stepped = true;
      // Stops at the first unit that refuses the step. Units before it have then moved on and
      // later ones have not, so no further exchange is made.
      for (std::size_t u = 0; stepped && u < n_units; ++u)
        stepped = instance_list[u]->do_step(time, step) <= fmi2Warning;
      if (!stepped) break;
      time = time + step;
      if (!exchange(time)) break;
    }
  }

  for (std::size_t u = 0; u < n_units; ++u) {
    FmuInstance& instance = *instance_list[u];
    // Decided per unit: those without a failure are still terminated properly when another one
    // ended the run.
    if (!instance.failed()) instance.terminate();
    instance.free_instance();
    if (instance.worst_status() > result.worst_status) result.worst_status = instance.worst_status();
    // Only the first failed unit in list order is reported. An error already there, such as an
    // exchange that did not settle, stays in front and the new text follows after a semicolon.
    if (instance.failed() && result.failed_call.empty()) {
      result.failed_call = result.instance_names[u] + ": " + instance.failed_call();
      std::string message = last_error_message(*contexts[u], result.instance_names[u], log_starts[u]);
      std::string what = result.failed_call + " failed";
      if (!message.empty()) what += ": " + message;
      result.error = result.error.empty() ? what : result.error + "; " + what;
    }
    // Taken after the instance was freed, so the list of each unit runs through to its last call.
    result.calls.push_back(instance.take_calls());
  }
  return result;
}

/*
 * Turns the XML text of an FMI 2.0 modelDescription.xml into a ModelDescription in one forward
 * pass, without building a tree. A reader hands over one tag at a time with its attribute values
 * already decoded, and the parser keeps a stack of open element names to tell from the parent what
 * a tag means. Required data that is missing or malformed ends in an FmuHostError, to which the
 * file-reading entry adds the path. Lookups on the finished model return pointers into its
 * variable list, valid only while that list is neither changed nor destroyed.
 */
#include "host/model_description.h"

#include "host/host_error.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace {

// One tag, opening or closing, with its attributes in the order written. A repeated key is stored
// twice.
struct XmlTag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool closing = false;       // </name>
  bool self_closing = false;  // <name/>

  // Returns the first match, so a later duplicate has no effect. The pointer leads into this tag
  // and is invalid once the reader refills it, so callers copy what they keep. Null means absent,
  // which differs from an empty value.
  const std::string* attribute(const char* key) const {
    for (const auto& a : attributes)
      if (a.first == key) return &a.second;
    return nullptr;
  }
};

// Decoded output is not scanned again: "&amp;lt;" becomes "&lt;" and stops there, because the scan
// resumes after the first semicolon.
std::string decode_entities(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    std::size_t end = text.find(';', i);
    // An ampersand with no semicolon anywhere after it stands for itself.
    if (end == std::string::npos) {
      out += text[i];
      continue;
    }
    std::string entity = text.substr(i + 1, end - i - 1);
    if (entity == "amp")
      out += '&';
    else if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else if (!entity.empty() && entity[0] == '#') {
      // Character reference, decimal or hexadecimal: "&#233;" and "&#xE9;" both give 233.
      unsigned long code = 0;
      const char* first = entity.c_str() + 1;
      int base = 10;
      if (*first == 'x' || *first == 'X') {
        ++first;
        base = 16;
      }
      auto result = std::from_chars(first, entity.c_str() + entity.size(), code, base);
      // No digits, overflow or a value past the last Unicode code point: the reference stays as
      // written. The index must be moved here because continue bypasses the shared advance at the
      // end of the loop.
      if (result.ec != std::errc() || code > 0x10FFFF) {
        out += text.substr(i, end - i + 1);
        i = end;
        continue;
      }
      // UTF-8 encoding of the code point.
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        // Two bytes, five bits then six: 0xE9 gives 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        // Three bytes, split four, six and six bits: 0x20AC gives 0xE2 0x82 0xAC.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        // The limit of 0x10FFFF checked above keeps code >> 18 at 4 or less, so the lead byte is
        // at most 0xF4.
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
    } else {
      // Unknown entity: keep it as written.
      out += text.substr(i, end - i + 1);
    }
    // Stops on the semicolon; the loop's own increment then steps past it.
    i = end;
  }
  return out;
}

bool is_name_char(char c) {
  // The cast matters: isalnum is undefined for negative values, which a plain char holds for
  // non-ASCII bytes where char is signed.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
}

// A tolerant reader of the tags of an XML text: comments, processing
// instructions, declarations and CDATA are skipped, text between tags is
// ignored. Enough for modelDescription.xml, which carries all its
// information in attributes.
class XmlTagReader {
 public:
  // Keeps a reference, not a copy, so the text must outlive the reader.
  explicit XmlTagReader(const std::string& text) : text_(text) {}

  // Fills the tag and returns true, or returns false when no '<' is left. Comments and CDATA must
  // be tested before the plain "<!" case: they begin the same way, but that case ends at the first
  // '>', which may lie inside a comment.
  bool next(XmlTag& tag) {
    while (true) {
      pos_ = text_.find('<', pos_);
      if (pos_ == std::string::npos) return false;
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
  // Moves just behind the end mark. Markup that is never closed throws, since the rest of the text
  // could not be told from its content.
  void skip_past(const char* end) {
    std::size_t found = text_.find(end, pos_);
    if (found == std::string::npos) throw FmuHostError("modelDescription.xml: unterminated markup");
    pos_ = found + std::strlen(end);
  }

  void skip_space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  // Returns an empty string, without moving, when the position is not on a name character; both
  // callers treat that as malformed input.
  std::string read_name() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Expects the position on '<' and leaves it just behind the matching '>'. It returns true or
  // throws, so a false from next() can only mean the end of the text.
  bool read_tag(XmlTag& tag) {
    // The caller reuses one tag object, so attributes and flags of the previous tag must go first.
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
      // A slash without '>' right behind it falls through to read_name, which yields nothing, and
      // is refused as a malformed attribute.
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
      char quote = text_[pos_++];
      // Only the quote that opened the value closes it, so the other kind of quote, or a '>', may
      // appear inside.
      std::size_t end = text_.find(quote, pos_);
      if (end == std::string::npos) throw FmuHostError("modelDescription.xml: unterminated value of attribute " + key);
      // Decoding comes after the value is cut out, so an encoded quote cannot end it early.
      tag.attributes.emplace_back(key, decode_entities(text_.substr(pos_, end - pos_)));
      pos_ = end + 1;
    }
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

// Accepts surrounding white space but otherwise needs the whole text to be a number: " 1.5 "
// passes, "1.5s", "" and "1e999" fail. On failure the value may be left unset, so callers must
// look at the result first.
bool parse_double(const std::string& text, double& value) {
  const char* first = text.c_str();
  const char* last = first + text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(last[-1]))) --last;
  // from_chars takes "-" but not "+": skip one "+" unless a sign follows
  // it, so "+-1" stays refused.
  if (last - first > 1 && *first == '+' && first[1] != '-') ++first;
  // from_chars ignores the locale, so "0.5" reads the same where the decimal sign is a comma.
  auto result = std::from_chars(first, last, value);
  return result.ec == std::errc() && result.ptr == last && first != last;
}

// A missing attribute gives nullopt, while one that is present but unreadable, even empty, throws.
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

// Linear search; of several variables with the same name the first in the file wins.
const ScalarVariable* ModelDescription::find(const std::string& name) const {
  for (const auto& v : variables)
    if (v.name == name) return &v;
  return nullptr;
}

// The pointers keep the order of the file, which choose_outputs passes on as the order of its
// columns.
std::vector<const ScalarVariable*> ModelDescription::with_causality(const std::string& causality) const {
  std::vector<const ScalarVariable*> found;
  for (const auto& v : variables)
    if (v.causality == causality) found.push_back(&v);
  return found;
}

// Closing tags only maintain the stack and the current variable. The first opening tag must be the
// root, and later ones are matched by name, mostly together with their parent; unknown elements
// are just pushed, so their children see the right parent.
ModelDescription parse_model_description(const std::string& xml_text) {
  ModelDescription model;
  XmlTagReader reader(xml_text);
  XmlTag tag;
  std::vector<std::string> open;  // names of the enclosing elements
  bool seen_root = false;
  // Non-null only between the opening and closing tag of a ScalarVariable, so that a type element
  // finds the variable it belongs to.
  ScalarVariable* current_variable = nullptr;

  auto parent_is = [&open](const char* name) { return !open.empty() && open.back() == name; };

  while (reader.next(tag)) {
    if (tag.closing) {
      // Pops only when the name matches the innermost open element; otherwise the stack stays as
      // it is.
      if (!open.empty() && open.back() == tag.name) open.pop_back();
      if (tag.name == "ScalarVariable") current_variable = nullptr;
      continue;
    }
    if (!seen_root) {
      if (tag.name != "fmiModelDescription")
        throw FmuHostError("modelDescription.xml: the root element is <" + tag.name + ">, not <fmiModelDescription>");
      seen_root = true;
      const std::string* version = tag.attribute("fmiVersion");
      const std::string* guid = tag.attribute("guid");
      if (version == nullptr || *version != "2.0")
        throw FmuHostError("modelDescription.xml: fmiVersion is " + (version ? "\"" + *version + "\"" : "missing") +
                           ", expected \"2.0\"");
      if (guid == nullptr || guid->empty()) throw FmuHostError("modelDescription.xml: no guid");
      model.fmi_version = *version;
      model.guid = *guid;
      if (const std::string* name = tag.attribute("modelName")) model.model_name = *name;
      if (auto n = optional_double(tag, "numberOfEventIndicators")) {
        // Bounded like a value reference: a larger count converts to no size.
        if (*n < 0 || *n != std::floor(*n) || *n > 4294967295.0)
          throw FmuHostError("modelDescription.xml: numberOfEventIndicators is not a count");
        // The cast is exact here: 3.0 gives 3, while -1, 2.5, infinity and NaN, which is unequal
        // to its own floor, have already thrown.
        model.number_of_event_indicators = static_cast<std::size_t>(*n);
      }
    } else if ((tag.name == "ModelExchange" || tag.name == "CoSimulation") && parent_is("fmiModelDescription")) {
      const std::string* id = tag.attribute("modelIdentifier");
      // An empty identifier must be refused, because has_model_exchange and has_cosimulation take
      // empty to mean that the element is absent.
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
      // Parsed wider than the target so that the range can be checked: 4294967295 passes,
      // 4294967296 is refused instead of wrapping to 0. The unsigned parse also refuses signs and
      // blanks.
      unsigned long long vr = 0;
      auto result = std::from_chars(ref->data(), ref->data() + ref->size(), vr);
      if (result.ec != std::errc() || result.ptr != ref->data() + ref->size() || vr > 0xFFFFFFFFull)
        throw FmuHostError("modelDescription.xml: valueReference of " + *name + " is not a number: " + *ref);
      variable.value_reference = static_cast<fmi2ValueReference>(vr);
      // Absent attributes leave the defaults of ScalarVariable in force.
      if (const std::string* a = tag.attribute("causality")) variable.causality = *a;
      if (const std::string* a = tag.attribute("variability")) variable.variability = *a;
      if (const std::string* a = tag.attribute("initial")) variable.initial = *a;
      if (const std::string* a = tag.attribute("description")) variable.description = *a;
      model.variables.push_back(std::move(variable));
      // The next push_back may move the elements, but this pointer is reassigned right after each
      // one. A self-closing variable has no closing tag to reset it, hence null.
      current_variable = tag.self_closing ? nullptr : &model.variables.back();
    } else if (current_variable != nullptr && parent_is("ScalarVariable") &&
               (tag.name == "Real" || tag.name == "Integer" || tag.name == "Boolean" || tag.name == "String" ||
                tag.name == "Enumeration")) {
      current_variable->type = tag.name;
      if (const std::string* start = tag.attribute("start")) {
        // The written text is kept for every type; the number is set only where one can be had.
        // Boolean "true" or "1" gives 1.0 and other text 0.0, a String gets none, and an
        // unreadable number leaves start empty although has_start is true.
        current_variable->has_start = true;
        current_variable->start_text = *start;
        double value;
        if (tag.name == "Boolean")
          current_variable->start = (*start == "true" || *start == "1") ? 1.0 : 0.0;
        else if (tag.name != "String" && parse_double(*start, value))
          current_variable->start = value;
      }
    } else if (tag.name == "Unknown" && parent_is("Derivatives")) {
      // Each Unknown listed here is one state derivative, so the count is the length of the state
      // vector in Model Exchange.
      ++model.number_of_continuous_states;
    }
    // A self-closing element never sends a closing tag; pushed, it would stay on the stack and
    // falsify the parent of what follows.
    if (!tag.self_closing) open.push_back(tag.name);
  }
  // Also reached for an empty text, where the loop never runs.
  if (!seen_root) throw FmuHostError("modelDescription.xml: no <fmiModelDescription> element");
  return model;
}

// Reads the whole file into memory before parsing, since the reader searches ahead in the text.
ModelDescription read_model_description(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FmuHostError("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return parse_model_description(text.str());
  } catch (const FmuHostError& e) {
    // The parser knows only the text, so the path is added here for the user to see which unit is
    // at fault.
    throw FmuHostError(std::string(e.what()) + " (" + path + ")");
  }
}

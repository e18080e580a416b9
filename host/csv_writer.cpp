/*
 * Writes a table as CSV to a C stream: each line is built in one reused string, then written and
 * flushed, and the first failed write blocks the later ones.
 */
#include "host/csv_writer.h"

#include <charconv>
#include <cmath>
#include <system_error>

void append_number(std::string& text, double value) {
  // to_chars writes "inf" and "nan" too, but signs a NaN; a NaN has no sign
  // a reader could use.
  if (std::isnan(value)) {
    text += "nan";
    return;
  }
  // The longest shortest-form double, such as -2.2250738585072014e-308, has 24 characters, so 32
  // are enough.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

CsvWriter::CsvWriter(std::FILE* out) : out_(out) {}

CsvWriter::~CsvWriter() { close(); }

bool CsvWriter::put(const std::string& line) {
  if (failed_ || out_ == nullptr) return false;
  if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fflush(out_) != 0) failed_ = true;
  return !failed_;
}

bool CsvWriter::write_header(const std::vector<std::string>& names) {
  line_ = "time";
  for (const std::string& name : names) {
    line_ += ',';
    line_ += name;
  }
  line_ += '\n';
  return put(line_);
}

bool CsvWriter::write_row(const std::vector<double>& row) {
  line_.clear();
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line_ += ',';
    append_number(line_, row[i]);
  }
  line_ += '\n';
  return put(line_);
}

bool CsvWriter::close() {
  if (out_ == nullptr) return !failed_;
  // fclose can be the first to report a lost write; clearing the pointer makes a second close just
  // repeat the result.
  if (std::fclose(out_) != 0) failed_ = true;
  out_ = nullptr;
  return !failed_;
}

// The CSV the host writes: a header of names, then one row per grid point,
// each written out as soon as it is given, every number in the shortest
// form that reads back to the same double.
#ifndef HOST_CSV_WRITER_H
#define HOST_CSV_WRITER_H

#include <cstdio>
#include <string>
#include <vector>

// Appends the shortest text that reads back to exactly `value` (std::to_chars:
// "0.6", "1e-05", "-21.753930101963565"; "nan", "inf" and "-inf" for the
// non-finite values).
void append_number(std::string& text, double value);

class CsvWriter {
 public:
  // Writes to `out`, which the writer closes (close() or destruction).
  explicit CsvWriter(std::FILE* out);
  ~CsvWriter();
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  // "time,<name>,..." Each call returns false once a write has failed.
  bool write_header(const std::vector<std::string>& names);
  // One row, flushed at once so that a reader sees it while the run goes on.
  bool write_row(const std::vector<double>& row);
  // Closes the output; false (with errno) when anything could not be written.
  bool close();
  bool failed() const { return failed_; }

 private:
  bool put(const std::string& line);

  std::FILE* out_;
  std::string line_;  // reused, so rows allocate nothing once it has grown
  bool failed_ = false;
};

#endif

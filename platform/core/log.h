#pragma once
// The log: plain lines without levels or timestamps. Lines go to standard error unless a
// capture is active, so tests can read exactly what the game wrote.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Writes one line (a newline is added). Safe to call at any time on the main thread.
void log(std::string_view line);

// `text` made fit for one line of a message: control characters and bytes that are not UTF-8
// escaped as \xNN, and at most about `max` bytes, cut at a character boundary and marked with
// "...". For putting text from outside
// (paths, keys, values) into log lines and error messages.
std::string clipped(std::string_view text, size_t max = 80);

// While alive, every logged line is kept here instead of reaching standard error.
// Captures nest: the innermost one receives the lines. Not thread-safe by design.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line captured so far, oldest first; valid until the capture is cleared or destroyed.
  const std::vector<std::string>& lines() const { return lines_; }
  // How many captured lines equal `line` exactly.
  int count(std::string_view line) const;
  // True when some captured line contains `fragment`.
  bool contains(std::string_view fragment) const;
  // Forgets the lines captured so far.
  void clear() { lines_.clear(); }

 private:
  friend void log(std::string_view line);
  std::vector<std::string> lines_;
  LogCapture* outer_ = nullptr;
};

}  // namespace engine

/*
 * Sends log lines to standard error or to the innermost capture, and makes outside text fit for
 * such lines. One global pointer names the current capture, and each capture remembers the one it
 * displaced.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {
namespace {
LogCapture* g_capture = nullptr;
}

void log(std::string_view line) {
  if (g_capture) {
    g_capture->lines_.emplace_back(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

std::string clipped(std::string_view text, size_t max) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [](std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  std::string out;
  size_t i = 0;
  // The limit is tested before adding, so with max 80 an escape begun at 79 bytes gives 83, plus
  // the dots.
  while (i < text.size() && out.size() < max) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The length of a well-formed UTF-8 sequence starting here; 0 for a byte that starts none.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    // A cut-off or broken sequence sets n to 0, which also ends this loop; only its first byte is
    // then escaped.
    for (size_t k = 1; k < n; ++k)
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) n = 0;
    if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7f))) {
      escape(out, c);
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return i == text.size() ? out : out + "...";
}

LogCapture::LogCapture() : outer_(g_capture) { g_capture = this; }
// Captures must end in the reverse order of their creation, or this restores the wrong one.
LogCapture::~LogCapture() { g_capture = outer_; }

int LogCapture::count(std::string_view line) const {
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

bool LogCapture::contains(std::string_view fragment) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

}  // namespace engine

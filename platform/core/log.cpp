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
  std::string out;
  size_t i = 0;
  for (; i < text.size() && out.size() < max; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (i == text.size()) return out;
  // Never end inside a UTF-8 sequence: drop a trailing lead byte and any continuation bytes.
  size_t keep = out.size();
  while (keep > 0 && (static_cast<unsigned char>(out[keep - 1]) & 0xc0) == 0x80) --keep;
  if (keep > 0 && static_cast<unsigned char>(out[keep - 1]) >= 0xc0) {
    const unsigned char lead = static_cast<unsigned char>(out[keep - 1]);
    const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    if (out.size() - (keep - 1) < length) out.resize(keep - 1);
  }
  return out + "...";
}

LogCapture::LogCapture() : outer_(g_capture) { g_capture = this; }
LogCapture::~LogCapture() { g_capture = outer_; }

int LogCapture::count(std::string_view line) const {
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

bool LogCapture::contains(std::string_view fragment) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

}  // namespace engine

#pragma once
// Numbers on screen in their general text form: the shortest text that reads back as the same
// float, so whole values show without decimals ("5200", "0", "-10") and others as they are
// ("12.5").

#include <charconv>
#include <string>

inline std::string sayiMetni(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v == 0.0f ? 0.0f : v);  // no "-0"
  return std::string(buf, r.ptr);
}

// The --ads text: "on", "off" or "fill=F,delay=S,errors=E".

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/ads/local.h"

namespace engine {

namespace {

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The whole text must be one finite number: "0.5s", "inf" and "" all fail, and a failure leaves
// *out untouched.
bool readNumber(std::string_view text, float* out) {
  float v = 0.0f;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// %g keeps six significant digits, so 0.12345679 comes out as 0.123457.
std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

// Works on a copy of `base`, returned only when every part passes, so a bad part discards the
// earlier ones too. Settings not named keep their base value, and a repeated one takes the last:
// "fill=0.2,fill=0.5" gives 0.5.
std::optional<LocalAdConfig> parseLocalAdConfig(std::string_view text, const LocalAdConfig& base,
                                                std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<LocalAdConfig> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  LocalAdConfig c = base;
  if (trim(text).empty()) return fail("empty; expected on, off or fill=F,delay=S,errors=E");
  while (true) {
    const size_t comma = text.find(',');
    // Without a comma the count is npos, which takes all the remaining text. A trailing comma, as
    // in "on,", leaves an empty last part, which is refused below.
    const std::string_view part = trim(text.substr(0, comma));
    if (part == "on") {
      c.enabled = true;
    } else if (part == "off") {
      c.enabled = false;
    } else {
      const size_t eq = part.find('=');
      if (eq == std::string_view::npos)
        return fail("\"" + std::string(part) + "\" is not on, off or a setting like fill=0.5");
      const std::string_view key = trim(part.substr(0, eq));
      const std::string_view value = trim(part.substr(eq + 1));
      float v = 0.0f;
      if (!readNumber(value, &v))
        return fail("\"" + std::string(part) + "\": \"" + std::string(value) +
                    "\" is not a number");
      if (key == "fill" || key == "errors") {
        // Both ends are allowed; NaN, which would pass these comparisons, was already refused by
        // readNumber.
        if (v < 0.0f || v > 1.0f)
          return fail("\"" + std::string(part) + "\": " + std::string(key) +
                      " is a chance from 0 to 1");
        (key == "fill" ? c.fill : c.errors) = v;
      } else if (key == "delay") {
        if (v < 0.0f || v > 600.0f)
          return fail("\"" + std::string(part) + "\": delay is seconds from 0 to 600");
        c.delay = v;
      } else {
        return fail("unknown setting \"" + std::string(key) + "\" (fill, delay, errors)");
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return c;
}

// When disabled, the numbers are dropped. When enabled, "on" is not written, so parsing the text
// back takes `enabled` from the base given there.
std::string formatLocalAdConfig(const LocalAdConfig& config) {
  if (!config.enabled) return "off";
  return "fill=" + number(config.fill) + ",delay=" + number(config.delay) +
         ",errors=" + number(config.errors);
}

}  // namespace engine

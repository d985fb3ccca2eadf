/*
 * Reads a text file of icon names and hexadecimal codepoints into a table, then answers a name
 * with its character in UTF-8. Loading trims each line, splits it in one of two shapes and keeps
 * it only if both halves pass their checks. A file that cannot be read or yields nothing is logged
 * and leaves the table empty, so each lookup returns an empty string.
 */
#include "platform/render/icons.h"

#include <cctype>
#include <fstream>

#include "platform/core/log.h"

namespace engine {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  // Commas go only from the end, mixed with spaces or not, so "F01C9 ," leaves "F01C9".
  while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == ','))
    s.remove_suffix(1);
  return s;
}

bool isName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// A codepoint in hex, within the planes fonts use; 0 for anything else.
char32_t hexCodepoint(std::string_view s) {
  // Six digits hold the highest codepoint, 10FFFF, and keep the sum below from overflowing.
  if (s.empty() || s.size() > 6) return 0;
  char32_t v = 0;
  for (char c : s) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                   ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F')                   ? c - 'A' + 10
                                                             : -1;
    if (d < 0) return 0;
    v = v * 16 + static_cast<char32_t>(d);
  }
  return v <= 0x10FFFF ? v : 0;
}

}  // namespace

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Surrogates are not characters of their own and have no valid UTF-8 form, so they give an
    // empty string.
    if (c >= 0xD800 && c <= 0xDFFF) return out;
    // Four bits, then six and six: 20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string IconNames::defaultPath() {
  return "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";
}

IconNames IconNames::load(const std::string& path) {
  IconNames set;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    log("icons: cannot read the icon names in " + path + "; buttons show their text instead");
    return set;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    std::string_view name, code;
    if (!l.empty() && l.front() == '"') {
      const size_t close = l.find('"', 1);
      // The search starts at the closing quote, so a colon inside the name is not taken for the
      // separator. A missing quote carries npos through to the skip below.
      const size_t colon = close == std::string_view::npos ? close : l.find(':', close);
      if (colon == std::string_view::npos) continue;
      name = l.substr(1, close - 1);
      code = trim(l.substr(colon + 1));
    } else {
      // Other lines split at their first space. One like "$x: 1" gets this far, but isName refuses
      // "$x:".
      const size_t space = l.find(' ');
      if (space == std::string_view::npos) continue;
      name = l.substr(0, space);
      code = trim(l.substr(space + 1));
    }
    const char32_t cp = hexCodepoint(code);
    // The lower bound drops control characters and also the 0 that hexCodepoint returns for bad
    // input.
    if (isName(name) && cp >= 0x20) set.codepoints_.emplace(std::string(name), cp);
  }
  if (set.codepoints_.empty())
    log("icons: " + path + " names no icon; buttons show their text instead");
  return set;
}

std::string IconNames::text(std::string_view name) const {
  auto it = codepoints_.find(std::string(name));
  return it == codepoints_.end() ? std::string() : utf8(it->second);
}

}  // namespace engine

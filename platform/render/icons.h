#pragma once
// Icon names of the interface's icon font, read from the codepoints file that comes with it, so
// the game asks for "lightbulb" rather than for a number in the Private Use Area.

#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class IconNames {
 public:
  // Reads `path`: one icon a line, either `name hex` (a plain codepoints list) or `"name": hex,`
  // (a stylesheet map of them); other lines are skipped. An unreadable file, or one naming no
  // icon, is logged in one line naming it and gives an empty set.
  static IconNames load(const std::string& path);
  // Where the Debian package of the icon font keeps its codepoints.
  static std::string defaultPath();

  // The icon `name` as UTF-8 text for a label, or "" when the set does not know it.
  std::string text(std::string_view name) const;
  size_t size() const { return codepoints_.size(); }

 private:
  std::unordered_map<std::string, char32_t> codepoints_;
};

// UTF-8 encoding of one codepoint (nothing for a value beyond U+10FFFF or a surrogate).
std::string utf8(char32_t codepoint);

}  // namespace engine

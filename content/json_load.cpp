#include "content/json_load.h"

#include "platform/core/file.h"

namespace content::jsonfile {
namespace {

using json = nlohmann::json;

// Line and column (from 1, columns in bytes) of byte `offset` of `text`.
std::string lineAndColumn(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The library's own DOM builder, with errors kept instead of thrown and a bound on nesting.
class Builder : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit Builder(json& into) : json_sax_dom_parser(into, false) {}

  bool start_object(std::size_t n) { return deeper() && json_sax_dom_parser::start_object(n); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool start_array(std::size_t n) { return deeper() && json_sax_dom_parser::start_array(n); }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& /*token*/, const Exception& e) {
    at = position;
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." says
    // where twice; keep only the what.
    std::string why = e.what();
    if (auto close = why.find("] "); close != std::string::npos) why = why.substr(close + 2);
    if (why.rfind("parse error", 0) == 0)
      if (auto colon = why.find(": "); colon != std::string::npos) why = why.substr(colon + 2);
    what = why;
    return json_sax_dom_parser::parse_error(position, "", e);
  }

  std::size_t at = 0;
  std::string what;
  bool tooDeep = false;

 private:
  bool deeper() {
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep = true;
    return false;
  }
  int depth_ = 0;
};

}  // namespace

std::optional<json> parseJson(std::string_view text, std::string_view fileName,
                              std::string& error) {
  json root;
  Builder builder(root);
  bool ok = false;
  std::size_t depthAt = 0;
  try {
    // The builder's position is not exposed when it stops on depth, so the lexer's is kept.
    ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
  } catch (const json::exception& e) {
    // Not expected with exceptions off, but nothing from the library may escape a loader.
    error = std::string(fileName) + ": " + clipped(e.what(), 200);
    return std::nullopt;
  }
  if (ok && !builder.is_errored()) return root;
  if (builder.tooDeep) {
    // Find where the limit was crossed, for the message.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (inString) {
        if (c == '\\') ++i;
        else if (c == '"') inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        if (++depth > kMaxJsonDepth) {
          depthAt = i;
          break;
        }
      } else if (c == ']' || c == '}') {
        --depth;
      }
    }
    error = std::string(fileName) + ": " + lineAndColumn(text, depthAt) +
            ": nests arrays and objects deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return std::nullopt;
  }
  error = std::string(fileName) + ": " + lineAndColumn(text, builder.at > 0 ? builder.at - 1 : 0) +
          ": " + clipped(builder.what.empty() ? "not valid JSON" : builder.what, 200);
  return std::nullopt;
}

std::optional<json> loadJsonFile(const std::string& path, std::string& error) {
  std::string why;
  const std::optional<std::string> text = engine::readRegularFile(path, why);
  if (!text) {
    error = path + ": " + why;
    return std::nullopt;
  }
  return parseJson(*text, path, error);
}

std::string shown(const json& value) {
  // Invalid UTF-8 cannot come from the parser, but a value built in code might carry it.
  return clipped(value.dump(-1, ' ', false, json::error_handler_t::replace), 60);
}

std::string place(const std::string& parent, std::string_view key) {
  std::string escaped;
  for (char c : key) {
    if (c == '~') escaped += "~0";
    else if (c == '/') escaped += "~1";
    else escaped += c;
  }
  return parent + "/" + clipped(escaped, 60);
}

}  // namespace content::jsonfile

#pragma once
// Reading JSON data files (tuning, levels, settings) so that no input can escape as an
// exception: every error of the JSON library (syntax, a number beyond a double, bad UTF-8,
// nesting too deep) and every file that cannot be read becomes one message naming the file,
// the place and the value. Loaders check the values themselves and word their own messages with
// place() and shown().

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/log.h"

namespace content::jsonfile {

using engine::clipped;

// Deepest nesting of arrays and objects a data file may have; ours need a handful of levels, and
// the library walks some values recursively.
inline constexpr int kMaxJsonDepth = 64;

// Parses `text`. On any problem returns nothing and sets `error` to
// "FILE: line L, column C: what was wrong" (columns count bytes, from 1).
std::optional<nlohmann::json> parseJson(std::string_view text, std::string_view fileName,
                                        std::string& error);

// Reads the regular file at `path` and parses it as above; a file that cannot be read (missing,
// a folder, a FIFO, no permission) gives "PATH: reason".
std::optional<nlohmann::json> loadJsonFile(const std::string& path, std::string& error);

// A value as a message shows it: its JSON text, clipped.
std::string shown(const nlohmann::json& value);

// The JSON pointer of member `key` under `parent` ("/buses/0" + "mass"), with '~' and '/' escaped
// as JSON pointers escape them and the key clipped.
std::string place(const std::string& parent, std::string_view key);

}  // namespace content::jsonfile

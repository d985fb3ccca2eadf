#pragma once
// Reading files that come from outside the game (scripts, level, tuning and settings files).
// Only regular files are read: opening a FIFO would wait for a writer forever, a folder reads
// as nothing, and a device may never end, so each of those is refused with the reason.

#include <optional>
#include <string>

namespace engine {

// What stands at a path, symbolic links followed.
enum class FileKind { Absent, Regular, Other };

struct FileInfo {
  FileKind kind = FileKind::Absent;
  // For Other: what it is, worded to follow the path in a message ("is a folder, not a file",
  // "is a FIFO, not a regular file", "cannot be examined (Permission denied)").
  std::string why;
};

// Looks at `path` without opening it, so nothing blocks.
FileInfo examineFile(const std::string& path);

// The whole content of the regular file at `path`, or nothing with `error` set to a reason that
// follows the path in a message ("does not exist", "is a folder, not a file", "cannot be read
// (Permission denied)"). Never blocks on a FIFO.
std::optional<std::string> readRegularFile(const std::string& path, std::string& error);

}  // namespace engine

// A scratch folder for one fuzzing process, removed when the fuzzer exits: it lives in the
// shared-memory file system (tools/fuzz.sh), where each CI run would otherwise leave one behind.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// The folder, made on first use as TMPDIR/korvanta-fuzz-NAME-XXXXXX and emptied on every call;
// the path stays valid until the process exits. NAME must be the same on every call.
inline const std::string& emptyScratch(const char* name) {
  namespace fs = std::filesystem;
  struct Folder {
    std::string path;
    explicit Folder(const char* n) {
      std::string pattern =
          (fs::temp_directory_path() / ("korvanta-fuzz-" + std::string(n) + "-XXXXXX")).string();
      if (!mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder folder(name);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder.path, ec)) fs::remove_all(entry.path(), ec);
  return folder.path;
}

}  // namespace fuzz

#pragma once
// The stored preferences: the one piece of state that outlives a launch. Keys are plain strings
// used verbatim; each key holds one value of one type (int, float or string). Every write is
// durable by the time its call returns, so there is nothing to flush and nothing to lose if the
// game is killed. Runs on the main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The type a key holds in the store. Other: bytes of a kind the game never writes (edited in).
enum class PrefsType { Missing, Int, Float, String, Other };

// Where the store lives under the user's data folder; the one place the file name is spelled.
inline constexpr std::string_view kPrefsRelativePath = "korvanta/prefs.sqlite";

struct PrefsSettings {
  // The store's file; missing parent folders are created. Empty means an in-memory store that
  // is gone when the Prefs is destroyed (tests, or a machine with nowhere to write).
  std::string path;
};

class Prefs {
 public:
  // Opens the store and never fails; every problem is logged in one line naming the path. A
  // file that is not a store of ours (not SQLite, another program's tables, a layout we do not
  // know, damaged) is moved aside to "<path>.broken-N" with its -wal and -shm files, never over
  // an existing name, and replaced by an empty store. A store of ours that cannot be written
  // (permissions, a read-only disk, a lock held by another copy for seconds) is left as it is and
  // the game plays on an in-memory copy of its values; one that cannot even be read, or
  // something other than a regular file at the path (a folder, a FIFO), is left alone too and
  // the store runs empty in memory. Two copies of the game may share one file.
  static std::unique_ptr<Prefs> open(const PrefsSettings& settings);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  // True when the key holds a value of any type.
  bool hasKey(std::string_view key) const;
  // The key's value; a missing key, or one holding another type, reads 0. So does a value that
  // was edited into the file and does not fit an int, with a log line naming it.
  int getInt(std::string_view key) const;
  // The key's value; a missing key or another type reads 0.0f. Never infinite or NaN: an
  // edited-in value beyond float range or not finite reads 0.0f with a log line.
  float getFloat(std::string_view key) const;
  // The key's value (bytes as written, UTF-8 in practice); missing or another type reads "".
  std::string getString(std::string_view key) const;

  // The type `key` holds now.
  PrefsType typeOf(std::string_view key) const;
  // What `key` holds, for log lines: "the whole number 7", "the float 2.5", "the text \"iki\""
  // (clipped, control characters escaped), "nothing".
  std::string describe(std::string_view key) const;

  // Store `value` under `key`, replacing whatever value and type the key held. Durable when the
  // call returns; a write the disk refuses is logged with the key and leaves the old value.
  void setInt(std::string_view key, int value);
  // As setInt; `value` is kept exactly. Storing NaN or an infinity is a broken promise (no
  // stored balance or setting can be one, so it comes from a bug upstream).
  void setFloat(std::string_view key, float value);
  // As setInt; any bytes, including NUL, are kept exactly.
  void setString(std::string_view key, std::string_view value);

  // The file this store writes to; empty when it runs in memory. Valid while the Prefs lives.
  const std::string& path() const { return path_; }
  // Called after each write that reached the file (never for an in-memory store): where the
  // file system is itself a cache (a browser page's), that is when to copy it to lasting
  // storage. Replaces an earlier one; an empty function calls nothing.
  void setAfterWrite(std::function<void()> call) { afterWrite_ = std::move(call); }
  // True when nothing written will outlive this Prefs (asked for, or no file could be used).
  bool inMemory() const { return path_.empty(); }

 private:
  Prefs() = default;
  // Leaves get_ on the key's row and returns its SQLite storage class, or 0 when the key is
  // missing. The caller resets get_.
  int find(std::string_view key) const;
  // Binds the key to put_ (the value is bound by the caller), runs it and resets it.
  void commit(std::string_view key);
  // The path, or "memory", for log lines.
  std::string where() const { return inMemory() ? "memory" : path_; }

  std::string path_;
  std::function<void()> afterWrite_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
};

// The store's usual place: $XDG_DATA_HOME/korvanta/prefs.sqlite when XDG_DATA_HOME is set and
// absolute, else $HOME/.local/share/korvanta/prefs.sqlite. With no usable home folder at all,
// logs why and returns "" (an in-memory store). The app's --prefs option overrides it.
std::string defaultPrefsPath();

}  // namespace engine

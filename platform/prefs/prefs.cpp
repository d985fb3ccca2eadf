#include "platform/prefs/prefs.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/core/check.h"
#include "platform/core/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Marks a file as ours in the SQLite header, so another program's database that happens to sit
// at our path is recognised and kept aside instead of being written into.
constexpr int kApplicationId = 0x4B565046;  // "KVPF"
constexpr int kSchemaVersion = 1;

// `value` has no declared type on purpose: without an affinity SQLite keeps the storage class
// each value was bound with, and that class is the key's one type (a float 100.0 stays a float).
std::string createSchema() {
  return "BEGIN;"
         "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
         "PRAGMA application_id = " +
         std::to_string(kApplicationId) +
         ";PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";COMMIT;";
}

constexpr const char* kGet = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kPut =
    "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

constexpr const char* kInMemoryTail = "preferences stay in memory and will not be saved";

// How opening a file went. Broken files are moved aside; an unavailable one is left alone,
// because it may be a good store we merely cannot reach right now (locked, I/O error).
enum class Verdict { kGood, kBroken, kUnavailable };

struct Attempt {
  Verdict verdict = Verdict::kUnavailable;
  std::string why;  // what was wrong, worded to follow the path in a log line
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
};

void closeAll(sqlite3* db, sqlite3_stmt* get, sqlite3_stmt* put) {
  sqlite3_finalize(get);
  sqlite3_finalize(put);
  sqlite3_close_v2(db);
}

// Runs a statement that yields one integer (a pragma or a count).
bool queryInt(sqlite3* db, const char* sql, long long& out) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return false;
  bool ok = sqlite3_step(s) == SQLITE_ROW;
  if (ok) out = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return ok;
}

// Damage a file can have: everything else SQLite reports (busy, I/O, out of memory) might pass.
bool isDamage(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

Attempt fail(Attempt a, Verdict verdict, std::string why) {
  closeAll(a.db, a.get, a.put);
  return Attempt{verdict, std::move(why)};
}

// Fails the attempt with SQLite's own words for what went wrong.
Attempt failWithSqlite(Attempt a, const std::string& doing) {
  int code = sqlite3_extended_errcode(a.db);
  Verdict v = isDamage(code) ? Verdict::kBroken : Verdict::kUnavailable;
  std::string why = doing + " (" + sqlite3_errmsg(a.db) + ")";
  return fail(std::move(a), v, std::move(why));
}

Attempt attempt(const std::string& path) {
  Attempt a;
  bool memory = path.empty();
  if (!memory) {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
      fs::create_directories(parent, ec);
      if (ec)
        return Attempt{Verdict::kUnavailable, "cannot be made: its folder " + parent.string() +
                                                  " cannot be created (" + ec.message() + ")"};
    }
  }

  // SQLite deletes a -wal it finds next to a file it does not take for a WAL database, and a
  // file with a damaged header may be exactly the one whose log holds the latest writes. So a
  // file that is plainly not SQLite is judged here, before SQLite may touch its companions.
  if (!memory) {
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    if (in.read(header, sizeof header) || in.gcount() > 0) {
      static constexpr char kMagic[16] = "SQLite format 3";  // with its NUL, as on disk
      if (in.gcount() < static_cast<std::streamsize>(sizeof header) ||
          std::memcmp(header, kMagic, sizeof header) != 0)
        return Attempt{Verdict::kBroken, "is not an SQLite database"};
    }
  }

  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(memory ? ":memory:" : path.c_str(), &a.db, flags, nullptr);
  if (rc != SQLITE_OK) {
    int err = a.db ? sqlite3_system_errno(a.db) : 0;
    std::string why = "cannot be opened (";
    why += err ? std::strerror(err) : (a.db ? sqlite3_errmsg(a.db) : sqlite3_errstr(rc));
    why += ")";
    std::error_code ec;
    // Only a file that is there can be moved aside; a path we cannot create is unavailable.
    bool there = fs::exists(fs::symlink_status(path, ec));
    return fail(std::move(a), there ? Verdict::kBroken : Verdict::kUnavailable, std::move(why));
  }
  // A file we may read but not write would take the game's writes and silently drop them.
  if (sqlite3_db_readonly(a.db, "main") == 1)
    return fail(std::move(a), Verdict::kBroken, "cannot be opened for writing");

  long long appId = 0, version = 0, objects = 0;
  if (!queryInt(a.db, "PRAGMA application_id", appId) ||
      !queryInt(a.db, "PRAGMA user_version", version) ||
      !queryInt(a.db, "SELECT count(*) FROM sqlite_schema", objects))
    return failWithSqlite(std::move(a), "is not a readable preferences store");

  bool fresh = appId == 0 && version == 0 && objects == 0;
  if (!fresh) {
    if (appId != kApplicationId)
      return fail(std::move(a), Verdict::kBroken,
                  "is an SQLite database of another program (application id " +
                      std::to_string(appId) + ")");
    if (version != kSchemaVersion)
      return fail(
          std::move(a), Verdict::kBroken,
          "is a preferences store of an unknown layout (version " + std::to_string(version) + ")");
    // The file is tiny, so checking every page costs nothing next to reading a damaged one.
    sqlite3_stmt* check = nullptr;
    std::string verdict;
    if (sqlite3_prepare_v2(a.db, "PRAGMA quick_check(1)", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW)
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    if (verdict.empty()) return failWithSqlite(std::move(a), "cannot be checked");
    if (verdict != "ok")
      return fail(std::move(a), Verdict::kBroken, "is damaged (" + verdict + ")");
  }

  // An existing store's table is checked before anything below writes to the file: a file we
  // are about to keep aside must stay exactly as it was found.
  auto prepareStatements = [&a] {
    return sqlite3_prepare_v3(a.db, kGet, -1, SQLITE_PREPARE_PERSISTENT, &a.get, nullptr) ==
               SQLITE_OK &&
           sqlite3_prepare_v3(a.db, kPut, -1, SQLITE_PREPARE_PERSISTENT, &a.put, nullptr) ==
               SQLITE_OK;
  };
  if (!fresh && !prepareStatements()) {
    int code = sqlite3_extended_errcode(a.db);
    std::string why = std::string("has no usable preferences table (") + sqlite3_errmsg(a.db) + ")";
    // A plain error here is a table of the wrong shape; busy or I/O trouble may pass.
    return fail(std::move(a),
                code == SQLITE_ERROR || isDamage(code) ? Verdict::kBroken : Verdict::kUnavailable,
                std::move(why));
  }

  // WAL with FULL sync makes each commit durable at one fsync of an appended log, which is what
  // lets every write return durable and still cost well under a millisecond. The journal mode
  // sticks in the file; synchronous does not and must be set on every connection.
  if (!memory &&
      sqlite3_exec(a.db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failWithSqlite(std::move(a), "cannot switch to write-ahead logging");
  if (sqlite3_exec(a.db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failWithSqlite(std::move(a), "cannot be made durable");
  // A second copy of the game holding the lock should delay a write briefly, not lose it.
  sqlite3_busy_timeout(a.db, 1000);

  if (fresh) {
    if (sqlite3_exec(a.db, createSchema().c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      return failWithSqlite(std::move(a), "cannot be set up");
    if (!prepareStatements()) return failWithSqlite(std::move(a), "cannot be set up");
  }
  a.verdict = Verdict::kGood;
  return a;
}

bool existsAny(const std::string& base) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (fs::exists(fs::symlink_status(base + suffix, ec))) return true;
  return false;
}

// Moves the file and its companions to the first "<path>.broken-N" that is free in all four
// names, so an earlier kept-aside copy is never overwritten. Returns the new name, or "" with
// `error` set.
std::string moveAside(const std::string& path, std::string& error) {
  int n = 1;
  while (existsAny(path + ".broken-" + std::to_string(n))) ++n;
  std::string aside = path + ".broken-" + std::to_string(n);
  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec) {
    error = ec.message();
    return "";
  }
  // SQLite names companions after the main file, so the kept set still opens as one database.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::string from = path + suffix;
    if (fs::exists(fs::symlink_status(from, ec))) fs::rename(from, aside + suffix, ec);
  }
  return aside;
}

}  // namespace

std::unique_ptr<Prefs> Prefs::open(const PrefsSettings& settings) {
  const std::string& path = settings.path;
  std::unique_ptr<Prefs> prefs(new Prefs());
  Attempt a = attempt(path);

  if (a.verdict == Verdict::kBroken) {
    std::string error;
    std::string aside = moveAside(path, error);
    if (aside.empty()) {
      log("prefs: " + path + " " + a.why + "; could not move it aside (" + error + "), so " +
          kInMemoryTail);
    } else {
      Attempt fresh = attempt(path);
      if (fresh.verdict == Verdict::kGood) {
        log("prefs: " + path + " " + a.why + "; kept it as " + aside +
            " and started an empty store");
        a = fresh;
      } else {
        log("prefs: " + path + " " + a.why + "; kept it as " + aside + ", but a new store " +
            fresh.why + ", so " + kInMemoryTail);
      }
    }
  } else if (a.verdict == Verdict::kUnavailable) {
    log("prefs: " + path + " " + a.why + "; " + kInMemoryTail);
  }

  if (a.verdict == Verdict::kGood) {
    prefs->path_ = path;
  } else {
    a = attempt("");
    // An in-memory database failing to open means SQLite itself is unusable.
    KV_CHECK(a.verdict == Verdict::kGood, "prefs: in-memory store cannot be made: " + a.why);
  }
  prefs->db_ = a.db;
  prefs->get_ = a.get;
  prefs->put_ = a.put;
  return prefs;
}

Prefs::~Prefs() {
  closeAll(db_, get_, put_);
}

int Prefs::find(std::string_view key) const {
  sqlite3_reset(get_);
  sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW) return sqlite3_column_type(get_, 0);
  if (rc != SQLITE_DONE)
    log("prefs: could not read \"" + std::string(key) + "\" from " + where() + " (" +
        sqlite3_errmsg(db_) + ")");
  return 0;
}

bool Prefs::hasKey(std::string_view key) const {
  bool found = find(key) != 0;
  sqlite3_reset(get_);
  return found;
}

int Prefs::getInt(std::string_view key) const {
  int result = 0;
  if (find(key) == SQLITE_INTEGER) {
    sqlite3_int64 v = sqlite3_column_int64(get_, 0);
    if (v >= INT_MIN && v <= INT_MAX)
      result = static_cast<int>(v);
    else
      log("prefs: " + where() + " holds \"" + std::string(key) + "\" = " + std::to_string(v) +
          ", too large for a whole number; reading 0");
  }
  sqlite3_reset(get_);
  return result;
}

float Prefs::getFloat(std::string_view key) const {
  float result = 0.0f;
  if (find(key) == SQLITE_FLOAT) {
    double v = sqlite3_column_double(get_, 0);
    if (!std::isfinite(v) || std::fabs(v) <= FLT_MAX)
      result = static_cast<float>(v);
    else {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", v);
      log("prefs: " + where() + " holds \"" + std::string(key) + "\" = " + text +
          ", too large for a float; reading 0");
    }
  }
  sqlite3_reset(get_);
  return result;
}

std::string Prefs::getString(std::string_view key) const {
  std::string result;
  if (find(key) == SQLITE_TEXT) {
    const unsigned char* text = sqlite3_column_text(get_, 0);
    int bytes = sqlite3_column_bytes(get_, 0);
    if (text) result.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
  }
  sqlite3_reset(get_);
  return result;
}

void Prefs::commit(std::string_view key) {
  sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  // Autocommit: the statement is its own transaction, durable once step returns.
  const bool stored = sqlite3_step(put_) == SQLITE_DONE;
  if (!stored)
    log("prefs: could not store \"" + std::string(key) + "\" in " + where() + " (" +
        sqlite3_errmsg(db_) + "); it keeps its old value");
  sqlite3_reset(put_);
  if (stored && !inMemory() && afterWrite_) afterWrite_();
}

void Prefs::setInt(std::string_view key, int value) {
  sqlite3_bind_int(put_, 2, value);
  commit(key);
}

void Prefs::setFloat(std::string_view key, float value) {
  KV_CHECK(!std::isnan(value), "prefs: NaN stored under \"" + std::string(key) + "\"");
  // A float widens to double exactly, so it reads back bit for bit.
  sqlite3_bind_double(put_, 2, static_cast<double>(value));
  commit(key);
}

void Prefs::setString(std::string_view key, std::string_view value) {
  sqlite3_bind_text(put_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  commit(key);
}

std::string defaultPrefsPath() {
  auto absolute = [](const char* dir) { return dir && dir[0] == '/'; };
  // Relative XDG folders are to be ignored, since they would move with the working directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); absolute(xdg))
    return (fs::path(xdg) / kPrefsRelativePath).string();
  const char* home = std::getenv("HOME");
  if (!absolute(home)) {
    const passwd* entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (!absolute(home)) {
    log("prefs: neither XDG_DATA_HOME nor HOME names an absolute folder; " +
        std::string(kInMemoryTail));
    return "";
  }
  return (fs::path(home) / ".local/share" / kPrefsRelativePath).string();
}

}  // namespace engine

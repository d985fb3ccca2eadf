#include "platform/prefs/prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/core/check.h"
#include "platform/core/file.h"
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
constexpr const char* kCreateTable =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";

std::string createSchema() {
  return std::string(kCreateTable) + ";PRAGMA application_id = " +
         std::to_string(kApplicationId) +
         ";PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";COMMIT;";
}

constexpr const char* kGet = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kPut =
    "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

constexpr const char* kInMemoryTail = "preferences stay in memory and will not be saved";

// How opening a file went. Only a file that is plainly not a store of ours is broken and moved
// aside. Anything else that keeps us from writing (no permission, a read-only disk, a lock held
// too long, an I/O error, something other than a file at the path) leaves the file alone: it
// may be a good store we merely cannot use right now, and the player's progress is in it.
enum class Verdict { kGood, kBroken, kUnavailable };

struct Attempt {
  Verdict verdict = Verdict::kUnavailable;
  std::string why;  // what was wrong, worded to follow the path in a log line
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  bool readable = false;  // kUnavailable: the file can still be read for a copy of its values
  int code = SQLITE_OK;   // SQLite's extended code when it said what went wrong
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

// Ends the attempt: closes what it opened and records why. Returns false for the caller to pass on.
bool fail(Attempt& a, Verdict verdict, std::string why) {
  closeAll(a.db, a.get, a.put);
  a.db = nullptr;
  a.get = a.put = nullptr;
  a.verdict = verdict;
  a.why = std::move(why);
  return false;
}

// Fails the attempt with SQLite's own words for what went wrong.
bool failWithSqlite(Attempt& a, const std::string& doing) {
  int code = sqlite3_extended_errcode(a.db);
  Verdict v = isDamage(code) ? Verdict::kBroken : Verdict::kUnavailable;
  fail(a, v, doing + " (" + sqlite3_errmsg(a.db) + ")");
  a.code = code;
  return false;
}

// Why a file we can read cannot be written, in the system's words.
std::string whyNotWritable(const std::string& path) {
  if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
  const std::string folder = fs::path(path).parent_path().string();
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
    return "its folder: " + std::string(std::strerror(errno));
  return "it opens read-only";
}

// Things at the path that are not regular files: a FIFO would block every open forever, and a
// folder or a device is nobody's store, so none of them is opened, let alone moved aside.
std::string notAFile(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const FileInfo info = examineFile(path + suffix);
    if (info.kind != FileKind::Other) continue;
    if (*suffix == '\0') return info.why;
    return "has a companion " + path + suffix + " that " + info.why;
  }
  return "";
}

// Looks at the first bytes before SQLite does. Returns "" when the file is absent, empty or
// starts like an SQLite database; otherwise why not, with `broken` set when the content itself is
// wrong (rather than the file being out of reach).
std::string judgeHeader(const std::string& path, bool& broken, bool& readable) {
  broken = false;
  readable = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return "";
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  readable = true;
  char header[16] = {};
  size_t got = 0;
  while (got < sizeof header) {
    const ssize_t n = ::read(fd, header + got, sizeof header - got);
    if (n > 0)
      got += static_cast<size_t>(n);
    else if (n == 0 || errno != EINTR)
      break;
  }
  ::close(fd);
  static constexpr char kMagic[16] = "SQLite format 3";  // with its NUL, as on disk
  if (got == 0 || (got == sizeof header && std::memcmp(header, kMagic, sizeof header) == 0))
    return "";
  broken = true;
  return "is not an SQLite database";
}

// How long a statement waits for another copy of the game that holds the file's lock. Set
// before anything else touches the file: two copies starting on a new store both want the write
// lock at once.
constexpr int kBusyMs = 3000;

// Runs `sql`, trying again for as long as the busy timeout while another connection holds the
// lock. SQLite's own busy wait does not cover every case: when two readers both want to write,
// it refuses one at once rather than let them wait for each other.
bool exec(sqlite3* db, const char* sql) {
  for (int waited = 0;; waited += 10) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    if ((rc & 0xff) != SQLITE_BUSY || waited >= kBusyMs) return false;
    ::usleep(10 * 1000);
  }
}

// Checks, without changing it, that an open database is a store of ours. Sets `fresh` for one
// with nothing in it yet.
bool validateNow(Attempt& a, bool& fresh);

// The same, as one read transaction: another copy of the game setting the file up between two
// of the questions must not make it look like another program's database.
bool validate(Attempt& a, bool& fresh) {
  if (!exec(a.db, "BEGIN")) return failWithSqlite(a, "cannot be read");
  if (!validateNow(a, fresh)) return false;
  exec(a.db, "COMMIT");
  return true;
}

bool validateNow(Attempt& a, bool& fresh) {
  long long appId = 0, version = 0, objects = 0;
  if (!queryInt(a.db, "PRAGMA application_id", appId) ||
      !queryInt(a.db, "PRAGMA user_version", version) ||
      !queryInt(a.db, "SELECT count(*) FROM sqlite_schema", objects))
    return failWithSqlite(a, "is not a readable preferences store");

  fresh = appId == 0 && version == 0 && objects == 0;
  if (fresh) return true;
  if (appId != kApplicationId)
    return fail(a, Verdict::kBroken,
                "is an SQLite database of another program (application id " +
                    std::to_string(appId) + ")");
  if (version != kSchemaVersion)
    return fail(a, Verdict::kBroken,
                "is a preferences store of an unknown layout (version " + std::to_string(version) +
                    ")");
  // The file is tiny, so checking every page, and that every row is where lookups will look for
  // it, costs nothing next to reading a damaged one.
  sqlite3_stmt* check = nullptr;
  std::string verdict;
  if (sqlite3_prepare_v2(a.db, "PRAGMA integrity_check(1)", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW)
    verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
  sqlite3_finalize(check);
  if (verdict.empty()) return failWithSqlite(a, "cannot be checked");
  if (verdict != "ok") return fail(a, Verdict::kBroken, "is damaged (" + verdict + ")");

  // Exactly our table and nothing else: a declared type on `value` would coerce what is stored
  // (a float written as 120.0 reading back as a whole number), and a trigger or view could
  // rewrite or hide what the game writes.
  sqlite3_stmt* schema = nullptr;
  std::string table;
  long long others = -1;
  if (sqlite3_prepare_v2(a.db, "SELECT sql, (SELECT count(*) FROM sqlite_schema) FROM sqlite_schema "
                         "WHERE type = 'table' AND name = 'prefs'",
                         -1, &schema, nullptr) == SQLITE_OK &&
      sqlite3_step(schema) == SQLITE_ROW) {
    if (const unsigned char* text = sqlite3_column_text(schema, 0))
      table = reinterpret_cast<const char*>(text);
    others = sqlite3_column_int64(schema, 1) - 1;
  }
  sqlite3_finalize(schema);
  if (table != kCreateTable || others != 0)
    return fail(a, Verdict::kBroken,
                "has no usable preferences table (" +
                    (table.empty() ? std::string("none")
                                   : table != kCreateTable ? "one of another shape"
                                                       : std::to_string(others) + " other objects") +
                    ")");

  // The table must be there in our shape: both statements are prepared against it.
  for (const char* sql : {kGet, kPut}) {
    sqlite3_stmt* probe = nullptr;
    const int rc = sqlite3_prepare_v2(a.db, sql, -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc == SQLITE_OK) continue;
    int code = sqlite3_extended_errcode(a.db);
    // A plain error here is a table of the wrong shape; busy or I/O trouble may pass.
    return fail(a, code == SQLITE_ERROR || isDamage(code) ? Verdict::kBroken : Verdict::kUnavailable,
                std::string("has no usable preferences table (") + sqlite3_errmsg(a.db) + ")");
  }
  return true;
}

bool prepareStatements(Attempt& a) {
  return sqlite3_prepare_v3(a.db, kGet, -1, SQLITE_PREPARE_PERSISTENT, &a.get, nullptr) ==
             SQLITE_OK &&
         sqlite3_prepare_v3(a.db, kPut, -1, SQLITE_PREPARE_PERSISTENT, &a.put, nullptr) ==
             SQLITE_OK;
}

Attempt attempt(const std::string& path) {
  Attempt a;
  bool memory = path.empty();
  if (!memory) {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
      fs::create_directories(parent, ec);
      if (ec) {
        fail(a, Verdict::kUnavailable,
             "cannot be made: its folder " + parent.string() + " cannot be created (" +
                 ec.message() + ")");
        return a;
      }
    }
    if (std::string why = notAFile(path); !why.empty()) {
      fail(a, Verdict::kUnavailable, std::move(why));
      return a;
    }
    // SQLite deletes a -wal it finds next to a file it does not take for a WAL database, and a
    // file with a damaged header may be exactly the one whose log holds the latest writes. So a
    // file that is plainly not SQLite is judged here, before SQLite may touch its companions.
    bool broken = false;
    if (std::string why = judgeHeader(path, broken, a.readable); !why.empty()) {
      fail(a, broken ? Verdict::kBroken : Verdict::kUnavailable, std::move(why));
      return a;
    }
  }

  int rc = sqlite3_open_v2(memory ? ":memory:" : path.c_str(), &a.db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (a.db) sqlite3_busy_timeout(a.db, kBusyMs);
  if (rc != SQLITE_OK) {
    int err = a.db ? sqlite3_system_errno(a.db) : 0;
    std::string why = "cannot be opened (";
    why += err ? std::strerror(err) : (a.db ? sqlite3_errmsg(a.db) : sqlite3_errstr(rc));
    fail(a, Verdict::kUnavailable, why + ")");
    return a;
  }

  bool fresh = false;
  if (!validate(a, fresh)) {
    // A store in WAL mode needs to write its index beside it even to be read.
    const int primary = a.code & 0xff;
    if (a.readable && (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN))
      a.why = "cannot be written (" + whyNotWritable(path) + ")";
    return a;
  }

  // A store we may read but not write would take the game's writes and silently drop them; the
  // caller plays on a copy of its values instead.
  if (sqlite3_db_readonly(a.db, "main") == 1) {
    fail(a, Verdict::kUnavailable, "cannot be written (" + whyNotWritable(path) + ")");
    return a;
  }

  // WAL with FULL sync makes each commit durable at one fsync of an appended log, which is what
  // lets every write return durable and still cost well under a millisecond. The journal mode
  // sticks in the file; synchronous does not and must be set on every connection.
  if (!memory && !exec(a.db, "PRAGMA journal_mode = WAL")) {
    failWithSqlite(a, "cannot switch to write-ahead logging");
    return a;
  }
  if (!exec(a.db, "PRAGMA synchronous = FULL")) {
    failWithSqlite(a, "cannot be made durable");
    return a;
  }

  if (fresh) {
    // Another copy of the game may be setting up the same new file right now: take the write
    // lock, then look again, and set up only what is still empty.
    long long objects = 0;
    if (!exec(a.db, "BEGIN IMMEDIATE") ||
        !queryInt(a.db, "SELECT count(*) FROM sqlite_schema", objects)) {
      failWithSqlite(a, "cannot be set up");
      return a;
    }
    if (objects == 0) {
      if (!exec(a.db, createSchema().c_str())) {
        failWithSqlite(a, "cannot be set up");
        return a;
      }
    } else {
      exec(a.db, "ROLLBACK");
      if (!validate(a, fresh)) return a;
    }
  }
  if (!prepareStatements(a)) {
    failWithSqlite(a, "cannot be set up");
    return a;
  }
  a.verdict = Verdict::kGood;
  return a;
}

// An in-memory copy of a store we can read but not write, so that the game plays on the
// player's values; nothing goes back to the file. On trouble returns an attempt that is not good,
// with the reason.
// The path as an SQLite URI, for opening with options.
std::string fileUri(const std::string& path, const char* options) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-_.~", c)) {
      uri += static_cast<char>(c);
    } else {
      char esc[4];
      std::snprintf(esc, sizeof esc, "%%%02X", c);
      uri += esc;
    }
  }
  return uri + "?" + options;
}

Attempt snapshot(const std::string& path) {
  Attempt file;
  int rc = sqlite3_open_v2(path.c_str(), &file.db, SQLITE_OPEN_READONLY, nullptr);
  if (file.db) sqlite3_busy_timeout(file.db, kBusyMs);
  bool fresh = false;
  if (rc != SQLITE_OK) {
    fail(file, Verdict::kUnavailable, sqlite3_errstr(rc));
    return file;
  }
  if (!validate(file, fresh)) {
    // A store in WAL mode in a folder we cannot write has no room for its index, so even a
    // reader cannot open it. With no log beside it, the file alone holds every value.
    std::error_code ec;
    if (fs::exists(path + "-wal", ec)) return file;
    file = Attempt{};
    rc = sqlite3_open_v2(fileUri(path, "immutable=1").c_str(), &file.db,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
      fail(file, Verdict::kUnavailable, sqlite3_errstr(rc));
      return file;
    }
    if (!validate(file, fresh)) return file;
  }
  Attempt mem;
  if (fresh) {
    fail(file, Verdict::kUnavailable, "it holds nothing yet");
    return file;
  }
  sqlite3_open_v2(":memory:", &mem.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_backup* copy = sqlite3_backup_init(mem.db, "main", file.db, "main");
  const bool copied = copy && sqlite3_backup_step(copy, -1) == SQLITE_DONE;
  sqlite3_backup_finish(copy);
  if (!copied) {
    fail(mem, Verdict::kUnavailable, sqlite3_errmsg(file.db));
  } else if (!prepareStatements(mem)) {
    failWithSqlite(mem, "cannot be copied");
  } else {
    mem.verdict = Verdict::kGood;
  }
  closeAll(file.db, nullptr, nullptr);
  return mem;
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
    std::error_code ec;
    if (aside.empty() && !fs::exists(fs::symlink_status(path, ec))) {
      // Another copy of the game moved it aside first; it has said so, and the store it starts
      // is the one to share.
      a = attempt(path);
      if (a.verdict != Verdict::kGood)
        log("prefs: " + path + " " + a.why + "; " + kInMemoryTail);
    } else if (aside.empty()) {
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
    Attempt copy = a.readable ? snapshot(path) : Attempt{};
    if (copy.verdict == Verdict::kGood) {
      log("prefs: " + path + " " + a.why + "; playing on its stored values in memory, and " +
          "changes will not be saved");
      prefs->db_ = copy.db;
      prefs->get_ = copy.get;
      prefs->put_ = copy.put;
      return prefs;
    }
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
    // Nothing the game writes is beyond a float or infinite, and a balance that is would stay so
    // through every sum; such a value was edited in and reads as missing.
    if (std::isfinite(v) && std::fabs(v) <= FLT_MAX) {
      result = static_cast<float>(v);
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", v);
      log("prefs: " + where() + " holds \"" + std::string(key) + "\" = " + text +
          (std::isfinite(v) ? ", too large for a float" : ", not a finite number") +
          "; reading 0");
    }
  }
  sqlite3_reset(get_);
  return result;
}

PrefsType Prefs::typeOf(std::string_view key) const {
  PrefsType type = PrefsType::Missing;
  switch (find(key)) {
    case SQLITE_INTEGER: type = PrefsType::Int; break;
    case SQLITE_FLOAT: type = PrefsType::Float; break;
    case SQLITE_TEXT: type = PrefsType::String; break;
    case 0: break;
    default: type = PrefsType::Other; break;
  }
  sqlite3_reset(get_);
  return type;
}

std::string Prefs::describe(std::string_view key) const {
  std::string out;
  switch (find(key)) {
    case SQLITE_INTEGER:
      out = "the whole number " + std::to_string(sqlite3_column_int64(get_, 0));
      break;
    case SQLITE_FLOAT: {
      char text[32];
      std::snprintf(text, sizeof text, "%.9g", sqlite3_column_double(get_, 0));
      out = std::string("the float ") + text;
      break;
    }
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(get_, 0);
      const int bytes = sqlite3_column_bytes(get_, 0);
      std::string shown = "\"";
      for (int i = 0; i < bytes && i < 40; ++i) {
        const unsigned char c = text[i];
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\x%02x", c);
          shown += esc;
        } else {
          shown += static_cast<char>(c);
        }
      }
      out = "the text " + shown + (bytes > 40 ? "...\"" : "\"");
      break;
    }
    case 0:
      out = "nothing";
      break;
    default:
      out = std::to_string(sqlite3_column_bytes(get_, 0)) + " bytes of another type";
      break;
  }
  sqlite3_reset(get_);
  return out;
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
  // Autocommit: the statement is its own transaction, durable once step returns. Another copy
  // of the game writing at the same moment can refuse it even after the busy wait (a snapshot
  // that went stale); it is tried again for as long, then reported.
  int rc = sqlite3_step(put_);
  for (int waited = 0; (rc & 0xff) == SQLITE_BUSY && waited < kBusyMs; waited += 10) {
    sqlite3_reset(put_);
    ::usleep(10 * 1000);
    rc = sqlite3_step(put_);
  }
  const bool stored = rc == SQLITE_DONE;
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
  KV_CHECK(std::isfinite(value), "prefs: " + std::string(std::isnan(value) ? "NaN" : "infinity") +
                                     " stored under \"" + std::string(key) + "\"");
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

// A preferences file that is not a usable store is kept aside, reported with its path, and the
// game carries on with an empty store; when nothing can be written it carries on in memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "prefs_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::Prefs;
using prefs_test::readFile;
using prefs_test::TempDir;
using prefs_test::writeFile;

// Works on the file through SQLite directly, so a test can leave states that the store's own calls
// would not produce. The connection is closed before returning, so a later Prefs::open does not
// meet it still open.
void sql(const std::string& path, const std::string& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// One kind of bad file: how to make it at `path`, and words the log line must carry.
struct BadFile {
  const char* name;
  // Called with a path in a fresh folder where nothing exists yet, so each maker builds its file
  // from scratch.
  std::function<void(const std::string& path)> make;
  const char* reason;
};

// Each reason is a fragment that must occur in the log line, not the whole line. The row with a
// bare header passes an explicit length of 16, because the literal's zero byte would otherwise end
// the string early.
std::vector<BadFile> badFiles() {
  return {
      {"garbage with companions",
       [](const std::string& p) {
         writeFile(p, std::string(5000, '\x5a') + "not a database");
         writeFile(p + "-wal", "stale log");
         writeFile(p + "-shm", "stale index");
       },
       "is not an SQLite database"},
      {"an SQLite header over garbage",
       [](const std::string& p) { writeFile(p, std::string("SQLite format 3\0", 16) + "?"); },
       "not a readable preferences store"},
      {"another program's database",
       [](const std::string& p) {
         // A perfectly valid database, so the refusal has to come from what it holds rather than
         // from a failure to read it.
         sql(p,
             "CREATE TABLE scores (name TEXT, points INTEGER);"
             "INSERT INTO scores VALUES ('ayse', 12);");
       },
       "another program"},
      {"another program's table named like ours",
       [](const std::string& p) { sql(p, "CREATE TABLE prefs (name TEXT, data BLOB);"); },
       "another program"},
      {"a store of a later layout",
       [](const std::string& p) {
         { Prefs::open({p})->setFloat("nakit", 10.0f); }
         // Only the version number changes; the table and its row stay as the store wrote them.
         sql(p, "PRAGMA user_version = 2;");
       },
       "unknown layout (version 2)"},
      {"a key rewritten in place, out of order",
       [](const std::string& p) {
         {
           // The inner scope destroys the store before the bytes are read, because readFile sees
           // the main file and not a log beside it.
           auto prefs = Prefs::open({p});
           for (const char* key : {"HatSec", "Otobus0", "OtobusSec", "RenkSec", "nakit"})
             prefs->setInt(key, 1);
         }
         // Lookups would miss the row, so a write would add a second one beside it.
         std::string bytes = readFile(p);
         const size_t at = bytes.find("OtobusSec");
         ASSERT_NE(at, std::string::npos);
         // A comma sorts before every letter, so ",tobusSec" belongs ahead of "HatSec" but still
         // sits between "Otobus0" and "RenkSec". Swapping one byte for another keeps all lengths
         // and offsets valid, leaving the order as the one thing wrong.
         bytes[at] = ',';
         writeFile(p, bytes);
       },
       "is damaged"},
      {"our table with a type that coerces what is stored",
       [](const std::string& p) {
         // A column declared INT has integer affinity, so SQLite stores the inserted 120.0 as the
         // integer 120 and the value's float type is lost.
         sql(p,
             "PRAGMA application_id = 1263947846; PRAGMA user_version = 1;"
             "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INT NOT NULL) WITHOUT "
             "ROWID; INSERT INTO prefs VALUES ('nakit', 120.0);");
       },
       "one of another shape"},
      {"our table with a trigger",
       [](const std::string& p) {
         { Prefs::open({p})->setFloat("nakit", 10.0f); }
         // With this trigger in place, inserting a row would empty the whole table, so the shape
         // of the table alone cannot vouch for the store.
         sql(p,
             "CREATE TRIGGER t AFTER INSERT ON prefs BEGIN DELETE FROM prefs; END;");
       },
       "1 other objects"},
      {"our mark but no table",
       [](const std::string& p) {
         sql(p,
             "PRAGMA application_id = 1263947846; PRAGMA user_version = 1;"
             "CREATE TABLE other (x);");
       },
       "no usable preferences table"},
      {"a store with damaged pages",
       [](const std::string& p) {
         {
           auto prefs = Prefs::open({p});
           // 300 values of 100 characters come to over 30000 bytes, enough to spread the table
           // well past the blocks overwritten below.
           for (int i = 0; i < 300; ++i)
             prefs->setString("key" + std::to_string(i), std::string(100, 'a' + i % 26));
         }
         std::string bytes = readFile(p);
         ASSERT_GT(bytes.size(), 4u * 4096);
         // Overwrites bytes 8192 to 16383, which is why the file must be longer than 16384. The
         // start of the file, with the SQLite header, stays intact and the size does not change,
         // so the damage shows only further in.
         bytes.replace(2 * 4096, 2 * 4096, std::string(2 * 4096, '\xab'));
         writeFile(p, bytes);
       },
       "damaged"},
  };
}

TEST(PrefsRecovery, BadFileIsKeptAsideAndTheStoreStartsEmpty) {
  for (const BadFile& bad : badFiles()) {
    SCOPED_TRACE(bad.name);
    TempDir dir;
    const std::string path = dir.file("prefs.sqlite");
    // Must come before the snapshots and the log capture: several makers open a Prefs themselves,
    // and anything logged then is not part of what is tested.
    bad.make(path);
    // An earlier kept-aside copy: the new one must take the next free name, not this one.
    writeFile(path + ".broken-1", "from last week");
    const std::string aside = path + ".broken-2";
    // Both snapshots are taken before opening, since opening moves the files. readFile gives ""
    // for a missing log, so in cases without one the later comparison expects no kept log either.
    const std::string original = readFile(path);
    const std::string originalWal = readFile(path + "-wal");

    LogCapture log;
    {
      auto prefs = Prefs::open({path});
      // Fatal on purpose, because the next line indexes the first entry.
      ASSERT_EQ(log.lines().size(), 1u);
      const std::string& line = log.lines()[0];
      // The trailing space tells the path itself from the kept-aside name, which begins with the
      // same characters.
      EXPECT_NE(line.find(path + " "), std::string::npos) << line;
      EXPECT_NE(line.find(bad.reason), std::string::npos) << line;
      EXPECT_NE(line.find(aside), std::string::npos) << line;

      EXPECT_FALSE(prefs->inMemory());
      // Some of the bad files did hold "nakit", for example 10 or 120, so its absence shows that
      // nothing was carried over.
      EXPECT_FALSE(prefs->hasKey("nakit"));
      prefs->setFloat("nakit", 300.0f);
    }
    EXPECT_EQ(readFile(path + ".broken-1"), "from last week");
    // Compared as booleans: a failure must not print kilobytes of binary.
    EXPECT_TRUE(readFile(aside) == original) << "the kept copy must be the file as it was";
    EXPECT_TRUE(readFile(aside + "-wal") == originalWal) << "its log must be kept with it";

    // Drops the expected report, so the emptiness check below covers the reopening alone.
    log.clear();
    auto reopened = Prefs::open({path});
    EXPECT_EQ(reopened->getFloat("nakit"), 300.0f);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << "the new store is good: " << log.lines().front();
  }
}

TEST(PrefsRecovery, WhatIsNotARegularFileIsRefusedAndLeftAlone) {
  // Opening a FIFO waits for a writer forever; a folder or a device is nobody's store. None is
  // opened or moved aside: the game runs in memory and says why.
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder",
       [](const std::string& p) {
         // The file inside makes the folder non-empty.
         fs::create_directory(p);
         writeFile(p + "/inside", "kept");
       },
       "is a folder, not a file"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "is a FIFO, not a regular file"},
      {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
       "is a device, not a regular file"},
      {"a good store with a FIFO for its log",
       [](const std::string& p) {
         { Prefs::open({p})->setFloat("nakit", 40.0f); }
         // The main file is a good store here, so the refusal depends on looking at the companion
         // files too. mkfifo fails if the name is taken, so the assertion also confirms that
         // closing the store left no log behind.
         ASSERT_EQ(mkfifo((p + "-wal").c_str(), 0600), 0);
       },
       "-wal that is a FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("prefs.sqlite");
    c.make(path);
    // For the last case this holds the store's bytes. For a folder or a FIFO the size query in
    // readFile fails and gives "", so the helper never gets as far as opening a FIFO and blocking
    // on it.
    const std::string before = readFile(path);
    LogCapture log;
    auto prefs = Prefs::open({path});
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a "starts with" test.
    EXPECT_EQ(log.lines()[0].rfind("prefs: " + path + " ", 0), 0u) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(c.reason), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("in memory"), std::string::npos) << log.lines()[0];
    EXPECT_TRUE(prefs->inMemory());
    prefs->setInt("RenkSec", 2);
    EXPECT_EQ(prefs->getInt("RenkSec"), 2);
    // symlink_status examines the name itself without following it, so a link that had been moved
    // aside would be noticed whatever it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".broken-1")));
    EXPECT_TRUE(readFile(path) == before);
  }
}

TEST(PrefsRecovery, EmptyFileIsAFreshStoreNotABrokenOne) {
  // A crash between creating the file and setting it up leaves zero bytes; nothing to keep.
  TempDir dir;
  const std::string path = dir.file("prefs.sqlite");
  writeFile(path, "");
  LogCapture log;
  // The temporary store is destroyed at the end of the statement, so the next line reads the value
  // back from the file.
  Prefs::open({path})->setInt("Otobus0", 1);
  EXPECT_EQ(Prefs::open({path})->getInt("Otobus0"), 1);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(fs::exists(path + ".broken-1"));
}

TEST(PrefsRecovery, NowhereToWriteRunsInMemory) {
  TempDir dir;
  // A regular file in the middle of the path makes creating the folders fail even for root, so
  // unlike the permission tests this one needs no child process.
  writeFile(dir.file("data"), "a file where a folder should be");
  const std::string path = dir.file("data/korvanta/prefs.sqlite");
  LogCapture log;
  auto prefs = Prefs::open({path});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(path), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("in memory"), std::string::npos) << log.lines()[0];
  EXPECT_TRUE(prefs->inMemory());
  prefs->setString("dilsecimi", "it");
  EXPECT_EQ(prefs->getString("dilsecimi"), "it");
  EXPECT_EQ(readFile(dir.file("data")), "a file where a folder should be");
}

TEST(PrefsRecovery, MissingFoldersAreCreated) {
  TempDir dir;
  const std::string path = dir.file("a/b/c/prefs.sqlite");
  Prefs::open({path})->setInt("RenkSec", 3);
  EXPECT_EQ(Prefs::open({path})->getInt("RenkSec"), 3);
}

TEST(PrefsRecovery, ValuesEditedFromOutsideReadAsMissingWithAReport) {
  // Someone's editor put values in the file that setInt/setFloat could never have written.
  TempDir dir;
  const std::string path = dir.file("prefs.sqlite");
  { Prefs::open({path})->setInt("Otobus0", 1); }
  // 1e300 is beyond a float's range, 4294967296 is one past the largest unsigned 32-bit value, and
  // -9e999 overflows to minus infinity when SQLite parses it. 'HatSec' is an ordinary value that
  // must still read normally.
  sql(path,
      "INSERT INTO prefs VALUES ('nakit', 1e300), ('Otobus1', 4294967296),"
      "('elmas', x'00ff'), ('HatSec', 2), ('kasa', -9e999);");
  LogCapture log;
  auto prefs = Prefs::open({path});
  // Values are judged when they are read, not when the store is opened, so nothing may be logged
  // yet.
  EXPECT_TRUE(log.lines().empty()) << "the file itself is a good store";
  EXPECT_EQ(prefs->getFloat("nakit"), 0.0f);
  // Cutting 4294967296 down to 32 bits would also give 0, so the result alone does not prove a
  // range check; the log line checked below does.
  EXPECT_EQ(prefs->getInt("Otobus1"), 0);
  EXPECT_TRUE(log.contains(path + " holds \"nakit\" = 1.0000000000000001e+300"));
  EXPECT_TRUE(log.contains(path + " holds \"Otobus1\" = 4294967296"));
  // An infinite balance would stay infinite through every sum the game makes.
  EXPECT_EQ(prefs->getFloat("kasa"), 0.0f);
  EXPECT_TRUE(log.contains(path + " holds \"kasa\" = -inf, not a finite number; reading 0"));
  // Bytes are no type the game stores: every read gives its default, quietly.
  EXPECT_TRUE(prefs->hasKey("elmas"));
  EXPECT_EQ(prefs->getFloat("elmas"), 0.0f);
  EXPECT_EQ(prefs->getString("elmas"), "");
  EXPECT_EQ(prefs->getInt("HatSec"), 2);
  EXPECT_EQ(prefs->getInt("Otobus0"), 1);
  // One line each for "nakit", "Otobus1" and "kasa"; the two reads of "elmas" add none.
  EXPECT_EQ(log.lines().size(), 3u);
}

// Checks made in a child process, reported back as text: empty when all held.
struct Report {
  // A gtest failure recorded in a forked child would stay in the child's memory, so failures
  // travel to the parent as text instead.
  std::string text;
  void check(bool ok, const std::string& what) {
    if (!ok) text += what + "\n";
  }
};

// Runs `body` in a child. As root, the child first becomes an ordinary user so that file modes
// and size limits bind it as they would a player.
std::string inChild(const std::function<void(Report&)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Report report;
    // The group is dropped first, because once the user id is no longer root the process may not
    // change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      report.text = "cannot drop privileges";
    else
      body(report);
    ssize_t ignored = write(fds[1], report.text.data(), report.text.size());
    (void)ignored;
    // Leaves without running exit handlers or flushing output buffers inherited from the parent,
    // and keeps the child from returning into the test runner.
    _exit(0);
  }
  // The parent must close its own write end, or the read loop below would never see end of file.
  close(fds[1]);
  std::string text;
  char buf[512];
  // The pipe is drained before waitpid, so a child with a long report cannot block on a full pipe
  // while the parent waits for it to exit.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that crashes may have sent nothing, and without this its empty text would pass for
  // success.
  if (!WIFEXITED(status)) text += "child died, status " + std::to_string(status);
  return text;
}

// A scratch folder for a child that may no longer write where the parent does.
std::string childDir(Report& r) {
  // mkdtemp replaces the X's in place, so the pattern becomes the real path. The folder is made
  // after privileges are dropped and so belongs to the child's user. On failure the report already
  // carries the reason and callers just return.
  std::string pattern = "/tmp/korvanta-prefs-child-XXXXXX";
  if (mkdtemp(pattern.data())) return pattern;
  r.check(false, "no scratch folder in /tmp");
  return "";
}

TEST(PrefsRecovery, AGoodStoreOutOfReachIsNeverSetAside) {
  // The player's progress is in the file; a permission problem is theirs to mend, so the file
  // stays exactly where it is and the game plays on whatever it can read.
  struct Case {
    const char* name;
    mode_t file, folder;
    const char* reason;
    bool valuesRead;
  };
  // The third case has an empty reason, so its log check asks only for the path followed by a
  // space. There the file itself is writable, but nothing can be created beside it.
  const Case cases[] = {
      {"unreadable", 0, 0755, "cannot be read (Permission denied)", false},
      {"read-only", 0444, 0755, "cannot be written (Permission denied)", true},
      {"in a read-only folder", 0644, 0555, "", true},
  };
  for (const Case& c : cases) {
    std::string report = inChild([&c](Report& r) {
      std::string dir = childDir(r);
      if (dir.empty()) return;
      std::string path = dir + "/prefs.sqlite";
      {
        auto prefs = Prefs::open({path});
        prefs->setFloat("nakit", 5.0f);
        prefs->setInt("Otobus3", 1);
      }
      const std::string original = readFile(path);
      chmod(path.c_str(), c.file);
      chmod(dir.c_str(), c.folder);
      {
        LogCapture log;
        auto prefs = Prefs::open({path});
        // Falls back to "nothing" so that a missing log line becomes a failed check instead of an
        // out-of-range access.
        const std::string line = log.lines().empty() ? "nothing" : log.lines()[0];
        r.check(log.lines().size() == 1 && log.contains(path + " " + c.reason) &&
                    log.contains(c.valuesRead ? "playing on its stored values" : "in memory"),
                std::string(c.name) + ": log: " + line);
        r.check(prefs->inMemory(), std::string(c.name) + ": expected a store in memory");
        r.check(prefs->getFloat("nakit") == (c.valuesRead ? 5.0f : 0.0f) &&
                    prefs->getInt("Otobus3") == (c.valuesRead ? 1 : 0),
                std::string(c.name) + ": stored values read " +
                    std::to_string(prefs->getFloat("nakit")));
        // Changes the copy in memory only: the checks below still expect the old bytes in the file
        // and 5 after reopening.
        prefs->setFloat("nakit", 9.0f);
        r.check(prefs->getFloat("nakit") == 9.0f, std::string(c.name) + ": no value in memory");
      }
      // Modes are restored before the last checks, since comparing and reopening need a readable
      // file and remove_all needs a writable folder.
      chmod(dir.c_str(), 0755);
      chmod(path.c_str(), 0644);
      r.check(!fs::exists(path + ".broken-1"), std::string(c.name) + ": the store was set aside");
      r.check(readFile(path) == original, std::string(c.name) + ": the store was changed");
      r.check(Prefs::open({path})->getFloat("nakit") == 5.0f,
              std::string(c.name) + ": the stored cash changed");
      fs::remove_all(dir);
    });
    EXPECT_EQ(report, "");
  }
}

TEST(PrefsRecovery, BadFileInAReadOnlyFolderIsLeftAloneAndTheStoreRunsInMemory) {
  std::string report = inChild([](Report& r) {
    std::string dir = childDir(r);
    if (dir.empty()) return;
    std::string path = dir + "/prefs.sqlite";
    writeFile(path, std::string(4096, '\x01'));
    // Renaming needs write permission on the folder, not on the file, so this blocks moving the
    // file aside while leaving it readable.
    chmod(dir.c_str(), 0555);
    LogCapture log;
    auto prefs = Prefs::open({path});
    r.check(log.lines().size() == 1 && log.contains(path + " ") &&
                log.contains("could not move it aside") && log.contains("in memory"),
            "log: " + (log.lines().empty() ? std::string("nothing") : log.lines()[0]));
    r.check(prefs->inMemory(), "expected an in-memory store");
    prefs->setInt("HavaSec", 1);
    r.check(prefs->getInt("HavaSec") == 1, "in-memory store does not keep values");
    r.check(readFile(path) == std::string(4096, '\x01'), "the bad file was changed");
    chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
  });
  EXPECT_EQ(report, "");
}

TEST(PrefsRecovery, RefusedWriteIsReportedAndKeepsTheOldValue) {
  std::string report = inChild([](Report& r) {
    std::string dir = childDir(r);
    if (dir.empty()) return;
    std::string path = dir + "/prefs.sqlite";
    // By default this signal kills a process that exceeds its file size limit; when it is ignored,
    // the write fails with an error that the store can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    // Lowers only the soft limit to 65536 bytes per file. The hard limit stays, so an ordinary
    // user may raise the soft one again later.
    small.rlim_cur = 64 * 1024;
    int stored = 0;
    {
      // Opened before the limit applies, so setting up the store cannot be what fails.
      auto prefs = Prefs::open({path});
      setrlimit(RLIMIT_FSIZE, &small);
      LogCapture log;
      // The log grows with every durable write until the size limit, like a full disk, refuses.
      for (int i = 1; i <= 1000 && log.lines().empty(); ++i) {
        prefs->setInt("nakit", i);
        // Advances only if the write logged nothing: if write 20 is refused, stored stays 19, and
        // that is the value the store must still return.
        if (log.lines().empty()) stored = i;
      }
      r.check(log.lines().size() == 1 && log.contains("could not store \"nakit\" in " + path),
              "log: " + (log.lines().empty() ? std::string("nothing") : log.lines()[0]));
      // Requiring stored to be above zero rules out a run in which the very first write was
      // refused and there was no old value to keep.
      r.check(stored > 0 && prefs->getInt("nakit") == stored,
              "after a refused write the store reads " + std::to_string(prefs->getInt("nakit")) +
                  ", last stored " + std::to_string(stored));
      // The same open store must recover once space returns, without being reopened.
      setrlimit(RLIMIT_FSIZE, &limit);
      prefs->setInt("elmas", 2);
      r.check(log.lines().size() == 1, "writes fail after the disk has room again");
    }
    // Reads back from disk, showing that both the last accepted "nakit" and the write made after
    // the refusal were durable.
    auto reopened = Prefs::open({path});
    r.check(reopened->getInt("elmas") == 2 && reopened->getInt("nakit") == stored,
            "values lost after reopening");
    fs::remove_all(dir);
  });
  EXPECT_EQ(report, "");
}

}  // namespace

// Two copies of the game may run on one store: both start on the file, both writes land.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "prefs_fixture.h"

namespace {

using engine::Prefs;

constexpr int kCopies = 3;
constexpr int kWrites = 5;

// One copy: waits for the start signal, opens the store and writes its own keys. Exits 0 when it
// ran on the file with nothing logged, 1 when it fell back to memory, 2 when something was logged.
[[noreturn]] void copy(const std::string& path, int number, int start) {
  char go = 0;
  if (read(start, &go, 1) != 1) _exit(3);
  engine::LogCapture log;
  auto prefs = Prefs::open({path});
  if (prefs->inMemory()) _exit(1);
  for (int i = 0; i < kWrites; ++i) {
    prefs->setInt("copy" + std::to_string(number) + "/" + std::to_string(i), i);
    prefs->setInt("shared", number);
  }
  _exit(log.lines().empty() ? 0 : 2);
}

TEST(PrefsSharing, CopiesStartingTogetherOnANewStoreAllWriteToTheFile) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    prefs_test::TempDir dir;
    const std::string path = dir.file("prefs.sqlite");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<pid_t> pids;
    for (int c = 0; c < kCopies; ++c) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(fds[1]);
        copy(path, c, fds[0]);
      }
      pids.push_back(pid);
    }
    close(fds[0]);
    // One byte each, written at once, so the copies race for the new file.
    const std::string go(kCopies, 'g');
    ASSERT_EQ(write(fds[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    close(fds[1]);
    for (pid_t pid : pids) {
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0)
          << (WEXITSTATUS(status) == 1 ? "a copy ran in memory" : "a copy logged a problem");
    }
    engine::LogCapture log;
    auto prefs = Prefs::open({path});
    for (int c = 0; c < kCopies; ++c)
      for (int i = 0; i < kWrites; ++i)
        EXPECT_EQ(prefs->getInt("copy" + std::to_string(c) + "/" + std::to_string(i)), i);
    EXPECT_TRUE(prefs->hasKey("shared"));
    EXPECT_TRUE(log.lines().empty());
  }
}

}  // namespace

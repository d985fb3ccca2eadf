// A game killed outright (the phone reclaiming memory, a power cut) loses no write whose call
// had returned: each write is its own durable transaction.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "prefs_fixture.h"

namespace {

using engine::Prefs;

// Writes cycle over a few keys, so both fresh rows and overwrites of existing ones are in flight
// when the kill lands.
constexpr int kKeys = 16;

std::string keyOf(int round, int write) {
  return "r" + std::to_string(round) + "/" + std::to_string(write % kKeys);
}

[[noreturn]] void writeUntilKilled(const std::string& path, int round, int report) {
  auto prefs = Prefs::open({path});
  for (int i = 1;; ++i) {
    prefs->setInt(keyOf(round, i), i);
    if (write(report, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(1);
  }
}

TEST(PrefsCrash, KilledWriterLosesNoReturnedWrite) {
  prefs_test::TempDir dir;
  const std::string path = dir.file("prefs.sqlite");
  std::random_device device;
  const unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, 30000);

  int roundsWithWrites = 0;
  for (int round = 0; round < 25; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      writeUntilKilled(path, round, fds[1]);
    }
    close(fds[1]);
    // Even rounds may land anywhere, opening included; odd ones land once writes are flowing,
    // however slowly a loaded machine starts the writer.
    std::vector<int> early;
    if (round % 2 == 1) {
      int first = 0;
      if (read(fds[0], &first, sizeof first) == static_cast<ssize_t>(sizeof first))
        early.push_back(first);
    }
    usleep(static_cast<useconds_t>(delayUs(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own, status " << status;

    // The last write reported for each key; anything stored must be that one or a later one.
    std::map<std::string, int> reported;
    for (int i : early) reported[keyOf(round, i)] = i;
    for (int i; read(fds[0], &i, sizeof i) == static_cast<ssize_t>(sizeof i);)
      reported[keyOf(round, i)] = i;
    close(fds[0]);
    if (!reported.empty()) ++roundsWithWrites;

    engine::LogCapture log;
    auto prefs = Prefs::open({path});
    ASSERT_FALSE(prefs->inMemory());
    for (const auto& [key, last] : reported) {
      int stored = prefs->getInt(key);
      EXPECT_GE(stored, last) << "round " << round << ", key " << key;
      EXPECT_EQ(keyOf(round, stored), key) << "a value landed under the wrong key";
    }
    EXPECT_TRUE(log.lines().empty()) << "round " << round << ": " << log.lines().front();
  }
  // Kills that always land before the first write would prove nothing.
  EXPECT_GE(roundsWithWrites, 10);
}

}  // namespace

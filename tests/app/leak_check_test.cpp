// A leak is an exit status of its own in the sanitizer build, apart from a failed check.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/leak_check.h"
#include "app/script.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kChecked = true;
#else
constexpr bool kChecked = false;
#endif

// The status a child process ends with after `body` and the check.
int statusOf(void (*body)(), int status) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);  // the report itself is not this test's output
    body();
    _exit(app::leakCheckedStatus(status));
  }
  int s = 0;
  waitpid(pid, &s, 0);
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

// Made in a function of its own, so no register or stack slot of the caller still holds it.
__attribute__((noinline)) void leak() {
  char* volatile lost = new char[100];
  lost[0] = 1;
  lost = nullptr;
}

void nothing() {}

}  // namespace

TEST(LeakCheck, ALeakHasItsOwnStatusAndOtherwiseTheRunsStatusStands) {
  EXPECT_EQ(statusOf(nothing, app::script::kPassed), app::script::kPassed);
  EXPECT_EQ(statusOf(nothing, app::script::kFailed), app::script::kFailed);
  EXPECT_EQ(statusOf(leak, app::script::kFailed), kChecked ? app::kLeaked : app::script::kFailed);
  static_assert(app::kLeaked != app::script::kPassed && app::kLeaked != app::script::kFailed &&
                app::kLeaked != app::script::kBadScript);
}

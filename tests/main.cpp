// Every test program's main: runs the tests, then, in sanitizer builds, checks for leaks while
// the program is still whole. The shared off-screen windows and the GL driver behind them are
// torn down by static destructors at exit, and the leak checker's pause of every thread, run
// after them, could fault on a driver thread that was still on its way out.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANTA_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANTA_LEAK_CHECK 1
#endif
#endif

#ifdef KORVANTA_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

// The check below replaces the one at exit; what static objects still hold is reachable then.
extern "C" const char* __lsan_default_options() { return "leak_check_at_exit=0"; }
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
#ifdef KORVANTA_LEAK_CHECK
  if (__lsan_do_recoverable_leak_check() != 0) return 23;  // the leak checker's own exit status
#endif
  return status;
}

/*
 * Asks the sanitizer for a leak check when the build has address sanitizing, and lets a found leak
 * replace the run's own status.
 */
#include "app/leak_check.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANTA_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANTA_LEAK_CHECK 1
#endif
#endif

#ifdef KORVANTA_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace app {

int leakCheckedStatus(int status) {
#ifdef KORVANTA_LEAK_CHECK
  if (__lsan_do_recoverable_leak_check() != 0) return kLeaked;
#endif
  return status;
}

}  // namespace app

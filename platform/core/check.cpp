/*
 * Reports a broken promise on stderr and ends the process.
 */
#include "platform/core/check.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

void failPromise(std::string_view message, const char* file, int line) {
  std::fprintf(stderr, "broken promise: %.*s (%s:%d)\n", static_cast<int>(message.size()),
               message.data(), file, line);
  // abort() need not flush streams, so push the message out first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace engine

#pragma once
// Broken promises inside the program: fail loudly with a message, in every build type.

#include <string_view>

namespace engine {

// Prints "broken promise: <message> (<file>:<line>)" and aborts.
[[noreturn]] void failPromise(std::string_view message, const char* file, int line);

}  // namespace engine

#define KV_CHECK(cond, message)                                       \
  do {                                                                \
    if (!(cond)) ::engine::failPromise((message), __FILE__, __LINE__); \
  } while (false)

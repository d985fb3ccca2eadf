// The automation-script parser: any bytes give a parsed script or one error line, never a
// crash, a hang or a message that repeats a huge input whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const app::script::Parsed p = app::script::parse(text, "fuzz.kvs", 1.0f / 60.0f);
  if (!p.error.empty() && !p.script.commands.empty()) std::abort();
  if (p.error.size() > 4096) std::abort();
  return 0;
}

// Opening the stored-preferences file: any bytes at the path (and, when the input says so, in
// its write-ahead log) give a usable store, never a crash or a hang, and whatever was there is
// either used or kept aside untouched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/scratch.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace {

void put(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzz::emptyScratch("prefs");
  const std::string path = dir + "/prefs.sqlite";

  // "<main file bytes>WALSPLIT<log bytes>" puts the second part in the -wal beside it.
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t split = in.find("WALSPLIT");
  put(path, in.substr(0, split));
  if (split != std::string_view::npos) put(path + "-wal", in.substr(split + 8));

  engine::LogCapture quiet;
  auto prefs = engine::Prefs::open({path});
  for (const char* key : {"nakit", "elmas", "dilsecimi", "OtobusSec", "Otobus0"}) {
    prefs->hasKey(key);
    prefs->getInt(key);
    prefs->getFloat(key);
    prefs->getString(key);
    prefs->typeOf(key);
    prefs->describe(key);
  }
  prefs->setInt("Otobus0", 1);
  if (prefs->getInt("Otobus0") != 1) std::abort();
  prefs->setFloat("nakit", 120.0f);
  if (prefs->getFloat("nakit") != 120.0f) std::abort();
  return 0;
}

// Cost of one durable preference write (a committed, fsynced transaction on a real file) and of
// one read. The game writes a key when a button is pressed, so a write has to stay well under a
// frame; the in-memory store shows how much of that is the disk.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/prefs/prefs.h"

namespace {

// A scratch store file under $TMPDIR (or /tmp), removed with its folder afterwards.
class ScratchStore {
 public:
  ScratchStore() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvanta-bench-XXXXXX";
    if (mkdtemp(pattern.data())) dir_ = pattern;
  }
  ~ScratchStore() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;
  std::string path() const { return dir_.empty() ? "" : dir_ + "/prefs.sqlite"; }

 private:
  std::string dir_;
};

// Overwrites "nakit", as the finish panel and the garage do, with a new value each time.
void BM_DurableWrite(benchmark::State& state) {
  ScratchStore scratch;
  if (scratch.path().empty()) return state.SkipWithError("no scratch folder");
  auto prefs = engine::Prefs::open({scratch.path()});
  float cash = 0.0f;
  for (auto _ : state) prefs->setFloat("nakit", cash += 20.0f);
}
BENCHMARK(BM_DurableWrite)->UseRealTime();

void BM_InMemoryWrite(benchmark::State& state) {
  auto prefs = engine::Prefs::open({});
  float cash = 0.0f;
  for (auto _ : state) prefs->setFloat("nakit", cash += 20.0f);
}
BENCHMARK(BM_InMemoryWrite);

// Reads one key of a store holding every key the game uses.
void BM_Read(benchmark::State& state) {
  ScratchStore scratch;
  if (scratch.path().empty()) return state.SkipWithError("no scratch folder");
  auto prefs = engine::Prefs::open({scratch.path()});
  prefs->setFloat("nakit", 1250.0f);
  prefs->setFloat("elmas", 3.0f);
  prefs->setString("dilsecimi", "tr");
  for (int bus = 0; bus < 6; ++bus) prefs->setInt("Otobus" + std::to_string(bus), bus < 2);
  for (const char* key : {"OtobusSec", "HatSec", "ZamanSec", "HavaSec", "RenkSec", "Oklar"})
    prefs->setInt(key, 0);
  for (auto _ : state) benchmark::DoNotOptimize(prefs->getFloat("nakit"));
}
BENCHMARK(BM_Read);

}  // namespace

BENCHMARK_MAIN();

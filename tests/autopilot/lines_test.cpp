// Every line of the city driven end to end by the autopilot, with every bus, through the real
// executable: each run must serve every stop, finish, and leave "nakit" grown by exactly the
// earnings the result panel showed. The times of day and the weather are spread over the runs.
// The sanitizer build plays a smaller set (a line there takes about a minute).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Plays tests/line_scripts/lineN.kvs with the bus, time and weather swapped in.
Outcome play(int line, int bus, int night, int rain, const std::string& extra = "",
             const std::string& env = "") {
  char tmpl[] = "/tmp/korvanta-autopilot-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  std::string text = slurp(fs::path(KORVANTA_TESTS) / "line_scripts" /
                           ("line" + std::to_string(line) + ".kvs"));
  auto swap = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  const std::string b = std::to_string(bus);
  swap("set pref OtobusSec int 0", "set pref OtobusSec int " + b);
  swap("set pref Otobus0 int 1", "set pref Otobus" + b + " int 1");
  swap("set pref ZamanSec int 0", "set pref ZamanSec int " + std::to_string(night));
  swap("set pref HavaSec int 0", "set pref HavaSec int " + std::to_string(rain));
  std::ofstream(dir / "run.kvs") << text;
  const std::string cmd = env + std::string(KORVANTA_BINARY) + " --script '" + (dir / "run.kvs").string() +
                          "' --prefs '" + (dir / "prefs.sqlite").string() + "' " + extra + " >'" +
                          (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int s = std::system(cmd.c_str());
  Outcome r;
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  r.out = slurp(dir / "out");
  r.err = slurp(dir / "err");
  fs::remove_all(dir);
  return r;
}

using Case = std::tuple<int, int>;  // line, bus

class EveryLine : public ::testing::TestWithParam<Case> {};

TEST_P(EveryLine, IsDrivenToTheFinishWithEveryStopServed) {
  const auto [line, bus] = GetParam();
  // Day and night, clear and rain, spread so each line meets all four and each bus most.
  const int combo = (line + bus) % 4;
  const int night = combo & 1, rain = (combo >> 1) & 1;
  if (kSanitized && !((line == 0 && bus == 0) || (line == 3 && bus == 5)))
    GTEST_SKIP() << "the sanitizer build drives two of the runs";
  const Outcome r = play(line, bus, night, rain);
  SCOPED_TRACE("line " + std::to_string(line) + " bus " + std::to_string(bus) +
               (night ? " night" : " day") + (rain ? " rain" : " clear") + "\n" + r.out +
               r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0));
  ASSERT_EQ(r.status, 0);

  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      r.out, m, std::regex(R"(finished point (\d+) in [0-9.]+ s, (\d+) stops served.*earnings (-?\d+))")));
  const int finish = std::stoi(m[1]);
  const int served = std::stoi(m[2]);
  const int earnings = std::stoi(m[3]);
  EXPECT_EQ(served, finish - 1) << "every point between the start and the finish is a stop";
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(pref nakit float = (-?[0-9.]+))")));
  EXPECT_FLOAT_EQ(std::stof(m[1]), 1000.0f + static_cast<float>(earnings));
}

std::string name(const ::testing::TestParamInfo<Case>& info) {
  return "Line" + std::to_string(std::get<0>(info.param)) + "Bus" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Autopilot, EveryLine,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Range(0, 6)), name);

// One seeded run, digested at every stop: the same in the debug, optimised and sanitizer
// builds, and unchanged until what the game does changes (then the new value goes here, with
// the change that made it).
void expectGolden(const std::string& env) {
  const Outcome r = play(2, 0, 0, 0, "--seed 7", env);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(run hash ([0-9a-f]{16}))"))) << r.out;
  const std::string golden = slurp(fs::path(KORVANTA_TESTS) / "autopilot" / "golden_hash.txt");
  EXPECT_EQ(m[1].str(), golden.substr(0, 16)) << env << r.out;
}

TEST(AutopilotGolden, OneSeededRunDigestsTheSameInEveryBuild) { expectGolden(""); }

// Ties once went by address (which car of two goes first): the same build then drove another
// run when the heap was laid out differently, e.g. after loading one more model file.
TEST(AutopilotGolden, TheRunDoesNotHangOnWhereTheHeapPutsThings) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's own allocator ignores these settings";
  expectGolden("GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.perturb=165 ");
}

}  // namespace

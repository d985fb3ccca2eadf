#pragma once
// This process's memory as the kernel counts it (/proc/self/status and smaps_rollup), for the
// memory benches: resident now and at peak, split into private anonymous memory (heaps, the
// driver's buffers and compiled code) and mapped files (the program and its libraries).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>

namespace benchmem {

struct Sample {
  double rss = 0;      // MB resident now
  double peak = 0;     // MB resident at most so far (VmHWM)
  double anon = 0;     // MB of it anonymous
  double file = 0;     // MB of it mapped files
  int threads = 0;
  double heapUsed = 0;  // MB malloc hands out now (every arena, big blocks included)
  double heapFree = 0;  // MB malloc holds free inside its arenas
};

// A field of a /proc file in kB, as MB; 0 when absent.
inline double fieldMb(const std::string& text, const std::string& name) {
  const auto at = text.find("\n" + name + ":");
  if (at == std::string::npos) return 0;
  return std::atof(text.c_str() + at + name.size() + 2) / 1024.0;
}

inline std::string slurp(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return "\n" + s.str();
}

inline Sample sample() {
  const std::string status = slurp("/proc/self/status");
  Sample s;
  s.rss = fieldMb(status, "VmRSS");
  s.peak = fieldMb(status, "VmHWM");
  s.anon = fieldMb(status, "RssAnon");
  s.file = fieldMb(status, "RssFile");
  const auto at = status.find("\nThreads:");
  if (at != std::string::npos) s.threads = std::atoi(status.c_str() + at + 9);
  const struct mallinfo2 m = mallinfo2();
  s.heapUsed = static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
  s.heapFree = static_cast<double>(m.fordblks) / (1024.0 * 1024.0);
  return s;
}

// One line: what `stage` left resident, and the peak so far.
inline void print(const char* stage, const Sample& s) {
  std::printf("  %-40s rss %6.1f MB (anon %6.1f, files %5.1f)  peak %6.1f MB  malloc %6.1f used %5.1f free"
              "  threads %d\n",
              stage, s.rss, s.anon, s.file, s.peak, s.heapUsed, s.heapFree, s.threads);
  std::fflush(stdout);
}

inline Sample print(const char* stage) {
  const Sample s = sample();
  print(stage, s);
  return s;
}

// smaps_rollup's totals, for where resident memory sits at the end.
inline void printRollup() {
  const std::string r = slurp("/proc/self/smaps_rollup");
  std::printf("  smaps_rollup: Rss %.1f, Private_Dirty %.1f, Private_Clean %.1f, Shared_Clean %.1f, Anonymous %.1f"
              " MB\n",
              fieldMb(r, "Rss"), fieldMb(r, "Private_Dirty"), fieldMb(r, "Private_Clean"),
              fieldMb(r, "Shared_Clean"), fieldMb(r, "Anonymous"));
  std::fflush(stdout);
}

}  // namespace benchmem

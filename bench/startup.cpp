// Start-up: from starting the process to the first drawn frame of the main menu, next to a bare
// window that clears once. Each iteration starts this program again as a child (fork + exec),
// which opens an off-screen window the way the game does, draws its first frame, finishes it
// (a one-pixel read-back) and tells the parent through a pipe; the parent times exec to that
// word. The menu's first frame includes everything a player waits for: the store, the level,
// the ad service, the scene with its bus models and line maps, the pictures drawn from them.
//
//   SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 taskset -c 0,1 ./build/bench/bench_startup
//
// The target is at most 300 ms on two cores.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/host.h"
#include "platform/gl/gl.h"
#include "platform/window/window.h"

namespace {

std::string self;  // this program's path, for the children

// The child: draws one frame (the menu or a clear), then writes to `fd` the milliseconds each
// step took, as "window renderer host scene draw" (zeros for the bare window).
int child(const std::string& what, const std::string& prefs, int fd) {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  double ms[5] = {0, 0, 0, 0, 0};
  auto lap = [&](int i) {
    const auto now = Clock::now();
    ms[i] = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
  };
  engine::WindowSettings ws;
  ws.width = 1280;
  ws.height = 720;
  ws.offscreen = true;
  ws.vsync = false;
  auto window = engine::Window::open(ws);
  if (!window) return 2;
  lap(0);
  if (what == "bare") {
    glClearColor(0.1f, 0.1f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t px[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  } else {
    auto renderer = engine::Renderer::create();
    lap(1);
    app::Options options;
    options.prefsPath = prefs;
    app::Host host(options);
    lap(2);
    host.start();
    lap(3);
    host.frame(1.0f / 60.0f);
    renderer->render(*host.engine().scene(), window->width(), window->height());
    (void)renderer->readPixels(1, 1);
    lap(4);
  }
  char line[160];
  const int n = std::snprintf(line, sizeof line, "%f %f %f %f %f\n", ms[0], ms[1], ms[2], ms[3],
                              ms[4]);
  if (write(fd, line, static_cast<size_t>(n)) != n) return 3;
  _exit(0);  // what comes after the first frame is not start-up
}

// Starts a child and returns the seconds from exec to its word; its steps go into `steps`.
double runChild(const char* what, double steps[5]) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string prefs =
      (std::filesystem::temp_directory_path() / ("korvanta_startup_" + std::to_string(getpid())))
          .string() +
      "/prefs.sqlite";
  std::filesystem::create_directories(std::filesystem::path(prefs).parent_path());
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl(self.c_str(), self.c_str(), "--child", what, prefs.c_str(), fd.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char text[160] = {};
  const ssize_t got = read(fds[0], text, sizeof text - 1);
  const auto end = std::chrono::steady_clock::now();
  close(fds[0]);
  const bool ok = got > 0 && std::sscanf(text, "%lf %lf %lf %lf %lf", &steps[0], &steps[1],
                                         &steps[2], &steps[3], &steps[4]) == 5;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ok) return -1;
  return std::chrono::duration<double>(end - start).count();
}

void startup(benchmark::State& state, const char* what) {
  double sum[5] = {0, 0, 0, 0, 0};
  for (auto _ : state) {
    double steps[5] = {0, 0, 0, 0, 0};
    const double s = runChild(what, steps);
    if (s < 0) {
      state.SkipWithError("the child did not draw its frame (is SDL_VIDEODRIVER=offscreen set?)");
      break;
    }
    state.SetIterationTime(s);
    for (int i = 0; i < 5; ++i) sum[i] += steps[i];
  }
  // Mean milliseconds of each step inside the child (the rest is exec and loading libraries).
  const char* names[] = {"window_ms", "renderer_ms", "host_ms", "scene_ms", "draw_ms"};
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  for (int i = 0; i < 5; ++i) state.counters[names[i]] = sum[i] / n;
}

void BM_BareWindowClearsOnce(benchmark::State& state) { startup(state, "bare"); }
void BM_MainMenuFirstFrame(benchmark::State& state) { startup(state, "menu"); }

BENCHMARK(BM_BareWindowClearsOnce)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_MainMenuFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "--child") == 0)
    return child(argv[2], argv[3], std::atoi(argv[4]));
  self = std::filesystem::canonical("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                              ("korvanta_startup_" + std::to_string(getpid())));
  return 0;
}

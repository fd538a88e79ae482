// Start-up: the program started until its first frame is painted (KORVANE_EXIT_AFTER_FIRST_FRAME),
// against a bare Qt window program built with it, all child processes on the offscreen platform,
// run in turn. Each ends as soon as its first frame is painted, without tearing down. Rows: the
// median wall time from start to exit (median_ms) and the median CPU time of the child (cpu_ms,
// user and system). A third row, the bare window holding one label at each of the first screen's
// text sizes, shows what drawing that text costs any Qt program.
// The program runs in a fresh temporary directory (its store, preferences, keys and caches
// there, the logo linked in), so no saved session reconnects. The unmeasured first run of each
// fills the caches as a user's first start does; the figures are those of the starts after it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRounds = 21;

struct Run {
  double wallMs = 0, cpuMs = 0;
  bool ok = false;
};

// Starts `program` in `dir` with `env` and waits for it.
Run runOnce(const std::string& program, const char* argument, const std::string& dir,
            std::vector<std::string> env) {
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  std::string arg = argument ? argument : "";
  char* argv[] = {path.data(), argument ? arg.data() : nullptr, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Run run;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
      auto end = std::chrono::steady_clock::now();
      run.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
      auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
      run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
      run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
  double medianMs = 0, cpuMs = 0;
  int failed = 0;
};

struct Results {
  Figures korvane, bare, bareText;
  std::string error;
};

// The environment of both: this one's, on the offscreen platform, with the data, configuration
// and cache directories inside `dir`.
std::vector<std::string> childEnvironment(const std::string& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    for (const char* dropped : {"QT_QPA_PLATFORM=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                "XDG_CACHE_HOME=", "KORVANE_EXIT_AFTER_FIRST_FRAME="}) {
      if (entry.rfind(dropped, 0) == 0) entry.clear();
    }
    if (!entry.empty()) env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("XDG_DATA_HOME=" + dir + "/data");
  env.push_back("XDG_CONFIG_HOME=" + dir + "/config");
  env.push_back("XDG_CACHE_HOME=" + dir + "/cache");
  env.push_back("KORVANE_EXIT_AFTER_FIRST_FRAME=1");
  return env;
}

Results& results() {
  static Results r = [] {
    Results out;
    char pattern[] = "/tmp/korvane-startup-XXXXXX";
    if (!mkdtemp(pattern)) {
      out.error = "cannot make a temporary directory";
      return out;
    }
    std::string dir = pattern;
    std::filesystem::create_directories(dir + "/data");
    std::filesystem::create_directories(dir + "/config");
    std::error_code ignored;
    std::filesystem::create_directory_symlink(KORVANE_SOURCE_DIR "/logo", dir + "/logo", ignored);
    std::vector<std::string> env = childEnvironment(dir);
    struct Program {
      const char* path;
      const char* argument;
      Figures* figures;
      std::vector<double> wall, cpu;
    };
    Program programs[] = {{KORVANE_PROGRAM, nullptr, &out.korvane, {}, {}},
                          {BARE_QT_PROGRAM, nullptr, &out.bare, {}, {}},
                          {BARE_QT_PROGRAM, "text", &out.bareText, {}, {}}};
    constexpr int kPrograms = std::size(programs);
    // One of each first, unmeasured: all start from warm file caches.
    for (Program& p : programs) runOnce(p.path, p.argument, dir, env);
    for (int i = 0; i < kRounds; ++i) {
      // In turn, each round starting with the next one and going the other way every other
      // round, so no program always follows the same one.
      for (int j = 0; j < kPrograms; ++j) {
        int step = i % 2 == 0 ? j : kPrograms - j;
        Program& p = programs[(i + step) % kPrograms];
        Run run = runOnce(p.path, p.argument, dir, env);
        if (!run.ok) {
          ++p.figures->failed;
          continue;
        }
        p.wall.push_back(run.wallMs);
        p.cpu.push_back(run.cpuMs);
      }
    }
    for (Program& p : programs) {
      p.figures->medianMs = median(p.wall);
      p.figures->cpuMs = median(p.cpu);
    }
    std::filesystem::remove_all(dir, ignored);
    return out;
  }();
  return r;
}

void report(benchmark::State& state, const Figures& f) {
  auto& r = results();
  if (!r.error.empty()) return state.SkipWithError(r.error.c_str());
  if (f.failed > 0) return state.SkipWithError("a start did not end cleanly");
  for (auto _ : state) state.SetIterationTime(f.medianMs / 1e3);
  state.counters["median_ms"] = f.medianMs;
  state.counters["cpu_ms"] = f.cpuMs;
  state.counters["rounds"] = kRounds;
}

void BM_Startup_korvane(benchmark::State& state) {
  report(state, results().korvane);
}
void BM_Startup_bare_qt(benchmark::State& state) {
  report(state, results().bare);
}
void BM_Startup_bare_qt_text(benchmark::State& state) {
  report(state, results().bareText);
}

BENCHMARK(BM_Startup_korvane)
    ->Name("BM_Startup/korvane")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_bare_qt)
    ->Name("BM_Startup/bare_qt")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_bare_qt_text)
    ->Name("BM_Startup/bare_qt_text")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& r = results();
  if (r.error.empty() && r.bare.medianMs > 0 && r.bare.cpuMs > 0) {
    std::printf(
        "start-up to the first painted frame, median of %d rounds: korvane %.1f ms (CPU %.1f ms), "
        "bare Qt window %.1f ms (CPU %.1f ms); ratio %.2f (CPU %.2f). The bare window with the "
        "first screen's text sizes: %.1f ms (CPU %.1f ms), ratio %.2f (CPU %.2f)\n",
        kRounds, r.korvane.medianMs, r.korvane.cpuMs, r.bare.medianMs, r.bare.cpuMs,
        r.korvane.medianMs / r.bare.medianMs, r.korvane.cpuMs / r.bare.cpuMs, r.bareText.medianMs,
        r.bareText.cpuMs, r.bareText.medianMs / r.bare.medianMs, r.bareText.cpuMs / r.bare.cpuMs);
  }
  return 0;
}

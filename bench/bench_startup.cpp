// Start-up: the program started until its first frame is painted (KORVANE_EXIT_AFTER_FIRST_FRAME),
// against a bare Qt window program built with it, both child processes on the offscreen platform,
// run alternately. Rows: the median wall time from start to exit (median_ms) and the median CPU
// time of the child (cpu_ms, user and system).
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
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kPairs = 21;

struct Run {
  double wallMs = 0, cpuMs = 0;
  bool ok = false;
};

// Starts `program` in `dir` with `env` and waits for it.
Run runOnce(const std::string& program, const std::string& dir, std::vector<std::string> env) {
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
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
  Figures korvane, bare;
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
    std::vector<double> kWall, kCpu, bWall, bCpu;
    Figures k, b;
    // One of each first, unmeasured: both start from warm file caches.
    runOnce(KORVANE_PROGRAM, dir, env);
    runOnce(BARE_QT_PROGRAM, dir, env);
    for (int i = 0; i < kPairs; ++i) {
      // Alternated, each pair in a changing order, so neither always runs first.
      bool korvaneFirst = i % 2 == 0;
      for (int j = 0; j < 2; ++j) {
        bool isKorvane = (j == 0) == korvaneFirst;
        Run run = runOnce(isKorvane ? KORVANE_PROGRAM : BARE_QT_PROGRAM, dir, env);
        Figures& f = isKorvane ? k : b;
        if (!run.ok) {
          ++f.failed;
          continue;
        }
        (isKorvane ? kWall : bWall).push_back(run.wallMs);
        (isKorvane ? kCpu : bCpu).push_back(run.cpuMs);
      }
    }
    k.medianMs = median(kWall);
    k.cpuMs = median(kCpu);
    b.medianMs = median(bWall);
    b.cpuMs = median(bCpu);
    out.korvane = k;
    out.bare = b;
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
  state.counters["pairs"] = kPairs;
}

void BM_Startup_korvane(benchmark::State& state) {
  report(state, results().korvane);
}
void BM_Startup_bare_qt(benchmark::State& state) {
  report(state, results().bare);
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& r = results();
  if (r.error.empty() && r.bare.medianMs > 0 && r.bare.cpuMs > 0) {
    std::printf(
        "start-up to the first painted frame, median of %d alternated pairs: korvane %.1f ms "
        "(CPU %.1f ms), bare Qt window %.1f ms (CPU %.1f ms); ratio %.2f (CPU %.2f)\n",
        kPairs, r.korvane.medianMs, r.korvane.cpuMs, r.bare.medianMs, r.bare.cpuMs,
        r.korvane.medianMs / r.bare.medianMs, r.korvane.cpuMs / r.bare.cpuMs);
  }
  return 0;
}

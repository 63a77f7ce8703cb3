// Start-up of the application's demo window on the display in DISPLAY, against the plain
// SDL2 + Vulkan window beside this benchmark (bench_window_floor), the two alternating: from
// the instant before exec to the first present, and the resident memory once the window has
// idled. The application's side is this binary run again as a child that starts the program's
// own entry with "--demo" and reads the program's own start-up marks.
//
// Counters: app_ms and floor_ms (medians), ratio (app ÷ floor), app_rss_mib, floor_rss_mib,
// rss_over_floor_mib; and each start-up mark's median offset from exec, "<mark>_ms".
//
// The settle: from exec to the last frame before the window draws nothing for 800 ms, against
// the floor window, which draws one frame and rests; the application's frames come from its own
// trace of what it presented. Counters: settled_ms, floor_settled_ms, settle_ratio, frames_after_first (medians).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/src/entry.h"
#include "bench/resident.h"
#include "zarn-base/src/trace_marks.h"

namespace {

constexpr int kIdleMs = 1500;
constexpr const char* kChildFlag = "--start-up-child";
constexpr const char* kSettleChildFlag = "--settle-child";
// A window that draws nothing for this long has settled.
constexpr double kSettledAfterMs = 800;
// The settle child's time after its first present: long enough for any start-up motion.
constexpr int kSettleWatchMs = 2500;

uint64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t mark_ns(zarn::TraceInstant at) {
  // steady_clock is CLOCK_MONOTONIC here, the clock the parent reads before exec.
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

// The child: the program's entry on this thread, a watcher that reports the first present and
// the memory after idling, then ends the process.
int run_child() {
  const uint64_t entered = now_ns();
  std::thread([entered] {
    std::printf("mark main %llu\n", static_cast<unsigned long long>(entered));
    while (!zarn::first_frame_presented()) std::this_thread::sleep_for(std::chrono::microseconds(500));
    for (const zarn::TraceMarkEntry& m : zarn::trace_snapshot().marks)
      std::printf("mark %s %llu\n", m.name.c_str(), static_cast<unsigned long long>(mark_ns(m.at)));
    for (const zarn::TraceMarkEntry& m : zarn::trace_snapshot().marks)
      if (m.name == "frame.first.presented")
        std::printf("present_ns %llu\n", static_cast<unsigned long long>(mark_ns(m.at)));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    std::printf("rss_kib %ld\n", zarn::bench::rss_kib());
    std::fflush(stdout);
    std::_Exit(0);
  }).detach();
  return vantorell::app_main({"vantorell-connect", "--demo"});
}

// The settle child: the program traces what it presents into `trace` and is asked to quit, as a
// person closing it would, once it has had time to settle.
int run_settle_child(const char* trace) {
  std::thread([] {
    while (!zarn::first_frame_presented()) std::this_thread::sleep_for(std::chrono::microseconds(500));
    for (const zarn::TraceMarkEntry& m : zarn::trace_snapshot().marks)
      if (m.name == "frame.first.presented")
        std::printf("present_ns %llu\n", static_cast<unsigned long long>(mark_ns(m.at)));
    std::printf("rss_kib 0\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleWatchMs));
    std::raise(SIGTERM);
  }).detach();
  return vantorell::app_main({"vantorell-connect", "--demo", "--native", "--trace", trace});
}

// The presents' times in a trace of the program's, in milliseconds from its start.
std::vector<double> traced_presents(const std::string& path) {
  std::vector<double> at;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return at;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    const char* p = std::strstr(line, "\"present_ms\":");
    double ms = 0;
    if (p && std::sscanf(p + 13, "%lf", &ms) == 1) at.push_back(ms);
  }
  std::fclose(f);
  return at;
}

struct Run {
  double present_ms = -1;
  double rss_mib = -1;
  std::map<std::string, double> marks_ms;
};

// Runs the program with its standard output on a pipe; offsets are from just before the fork.
std::optional<Run> run(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const uint64_t t0 = now_ns();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(args[0], args.data());
    std::_Exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t k; (k = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(k));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Run r;
  char name[128];
  unsigned long long v = 0;
  long kib = 0;
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    if (std::sscanf(line.c_str(), "present_ns %llu", &v) == 1) r.present_ms = double(v - t0) / 1e6;
    if (std::sscanf(line.c_str(), "rss_kib %ld", &kib) == 1) r.rss_mib = double(kib) / 1024;
    if (std::sscanf(line.c_str(), "mark %127s %llu", name, &v) == 2) r.marks_ms[name] = double(v - t0) / 1e6;
  }
  if (r.present_ms < 0 || r.rss_mib < 0) return std::nullopt;
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_StartUpToFirstPresent(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string floor = (self.parent_path() / "bench_window_floor").string();
  std::vector<double> app, base, app_rss, base_rss;
  std::map<std::string, std::vector<double>> marks;
  for (auto _ : state) {
    std::optional<Run> f = run({floor, "760", "520", std::to_string(kIdleMs)});
    std::optional<Run> a = run({self.string(), kChildFlag});
    if (!f) return state.SkipWithError("the floor window did not present");
    if (!a) return state.SkipWithError("the application did not present");
    base.push_back(f->present_ms);
    base_rss.push_back(f->rss_mib);
    app.push_back(a->present_ms);
    app_rss.push_back(a->rss_mib);
    for (const auto& [k, ms] : a->marks_ms) marks[k].push_back(ms);
  }
  state.counters["app_ms"] = median(app);
  state.counters["floor_ms"] = median(base);
  state.counters["ratio"] = median(app) / median(base);
  state.counters["app_rss_mib"] = median(app_rss);
  state.counters["floor_rss_mib"] = median(base_rss);
  state.counters["rss_over_floor_mib"] = median(app_rss) - median(base_rss);
  for (const auto& [k, v] : marks) state.counters[k + "_ms"] = median(v);
}
BENCHMARK(BM_StartUpToFirstPresent)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_StartUpSettle(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string floor = (self.parent_path() / "bench_window_floor").string();
  const std::string trace =
      (std::filesystem::temp_directory_path() / ("settle-" + std::to_string(getpid()) + ".jsonl")).string();
  std::vector<double> app, base, after;
  for (auto _ : state) {
    std::optional<Run> f = run({floor, "760", "520", "0"});
    std::filesystem::remove(trace);
    std::optional<Run> a = run({self.string(), kSettleChildFlag, trace});
    if (!f) return state.SkipWithError("the floor window did not present");
    if (!a) return state.SkipWithError("the application did not present");
    const std::vector<double> at = traced_presents(trace);
    if (at.empty()) return state.SkipWithError("the application traced no present");
    // The last frame before the first rest of 800 ms, counted from the first present.
    size_t last = 0;
    while (last + 1 < at.size() && at[last + 1] - at[last] < kSettledAfterMs) ++last;
    base.push_back(f->present_ms);
    app.push_back(a->present_ms + (at[last] - at[0]));
    after.push_back(double(last));
  }
  std::filesystem::remove(trace);
  state.counters["settled_ms"] = median(app);
  state.counters["floor_settled_ms"] = median(base);
  state.counters["settle_ratio"] = median(app) / median(base);
  state.counters["frames_after_first"] = median(after);
}
BENCHMARK(BM_StartUpSettle)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) return run_child();
  if (argc > 2 && std::strcmp(argv[1], kSettleChildFlag) == 0) return run_settle_child(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Loading a 1 GiB file into the line store, beside `wc -l` reading the same file; and the peak
// memory that the load takes, against the budget of 1.25 times the file plus 16 bytes a line.
#include <benchmark/benchmark.h>

#include <fstream>
#include <chrono>
#include <cstring>
#include <functional>

#include "app/form1.h"
#include "bench/bench_util.h"
#include "platform/forms.h"
#include "text_source/text_source.h"

namespace {

std::string& File() {
  static std::string path;
  return path;
}
std::size_t gSize = 0;

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each round runs `wc -l` and the reload one after the other, so that both see the same machine.
// The store already holds the file, as after the first command: each command reads it again.
void BM_ReloadLinesBesideWcL(benchmark::State& state) {
  Form1->Edit1->setText(QString::fromStdString(File()));
  ReloadLines();
  double wc = 0, reload = 0;
  for (auto _ : state) {
    wc += Seconds([] { bench::RunQuietly({"wc", "-l", File()}); });
    const double r = Seconds(ReloadLines);
    reload += r;
    state.SetIterationTime(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gSize));
  state.counters["lines"] = Form1->ListBox1->Count();
  state.counters["wc_l_ms"] = 1000 * wc / static_cast<double>(state.iterations());
  state.counters["reload_over_wc_l"] = reload / wc;
}

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return 0;
}

// In a child of its own, so that the peak belongs to one load from a fresh start; the time is
// that of the first load, which takes its memory from the system.
void BM_FirstLoadPeakMemory(benchmark::State& state) {
  double ratio = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
      const long before = StatusKiB("VmRSS:");
      TListBoxStrings store;
      store.LoadFromFile(File());
      const double peak = (StatusKiB("VmHWM:") - before) * 1024.0;
      const double budget = 1.25 * gSize + 16.0 * store.Count();
      const double r = peak / budget;
      (void)!write(fds[1], &r, sizeof r);
      _exit(0);
    }
    (void)!read(fds[0], &ratio, sizeof ratio);
    waitpid(child, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
  }
  state.counters["peak_over_budget"] = ratio;
}

}  // namespace

BENCHMARK(BM_ReloadLinesBesideWcL)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_FirstLoadPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  TApplication application(argc, argv);
  Application->CreateForm(Form1);
  const std::size_t size = std::size_t{1} << 30;
  {
    const std::string text = bench::Text(size, 70);
    gSize = text.size();
    File() = bench::WriteTemp("1gib.txt", text);
  }
  bench::RunQuietly({"cat", File()});  // into the page cache
  benchmark::RunSpecifiedBenchmarks();
  std::remove(File().c_str());
  benchmark::Shutdown();
}

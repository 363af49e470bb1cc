// Loading a 1 GiB file into the line store, beside `wc -l` reading the same file: over the
// store's own text, and beside a text that a view holds, of the file unchanged or changed; and the
// peak memory that the load takes, against the budget of 1.25 times the file plus 16 bytes a line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "bench_util.h"
#include "form1.h"
#include "forms.h"
#include "memory.h"
#include "text_source.h"
#include "window_bench.h"

namespace {

std::string& File() {
  static std::string path;
  return path;
}
// The file with another last byte.
std::string& ChangedFile() {
  static std::string path;
  return path;
}
std::size_t gSize = 0;

// Each round runs `wc -l` and the reload one after the other, so that both see the same machine.
// The store already holds the file, as after the first command: each command reads it again.
void BM_ReloadLinesBesideWcL(benchmark::State& state) {
  Form1->Edit1->setText(QString::fromStdString(File()));
  ReloadLines();
  double wc = 0, reload = 0;
  for (auto _ : state) {
    bool counted = false;
    wc += bench::Seconds([&] { counted = bench::RunQuietly({"wc", "-l", File()}); });
    if (!counted) {
      state.SkipWithError("wc -l failed");
      break;
    }
    const double r = bench::Seconds(ReloadLines);
    reload += r;
    state.SetIterationTime(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gSize));
  state.counters["lines"] = Form1->ListBox1->Count();
  state.counters["wc_l_ms"] = 1000 * wc / static_cast<double>(state.iterations());
  state.counters["reload_over_wc_l"] = reload / wc;
}

// As a panel holds the text it shows: each round the view holds the store's text while the
// store reads the file again, then takes the new text and lets the old one go. Each round reads
// the file named by next(k), for the k-th load from 0. The first load beside a held text is
// timed apart (first_*), after a load into the empty store. The figures are the medians of the
// rounds, each after a user's pause.
void ReloadBesideAView(benchmark::State& state, const std::function<std::string(int)>& next) {
  const auto wcL = [&] {
    bench::WaitAsAUserDoes();
    return bench::Seconds([&] {
      if (!bench::RunQuietly({"wc", "-l", File()})) state.SkipWithError("wc -l failed");
    });
  };
  GiveBackSpare();
  TStringList store;
  int loads = 0;
  store.LoadFromFile(next(loads++));
  std::shared_ptr<const TLineIndex> view = *store.Strings(0).Index();
  const double firstWc = wcL();
  const double first = bench::Seconds([&] { store.LoadFromFile(next(loads++)); });
  view = *store.Strings(0).Index();
  std::vector<double> overWc, wcs, reloads;
  for (auto _ : state) {
    wcs.push_back(wcL());
    reloads.push_back(bench::Seconds([&] { store.LoadFromFile(next(loads++)); }));
    overWc.push_back(reloads.back() / wcs.back());
    view = *store.Strings(0).Index();
    state.SetIterationTime(reloads.back());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gSize));
  state.counters["first_reload_over_wc_l"] = first / firstWc;
  state.counters["first_reload_ms"] = 1000 * first;
  state.counters["reload_ms"] = 1000 * bench::Median(reloads);
  state.counters["wc_l_ms"] = 1000 * bench::Median(wcs);
  state.counters["reload_over_wc_l"] = bench::Median(overWc);
}

// The file unchanged between two commands, as a user's file most often is: it is read only to be
// compared with the text held, which the store keeps.
void BM_ReloadBesideAViewBesideWcL(benchmark::State& state) {
  ReloadBesideAView(state, [](int) { return File(); });
}

// The file changed at its very end before every command, the most that a comparison with the
// text held can read in vain: the store then reads it whole beside that text, into the block of
// the text that the view let go at the command before, kept as the spare memory. The first such
// load finds no spare and takes new memory.
void BM_ReloadOfAChangedFileBesideAViewBesideWcL(benchmark::State& state) {
  ReloadBesideAView(state, [](int k) { return k % 2 == 0 ? File() : ChangedFile(); });
}

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return 0;
}

// In a child of its own, so that the peak and the time belong to one load from a fresh start,
// which takes its memory from the system.
void BM_FirstLoadPeakMemory(benchmark::State& state) {
  struct {
    double seconds, peakOverBudget;
  } load{};
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      GiveBackSpare();
      const long before = StatusKiB("VmRSS:");
      TStringList store;
      load.seconds = bench::Seconds([&] { store.LoadFromFile(File()); });
      const double peak = static_cast<double>(StatusKiB("VmHWM:") - before) * 1024.0;
      load.peakOverBudget = peak / (1.25 * static_cast<double>(gSize) + 16.0 * store.Count());
      (void)!write(fds[1], &load, sizeof load);
      _exit(0);
    }
    close(fds[1]);
    const bool loaded = read(fds[0], &load, sizeof load) == sizeof load;
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (!loaded) {
      state.SkipWithError("the load failed");
      break;
    }
    state.SetIterationTime(load.seconds);
  }
  state.counters["peak_over_budget"] = load.peakOverBudget;
}

}  // namespace

BENCHMARK(BM_ReloadLinesBesideWcL)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_ReloadBesideAViewBesideWcL)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK(BM_ReloadOfAChangedFileBesideAViewBesideWcL)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK(BM_FirstLoadPeakMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  return bench::RunOnTheWindow(argc, argv, false, [] {
    std::string text = bench::Text(std::size_t{1} << 30, 70);
    gSize = text.size();
    File() = bench::WriteTemp("1gib.txt", text);
    text.back() = text.back() == 'a' ? 'b' : 'a';
    ChangedFile() = bench::WriteTemp("1gib-changed.txt", text);
    return std::vector<std::string>{File(), ChangedFile()};
  });
}

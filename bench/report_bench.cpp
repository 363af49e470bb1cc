// slovomer-report's report on every line of a 1 GiB text, as JSON, beside `wc -w` counting the
// words of the same file: on all the processors, and on two of them for both programs. The peak
// memory of the report is held against the window's budget for a reload, 1.25 times the file plus
// 16 bytes a line.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench_util.h"

namespace {

std::string gFile;
std::size_t gSize = 0, gLines = 0;

// The command on the processors of the run: all of them, or the first two.
std::vector<std::string> On(int processors, std::vector<std::string> command) {
  if (processors == 2) command.insert(command.begin(), {"taskset", "-c", "0,1"});
  return command;
}

// Each round runs `wc -w` and the report one after the other, so that both see the same machine.
void BM_EveryLineJsonBesideWcW(benchmark::State& state) {
  const int processors = static_cast<int>(state.range(0));
  double wc = 0, report = 0;
  long peakKiB = 0;
  for (auto _ : state) {
    bool done = false;
    wc += bench::Seconds([&] {
      done = bench::RunQuietly(On(processors, {"wc", "-w", gFile}), "C");
    });
    if (!done) {
      state.SkipWithError("wc -w failed");
      break;
    }
    long peak = 0;
    const double r = bench::Seconds([&] {
      done = bench::RunQuietly(
          On(processors, {SLOVOMER_REPORT, "word", "--every-line", "--json", gFile}), nullptr,
          &peak);
    });
    if (!done) {
      state.SkipWithError("slovomer-report failed");
      break;
    }
    report += r;
    peakKiB = std::max(peakKiB, peak);
    state.SetIterationTime(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gSize));
  state.counters["lines"] = static_cast<double>(gLines);
  state.counters["wc_w_ms"] = 1000 * wc / static_cast<double>(state.iterations());
  state.counters["report_over_wc_w"] = report / wc;
  state.counters["peak_over_budget"] =
      static_cast<double>(peakKiB) * 1024 /
      (1.25 * static_cast<double>(gSize) + 16.0 * static_cast<double>(gLines));
}

}  // namespace

// 0: every processor; 2: the first two.
BENCHMARK(BM_EveryLineJsonBesideWcW)
    ->ArgName("processors")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    const std::string text = bench::Text(std::size_t{1} << 30, 70);
    gSize = text.size();
    gLines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    gFile = bench::WriteTemp("report-1gib.txt", text);
  }
  benchmark::RunSpecifiedBenchmarks();
  std::remove(gFile.c_str());
  benchmark::Shutdown();
}

// The word and sentence scans over one long line of Russian text, beside `LC_ALL=C wc -w` on the
// same bytes. The yardstick runs as a child process on a file already in the page cache; the
// scans run on the line in memory, as the command gets it from the line store.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "line_analysis.h"

namespace {

constexpr std::size_t kMB = std::size_t{1000} * 1000;

// One line of Russian text, exactly `size` bytes with no line break, in memory and in a temporary
// file that is removed at the end.
struct TSample {
  std::string line;
  std::string file;

  explicit TSample(std::size_t size) : line(bench::Text(size, 0)) {
    line.resize(size);
    file = bench::WriteTemp("analysis-" + std::to_string(size), line);
  }
  ~TSample() { std::remove(file.c_str()); }
  TSample(const TSample&) = delete;
  TSample& operator=(const TSample&) = delete;
};

void WcWords(benchmark::State& state, const TSample* sample) {
  for (auto _ : state) {
    if (!bench::RunQuietly({"wc", "-w", sample->file}, "C")) {
      state.SkipWithError("wc -w failed");
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * sample->line.size()));
}

template <TLongest (*Report)(std::string_view)>
void Scan(benchmark::State& state, const TSample* sample) {
  for (auto _ : state) {
    TLongest found = Report(sample->line);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * sample->line.size()));
}

// The console report, followed by each scan's throughput as a multiple of wc -w on the same line.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        rates_[run.run_name.function_name] = run.counters.at("bytes_per_second").value;
  }

  void PrintRatios(const std::vector<std::string>& sizes) const {
    std::printf("\n%-6s %11s %24s %24s\n", "line", "wc -w MB/s", "LongestWord MB/s",
                "LongestSentence MB/s");
    for (const std::string& size : sizes) {
      const double wc = Rate("wc -w/" + size);
      const double word = Rate("LongestWord/" + size);
      const double sentence = Rate("LongestSentence/" + size);
      if (wc <= 0) continue;
      std::printf("%-6s %11.0f %15.0f (%5.1fx) %15.0f (%5.1fx)\n", size.c_str(), wc / kMB,
                  word / kMB, word / wc, sentence / kMB, sentence / wc);
    }
  }

 private:
  double Rate(const std::string& name) const {
    const auto found = rates_.find(name);
    return found == rates_.end() ? 0 : found->second;
  }
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::vector<std::string> names = {"10MB", "100MB"};
  const TSample samples[] = {TSample(10 * kMB), TSample(100 * kMB)};
  const std::pair<std::string, void (*)(benchmark::State&, const TSample*)> kinds[] = {
      {"wc -w", WcWords},
      {"LongestWord", Scan<LongestWord>},
      {"LongestSentence", Scan<LongestSentence>}};
  for (std::size_t i = 0; i < std::size(samples); ++i) {
    const TSample* sample = &samples[i];
    for (const auto& [kind, run] : kinds)
      benchmark::RegisterBenchmark((kind + "/" + names[i]).c_str(), run, sample)
          ->UseRealTime()  // the child's work is not the parent's processor time
          ->MinTime(2)
          ->Unit(benchmark::kMillisecond);
  }

  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(names);
  benchmark::Shutdown();
}

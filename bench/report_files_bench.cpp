// slovomer-report on a shelf of texts: 100 000 files of about 10 KB of Russian text, named by
// `find -print0` to --files0-from, for a report on every line as JSON; beside the same names
// handed by `xargs -0 -P$(nproc)` to `wc -w`, which counts the words of the files on every
// processor.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "bench_util.h"

namespace {

constexpr std::size_t kFiles = 100'000, kFileSize = 10 << 10, kPerFolder = 1000;

std::string gFolder;
std::size_t gBytes = 0;

// The files, cut at line breaks from one long text, a thousand to a folder.
void WriteFiles() {
  gFolder = "/tmp/slovomer-bench-" + std::to_string(getpid()) + "-shelf";
  const std::string text = bench::Text(kFiles * kFileSize + kFileSize, 70);
  std::size_t at = 0;
  for (std::size_t k = 0; k < kFiles; ++k) {
    const std::string folder = gFolder + "/" + std::to_string(k / kPerFolder);
    if (k % kPerFolder == 0) std::filesystem::create_directories(folder);
    std::size_t end = text.find("\r\n", at + kFileSize - 40);
    end = end == std::string::npos ? text.size() : end + 2;
    std::ofstream(folder + "/" + std::to_string(k) + ".txt", std::ios::binary)
        .write(text.data() + at, static_cast<std::streamsize>(end - at));
    gBytes += end - at;
    at = end;
  }
}

// A shell pipeline from `find` over the files into the command.
std::vector<std::string> FromFind(const std::string& command) {
  return {"sh", "-c", "find '" + gFolder + "' -name '*.txt' -print0 | " + command};
}

// Each round runs the yardstick and the report one after the other, so that both see the same
// machine.
void BM_ShelfJsonBesideXargsWcW(benchmark::State& state) {
  double wc = 0, report = 0;
  for (auto _ : state) {
    bool done = false;
    wc += bench::Seconds(
        [&] { done = bench::RunQuietly(FromFind("xargs -0 -P\"$(nproc)\" wc -w"), "C"); });
    if (!done) {
      state.SkipWithError("xargs wc -w failed");
      break;
    }
    const double r = bench::Seconds([&] {
      done = bench::RunQuietly(
          FromFind(std::string("'") + SLOVOMER_REPORT + "' -aj word --files0-from=-"));
    });
    if (!done) {
      state.SkipWithError("slovomer-report failed");
      break;
    }
    report += r;
    state.SetIterationTime(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gBytes));
  state.counters["files"] = static_cast<double>(kFiles);
  state.counters["xargs_wc_w_ms"] = 1000 * wc / static_cast<double>(state.iterations());
  state.counters["report_over_xargs_wc_w"] = report / wc;
}

}  // namespace

BENCHMARK(BM_ShelfJsonBesideXargsWcW)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  WriteFiles();
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(gFolder);
  benchmark::Shutdown();
}

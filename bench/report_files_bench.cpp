// slovomer-report on a shelf of texts: 100 000 files of about 10 KB of Russian text, named by
// `find -print0` to --files0-from, for a report on every line as JSON; beside the same names
// handed by `xargs -0 -P$(nproc)` to `wc -w`, which counts the words of the files on every
// processor. Then a million tiny texts of 50 to 300 bytes (SLOVOMER_BENCH_FILES of them), from
// `find` and from a list made beforehand, with the peak memory of each: it must not grow with the
// number of names. SLOVOMER_REPORT_BEFORE names an older build, run beside in the same round.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "bench_util.h"

namespace {

constexpr std::size_t kFiles = 100'000, kFileSize = 10 << 10, kPerFolder = 1000;

std::string gFolder, gTiny, gBefore;
std::size_t gBytes = 0, gTinyFiles = 1'000'000;

// The files, cut at line breaks from one long text, a thousand to a folder. Made once, by the
// case that needs them.
void WriteFiles() {
  if (!gFolder.empty()) return;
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
  WriteFiles();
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

// The tiny texts, of 50 to 300 bytes cut at words from one long text, a thousand to a folder,
// and the list of their names. Made once, by the first case that needs them.
void WriteTinyFiles() {
  if (!gTiny.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  gTiny = std::string(tmp ? tmp : "/tmp") + "/slovomer-bench-" + std::to_string(getpid()) + "-tiny";
  // Made in a child: a program started later counts the memory of its parent at the start
  // among its own peak.
  if (const pid_t child = fork(); child != 0) {
    int status = 0;
    waitpid(child, &status, 0);
    return;
  }
  const std::string text = bench::Text(gTinyFiles * 180 + 400, 55);
  std::ofstream list(gTiny + ".list", std::ios::binary);
  std::size_t at = 0;
  for (std::size_t k = 0; k < gTinyFiles; ++k) {
    const std::string folder = gTiny + "/" + std::to_string(k / kPerFolder);
    if (k % kPerFolder == 0) std::filesystem::create_directories(folder);
    const std::size_t size = 50 + (k * 7919) % 251;
    std::size_t end = text.find(' ', at + size);
    end = end == std::string::npos ? text.size() : end;
    const std::string name = folder + "/" + std::to_string(k) + ".txt";
    std::ofstream(name, std::ios::binary)
        .write(text.data() + at, static_cast<std::streamsize>(end - at));
    list << name << '\0';
    at = end >= text.size() - 400 ? 0 : end;
  }
  list.close();
  _exit(0);
}

// Runs the command and adds its time; its peak in peakKiB.
bool Timed(const std::vector<std::string>& command, const char* locale, double& seconds,
           long& peakKiB) {
  bool done = false;
  seconds += bench::Seconds([&] { done = bench::RunQuietly(command, locale, &peakKiB); });
  return done;
}

void BM_TinyFilesBesideXargsWcW(benchmark::State& state) {
  WriteTinyFiles();
  const bool fromList = state.range(0) != 0;
  const auto command = [&](const std::string& tail) -> std::vector<std::string> {
    if (fromList) return {"sh", "-c", tail + " < '" + gTiny + ".list'"};
    return {"sh", "-c", "find '" + gTiny + "' -name '*.txt' -print0 | " + tail};
  };
  std::vector<std::string> programs{SLOVOMER_REPORT};
  if (!gBefore.empty()) programs.push_back(gBefore);
  double wc = 0;
  std::vector<double> report(programs.size());
  long wcPeak = 0;
  std::vector<long> peak(programs.size());
  for (auto _ : state) {
    if (!Timed(command("xargs -0 -P\"$(nproc)\" wc -w"), "C", wc, wcPeak))
      return state.SkipWithError("xargs wc -w failed");
    const double before = report[0];
    for (std::size_t p = 0; p < programs.size(); ++p) {
      if (!Timed(command("'" + programs[p] + "' -aj word --files0-from=-"), nullptr, report[p],
                 peak[p]))
        return state.SkipWithError("slovomer-report failed");
    }
    state.SetIterationTime(report[0] - before);
  }
  state.counters["files"] = static_cast<double>(gTinyFiles);
  state.counters["xargs_wc_w_ms"] = 1000 * wc / static_cast<double>(state.iterations());
  state.counters["wc_peak_MB"] = static_cast<double>(wcPeak) / 1024;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const std::string prefix = p ? "before_" : "";
    state.counters[prefix + "report_over_xargs_wc_w"] = report[p] / wc;
    state.counters[prefix + "peak_MB"] = static_cast<double>(peak[p]) / 1024;
  }
}

}  // namespace

BENCHMARK(BM_TinyFilesBesideXargsWcW)
    ->ArgName("from_list")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

BENCHMARK(BM_ShelfJsonBesideXargsWcW)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
  if (const char* before = std::getenv("SLOVOMER_REPORT_BEFORE")) gBefore = before;
  if (const char* files = std::getenv("SLOVOMER_BENCH_FILES")) gTinyFiles = std::stoull(files);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!gFolder.empty()) std::filesystem::remove_all(gFolder);
  if (!gTiny.empty()) {
    std::filesystem::remove_all(gTiny);
    std::filesystem::remove(gTiny + ".list");
  }
  benchmark::Shutdown();
}

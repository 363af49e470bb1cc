// slovomer-report on large texts, each case beside its yardstick in one run: every line (-a)
// beside `LC_ALL=C wc -w`, line 1 beside `head -n1 | wc -w`, a UTF-8 file beside its Windows-1251
// twin, and a report on one huge line beside `wc -w`. The peak memory is held against what the
// program may take: 64 MB beyond its lines for a text read a run at a time, the line 1.25 times
// and 64 MB for a huge answer. SLOVOMER_REPORT names another build of the program to measure;
// SLOVOMER_BENCH_MIB the texts' size (1024 unless told; 4096 by hand).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "cp1251.h"

namespace {

constexpr double kMB = 1e6;
std::string gProgram = SLOVOMER_REPORT;
std::size_t gSize = std::size_t{1} << 30;
std::string gText, gUtf8;                       // lines of about 70 bytes, and the UTF-8 twin
std::string gWord, gWords, gSentences, gStops;  // one line each, see main

struct TRun {
  double seconds = 0;
  double peakMB = 0;
};

// Runs the command and adds its time and peak to run; false when it failed.
bool Measure(const std::vector<std::string>& command, const char* locale, TRun& run) {
  long peakKiB = 0;
  bool done = false;
  run.seconds += bench::Seconds([&] { done = bench::RunQuietly(command, locale, &peakKiB); });
  run.peakMB = std::max(run.peakMB, static_cast<double>(peakKiB) * 1024 / kMB);
  return done;
}

// Each round runs the yardstick, then the program, so that both see the same machine.
void Beside(benchmark::State& state, const std::vector<std::string>& yardstick,
            const char* yardstickLocale, std::vector<std::string> report, const char* ratioName) {
  report.insert(report.begin(), gProgram);
  TRun base, own;
  for (auto _ : state) {
    if (!Measure(yardstick, yardstickLocale, base)) return state.SkipWithError("yardstick failed");
    const double before = own.seconds;
    if (!Measure(report, nullptr, own)) return state.SkipWithError("slovomer-report failed");
    state.SetIterationTime(own.seconds - before);
  }
  state.counters[ratioName] = own.seconds / base.seconds;
  state.counters["peak_MB"] = own.peakMB;
  state.counters["yardstick_peak_MB"] = base.peakMB;
}

// 1. Every line: plain and JSON, word and sentence. Lines are about 70 bytes, so the peak may be
// 64 MB and a little.
void BM_EveryLineBesideWcW(benchmark::State& state) {
  const bool sentence = state.range(0) != 0, json = state.range(1) != 0;
  std::vector<std::string> report{sentence ? "sentence" : "word", "-a"};
  if (json) report.emplace_back("-j");
  report.push_back(gText);
  Beside(state, {"wc", "-w", gText}, "C", report, "report_over_wc_w");
  state.counters["peak_over_64MB"] = state.counters["peak_MB"] / 64;
}
// Each case runs twice, in milliseconds of the program's own time.
benchmark::internal::Benchmark* Settled(benchmark::internal::Benchmark* b) {
  return b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
}
BENCHMARK(BM_EveryLineBesideWcW)
    ->ArgNames({"sentence", "json"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Apply([](auto* b) { Settled(b); });

// 2. Line 1 of the large text.
void BM_LineOneBesideHead(benchmark::State& state) {
  Beside(state, {"sh", "-c", "head -n1 \"$0\" | wc -w", gText}, "C", {"-n", "1", "word", gText},
         "report_over_head_wc");
}
BENCHMARK(BM_LineOneBesideHead)->Apply([](auto* b) { Settled(b); });

// 3. From UTF-8, beside the same command on the Windows-1251 twin: every line, and line 1.
void BM_FromUtf8BesideCp1251(benchmark::State& state) {
  const bool every = state.range(0) != 0;
  std::vector<std::string> twin{"word", gText}, utf8{"--from=utf-8", "word", gUtf8};
  if (every) twin.insert(twin.begin(), "-a"), utf8.insert(utf8.begin(), "-a");
  twin.insert(twin.begin(), gProgram);
  Beside(state, twin, nullptr, utf8, "utf8_over_cp1251");
  state.counters["peak_beyond_cp1251_MB"] =
      state.counters["peak_MB"] - state.counters["yardstick_peak_MB"];
}
BENCHMARK(BM_FromUtf8BesideCp1251)->ArgName("every_line")->Arg(0)->Arg(1)->Apply([](auto* b) {
  Settled(b);
});

// 4. One huge line: its longest word or sentence, plain and JSON, beside `wc -w`.
void BM_HugeLineBesideWcW(benchmark::State& state) {
  const std::string* files[] = {&gWord, &gWords, &gSentences, &gStops};
  const std::string& file = *files[state.range(0)];
  const char* command = state.range(1) ? "sentence" : "word";
  std::vector<std::string> report{command, file};
  if (state.range(2)) report.insert(report.begin(), "-j");
  Beside(state, {"wc", "-w", file}, "C", report, "report_over_wc_w");
  state.counters["peak_over_budget"] =
      state.counters["peak_MB"] / (1.25 * static_cast<double>(gSize) / kMB + 64);
}
// line: 0 one word, 1 words without full stops, 2 sentences, 3 full stops without blanks.
BENCHMARK(BM_HugeLineBesideWcW)
    ->ArgNames({"line", "sentence", "json"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})
    ->Apply([](auto* b) { Settled(b); });

}  // namespace

int main(int argc, char** argv) {
  if (const char* program = std::getenv("SLOVOMER_REPORT")) gProgram = program;
  if (const char* mib = std::getenv("SLOVOMER_BENCH_MIB")) gSize = std::stoull(mib) << 20;
  benchmark::Initialize(&argc, argv);
  const auto name = [](const char* file) {
    return "/tmp/slovomer-bench-" + std::to_string(getpid()) + "-" + file;
  };
  gText = name("stream-text.txt"), gUtf8 = name("stream-text.u8");
  gWord = name("stream-word.txt"), gWords = name("stream-words.txt");
  gSentences = name("stream-sentences.txt"), gStops = name("stream-stops.txt");
  // The texts are made in a child: a program started later counts the memory of its parent at
  // the start among its own peak.
  if (const pid_t child = fork(); child == 0) {
    const auto write = [](const std::string& path, const std::string& bytes) {
      std::ofstream(path, std::ios::binary) << bytes;
    };
    {
      const std::string text = bench::Text(gSize, 70);
      write(gText, text);
      write(gUtf8, cp1251::ToUtf8(text));
    }
    write(gWord, bench::Repeated("слово"_a, gSize));
    write(gWords, bench::Repeated("слово кот "_a, gSize));
    write(gSentences, bench::Text(gSize, 0));
    write(gStops, bench::Repeated("слово."_a, gSize));
    _exit(0);
  } else {
    int status = 0;
    waitpid(child, &status, 0);
  }
  benchmark::RunSpecifiedBenchmarks();
  for (const std::string* file : {&gText, &gUtf8, &gWord, &gWords, &gSentences, &gStops})
    std::remove(file->c_str());
  benchmark::Shutdown();
}

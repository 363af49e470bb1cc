// How slovomer-report's cost grows with the text, on every shape of line: `-a word`, `-n N word`
// for the last line and `text`, at a size S and at 10 S, on lines of about 10, 50 and 200 bytes of
// Russian words, from Windows-1251 and from UTF-8. Each case prints the time of 10 S over that of
// S (linear: about 10) and the peak memory at each size, which must not grow with the text. Then
// `-a word` on a text of 1 GiB of lines of about 55 bytes beside `LC_ALL=C wc -w` on it, its UTF-8
// twin beside it, and the peaks of the answers on one huge line, read from the file and through a
// pipe, held against the budget of 1.25 times the line and 64 MB.
//
// SLOVOMER_REPORT names another build of the program to measure; SLOVOMER_REPORT_BEFORE an older
// build, measured beside it in the same round (a run of it that takes more than 30 s is
// stopped and shown as 30 s). SLOVOMER_BENCH_MIB is S (16 unless told), SLOVOMER_BENCH_LARGE_MIB
// the large text (1024), SLOVOMER_BENCH_HUGE_MIB the huge line (256).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "cp1251.h"

namespace {

constexpr double kMB = 1e6, kLimit = 30;
std::string gProgram = SLOVOMER_REPORT, gBefore;
std::size_t gSmall = std::size_t{16} << 20, gLarge = std::size_t{1} << 30,
            gHuge = std::size_t{256} << 20;

constexpr std::size_t kShapes[] = {10, 50, 200};
// In TMPDIR when it is set, since the texts take some gigabytes; named by the benchmark's own
// process, not by the child that writes them.
std::string gPrefix;
std::string Name(const std::string& what) { return gPrefix + what; }
// The text of a shape at S or 10 S, in an encoding.
std::string ShapeFile(std::size_t line, bool tenfold, bool utf8) {
  return Name("shape" + std::to_string(line) + (tenfold ? "x10" : "") + (utf8 ? ".u8" : ".txt"));
}
std::string LargeFile(bool utf8) { return Name(utf8 ? "large.u8" : "large.txt"); }
std::string HugeFile(bool utf8) { return Name(utf8 ? "huge.u8" : "huge.txt"); }
std::string Count(const std::string& file) { return file + ".lines"; }

// The program measured, and the older build beside it when one is named.
std::vector<std::string> Programs() {
  std::vector<std::string> programs{gProgram};
  if (!gBefore.empty()) programs.push_back(gBefore);
  return programs;
}

struct TRun {
  double seconds = 0;
  double peakMB = 0;
  bool stopped = false;  // ran past the time limit
};

// Runs the command once, keeping the least time and the largest peak of the rounds: the least
// time is the one that the machine's other work has moved least. False when it failed.
bool Measure(const std::vector<std::string>& command, const char* locale, TRun& run,
             double limit = 0) {
  long peakKiB = 0;
  bool done = false;
  double seconds =
      bench::Seconds([&] { done = bench::RunQuietly(command, locale, &peakKiB, limit); });
  const bool stopped = !done && limit > 0 && seconds >= limit;
  if (stopped) seconds = limit;
  run.seconds = run.seconds > 0 ? std::min(run.seconds, seconds) : seconds;
  run.peakMB = std::max(run.peakMB, static_cast<double>(peakKiB) * 1024 / kMB);
  run.stopped = run.stopped || stopped;
  return done || stopped;
}

std::string Lines(const std::string& file) {
  std::string count;
  std::ifstream(Count(file)) >> count;
  return count;
}

// The command's arguments on the file: 0 every line's word, 1 the last line's word, 2 the text.
std::vector<std::string> Command(const std::string& program, int command, bool utf8,
                                 const std::string& file) {
  std::vector<std::string> args{program};
  if (utf8) args.emplace_back("--from=utf-8");
  if (command == 0) args.insert(args.end(), {"-a", "word"});
  if (command == 1) args.insert(args.end(), {"-n", Lines(file), "word"});
  if (command == 2) args.emplace_back("text");
  args.push_back(file);
  return args;
}

// 1. Each shape at S and at 10 S, the program and, when named, the older build in the same round.
void BM_TenfoldText(benchmark::State& state) {
  const std::size_t line = kShapes[state.range(0)];
  const bool utf8 = state.range(1) != 0;
  const int command = static_cast<int>(state.range(2));
  const std::vector<std::string> programs = Programs();
  std::vector<TRun> small(programs.size()), large(programs.size());
  for (auto _ : state) {
    double own = 0;
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const double limit = p ? kLimit : 0;
      if (!Measure(Command(programs[p], command, utf8, ShapeFile(line, false, utf8)), nullptr,
                   small[p], limit) ||
          !Measure(Command(programs[p], command, utf8, ShapeFile(line, true, utf8)), nullptr,
                   large[p], limit))
        return state.SkipWithError("slovomer-report failed");
      if (p == 0) own = small[p].seconds + large[p].seconds;  // the least so far
    }
    state.SetIterationTime(own);
  }
  const auto show = [&](const std::string& prefix, const TRun& s, const TRun& l) {
    state.counters[prefix + "ratio_10S_over_S"] = l.seconds / s.seconds;
    state.counters[prefix + "S_ms"] = 1000 * s.seconds;
    state.counters[prefix + "10S_ms"] = 1000 * l.seconds;
    state.counters[prefix + "peak_S_MB"] = s.peakMB;
    state.counters[prefix + "peak_10S_MB"] = l.peakMB;
  };
  show("", small[0], large[0]);
  if (programs.size() > 1) show("before_", small[1], large[1]);
}
BENCHMARK(BM_TenfoldText)
    ->ArgNames({"shape", "utf8", "command"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// 2. The large text: every line's word beside `wc -w`, and from UTF-8 beside Windows-1251.
void BM_LargeTextBesideWcW(benchmark::State& state) {
  const std::vector<std::string> wc{"wc", "-w", LargeFile(false)};
  const std::vector<std::string> programs = Programs();
  TRun base;
  std::vector<TRun> cp1251(programs.size()), utf8(programs.size());
  for (auto _ : state) {
    if (!Measure(wc, "C", base)) return state.SkipWithError("wc failed");
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const double limit = p ? kLimit : 0;
      if (!Measure(Command(programs[p], 0, false, LargeFile(false)), nullptr, cp1251[p], limit) ||
          !Measure(Command(programs[p], 0, true, LargeFile(true)), nullptr, utf8[p], limit))
        return state.SkipWithError("slovomer-report failed");
    }
    state.SetIterationTime(cp1251[0].seconds);
  }
  state.counters["wc_w_ms"] = 1000 * base.seconds;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const std::string prefix = p ? "before_" : "";
    state.counters[prefix + "a_word_over_wc_w"] = cp1251[p].seconds / base.seconds;
    state.counters[prefix + "utf8_over_cp1251"] = utf8[p].seconds / cp1251[p].seconds;
    state.counters[prefix + "peak_MB"] = cp1251[p].peakMB;
    state.counters[prefix + "utf8_peak_MB"] = utf8[p].peakMB;
  }
}
BENCHMARK(BM_LargeTextBesideWcW)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 3. One huge word as the whole line: each path's peak over the budget, from the file and
// through a pipe, from Windows-1251 and from UTF-8 (whose line is the UTF-8 bytes).
constexpr const char* kHugePaths[][4] = {{"-n", "1", "word", nullptr},
                                         {"-a", "word", nullptr, nullptr},
                                         {"-aj", "word", nullptr, nullptr},
                                         {"-n", "1", "-j", "word"},
                                         {"text", nullptr, nullptr, nullptr}};
void BM_HugeLinePeak(benchmark::State& state) {
  const auto& path = kHugePaths[state.range(0)];
  const bool utf8 = state.range(1) != 0, pipe = state.range(2) != 0;
  const std::string file = HugeFile(utf8);
  const std::vector<std::string> programs = Programs();
  std::vector<TRun> runs(programs.size());
  for (auto _ : state) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      std::string command = "'" + programs[p] + "'" + (utf8 ? " --from=utf-8" : "");
      for (const char* arg : path)
        if (arg) command += std::string(" ") + arg;
      command = pipe ? "cat '" + file + "' | " + command : command + " '" + file + "'";
      if (!Measure({"sh", "-c", command}, nullptr, runs[p], p ? kLimit : 0))
        return state.SkipWithError("slovomer-report failed");
    }
    state.SetIterationTime(runs[0].seconds);
  }
  const double line = static_cast<double>(utf8 ? 2 * gHuge : gHuge) / kMB;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const std::string prefix = p ? "before_" : "";
    state.counters[prefix + "peak_MB"] = runs[p].peakMB;
    state.counters[prefix + "peak_over_line"] = runs[p].peakMB / line;
    state.counters[prefix + "peak_over_budget"] = runs[p].peakMB / (1.25 * line + 64);
  }
}
BENCHMARK(BM_HugeLinePeak)
    ->ArgNames({"path", "utf8", "pipe"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
// The text and its UTF-8 twin, each with its count of lines beside it.
void WriteTwins(const std::string& cp1251, const std::string& utf8, const std::string& text) {
  const std::size_t lines = static_cast<std::size_t>(std::ranges::count(text, '\n')) +
                            (text.empty() || text.back() == '\n' ? 0 : 1);
  Write(cp1251, text);
  Write(utf8, cp1251::ToUtf8(text));
  for (const std::string* file : {&cp1251, &utf8}) Write(Count(*file), std::to_string(lines));
}

std::vector<std::string> Files() {
  std::vector<std::string> files;
  for (const std::size_t line : kShapes)
    for (const bool tenfold : {false, true})
      for (const bool utf8 : {false, true}) {
        files.push_back(ShapeFile(line, tenfold, utf8));
        files.push_back(Count(files.back()));
      }
  for (const bool utf8 : {false, true}) {
    files.push_back(LargeFile(utf8));
    files.push_back(Count(LargeFile(utf8)));
    files.push_back(HugeFile(utf8));
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* program = std::getenv("SLOVOMER_REPORT")) gProgram = program;
  if (const char* before = std::getenv("SLOVOMER_REPORT_BEFORE")) gBefore = before;
  if (const char* mib = std::getenv("SLOVOMER_BENCH_MIB")) gSmall = std::stoull(mib) << 20;
  if (const char* mib = std::getenv("SLOVOMER_BENCH_LARGE_MIB")) gLarge = std::stoull(mib) << 20;
  if (const char* mib = std::getenv("SLOVOMER_BENCH_HUGE_MIB")) gHuge = std::stoull(mib) << 20;
  benchmark::Initialize(&argc, argv);
  const char* folder = std::getenv("TMPDIR");
  gPrefix =
      std::string(folder ? folder : "/tmp") + "/slovomer-bench-" + std::to_string(getpid()) + "-";
  // The texts are made in a child: a program started later counts the memory of its parent at
  // the start among its own peak.
  if (const pid_t child = fork(); child == 0) {
    for (const std::size_t line : kShapes) {
      const std::string text = bench::Text(10 * gSmall, line);
      const std::size_t cut = text.find("\r\n", gSmall);
      for (const bool tenfold : {false, true}) {
        WriteTwins(ShapeFile(line, tenfold, false), ShapeFile(line, tenfold, true),
                   tenfold ? text : text.substr(0, cut + 2));
      }
    }
    WriteTwins(LargeFile(false), LargeFile(true), bench::Text(gLarge, 55));
    const std::string huge = bench::Repeated("слово"_a, gHuge);
    Write(HugeFile(false), huge);
    Write(HugeFile(true), cp1251::ToUtf8(huge));
    _exit(0);
  } else {
    int status = 0;
    waitpid(child, &status, 0);
  }
  benchmark::RunSpecifiedBenchmarks();
  for (const std::string& file : Files()) std::remove(file.c_str());
  benchmark::Shutdown();
}

// The panels on texts far larger than a screen: "весь текст" of a 1 GiB file beside the reload it
// starts with, that reload beside `LC_ALL=C wc -l` of the file, the first time beside a panel that
// shows a text and from then on, with the most memory it holds, and the memory the panel takes
// beyond the line store; the word report on a line of 1 GiB that is one word, from the click to
// the panel on the screen, with the most memory it holds; the line panel with a line of 2^31
// bytes, shown, clicked, scrolled and its caret blinking; typing into a panel that holds the
// whole 1 GiB file and into that line; and the jump to the end of the longest line without blanks
// that the panel lays out from its start, as a rate of characters laid out, with a resize of its
// panel and typing at its start. Each figure is timed beside its yardstick in the same rounds.
// Needs about 8 GB of memory and 4 GB in /tmp.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <fstream>

#include "bench_util.h"
#include "form1.h"
#include "forms.h"
#include "memory.h"
#include "reports.h"
#include "text_source.h"
#include "window_bench.h"

namespace {

constexpr std::size_t kGiB = std::size_t{1} << 30;
std::string gLines, gLine, gWord, gReach;

// A file of `size` bytes made of one segment of text written again and again, so that making it
// takes little memory.
std::string WriteLarge(const std::string& name, std::size_t size, std::size_t lineLength,
                       std::string piece = {}) {
  if (piece.empty()) piece = bench::Text(64 << 20, lineLength);
  std::string path = "/tmp/slovomer-bench-" + std::to_string(getpid()) + "-" + name;
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < size;) {
    const std::size_t n = std::min(piece.size(), size - written);
    out.write(piece.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  return path;
}

// The heap memory in use, in bytes. Unlike the resident size it grows with what is taken even
// when the allocator hands out pages that it already holds.
double HeapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd);
}

double Shown(const std::function<void()>& run) {
  return bench::Seconds([&] {
    run();
    QApplication::processEvents();
  });
}

void Use(const std::string& file, const char* lineNumber) {
  Form1->Edit1->setText(QString::fromStdString(file));
  Form1->Edit2->setText(lineNumber);
}

// The command as the button runs it, from its reload to the panel on the screen: the reload is
// timed, and what the command does beyond it.
struct TCommand {
  void (*fill)();
  TMemo* panel;
  double Run(double& reload) const {
    reload = bench::Seconds(ReloadLines);
    return Shown([this] {
      fill();
      Form1->ShowPanel(panel);
    });
  }
};

// The most memory the process has held at once since the last ResetPeak, in bytes.
double PeakResident() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return 1024 * std::stod(line.substr(6));
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Resident() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return 1024 * std::stod(line.substr(6));
  return 0;
}

// Empties the panels and the store, and gives back the spare memory, so that the next command
// starts from nothing.
void LetGo() {
  for (TMemo* panel : {Form1->Memo1, Form1->Memo2, Form1->Memo3}) panel->Clear();
  Form1->Edit1->setText(QString::fromStdString(bench::WriteTemp("empty.txt", "")));
  ReloadLines();
  GiveBackSpare();
  malloc_trim(0);
}

// Each round starts as a user's next click finds the window: the panel shows the store's text, so
// that the store does not read the file over it; the file, unchanged, is read to be compared with
// that text, which the store keeps. The first command loads the file into the empty store; the
// second is the first beside a shown text: it is timed apart (first_*). The rounds follow these
// two. `LC_ALL=C wc -l` reads the same file in the same rounds, each after a user's pause; the
// figures are the medians of the rounds.
void BesideTheReload(benchmark::State& state, TCommand command, const std::string& file) {
  const auto wcL = [&] {
    bench::WaitAsAUserDoes();
    return bench::Seconds([&] {
      if (!bench::RunQuietly({"wc", "-l", file}, "C")) state.SkipWithError("wc -l failed");
    });
  };
  LetGo();
  Form1->Edit1->setText(QString::fromStdString(file));
  double r = 0;
  command.Run(r);
  const double firstWc = wcL();
  command.Run(r);
  state.counters["first_reload_ms"] = 1000 * r;
  state.counters["first_reload_over_wc_l"] = r / firstWc;
  std::vector<double> reloads, overWc, wcs, beyond;
  ResetPeak();
  for (auto _ : state) {
    wcs.push_back(wcL());
    beyond.push_back(command.Run(r));
    reloads.push_back(r);
    overWc.push_back(r / wcs.back());
    state.SetIterationTime(r + beyond.back());
  }
  state.counters["reload_ms"] = 1000 * bench::Median(reloads);
  state.counters["wc_l_ms"] = 1000 * bench::Median(wcs);
  state.counters["reload_over_wc_l"] = bench::Median(overWc);
  state.counters["beyond_reload_ms"] = 1000 * bench::Median(beyond);
  // The most the process held in the rounds, and what it holds after them, the spare included.
  state.counters["peak_MB"] = PeakResident() / 1e6;
  state.counters["resident_MB"] = Resident() / 1e6;
}

void BM_WholeText_1GiB(benchmark::State& state) {
  Use(gLines, "1");
  BesideTheReload(state, {ShowWholeText, Form1->Memo1}, gLines);
  // The panel's memory beyond the store: the store alone, then with the panel filled and shown.
  Form1->Memo1->Clear();
  ReloadLines();
  const double store = HeapInUse();
  Shown([] {
    ShowWholeText();
    Form1->ShowPanel(Form1->Memo1);
  });
  const double panel = HeapInUse() - store;
  state.counters["panel_kB"] = panel / 1e3;
  state.counters["panel_over_file"] = panel / static_cast<double>(kGiB);
  state.counters["lines"] = Form1->ListBox1->Count();
}

// «Самое длинное слово в строке» on a line of 1 GiB that is one word: each round a click, from
// an empty window, to the report on the screen, with the most memory held on the way as a
// multiple of the line.
void BM_WordReport_1GiBWord(benchmark::State& state) {
  double peak = 0, line = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LetGo();
    Use(gWord, "1");
    ResetPeak();
    const double before = PeakResident();
    state.ResumeTiming();
    const double t = Shown([] { Form1->Button3Click(nullptr); });
    state.SetIterationTime(t);
    peak = std::max(peak, PeakResident());
    line = static_cast<double>(Form1->ListBox1->Items()->Strings(0).size());
    state.counters["before_MB"] = before / 1e6;
  }
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_over_line"] = peak / line;
  LetGo();
}

void BM_LinePanel_2GiBLine(benchmark::State& state) {
  Form1->Memo1->Clear();
  Use(gLine, "1");
  BesideTheReload(state, {ShowSelectedLine, Form1->Memo2}, gLine);
  state.counters["line_bytes"] = static_cast<double>(Form1->ListBox1->Items()->Strings(0).size());
}

// What the user does in a shown panel, each answered with the panel painted again.
void Answers(benchmark::State& state, TMemo* panel, const std::function<void()>& act) {
  panel->setFocus();
  QApplication::processEvents();
  double slowest = 0;
  for (auto _ : state) {
    const double t = Shown(act);
    slowest = std::max(slowest, t);
    state.SetIterationTime(t);
  }
  state.counters["slowest_ms"] = 1000 * slowest;
}

QPoint Middle(TMemo* panel) { return panel->viewport()->rect().center(); }

void BM_LinePanel_2GiBLine_Click(benchmark::State& state) {
  TMemo* panel = Form1->Memo2;
  int x = 0;
  Answers(state, panel, [&] {
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Middle(panel) + QPoint((x += 37) % 300, 0));
  });
}

void BM_LinePanel_2GiBLine_Wheel(benchmark::State& state) {
  TMemo* panel = Form1->Memo2;
  Answers(state, panel, [&] {
    QWheelEvent wheel(Middle(panel), panel->viewport()->mapToGlobal(Middle(panel)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel->viewport(), &wheel);
  });
}

void BM_LinePanel_2GiBLine_PageDown(benchmark::State& state) {
  TMemo* panel = Form1->Memo2;
  Answers(state, panel, [&] { QTest::keyClick(panel, Qt::Key_PageDown); });
}

void BM_LinePanel_2GiBLine_ToTheEndAndBack(benchmark::State& state) {
  TMemo* panel = Form1->Memo2;
  bool end = false;
  Answers(state, panel, [&] {
    QTest::keyClick(panel, (end = !end) ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
  });
}

// A blink paints the caret's box again.
void BM_LinePanel_2GiBLine_CaretBlink(benchmark::State& state) {
  TMemo* panel = Form1->Memo2;
  Answers(state, panel, [&] {
    const QRect caret = panel->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    panel->viewport()->repaint(caret.translated(-panel->viewport()->pos()).adjusted(-1, 0, 1, 0));
  });
}

void BM_LinePanel_2GiBLine_Typing(benchmark::State& state) {
  TMemo* panel = Form1->Memo2;
  Answers(state, panel, [&] { QTest::keyClick(panel, Qt::Key_A); });
}

// Ctrl+End on a line without blanks as long as the panel lays out from its start, each time laid
// out anew: the panel a pixel wider or narrower at the line's start, which lays out only the rows
// shown and is timed on its own, then the key.
void BM_LinePanel_ReachLine_ToTheEnd(benchmark::State& state) {
  Use(gReach, "1");
  double reload = 0;
  TCommand{ShowSelectedLine, Form1->Memo2}.Run(reload);
  TMemo* panel = Form1->Memo2;
  panel->setFocus();
  const QSize size = panel->size();
  double total = 0, slowest = 0, resize = 0;
  int n = 0;
  for (auto _ : state) {
    QTest::keyClick(panel, Qt::Key_Home, Qt::ControlModifier);
    resize += Shown([&] { panel->resize(size + QSize(n++ % 2, 0)); });
    const double t = Shown([&] { QTest::keyClick(panel, Qt::Key_End, Qt::ControlModifier); });
    state.SetIterationTime(t);
    total += t;
    slowest = std::max(slowest, t);
  }
  panel->resize(size);
  const auto chars = static_cast<double>(TMemoLayout::kReach);
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["line_chars"] = chars;
  state.counters["chars_per_ms"] = chars * rounds / total / 1000;
  state.counters["slowest_ms"] = 1000 * slowest;
  state.counters["resize_ms"] = 1000 * resize / rounds;
}

// Typing at the start of that line, whose rows after the caret wrap anew as far as the panel
// shows them.
void BM_LinePanel_ReachLine_Typing(benchmark::State& state) {
  TMemo* panel = Form1->Memo2;
  QTest::keyClick(panel, Qt::Key_Home, Qt::ControlModifier);
  Answers(state, panel, [&] { QTest::keyClick(panel, Qt::Key_A); });
}

// Typing into the whole 1 GiB text, in its middle: a key, and now and then Enter or Backspace.
void BM_WholeText_1GiB_Typing(benchmark::State& state) {
  Use(gLines, "1");
  double reload = 0;
  TCommand{ShowWholeText, Form1->Memo1}.Run(reload);
  TMemo* panel = Form1->Memo1;
  panel->verticalScrollBar()->setValue(panel->verticalScrollBar()->maximum() / 2);
  QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier, Middle(panel));
  int n = 0;
  Answers(state, panel, [&] {
    const int k = n++ % 8;
    QTest::keyClick(panel, k == 6 ? Qt::Key_Return : k == 7 ? Qt::Key_Backspace : Qt::Key_A);
  });
}

}  // namespace

BENCHMARK(BM_WholeText_1GiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_WholeText_1GiB_Typing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(64);
BENCHMARK(BM_WordReport_1GiBWord)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LinePanel_2GiBLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LinePanel_2GiBLine_Click)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(32);
BENCHMARK(BM_LinePanel_2GiBLine_Wheel)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(32);
BENCHMARK(BM_LinePanel_2GiBLine_PageDown)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(32);
BENCHMARK(BM_LinePanel_2GiBLine_ToTheEndAndBack)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(16);
BENCHMARK(BM_LinePanel_2GiBLine_CaretBlink)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(32);
BENCHMARK(BM_LinePanel_2GiBLine_Typing)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(32);
BENCHMARK(BM_LinePanel_ReachLine_ToTheEnd)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(16);
BENCHMARK(BM_LinePanel_ReachLine_Typing)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(16);

int main(int argc, char** argv) {
  return bench::RunOnTheWindow(argc, argv, true, [] {
    gLines = WriteLarge("lines.txt", kGiB, 68);
    gLine = WriteLarge("line.txt", std::size_t{1} << 31, 0);
    std::string word;
    while (word.size() < (std::size_t{64} << 20)) word += "предложение"_a;
    gWord = WriteLarge("word.txt", kGiB, 0, word);
    gReach = WriteLarge("reach.txt", TMemoLayout::kReach, 0, word);
    return std::vector<std::string>{gLines, gLine, gWord, gReach,
                                    bench::WriteTemp("empty.txt", "")};
  });
}

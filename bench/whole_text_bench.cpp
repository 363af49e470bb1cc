// The panels beside the widget itself: "весь текст" on a file of 1,000,000 lines, and the line
// panel on a line of 10 MB, each against the plain-text widget taking the same text in one call,
// side by side in each round. The two reports on that long line come last.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <functional>

#include "bench_util.h"
#include "form1.h"
#include "forms.h"
#include "reports.h"
#include "text_source.h"
#include "window_bench.h"

namespace {

std::string gManyLines, gLongLine;

void Use(const std::string& file, TMemo* panel, const char* lineNumber) {
  Form1->Edit1->setText(QString::fromStdString(file));
  Form1->Edit2->setText(lineNumber);
  ReloadLines();
  Form1->ShowPanel(panel);
}

// Each round fills the toolkit's plain-text widget, shown in the panel's place, by its own call
// with the text that the command gives the panel, then the panel by the command, emptying both
// off the clock before each; so both see the same machine. The widget's text is taken from the
// panel once the command has filled it.
void BesideTheWidget(benchmark::State& state, TMemo* panel, void (*command)()) {
  const auto fill = [](const std::function<void()>& run) {
    return bench::Seconds([&] {
      run();
      QApplication::processEvents();
    });
  };
  QPlainTextEdit yardstick(panel->parentWidget());
  yardstick.setGeometry(panel->geometry());
  yardstick.setVerticalScrollBarPolicy(panel->verticalScrollBarPolicy());
  yardstick.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fill(command);
  const QString text = panel->toPlainText();
  double widget = 0, ours = 0;
  for (auto _ : state) {
    panel->Clear();
    panel->hide();
    yardstick.clear();
    yardstick.show();
    widget += fill([&] { yardstick.setPlainText(text); });
    yardstick.hide();
    yardstick.clear();
    panel->show();
    const double t = fill(command);
    ours += t;
    state.SetIterationTime(t);
  }
  state.counters["widget_ms"] = 1000 * widget / static_cast<double>(state.iterations());
  state.counters["over_widget"] = ours / widget;
}

void BM_ShowWholeText_ManyLines(benchmark::State& state) {
  Use(gManyLines, Form1->Memo1, "1");
  BesideTheWidget(state, Form1->Memo1, ShowWholeText);
  state.counters["lines"] = Form1->ListBox1->Count();
}

void BM_ShowSelectedLine_LongLine(benchmark::State& state) {
  Use(gLongLine, Form1->Memo2, "1");
  BesideTheWidget(state, Form1->Memo2, ShowSelectedLine);
}

void BM_Reports_LongLine(benchmark::State& state) {
  Use(gLongLine, Form1->Memo3, "1");
  for (auto _ : state) {
    FindLongestWord();
    FindLongestSentence();
    QApplication::processEvents();
  }
}

}  // namespace

BENCHMARK(BM_ShowWholeText_ManyLines)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_ShowSelectedLine_LongLine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_Reports_LongLine)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  return bench::RunOnTheWindow(argc, argv, true, [] {
    gManyLines = bench::WriteTemp("many.txt", bench::Text(72'800'000, 68));
    gLongLine = bench::WriteTemp("long.txt", bench::Text(10'000'000, 0));
    return std::vector<std::string>{gManyLines, gLongLine};
  });
}

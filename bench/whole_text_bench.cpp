// The panels beside the widget itself: "весь текст" on a file of 1,000,000 lines, and the line
// panel on a line of 10 MB, each against the plain-text widget taking the same text in one call.
// The two reports on that long line come last.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <functional>

#include "analysis/reports.h"
#include "app/form1.h"
#include "bench/bench_util.h"
#include "platform/forms.h"
#include "text_source/text_source.h"

namespace {

std::string gManyLines, gLongLine;

// The text that the panel ends up with, made before the clock runs.
QString PanelText() {
  QString text;
  const TListBoxStrings& store = *Form1->ListBox1->Items();
  for (int i = 0; i < store.Count(); ++i) {
    cp1251::AppendUnicode(text, store.Strings(i));
    text += QLatin1Char('\n');
  }
  return text;
}

void Use(const std::string& file, TMemo* panel, const char* lineNumber) {
  Form1->Edit1->setText(QString::fromStdString(file));
  Form1->Edit2->setText(lineNumber);
  ReloadLines();
  Form1->ShowPanel(panel);
}

// Times fill, emptying the panel between rounds off the clock.
void TimeFill(benchmark::State& state, TMemo* panel, const std::function<void()>& fill) {
  for (auto _ : state) {
    fill();
    QApplication::processEvents();
    state.PauseTiming();
    panel->Clear();
    state.ResumeTiming();
  }
}

void BM_WidgetSetPlainText_ManyLines(benchmark::State& state) {
  Use(gManyLines, Form1->Memo1, "1");
  const QString text = PanelText();
  TimeFill(state, Form1->Memo1, [&] { Form1->Memo1->setPlainText(text); });
}

void BM_ShowWholeText_ManyLines(benchmark::State& state) {
  Use(gManyLines, Form1->Memo1, "1");
  TimeFill(state, Form1->Memo1, ShowWholeText);
  state.counters["lines"] = Form1->ListBox1->Count();
}

void BM_WidgetSetPlainText_LongLine(benchmark::State& state) {
  Use(gLongLine, Form1->Memo2, "1");
  const QString text = PanelText();
  TimeFill(state, Form1->Memo2, [&] { Form1->Memo2->setPlainText(text); });
}

void BM_ShowSelectedLine_LongLine(benchmark::State& state) {
  Use(gLongLine, Form1->Memo2, "1");
  TimeFill(state, Form1->Memo2, ShowSelectedLine);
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

BENCHMARK(BM_WidgetSetPlainText_ManyLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShowWholeText_ManyLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WidgetSetPlainText_LongLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShowSelectedLine_LongLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Reports_LongLine)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  TApplication application(argc, argv);
  Application->CreateForm(Form1);
  Form1->show();
  gManyLines = bench::WriteTemp("many.txt", bench::Text(72'800'000, 68));
  gLongLine = bench::WriteTemp("long.txt", bench::Text(10'000'000, 0));
  benchmark::RunSpecifiedBenchmarks();
  std::remove(gManyLines.c_str());
  std::remove(gLongLine.c_str());
  benchmark::Shutdown();
}

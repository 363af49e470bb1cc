#include "reports.h"

#include "commands.h"
#include "form1.h"
#include "text_source.h"

namespace {

// Chooses the line, then writes the report on it into the report panel.
void FindLongest(const TReport& report) {
  const auto selected = SelectLine();
  if (!selected) return;
  ShowReport(report, selected->N, selected->Line, *Form1->Memo3);
}

}  // namespace

void ShowReport(const TReport& report, std::int64_t N, std::string_view line, TMemo& panel) {
  const auto lines = ReportLines(report, N, report.Find(line));
  panel.Clear();
  panel.Lines()->Update([&] {
    for (const AnsiString& text : lines) panel.Lines()->Add(text);
  });
}

void FindLongestWord() { FindLongest(kLongestWord); }

void FindLongestSentence() { FindLongest(kLongestSentence); }

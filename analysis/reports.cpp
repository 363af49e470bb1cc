#include "reports.h"

#include "commands.h"
#include "form1.h"
#include "text_source.h"

namespace {

// Chooses the line, then writes the report on it into the report panel.
void FindLongest(const TReport& report) {
  const auto selected = SelectLine();
  if (!selected) return;
  const auto lines = ReportLines(report, selected->N, report.Find(selected->Line));
  TMemo& panel = *Form1->Memo3;
  panel.Clear();
  panel.Lines()->Update([&] {
    for (const AnsiString& line : lines) panel.Lines()->Add(line);
  });
}

}  // namespace

void FindLongestWord() { FindLongest(kLongestWord); }

void FindLongestSentence() { FindLongest(kLongestSentence); }

#include "reports.h"

#include "form1.h"
#include "report_lines.h"
#include "text_source.h"

namespace {

// Chooses the line, then writes the report on it into the report panel.
void FindLongest(const TReport& report) {
  const auto selected = SelectLine();
  if (!selected) return;
  ShowReport(report, selected->N, selected->Line, *Form1->Memo3);
}

// Writes the report, its chosen entry by `addEntry`.
template <class AddEntry>
void Show(const TReport& report, std::int64_t N, std::string_view line, TMemo& panel,
          const AddEntry& addEntry) {
  const TLongestPlace found = report.Place(line);
  const auto counts = ReportCounts(report, N, found);
  panel.Clear();
  TMemoStrings& lines = *panel.Lines();
  lines.Update([&] {
    addEntry(lines, found);
    lines.Add("");
    for (const AnsiString& text : counts) lines.Add(text);
  });
}

}  // namespace

void ShowReport(const TReport& report, std::int64_t N, std::string_view line, TMemo& panel) {
  Show(report, N, line, panel, [&](TMemoStrings& lines, const TLongestPlace& found) {
    lines.Add(line.substr(found.start, found.size));
  });
}

void ShowReport(const TReport& report, std::int64_t N, const TSharedLine& line, TMemo& panel) {
  Show(report, N, line, panel, [&](TMemoStrings& lines, const TLongestPlace& found) {
    lines.AddPart(line, found.start, found.size);
  });
}

void FindLongestWord() { FindLongest(kLongestWord); }

void FindLongestSentence() { FindLongest(kLongestSentence); }

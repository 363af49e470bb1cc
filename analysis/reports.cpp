#include "reports.h"

#include "form1.h"
#include "line_analysis.h"
#include "text_source.h"

namespace {

void WriteReport(const TLongest& found, int N, std::string_view total, std::string_view longest,
                 std::string_view contains) {
  TMemo& panel = *Form1->Memo3;
  panel.Clear();
  const TMemoStrings::TUpdate update(*panel.Lines());
  panel.Lines()->Add(found.Entry.Text);
  panel.Lines()->Add("");
  panel.Lines()->Add(AnsiString("в строке № "_a) + IntToStr(N) + AnsiString(total) +
                     IntToStr(found.n));
  panel.Lines()->Add(AnsiString(longest) + IntToStr(found.k) + AnsiString(contains) +
                     IntToStr(found.Entry.Count));
}

}  // namespace

void FindLongestWord() {
  const auto selected = SelectLine();
  if (!selected) return;
  WriteReport(LongestWord(selected->Line), selected->N, " - всего слов  "_a,
              "Самое длинное слово № "_a, " содержит символов  "_a);
}

void FindLongestSentence() {
  const auto selected = SelectLine();
  if (!selected) return;
  WriteReport(LongestSentence(selected->Line), selected->N, " - всего предложений  "_a,
              "Самое длинное предложение № "_a, " содержит слов  "_a);
}

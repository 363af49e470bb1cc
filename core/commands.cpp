#include "commands.h"

#include "sysutils.h"

AnsiString LineCountMessage(std::int64_t K) {
  return AnsiString("Файл содержит только "_a) + IntToStr(K) + AnsiString(" строк. "_a);
}

const TReport kLongestWord{LongestWord, " - всего слов  "_a, "Самое длинное слово № "_a,
                           " содержит символов  "_a};
const TReport kLongestSentence{LongestSentence, " - всего предложений  "_a,
                               "Самое длинное предложение № "_a, " содержит слов  "_a};

std::array<AnsiString, 4> ReportLines(const TReport& report, std::int64_t N,
                                      const TLongest& found) {
  return {found.Entry.Text, "",
          AnsiString("в строке № "_a) + IntToStr(N) + AnsiString(report.total) + IntToStr(found.n),
          AnsiString(report.longest) + IntToStr(found.k) + AnsiString(report.contains) +
              IntToStr(found.Entry.Count)};
}

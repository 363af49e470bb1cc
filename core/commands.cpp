#include "commands.h"

#include <utility>

#include "sysutils.h"

TLineChoice ChooseLine(std::string_view field, std::int64_t K) {
  const std::int32_t N = StrToInt(field.empty() ? kEmptyLineNumber : field);
  if (N >= 1 && N <= K) return {N, {}};
  return {N, AnsiString("Файл содержит только "_a) + IntToStr(K) + AnsiString(" строк. "_a)};
}

const TReport kLongestWord{LongestWord, " - всего слов  "_a, "Самое длинное слово № "_a,
                           " содержит символов  "_a};
const TReport kLongestSentence{LongestSentence, " - всего предложений  "_a,
                               "Самое длинное предложение № "_a, " содержит слов  "_a};

std::array<AnsiString, 4> ReportLines(const TReport& report, std::int64_t N, TLongest found) {
  std::array<AnsiString, 4> lines{std::move(found.Entry.Text), ""};
  // Each line in one piece of memory: a report on every line of a file makes many.
  lines[2].reserve(64);
  lines[2].append("в строке № "_a).append(IntToStr(N)).append(report.total);
  lines[2].append(IntToStr(found.n));
  lines[3].reserve(64);
  lines[3].append(report.longest).append(IntToStr(found.k)).append(report.contains);
  lines[3].append(IntToStr(found.Entry.Count));
  return lines;
}

#include "report_lines.h"

#include <utility>

#include "sysutils.h"

const TReport kLongestWord{LongestWord, PlaceLongestWord, " - всего слов  "_a,
                           "Самое длинное слово № "_a, " содержит символов  "_a};
const TReport kLongestSentence{LongestSentence, PlaceLongestSentence, " - всего предложений  "_a,
                               "Самое длинное предложение № "_a, " содержит слов  "_a};

std::array<AnsiString, 2> ReportCounts(const TReport& report, std::int64_t N,
                                       const TLongestPlace& found) {
  std::array<AnsiString, 2> lines;
  // Each line in one piece of memory: a report on every line of a file makes many.
  lines[0].reserve(64);
  lines[0].append("в строке № "_a).append(IntToStr(N)).append(report.total);
  lines[0].append(IntToStr(found.n));
  lines[1].reserve(64);
  lines[1].append(report.longest).append(IntToStr(found.k)).append(report.contains);
  lines[1].append(IntToStr(found.Count));
  return lines;
}

std::array<AnsiString, 4> ReportLines(const TReport& report, std::int64_t N, TLongest found) {
  auto counts = ReportCounts(report, N, {found.n, found.k, 0, 0, found.Entry.Count});
  return {std::move(found.Entry.Text), "", std::move(counts[0]), std::move(counts[1])};
}

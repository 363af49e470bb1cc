// The four lines of the two reports on one line, apart from any window: the window's report
// panel and slovomer-report both write them from here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ansi_string.h"
#include "line_analysis.h"

// A report on one line: the scan that chooses its entry, and the texts around its numbers.
struct TReport {
  TLongest (*Find)(std::string_view line);
  TLongestPlace (*Place)(std::string_view line);  // the same scan, with the entry left in place
  std::string_view total;     // after the line number, before the count of entries
  std::string_view longest;   // before the chosen entry's number
  std::string_view contains;  // between that number and the entry's size
};
extern const TReport kLongestWord;
extern const TReport kLongestSentence;

// The report's four lines on line N, whose entries `found` tells: the chosen entry's text, an
// empty line, the count of entries, and the chosen entry's number and size.
// The chosen entry's text moves into the first line, so a long one is not held twice.
std::array<AnsiString, 4> ReportLines(const TReport& report, std::int64_t N, TLongest found);
// The last two of those lines, for entries that `found` tells.
std::array<AnsiString, 2> ReportCounts(const TReport& report, std::int64_t N,
                                       const TLongestPlace& found);

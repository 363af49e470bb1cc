// What the commands on one line compute and say, apart from any window: the rule for the line
// number with its line-count message, and the four lines of the two reports.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ansi_string.h"
#include "line_analysis.h"

// The line number that an empty text stands for.
inline constexpr std::string_view kEmptyLineNumber = "1";

// Whether N names one of the K lines of a file.
constexpr bool IsLineOf(std::int64_t N, std::int64_t K) { return N >= 1 && N <= K; }

// What the user is told when a line number names no line of a file of K lines.
AnsiString LineCountMessage(std::int64_t K);

// A report on one line: the scan that chooses its entry, and the texts around its numbers.
struct TReport {
  TLongest (*Find)(std::string_view line);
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

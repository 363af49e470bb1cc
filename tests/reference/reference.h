// The program's text rules written plainly, a byte at a time, the way a reader checks them
// against the behaviour: the line split, the word class and the two reports. The tests and the
// fuzz targets compare the program's fast scans with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "line_analysis.h"

namespace reference {

// The lines of a text, with a position p on it. Stop at a NUL or at the end. Otherwise the
// characters from p up to the first CR, LF or NUL are the next line; step over a CR, then over an
// LF, and go on.
inline std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t p = 0;
  while (p < text.size() && text[p] != '\0') {
    std::size_t q = p;
    while (q < text.size() && text[q] != '\r' && text[q] != '\n' && text[q] != '\0') ++q;
    lines.push_back(text.substr(p, q - p));
    p = q;
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
  return lines;
}

// The word characters, range by range.
struct TByteRange {
  unsigned char from, to;
};
inline constexpr TByteRange kWordRanges[] = {
    {0x2D, 0x2D},  // hyphen-minus
    {0x30, 0x39},  // 0 to 9
    {0x41, 0x5A},  // A to Z
    {0x61, 0x7A},  // a to z
    {0xA8, 0xA8},  // Ё
    {0xB8, 0xB8},  // ё
    {0xC0, 0xDF},  // А to Я
    {0xE0, 0xFF},  // а to я
};

inline bool IsWordChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  for (const TByteRange& r : kWordRanges)
    if (r.from <= b && b <= r.to) return true;
  return false;
}

// The last steps that both reports share: choose the first entry with the greatest Count, and
// report it with the number of entries.
inline TLongest Report(const std::vector<w>& table) {
  std::size_t k = 1;
  for (std::size_t j = 2; j <= table.size(); ++j)
    if (table[j - 1].Count > table[k - 1].Count) k = j;

  TLongest report;
  report.n = static_cast<std::int64_t>(table.size());
  report.k = static_cast<std::int64_t>(k);
  if (!table.empty()) report.Entry = table[k - 1];
  return report;
}

// Skip the non-word characters at the start; then, while the line goes on, open the next entry,
// collect the word into it and skip the gap after it. The longest entry wins, the first of
// equals. The table grows with the line, as the program's count of words does past 1000.
inline TLongest LongestWord(std::string_view S) {
  const std::size_t L = S.size();
  const auto at = [&](std::size_t i) { return S[i - 1]; };  // positions count from 1
  std::vector<w> table;
  std::size_t i = 1;
  while (i <= L && !IsWordChar(at(i))) ++i;
  while (i <= L) {
    w& entry = table.emplace_back();
    while (i <= L && IsWordChar(at(i))) {
      entry.Text += at(i);
      ++entry.Count;
      ++i;
    }
    while (i <= L && !IsWordChar(at(i))) ++i;
  }
  return Report(table);
}

// Cut the line into sentences, count the words of each, trim them, choose the one with the most
// words.
inline TLongest LongestSentence(std::string_view S) {
  const std::size_t L = S.size();
  const auto at = [&](std::size_t i) { return S[i - 1]; };  // positions count from 1

  // Cut: from the position on, up to and including the first full stop, or to the line's end.
  // The table grows with the line, as the program's count of sentences does past 1000.
  std::vector<w> table;
  std::size_t position = 1;
  while (position <= L) {
    w& entry = table.emplace_back();
    while (position <= L) {
      const char c = at(position++);
      entry.Text += c;
      if (c == '.') break;
    }
  }
  // Count the words of each sentence, before trimming: the word characters that begin a run.
  for (w& entry : table)
    for (std::size_t j = 0; j < entry.Text.size(); ++j)
      if (IsWordChar(entry.Text[j]) && (j == 0 || !IsWordChar(entry.Text[j - 1]))) ++entry.Count;
  // Trim: blanks only, and only at the front.
  for (w& entry : table)
    while (!entry.Text.empty() && entry.Text[0] == ' ') entry.Text.erase(0, 1);
  // Choose: the most words, the first of equals.
  return Report(table);
}

}  // namespace reference

#include "analysis/line_analysis.h"

#include <array>
#include <cstring>
#include <limits>

namespace {

constexpr std::array<bool, 256> kWordChars = [] {
  std::array<bool, 256> table{};
  const auto mark = [&](int from, int to) {
    for (int c = from; c <= to; ++c) table[c] = true;
  };
  mark(0x2D, 0x2D);  // hyphen-minus
  mark(0x30, 0x39);  // 0 to 9
  mark(0x41, 0x5A);  // A to Z
  mark(0x61, 0x7A);  // a to z
  mark(0xA8, 0xA8);  // Ё
  mark(0xB8, 0xB8);  // ё
  mark(0xC0, 0xFF);  // А to я
  return table;
}();

std::int32_t Clamped(std::size_t count) {
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(count < kMax ? count : kMax);
}

}  // namespace

bool IsWordChar(char c) { return kWordChars[static_cast<unsigned char>(c)]; }

TLongest LongestWord(std::string_view line) {
  TLongest result;
  std::size_t bestStart = 0, bestLength = 0;
  const std::size_t size = line.size();
  std::size_t i = 0;
  while (i < size && !IsWordChar(line[i])) ++i;
  while (i < size) {
    ++result.n;
    const std::size_t start = i;
    while (i < size && IsWordChar(line[i])) ++i;
    if (i - start > bestLength) {  // the first of equal lengths stays
      result.k = result.n;
      bestStart = start;
      bestLength = i - start;
    }
    while (i < size && !IsWordChar(line[i])) ++i;
  }
  result.Entry.Text.assign(line.substr(bestStart, bestLength));
  result.Entry.Count = Clamped(bestLength);
  return result;
}

TLongest LongestSentence(std::string_view line) {
  TLongest result;
  std::size_t bestStart = 0, bestEnd = 0, bestWords = 0;
  const std::size_t size = line.size();
  for (std::size_t start = 0; start < size;) {
    const void* stop = std::memchr(line.data() + start, '.', size - start);
    const std::size_t end =
        stop ? static_cast<std::size_t>(static_cast<const char*>(stop) - line.data()) + 1 : size;
    std::size_t words = 0;
    for (std::size_t p = start; p < end; ++p)
      if (IsWordChar(line[p]) && (p == start || !IsWordChar(line[p - 1]))) ++words;
    ++result.n;
    if (result.n == 1 || words > bestWords) {
      result.k = result.n;
      bestStart = start;
      bestEnd = end;
      bestWords = words;
    }
    start = end;
  }
  while (bestStart < bestEnd && line[bestStart] == ' ') ++bestStart;
  result.Entry.Text.assign(line.substr(bestStart, bestEnd - bestStart));
  result.Entry.Count = Clamped(bestWords);
  return result;
}

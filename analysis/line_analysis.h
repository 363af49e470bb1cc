// Words and sentences of one line of Windows-1251 text: pure functions, no window.
#pragma once

#include <cstdint>
#include <string_view>

#include "ansi_string.h"

// True for the 129 bytes that make up words: "-", digits, Latin and Cyrillic letters, Ё and ё.
bool IsWordChar(char c);

// One entry of a report's table: a word with its length, or a sentence with its word count.
struct w {
  std::int32_t Count = 0;
  AnsiString Text;
};

// What a report needs of its table: the number n of entries, the number k of the chosen one
// (1 when there are none) and that entry.
struct TLongest {
  std::int64_t n = 0;
  std::int64_t k = 1;
  w Entry;
};

// The same, with the chosen entry as a place in the line rather than a copy of it: for a caller
// that writes a long entry out without holding it twice.
struct TLongestPlace {
  std::int64_t n = 0;
  std::int64_t k = 1;
  std::size_t start = 0, size = 0;  // the entry's text: line.substr(start, size)
  std::int32_t Count = 0;
};

// The first of the longest words of the line; Count is its length.
TLongest LongestWord(std::string_view line);
TLongestPlace PlaceLongestWord(std::string_view line);

// The first of the sentences with the most words, cut at full stops; Count is its number of
// words, Text the sentence without its leading blanks.
TLongest LongestSentence(std::string_view line);
TLongestPlace PlaceLongestSentence(std::string_view line);

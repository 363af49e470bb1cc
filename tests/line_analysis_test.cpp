// The word class and the two reports on one line. Texts are written in UTF-8 here and turned
// into Windows-1251 by the _a literal, so lengths count Windows-1251 bytes as the program does.

#include "line_analysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.h"
#include "reference.h"
#include "scan_paths.h"

namespace {

// What the report panel shows of a report: its first line and the three numbers of lines 3 and 4.
struct TReport {
  std::int64_t n = 0;
  std::int64_t k = 1;
  std::int32_t count = 0;
  std::string text;
  TReport() = default;
  TReport(std::int64_t n, std::int64_t k, std::int32_t count, std::string_view text)
      : n(n), k(k), count(count), text(text) {}
  friend bool operator==(const TReport&, const TReport&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TReport& r) {
    return out << "{n " << r.n << ", k " << r.k << ", count " << r.count << ", text \""
               << cp1251::ToUtf8(r.text) << "\" (" << r.text.size() << " bytes)}";
  }
};

TReport Shown(const TLongest& found) {
  return {found.n, found.k, found.Entry.Count, found.Entry.Text};
}

std::string BetweenLetters(char c) { return std::string("жж"_a) + c + std::string("щщщ"_a); }

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(IsWordCharTest, RangeEndsAreWordCharactersAndTheirNeighboursAreNot) {
  const struct {
    unsigned char byte;
    bool word;
  } cases[] = {
      {0x00, false}, {0x2C, false}, {0x2D, true},  {0x2E, false}, {0x2F, false}, {0x30, true},
      {0x39, true},  {0x3A, false}, {0x40, false}, {0x41, true},  {0x5A, true},  {0x5B, false},
      {0x5F, false}, {0x60, false}, {0x61, true},  {0x7A, true},  {0x7B, false}, {0xA7, false},
      {0xA8, true},  {0xA9, false}, {0xB7, false}, {0xB8, true},  {0xB9, false}, {0xBF, false},
      {0xC0, true},  {0xDF, true},  {0xE0, true},  {0xFF, true},  {0x20, false}, {0x09, false},
      {0xA0, false}, {0x96, false}, {0x97, false}, {0xAD, false}, {0xB3, false}, {0x7F, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsWordChar(static_cast<char>(c.byte)), c.word) << "byte 0x" << std::hex << +c.byte;
}

TEST(IsWordCharTest, EveryByteFollowsTheEightRanges) {
  int words = 0;
  for (int b = 0; b < 256; ++b) {
    const bool word = IsWordChar(static_cast<char>(b));
    EXPECT_EQ(word, reference::IsWordChar(static_cast<char>(b))) << "byte 0x" << std::hex << b;
    words += word;
  }
  EXPECT_EQ(words, 129);
}

// Each byte value, filling more than two blocks of the scans, is one word or none, and a full
// stop is the only byte that ends a sentence.
TEST(LineAnalysisTest, ScansClassifyEveryByteLikeIsWordChar) {
  OnEveryScanPath([&] {
    constexpr std::size_t kLength = 150;
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
      const char c = static_cast<char>(b);
      const std::string line(kLength, c);
      const bool word = reference::IsWordChar(static_cast<char>(b));
      const std::int32_t length = word ? kLength : 0;
      EXPECT_EQ(Shown(LongestWord(line)), (TReport{word, 1, length, word ? line : ""}));
      const TReport sentence = c == '.'   ? TReport{kLength, 1, 0, "."}
                               : c == ' ' ? TReport{1, 1, 0, ""}
                                          : TReport{1, 1, word, line};
      EXPECT_EQ(Shown(LongestSentence(line)), sentence);
      // Between two letters the byte either joins them into one word or parts them.
      EXPECT_EQ(LongestWord(BetweenLetters(c)).n, word ? 1 : 2);
    }
  });
}

struct TReportCase {
  const char* name;
  std::string_view line;
  TReport expected;
};

void ExpectReports(TLongest (*report)(std::string_view), std::initializer_list<TReportCase> cases) {
  for (const TReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shown(report(c.line)), c.expected);
  }
}

TEST(LongestWordTest, ReportsTheFirstLongestWord) {
  ExpectReports(
      LongestWord,
      {
          {"empty line", ""_a, {0, 1, 0, ""}},
          {"non-word characters only", "  , . ; ! ? — – \t \u00A0 _ [ ]"_a, {0, 1, 0, ""}},
          {"blanks before the word", "  кот"_a, {1, 1, 3, "кот"_a}},
          {"blanks after the word", "кот  "_a, {1, 1, 3, "кот"_a}},
          {"one word", "слово"_a, {1, 1, 5, "слово"_a}},
          {"tie goes to the first", "кот и пёс"_a, {3, 1, 3, "кот"_a}},
          {"longest last", "а бб ввв"_a, {3, 3, 3, "ввв"_a}},
          {"hyphenated word", "из-за"_a, {1, 1, 5, "из-за"_a}},
          {"lone hyphen is a word", "a - b"_a, {3, 1, 1, "a"}},
          {"lone hyphen alone", " - "_a, {1, 1, 1, "-"}},
          {"dashes are not words", "a — b – c"_a, {3, 1, 1, "a"}},
          {"digits", "2024 и 3.14"_a, {4, 1, 4, "2024"}},
          {"ё inside a word", "ёлка берёзка"_a, {2, 2, 7, "берёзка"_a}},
          {"Ё begins a word", "ёж Ёлочка"_a, {2, 2, 6, "Ёлочка"_a}},
          {"Ukrainian і parts a word", "б\u0456льш\u0456сть"_a, {3, 2, 3, "льш"_a}},
          {"underscore parts a word", "snake_case"_a, {2, 1, 5, "snake"}},
          {"brackets part words", "x [y] z", {3, 1, 1, "x"}},
          {"brackets are no part of a word", "x [yy] z", {3, 2, 2, "yy"}},
          {"no-break space and tab part words", "кот\u00A0пёс\tмышь"_a, {3, 3, 4, "мышь"_a}},
          {"worked example", "Ёж и кот ушли в лес, из-за ветра."_a, {8, 7, 5, "из-за"_a}},
      });
}

TEST(LongestSentenceTest, ReportsTheFirstSentenceWithTheMostWords) {
  ExpectReports(
      LongestSentence,
      {
          {"empty line", ""_a, {0, 1, 0, ""}},
          {"no full stop", "Мама мыла раму"_a, {1, 1, 3, "Мама мыла раму"_a}},
          {"final full stop", "Мама мыла раму."_a, {1, 1, 3, "Мама мыла раму."_a}},
          {"final full stop and blank", "Мама мыла раму. "_a, {2, 1, 3, "Мама мыла раму."_a}},
          {"three full stops", "..."_a, {3, 1, 0, "."}},
          {"tie goes to the first", "Раз два. Три четыре."_a, {2, 1, 2, "Раз два."_a}},
          {"no blank after the full stop", "Раз два.Три четыре."_a, {2, 1, 2, "Раз два."_a}},
          {"word straight after a full stop counts",
           "Раз.Три четыре."_a,
           {2, 2, 2, "Три четыре."_a}},
          {"only the full stop ends a sentence",
           "Один, два, три! Четыре? Пять."_a,
           {1, 1, 5, "Один, два, три! Четыре? Пять."_a}},
          {"leading blanks trimmed", "  Раз. Два три"_a, {2, 2, 2, "Два три"_a}},
          {"tab kept", "Раз. \tДва три"_a, {2, 2, 2, "\tДва три"_a}},
          {"no-break space kept", "Раз.\u00A0Два три"_a, {2, 2, 2, "\u00A0Два три"_a}},
          {"inner and final blanks kept", "Раз  два  . Три"_a, {2, 1, 2, "Раз  два  ."_a}},
          {"lone hyphen is a word", "Москва - столица."_a, {1, 1, 3, "Москва - столица."_a}},
          {"one-letter sentences", "а.б.в"_a, {3, 1, 1, "а."_a}},
          {"blanks only", "   "_a, {1, 1, 0, ""}},
          {"empty first sentence loses", ". Раз"_a, {2, 2, 1, "Раз"_a}},
          {"middle sentence wins", "Раз. Два три. Четыре пять"_a, {3, 2, 2, "Два три."_a}},
      });
}

// A long word at every offset around the 64-byte blocks of the scans, after a word one byte
// shorter and with words on both sides.
TEST(LongestWordTest, FindsALongWordWholeAtAnyOffset) {
  OnEveryScanPath([&] {
    for (std::size_t offset = 0; offset < 140; ++offset) {
      for (const std::size_t length : {2, 62, 63, 64, 65, 127, 128, 129, 200}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
        const std::string word = Repeat("ж"_a, length);
        const std::string line = Repeat("ш"_a, length - 1) + Repeat(" "_a, 1 + offset % 2) +
                                 Repeat("я "_a, offset / 2) + word + std::string(", б"_a);
        const auto before = static_cast<std::int64_t>(offset / 2 + 1);
        EXPECT_EQ(Shown(LongestWord(line)),
                  (TReport{before + 2, before + 1, static_cast<std::int32_t>(length), word}));
      }
    }
  });
}

// n counts every word or sentence, however many, and the winner may stand far past the first
// thousand.
TEST(LineAnalysisTest, LongLinesAreReportedWhole) {
  const struct {
    std::size_t entries;
    std::size_t winner;  // the number of the one longer entry
  } cases[] = {{1000, 1000}, {1001, 1001}, {1001, 1}, {1000000, 999999}, {1000000, 1000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, winner " << c.winner);
    const auto line = [&](std::string_view ordinary, std::string_view longer) {
      std::string out = Repeat(ordinary, c.winner - 1) + std::string(longer) +
                        Repeat(ordinary, c.entries - c.winner);
      out.pop_back();  // no blank after the last entry
      return out;
    };
    EXPECT_EQ(Shown(LongestWord(line("кот "_a, "самолёт "_a))),
              (TReport{static_cast<std::int64_t>(c.entries), static_cast<std::int64_t>(c.winner), 7,
                       "самолёт"_a}));
    EXPECT_EQ(Shown(LongestSentence(line("Кот спит. "_a, "Кот спит на окне. "_a))),
              (TReport{static_cast<std::int64_t>(c.entries), static_cast<std::int64_t>(c.winner), 4,
                       "Кот спит на окне."_a}));
  }
}

// Random lines, heavy in the bytes that matter, against the plain references, on every scan path.
TEST(LineAnalysisTest, ScansAgreeWithTheTableAlgorithmsOnRandomLines) {
  std::mt19937 random(20240607);
  const std::string_view kBiased = " ....\t\u00A0\u2013-"_a;
  const auto randomByte = [&](double wordShare) {
    if (std::uniform_real_distribution<>(0, 1)(random) < wordShare) {
      const reference::TByteRange& r =
          reference::kWordRanges[std::uniform_int_distribution<>(0, 7)(random)];
      return static_cast<char>(std::uniform_int_distribution<>(r.from, r.to)(random));
    }
    if (std::uniform_int_distribution<>(0, 3)(random) == 0)
      return static_cast<char>(std::uniform_int_distribution<>(0, 255)(random));
    return kBiased[std::uniform_int_distribution<std::size_t>(0, kBiased.size() - 1)(random)];
  };
  OnEveryScanPath([&] {
    for (int i = 0; i < 20000; ++i) {
      const double wordShare = std::array{0.3, 0.6, 0.85, 0.97, 0.995}[i % 5];
      const std::size_t length =
          std::uniform_int_distribution<std::size_t>(0, i % 50 ? 300 : 3000)(random);
      std::string line;
      for (std::size_t j = 0; j < length; ++j) line += randomByte(wordShare);
      SCOPED_TRACE(testing::Message() << "line " << i << ", " << length << " bytes");
      ASSERT_EQ(Shown(LongestWord(line)), Shown(reference::LongestWord(line)));
      ASSERT_EQ(Shown(LongestSentence(line)), Shown(reference::LongestSentence(line)));
    }
  });
}

}  // namespace

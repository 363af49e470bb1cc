#include "line_analysis.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "bits.h"
#include "scan_path.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Both scans look at the line 64 bytes at a time. A block becomes 64-bit masks, bit i standing for
// byte i: which bytes are word characters, which are full stops. Words are then found with shifts,
// popcount and bit scans instead of byte by byte, and nothing is stored per word or per sentence:
// only the position of the best one so far, which is copied once at the end.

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

constexpr std::size_t kBlock = 64;

// The bits below bit i, for i from 0 to 64.
constexpr std::uint64_t Below(int i) {
  return i >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << i) - 1;
}

// The masks of a block a byte at a time.
struct TByteMasks {
  template <bool (*Select)(char)>
  static std::uint64_t Mask(const char* block) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kBlock; ++i) mask |= std::uint64_t{Select(block[i])} << i;
    return mask;
  }
  static bool IsStop(char c) { return c == '.'; }
  static std::uint64_t Words(const char* block) { return Mask<IsWordChar>(block); }
  static std::uint64_t Stops(const char* block) { return Mask<IsStop>(block); }
};

#if defined(__SSE2__)

// The masks of a block 16 bytes at a time.
struct TSse2Masks {
  // 0xFF for each byte from `from` to from + count - 1 (unsigned). Moving the range down to -128
  // turns it into one signed comparison, which is all SSE2 has.
  static __m128i InRange(__m128i x, unsigned char from, int count) {
    const __m128i moved = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - from)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + count)));
  }

  // The ranges of kWordChars.
  static __m128i WordBytes(__m128i x) {
    // Setting bit 0x20 folds A to Z onto a to z; setting 0x10 folds Ё (0xA8) onto ё (0xB8).
    const __m128i latin = InRange(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 26);
    const __m128i yo = _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x10)),
                                      _mm_set1_epi8(static_cast<char>(0xB8)));
    const __m128i digits = InRange(x, '0', 10);
    const __m128i hyphen = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
    const __m128i cyrillic = InRange(x, 0xC0, 64);
    return _mm_or_si128(_mm_or_si128(latin, yo),
                        _mm_or_si128(_mm_or_si128(digits, hyphen), cyrillic));
  }

  static __m128i StopBytes(__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8('.')); }

  template <__m128i (*Select)(__m128i)>
  static std::uint64_t Mask(const char* block) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
      mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(Select(x)))} << (16 * i);
    }
    return mask;
  }

  static std::uint64_t Words(const char* block) { return Mask<WordBytes>(block); }
  static std::uint64_t Stops(const char* block) { return Mask<StopBytes>(block); }
};

#endif

// Calls visit(offset, block) for each 64 bytes of the line in order. The last, short block is
// copied into zeros: a NUL is neither a word character nor a full stop, so the padding adds
// nothing to either mask. A template, so that the compiler inlines the visit.
template <class Visit>
void ForEachBlock(std::string_view line, Visit visit) {
  char tail[kBlock];
  for (std::size_t base = 0; base < line.size(); base += kBlock) {
    const char* block = line.data() + base;
    if (line.size() - base < kBlock) {
      std::memset(tail, 0, kBlock);
      std::memcpy(tail, block, line.size() - base);
      block = tail;
    }
    visit(base, block);
  }
}

// Bits where a word begins: a word character after a non-word one. wordBefore tells whether the
// byte before the block is a word character.
std::uint64_t WordStarts(std::uint64_t words, bool wordBefore) {
  return words & ~((words << 1) | std::uint64_t{wordBefore});
}

// True when the mask holds a run of more than `length` consecutive set bits. Each step ANDs the
// mask with itself shifted, doubling the run that a surviving bit stands for.
bool HasRunLongerThan(std::uint64_t mask, std::size_t length) {
  if (length >= kBlock) return false;  // no run of 64 bits is longer
  const int wanted = static_cast<int>(length) + 1;
  for (int have = 1; have < wanted;) {
    const int step = have < wanted - have ? have : wanted - have;
    mask &= mask >> step;
    have += step;
  }
  return mask != 0;
}

std::int32_t Clamped(std::uint64_t count) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(count < kMax ? count : kMax);
}

template <class Masks>
TLongestPlace LongestWordWith(std::string_view line) {
  TLongestPlace result;
  std::size_t bestStart = 0, bestLength = 0;
  // Only a strictly longer word replaces the best, so of equal lengths the first stays.
  const auto consider = [&](std::size_t start, std::size_t length, std::int64_t number) {
    if (length > bestLength) {
      bestStart = start;
      bestLength = length;
      result.k = number;
    }
  };
  // The open word is the one that reaches the end of the blocks seen so far; it is word n.
  bool open = false;
  std::size_t openStart = 0;

  ForEachBlock(line, [&](std::size_t base, const char* block) {
    const std::uint64_t words = Masks::Words(block);
    const std::uint64_t starts = WordStarts(words, open);
    std::uint64_t inner = words;  // the words that begin and end inside this block
    if (open) {
      const int lead = std::countr_one(words);
      if (lead == 64) return;  // the open word goes on through the whole block
      consider(openStart, base + lead - openStart, result.n);
      inner &= ~Below(lead);
      open = false;
    }
    const std::int64_t before = result.n;
    result.n += CountBits(starts);
    if (const int tail = std::countl_one(inner); tail > 0) {
      open = true;
      openStart = base + kBlock - tail;
      inner &= Below(64 - tail);
    }
    // Once the best is long, most blocks hold no longer word and are passed over here.
    if (!HasRunLongerThan(inner, bestLength)) return;
    for (std::uint64_t rest = inner; rest;) {
      const int start = std::countr_zero(rest);
      const int length = std::countr_one(rest >> start);
      consider(base + start, length, before + CountBits(starts & Below(start + 1)));
      rest &= ~Below(start + length);
    }
  });
  if (open) consider(openStart, line.size() - openStart, result.n);

  result.start = bestStart;
  result.size = bestLength;
  result.Count = Clamped(bestLength);
  return result;
}

template <class Masks>
TLongestPlace LongestSentenceWith(std::string_view line) {
  TLongestPlace result;
  std::size_t bestStart = 0, bestEnd = 0;
  std::int64_t bestWords = -1;  // below any sentence, so that the first one is taken
  std::size_t start = 0;        // where the current sentence begins
  std::int64_t words = 0;       // the words of the current sentence so far
  // Ends the current sentence, number n + 1, just before `end`. Only strictly more words replace
  // the best, so of equal counts the first stays.
  const auto close = [&](std::size_t end) {
    ++result.n;
    if (words > bestWords) {
      result.k = result.n;
      bestStart = start;
      bestEnd = end;
      bestWords = words;
    }
    start = end;
    words = 0;
  };
  bool wordBefore = false;

  ForEachBlock(line, [&](std::size_t base, const char* block) {
    const std::uint64_t wordBits = Masks::Words(block);
    std::uint64_t starts = WordStarts(wordBits, wordBefore);
    wordBefore = wordBits >> 63;
    // A full stop is no word character, so each word lies wholly on one side of it.
    for (std::uint64_t stops = Masks::Stops(block); stops; stops &= stops - 1) {
      const int stop = std::countr_zero(stops);
      words += CountBits(starts & Below(stop));
      starts &= ~Below(stop);
      close(base + stop + 1);
    }
    words += CountBits(starts);
  });
  if (start < line.size()) close(line.size());  // the text after the last full stop

  // Only blanks are trimmed, and only at the front.
  while (bestStart < bestEnd && line[bestStart] == ' ') ++bestStart;
  result.start = bestStart;
  result.size = bestEnd - bestStart;
  result.Count = Clamped(bestWords < 0 ? 0 : static_cast<std::uint64_t>(bestWords));
  return result;
}

}  // namespace

bool IsWordChar(char c) { return kWordChars[static_cast<unsigned char>(c)]; }

TLongestPlace PlaceLongestWord(std::string_view line) {
#if defined(__SSE2__)
  if (ScanPath() != TScanPath::Bytes) return LongestWordWith<TSse2Masks>(line);
#endif
  return LongestWordWith<TByteMasks>(line);
}

TLongestPlace PlaceLongestSentence(std::string_view line) {
#if defined(__SSE2__)
  if (ScanPath() != TScanPath::Bytes) return LongestSentenceWith<TSse2Masks>(line);
#endif
  return LongestSentenceWith<TByteMasks>(line);
}

namespace {

TLongest Copied(std::string_view line, const TLongestPlace& place) {
  TLongest result{place.n, place.k, {place.Count, {}}};
  result.Entry.Text.assign(line.substr(place.start, place.size));
  return result;
}

}  // namespace

TLongest LongestWord(std::string_view line) { return Copied(line, PlaceLongestWord(line)); }
TLongest LongestSentence(std::string_view line) { return Copied(line, PlaceLongestSentence(line)); }

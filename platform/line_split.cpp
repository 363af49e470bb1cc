#include "platform/line_split.h"

#include <algorithm>
#include <bit>
#include <new>

#include "platform/bits.h"
#include "platform/sysutils.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SLOVOMER_X86 1
#endif

namespace {

constexpr std::size_t kBlock = 64;

struct TBlockMasks {
  std::uint64_t cr = 0, lf = 0;
  bool nul = false;  // the block holds a NUL
};

// A bit for every CR and for every LF among the 64 bytes at p. Each way of computing them fills
// the same masks, and counts bits with what its instruction set has; the split takes the widest
// that the processor has.
struct TPlainMasks {
  static int Count(std::uint64_t bits) { return CountBits(bits); }
  static TBlockMasks Of(const char* p) {
    TBlockMasks m;
    for (std::size_t i = 0; i < kBlock; ++i) {
      m.cr |= std::uint64_t{p[i] == '\r'} << i;
      m.lf |= std::uint64_t{p[i] == '\n'} << i;
      m.nul |= p[i] == '\0';
    }
    return m;
  }
};

#if defined(__SSE2__)
struct TSse2Masks {
  static int Count(std::uint64_t bits) { return CountBits(bits); }
  static TBlockMasks Of(const char* p) {
    const auto* q = reinterpret_cast<const __m128i*>(p);
    const __m128i v[4] = {_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2),
                          _mm_loadu_si128(q + 3)};
    const auto bits = [&](char c) {
      const __m128i cv = _mm_set1_epi8(c);
      const auto part = [&](int i) {
        return std::uint64_t{
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], cv)))};
      };
      return part(0) | part(1) << 16 | part(2) << 32 | part(3) << 48;
    };
    // A NUL is the least byte there is: one test for the whole block.
    const __m128i least = _mm_min_epu8(_mm_min_epu8(v[0], v[1]), _mm_min_epu8(v[2], v[3]));
    return {bits('\r'), bits('\n'),
            _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0};
  }
};
#endif

#if SLOVOMER_X86
#define SLOVOMER_AVX2 gnu::target("avx2,bmi,popcnt")
struct TAvx2Masks {
  [[SLOVOMER_AVX2]] static int Count(std::uint64_t bits) { return std::popcount(bits); }
  [[SLOVOMER_AVX2]] static TBlockMasks Of(const char* p) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i least = _mm256_min_epu8(lo, hi);
    // (No lambdas here: they would not share the function's instruction set.)
    return {Join(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, cr)),
                 _mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, cr))),
            Join(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, lf)),
                 _mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, lf))),
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0};
  }
  static std::uint64_t Join(int low, int high) {
    return std::uint64_t{static_cast<std::uint32_t>(low)} |
           std::uint64_t{static_cast<std::uint32_t>(high)} << 32;
  }
};
#endif

// Every CR is a break, and so is every LF but the one right after a CR, which belongs to it.
// crBefore: the byte before the block is a CR.
std::uint64_t BreaksOf(const TBlockMasks& m, bool crBefore) {
  return m.cr | (m.lf & ~((m.cr << 1) | std::uint64_t{crBefore}));
}
// The same for one byte, with no byte before `from` to look at.
bool IsBreak(const char* text, std::size_t from, std::size_t pos) {
  return text[pos] == '\r' || (text[pos] == '\n' && (pos == from || text[pos - 1] != '\r'));
}

// Counts the breaks in the whole blocks of text from pos up to limit, looking at no byte before
// `from`. Stops before a block that holds a NUL, which the caller looks at byte by byte, and
// returns where it stopped.
template <class Masks>
[[gnu::always_inline]] inline std::size_t CountBlocks(const char* text, std::size_t from,
                                                      std::size_t pos, std::size_t limit,
                                                      std::size_t& count) {
  std::size_t n = count;
  for (; pos + kBlock <= limit; pos += kBlock) {
    const TBlockMasks m = Masks::Of(text + pos);
    if (m.nul) break;
    n += static_cast<std::size_t>(Masks::Count(BreaksOf(m, pos > from && text[pos - 1] == '\r')));
  }
  count = n;
  return pos;
}

// Writes the places of the breaks in the whole blocks of text from pos up to limit to out[n...],
// where `room` breaks fit, and returns where it stopped. The blocks hold no NUL.
template <class Masks>
[[gnu::always_inline]] inline std::size_t FillBlocks(const char* text, std::size_t pos,
                                                     std::size_t limit, std::size_t* out,
                                                     std::size_t room, std::size_t& written) {
  std::size_t n = written;  // a local: the breaks written could otherwise alias the count
  for (; pos + kBlock <= limit; pos += kBlock) {
    std::uint64_t breaks = BreaksOf(Masks::Of(text + pos), pos > 0 && text[pos - 1] == '\r');
    const auto place = [&] { return pos + static_cast<std::size_t>(std::countr_zero(breaks)); };
    // The first four breaks of a block are written without a branch each; lines are rarely
    // shorter than 16 bytes, so more is rare. That writes one place past the block's last break,
    // which is only done while the place is still this room's and a later break's.
    if (room - n >= 4) {
      const auto take = [&] {
        out[n] = place();
        n += breaks != 0;
        breaks &= breaks - 1;
      };
      take(), take(), take(), take();
    }
    for (; breaks; breaks &= breaks - 1) out[n++] = place();
  }
  written = n;
  return pos;
}

struct TKernels {
  std::size_t (*count)(const char*, std::size_t, std::size_t, std::size_t, std::size_t&);
  std::size_t (*fill)(const char*, std::size_t, std::size_t, std::size_t*, std::size_t,
                      std::size_t&);
};

template <class Masks>
constexpr TKernels KernelsOf() {
  return {
      [](const char* text, std::size_t from, std::size_t pos, std::size_t limit,
         std::size_t& count) { return CountBlocks<Masks>(text, from, pos, limit, count); },
      [](const char* text, std::size_t pos, std::size_t limit, std::size_t* out, std::size_t room,
         std::size_t& written) { return FillBlocks<Masks>(text, pos, limit, out, room, written); }};
}

#if SLOVOMER_X86
// The AVX2 kernels are compiled for that instruction set as a whole, so they cannot be lambdas.
[[SLOVOMER_AVX2]] std::size_t CountAvx2(const char* text, std::size_t from, std::size_t pos,
                                        std::size_t limit, std::size_t& count) {
  return CountBlocks<TAvx2Masks>(text, from, pos, limit, count);
}
[[SLOVOMER_AVX2]] std::size_t FillAvx2(const char* text, std::size_t pos, std::size_t limit,
                                       std::size_t* out, std::size_t room, std::size_t& written) {
  return FillBlocks<TAvx2Masks>(text, pos, limit, out, room, written);
}
#endif

// What every processor that the program is built for has.
#if defined(__SSE2__)
using TNarrowMasks = TSse2Masks;
#else
using TNarrowMasks = TPlainMasks;
#endif

#if SLOVOMER_X86
const TKernels kKernels = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("popcnt")
                              ? TKernels{CountAvx2, FillAvx2}
                              : KernelsOf<TNarrowMasks>();
#else
const TKernels kKernels = KernelsOf<TNarrowMasks>();
#endif

}  // namespace

bool TStretch::Scan(const char* text, std::size_t arrived) {
  if (nul_) return false;
  const std::size_t limit = start_ + arrived;
  seen_ = kKernels.count(text, start_, seen_, limit, breaks_);
  if (seen_ + kBlock <= limit) {  // this block holds the NUL that ends the text
    for (; text[seen_] != '\0'; ++seen_) breaks_ += IsBreak(text, start_, seen_);
    nul_ = true;
  }
  return !nul_;
}

void TStretch::Finish(const char* text, std::size_t arrived) {
  Scan(text, arrived);
  for (const std::size_t limit = start_ + arrived; !nul_ && seen_ < limit; ++seen_) {
    if (text[seen_] == '\0') {  // the last short block
      nul_ = true;
      break;
    }
    breaks_ += IsBreak(text, start_, seen_);
  }
}

TLineIndex::TLineIndex(const char* text, std::size_t size, std::size_t maxLines) {
  TStretch whole(0, size);
  whole.Finish(text, size);
  Plan(text, {&whole, 1}, maxLines);
  Fill(text, 0);
}

std::size_t TLineIndex::Plan(const char* text, std::span<const TStretch> stretches,
                             std::size_t maxLines) {
  std::vector<TPart> parts;
  std::size_t breaks = 0, end = 0;
  for (const TStretch& s : stretches) {
    // The LF of a CR LF that the boundary cuts belongs to the break of the CR.
    const bool joined = s.Start() > 0 && s.End() > s.Start() && text[s.Start()] == '\n' &&
                        text[s.Start() - 1] == '\r';
    parts.push_back({s.Start(), s.End(), breaks, s.Breaks() - joined});
    breaks += parts.back().breaks;
    end = s.End();
    if (!s.Whole()) break;
  }
  // Text after the last break is one more line; a break at the very end starts none.
  const std::size_t count = breaks + (end > 0 && text[end - 1] != '\r' && text[end - 1] != '\n');
  if (count > maxLines) throw EOutOfResources("Unable to insert a line");
  if (breaks > room_) {
    *this = TLineIndex();  // the old room goes first, so that the two are never held at once
    const std::size_t bytes = breaks * sizeof(std::size_t);
    // Only a large room is worth asking the system about.
    if (bytes > (std::size_t{64} << 20) && bytes > AvailableMemory()) throw std::bad_alloc();
    breaks_ = std::make_unique_for_overwrite<std::size_t[]>(breaks);
    room_ = breaks;
  }
  parts_ = std::move(parts);
  used_ = breaks;
  count_ = count;
  end_ = end;
  return parts_.size();
}

void TLineIndex::Fill(const char* text, std::size_t k) {
  const TPart& part = parts_[k];
  std::size_t* out = breaks_.get() + part.first;
  std::size_t n = 0;
  std::size_t pos = kKernels.fill(text, part.start, part.end, out, part.breaks, n);
  for (; pos < part.end; ++pos)
    if (IsBreak(text, 0, pos)) out[n++] = pos;
}

// Where the line after the break at brk starts.
std::size_t TLineIndex::After(const char* text, std::size_t brk) const {
  return brk + (text[brk] == '\r' && brk + 1 < end_ && text[brk + 1] == '\n' ? 2 : 1);
}

std::string_view TLineIndex::Line(const char* text, std::size_t index) const {
  const std::size_t start = index ? After(text, breaks_[index - 1]) : 0;
  const std::size_t end = index < used_ ? breaks_[index] : end_;
  return {text + start, end - start};
}

#include "line_split.h"

#include <algorithm>
#include <bit>
#include <new>

#include "bits.h"
#include "scan_path.h"
#include "sysutils.h"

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

// A bit for every CR and for every LF among the 64 bytes at p. Each way of computing them gives
// the same masks, and counts bits with what its instruction set has; the split takes the scan
// path in use.
struct TByteMasks {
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
      const auto quarter = [&](int i) {
        return std::uint64_t{
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], cv)))};
      };
      return quarter(0) | quarter(1) << 16 | quarter(2) << 32 | quarter(3) << 48;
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
// The same for one byte, reading no byte before `from`.
bool IsBreak(const char* text, std::size_t from, std::size_t pos) {
  return text[pos] == '\r' || (text[pos] == '\n' && (pos == from || text[pos - 1] != '\r'));
}

// Counts the breaks in the full blocks of text from pos up to limit, reading no byte before
// `from`. Stops before a block that holds a NUL, which the caller scans byte by byte, and returns
// where it stopped.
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

// Writes the places of the breaks in the full blocks of text from pos up to limit to out[n...],
// where `capacity` breaks fit, and returns where it stopped. The blocks hold no NUL.
template <class Masks>
[[gnu::always_inline]] inline std::size_t WriteBlocks(const char* text, std::size_t pos,
                                                      std::size_t limit, std::size_t* out,
                                                      std::size_t capacity, std::size_t& written) {
  std::size_t n = written;  // a local: the breaks written could otherwise alias the count
  for (; pos + kBlock <= limit; pos += kBlock) {
    std::uint64_t breaks = BreaksOf(Masks::Of(text + pos), pos > 0 && text[pos - 1] == '\r');
    const auto place = [&] { return pos + static_cast<std::size_t>(std::countr_zero(breaks)); };
    // The first four breaks of a block are written without a branch each; lines are rarely
    // shorter than 16 bytes, so more is rare. That writes one place past the block's last break,
    // which is only done while that place is still within capacity and a later break's.
    if (capacity - n >= 4) {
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
  std::size_t (*write)(const char*, std::size_t, std::size_t, std::size_t*, std::size_t,
                       std::size_t&);
};

template <class Masks>
constexpr TKernels KernelsOf() {
  return {[](const char* text, std::size_t from, std::size_t pos, std::size_t limit,
             std::size_t& count) { return CountBlocks<Masks>(text, from, pos, limit, count); },
          [](const char* text, std::size_t pos, std::size_t limit, std::size_t* out,
             std::size_t capacity, std::size_t& written) {
            return WriteBlocks<Masks>(text, pos, limit, out, capacity, written);
          }};
}

#if SLOVOMER_X86
// The AVX2 kernels are compiled for that instruction set as a whole, so they cannot be lambdas.
[[SLOVOMER_AVX2]] std::size_t CountAvx2(const char* text, std::size_t from, std::size_t pos,
                                        std::size_t limit, std::size_t& count) {
  return CountBlocks<TAvx2Masks>(text, from, pos, limit, count);
}
[[SLOVOMER_AVX2]] std::size_t WriteAvx2(const char* text, std::size_t pos, std::size_t limit,
                                        std::size_t* out, std::size_t capacity,
                                        std::size_t& written) {
  return WriteBlocks<TAvx2Masks>(text, pos, limit, out, capacity, written);
}
#endif

// The kernels of the scan path in use.
const TKernels& Kernels() {
#if defined(__SSE2__)
  static constexpr TKernels kSse2 = KernelsOf<TSse2Masks>();
#endif
  static constexpr TKernels kBytes = KernelsOf<TByteMasks>();
  switch (ScanPath()) {
#if SLOVOMER_X86
    case TScanPath::Avx2: {
      static constexpr TKernels kAvx2{CountAvx2, WriteAvx2};
      return kAvx2;
    }
#endif
#if defined(__SSE2__)
    case TScanPath::Sse2:
      return kSse2;
#endif
    default:
      return kBytes;
  }
}

}  // namespace

bool TChunk::Scan(std::size_t arrived) {
  if (nul_) return false;
  const std::size_t limit = start_ + arrived;
  seen_ = Kernels().count(text_, start_, seen_, limit, breaks_);
  if (seen_ + kBlock <= limit) {  // this block holds the NUL that ends the text
    for (; text_[seen_] != '\0'; ++seen_) breaks_ += IsBreak(text_, start_, seen_);
    nul_ = true;
  }
  return !nul_;
}

void TChunk::Finish(std::size_t arrived) {
  Scan(arrived);
  for (const std::size_t limit = start_ + arrived; !nul_ && seen_ < limit; ++seen_) {
    if (text_[seen_] == '\0') {  // the last short block
      nul_ = true;
      break;
    }
    breaks_ += IsBreak(text_, start_, seen_);
  }
}

TLineIndex::TLineIndex(std::string_view text, std::size_t maxLines) {
  TChunk whole(text.data(), 0, text.size());
  whole.Finish(text.size());
  Join({&whole, 1}, maxLines);
  Reserve();
  Write(0);
}

std::size_t TLineIndex::Join(std::span<const TChunk> chunks, std::size_t maxLines) {
  const char* text = chunks.empty() ? nullptr : chunks.front().Text();
  std::vector<TSegment> segments;
  std::size_t breaks = 0, end = 0;
  for (const TChunk& c : chunks) {
    // The LF of a CR LF that the boundary cuts belongs to the break of the CR.
    const bool joined = c.Start() > 0 && c.End() > c.Start() && text[c.Start()] == '\n' &&
                        text[c.Start() - 1] == '\r';
    segments.push_back({c.Start(), c.End(), breaks, c.Breaks() - joined});
    breaks += segments.back().breaks;
    end = c.End();
    if (!c.Complete()) break;
  }
  // Text after the last break is one more line; a break at the very end starts none.
  const std::size_t count = breaks + (end > 0 && text[end - 1] != '\r' && text[end - 1] != '\n');
  if (count > maxLines) throw EOutOfResources("Unable to insert a line");
  if (breaks > capacity_) {
    // The old memory goes first, so that the two are never held at once.
    breaks_.reset();
    capacity_ = 0;
  }
  text_ = text;
  segments_ = std::move(segments);
  used_ = breaks;
  count_ = count;
  end_ = end;
  return segments_.size();
}

std::size_t TLineIndex::Shortfall() const {
  return used_ > capacity_ ? used_ * sizeof(std::size_t) : 0;
}

void TLineIndex::Reserve(std::size_t memoryLimit) {
  if (used_ <= capacity_) return;
  if (Shortfall() > memoryLimit) throw std::bad_alloc();
  breaks_ = std::make_unique_for_overwrite<std::size_t[]>(used_);
  capacity_ = used_;
}

void TLineIndex::Write(std::size_t k) {
  TSegment& segment = segments_[k];
  std::size_t* out = breaks_.get() + segment.first;
  std::size_t n = 0;
  std::size_t pos = Kernels().write(text_, segment.start, segment.end, out, segment.breaks, n);
  for (; pos < segment.end; ++pos)
    if (IsBreak(text_, 0, pos)) out[n++] = pos;
  segment.crLf = 0;
  for (std::size_t i = 0; i < n; ++i) segment.crLf += After(out[i]) - out[i] - 1;
}

std::size_t TLineIndex::ShownSize() const {
  if (count_ == 0) return 0;
  std::size_t crLf = 0;
  for (const TSegment& segment : segments_) crLf += segment.crLf;
  // Up to where the last line ends, less the second byte of each CR LF before it, and its break.
  const bool endsWithBreak = count_ == used_;
  const std::size_t last = endsWithBreak ? breaks_[used_ - 1] : end_;
  if (endsWithBreak) crLf -= After(breaks_[used_ - 1]) - breaks_[used_ - 1] - 1;
  return last + 1 - crLf;
}

// Where the line after the break at brk starts.
std::size_t TLineIndex::After(std::size_t brk) const {
  return brk + (text_[brk] == '\r' && brk + 1 < end_ && text_[brk + 1] == '\n' ? 2 : 1);
}

std::string_view TLineIndex::Line(std::size_t index) const {
  const std::size_t start = index ? After(breaks_[index - 1]) : 0;
  const std::size_t end = index < used_ ? breaks_[index] : end_;
  return {text_ + start, end - start};
}

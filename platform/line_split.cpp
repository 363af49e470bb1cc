#include "platform/line_split.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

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
// the same masks; the scan takes the widest that the processor has.
struct TPlainMasks {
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

#if SLOVOMER_X86
struct TSse2Masks {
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

struct TAvx2Masks {
  [[gnu::target("avx2,bmi")]] static TBlockMasks Of(const char* p) {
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

// Indexes the whole blocks of text from pos up to limit, writing the place of every break to
// out[used...]; out has room for 64 a block. Stops before a block that holds a NUL, which the
// caller looks at byte by byte, and returns where it stopped.
template <class Masks>
[[gnu::always_inline]] inline std::size_t ScanBlocks(const char* text, std::size_t pos,
                                                     std::size_t limit, std::size_t* out,
                                                     std::size_t& used) {
  std::size_t n = used;  // a local: the breaks written could otherwise alias the count
  for (; pos + kBlock <= limit; pos += kBlock) {
    const TBlockMasks m = Masks::Of(text + pos);
    if (m.nul) break;
    // Every CR is a break, and so is every LF but the one right after a CR.
    const std::uint64_t crBefore = (m.cr << 1) | std::uint64_t{pos > 0 && text[pos - 1] == '\r'};
    std::uint64_t breaks = m.cr | (m.lf & ~crBefore);
    // The first four breaks of a block are written without a branch each; lines are rarely
    // shorter than 16 bytes, so more is rare.
    const auto take = [&] {
      out[n] = pos + static_cast<std::size_t>(std::countr_zero(breaks));
      n += breaks != 0;
      breaks &= breaks - 1;
    };
    take(), take(), take(), take();
    for (; breaks; breaks &= breaks - 1)
      out[n++] = pos + static_cast<std::size_t>(std::countr_zero(breaks));
  }
  used = n;
  return pos;
}

using TScanBlocks = std::size_t (*)(const char*, std::size_t, std::size_t, std::size_t*,
                                    std::size_t&);

#if SLOVOMER_X86
[[gnu::target("avx2,bmi")]] std::size_t ScanBlocksAvx2(const char* text, std::size_t pos,
                                                       std::size_t limit, std::size_t* out,
                                                       std::size_t& used) {
  return ScanBlocks<TAvx2Masks>(text, pos, limit, out, used);
}
std::size_t ScanBlocksSse2(const char* text, std::size_t pos, std::size_t limit, std::size_t* out,
                           std::size_t& used) {
  return ScanBlocks<TSse2Masks>(text, pos, limit, out, used);
}
const TScanBlocks kScanBlocks = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
                                    ? ScanBlocksAvx2
                                    : ScanBlocksSse2;
#else
std::size_t ScanBlocksPlain(const char* text, std::size_t pos, std::size_t limit, std::size_t* out,
                            std::size_t& used) {
  return ScanBlocks<TPlainMasks>(text, pos, limit, out, used);
}
const TScanBlocks kScanBlocks = ScanBlocksPlain;
#endif

// Every CR is a break, and so is every LF but the one right after a CR, which belongs to it.
bool IsBreak(const char* text, std::size_t pos) {
  return text[pos] == '\r' || (text[pos] == '\n' && (pos == 0 || text[pos - 1] != '\r'));
}

}  // namespace

TLineIndex::TLineIndex(const char* text, std::size_t size, std::size_t maxLines) {
  Restart(maxLines);
  Finish(text, size);
}

void TLineIndex::Restart(std::size_t maxLines) {
  used_ = count_ = scanned_ = end_ = 0;
  ended_ = false;
  maxLines_ = maxLines;
}

void TLineIndex::Grow(std::size_t more) {
  const std::size_t size = std::max<std::size_t>(1024, 2 * breaks_.size() + more);
  // Only a large step is worth asking the system about.
  const std::size_t bytes = (size - breaks_.size()) * sizeof(std::size_t);
  if (bytes > (std::size_t{64} << 20) && bytes > AvailableMemory()) throw std::bad_alloc();
  breaks_.resize(size);
}

void TLineIndex::Add(std::size_t pos) {
  Reserve(1);
  breaks_[used_++] = pos;
}

bool TLineIndex::Scan(const char* text, std::size_t available) {
  // A few thousand blocks at a time, with room for a break at every byte of them.
  constexpr std::size_t kBlocksAtOnce = 1024;
  std::size_t pos = scanned_;
  while (!ended_ && pos + kBlock <= available) {
    const std::size_t limit = std::min(available, pos + kBlocksAtOnce * kBlock);
    Reserve(limit - pos);
    const std::size_t stop = kScanBlocks(text, pos, limit, breaks_.data(), used_);
    if (used_ > maxLines_) throw EOutOfResources("Unable to insert a line");
    pos = stop;
    if (pos + kBlock <= limit) {  // this block holds the NUL that ends the text
      for (; text[pos] != '\0'; ++pos)
        if (IsBreak(text, pos)) Add(pos);
      end_ = pos;
      ended_ = true;
    }
  }
  scanned_ = pos;  // the rest of a block waits for the next piece
  return !ended_;
}

void TLineIndex::Finish(const char* text, std::size_t size) {
  Scan(text, size);
  for (std::size_t pos = scanned_; !ended_ && pos < size; ++pos) {  // the last short block
    if (text[pos] == '\0') {
      end_ = pos;
      ended_ = true;
    } else if (IsBreak(text, pos)) {
      Add(pos);
    }
  }
  if (!ended_) end_ = size;
  ended_ = true;
  // Text after the last break is one more line; a break at the very end starts none.
  count_ = used_ + ((used_ ? After(text, breaks_[used_ - 1]) : 0) < end_ ? 1 : 0);
  if (count_ > maxLines_) throw EOutOfResources("Unable to insert a line");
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

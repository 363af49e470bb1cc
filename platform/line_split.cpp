#include "platform/line_split.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/sysutils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kBlock = 64;

struct TBlockMasks {
  std::uint64_t cr = 0, lf = 0, nul = 0;
};

// A bit for every CR, every LF and every NUL among the 64 bytes at p.
TBlockMasks BlockMasks(const char* p) {
  TBlockMasks m;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const auto* q = reinterpret_cast<const __m128i*>(p);
  const __m128i v[4] = {_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2),
                        _mm_loadu_si128(q + 3)};
  const auto bits = [&](__m128i c) {
    const auto part = [&](int i) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], c)))};
    };
    return part(0) | part(1) << 16 | part(2) << 32 | part(3) << 48;
  };
  m.cr = bits(cr);
  m.lf = bits(lf);
  m.nul = bits(nul);
#else
  for (std::size_t i = 0; i < kBlock; ++i) {
    m.cr |= std::uint64_t{p[i] == '\r'} << i;
    m.lf |= std::uint64_t{p[i] == '\n'} << i;
    m.nul |= std::uint64_t{p[i] == '\0'} << i;
  }
#endif
  return m;
}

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
  breaks_.resize(std::max<std::size_t>(1024, 2 * breaks_.size() + more));
}

void TLineIndex::Add(std::size_t pos) {
  Reserve(1);
  breaks_[used_++] = pos;
}

bool TLineIndex::Scan(const char* text, std::size_t available) {
  std::size_t pos = scanned_;
  for (; !ended_ && pos + kBlock <= available; pos += kBlock) {
    const TBlockMasks m = BlockMasks(text + pos);
    const std::uint64_t crBefore = (m.cr << 1) | std::uint64_t{pos > 0 && text[pos - 1] == '\r'};
    std::uint64_t breaks = m.cr | (m.lf & ~crBefore);
    if (m.nul) {  // the text ends at the first NUL
      const int at = std::countr_zero(m.nul);
      breaks &= (std::uint64_t{1} << at) - 1;
      end_ = pos + static_cast<std::size_t>(at);
      ended_ = true;
    }
    // The first four breaks of a block are written without a branch each; lines are rarely
    // shorter than 16 bytes, so more is rare. Locals, since the breaks could alias the counts.
    Reserve(kBlock);
    std::size_t* const out = breaks_.data();
    std::size_t used = used_;
    const auto take = [&] {
      out[used] = pos + static_cast<std::size_t>(std::countr_zero(breaks));
      used += breaks != 0;
      breaks &= breaks - 1;
    };
    take(), take(), take(), take();
    for (; breaks; breaks &= breaks - 1)
      out[used++] = pos + static_cast<std::size_t>(std::countr_zero(breaks));
    used_ = used;
    if (used > maxLines_) throw EOutOfResources("Unable to insert a line");
  }
  if (!ended_) scanned_ = pos;  // the rest of a block waits for the next piece
  return !ended_;
}

void TLineIndex::Finish(const char* text, std::size_t size) {
  Scan(text, size);
  for (std::size_t pos = scanned_; !ended_ && pos < size; ++pos) {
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

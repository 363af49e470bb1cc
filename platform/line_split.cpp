#include "platform/line_split.h"

#include <algorithm>
#include <cstring>

#include "platform/sysutils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A bit for every CR or LF among the 64 bytes at p.
std::uint64_t BreakMask(const char* p) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hit)))
            << (16 * i);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    if (p[i] == '\r' || p[i] == '\n') mask |= std::uint64_t{1} << i;
  return mask;
#endif
}

}  // namespace

TLineIndex::TLineIndex(const char* text, std::size_t size, std::size_t max_lines) {
  const void* nul = std::memchr(text, '\0', size);
  end_ = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;

  std::size_t start = 0;  // start of the line being read
  const auto add_line = [&] {
    if (starts_.size() == max_lines) throw EOutOfResources("Unable to insert a line");
    starts_.push_back(start);
  };
  // Ends the line at the break at position pos and returns where the next one starts.
  const auto take_break = [&](std::size_t pos) {
    add_line();
    return text[pos] == '\r' && pos + 1 < end_ && text[pos + 1] == '\n' ? pos + 2 : pos + 1;
  };

  std::size_t block = 0;
  for (; block + 64 <= end_; block += 64) {
    std::uint64_t mask = BreakMask(text + block);
    while (mask) {
      const std::size_t pos = block + static_cast<std::size_t>(__builtin_ctzll(mask));
      mask &= mask - 1;
      if (pos < start) continue;  // the LF of a CR LF already taken
      start = take_break(pos);
    }
  }
  for (std::size_t pos = std::max(block, start); pos < end_; pos = std::max(pos + 1, start))
    if (text[pos] == '\r' || text[pos] == '\n') start = take_break(pos);
  if (start < end_) add_line();
}

std::string_view TLineIndex::Line(const char* text, std::size_t index) const {
  const std::size_t start = starts_[index];
  std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : end_;
  // Step back over the break that ended the line, if it has one.
  if (end > start && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
    --end;
    if (text[end] == '\n' && end > start && text[end - 1] == '\r') --end;
  }
  return {text + start, end - start};
}

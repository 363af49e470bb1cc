#include "cp1251.h"

#include <cstdint>
#include <cstring>

namespace cp1251 {
namespace {

// The byte of each character from U+0080 to U+21FF, where all of the upper half lies; 0 for none.
struct TFromUnicode {
  std::array<unsigned char, 0x2200> bytes{};
  TFromUnicode() {
    for (int i = 0; i < 128; ++i) bytes[kUpperHalf[i]] = static_cast<unsigned char>(0x80 + i);
  }
};

constexpr char32_t kReplacement = 0xFFFD;
// The least character that a lead byte with 0 to 3 continuation bytes may stand for.
constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};

// The character that starts at utf8[i], with i moved past it.
char32_t Decode(std::string_view utf8, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(utf8[i]);
  const int extra = lead < 0xC2 || lead > 0xF4 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t c = extra ? lead & (0x3F >> extra) : lead;
  std::size_t j = i + 1;
  for (; j <= i + extra && j < utf8.size(); ++j) {
    const auto next = static_cast<unsigned char>(utf8[j]);
    if ((next & 0xC0) != 0x80) break;
    c = (c << 6) | (next & 0x3F);
  }
  // Too short, overlong, a surrogate or beyond U+10FFFF: the lead byte alone is replaced.
  const bool wellFormed = (lead < 0x80 || extra) && j == i + 1 + extra && c >= kLeast[extra] &&
                          (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF;
  i = wellFormed ? j : i + 1;
  return wellFormed ? c : kReplacement;
}

}  // namespace

char ByteOf(char32_t c) {
  static const TFromUnicode table;
  if (c < 0x80) return static_cast<char>(c);
  if (c < table.bytes.size() && table.bytes[c]) return static_cast<char>(table.bytes[c]);
  return '?';
}

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out += Decode(utf8, i);
  return out;
}

std::string FromUtf8(std::string_view utf8) {
  std::string out(utf8.size(), '\0');
  out.resize(FromUtf8(utf8, out.data()));
  return out;
}

std::size_t FromUtf8(std::string_view utf8, char* dst) {
  // The letters of U+0400 to U+047F, which Russian text in UTF-8 is made of: two bytes each, a
  // lead of 0xD0 or 0xD1 and one continuation byte.
  static const std::array<char, 128> kCyrillic = [] {
    std::array<char, 128> bytes{};
    for (char32_t c = 0; c < 128; ++c) bytes[c] = ByteOf(0x400 + c);
    return bytes;
  }();
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const char* const start = dst;
  const std::size_t size = utf8.size();
  for (std::size_t i = 0; i < size;) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      // Eight ASCII bytes at once, or one; they stay as they are. The copy goes through a
      // word, so dst may lie on the bytes read.
      if (std::uint64_t word = 0; i + 8 <= size) {
        std::memcpy(&word, utf8.data() + i, 8);
        if ((word & kHighBits) == 0) {
          std::memcpy(dst, &word, 8);
          dst += 8, i += 8;
          continue;
        }
      }
      *dst++ = static_cast<char>(lead);
      ++i;
    } else if ((lead | 1) == 0xD1 && i + 1 < size &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      *dst++ = kCyrillic[(lead & 1) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)];
      i += 2;
    } else {
      *dst++ = ByteOf(Decode(utf8, i));
    }
  }
  return static_cast<std::size_t>(dst - start);
}

void AppendUtf8(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + 3 * text.size());
  char* dst = out.data() + start;
  for (const char c : text) {
    const TUtf8& u = kToUtf8[static_cast<unsigned char>(c)];
    dst[0] = u.bytes[0], dst[1] = u.bytes[1], dst[2] = u.bytes[2];
    dst += u.size;
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  AppendUtf8(out, text);
  return out;
}

}  // namespace cp1251

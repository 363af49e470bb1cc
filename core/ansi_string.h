// The program's strings: bytes of the Windows-1251 code page, a length being a byte count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cp1251.h"

using AnsiString = std::string;

namespace cp1251::detail {

constexpr char LiteralByteOf(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  for (int i = 0; i < 128; ++i)
    if (kUpperHalf[i] == c) return static_cast<char>(0x80 + i);
  throw "character outside Windows-1251";  // fails the compile-time conversion
}

// A UTF-8 literal of the source, turned into Windows-1251 while compiling.
template <std::size_t N>
struct TLiteral {
  char bytes[N]{};
  std::size_t size = 0;
  consteval TLiteral(const char (&utf8)[N]) {
    for (std::size_t i = 0; i + 1 < N;) {
      const auto b = static_cast<unsigned char>(utf8[i]);
      char32_t c = b;
      int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      if (extra) c = b & (0x3F >> extra);
      ++i;
      for (; extra > 0; --extra, ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
      bytes[size++] = LiteralByteOf(c);
    }
  }
};

}  // namespace cp1251::detail

// "Файл"_a is the Windows-1251 text of the UTF-8 literal, made at compile time.
template <cp1251::detail::TLiteral L>
consteval std::string_view operator""_a() {
  return {L.bytes, L.size};
}

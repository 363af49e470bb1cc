// The Windows-1251 code page: the character of every byte, and the byte of every character.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace cp1251 {

// The Unicode characters of the bytes 0x80 to 0xFF; the bytes below 0x80 are ASCII. 0x98 has no
// character in the code page: it maps to the C1 control U+0098, so that it survives a round trip.
// clang-format off
inline constexpr char16_t kUpperHalf[128] = {
    //         +0      +1      +2      +3      +4      +5      +6      +7      +8      +9      +A      +B      +C      +D      +E      +F
    /* 0x80 */ 0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    /* 0x90 */ 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    /* 0xA0 */ 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    /* 0xB0 */ 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    /* 0xC0 */ 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    /* 0xD0 */ 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    /* 0xE0 */ 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    /* 0xF0 */ 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// clang-format on

// The Unicode character of every byte.
inline constexpr std::array<char16_t, 256> kToUnicode = [] {
  std::array<char16_t, 256> table{};
  for (int i = 0; i < 128; ++i) table[i] = static_cast<char16_t>(i);
  for (int i = 0; i < 128; ++i) table[128 + i] = kUpperHalf[i];
  return table;
}();

// The UTF-8 form of every byte's character: one to three bytes.
struct TUtf8 {
  char bytes[3];
  std::uint8_t size;
};
inline constexpr std::array<TUtf8, 256> kToUtf8 = [] {
  std::array<TUtf8, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const char32_t c = kToUnicode[i];
    TUtf8& u = table[i];
    if (c < 0x80) {
      u = {{static_cast<char>(c)}, 1};
    } else if (c < 0x800) {
      u = {{static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))}, 2};
    } else {
      u = {{static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))},
           3};
    }
  }
  return table;
}();

// The byte of a character; "?" for a character that the code page cannot hold.
char ByteOf(char32_t c);

// The characters of a UTF-8 text. A byte that starts no well-formed character is one U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);
// A UTF-8 text in Windows-1251: a character that the code page cannot hold becomes one "?", and
// so does each byte that starts no well-formed character.
std::string FromUtf8(std::string_view utf8);
// The same into dst, which may be utf8.data() itself: the text never grows. Returns its size.
std::size_t FromUtf8(std::string_view utf8, char* dst);

// Windows-1251 text in UTF-8, appended to out.
void AppendUtf8(std::string& out, std::string_view text);
std::string ToUtf8(std::string_view text);

}  // namespace cp1251

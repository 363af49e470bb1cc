/*
 * Converts both ways through tables derived from one list of the upper 128 characters: decoding
 * indexes by byte, encoding by character through a reverse table made on first use.
 */
#include "platform/cp1251.h"

namespace cp1251 {
namespace {

constexpr std::array<char16_t, 256> MakeToUnicode() {
  std::array<char16_t, 256> table{};
  for (int i = 0; i < 128; ++i) table[i] = static_cast<char16_t>(i);
  for (int i = 0; i < 128; ++i) table[128 + i] = detail::kUpper[i];
  return table;
}

// Reverse lookup for the characters above ASCII, built once.
struct FromTable {
  std::array<unsigned char, 0x2200> low{};  // U+0080 .. U+21FF
  FromTable() {
    // Stored bytes run from 0x80 to 0xFF, so a zero entry can only mean that no byte stands for
    // that character.
    for (int i = 0; i < 128; ++i) low[detail::kUpper[i]] = static_cast<unsigned char>(0x80 + i);
  }
  char Lookup(char16_t c) const {
    if (c < 0x80) return static_cast<char>(c);
    if (c < low.size() && low[c]) return static_cast<char>(low[c]);
    return '?';
  }
};

}  // namespace

const std::array<char16_t, 256> kToUnicode = MakeToUnicode();

void AppendUnicode(QString& out, std::string_view text) {
  const auto start = out.size();
  out.resize(start + static_cast<qsizetype>(text.size()));
  // Taken after the resize, which may move the buffer.
  auto* dst = reinterpret_cast<char16_t*>(out.data()) + start;
  // Where char is signed, byte 0xC0 would otherwise index at -64.
  for (const char c : text) *dst++ = kToUnicode[static_cast<unsigned char>(c)];
}

QString ToUnicode(std::string_view text) {
  QString out;
  AppendUnicode(out, text);
  return out;
}

AnsiString FromUnicode(const QString& text) {
  static const FromTable table;
  AnsiString out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A surrogate lies past the table's end, so it gives "?".
    out += table.Lookup(text[i].unicode());
    // A character beyond the 16-bit range is one character: one "?", not two.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
  }
  return out;
}

}  // namespace cp1251

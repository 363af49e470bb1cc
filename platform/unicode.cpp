#include "unicode.h"

namespace cp1251 {

QString ToUnicode(std::string_view text) {
  QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  auto* dst = reinterpret_cast<char16_t*>(out.data());
  for (const char c : text) *dst++ = kToUnicode[static_cast<unsigned char>(c)];
  return out;
}

AnsiString FromUnicode(const QString& text) {
  AnsiString out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    out += ByteOf(text[i].unicode());
    // A character beyond the 16-bit range is one character: one "?", not two.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
  }
  return out;
}

}  // namespace cp1251

// Conversion between the program's Windows-1251 text and the screen's Unicode. It happens only
// here, at the widget boundary.
#pragma once

#include <QString>
#include <array>
#include <string_view>

#include "platform/ansi_string.h"

namespace cp1251 {

// The Unicode character of every byte. 0x98 has no character in the code page; it maps to the
// C1 control U+0098 so that it survives a round trip.
extern const std::array<char16_t, 256> kToUnicode;

QString ToUnicode(std::string_view text);
// Appends the characters of text to out, so that many lines can share one buffer.
void AppendUnicode(QString& out, std::string_view text);
// Characters that the code page cannot hold become "?".
AnsiString FromUnicode(const QString& text);

}  // namespace cp1251

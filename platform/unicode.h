// Conversion between the program's Windows-1251 text and the screen's Unicode. It happens only
// here, at the widget boundary.
#pragma once

#include <QString>
#include <string_view>

#include "ansi_string.h"

namespace cp1251 {

QString ToUnicode(std::string_view text);
// Characters that the code page cannot hold become "?".
AnsiString FromUnicode(const QString& text);

}  // namespace cp1251

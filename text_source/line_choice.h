// The rule for the line-number field, apart from any window: which line a text chooses, and what
// the user is told when it chooses none. The window's SelectLine and slovomer-report both follow
// it from here.
#pragma once

#include <cstdint>
#include <string_view>

#include "ansi_string.h"

// The line number that an empty text stands for.
inline constexpr std::string_view kEmptyLineNumber = "1";

// The line that a text in the line-number field chooses among the K lines of a file.
struct TLineChoice {
  std::int32_t N = 0;  // the chosen line, counted from 1, when it is one of the file's
  AnsiString message;  // empty when it is; else what the user is told: how many lines there are
};
// Reads `field` as the field holds it: empty, it is line 1; else a number as StrToInt reads it,
// which throws EConvertError for a text that is no number.
TLineChoice ChooseLine(std::string_view field, std::int64_t K);

#include "line_choice.h"

#include "sysutils.h"

TLineChoice ChooseLine(std::string_view field, std::int64_t K) {
  const std::int32_t N = StrToInt(field.empty() ? kEmptyLineNumber : field);
  if (N >= 1 && N <= K) return {N, {}};
  return {N, AnsiString("Файл содержит только "_a) + IntToStr(K) + AnsiString(" строк. "_a)};
}

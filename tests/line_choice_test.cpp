// The rule for the line number that the window and slovomer-report share: the field's text, read
// against the file's count of lines, gives the line or the message the user is told.
#include "line_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "cp1251.h"
#include "sysutils.h"

namespace {

TEST(ChooseLineTest, TheFieldsTextGivesTheLineOrTheCountOfLines) {
  struct TCase {
    const char* field;
    std::int64_t K;
    std::int32_t N;            // the line chosen, or 0 when the user is told the count
    const char* message = "";  // in UTF-8
  };
  const TCase cases[] = {
      {"", 3, 1},
      {"1", 3, 1},
      {"3", 3, 3},
      {"007", 10, 7},
      {"$A", 10, 10},  // hexadecimal, as StrToInt reads it
      {" 2", 3, 2},
      {"+2", 3, 2},
      {"4", 3, 0, "Файл содержит только 3 строк. "},
      {"0", 3, 0, "Файл содержит только 3 строк. "},
      {"-1", 3, 0, "Файл содержит только 3 строк. "},
      {"", 0, 0, "Файл содержит только 0 строк. "},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", 5000000000, 0, "Файл содержит только 5000000000 строк. "},
  };
  for (const TCase& c : cases) {
    const TLineChoice choice = ChooseLine(c.field, c.K);
    const std::string message = cp1251::ToUtf8(choice.message);
    if (c.N != 0) {
      EXPECT_EQ(choice.N, c.N) << '"' << c.field << "\" of " << c.K;
    }
    EXPECT_EQ(message, c.message) << '"' << c.field << "\" of " << c.K;
  }
}

TEST(ChooseLineTest, ATextThatIsNoNumberIsAConversionErrorWhateverTheCount) {
  for (const std::int64_t K : {0, 1, 100}) {
    try {
      ChooseLine("1x", K);
      ADD_FAILURE() << "no error for \"1x\" of " << K;
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), "'1x' is not a valid integer value");
    }
  }
}

}  // namespace

// The runtime library's conversions and text rules: numbers, code page, error box text, file
// names and the system's error texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "cp1251.h"
#include "os.h"
#include "sysutils.h"

namespace {

std::optional<int> Converted(std::string_view text) {
  try {
    return StrToInt(text);
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "'" + std::string(text) + "' is not a valid integer value");
    return std::nullopt;
  }
}

TEST(StrToIntTest, TextsThatAreNumbers) {
  const std::pair<const char*, int> cases[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"000", 0},
      {" 7", 7},
      {"   12", 12},
      {"+7", 7},
      {"-7", -7},
      {" -0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"000000000000000000002147483647", 2147483647},
      {"$A", 10},
      {"0x0A", 10},
      {"0X0a", 10},
      {"xff", 255},
      {"Xff", 255},
      {"-$10", -16},
      {" +0x1F", 31},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", -2147483647 - 1},
      {"$FFFFFFFF", -1},
      {"0x000000000001", 1},  // leading zeros are not significant
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Converted(text), value) << text;
}

TEST(StrToIntTest, TextsThatAreNoNumbersNameTheWholeText) {
  const char* cases[] = {
      "",           " ",           "   ",
      "7 ",         "7a",          "a7",
      "2147483648", "-2147483649", "99999999999999999999",
      "+",          "-",           "- 7",
      "+-7",        "$",           "0x",
      "x",          "$1FFFFFFFF",  "$G",
      "0x 1",       "\t7",         "1e3",
      "1.0",        "00x1",        "$-1",
  };
  for (const char* text : cases) EXPECT_EQ(Converted(text), std::nullopt) << '"' << text << '"';
  EXPECT_EQ(Converted(std::string_view("7\0", 2)), std::nullopt);
}

TEST(IntToStrTest, PlainDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(1000000), "1000000");
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
}

TEST(Cp1251Test, UtfEightTextsBecomeWindows1251WithOneQuestionMarkForEachFault) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain.txt", "plain.txt"},
      {"\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 \xE2\x84\x96", "\xF2\xE5\xEA\xF1\xF2 \xB9"},
      {"\xF0\x9F\x98\x80!", "?!"},  // beyond 16 bits: one character
      {"\xE6\x97\xA5", "?"},        // not in the code page
      {"a\xFF\xF5\x80z", "a???z"},  // bytes that start no character
      {"\xF5\x80\x80\x80", "????"},
      {"\xD0", "?"},                      // cut short at the end
      {"\xE2\x84z", "??z"},               // cut short before a letter
      {"\xC0\x80\xE0\x80\x80", "?????"},  // overlong forms
      {"\xED\xA0\x80", "???"},            // a surrogate
      {"\xF4\x90\x80\x80", "????"},       // beyond U+10FFFF
  };
  for (const auto& [utf8, expected] : cases)
    EXPECT_EQ(cp1251::FromUtf8(utf8), expected) << testing::PrintToString(utf8);
}

// The conversion's quick paths (eight ASCII bytes at once, the two bytes of a Cyrillic letter)
// give what the characters one by one give, wherever a sequence starts and ends; and the text may
// be turned into its twin where it lies.
TEST(Cp1251Test, UtfEightTextsBecomeTheBytesOfTheirCharactersOneByOne) {
  std::string text = "\xD0\xD1\xD0\xD1";  // leads cut short, before letters and at the end
  for (int lead = 0; lead < 256; ++lead) {
    for (const int next : {0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xD0}) {
      text += static_cast<char>(lead);
      text += static_cast<char>(next);
      text += "plain text\xD0\xB0";
    }
  }
  std::string oneByOne;
  for (const char32_t c : cp1251::DecodeUtf8(text)) oneByOne += cp1251::ByteOf(c);
  for (std::size_t from = 0; from < 12; ++from) {
    const std::string_view part = std::string_view(text).substr(from);
    std::string expected;
    for (const char32_t c : cp1251::DecodeUtf8(part)) expected += cp1251::ByteOf(c);
    EXPECT_EQ(cp1251::FromUtf8(part), expected) << "from byte " << from;
    std::string inPlace(part);
    inPlace.resize(cp1251::FromUtf8(inPlace, inPlace.data()));
    EXPECT_EQ(inPlace, expected) << "from byte " << from;
  }
  EXPECT_EQ(cp1251::FromUtf8(text), oneByOne);
}

TEST(ErrorBoxTextTest, FullStopAfterALastCharacterAboveTheFullStop) {
  const std::pair<std::string, std::string> cases[] = {
      {"Done.", "Done."},
      {"No such file", "No such file."},
      {"value 7", "value 7."},
      {"Why?", "Why?."},
      {"colon:", "colon:."},
      {"ends in blank ", "ends in blank "},
      {"(paren)", "(paren)"},
      {"dash-", "dash-"},
      {"bang!", "bang!"},
      {"\xFF", "\xFF."},  // a Cyrillic letter
      {"", ""},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown) << message;
}

TEST(ExpandFileNameTest, RelativeNamesAreResolvedAgainstTheCurrentFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(ExpandFileName("test.txt"), cwd + "/test.txt");
  EXPECT_EQ(ExpandFileName("./a/../b.txt"), cwd + "/b.txt");
  EXPECT_EQ(ExpandFileName(" padded "), cwd + "/ padded ");
  EXPECT_EQ(ExpandFileName("/tmp/x.txt"), "/tmp/x.txt");
  EXPECT_EQ(ExpandFileName("."), cwd);
  EXPECT_EQ(ExpandFileName("sub/.."), cwd);
  EXPECT_EQ(ExpandFileName("sub/"), cwd + "/sub/");
  EXPECT_EQ(ExpandFileName("/"), "/");
}

TEST(SysErrorMessageTest, SystemTextWithoutTrailingBlanksOrFullStops) {
  EXPECT_EQ(SysErrorMessage(ENOENT), "No such file or directory");
  EXPECT_EQ(SysErrorMessage(EISDIR), "Is a directory");
}

}  // namespace

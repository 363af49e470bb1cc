// The conversions at the widget boundary: the code page to the screen's Unicode and back, and the
// application's title from its file name.
#include <gtest/gtest.h>

#include <QString>

#include "cp1251.h"
#include "forms.h"
#include "unicode.h"

namespace {

TEST(Cp1251Test, EveryByteSurvivesTheTripToTheScreenAndBack) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(cp1251::FromUnicode(cp1251::ToUnicode(all)), all);
  EXPECT_EQ(cp1251::ToUnicode("\xC0\xFF\xA8\xB8\xB9\x96"), QString::fromUtf8("АяЁё№–"));
  EXPECT_EQ(cp1251::FromUnicode(QString::fromUtf8("Ёж ä 日 😀")), "\xA8\xE6 ? ? ?");
  EXPECT_EQ("Файл №"_a, std::string_view("\xD4\xE0\xE9\xEB \xB9"));
}

TEST(Cp1251Test, EveryByteInUtf8IsTheUtf8OfItsCharacterOnTheScreen) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(cp1251::ToUtf8(all), cp1251::ToUnicode(all).toStdString());
  EXPECT_EQ(cp1251::FromUtf8(cp1251::ToUtf8(all)), all);
}

TEST(ApplicationTitleTest, FileNameBeforeItsFirstDotWithTheRestInLowerCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:/Programs/ABC.EXE", "Abc"},
      {"/usr/bin/slovomer", "slovomer"},
      {"/opt/Slovo.Mer.bin", "Slovo"},
      {"/x/aBC", "abc"},
      {"/x/ЖУК", "Жук"},
  };
  for (const auto& [file, title] : cases)
    EXPECT_EQ(ApplicationTitle(QString::fromUtf8(file)), QString::fromUtf8(title)) << file;
}

}  // namespace

// The operations' work on what they are given, with no main window: a line store and bare panels.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "form_fixture.h"
#include "memo.h"
#include "report_lines.h"
#include "reports.h"
#include "string_list.h"
#include "text_source.h"

namespace {

class OperationsTest : public ::testing::Test {
 protected:
  void SetUp() override { panel_.Lines()->Add("stale"); }
  void TearDown() override { std::filesystem::remove(file_); }

  // The store, read from a file of these bytes.
  const TStringList& Store(const std::string& bytes) {
    std::ofstream(file_, std::ios::binary) << bytes;
    store_.LoadFromFile(file_.string());
    return store_;
  }

  std::filesystem::path file_ = std::filesystem::temp_directory_path() /
                                ("slovomer_operations_" + std::to_string(getpid()) + ".txt");
  TStringList store_;
  TMemo panel_;
};

TEST_F(OperationsTest, TheWholeTextOfAStoreTakesThePlaceOfWhatThePanelHeld) {
  ShowWholeText(Store(Cp("Мама мыла раму\r\n\r\nЁж и кот")), panel_);
  EXPECT_EQ(PanelLines(&panel_), (Lines{Cp("Мама мыла раму"), "", Cp("Ёж и кот")}));
  // An empty file leaves the panel empty.
  ShowWholeText(Store(""), panel_);
  EXPECT_EQ(PanelLines(&panel_), Lines{});
}

TEST_F(OperationsTest, AReportOnAGivenLineTakesThePlaceOfWhatThePanelHeld) {
  const std::string line = Cp("Ёж и кот ушли в лес, из-за ветра. Вот.");
  ShowReport(kLongestWord, 12, line, panel_);
  EXPECT_EQ(PanelLines(&panel_), (Lines{Cp("из-за"), "", Cp("в строке № 12 - всего слов  9"),
                                        Cp("Самое длинное слово № 7 содержит символов  5")}));
  ShowReport(kLongestSentence, 2147483648, line, panel_);
  EXPECT_EQ(PanelLines(&panel_), (Lines{Cp("Ёж и кот ушли в лес, из-за ветра."), "",
                                        Cp("в строке № 2147483648 - всего предложений  2"),
                                        Cp("Самое длинное предложение № 1 содержит слов  8")}));
}

}  // namespace

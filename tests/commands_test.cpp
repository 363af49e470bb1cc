// The three commands on one line, through the window: choosing the line, the two reports, the
// line-count message and the conversion error.
#include "form_fixture.h"

namespace {

class CommandsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // Line 3 is the example of the longest-word report.
    WriteFile("test.txt", Cp("Мама мыла раму\r\n\r\nЁж и кот ушли в лес, из-за ветра.\r\n"
                             "  Раз. Два три\r\n"));
  }
};

TEST_F(CommandsTest, LineInTextShowsTheChosenLine) {
  const std::pair<const char*, Lines> cases[] = {
      {"1", {Cp("Мама мыла раму")}},
      {"004", {Cp("  Раз. Два три")}},  // leading zeros; the last line
      {" +1", {Cp("Мама мыла раму")}},  // pasted forms
      {"$3", {Cp("Ёж и кот ушли в лес, из-за ветра.")}},
      {"2", {""}},  // an empty line: the panel holds one empty line
  };
  for (const auto& [number, lines] : cases) {
    Run(Form1->Button2, number);
    EXPECT_EQ(PanelLines(Form1->Memo2), lines) << number;
    EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, true, false}));
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(CommandsTest, LongestWordReport) {
  Run(Form1->Button3, "3");
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(PanelLines(Form1->Memo3), (Lines{Cp("из-за"), "", Cp("в строке № 3 - всего слов  8"),
                                             Cp("Самое длинное слово № 7 содержит символов  5")}));
  // The report names the accepted number, not the field's text.
  Run(Form1->Button3, "003");
  EXPECT_EQ(PanelLines(Form1->Memo3)[2], Cp("в строке № 3 - всего слов  8"));
}

TEST_F(CommandsTest, LongestSentenceReport) {
  Run(Form1->Button4, "4");
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(PanelLines(Form1->Memo3),
            (Lines{Cp("Два три"), "", Cp("в строке № 4 - всего предложений  2"),
                   Cp("Самое длинное предложение № 2 содержит слов  2")}));
  // An empty line: nothing to report, still four lines.
  Run(Form1->Button4, "2");
  EXPECT_EQ(PanelLines(Form1->Memo3),
            (Lines{"", "", Cp("в строке № 2 - всего предложений  0"),
                   Cp("Самое длинное предложение № 1 содержит слов  0")}));
  // Each report replaces the other in the shared panel.
  Run(Form1->Button3, "1");
  EXPECT_EQ(PanelLines(Form1->Memo3).front(), Cp("Мама"));
}

TEST_F(CommandsTest, AnEmptyFieldCountsAsLineOne) {
  Form1->Memo2->Lines()->Add("stale");
  Click(Form1->Button3);
  EXPECT_EQ(Form1->Edit2->text(), "1");
  EXPECT_EQ(PanelLines(Form1->Memo3).front(), Cp("Мама"));
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{});  // setting "1" emptied the line panel
}

TEST_F(CommandsTest, ANumberOutsideTheFileIsToldAndTheEmptiedFieldTakesTheFocus) {
  for (QPushButton* button : {Form1->Button2, Form1->Button3, Form1->Button4}) {
    for (const char* number : {"0", "000", "5", "-7", "2147483647"}) {
      SCOPED_TRACE(button->text().toStdString() + " " + number);
      boxes_.shown.clear();
      Form1->Memo2->Lines()->Add("old");
      Form1->Memo3->Lines()->Add("old");
      Form1->Button1->setFocus();
      QString fieldWhileShown;
      boxes_.duringMessage = [&] { fieldWhileShown = Form1->Edit2->text(); };
      Run(button, number);

      ExpectLineCount(4);
      EXPECT_EQ(fieldWhileShown, number);
      EXPECT_EQ(Form1->Edit2->text(), "");
      EXPECT_EQ(QApplication::focusWidget(), Form1->Edit2);
      // The command's panel is shown, empty.
      TMemo* panel = button == Form1->Button2 ? Form1->Memo2 : Form1->Memo3;
      EXPECT_TRUE(panel->isVisible());
      EXPECT_EQ(PanelLines(Form1->Memo2), Lines{});
      EXPECT_EQ(PanelLines(Form1->Memo3), Lines{});
    }
  }
}

TEST_F(CommandsTest, AnEmptyFileRejectsEveryNumberEvenTheDefaultOne) {
  WriteFile("test.txt", "");
  Click(Form1->Button2);
  ExpectLineCount(0);
  EXPECT_EQ(Form1->Edit2->text(), "");
  EXPECT_EQ(QApplication::focusWidget(), Form1->Edit2);
  EXPECT_TRUE(Form1->Memo2->isVisible());
}

TEST_F(CommandsTest, ATextThatIsNoNumberGivesTheErrorBoxAndChangesNothing) {
  Run(Form1->Button1, "");
  for (QPushButton* button : {Form1->Button2, Form1->Button3, Form1->Button4}) {
    for (const char* text : {"2147483648", "7 ", "7a", "-", "$"}) {
      SCOPED_TRACE(text);
      boxes_.shown.clear();
      Run(button, text);
      ExpectBox(TShownBox::Error,
                QString("'%1' is not a valid integer value.").arg(QString::fromUtf8(text)));
      EXPECT_EQ(Form1->Edit2->text(), text);
      EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
    }
  }
  EXPECT_EQ(PanelLines(Form1->Memo1).size(), 4u);
}

}  // namespace

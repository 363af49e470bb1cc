// Memory running short, as the user meets it: a text that a panel cannot take gives the
// out-of-memory box before the panel is touched, and the next command works.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTextBlock>
#include <QTextLayout>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "memory.h"
#include "form_fixture.h"

namespace {

namespace fs = std::filesystem;

// Memory made scarce through the platform's seam for as long as it lives.
class TScarceMemory {
 public:
  explicit TScarceMemory(std::size_t bytes) { SetMemoryCeiling(bytes); }
  ~TScarceMemory() { SetMemoryCeiling(static_cast<std::size_t>(-1)); }
  TScarceMemory(const TScarceMemory&) = delete;
  TScarceMemory& operator=(const TScarceMemory&) = delete;
};

// Panels that hold no more than `characters`, as the widget holds no more than 2^31 - 1.
class TShortPanels {
 public:
  explicit TShortPanels(std::size_t characters) : old_(TMemoText::MaxCharacters) {
    TMemoText::MaxCharacters = characters;
  }
  ~TShortPanels() { TMemoText::MaxCharacters = old_; }
  TShortPanels(const TShortPanels&) = delete;
  TShortPanels& operator=(const TShortPanels&) = delete;

 private:
  std::size_t old_;
};

class MemoryLimitsTest : public FormTest {
 protected:
  // Something in every panel from test.txt, the whole text on view.
  void FillEveryPanel() {
    Name("test.txt");
    Run(Form1->Button2, "2");
    Run(Form1->Button3, "1");
    Run(Form1->Button1, "1");
    ExpectNoBox();
  }
  // The button gives the out-of-memory box and the window stays as it was.
  void ExpectOutOfMemory(QPushButton* button) {
    SCOPED_TRACE(button->text().toStdString());
    const TState before = State();
    Click(button);
    ExpectBox(TShownBox::Error, "Out of memory.");
    EXPECT_EQ(State(), before);
  }
};

TEST_F(MemoryLimitsTest, AWholeTextTooLargeForMemoryGivesTheBoxAndLeavesThePanelsAsTheyWere) {
  // 10 MB in 100,000 lines: the store takes it, the whole-text panel would need far more.
  std::string file;
  for (int i = 0; i < 100'000; ++i) file += std::string(98, 'a' + i % 26) + "\r\n";
  WriteFile("test.txt", "one two\r\nthree\r\n");
  {
    const TScarceMemory scarce(40 << 20);
    FillEveryPanel();  // a small text has room
    WriteFile("test.txt", file);
    Form1->Edit2->setText("2");
    ExpectOutOfMemory(Form1->Button1);
    // The other commands have room for one line.
    Click(Form1->Button2);
    ExpectNoBox();
    EXPECT_EQ(PanelLines(Form1->Memo2), Lines{std::string(98, 'b')});
    Click(Form1->Button3);
    ExpectNoBox();
    EXPECT_EQ(PanelLines(Form1->Memo3).front(), std::string(98, 'b'));
  }
  Click(Form1->Button1);
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo1).size(), 100'000u);
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
}

TEST_F(MemoryLimitsTest, ATextLongerThanAPanelHoldsGivesTheBoxInEveryCommand) {
  // A document of 1,000 characters, its end included, holds 998 and a line break.
  const TShortPanels panels(1000);
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  for (const std::size_t length : {999, 5000}) {
    SCOPED_TRACE(length);
    // One word, one sentence, one line: every panel would take it whole.
    WriteFile("test.txt", std::string(length, 'a') + "\r\n");
    Form1->Edit2->setText("1");
    for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4})
      ExpectOutOfMemory(button);
  }
  WriteFile("test.txt", std::string(998, 'a') + "\r\n");
  Click(Form1->Button2);
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{std::string(998, 'a')});
  Click(Form1->Button1);
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo1), Lines{std::string(998, 'a')});
  ExpectTheNextCommandAnswers();
}

TEST_F(MemoryLimitsTest, ALineLongerThanThePanelLaysOutGivesTheBoxWhereThePanelWouldShowIt) {
  // Words and no full stop: the longest word is short, the one sentence is the whole line.
  std::string line;
  while (line.size() <= TMemoText::kLongestLine) line += "ab ";
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  WriteFile("test.txt", line + "\r\n");
  Form1->Edit2->setText("1");
  for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button4})
    ExpectOutOfMemory(button);
  Click(Form1->Button3);
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo3).front(), "ab");
  ExpectTheNextCommandAnswers();
}

// The screen lines of a panel's first line, as the panel has laid them out.
std::vector<std::string> ScreenLines(const QPlainTextEdit* memo) {
  const QTextBlock block = memo->document()->begin();
  const QString text = block.text();
  std::vector<std::string> lines;
  for (int i = 0; i < block.layout()->lineCount(); ++i) {
    const QTextLine line = block.layout()->lineAt(i);
    lines.push_back(text.mid(line.textStart(), line.textLength()).toStdString());
  }
  return lines;
}

TEST_F(MemoryLimitsTest, ALongLineWithoutABlankIsShownAtOnceAndOrdinaryTextWrapsBetweenWords) {
  // Eight million letters: looking for a word boundary from each screen line to the end of the
  // line would keep the widget busy for hours, past the time the test is given.
  const std::string unbroken(8'000'000, 'a');
  WriteFile("test.txt", unbroken + "\r\n");
  Run(Form1->Button2, "1");
  QCoreApplication::processEvents();  // the panel is painted, and so laid out
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{unbroken});
  const auto unbrokenScreen = ScreenLines(Form1->Memo2);
  ASSERT_GT(unbrokenScreen.size(), 1u);
  EXPECT_EQ(unbrokenScreen.front(), std::string(unbrokenScreen.front().size(), 'a'));

  // Words of nine letters: each screen line ends after a blank, whatever its width.
  std::string words;
  for (int i = 0; i < 1000; ++i) words += std::string(9, 'a' + i % 26) + " ";
  WriteFile("test.txt", words + "\r\n");
  Run(Form1->Button1, "1");
  QCoreApplication::processEvents();
  const auto screen = ScreenLines(Form1->Memo1);
  ASSERT_GT(screen.size(), 1u);
  for (std::size_t i = 0; i + 1 < screen.size(); ++i) EXPECT_EQ(screen[i].back(), ' ') << i;
}

bool AddressSanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
  return __has_feature(address_sanitizer);
#else
  return false;
#endif
}

std::size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// The test program runs this test again under an address-space limit of what it has mapped now
// and 768 MB more; the limited one does the work.
TEST_F(MemoryLimitsTest, UnderAnAddressSpaceLimitEveryCommandGivesTheBoxAndTheWindowGoesOn) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  if (limit.rlim_cur == RLIM_INFINITY) {
    if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    child.start("prlimit", {QString("--as=%1").arg(MappedBytes() + (std::size_t{768} << 20)), "--",
                            QCoreApplication::applicationFilePath(),
                            QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(child.waitForFinished(300'000)) << child.errorString().toStdString();
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  // A sparse file larger than the limit, which the store cannot take; and a line of 64 MB, which
  // the store takes and no panel can: one word and one sentence, so both reports take it whole.
  {
    std::ofstream(Path("huge.txt"), std::ios::binary).put('x');
    fs::resize_file(Path("huge.txt"), std::uintmax_t{1} << 31);
    std::ofstream(Path("long.txt"), std::ios::binary) << std::string(64 << 20, 'a') << "\r\n";
  }
  Form1->Edit2->setText("1");
  for (const char* name : {"huge.txt", "long.txt"}) {
    SCOPED_TRACE(name);
    Name(name);
    for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4})
      ExpectOutOfMemory(button);
  }
  ExpectTheNextCommandAnswers();
}

}  // namespace

// Memory running short, as the user meets it: a command, an edit or a clipboard transfer that
// cannot get the memory it needs gives the out-of-memory box, and the next command works.
#include <sys/resource.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "form_fixture.h"
#include "mapped_bytes.h"
#include "memo_fixture.h"
#include "memory.h"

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

class MemoryLimitsTest : public FormTest {
 protected:
  // Something in every panel from test.txt, the whole text on view and painted.
  void FillEveryPanel() {
    Name("test.txt");
    Run(Form1->Button2, "2");
    Run(Form1->Button3, "1");
    Run(Form1->Button1, "1");
    ExpectNoBox();
    EXPECT_FALSE(Form1->grab().isNull());
  }
  // A file of `lines` lines of 1 MiB of "a".
  void WriteMebibyteLines(const std::string& name, int lines, const char* lineBreak) const {
    std::ofstream out(Path(name), std::ios::binary);
    const std::string line(1 << 20, 'a');
    for (int i = 0; i < lines; ++i) out << line << lineBreak;
  }
  // The panel's text and the clipboard's stay as they were after the box.
  void ExpectTheBoxAndNoChange(TMemo* memo, const QString& clipboard) {
    ExpectBox(TShownBox::Error, "Out of memory.");
    EXPECT_EQ(TextOf(memo)->characterCount(), size_);
    EXPECT_EQ(QApplication::clipboard()->text(), clipboard);
  }
  // Puts bytes on the clipboard as another program hands them over: as UTF-8.
  static void CopyInAnotherProgram(const QByteArray& bytes) {
    auto* copied = new QMimeData;
    copied->setData("text/plain", bytes);
    QApplication::clipboard()->setMimeData(copied);
  }
  int size_ = 0;  // of the panel's text, which the box leaves as it was
  void ShowTheWholeTextTwiceAndLeaveLittle();

  // The button gives the out-of-memory box and the window stays as it was.
  void ExpectOutOfMemory(QPushButton* button) {
    SCOPED_TRACE(button->text().toStdString());
    const TState before = State();
    Click(button);
    ExpectBox(TShownBox::Error, "Out of memory.");
    EXPECT_EQ(State(), before);
  }
};

TEST_F(MemoryLimitsTest, AFileTooLargeForTheMemoryLeftGivesTheBoxAndLeavesThePanelsAsTheyWere) {
  // 10 MB in 100,000 lines, with 4 MB left to take.
  std::string file;
  for (int i = 0; i < 100'000; ++i)
    file += std::string(98, static_cast<char>('a' + i % 26)) + "\r\n";
  WriteFile("test.txt", "one two\r\nthree\r\n");
  {
    const TScarceMemory scarce(4 << 20);
    FillEveryPanel();  // a small file has room
    WriteFile("test.txt", file);
    Form1->Edit2->setText("2");
    for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4})
      ExpectOutOfMemory(button);
    ExpectTheNextCommandAnswers();
  }
  Name("test.txt");
  Click(Form1->Button1);
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo1).size(), 100'000u);
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
}

// Copy and cut take a copy of the selection, paste a copy of the clipboard, an edit the place for
// what it adds: each asks for the memory first, and when it is not there gives the box, with the
// panel and the clipboard as they were. What fits goes on working.
TEST_F(MemoryLimitsTest, ACopyACutAPasteAndAnEditThatDoNotFitGiveTheBoxAndThePanelGoesOn) {
  // 72 MiB, more than the program takes without asking.
  WriteMebibyteLines("large.txt", 72, "\r\n");
  Name("large.txt");
  Click(Form1->Button1);
  ExpectNoBox();
  TMemo* memo = Form1->Memo1;
  memo->setFocus();
  size_ = TextOf(memo)->characterCount();
  ASSERT_EQ(size_, 72 * ((1 << 20) + 1));
  QApplication::clipboard()->setText("before");
  const TScarceMemory scarce(16 << 20);

  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  const auto cutFromTheMenu = [memo] {
    QMenu* menu = memo->createStandardContextMenu();
    for (QAction* action : menu->actions())
      if (action->text().remove('&').startsWith(QString::fromUtf8("Вырезать"))) action->trigger();
    delete menu;
  };
  const std::pair<const char*, std::function<void()>> copies[] = {
      {"Ctrl+C", [memo] { QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier); }},
      {"Ctrl+X", [memo] { QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier); }},
      {"Shift+Delete", [memo] { QTest::keyClick(memo, Qt::Key_Delete, Qt::ShiftModifier); }},
      {"the menu's Cut", cutFromTheMenu},
  };
  for (const auto& [name, copy] : copies) {
    SCOPED_TRACE(name);
    copy();
    ExpectTheBoxAndNoChange(memo, "before");
  }

  // 40 MB from another program, whose characters take 80 MB; and 40 M characters that a screen
  // reader puts in.
  const QByteArray pasted(40 << 20, 'b');
  CopyInAnotherProgram(pasted);
  QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  ExpectTheBoxAndNoChange(memo, QString::fromLatin1(pasted));
  QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(
      0, QString(40 << 20, u'c'));
  ExpectTheBoxAndNoChange(memo, QString::fromLatin1(pasted));

  // A word is copied and pasted as ever.
  QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 3; ++i) QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  ExpectNoBox();
  EXPECT_EQ(QApplication::clipboard()->text(), "aaa");
  EXPECT_EQ(TextOf(memo)->characterCount(), size_ + 3);
  ExpectTheNextCommandAnswers();
}

// A copy is one block of UTF-8 on the clipboard: every program that pastes it is handed that
// block, not a copy of it, and a request for its characters that do not fit gets nothing.
TEST_F(MemoryLimitsTest, TheClipboardHandsACopyOverWithoutASecondCopy) {
  WriteMebibyteLines("large.txt", 72, "\n");
  Name("large.txt");
  Click(Form1->Button1);
  TMemo* memo = Form1->Memo1;
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  ExpectNoBox();
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(copied->hasText());
  const QByteArray served = copied->data("text/plain"), again = copied->data("text/plain");
  EXPECT_EQ(served.size(), 72 * ((1 << 20) + 1));
  EXPECT_EQ(served.constData(), again.constData());
  EXPECT_EQ(served.left(3), "aaa");
  EXPECT_EQ(served.right(2), "a\n");
  const TScarceMemory scarce(16 << 20);
  EXPECT_TRUE(copied->text().isEmpty());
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

// Whether this is the run under an address-space limit. The test program runs the test again
// under a limit; the limited run does the work, and the unlimited one only checks that it passed.
bool RunsUnderAnAddressSpaceLimit() {
  rlimit limit{};
  EXPECT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY) return true;
  ExpectThisTestPassesIn(
      "prlimit", {QString("--as=%1").arg(MappedBytes() + (std::size_t{4} << 30)), "--"},
      QCoreApplication::applicationFilePath(), QProcessEnvironment::systemEnvironment(), 300'000);
  return false;
}

// Lowers the limit so that the memory question leaves `bytes` of address space, beyond the
// reserve that it keeps for the toolkit. Once the window has painted: the toolkit's paint
// threads map what they need when it first paints.
void LeaveAddressSpace(std::size_t bytes) {
  const rlim_t soft = MappedBytes() + AddressSpaceReserve() + bytes;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  limit.rlim_cur = soft;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
}

TEST_F(MemoryLimitsTest, UnderAnAddressSpaceLimitEveryCommandGivesTheBoxAndTheWindowGoesOn) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
  if (!RunsUnderAnAddressSpaceLimit()) return;
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  LeaveAddressSpace(std::size_t{768} << 20);
  // A sparse file larger than the limit, which the store cannot take.
  std::ofstream(Path("huge.txt"), std::ios::binary).put('x');
  fs::resize_file(Path("huge.txt"), std::uintmax_t{1} << 31);
  Name("huge.txt");
  Form1->Edit2->setText("1");
  for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4})
    ExpectOutOfMemory(button);
  // A line of 224 MB, one word and one sentence: the store takes it, and a copy of it would not
  // fit beside; each report shows its entry from the store's text, as the line panel shows the
  // line.
  {
    std::ofstream out(Path("long.txt"), std::ios::binary);
    const std::string piece(1 << 20, 'a');
    for (int i = 0; i < 224; ++i) out << piece;
  }
  Name("long.txt");
  Form1->Edit2->setText("1");
  const std::pair<QPushButton*, Lines> reports[] = {
      {Form1->Button3,
       {Cp("в строке № 1 - всего слов  1"),
        Cp("Самое длинное слово № 1 содержит символов  234881024")}},
      {Form1->Button4,
       {Cp("в строке № 1 - всего предложений  1"),
        Cp("Самое длинное предложение № 1 содержит слов  1")}}};
  for (const auto& [button, counts] : reports) {
    SCOPED_TRACE(button->text().toStdString());
    Click(button);
    ExpectNoBox();
    EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, true}));
    // The end of the entry, the empty line and the counts.
    const Lines expected = {std::string(64, 'a'), "", counts[0], counts[1]};
    EXPECT_EQ(PanelTail(Form1->Memo3, 64 + 2 + counts[0].size() + 1 + counts[1].size() + 1),
              expected);
  }
  ExpectTheNextCommandAnswers();
}

// Under an address-space limit that holds one copy of a file and not two: after "весь текст"
// failed past its reload, the hidden whole-text panel holds what it had taken of that text, and
// the next command reads the file again in its place instead of beside it.
TEST_F(MemoryLimitsTest, AReloadFindsRoomThatOnlyAHiddenPanelHeld) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
  if (!RunsUnderAnAddressSpaceLimit()) return;
  std::string line = "one two three";
  line.resize(1000, 'x');
  {
    std::ofstream out(Path("large.txt"), std::ios::binary);
    for (int i = 0; i < 300'000; ++i) out << line << "\r\n";
  }
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  Name("large.txt");
  Run(Form1->Button2, "1");
  ExpectNoBox();
  // The whole text in the hidden panel, as a fill that failed after its reload leaves it.
  Form1->Memo1->Lines()->AddStrings(*Form1->ListBox1->Items());
  ASSERT_TRUE(Form1->Memo1->isHidden());
  LeaveAddressSpace(std::size_t{200} << 20);
  for (QPushButton* button : {Form1->Button2, Form1->Button3, Form1->Button1}) {
    SCOPED_TRACE(button->text().toStdString());
    Run(button, "300000");
    ExpectNoBox();
  }
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(PanelTail(Form1->Memo1, 65), Lines{std::string(64, 'x')});
  // A panel on view keeps what it shows: the text it holds is not read over.
  Run(Form1->Button2, "1");
  ExpectBox(TShownBox::Error, "Out of memory.");
  EXPECT_EQ(PanelTail(Form1->Memo1, 65), Lines{std::string(64, 'x')});
  ExpectTheNextCommandAnswers();
}

// "весь текст" twice of a file of 100 MB, in lines of 1000 bytes: the text that the panel let go
// keeps its memory, beside the text on view, for the next reload. Then a limit on the address
// space that leaves 48 MB.
void MemoryLimitsTest::ShowTheWholeTextTwiceAndLeaveLittle() {
  {
    std::ofstream out(Path("large.txt"), std::ios::binary);
    const std::string line(1000, 'a');
    for (int i = 0; i < 100'000; ++i) out << line << "\r\n";
  }
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  Name("large.txt");
  Run(Form1->Button1, "1");
  Run(Form1->Button1, "1");
  ExpectNoBox();
  LeaveAddressSpace(std::size_t{48} << 20);
}

// "весь текст" once more reads the file into the memory of the text that the panel let go, where
// new memory would not fit; and a file too large for that memory, which fits only once it is
// given back, is read as well.
TEST_F(MemoryLimitsTest, AReloadBesideTheWholeTextTakesTheMemoryOfTheTextThatThePanelLetGo) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
  if (!RunsUnderAnAddressSpaceLimit()) return;
  ShowTheWholeTextTwiceAndLeaveLittle();
  Run(Form1->Button1, "1");
  ExpectNoBox();
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(PanelTail(Form1->Memo1, 65), Lines{std::string(64, 'a')});
  {
    std::ofstream out(Path("larger.txt"), std::ios::binary);
    for (int i = 0; i < 130'000; ++i) out << std::string(1000, 'b') << "\r\n";
  }
  Name("larger.txt");
  Run(Form1->Button2, "130000");
  ExpectNoBox();
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{std::string(1000, 'b')});
  ExpectTheNextCommandAnswers();
}

// The memory of the text that the panel let go counts as free for everything else that asks: a
// copy of the whole text, which fits only once that memory is given back, is taken.
TEST_F(MemoryLimitsTest, TheMemoryOfTheTextThatThePanelLetGoIsFreeForACopy) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
  if (!RunsUnderAnAddressSpaceLimit()) return;
  ShowTheWholeTextTwiceAndLeaveLittle();
  TMemo* memo = Form1->Memo1;
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  ExpectNoBox();
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("text/plain").size(), 100'000 * 1001);
  ExpectTheNextCommandAnswers();
}

// The toolkit paints on threads of its own, and hangs in a paint when it cannot start one: a file
// that the address space left could hold, but only by leaving the toolkit less than it needs,
// gives the box, and the window goes on painting and answering.
TEST_F(MemoryLimitsTest, AFileThatWouldLeaveTheToolkitTooLittleAddressSpaceGivesTheBox) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
  if (!RunsUnderAnAddressSpaceLimit()) return;
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  // As much again as the reserve: the window's later paints may start threads that its first
  // paint did not, and the next command must still find room.
  const std::size_t left = AddressSpaceReserve();
  LeaveAddressSpace(left);
  // A file that would leave half the reserve: 1000 lines, then zeros, which end the text; read,
  // it would need little more than its block.
  {
    std::ofstream out(Path("large.txt"), std::ios::binary);
    for (int i = 0; i < 1000; ++i) out << "one two three\r\n";
  }
  fs::resize_file(Path("large.txt"), left + AddressSpaceReserve() / 2);
  Name("large.txt");
  ExpectOutOfMemory(Form1->Button1);
  Form1->Memo1->verticalScrollBar()->setValue(Form1->Memo1->verticalScrollBar()->maximum());
  EXPECT_FALSE(Form1->grab().isNull());
  ExpectTheNextCommandAnswers();
}

// The same under an address-space limit, where a block that does not fit cannot be mapped: a copy
// and a paste that do not fit give the box, a screen reader's request for the whole text gets
// its first piece, and the window goes on.
TEST_F(MemoryLimitsTest, UnderAnAddressSpaceLimitACopyAPasteAndAReadersRequestDoNotEndTheWindow) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
  if (!RunsUnderAnAddressSpaceLimit()) return;
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  // A line of 224 MiB, shown in the line panel from the store itself; its copy would take as much
  // again, as UTF-8, and the whole of it as characters twice that.
  WriteMebibyteLines("long.txt", 224, "");
  Name("long.txt");
  Run(Form1->Button2, "1");
  ExpectNoBox();
  TMemo* memo = Form1->Memo2;
  memo->setFocus();
  size_ = TextOf(memo)->characterCount();
  LeaveAddressSpace(std::size_t{128} << 20);

  QApplication::clipboard()->setText("before");
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  ExpectBox(TShownBox::Error, "Out of memory.");
  QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
  ExpectBox(TShownBox::Error, "Out of memory.");
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  EXPECT_EQ(TextOf(memo)->characterCount(), size_);
  // 60 MB from another program, whose characters would take 120 MB.
  CopyInAnotherProgram(QByteArray(60 << 20, 'b'));
  QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  ExpectBox(TShownBox::Error, "Out of memory.");
  EXPECT_EQ(TextOf(memo)->characterCount(), size_);
  EXPECT_EQ(TextOf(memo)->text(0, -1), QString(1 << 20, u'a'));
  ExpectTheNextCommandAnswers();
}

}  // namespace

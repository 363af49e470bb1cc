// Memory running short, as the user meets it: a command, an edit or a clipboard transfer that
// cannot get the memory it needs gives the out-of-memory box, and the next command works.
#include <sys/resource.h>
#include <unistd.h>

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
#include "memory_seam.h"
#include "test_groups.h"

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
  // A screen reader's cut as the toolkit's bridge makes it, in one turn of the event loop: the
  // range's text asked for, the range deleted, and the text it got put on the clipboard.
  static void CutAsTheBridgeDoes(TMemo* memo, int from, int to) {
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(memo);
    const QString got = panel->textInterface()->text(from, to);
    panel->editableTextInterface()->deleteText(from, to);
    QApplication::clipboard()->setText(got);
    QCoreApplication::processEvents();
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
  // A sparse file of 2 GiB, larger than any limit here, which the store cannot take: every
  // command gives the box.
  void ExpectEveryCommandGivesTheBoxOnAHugeFile() {
    std::ofstream(Path("huge.txt"), std::ios::binary).put('x');
    fs::resize_file(Path("huge.txt"), std::uintmax_t{1} << 31);
    Name("huge.txt");
    Form1->Edit2->setText("1");
    for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4})
      ExpectOutOfMemory(button);
  }
  // A file of one line of `mebibytes` MiB of "a", one word and one sentence.
  void WriteOneWord(const std::string& name, int mebibytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    const std::string piece(1 << 20, 'a');
    for (int i = 0; i < mebibytes; ++i) out << piece;
  }
  // The reports on that line, each after `before`: each shows its entry from the store's text,
  // as the line panel shows the line.
  void ExpectTheReportsShowTheWord(int mebibytes, const std::function<void()>& before) {
    const std::string length = std::to_string(mebibytes << 20);
    const std::pair<QPushButton*, Lines> reports[] = {
        {Form1->Button3,
         {Cp("в строке № 1 - всего слов  1"),
          Cp("Самое длинное слово № 1 содержит символов  ") + length}},
        {Form1->Button4,
         {Cp("в строке № 1 - всего предложений  1"),
          Cp("Самое длинное предложение № 1 содержит слов  1")}}};
    for (const auto& [button, counts] : reports) {
      SCOPED_TRACE(button->text().toStdString());
      before();
      Click(button);
      ExpectNoBox();
      EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, true}));
      // The end of the entry, the empty line and the counts.
      const Lines expected = {std::string(64, 'a'), "", counts[0], counts[1]};
      EXPECT_EQ(PanelTail(Form1->Memo3, 64 + 2 + counts[0].size() + 1 + counts[1].size() + 1),
                expected);
    }
  }
  // A line of "a" in the line panel, whose copy does not fit: a copy and a cut give the box, and
  // a paste of `pasted`, which another program has put on the clipboard, too; a screen reader's
  // request for the whole text gets its first piece, and its cut gives the box.
  void ExpectACopyACutAndAPasteGiveTheBox(const QByteArray& pasted) {
    TMemo* memo = Form1->Memo2;
    QApplication::clipboard()->setText("before");
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    ExpectBox(TShownBox::Error, "Out of memory.");
    QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
    ExpectBox(TShownBox::Error, "Out of memory.");
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_EQ(TextOf(memo)->characterCount(), size_);
    CopyInAnotherProgram(pasted);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    ExpectBox(TShownBox::Error, "Out of memory.");
    EXPECT_EQ(TextOf(memo)->characterCount(), size_);
    EXPECT_EQ(TextOf(memo)->text(0, -1), QString(1 << 20, u'a'));
    CutAsTheBridgeDoes(memo, 0, size_);
    ExpectTheBoxAndNoChange(memo, QString(1 << 20, u'a'));
  }
  // `lines` lines of 1,000 characters and a break, for a reload beside the text that a hidden
  // panel holds.
  void WriteThousandByteLines(const std::string& name, int lines, char letter) const {
    std::ofstream out(Path(name), std::ios::binary);
    const std::string line(1000, letter);
    for (int i = 0; i < lines; ++i) out << line << "\r\n";
  }
  // Lines of 1000 bytes: "one two three", then `filler`.
  void WriteLargeText(const std::string& name, int lines, char filler = 'x') const {
    std::string line = "one two three";
    line.resize(1000, filler);
    std::ofstream out(Path(name), std::ios::binary);
    for (int i = 0; i < lines; ++i) out << line << "\r\n";
  }
  // The whole text of that file in the hidden panel, as a fill that failed after its reload
  // leaves it, once the line panel shows its first line.
  void PinTheTextInTheHiddenPanel(const std::string& name) {
    Name(name);
    Run(Form1->Button2, "1");
    ExpectNoBox();
    Form1->Memo1->Lines()->AddStrings(*Form1->ListBox1->Items());
    ASSERT_TRUE(Form1->Memo1->isHidden());
  }
  // Where the file, changed before each command, does not fit beside that text, each command
  // reads it in its place; but not beside a panel on view, which keeps what it shows. The file
  // as that panel shows it again needs no room beside it.
  void ExpectTheReloadsFindRoom(const std::string& name, int lines) {
    const QString last = QString::number(lines);
    const std::pair<QPushButton*, char> commands[] = {
        {Form1->Button2, 'p'}, {Form1->Button3, 'q'}, {Form1->Button1, 'r'}};
    for (const auto& [button, filler] : commands) {
      SCOPED_TRACE(button->text().toStdString());
      WriteLargeText(name, lines, filler);
      Run(button, last);
      ExpectNoBox();
    }
    EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(PanelTail(Form1->Memo1, 65), Lines{std::string(64, 'r')});
    WriteLargeText(name, lines, 's');
    Run(Form1->Button2, "1");
    ExpectBox(TShownBox::Error, "Out of memory.");
    EXPECT_EQ(PanelTail(Form1->Memo1, 65), Lines{std::string(64, 'r')});
    WriteLargeText(name, lines, 'r');
    Run(Form1->Button2, "1");
    ExpectNoBox();
    EXPECT_EQ(PanelTail(Form1->Memo2, 65), Lines{std::string(64, 'r')});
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
  // A screen reader's cut of the whole text deletes nothing; the clipboard holds the piece that
  // the reader got, as its copy would.
  CutAsTheBridgeDoes(memo, 0, size_);
  ExpectTheBoxAndNoChange(memo, QString(1 << 20, u'a'));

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

// A screen reader's cut takes the whole range to the clipboard, as Ctrl+X does, though a request
// for its text gets a piece of 1 MiB characters at most: in place of the piece that the bridge
// puts there, or, where it puts nothing, once the event loop turns. A range within one piece is
// cut as ever, and a reader's deletion of a range it asked for the text of earlier takes nothing
// to the clipboard.
TEST_F(MemoryLimitsTest, AScreenReadersCutTakesTheWholeRangeToTheClipboard) {
  // A line of 5 MiB, of a letter for every 4 KiB.
  std::string line(std::size_t{5} << 20, 'a');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i / 4096 % 26);
  WriteFile("line.txt", line + "\r\n");
  Name("line.txt");
  Run(Form1->Button2, "1");
  ExpectNoBox();
  TMemo* memo = Form1->Memo2;
  QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(memo);
  QString text = QString::fromLatin1(line) + u'\n';
  const struct {
    const char* what;
    int from, to;
    bool bridgePutsItsText;  // on the clipboard, as the toolkit's does after the deletion
  } cuts[] = {
      {"longer than a piece", 10, 10 + (2 << 20) + 5, true},
      {"within a piece", 0, 5, true},
      {"by a bridge that puts nothing on the clipboard", 100, 100 + (1 << 20) + 1, false},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.what);
    if (c.bridgePutsItsText) {
      CutAsTheBridgeDoes(memo, c.from, c.to);
    } else {
      (void)panel->textInterface()->text(c.from, c.to);
      panel->editableTextInterface()->deleteText(c.from, c.to);
      QCoreApplication::processEvents();
    }
    ExpectNoBox();
    const QString cut = text.mid(c.from, c.to - c.from);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data("text/plain"), cut.toLatin1());
    EXPECT_EQ(QApplication::clipboard()->text(), cut);
    text.remove(c.from, c.to - c.from);
    EXPECT_EQ(AccessibleText(memo), text);
  }
  // A deletion in a later turn of the event loop.
  QApplication::clipboard()->setText("before");
  const int size = TextOf(memo)->characterCount();
  ASSERT_GT(size, 1 << 20);
  EXPECT_EQ(TextOf(memo)->text(0, -1).size(), 1 << 20);
  QCoreApplication::processEvents();
  panel->editableTextInterface()->deleteText(0, size);
  QCoreApplication::processEvents();
  EXPECT_EQ(TextOf(memo)->characterCount(), 0);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  ExpectTheNextCommandAnswers();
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
  ExpectEveryCommandGivesTheBoxOnAHugeFile();
  // A line of 224 MB, one word and one sentence: the store takes it, and a copy of it would not
  // fit beside.
  WriteOneWord("long.txt", 224);
  Name("long.txt");
  Form1->Edit2->setText("1");
  ExpectTheReportsShowTheWord(224, [] {});
  ExpectTheNextCommandAnswers();
}

// Under an address-space limit that holds one copy of a file and not two: after "весь текст"
// failed past its reload, the hidden whole-text panel holds what it had taken of that text, and
// the next command reads the file again in its place instead of beside it.
TEST_F(MemoryLimitsTest, AReloadFindsRoomThatOnlyAHiddenPanelHeld) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer maps more than any limit";
  if (!RunsUnderAnAddressSpaceLimit()) return;
  WriteLargeText("large.txt", 300'000);
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  PinTheTextInTheHiddenPanel("large.txt");
  LeaveAddressSpace(std::size_t{200} << 20);
  ExpectTheReloadsFindRoom("large.txt", 300'000);
  ExpectTheNextCommandAnswers();
}

// "весь текст" twice of a file of 100 MB, in lines of 1000 bytes, changed between the two: the
// text that the panel let go keeps its memory, beside the text on view, for the next reload.
// Then a limit on the address space that leaves 48 MB.
void MemoryLimitsTest::ShowTheWholeTextTwiceAndLeaveLittle() {
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  Name("large.txt");
  for (const char letter : {'a', 'c'}) {
    WriteThousandByteLines("large.txt", 100'000, letter);
    Run(Form1->Button1, "1");
  }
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
  WriteThousandByteLines("large.txt", 100'000, 'e');
  Run(Form1->Button1, "1");
  ExpectNoBox();
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(PanelTail(Form1->Memo1, 65), Lines{std::string(64, 'e')});
  WriteThousandByteLines("larger.txt", 130'000, 'b');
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
  // 60 MB from another program, whose characters would take 120 MB.
  ExpectACopyACutAndAPasteGiveTheBox(QByteArray(60 << 20, 'b'));
  ExpectTheNextCommandAnswers();
}

// Where the run in a memory control group finds the file that sets its group's limit.
constexpr char kGroupLimit[] = "SLOVOMER_TEST_GROUP_LIMIT";

// The tests in a memory control group that the test makes, of either version.
class MemoryGroupTest : public MemoryLimitsTest, public testing::WithParamInterface<bool> {
 protected:
  // Whether this is the run in the group. The test program runs the test again in a group of its
  // own, which it enters before the program starts; the run there does the work, and the one
  // outside makes the group, expects the test to pass there, not killed, and removes the group.
  // Where the machine lets the test make no group, the test is skipped.
  static bool RunsInAControlGroup() {
    if (qEnvironmentVariableIsSet(kGroupLimit)) return true;
    std::string why;
    const auto groups = TTestGroups::Make(GetParam(), why);
    if (!groups) {
      [&] { GTEST_SKIP() << "this machine lets the test make no memory group: " << why; }();
      return false;
    }
    // Room enough for the window and its texts, until the run in the group lowers it.
    EXPECT_TRUE(groups->Limit(false, std::size_t{2} << 30));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kGroupLimit, QString::fromStdString(groups->LimitFile().string()));
    ExpectThisTestPassesIn(
        "sh", {"-c", R"(echo $$ >"$0" && exec "$@")", QString::fromStdString(groups->ProcsFile())},
        QCoreApplication::applicationFilePath(), environment, 300'000);
    return false;
  }

  // Lowers the group's limit so that the memory question leaves `bytes`, beyond the reserve that
  // it keeps for the toolkit, of what the window uses now. What the window wrote goes to the disk
  // first, so that the kernel can take its cache back at once.
  static void LeaveMemory(std::size_t bytes) {
    sync();
    const std::string file = qEnvironmentVariable(kGroupLimit).toStdString();
    std::size_t limit = 0;
    ASSERT_TRUE(std::ifstream(file) >> limit);
    const std::size_t left = MemoryLeft() + kMemoryReserve;
    ASSERT_LT(left, limit) << "the group's limit is not what holds the memory question";
    const std::size_t used = limit - left;
    ASSERT_TRUE(TTestGroups::Write(file, std::to_string(used + kMemoryReserve + bytes)));
    EXPECT_NEAR(static_cast<double>(MemoryLeft()), static_cast<double>(bytes), 8 << 20);
  }
};

// In a group, memory beyond the limit that the program takes without asking makes the kernel end
// it. A file larger than the limit gives the box; a one-word line of 96 MiB, read before the
// limit left 32 MiB, is read again in its place, and each report shows the word from the store's
// text: a copy of it would not fit.
TEST_P(MemoryGroupTest, InAControlGroupEveryCommandGivesTheBoxAndTheWindowGoesOn) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer keeps freed memory for a while";
  if (!RunsInAControlGroup()) return;
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  WriteOneWord("long.txt", 96);
  Name("long.txt");
  Run(Form1->Button2, "1");
  ExpectNoBox();
  LeaveMemory(std::size_t{32} << 20);
  ExpectEveryCommandGivesTheBoxOnAHugeFile();
  Name("long.txt");
  // The number typed again before each report, which empties the report on view: that keeps
  // what it shows, and the file read once more beside it would not fit.
  ExpectTheReportsShowTheWord(96, [] {
    Form1->Edit2->setText("");
    Form1->Edit2->setText("1");
  });
  ExpectTheNextCommandAnswers();
}

// A line of 72 MiB in the line panel with 32 MiB left: a copy, a cut and a paste of 40 MB from
// another program give the box, and a screen reader gets the first piece of what it asks for.
TEST_P(MemoryGroupTest, InAControlGroupACopyAPasteAndAReadersRequestDoNotEndTheWindow) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer keeps freed memory for a while";
  if (!RunsInAControlGroup()) return;
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  WriteMebibyteLines("long.txt", 72, "");
  Name("long.txt");
  Run(Form1->Button2, "1");
  ExpectNoBox();
  Form1->Memo2->setFocus();
  size_ = TextOf(Form1->Memo2)->characterCount();
  // Another program's bytes are this one's here, and counted before the limit is lowered.
  const QByteArray pasted(40 << 20, 'b');
  LeaveMemory(std::size_t{32} << 20);
  ExpectACopyACutAndAPasteGiveTheBox(pasted);
  ExpectTheNextCommandAnswers();
}

// 100 MB read with 32 MiB left beside the text that only the hidden whole-text panel holds.
TEST_P(MemoryGroupTest, InAControlGroupAReloadFindsRoomThatOnlyAHiddenPanelHeld) {
  if (AddressSanitized()) GTEST_SKIP() << "the address sanitizer keeps freed memory for a while";
  if (!RunsInAControlGroup()) return;
  WriteLargeText("large.txt", 100'000);
  WriteFile("test.txt", "one two\r\nthree\r\n");
  FillEveryPanel();
  PinTheTextInTheHiddenPanel("large.txt");
  LeaveMemory(std::size_t{32} << 20);
  ExpectTheReloadsFindRoom("large.txt", 100'000);
  ExpectTheNextCommandAnswers();
}

INSTANTIATE_TEST_SUITE_P(Versions, MemoryGroupTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "V2" : "V1"; });

}  // namespace

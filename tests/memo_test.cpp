// The panels as the user works in them: typing and keys, the mouse, the clipboard, undo and
// redo, the context menu, wrapping and scrolling, input methods and the accessible text.
#include <QAccessible>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <climits>
#include <filesystem>
#include <fstream>

#include "form_fixture.h"
#include "memo_fixture.h"
#include "string_list.h"

namespace {

QAccessibleInterface* AccessibleOf(TMemo* memo) {
  return QAccessible::queryAccessibleInterface(memo);
}

// One thing the user does: types a text, or presses a key with modifiers.
struct TInput {
  QString text;
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
TInput T(const char* utf8) { return {QString::fromUtf8(utf8)}; }
TInput K(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return {QString(), key, modifiers};
}

// Does the inputs in a bare memo; texts in ASCII.
void Press(TMemo* memo, const std::vector<TInput>& inputs) {
  for (const TInput& input : inputs) {
    if (input.key != Qt::Key_unknown)
      QTest::keyClick(memo, input.key, input.modifiers);
    else
      QTest::keyClicks(memo, input.text);
  }
}

class MemoTest : public FormTest {
 protected:
  // Shows the file's first line in the line panel, with the focus in it, the caret at its start.
  TMemo* LinePanel(const std::string& line) {
    WriteFile("test.txt", line + "\r\n");
    Run(Form1->Button2, "1");
    Form1->Memo2->setFocus();
    return Form1->Memo2;
  }
  // Shows the whole file in its panel, with the focus in it.
  TMemo* WholeText(const std::string& text) {
    WriteFile("test.txt", text);
    Click(Form1->Button1);
    Form1->Memo1->setFocus();
    return Form1->Memo1;
  }
  void Do(TMemo* memo, const std::vector<TInput>& inputs) const {
    for (const TInput& input : inputs) {
      if (input.key != Qt::Key_unknown)
        QTest::keyClick(memo, input.key, input.modifiers);
      else
        Type(memo, input.text);
    }
  }
  // The box of the character at offset on the screen, in the panel's viewport; empty when the
  // character is not on the screen.
  static QRect BoxOf(TMemo* memo, int offset) {
    const QRect box = TextOf(memo)->characterRect(offset);
    if (box.isEmpty()) return {};
    const QRect local(memo->viewport()->mapFromGlobal(box.topLeft()), box.size());
    return memo->viewport()->rect().contains(local) ? local : QRect();
  }
};

TEST_F(MemoTest, KeysEditTheTextAsTheUserExpects) {
  struct TCase {
    const char* name;
    std::vector<TInput> inputs;
    const char* text;
  };
  const TCase cases[] = {
      {"typing at the caret", {T("ab")}, "abone two\n"},
      {"Enter breaks the line",
       {K(Qt::Key_End), K(Qt::Key_Left), K(Qt::Key_Return), T("x")},
       "one tw\nxo\n"},
      {"Backspace at a line's start joins it to the line before",
       {K(Qt::Key_Right), K(Qt::Key_Return), K(Qt::Key_Backspace)},
       "one two\n"},
      {"Delete at a line's end joins the next",
       {K(Qt::Key_Return), K(Qt::Key_Up), K(Qt::Key_Delete)},
       "one two\n"},
      {"Shift+Right selects and typing replaces the selection",
       {K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right, Qt::ShiftModifier), T("Ж")},
       "Жe two\n"},
      {"Ctrl+Right goes by words", {K(Qt::Key_Right, Qt::ControlModifier), T("_")}, "one _two\n"},
      {"Ctrl+Backspace deletes a word",
       {K(Qt::Key_End), K(Qt::Key_Backspace, Qt::ControlModifier)},
       "one \n"},
      {"Ctrl+A and Delete empty the panel",
       {K(Qt::Key_A, Qt::ControlModifier), K(Qt::Key_Delete)},
       ""},
      {"Ctrl+Z takes the typed word back at once",
       {T("xyz"), K(Qt::Key_Z, Qt::ControlModifier)},
       "one two\n"},
      {"Ctrl+Y puts it back",
       {T("xyz"), K(Qt::Key_Z, Qt::ControlModifier), K(Qt::Key_Y, Qt::ControlModifier)},
       "xyzone two\n"},
      {"Ctrl+End goes past the last break",
       {K(Qt::Key_End, Qt::ControlModifier), T("!")},
       "one two\n!"},
      {"Down and Up keep the column",
       {K(Qt::Key_End), K(Qt::Key_Return), T("abcdef"), K(Qt::Key_Up), K(Qt::Key_Down), T("|")},
       "one two\nabcdef|\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemo* memo = LinePanel("one two");
    Do(memo, c.inputs);
    EXPECT_EQ(Read(memo), c.text);
  }
}

TEST_F(MemoTest, TabMovesTheFocusOnAndTypesNothing) {
  TMemo* memo = WholeText("a\r\n");
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
  EXPECT_EQ(PanelLines(memo), Lines{"a"});
}

TEST_F(MemoTest, TheClipboardTakesAndGivesTheSelection) {
  QClipboard* clipboard = QApplication::clipboard();
  struct TCase {
    const char* name;
    const char* before;
    std::vector<TInput> inputs;
    const char* text;
    const char* after;
  };
  const TCase cases[] = {
      {"Ctrl+C copies",
       "",
       {K(Qt::Key_End, Qt::ShiftModifier), K(Qt::Key_C, Qt::ControlModifier)},
       "one two\n",
       "one two"},
      {"Ctrl+X cuts",
       "",
       {K(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier),
        K(Qt::Key_X, Qt::ControlModifier)},
       "two\n",
       "one "},
      {"Ctrl+V pastes with its breaks",
       "a\r\nb\rc\n",
       {K(Qt::Key_V, Qt::ControlModifier)},
       "a\nb\nc\none two\n",
       "a\r\nb\rc\n"},
      {"Shift+Insert pastes, Shift+Delete cuts",
       "xy",
       {K(Qt::Key_Insert, Qt::ShiftModifier), K(Qt::Key_Home, Qt::ShiftModifier),
        K(Qt::Key_Delete, Qt::ShiftModifier)},
       "one two\n",
       "xy"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemo* memo = LinePanel("one two");
    clipboard->setText(QString::fromUtf8(c.before));
    Do(memo, c.inputs);
    EXPECT_EQ(Read(memo), c.text);
    EXPECT_EQ(clipboard->text().toStdString(), c.after);
  }
}

TEST_F(MemoTest, TheContextMenuSpeaksRussianAndOffersWhatCanBeDone) {
  TMemo* memo = LinePanel("one two");
  QApplication::clipboard()->setText("pasted ");
  const auto menu = [memo] {
    std::vector<std::pair<std::string, bool>> items;
    QMenu* shown = memo->createStandardContextMenu();
    for (const QAction* action : shown->actions())
      if (!action->isSeparator())
        items.emplace_back(action->text().remove('&').toStdString(), action->isEnabled());
    delete shown;
    return items;
  };
  using Items = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(menu(), (Items{{"Отменить действие\tCtrl+Z", false},
                           {"Повторить действие\tCtrl+Y", false},
                           {"Вырезать\tCtrl+X", false},
                           {"Копировать\tCtrl+C", false},
                           {"Вставить\tCtrl+V", true},
                           {"Удалить", false},
                           {"Выделить всё\tCtrl+A", true}}));

  // Its commands do what they say.
  const auto run = [memo](const char* caption) {
    QMenu* shown = memo->createStandardContextMenu();
    for (QAction* action : shown->actions())
      if (action->text().remove('&').startsWith(QString::fromUtf8(caption))) action->trigger();
    delete shown;
  };
  run("Вставить");
  EXPECT_EQ(Read(memo), "pasted one two\n");
  run("Выделить всё");
  EXPECT_EQ(menu()[2], (std::pair<std::string, bool>{"Вырезать\tCtrl+X", true}));
  run("Удалить");
  EXPECT_EQ(Read(memo), "");
  run("Отменить действие");
  EXPECT_EQ(Read(memo), "pasted one two\n");
}

TEST_F(MemoTest, TheMousePlacesTheCaretAndSelects) {
  TMemo* memo = LinePanel("alpha beta gamma");
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, BoxOf(memo, 6).topLeft());
  EXPECT_EQ(TextOf(memo)->cursorPosition(), 6);
  Type(memo, "X");
  EXPECT_EQ(Read(memo), "alpha Xbeta gamma\n");

  // A drag selects from where it starts to where it ends.
  const QPoint from = BoxOf(memo, 0).topLeft(), to = BoxOf(memo, 5).topLeft();
  QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, to, memo->viewport()->mapToGlobal(to), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &move);
  QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, to);
  int start = 0, end = 0;
  TextOf(memo)->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 5));

  // A double click selects the word.
  QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, BoxOf(memo, 14).center());
  TextOf(memo)->selection(0, &start, &end);
  EXPECT_EQ(TextOf(memo)->text(start, end).toStdString(), "gamma");
}

TEST_F(MemoTest, ALongLineWrapsAtThePanelsWidthInRowsThatFitIt) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += "word" + std::to_string(i) + " ";
  TMemo* memo = LinePanel(line);
  const std::vector<std::string> rows = Rows(memo);
  ASSERT_GT(rows.size(), 5u);
  std::string joined;
  for (const std::string& row : rows) joined += row;
  EXPECT_EQ(joined, line + "\n");
  // Each row fits the panel: its last character ends inside it, and no row breaks a word.
  int at = 0;
  for (const std::string& row : rows) {
    if (at < TextOf(memo)->characterCount() && BoxOf(memo, at).isEmpty()) break;  // below
    const int last = at + static_cast<int>(row.size()) - 2;
    if (!BoxOf(memo, last).isEmpty()) {
      EXPECT_LE(BoxOf(memo, last).right(), memo->viewport()->width());
    }
    EXPECT_TRUE(row.back() == ' ' || row.back() == '\n') << row;
    at += static_cast<int>(row.size());
  }
  EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
}

TEST_F(MemoTest, TheScrollBarReachesTheLastLineAndPanelsWithoutOneFollowTheCaret) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + "\r\n";
  TMemo* memo = WholeText(text);
  const int last = TextOf(memo)->characterCount() - 2;  // the last line's last character
  QScrollBar* bar = memo->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_FALSE(BoxOf(memo, last).isValid());
  struct TCase {
    const char* name;
    std::function<void()> scroll;
  };
  const TCase cases[] = {
      {"dragged to its end", [bar] { bar->setValue(bar->maximum()); }},
      {"to its end by the key", [bar] { bar->triggerAction(QAbstractSlider::SliderToMaximum); }},
      {"by pages",
       [bar] {
         for (int i = 0; i < 100; ++i) bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
       }},
      {"by the wheel",
       [memo] {
         for (int i = 0; i < 200; ++i) {
           QWheelEvent wheel(QPointF(10, 10), memo->viewport()->mapToGlobal(QPoint(10, 10)),
                             QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
           QApplication::sendEvent(memo->viewport(), &wheel);
         }
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    bar->setValue(0);
    ASSERT_TRUE(BoxOf(memo, 0).isValid());
    c.scroll();
    EXPECT_TRUE(BoxOf(memo, last).isValid());
    EXPECT_FALSE(BoxOf(memo, 0).isValid());
    EXPECT_EQ(bar->value(), bar->maximum());
  }

  // The line panel has no scroll bar: the text moves with the caret.
  std::string words;
  for (int i = 0; i < 3000; ++i) words += "word ";
  TMemo* line = LinePanel(words);
  EXPECT_FALSE(line->verticalScrollBar()->isVisible());
  const int end = TextOf(line)->characterCount() - 1;
  EXPECT_FALSE(BoxOf(line, end).isValid());
  QTest::keyClick(line, Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(BoxOf(line, end - 1).isValid());
  QTest::keyClick(line, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_TRUE(BoxOf(line, 0).isValid());
}

TEST_F(MemoTest, AnInputMethodComposesAndCommitsAtTheCaret) {
  TMemo* memo = LinePanel("ab");
  QTest::keyClick(memo, Qt::Key_Right);
  QInputMethodEvent composing(QString::fromUtf8("жу"), {});
  QApplication::sendEvent(memo, &composing);
  EXPECT_EQ(Read(memo), "ab\n");  // not in the text until it is committed
  QInputMethodEvent committed;
  committed.setCommitString(QString::fromUtf8("жук"));
  QApplication::sendEvent(memo, &committed);
  EXPECT_EQ(Read(memo), "aжукb\n");
  EXPECT_EQ(memo->inputMethodQuery(Qt::ImSurroundingText).toString(), QString::fromUtf8("aжукb"));
  EXPECT_EQ(memo->inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
  EXPECT_TRUE(memo->inputMethodQuery(Qt::ImEnabled).toBool());
  EXPECT_TRUE(memo->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(MemoTest, AScreenReaderReadsMovesAndEditsThroughTheTextInterface) {
  TMemo* memo = WholeText("first line\r\nsecond\r\n");
  QAccessibleInterface* panel = AccessibleOf(memo);
  EXPECT_EQ(panel->role(), QAccessible::EditableText);
  EXPECT_TRUE(panel->state().editable);
  EXPECT_TRUE(panel->state().multiLine);
  EXPECT_EQ(panel->text(QAccessible::Name), QString::fromUtf8("Весь текст файла"));
  QAccessibleTextInterface* text = panel->textInterface();
  EXPECT_EQ(text->characterCount(), 18);
  int start = 0, end = 0;
  EXPECT_EQ(text->textAtOffset(3, QAccessible::WordBoundary, &start, &end), "first");
  EXPECT_EQ(text->textAtOffset(13, QAccessible::ParagraphBoundary, &start, &end), "second\n");
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(11, 18));
  EXPECT_EQ(text->textAfterOffset(3, QAccessible::LineBoundary, &start, &end), "second\n");

  QTest::keyClick(memo, Qt::Key_Down);
  EXPECT_EQ(text->cursorPosition(), 11);
  text->setCursorPosition(5);
  Type(memo, "!");
  EXPECT_EQ(Read(memo), "first! line\nsecond\n");
  panel->editableTextInterface()->replaceText(0, 5, "last");
  EXPECT_EQ(Read(memo), "last! line\nsecond\n");
  EXPECT_EQ(text->offsetAtPoint(memo->viewport()->mapToGlobal(BoxOf(memo, 2).center())), 2);
}

TEST_F(MemoTest, PanelsShowTheWindowsFontOnTheTextBackground) {
  for (TMemo* memo : {Form1->Memo1, Form1->Memo2, Form1->Memo3}) {
    EXPECT_EQ(memo->font().pixelSize(), 11);
    EXPECT_EQ(memo->viewport()->backgroundRole(), QPalette::Base);
    EXPECT_TRUE(memo->viewport()->autoFillBackground());
    EXPECT_EQ(memo->frameStyle(), QFrame::StyledPanel | QFrame::Sunken);
    EXPECT_EQ(memo->focusPolicy(), Qt::StrongFocus);
  }
}

TEST_F(MemoTest, EditingAPanelChangesNeitherTheFileNorTheOtherPanels) {
  TMemo* memo = WholeText("one\r\ntwo\r\n");
  Type(memo, "typed ");
  EXPECT_EQ(PanelLines(memo), (Lines{"typed one", "two"}));
  Run(Form1->Button2, "1");
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{"one"});
  EXPECT_EQ(PanelLines(memo), (Lines{"typed one", "two"}));
}

TEST_F(MemoTest, AHiddenPanelKeepsItsLinesWhenTheFileChangesToOneOfTheSameSize) {
  WriteFile("test.txt", "old one\r\nold two\r\n");
  Click(Form1->Button1);
  WriteFile("test.txt", "new one\r\nnew two\r\n");
  Run(Form1->Button2, "2");
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{"new two"});
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"old one", "old two"}));
}

// ---- The memo on its own

TEST_F(BareMemoTest, EditsAndChangesOfSizeAndFontShowTheRowsAFreshPanelWouldShow) {
  std::string words, chunks;
  for (int i = 0; i < 12; ++i) words += "word" + std::to_string(i) + " ";
  for (int i = 0; i < 1200; ++i) chunks += "abc ";  // laid out in more than one chunk
  struct TCase {
    const char* name;
    std::function<void(TMemo*)> change;
  };
  const auto keys = [](const std::vector<TInput>& inputs) {
    return [inputs](TMemo* memo) { Press(memo, inputs); };
  };
  // In a panel with a scroll bar while its text is taller than the panel, an edit that leaves
  // the text shorter: the bar goes, and the rows wrap at the width it leaves. The caret is put at
  // `caret` before the keys, counted from the text's end when below 0.
  const std::string longWord(150, 'x');  // wraps at a column of the panel's width
  const auto shortened = [](int caret, const std::vector<TInput>& inputs) {
    return [caret, inputs](TMemo* memo) {
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      QApplication::processEvents();
      TextOf(memo)->setCursorPosition(caret < 0 ? caret + TextOf(memo)->characterCount() : caret);
      Press(memo, inputs);
    };
  };
  const TCase cases[] = {
      {"typing that wraps a line anew",
       keys({K(Qt::Key_Down), K(Qt::Key_End), T(" more words to wrap")})},
      {"a break that moves the lines after it down",
       keys({K(Qt::Key_Right, Qt::ControlModifier), K(Qt::Key_Return)})},
      {"joining a line to the one before",
       keys({K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Home, Qt::ControlModifier),
             K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Backspace)})},
      {"an edit in the last line",
       keys({K(Qt::Key_End, Qt::ControlModifier), T("tail words here")})},
      {"an edit in a long line", keys({K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Down), T("x")})},
      {"an edit taken back",
       keys({K(Qt::Key_Return), T("new line"), K(Qt::Key_Z, Qt::ControlModifier)})},
      {"everything deleted", keys({K(Qt::Key_A, Qt::ControlModifier), K(Qt::Key_Delete)})},
      {"a narrower panel", [](TMemo* memo) { memo->resize(120, memo->height()); }},
      {"a wider panel", [](TMemo* memo) { memo->resize(320, memo->height()); }},
      {"a larger font",
       [](TMemo* memo) {
         QFont font = memo->font();
         font.setPixelSize(16);
         memo->setFont(font);
       }},
      {"lines added after the text",
       [](TMemo* memo) { memo->Lines()->Add("added " + std::string(40, 'y')); }},
      {"the text up to its last two lines deleted, which takes the scroll bar away",
       shortened(-static_cast<int>(longWord.size() + std::string_view("\nlast\n").size()),
                 {K(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier), K(Qt::Key_Backspace)})},
      {"the text from the first word on typed over, which takes the scroll bar away",
       shortened(0,
                 {K(Qt::Key_Right, Qt::ControlModifier),
                  K(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier), T(longWord.c_str())})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemo* memo = Memo({words, "x", words, chunks, longWord, "last"});
    Rows(memo);  // every row laid out before the change
    c.change(memo);
    QApplication::processEvents();
    const std::vector<std::string> rows = Rows(memo);
    EXPECT_EQ(rows, Rows(Fresh(memo)));
  }
}

TEST_F(BareMemoTest, KeysMoveTheCaretAndTheSelectionByCharactersWordsRowsAndLines) {
  // The first line wraps in three rows.
  const std::string first = "one two three four five six seven";
  struct TCase {
    const char* name;
    std::vector<TInput> inputs;
    int caret, anchor;
  };
  const TCase cases[] = {
      {"Right by characters", {K(Qt::Key_Right), K(Qt::Key_Right)}, 2, 2},
      {"Ctrl+Right by words",
       {K(Qt::Key_Right, Qt::ControlModifier), K(Qt::Key_Right, Qt::ControlModifier)},
       8,
       8},
      {"Ctrl+Left back by a word",
       {K(Qt::Key_Right, Qt::ControlModifier), K(Qt::Key_Right, Qt::ControlModifier),
        K(Qt::Key_Left, Qt::ControlModifier)},
       4,
       4},
      {"End to the end of the row, before the blank where it wraps", {K(Qt::Key_End)}, 13, 13},
      {"End on a line's last row to the line's end",
       {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_End)},
       33,
       33},
      {"Home back to the row's start", {K(Qt::Key_Down), K(Qt::Key_End), K(Qt::Key_Home)}, 14, 14},
      {"Down to the next row of the line", {K(Qt::Key_Down)}, 14, 14},
      {"Down past the line's rows to the next line",
       {K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Down)},
       34,
       34},
      {"Up on the first row keeps the column", {K(Qt::Key_Right), K(Qt::Key_Up)}, 1, 1},
      {"Ctrl+End after the last break", {K(Qt::Key_End, Qt::ControlModifier)}, 40, 40},
      {"Ctrl+Home back to the start",
       {K(Qt::Key_End, Qt::ControlModifier), K(Qt::Key_Home, Qt::ControlModifier)},
       0,
       0},
      {"Shift+Right selects",
       {K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right, Qt::ShiftModifier)},
       2,
       0},
      {"Shift+End selects to the row's end", {K(Qt::Key_End, Qt::ShiftModifier)}, 13, 0},
      {"Shift+Down selects a row down", {K(Qt::Key_Down, Qt::ShiftModifier)}, 14, 0},
      {"Left on a selection goes to its start",
       {K(Qt::Key_Right), K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right, Qt::ShiftModifier),
        K(Qt::Key_Left)},
       1,
       1},
      {"Right on a selection goes to its end",
       {K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right)},
       2,
       2},
      {"Shift+Left selects back from where the caret is",
       {K(Qt::Key_End), K(Qt::Key_Left, Qt::ShiftModifier)},
       12,
       13},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemo* memo = Memo({first, "short"}, {100, 200});
    ASSERT_EQ(Rows(memo),
              (std::vector<std::string>{"one two three ", "four five six ", "seven\n", "short\n"}));
    Press(memo, c.inputs);
    EXPECT_EQ(TextOf(memo)->cursorPosition(), c.caret);
    int start = 0, end = 0;
    TextOf(memo)->selection(0, &start, &end);
    if (c.caret == c.anchor) {
      EXPECT_EQ(TextOf(memo)->selectionCount(), 0);
    } else {
      EXPECT_EQ(std::make_pair(start, end),
                std::make_pair(std::min(c.caret, c.anchor), std::max(c.caret, c.anchor)));
    }
  }
}

TEST_F(BareMemoTest, KeysTakeACharacterBeyondTheBasicPlaneWhole) {
  struct TCase {
    const char* name;
    int caret;
    TInput key;
    const char* text;
    int after;
  };
  const TCase cases[] = {
      {"Backspace after it", 3, K(Qt::Key_Backspace), "ab c", 1},
      {"Delete before it", 1, K(Qt::Key_Delete), "ab c", 1},
      {"Right over it", 1, K(Qt::Key_Right), "a😀b c", 3},
      {"Left over it", 3, K(Qt::Key_Left), "a😀b c", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemo* memo = Memo({});
    QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(
        0, QString::fromUtf8("a😀b c"));
    TextOf(memo)->setCursorPosition(c.caret);
    Press(memo, {c.key});
    EXPECT_EQ(Read(memo), c.text);
    EXPECT_EQ(TextOf(memo)->cursorPosition(), c.after);
  }
}

// A copy is the selection whole, however long: Russian letters in two bytes of UTF-8 each, and a
// character beyond the basic plane just where the copy is made a part at a time.
TEST_F(BareMemoTest, ACopyIsTheSelectionWhole) {
  constexpr int kPart = 1 << 16;
  TMemo* memo = Memo({std::string(kPart - 2, 'a') + Cp("Ж"), Cp("ёж")});
  QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(
      kPart - 1, QString::fromUtf8("😀"));
  const QString whole = AccessibleText(memo);
  ASSERT_EQ(whole.mid(kPart - 2, 3), QString::fromUtf8("Ж😀"));
  Press(memo, {K(Qt::Key_A, Qt::ControlModifier), K(Qt::Key_C, Qt::ControlModifier)});
  EXPECT_EQ(QApplication::clipboard()->text(), whole);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("text/plain"), whole.toUtf8());
  // A part of it, from inside the pair's line to the end.
  TextOf(memo)->setSelection(0, kPart - 3, TextOf(memo)->characterCount());
  Press(memo, {K(Qt::Key_C, Qt::ControlModifier)});
  EXPECT_EQ(QApplication::clipboard()->text(), whole.mid(kPart - 3));
}

// A screen reader gets at most 1 MiB characters for one request: what it asks for at once, the
// whole text or a line longer than that, comes in pieces, each from where the one before ended,
// and a piece does not end inside a surrogate pair.
TEST_F(BareMemoTest, AScreenReaderGetsALargeTextInPiecesOfAtMostAMebibyte) {
  constexpr int kPiece = 1 << 20, kLine = kPiece * 3 / 2;
  TMemo* memo = Memo({std::string(kLine, 'a'), "b"});
  QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(
      kPiece - 1, QString::fromUtf8("😀"));
  QAccessibleTextInterface* text = TextOf(memo);
  const int size = kLine + 2 + 3;  // the pair, the breaks and "b"
  ASSERT_EQ(text->characterCount(), size);
  const QString whole = QString(kPiece - 1, u'a') + QString::fromUtf8("😀") +
                        QString(kLine - kPiece + 1, u'a') + QStringLiteral("\nb\n");
  EXPECT_EQ(text->text(0, -1), whole.left(kPiece - 1));
  EXPECT_EQ(text->text(kPiece - 1, size), whole.mid(kPiece - 1, kPiece));
  EXPECT_EQ(text->text(size - 3, -1), "\nb\n");
  EXPECT_EQ(text->text(5, 2), "");

  struct TCase {
    QAccessible::TextBoundaryType type;
    std::vector<std::pair<int, int>> pieces;
  };
  const int lineEnd = kLine + 3;  // after the first line's break
  const TCase cases[] = {
      {QAccessible::NoBoundary, {{0, kPiece - 1}, {kPiece - 1, size}}},
      {QAccessible::ParagraphBoundary, {{0, kPiece - 1}, {kPiece - 1, lineEnd}, {lineEnd, size}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<std::pair<int, int>> pieces;
    for (int at = 0, start = 0, end = 0; at < size; at = end) {
      const QString piece = text->textAtOffset(at, c.type, &start, &end);
      EXPECT_EQ(piece, whole.mid(start, end - start));
      pieces.emplace_back(start, end);
      if (end <= at) break;
    }
    EXPECT_EQ(pieces, c.pieces);
    // Inside a piece, the one after it and the one before.
    int start = 0, end = 0;
    text->textAfterOffset(10, c.type, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), c.pieces[1]);
    text->textBeforeOffset(kPiece, c.type, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), c.pieces[0]);
  }
}

}  // namespace

namespace {

// Sends a key that carries `text`, as a keyboard layout sends it.
void Send(TMemo* memo, const char* utf8, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
          Qt::Key key = Qt::Key_unknown) {
  QTest::sendKeyEvent(QTest::Click, memo, key, QString::fromUtf8(utf8), modifiers);
}

TEST_F(BareMemoTest, EveryCharacterAKeyboardSendsIsTyped) {
  struct TCase {
    const char* name;
    const char* text;
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    const char* typed;  // what comes into the text; empty when nothing does
  };
  const TCase cases[] = {
      {"a character beyond the basic plane", "😀", Qt::NoModifier, Qt::Key_unknown, "😀"},
      {"a letter beyond the basic plane", "𝔸", Qt::NoModifier, Qt::Key_unknown, "𝔸"},
      {"ZWNJ on Shift+Space, as a Persian layout sends it", "\u200c", Qt::ShiftModifier,
       Qt::Key_Space, "\u200c"},
      {"ZWNJ on Ctrl+Shift", "\u200c", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_2,
       "\u200c"},
      {"ZWJ", "\u200d", Qt::NoModifier, Qt::Key_unknown, "\u200d"},
      {"a right-to-left mark", "\u200f", Qt::NoModifier, Qt::Key_unknown, "\u200f"},
      {"a soft hyphen", "\u00ad", Qt::NoModifier, Qt::Key_unknown, "\u00ad"},
      {"a private-use character", "\ue000", Qt::NoModifier, Qt::Key_unknown, "\ue000"},
      {"a letter with AltGr", "@", Qt::ControlModifier | Qt::AltModifier, Qt::Key_Q, "@"},
      {"not a control character", "\x1b", Qt::NoModifier, Qt::Key_Escape, ""},
      {"not a letter with Ctrl", "\x02", Qt::ControlModifier, Qt::Key_B, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemo* memo = Memo({"ab"});
    Send(memo, c.text, c.modifiers, c.key);
    EXPECT_EQ(Read(memo), std::string(c.typed) + "ab\n");
    EXPECT_EQ(TextOf(memo)->cursorPosition(), QString::fromUtf8(c.typed).size());
  }
}

TEST_F(BareMemoTest, CtrlKAndCtrlUDeleteToTheLinesEndAndStart) {
  struct TCase {
    const char* name;
    int anchor, caret;
    Qt::Key key;
    const char* text;
  };
  const TCase cases[] = {
      {"Ctrl+K from a line's start empties it", 8, 8, Qt::Key_K, "one two\n\nfive\n"},
      {"Ctrl+K in a line", 12, 12, Qt::Key_K, "one two\nthre\nfive\n"},
      {"Ctrl+K at a line's end keeps its break", 18, 18, Qt::Key_K, "one two\nthree four\nfive\n"},
      {"Ctrl+K from the anchor of a selection", 2, 5, Qt::Key_K, "on\nthree four\nfive\n"},
      {"Ctrl+U in a line", 12, 12, Qt::Key_U, "one two\ne four\nfive\n"},
      {"Ctrl+U at a line's end", 7, 7, Qt::Key_U, "\nthree four\nfive\n"},
      {"Ctrl+U at a line's start keeps the break before it", 8, 8, Qt::Key_U,
       "one two\nthree four\nfive\n"},
      {"Ctrl+U to the anchor of a selection", 14, 12, Qt::Key_U, "one two\nfour\nfive\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemo* memo = Memo({"one two", "three four", "five"});
    TextOf(memo)->setSelection(0, c.anchor, c.caret);
    QTest::keyClick(memo, c.key, Qt::ControlModifier);
    EXPECT_EQ(Read(memo), c.text);
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Read(memo), "one two\nthree four\nfive\n");
  }
}

TEST_F(BareMemoTest, ATripleClickSelectsTheLineWithItsBreak) {
  std::string wrapped;
  for (int i = 0; i < 12; ++i) wrapped += "word" + std::to_string(i) + " ";
  TMemo* memo = Memo({"one two", wrapped, "last"}, {160, 200});
  ASSERT_GT(Rows(memo).size(), 4u);  // the second line wraps
  const auto box = [memo](int offset) {
    const QRect global = TextOf(memo)->characterRect(offset);
    return memo->viewport()->mapFromGlobal(global.center());
  };
  const auto selected = [memo] {
    int start = 0, end = 0;
    TextOf(memo)->selection(0, &start, &end);
    return TextOf(memo)->text(start, end).toStdString();
  };
  struct TCase {
    const char* name;
    int offset;
    std::string line;
  };
  const TCase cases[] = {
      {"a short line", 2, "one two\n"},
      {"a wrapped line, on its second row", 8 + 40, wrapped + "\n"},
      {"the last line", 8 + static_cast<int>(wrapped.size()) + 2, "last\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, box(c.offset));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, box(c.offset));
    EXPECT_EQ(selected(), c.line);
    // A fourth click places the caret again.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, box(c.offset));
    EXPECT_EQ(TextOf(memo)->selectionCount(), 0);
  }
}

// A drag after a double click goes on by words, and after a triple click by lines, as the
// toolkit's editor does: the word or the line clicked stays selected, and the other end of the
// selection goes to the start of the word or the line under the mouse above it, or to the end of
// the one below.
TEST_F(BareMemoTest, ADragAfterADoubleOrATripleClickSelectsByWordsOrByLines) {
  struct TCase {
    const char* name;
    int clicks;
    std::vector<int> dragged;  // the characters that the mouse goes over, one after another
    std::string selected;
    int caret;
  };
  const TCase cases[] = {
      {"a triple click, dragged down a line", 3, {36}, "four five six\nseven eight\n", 40},
      {"a triple click, dragged up a line", 3, {2}, "one two three\nfour five six\n", 0},
      {"a triple click, dragged within its line", 3, {25, 15}, "four five six\n", 28},
      {"a triple click, dragged down, then up", 3, {36, 5}, "one two three\nfour five six\n", 0},
      {"a triple click, to the last line", 3, {41}, "four five six\nseven eight\nnine\n", 45},
      // Dragged by words, the caret goes to the end of the word under the mouse that is nearer.
      {"a double click, dragged right to the end of a word", 2, {26}, "five six", 27},
      {"a double click, dragged right to the start of a word", 2, {25}, "five ", 24},
      {"a double click, dragged left", 2, {15}, "four five", 14},
      {"a double click, dragged down a row", 2, {36}, "five six\nseven ", 34},
      {"a double click, dragged within its word", 2, {21}, "five", 23},
      {"a double click, dragged right and then left", 2, {25, 15}, "four five", 14},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A memo of its own for each, so that the double click of the case before does not make its
    // first click a third one.
    // Offsets: "four" 14, "five" 19, "six" 24, "seven" 28, "eight" 34, "nine" 40, the end 45.
    TMemo* memo = Memo({"one two three", "four five six", "seven eight", "nine"}, {160, 200});
    QWidget* area = memo->viewport();
    const auto at = [memo, area](int offset) {
      return area->mapFromGlobal(TextOf(memo)->characterRect(offset).center());
    };
    const QPoint clicked = at(20);  // in "five"
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, clicked);
    QMouseEvent twice(QEvent::MouseButtonDblClick, clicked, area->mapToGlobal(clicked),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &twice);
    if (c.clicks == 3) {
      QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, clicked);
      QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, clicked);
    }
    QPoint to = clicked;
    for (const int offset : c.dragged) {
      to = at(offset);
      QMouseEvent move(QEvent::MouseMove, to, area->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(area, &move);
    }
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
    int start = 0, end = 0;
    TextOf(memo)->selection(0, &start, &end);
    EXPECT_EQ(TextOf(memo)->text(start, end).toStdString(), c.selected);
    EXPECT_EQ(TextOf(memo)->cursorPosition(), c.caret);
    // A move after the release selects no more.
    QMouseEvent after(QEvent::MouseMove, clicked, area->mapToGlobal(clicked), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &after);
    EXPECT_EQ(TextOf(memo)->cursorPosition(), c.caret);
  }
}

// What a screen reader is told of a text at an offset: the toolkit's events add the text's length
// to the offset in int, so both stay within it.
TEST(AccessibleSpanTest, AnEventsTextEndsWithinTheReachOfIntOffsets) {
  constexpr std::size_t kMax = INT_MAX;
  struct TCase {
    std::size_t at;
    const char* text;
    int offset;
    const char* told;
  };
  const TCase cases[] = {
      {0, "abc", 0, "abc"},
      {kMax - 3, "abc", INT_MAX - 3, "abc"},
      {kMax - 1, "abc", INT_MAX - 1, "a"},
      {kMax, "abc", INT_MAX, ""},
      {kMax + 1, "x", INT_MAX, ""},
      {std::size_t{1} << 40, "x", INT_MAX, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.at);
    const TAccessibleSpan span = AccessibleSpan(c.at, QString::fromUtf8(c.text));
    EXPECT_EQ(span.at, c.offset);
    EXPECT_EQ(span.text, QString::fromUtf8(c.told));
  }
}

// A text longer than a screen reader's int offsets reach: the reader reads, moves and edits it up
// to INT_MAX, and the user types at its end.
TEST_F(BareMemoTest, AScreenReaderWorksUpToTheReachOfIntOffsets) {
  // A line of 1 MiB shown 2049 times is a text of more than 2^31 characters, in 1 MiB of memory.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("slovomer-memo-" + std::to_string(getpid()));
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(std::size_t{1} << 20, 'a') << "\r\n";
  }
  TStringList store;
  store.LoadFromFile(file.string());
  std::filesystem::remove(file);
  TMemo* memo = Memo({});
  memo->Lines()->Update([&] {
    for (int i = 0; i < 2049; ++i) memo->Lines()->Add(store.Strings(0));
  });
  QApplication::processEvents();
  QAccessibleTextInterface* text = TextOf(memo);
  EXPECT_EQ(text->characterCount(), INT_MAX);

  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_X);
  EXPECT_EQ(text->cursorPosition(), INT_MAX);
  text->setCursorPosition(INT_MAX - 2);
  EXPECT_EQ(text->cursorPosition(), INT_MAX - 2);
  int start = 0, end = 0;
  EXPECT_EQ(text->textAtOffset(INT_MAX - 1, QAccessible::CharBoundary, &start, &end), "a");
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(INT_MAX - 1, INT_MAX));
  text->textAfterOffset(INT_MAX - 1, QAccessible::WordBoundary, &start, &end);
  EXPECT_LE(start, end);
  QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(INT_MAX - 1,
                                                                                   "y");
  EXPECT_EQ(text->text(INT_MAX - 2, INT_MAX), "ay");
  text->setSelection(0, INT_MAX - 1, INT_MAX);
  text->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(INT_MAX - 1, INT_MAX));
}

}  // namespace

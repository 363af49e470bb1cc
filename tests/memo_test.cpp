// The memo on its own, without the window: its rows after edits and changes of size and font,
// the keys, the clipboard, the mouse and what a screen reader gets of a large text.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "cp1251.h"
#include "memo_fixture.h"
#include "string_list.h"

namespace {

TEST_F(BareMemoTest, EditsAndChangesOfSizeAndFontShowTheRowsAFreshPanelWouldShow) {
  // A case lays out a memo, changes it and compares its rows with those of a new memo given the
  // resulting text at once. A row left over from the earlier layout, or one wrapped at an old
  // width, shows up as a difference.
  std::string words, chunks;
  for (int i = 0; i < 12; ++i) words += "word" + std::to_string(i) + " ";
  for (int i = 0; i < 1200; ++i) chunks += "abc ";  // laid out in more than one chunk
  struct TCase {
    const char* name;
    std::function<void(TMemo*)> change;
  };
  // The inputs are captured by value, because the function runs later, when the list passed in is
  // gone.
  const auto keys = [](const std::vector<TInput>& inputs) {
    return [inputs](TMemo* memo) { Press(memo, inputs); };
  };
  // In a panel with a scroll bar while its text is taller than the panel, an edit that leaves
  // the text shorter: the bar goes, and the rows wrap at the width it leaves. The caret is put at
  // `caret` before the keys, counted from the text's end when below 0.
  const std::string longWord(150, 'x');  // wraps at a column of the panel's width
  // A negative caret suits a case that keeps the text's tail: the long word, the break, "last" and
  // its break are 150 + 6 characters, so -156 is where the long word starts, whatever comes before
  // it. Ctrl+Shift+Home from there selects what is to go.
  const auto shortened = [](int caret, const std::vector<TInput>& inputs) {
    return [caret, inputs](TMemo* memo) {
      // The fixture turns the bars off; here the bar has to come and go with the height of the
      // text, since it changes the width that the rows wrap at.
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      // Lets the bar appear and the text wrap beside it before the edit, so the edit is what takes
      // it away.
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
    // A new memo for each case, with lines that wrap at blanks, a short one, a very long one and
    // one that has no blank to wrap at.
    TMemo* memo = Memo({words, "x", words, chunks, longWord, "last"});
    Rows(memo);  // every row laid out before the change
    c.change(memo);
    QApplication::processEvents();
    const std::vector<std::string> rows = Rows(memo);
    // Fresh has to be made after the change, as it copies the memo's text, size and font at that
    // moment. Its scroll bars are off, so in the cases where the bar goes away, equal rows mean
    // that the text was wrapped again at the full width. With everything deleted both lists are
    // empty.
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
    if (c.caret == c.anchor) {
      EXPECT_EQ(TextOf(memo)->selectionCount(), 0);
    } else {
      EXPECT_EQ(Selection(memo),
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
  // The character takes two UTF-16 units, at offsets 1 and 2, so 1 is before it and 3 after it. A
  // caret at 2, or a deletion of one unit, would split the pair.
  const TCase cases[] = {
      {"Backspace after it", 3, K(Qt::Key_Backspace), "ab c", 1},
      {"Delete before it", 1, K(Qt::Key_Delete), "ab c", 1},
      {"Right over it", 1, K(Qt::Key_Right), "a😀b c", 3},
      {"Left over it", 3, K(Qt::Key_Left), "a😀b c", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The lines that Memo takes are Windows-1251, which has no such character, so the memo starts
    // empty and the text is inserted through the accessible interface.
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
  TMemo* memo = Memo({std::string(kPart - 2, 'a') + cp1251::FromUtf8("Ж"), cp1251::FromUtf8("ёж")});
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
  // The line is one and a half pieces long, so it needs exactly two.
  constexpr int kPiece = 1 << 20, kLine = kPiece * 3 / 2;
  TMemo* memo = Memo({std::string(kLine, 'a'), "b"});
  // The pair takes offsets kPiece - 1 and kPiece, just where a full first piece would cut it.
  QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(
      kPiece - 1, QString::fromUtf8("😀"));
  QAccessibleTextInterface* text = TextOf(memo);
  const int size = kLine + 2 + 3;  // the pair, the breaks and "b"
  ASSERT_EQ(text->characterCount(), size);
  const QString whole = QString(kPiece - 1, u'a') + QString::fromUtf8("😀") +
                        QString(kLine - kPiece + 1, u'a') + QStringLiteral("\nb\n");
  // An end of -1 means up to the end of the text. The piece is one short of the limit, because one
  // unit more would take half of the pair.
  EXPECT_EQ(text->text(0, -1), whole.left(kPiece - 1));
  // The rest of the text, 524294 characters, is below the limit, so this piece runs to the end.
  EXPECT_EQ(text->text(kPiece - 1, size), whole.mid(kPiece - 1, kPiece));
  EXPECT_EQ(text->text(size - 3, -1), "\nb\n");
  // An end before the start gives an empty text and not a swapped range.
  EXPECT_EQ(text->text(5, 2), "");

  struct TCase {
    QAccessible::TextBoundaryType type;
    std::vector<std::pair<int, int>> pieces;
  };
  const int lineEnd = kLine + 3;  // after the first line's break
  // With kPiece = 1048576 and size = 1572869, the text without boundaries comes as 0 to 1048575
  // and 1048575 to 1572869. By paragraphs the second piece stops at 1572867, after the first
  // line's break, and "b\n" is a piece of its own.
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
      // Without progress the loop would never end; the comparison below then reports the pieces
      // gathered so far.
      if (end <= at) break;
    }
    EXPECT_EQ(pieces, c.pieces);
    // Inside a piece, the one after it and the one before.
    int start = 0, end = 0;
    // Offset 10 is in the first piece, so the second is expected, with the same bounds as in the
    // walk above.
    text->textAfterOffset(10, c.type, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), c.pieces[1]);
    // kPiece is the second half of the pair, which belongs to the second piece; the one before it
    // is the first.
    text->textBeforeOffset(kPiece, c.type, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), c.pieces[0]);
  }
}

}  // namespace

namespace {

// Sends a key that carries `text`, as a keyboard layout sends it.
void Send(TMemo* memo, const char* utf8, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
          Qt::Key key = Qt::Key_unknown) {
  // The text is given apart from the key, so a case can pair any key and modifiers with a text
  // that the key alone would not produce. Click sends both the press and the release.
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
  // The modifiers alone don't decide: AltGr arrives as Ctrl+Alt and its "@" is typed, and ZWNJ is
  // typed with Ctrl+Shift held. What stays out are the control characters, such as "\x1b" from
  // Escape and "\x02" from Ctrl+B.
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
    // The caret counts UTF-16 units: 2 after a character beyond the basic plane, 1 after ZWNJ, and
    // 0 when nothing was typed.
    EXPECT_EQ(TextOf(memo)->cursorPosition(), QString::fromUtf8(c.typed).size());
  }
}

TEST_F(BareMemoTest, CtrlKAndCtrlUDeleteToTheLinesEndAndStart) {
  struct TCase {
    const char* name;
    // Equal when there is no selection. With one, the deletion is measured from the anchor and not
    // from the caret.
    int anchor, caret;
    Qt::Key key;
    const char* text;
  };
  // The lines start at 0, 8 and 19. With the anchor at 2 and the caret at 5, Ctrl+K leaves "on";
  // measured from the caret it would leave "one t". With the anchor at 14 and the caret at 12,
  // Ctrl+U takes "three " and leaves "four". At the edge of a line nothing goes, so lines are not
  // joined.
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
    // The second argument is the anchor and the third the caret, so a start above the end, as 14
    // and 12, is a selection made backwards.
    TextOf(memo)->setSelection(0, c.anchor, c.caret);
    QTest::keyClick(memo, c.key, Qt::ControlModifier);
    EXPECT_EQ(Read(memo), c.text);
    // One undo restores the text. In the two cases that delete nothing it must change nothing
    // either, so filling the memo can't be a step that undo takes back.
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
    EXPECT_EQ(Selected(memo), c.line);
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
      MoveMouse(area, to);
    }
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(Selected(memo), c.selected);
    EXPECT_EQ(TextOf(memo)->cursorPosition(), c.caret);
    // A move after the release selects no more.
    MoveMouse(area, clicked, Qt::NoButton);
    EXPECT_EQ(TextOf(memo)->cursorPosition(), c.caret);
  }
}

// What a screen reader is told of a text at an offset: the toolkit's events add the text's length
// to the offset in int, so both stay within it.
TEST(AccessibleSpanTest, AnEventsTextEndsWithinTheReachOfIntOffsets) {
  // Kept as size_t, so that kMax + 1 is a larger offset and does not overflow int.
  constexpr std::size_t kMax = INT_MAX;
  struct TCase {
    std::size_t at;
    const char* text;
    int offset;
    const char* told;
  };
  // At kMax - 3 the three characters end exactly at INT_MAX and are told whole; at kMax - 1 there
  // is room for one. From kMax on the offset stays at INT_MAX with no text. The offset 2^40 has
  // zeros in its low 32 bits, so a plain narrowing to int would give 0 in its place.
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
    // The stream lives in a block of its own, so that it is closed and its data written before the
    // file is loaded.
    std::ofstream out(file, std::ios::binary);
    out << std::string(std::size_t{1} << 20, 'a') << "\r\n";
  }
  TStringList store;
  store.LoadFromFile(file.string());
  // The file goes as soon as it is loaded, so the store has to serve its line from here on without
  // the file's name.
  std::filesystem::remove(file);
  TMemo* memo = Memo({});
  memo->Lines()->Update([&] {
    // With its break a line has 1048577 characters; 2049 of them make 2148534273, over INT_MAX by
    // about a million.
    for (int i = 0; i < 2049; ++i) memo->Lines()->Add(store.Strings(0));
  });
  QApplication::processEvents();
  QAccessibleTextInterface* text = TextOf(memo);
  // The count stops at the largest int and does not wrap round to a negative number.
  EXPECT_EQ(text->characterCount(), INT_MAX);

  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  // The letter goes in at the true end, beyond what an int can tell, so the caret is reported as
  // INT_MAX.
  QTest::keyClick(memo, Qt::Key_X);
  EXPECT_EQ(text->cursorPosition(), INT_MAX);
  text->setCursorPosition(INT_MAX - 2);
  EXPECT_EQ(text->cursorPosition(), INT_MAX - 2);
  int start = 0, end = 0;
  EXPECT_EQ(text->textAtOffset(INT_MAX - 1, QAccessible::CharBoundary, &start, &end), "a");
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(INT_MAX - 1, INT_MAX));
  text->textAfterOffset(INT_MAX - 1, QAccessible::WordBoundary, &start, &end);
  // The next word lies at or beyond the reach, so what is asked of its bounds is just that they
  // stay in order.
  EXPECT_LE(start, end);
  QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(INT_MAX - 1,
                                                                                   "y");
  // "y" went in at INT_MAX - 1, so the last two characters within reach are the "a" before it and
  // "y" itself.
  EXPECT_EQ(text->text(INT_MAX - 2, INT_MAX), "ay");
  // The last character within reach can still be selected, with INT_MAX as the end of the range.
  text->setSelection(0, INT_MAX - 1, INT_MAX);
  text->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(INT_MAX - 1, INT_MAX));
}

}  // namespace

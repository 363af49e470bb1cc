// The window's panels as the user works in them: typing and keys, the mouse, the clipboard, undo
// and redo, the context menu, wrapping and scrolling, input methods and the accessible text.
#include <QAccessible>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <memory>
#include <utility>

#include "form_fixture.h"
#include "form_panels.h"
#include "memo_fixture.h"

namespace {

// Qt keeps the interface and deletes it with the widget, so callers must not delete it.
QAccessibleInterface* AccessibleOf(TMemo* memo) {
  return QAccessible::queryAccessibleInterface(memo);
}

class MemoTest : public FormTest {
 protected:
  // Shows the file's first line in the line panel, with the focus in it, the caret at its start.
  TMemo* LinePanel(const std::string& line) {
    // The "1" given to Run is the line's number in the file. The file is written first, because
    // the button's work reads it.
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
  // Does the inputs, typing the texts as the keyboard layout types them.
  void Do(TMemo* memo, const std::vector<TInput>& inputs) const {
    // Press handles the keys and hands each text back to this callback, since Type belongs to the
    // fixture.
    Press(memo, inputs, [this](TMemo* field, const QString& text) { Type(field, text); });
  }
  // The box of the character at offset on the screen, in the panel's viewport; empty when the
  // character is not on the screen.
  static QRect BoxOf(TMemo* memo, int offset) {
    // The text interface answers in screen coordinates, while mouse events and the checks here
    // need the viewport's. A character that is only partly inside the viewport counts as off the
    // screen. The QRect() returned then is both empty and invalid, so callers may test it with
    // isEmpty or isValid.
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
  // Every case starts from "one two" and its break, with the caret at 0. In the second, End goes
  // to 7, Left to 6, Return leaves "one tw" and "o", and the x lands before the "o". Ctrl+End goes
  // to 8, behind the closing break, so the "!" stands on a line of its own.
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
    // The panel is filled again for each case, so neither the text nor the caret of the case
    // before carries over.
    TMemo* memo = LinePanel("one two");
    Do(memo, c.inputs);
    EXPECT_EQ(Read(memo), c.text);
  }
}

TEST_F(MemoTest, TabMovesTheFocusOnAndTypesNothing) {
  TMemo* memo = WholeText("a\r\n");
  QTest::keyClick(memo, Qt::Key_Tab);
  // Both checks are needed: the focus has moved to the button, and no tab character was left in
  // the text on the way.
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
  // "before" is put on the clipboard ahead of the inputs and "after" is what it must hold behind
  // them. The pasted text has all three kinds of break: each becomes one "\n" in the panel, while
  // the clipboard keeps its own bytes. In the last case the pasted "xy" leaves the caret at 2,
  // Shift+Home selects it, and the cut brings the line back to "one two".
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
  // A menu is built for each call, so its items tell what can be done at that moment. The caller
  // owns it and deletes it. Separators are left out, and so are the "&" marks of the access keys,
  // which are not part of the visible caption.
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
  // Nothing has been edited or selected yet, so only pasting and selecting everything are on;
  // pasting is on because the clipboard was given text above.
  EXPECT_EQ(menu(), (Items{{"Отменить действие\tCtrl+Z", false},
                           {"Повторить действие\tCtrl+Y", false},
                           {"Вырезать\tCtrl+X", false},
                           {"Копировать\tCtrl+C", false},
                           {"Вставить\tCtrl+V", true},
                           {"Удалить", false},
                           {"Выделить всё\tCtrl+A", true}}));

  // Its commands do what they say.
  const auto run = [memo](const char* caption) {
    // Captions are matched by their beginning, as the shortcut follows them after a tab. The
    // action must be triggered before the menu is deleted, since the menu owns it.
    QMenu* shown = memo->createStandardContextMenu();
    for (QAction* action : shown->actions())
      if (action->text().remove('&').startsWith(QString::fromUtf8(caption))) action->trigger();
    delete shown;
  };
  run("Вставить");
  EXPECT_EQ(Read(memo), "pasted one two\n");
  run("Выделить всё");
  // Item 2 is the cut command, off in the list above and on now that there is a selection.
  EXPECT_EQ(menu()[2], (std::pair<std::string, bool>{"Вырезать\tCtrl+X", true}));
  run("Удалить");
  EXPECT_EQ(Read(memo), "");
  run("Отменить действие");
  EXPECT_EQ(Read(memo), "pasted one two\n");
}

TEST_F(MemoTest, TheMousePlacesTheCaretAndSelects) {
  TMemo* memo = LinePanel("alpha beta gamma");
  // The click goes to the left edge of the "b" at offset 6, as a click in a character's middle
  // could put the caret on either side of it.
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, BoxOf(memo, 6).topLeft());
  EXPECT_EQ(TextOf(memo)->cursorPosition(), 6);
  Type(memo, "X");
  EXPECT_EQ(Read(memo), "alpha Xbeta gamma\n");

  // A drag selects from where it starts to where it ends.
  const QPoint from = BoxOf(memo, 0).topLeft(), to = BoxOf(memo, 5).topLeft();
  QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, from);
  MoveMouse(memo->viewport(), to);
  QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, to);
  // The drag ends at the left edge of the space at offset 5, so the selection is 0 to 5, "alpha"
  // without the space.
  EXPECT_EQ(Selection(memo), std::make_pair(0, 5));

  // A double click selects the word.
  QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, BoxOf(memo, 14).center());
  EXPECT_EQ(Selected(memo), "gamma");
}

TEST_F(MemoTest, ALongLineWrapsAtThePanelsWidthInRowsThatFitIt) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += "word" + std::to_string(i) + " ";
  TMemo* memo = LinePanel(line);
  const std::vector<std::string> rows = Rows(memo);
  ASSERT_GT(rows.size(), 5u);
  std::string joined;
  for (const std::string& row : rows) joined += row;
  // Wrapping only divides the text: the rows put together give every character back, with the
  // spaces at which they were broken.
  EXPECT_EQ(joined, line + "\n");
  // Each row fits the panel: its last character ends inside it, and no row breaks a word.
  int at = 0;
  for (const std::string& row : rows) {
    if (at < TextOf(memo)->characterCount() && BoxOf(memo, at).isEmpty()) break;  // below
    // Steps back over the space or break that closes the row. For "word0 word1 ", 12 characters
    // long, this is at + 10, the "1". Bytes can be counted as characters here because the text is
    // plain ASCII.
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
  // The break after the last line is counted too and stands at the count minus 1.
  const int last = TextOf(memo)->characterCount() - 2;  // the last line's last character
  QScrollBar* bar = memo->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // The last line must start out of view, or the cases below would pass without any scrolling.
  EXPECT_FALSE(BoxOf(memo, last).isValid());
  struct TCase {
    const char* name;
    std::function<void()> scroll;
  };
  // The pages and the wheel steps are more than a careful count would give; overshooting does no
  // harm, as the bar stops at its maximum.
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
    // Each way of scrolling starts from the top, and the assertion after this proves it before the
    // scrolling is judged.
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
  // This is the offset of the closing break. Once the caret has gone to the end, the character
  // before the break is the one looked for.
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
  // This event has no composing text, only the final one, so "жу" goes and "жук" comes in at the
  // caret. The caret was at 1 and moves past three letters to 4; the surrounding text is the line
  // without its break.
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
  // Each "\r\n" counts as one character: 10 + 1 + 6 + 1 = 18. The second line therefore starts at
  // 11 and, with its break, ends at 18.
  EXPECT_EQ(text->characterCount(), 18);
  int start = 0, end = 0;
  EXPECT_EQ(text->textAtOffset(3, QAccessible::WordBoundary, &start, &end), "first");
  EXPECT_EQ(text->textAtOffset(13, QAccessible::ParagraphBoundary, &start, &end), "second\n");
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(11, 18));
  EXPECT_EQ(text->textAfterOffset(3, QAccessible::LineBoundary, &start, &end), "second\n");

  QTest::keyClick(memo, Qt::Key_Down);
  EXPECT_EQ(text->cursorPosition(), 11);
  // A caret set through the interface is the panel's own, so the typing that follows goes in at 5,
  // right after "first". The replacement then takes offsets 0 to 5 and leaves the "!" in place.
  text->setCursorPosition(5);
  Type(memo, "!");
  EXPECT_EQ(Read(memo), "first! line\nsecond\n");
  panel->editableTextInterface()->replaceText(0, 5, "last");
  EXPECT_EQ(Read(memo), "last! line\nsecond\n");
  // The point goes in as screen coordinates, so the box is mapped back from the viewport first.
  EXPECT_EQ(text->offsetAtPoint(memo->viewport()->mapToGlobal(BoxOf(memo, 2).center())), 2);
}

TEST_F(MemoTest, PanelsShowTheWindowsFontOnTheTextBackground) {
  for (TMemo* memo : {Form1->Memo1, Form1->Memo2, Form1->Memo3}) {
    EXPECT_EQ(memo->font().pixelSize(), 11);
    EXPECT_EQ(memo->viewport()->backgroundRole(), QPalette::Base);
    // The role only names the colour; this flag makes Qt paint it.
    EXPECT_TRUE(memo->viewport()->autoFillBackground());
    EXPECT_EQ(memo->frameStyle(), QFrame::StyledPanel | QFrame::Sunken);
    EXPECT_EQ(memo->focusPolicy(), Qt::StrongFocus);
  }
}

// The memo's tests stand memos of their own where the window's panels stand, as they read them
// from the window's layout: such a memo shows the panel's view, font, scroll bars and rows.
TEST_F(MemoTest, AMemoLaidOutAsAPanelOfTheLayoutShowsWhatThePanelShows) {
  std::vector<std::string> lines;
  for (int i = 0; i < 90; ++i) {
    std::string line;
    for (int word = 0; word < i % 9 * 14; ++word) line += word % 3 ? "слово " : "предложение, ";
    lines.push_back(Cp(line.c_str()));
  }
  const std::vector<TFormPanel> panels = FormPanels();
  QStringList read, shown;
  for (const TFormPanel& panel : panels) read.append(panel.name);
  for (const QWidget* widget : Form1->findChildren<QWidget*>())
    if (dynamic_cast<const TMemo*>(widget)) shown.append(widget->objectName());
  // Comparing the joined names checks the order as well, and a mismatch prints both lists whole.
  EXPECT_EQ(read.join(u' ').toStdString(), shown.join(u' ').toStdString());
  for (const TFormPanel& panel : panels) {
    SCOPED_TRACE(panel.name.toStdString());
    auto* inWindow = dynamic_cast<TMemo*>(Form1->findChild<QWidget*>(panel.name));
    ASSERT_NE(inWindow, nullptr);
    const std::unique_ptr<TMemo> own = MemoAs(panel);
    own->show();
    Form1->ShowPanel(inWindow);
    for (TMemo* memo : {inWindow, own.get()})
      memo->Lines()->Update([&] {
        for (const std::string& line : lines) memo->Lines()->Add(line);
      });
    // Layout and scroll bar changes may still be waiting as events; they are handled before sizes
    // and ranges are read.
    QApplication::processEvents();
    const auto view = [](const TMemo* memo) {
      return std::pair(memo->viewport()->width(), memo->viewport()->height());
    };
    EXPECT_EQ(view(own.get()), view(inWindow));
    // Compared as text first, so that a failure shows which part of the font differs.
    EXPECT_EQ(own->font().toString().toStdString(), inWindow->font().toString().toStdString());
    EXPECT_EQ(own->font(), inWindow->font());
    EXPECT_EQ(own->verticalScrollBarPolicy(), inWindow->verticalScrollBarPolicy());
    EXPECT_EQ(own->horizontalScrollBarPolicy(), inWindow->horizontalScrollBarPolicy());
    EXPECT_EQ(own->verticalScrollBar()->maximum(), inWindow->verticalScrollBar()->maximum());
    EXPECT_EQ(Rows(own.get()), Rows(inWindow));
  }
}

TEST_F(MemoTest, EditingAPanelChangesNeitherTheFileNorTheOtherPanels) {
  TMemo* memo = WholeText("one\r\ntwo\r\n");
  Type(memo, "typed ");
  EXPECT_EQ(PanelLines(memo), (Lines{"typed one", "two"}));
  Run(Form1->Button2, "1");
  // The line comes from the file, so it is "one" although the other panel shows "typed one";
  // showing it must not refill that panel either.
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{"one"});
  EXPECT_EQ(PanelLines(memo), (Lines{"typed one", "two"}));
}

TEST_F(MemoTest, AHiddenPanelKeepsItsLinesWhenTheFileChangesToOneOfTheSameSize) {
  WriteFile("test.txt", "old one\r\nold two\r\n");
  Click(Form1->Button1);
  // Both texts are 18 bytes long, so the size alone cannot tell that the file has changed. The
  // line asked for next must still come from the new text, while the first panel keeps showing the
  // old.
  WriteFile("test.txt", "new one\r\nnew two\r\n");
  Run(Form1->Button2, "2");
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{"new two"});
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"old one", "old two"}));
}

}  // namespace

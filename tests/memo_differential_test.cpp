// The memo beside the toolkit's own plain-text editor: the same font, size and text, the same
// keys and clicks, and after every step the same text, caret and selection. It runs where each of
// the window's panels stands, as the window's layout lays them out (form_panels.h), and at other
// sizes whose rows do not fill the view (Places), all in the window's font; the end-to-end test
// runs it once more under a real X server. The steps are fixed sequences of the cases where the two
// once parted, then a seeded random run of keys, clicks, double, triple and Shift+clicks over texts
// with runs of signs; SLOVOMER_DIFFERENTIAL_STEPS sets the length of the run (a few hundred by
// default; thousands by hand), SLOVOMER_DIFFERENTIAL_SEED its seed. What differs on purpose is
// listed in kMeant; besides, the toolkit's editor is given the place its pages keep where the
// memo's caret is set in it after a page (Press), is clicked where it shows what the memo shows
// at the point (ToolkitPoint), and lays out at once the lines above its screen that an edit
// changed (LayOutChangedLines).
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTest>
#include <QTextBlock>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "cp1251.h"
#include "form_panels.h"
#include "memo.h"
#include "memo_fixture.h"

namespace {

// A key, or clicks of the mouse's left button at a point given with the step.
struct TKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  const char* text = "";  // UTF-8, what the key types
  int clicks = 0;         // 1 to 3 for the mouse; 0 for a key
  bool drags = false;     // whether the mouse goes on, its button held, to a second point

  bool Pages() const { return key == Qt::Key_PageUp || key == Qt::Key_PageDown; }
  bool Clicks() const { return clicks > 0; }
};
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The keys of the random run, each as often as it is listed.
const TKey kKeys[] = {
    {"Left", Qt::Key_Left},
    {"Right", Qt::Key_Right},
    {"Up", Qt::Key_Up},
    {"Down", Qt::Key_Down},
    {"Up", Qt::Key_Up},
    {"Down", Qt::Key_Down},
    {"Home", Qt::Key_Home},
    {"End", Qt::Key_End},
    {"PageUp", Qt::Key_PageUp},
    {"PageDown", Qt::Key_PageDown},
    {"PageDown", Qt::Key_PageDown},
    {"shift+Left", Qt::Key_Left, kShift},
    {"shift+Right", Qt::Key_Right, kShift},
    {"shift+Up", Qt::Key_Up, kShift},
    {"shift+Down", Qt::Key_Down, kShift},
    {"shift+Home", Qt::Key_Home, kShift},
    {"shift+End", Qt::Key_End, kShift},
    {"shift+PageUp", Qt::Key_PageUp, kShift},
    {"shift+PageDown", Qt::Key_PageDown, kShift},
    {"ctrl+Left", Qt::Key_Left, kCtrl},
    {"ctrl+Right", Qt::Key_Right, kCtrl},
    {"ctrl+shift+Left", Qt::Key_Left, kCtrlShift},
    {"ctrl+shift+Right", Qt::Key_Right, kCtrlShift},
    {"ctrl+Home", Qt::Key_Home, kCtrl},
    {"ctrl+End", Qt::Key_End, kCtrl},
    {"ctrl+shift+Home", Qt::Key_Home, kCtrlShift},
    {"ctrl+shift+End", Qt::Key_End, kCtrlShift},
    {"Delete", Qt::Key_Delete},
    {"BackSpace", Qt::Key_Backspace},
    {"BackSpace", Qt::Key_Backspace},
    {"ctrl+Delete", Qt::Key_Delete, kCtrl},
    {"ctrl+BackSpace", Qt::Key_Backspace, kCtrl},
    {"Return", Qt::Key_Return},
    {"x", Qt::Key_X, Qt::NoModifier, "x"},
    {"x", Qt::Key_X, Qt::NoModifier, "x"},
    {"y", Qt::Key_Y, Qt::NoModifier, "y"},
    {"space", Qt::Key_Space, Qt::NoModifier, " "},
    {"ж", Qt::Key_unknown, Qt::NoModifier, "ж"},
    {"я", Qt::Key_unknown, Qt::NoModifier, "я"},
    {"ctrl+z", Qt::Key_Z, kCtrl},
    {"ctrl+z", Qt::Key_Z, kCtrl},
    {"ctrl+shift+z", Qt::Key_Z, kCtrlShift},
    {"ctrl+a", Qt::Key_A, kCtrl},
    {"click", Qt::Key_unknown, Qt::NoModifier, "", 1},
    {"double-click", Qt::Key_unknown, Qt::NoModifier, "", 2},
    {"double-click", Qt::Key_unknown, Qt::NoModifier, "", 2},
    {"triple-click", Qt::Key_unknown, Qt::NoModifier, "", 3},
    {"shift+click", Qt::Key_unknown, kShift, "", 1},
    {"shift+click", Qt::Key_unknown, kShift, "", 1},
};
// Drags, which the fixed sequences name; the random run leaves them out.
const TKey kDrags[] = {
    {"drag", Qt::Key_unknown, Qt::NoModifier, "", 1, true},
    {"double-drag", Qt::Key_unknown, Qt::NoModifier, "", 2, true},
    {"triple-drag", Qt::Key_unknown, Qt::NoModifier, "", 3, true},
};

const TKey* KeyNamed(std::string_view name) {
  for (const std::span<const TKey> keys :
       {std::span<const TKey>(kKeys), std::span<const TKey>(kDrags)})
    for (const TKey& key : keys)
      if (key.name == name) return &key;
  return nullptr;
}

// What the user sees of an editor: its text, its caret and its selection.
struct TState {
  QString text;
  int caret, from, to;
  bool operator==(const TState&) const = default;
};

// The caret and the selection, and the text near `at`, a line break shown as ⏎.
std::string Describe(const TState& s, qsizetype at) {
  const qsizetype from = std::max<qsizetype>(0, at - 20);
  QString near = s.text.mid(from, 60);
  near.replace(u'\n', u'⏎');
  return "caret " + std::to_string(s.caret) + ", selection " + std::to_string(s.from) + "-" +
         std::to_string(s.to) + ", text from " + std::to_string(from) + " \"" + near.toStdString() +
         "\"";
}

// A key pressed in both, with what each showed after it.
struct TStep {
  const TKey& key;
  TState before, memo, toolkit;
  // Whether the two showed the same top row before the key, and for a page key before each
  // page key since the toolkit's editor took the place that its pages keep: pages keep the
  // place the first took, until the cursor moves by another key.
  bool sameTop;
  // Whether the toolkit's top row was not the first of its line, before or after the key, and
  // for a page key before or after each page key since its editor took that place.
  bool laterRowOnTop;
  // Whether the toolkit shows the memo's caret on the row next to its own caret's.
  bool nextRow;
  // Whether the toolkit showed its caret on the screen, clear of the margin below the text,
  // before the key, and for a page key before each page key since its editor took the place
  // that its pages keep.
  bool caretShown;
  // Whether the key before this one changed the text, or did so before moves by rows that
  // could not move the caret.
  bool afterEdit;
  // The toolkit's cursor before the key, its column measured afresh where the caret is on the
  // screen, and the column the toolkit kept before the key.
  QTextCursor atCaret;
  int keptX;
  // Whether the memo's caret is on the toolkit's caret's row, and where the toolkit's cursor goes
  // by rows from atCaret.
  bool sameRow, fromCaretColumn;
  // Whether the toolkit's text stayed as it was while its history moved: an undo or a redo that
  // only moved the caret.
  bool onlyCaretStep;
  // Whether keys came after the last double or triple click, with no click without Shift since.
  bool keysAfterUnitClick;
  // For clicks: where the toolkit's editor was clicked and where its drag went, and whether
  // either lay above the text's first row or below its last.
  QPoint toolkitPoint, toolkitTo;
  bool offText;
  // Whether the click's first press was on the selection.
  bool onSelection;
  // Whether the memo's double-click of this step selected blanks; whether its last one before did,
  // with no click without Shift since.
  bool blankWord, afterBlanks;
  // Whether the toolkit's caret stands where a row cut inside a word ends and the next starts.
  bool toolkitAtCut;
};
// Whether the cursor stands where a row of its line, cut inside a word, ends and the next begins.
bool AtCut(const QTextCursor& cursor) {
  const QTextLayout* layout = cursor.block().layout();
  const int at = cursor.positionInBlock();
  const QTextLine row = layout->lineForTextPosition(at);
  return at > 0 && row.isValid() && row.lineNumber() > 0 && row.textStart() == at &&
         !cursor.block().text().at(at - 1).isSpace();
}

// A difference that is meant: when it applies to a key, the toolkit's editor is settled to the
// memo's text where it differs, then given the memo's caret and selection, and the run goes on.
struct TMeant {
  const char* what;
  const char* why;
  bool (*applies)(const TStep& step);
  // Brings the toolkit's editor to the memo's text; after it, the two texts agree.
  void (*settle)(QPlainTextEdit& toolkit, const TStep& step) = nullptr;
  // Whether the toolkit then keeps the column of the caret before the key, as the memo does,
  // in place of its own.
  bool caretColumn = false;
  // Whether the settled toolkit must then show the memo's caret and selection of its own.
  bool sameCaret = false;
};

// Whether the key moves by rows, keeping the column the caret had before it.
bool KeepsColumn(const TKey& key) {
  return key.key == Qt::Key_Up || key.key == Qt::Key_Down || key.key == Qt::Key_PageUp ||
         key.key == Qt::Key_PageDown;
}

bool IsUndoOrRedo(const TKey& key) {
  return key.key == Qt::Key_Z && (key.modifiers & Qt::ControlModifier);
}

// Presses the undo or redo key again in the toolkit's editor while each press only puts back
// (or takes out again) characters of one line, until its text is the memo's.
void UndoOnToTheMemos(QPlainTextEdit& toolkit, const TStep& step) {
  for (int i = 0; i < 8 && toolkit.toPlainText() != step.memo.text; ++i) {
    const QString before = toolkit.toPlainText();
    QTest::keyClick(&toolkit, step.key.key, step.key.modifiers);
    const QString after = toolkit.toPlainText();
    const bool undo = !(step.key.modifiers & Qt::ShiftModifier);
    if ((undo ? after.size() <= before.size() : after.size() >= before.size()) ||
        after.count(u'\n') != before.count(u'\n'))
      return;
  }
}
// Presses the undo or redo key again in the toolkit's editor while a press only moves its caret.
void PastCaretSteps(QPlainTextEdit& toolkit, const TStep& step) {
  for (int i = 0; i < 8; ++i) {
    const QString before = toolkit.toPlainText();
    const int steps = toolkit.document()->availableUndoSteps();
    QTest::keyClick(&toolkit, step.key.key, step.key.modifiers);
    if (toolkit.toPlainText() != before || toolkit.document()->availableUndoSteps() == steps)
      return;
  }
}
// The clicks a user makes: each press and release as the platform sends them, the second press
// of a double click as a double click.
// A drag goes on from the last press to `to` in a few moves, and is released there.
// `pressed`, when given, is told after the last press, before the drag goes on.
void ClickAt(QWidget* viewport, const TKey& key, QPoint at, QPoint to = {},
             const std::function<void()>& pressed = {}) {
  for (int i = 0; i < key.clicks; ++i) {
    if (i == 1) {
      QMouseEvent twice(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, key.modifiers);
      QApplication::sendEvent(viewport, &twice);
    } else {
      QTest::mousePress(viewport, Qt::LeftButton, key.modifiers, at);
    }
    const bool last = i + 1 == key.clicks;
    if (last && pressed) pressed();
    if (last && key.drags)
      for (int step = 1; step <= 4; ++step) {
        const QPoint by = at + (to - at) * step / 4;
        MoveMouse(viewport, by, Qt::LeftButton, key.modifiers);
      }
    QTest::mouseRelease(viewport, Qt::LeftButton, key.modifiers, last && key.drags ? to : at);
  }
}

// Clicks the toolkit's editor again as the step clicked it, on its first or last row under the
// pointer where the step went above the one or below the other.
void ClickOnTheNearestRow(QPlainTextEdit& toolkit, const TStep& step) {
  // The clicks again must not be the third of the step's double click, nor a click after them
  // the third of theirs: the memo's double click was elsewhere. The toolkit's control is given
  // the end of the time for a third click, which stops its timer.
  const auto waitOut = [&toolkit] {
    for (QObject* child : toolkit.children())
      if (child->inherits("QWidgetTextControl"))
        for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(child))
          if (timer.interval == QApplication::doubleClickInterval()) {
            QTimerEvent end(timer.timerId);
            QApplication::sendEvent(child, &end);
          }
  };
  const auto nearest = [&toolkit](QPoint point) {
    QTextCursor start = toolkit.textCursor(), end = start;
    start.movePosition(QTextCursor::Start);
    end.movePosition(QTextCursor::End);
    if (point.y() < toolkit.cursorRect(start).top())
      point.setY(toolkit.cursorRect(start).center().y());
    else if (point.y() > toolkit.cursorRect(end).bottom())
      point.setY(toolkit.cursorRect(end).center().y());
    return point;
  };
  waitOut();
  ClickAt(toolkit.viewport(), step.key, nearest(step.toolkitPoint), nearest(step.toolkitTo));
  waitOut();
}
const TMeant kMeant[] = {
    {"a click or a drag's end above the text's first row or below its last goes to that row, under "
     "the pointer",
     "the memo takes a point in the margin above the first row, or below the last row of a text "
     "shorter than the panel, as one on that row, as it takes a point past a row's end as one at "
     "its end; the toolkit's editor takes the text's start or end; it is given the same clicks and "
     "drags on that row",
     [](const TStep& s) { return s.key.Clicks() && s.offText && s.memo.text == s.toolkit.text; },
     ClickOnTheNearestRow},
    {"a drag from the selection selects anew",
     "the memo has no dragging of text: a drag that starts on the selection selects from there as "
     "any drag does; the toolkit's editor starts to drag the selected text away, which the test "
     "drops nowhere, and leaves the caret where the drag started",
     [](const TStep& s) {
       return s.key.drags && s.key.clicks == 1 && s.onSelection && s.memo.text == s.toolkit.text;
     }},
    {"a double-click on blanks selects them, and a drag or a Shift+click after it goes on by words",
     "the memo selects the blanks that a double-click meets alone, at a line's start or between "
     "blanks, and goes on from them by words; the toolkit's editor selects the word before them, "
     "or nothing at a line's start, and then goes on by characters",
     [](const TStep& s) {
       return (s.blankWord || (s.key.Clicks() && s.afterBlanks)) && s.memo.text == s.toolkit.text;
     }},
    {"a Shift+click, or a drag from the selection, after keys since a double or a triple click "
     "goes on by characters or by its own words",
     "a key that moves the caret or edits ends the word or line of the click before it in the "
     "memo, and Shift+click goes from the selection that they left; the toolkit's editor keeps "
     "that word or line until a click without Shift off its selection, and goes on from it by "
     "words or lines wherever the keys took the caret, as if they had not been",
     [](const TStep& s) {
       return s.key.Clicks() && ((s.key.modifiers & Qt::ShiftModifier) || s.onSelection) &&
              s.keysAfterUnitClick && s.memo.text == s.toolkit.text;
     }},
    {"a row up or down, or a click, onto the last half of a row's last letter stays on the row",
     "where a row is cut inside a word, the toolkit's editor puts its caret at that row's end, "
     "which is the next row's start, and shows it there, a row lower; from there Up cannot leave "
     "it, and a page up that passes it stops there. The memo keeps the caret on the row it went "
     "to, before that letter, and its pages go the whole way",
     [](const TStep& s) {
       const bool byRow = s.key.Clicks() || s.key.key == Qt::Key_Up || s.key.key == Qt::Key_Down;
       return s.toolkitAtCut && s.memo.text == s.toolkit.text &&
              ((byRow && s.memo.caret + 1 == s.toolkit.caret) || s.key.key == Qt::Key_PageUp);
     },
     nullptr, true},
    {"Up, Down, Page Up or Page Down that cannot move drops the selection",
     "the memo takes every such key without Shift as a move that ends the selection, whether "
     "or not the caret could go, as it does Left and Right",
     [](const TStep& s) {
       const bool arrow = (s.key.key == Qt::Key_Up || s.key.key == Qt::Key_Down || s.key.Pages()) &&
                          s.key.modifiers == Qt::NoModifier;
       return arrow && s.before.from != s.before.to && s.memo.text == s.toolkit.text &&
              s.memo.caret == s.toolkit.caret && s.memo.from == s.memo.to;
     }},
    {"a page from another top row keeps another place",
     "scrolling to a caret at the panel's foot, the toolkit's editor counts the rows from a top "
     "row that is a later row of its line a pixel lower (see below), so that its top row may be "
     "one other than the memo's; a page then keeps the caret's place on a screen one row apart, "
     "and the caret ends one row apart",
     [](const TStep& s) { return !s.sameTop && s.key.Pages() && s.memo.text == s.toolkit.text; }},
    {"a page with a later row of a line on the top ends a row apart",
     "the toolkit's editor puts its rows a pixel lower when its top row is not the first of its "
     "line (it places them by the height of the text above, without the last row's leading); a "
     "page that keeps the caret's place to the pixel may then end on the row next to the memo's",
     [](const TStep& s) {
       return s.key.Pages() && s.memo.text == s.toolkit.text && s.laterRowOnTop && s.nextRow;
     }},
    {"a page from a caret off the screen, or on a row whose foot lies in the margin below",
     "the memo first brings the caret's row onto the screen and keeps its place there, as it "
     "does for every move; the toolkit's editor measures the page from the caret where it is, "
     "off the screen, and its pages first scroll on a row shown whole that ends in the margin "
     "below the text, which its other moves leave where it is; later pages keep that place",
     [](const TStep& s) {
       return !s.caretShown && s.key.Pages() && s.memo.text == s.toolkit.text;
     }},
    {"an undo or redo that only moves the caret, where the memo has no more to undo",
     "the toolkit's editor keeps steps in its history that only put the caret back: Return on "
     "an empty line, or Return in place of a selection that reaches the end of a text that ends "
     "with a line break, takes one or two presses more to undo and to redo, which change no "
     "text; the memo's history holds only edits",
     [](const TStep& s) { return s.onlyCaretStep && s.memo.text == s.toolkit.text; }},
    {"an undo or redo that only moves the caret, before the one that changes the text",
     "as above; the toolkit's editor is given its next steps until one changes the text, and "
     "then shows the memo's text, caret and selection",
     [](const TStep& s) { return s.onlyCaretStep && s.memo.text != s.toolkit.text; },
     PastCaretSteps, false, true},
    {"characters deleted one by one go back together wherever they came from",
     "the toolkit's editor joins two deletions only when what they took out lay side by side in "
     "its own store of the characters, which a user does not see: characters typed at other "
     "times, or the end of one text and the start of another, go back one undo apart, and the "
     "caret ends after the last of them; the memo joins deletions side by side in the text",
     [](const TStep& s) {
       return IsUndoOrRedo(s.key) && s.memo.text != s.toolkit.text &&
              s.memo.text.count(u'\n') == s.toolkit.text.count(u'\n');
     },
     UndoOnToTheMemos},
    {"the first move by rows after an edit keeps the column from before the edit",
     "after an edit of more than one line (a line break typed, deleted or brought back, or a "
     "selection over lines replaced) the toolkit's editor measures the column that the next "
     "move by rows keeps on the caret's line as it was laid out before the edit, a column that "
     "is not the caret's; the memo measures it where the caret is, and goes where the toolkit's "
     "editor goes by rows from there",
     [](const TStep& s) {
       return KeepsColumn(s.key) && s.afterEdit && s.keptX != s.atCaret.verticalMovementX() &&
              s.memo.text == s.toolkit.text && s.sameRow && s.fromCaretColumn;
     },
     nullptr, true},
};

// Texts of words in Latin and Cyrillic letters, with long lines that wrap and empty lines; with
// `punctuation`, also runs of signs alone and after words.
std::vector<std::string> Text(int lines, unsigned seed, bool punctuation = false) {
  static const char* const kWords[] = {"слово", "и",    "the",   "рассказ", "word", "да",
                                       "lorem", "мир,", "ipsum", "конец.",  "a",    "длинное"};
  static const char* const kSigns[] = {"...", "###", "+++", ",,,", "да...", "мир,,,", "—", "?!"};
  std::mt19937 random(seed);
  std::vector<std::string> text;
  for (int i = 0; i < lines; ++i) {
    std::string line;
    const int words = static_cast<int>(random() % 30);
    for (int w = 0; w < words; ++w) {
      if (w) line += ' ';
      const bool sign = punctuation && random() % 4 == 0;
      line += sign ? kSigns[random() % std::size(kSigns)] : kWords[random() % std::size(kWords)];
    }
    text.push_back(line);
  }
  return text;
}

// Where the memo stands: where one of the window's panels stands, as the window's layout lays it
// out, or at another size whose rows do not fill the view; all in the window's font.
struct TPlace {
  std::string name;
  TFormPanel panel;
};
std::vector<TPlace> Places() {
  std::vector<TPlace> places;
  for (const TFormPanel& panel : FormPanels()) places.push_back({panel.name.toStdString(), panel});
  places.push_back(
      {"BarAt600x251", {{}, {600, 251}, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff}});
  places.push_back(
      {"NoBarAt333x177", {{}, {333, 177}, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff}});
  return places;
}

void PrintTo(const TPlace& place, std::ostream* out) { *out << place.name; }

class MemoDifferentialTest : public ::testing::TestWithParam<TPlace> {
 protected:
  // The two editors, the memo where the place puts it and the toolkit's of its size, font and
  // scroll bars, holding `lines` each followed by a line break, the caret at the start.
  void Open(const std::vector<std::string>& lines) {
    memo_ = MemoAs(GetParam().panel);
    memo_->show();
    toolkit_ = std::make_unique<QPlainTextEdit>();
    toolkit_->setFont(memo_->font());
    toolkit_->setVerticalScrollBarPolicy(memo_->verticalScrollBarPolicy());
    toolkit_->setHorizontalScrollBarPolicy(memo_->horizontalScrollBarPolicy());
    toolkit_->resize(memo_->size());
    QString text;
    memo_->Lines()->Update([&] {
      for (const std::string& line : lines) {
        memo_->Lines()->Add(cp1251::FromUtf8(line));
        text += QString::fromStdString(line) + u'\n';
      }
    });
    toolkit_->setPlainText(text);
    toolkit_->show();
    QApplication::processEvents();
    history_.clear();
    topsParted_ = laterRowOnTop_ = caretHidden_ = edited_ = unitClicked_ = keysAfterUnitClick_ =
        blankUnit_ = false;
    moves_ = 0;
    movesAfterPage_ = -1;
    QObject::connect(toolkit_.get(), &QPlainTextEdit::cursorPositionChanged, [this] { ++moves_; });
  }

  TState Memo() const {
    QAccessibleTextInterface* text = TextOf(memo_.get());
    TState s{memo_->toPlainText(), text->cursorPosition(), 0, 0};
    if (text->selectionCount())
      text->selection(0, &s.from, &s.to);
    else
      s.from = s.to = s.caret;
    return s;
  }
  TState Toolkit() const {
    const QTextCursor cursor = toolkit_->textCursor();
    return {toolkit_->toPlainText(), cursor.position(), cursor.selectionStart(),
            cursor.selectionEnd()};
  }

  // A point in the top row of either, to tell the rows on the screen when they part.
  static constexpr QPoint kTop{1, 6};

  int MemoTop() const {
    return TextOf(memo_.get())->offsetAtPoint(memo_->viewport()->mapToGlobal(kTop));
  }

  // `cursor` moved by rows, keeping its column, to the memo's caret, with the memo's anchor;
  // none where the rows do not lead there.
  static std::optional<QTextCursor> ByRows(QTextCursor cursor, const TState& memo) {
    const auto mode = memo.from == memo.to ? QTextCursor::MoveAnchor : QTextCursor::KeepAnchor;
    const bool down = cursor.position() < memo.caret;
    while (cursor.position() != memo.caret && (cursor.position() < memo.caret) == down &&
           cursor.movePosition(down ? QTextCursor::Down : QTextCursor::Up, mode)) {
    }
    const int anchor = memo.caret == memo.from ? memo.to : memo.from;
    if (cursor.position() != memo.caret || cursor.anchor() != anchor) return std::nullopt;
    return cursor;
  }

  // The toolkit's cursor at the memo's caret and selection. After a key that moves by rows it
  // keeps the column it kept, as the memo's does, or for `caretColumn` the column of the caret
  // before the key. It goes there by rows where it can, which keeps the column to the fraction
  // of a pixel as both editors keep it; else it is put there, with the column in whole pixels.
  QTextCursor Settled(const TStep& step, bool caretColumn) const {
    const TState& memo = step.memo;
    QTextCursor cursor = toolkit_->textCursor();
    // A click measures the column afresh where it puts the caret.
    if (cursor.position() == memo.caret && memo.from == memo.to && !step.key.Clicks()) {
      cursor.clearSelection();
      return cursor;
    }
    if (KeepsColumn(step.key))
      if (const auto rows = ByRows(caretColumn ? step.atCaret : cursor, memo)) return *rows;
    const int column = caretColumn ? step.atCaret.verticalMovementX() : cursor.verticalMovementX();
    cursor.setPosition(memo.caret == memo.from ? memo.to : memo.from);
    cursor.setPosition(memo.caret, QTextCursor::KeepAnchor);
    if (KeepsColumn(step.key)) cursor.setVerticalMovementX(column);
    return cursor;
  }

  // The toolkit's editor's control, which tells the editor where its cursor moves.
  QObject* Control() const {
    for (QObject* child : toolkit_->children())
      if (child->inherits("QWidgetTextControl")) return child;
    return nullptr;
  }

  // The toolkit's editor counts the rows of a line that an edit changed as the line had them
  // before, until it lays the line out to paint it: a line above the screen may keep a row that
  // is no longer there, and its scroll bar then shows a row more to scroll, its top row a row
  // lower. The lines above the screen are laid out at once, as the editor lays them out when
  // they come onto it; the memo counts the rows that are there.
  void LayOutChangedLines() {
    QAbstractTextDocumentLayout* layout = toolkit_->document()->documentLayout();
    bool laid = false;
    const QTextBlock top = toolkit_->cursorForPosition(kTop).block();
    for (QTextBlock block = toolkit_->document()->firstBlock(); block.isValid() && block != top;
         block = block.next())
      if (block.isVisible() && block.layout()->lineCount() == 0) {
        layout->blockBoundingRect(block);
        laid = true;
      }
    if (laid) QApplication::processEvents();
  }

  // Presses the key in both and compares them; false, with a failure, when they part where no
  // meant difference applies.
  bool Press(const TKey& key, QPoint point = {}, QPoint to = {}) {
    const TState before = Memo();
    const bool page = key.Pages();
    // Whether the toolkit's editor still keeps the place that its last page took; what the
    // steps tell of that place holds over the keys between.
    const bool placeKept = moves_ == movesAfterPage_;
    const QRect clear = toolkit_->viewport()->rect().adjusted(
        0, 0, 0, -static_cast<int>(toolkit_->document()->documentMargin()));
    if (page) {
      topsParted_ =
          (placeKept && topsParted_) || MemoTop() != toolkit_->cursorForPosition(kTop).position();
      laterRowOnTop_ =
          (placeKept && laterRowOnTop_) || toolkit_->cursorForPosition(kTop).positionInBlock() > 0;
      caretHidden_ = (placeKept && caretHidden_) || !clear.contains(toolkit_->cursorRect());
    }
    QTextCursor atCaret = toolkit_->textCursor();
    const int keptX = atCaret.verticalMovementX();
    atCaret.setPosition(atCaret.anchor());  // measures the column afresh
    atCaret.setPosition(before.caret, QTextCursor::KeepAnchor);
    const QString toolkitText = toolkit_->toPlainText();
    QTextCursor start = toolkit_->textCursor(), end = start;
    start.movePosition(QTextCursor::Start);
    end.movePosition(QTextCursor::End);
    const QPoint toolkitPoint = ToolkitPoint(point), toolkitTo = ToolkitPoint(to);
    const auto off = [&](QPoint at) {
      return at.y() < toolkit_->cursorRect(start).top() ||
             at.y() > toolkit_->cursorRect(end).bottom();
    };
    const bool offText = off(toolkitPoint) || (key.drags && off(toolkitTo));
    const int pressed = TextOf(memo_.get())->offsetAtPoint(memo_->viewport()->mapToGlobal(point));
    const bool onSelection =
        key.Clicks() && before.from < before.to && pressed >= before.from && pressed <= before.to;
    const int undoSteps = toolkit_->document()->availableUndoSteps();
    const bool afterEdit = edited_;
    history_ += std::string(history_.empty() ? "" : " ") + key.name;
    if (key.Clicks())
      history_ += "@" + std::to_string(point.x()) + "," + std::to_string(point.y()) +
                  (key.drags ? ">" + std::to_string(to.x()) + "," + std::to_string(to.y()) : "");
    // Whether the memo's double-click, before any drag after it, selected blanks.
    bool blankWord = false;
    const auto doubleClicked = [&] {
      const TState unit = Memo();
      blankWord = key.clicks == 2 && unit.from < unit.to &&
                  unit.text.mid(unit.from, unit.to - unit.from).trimmed().isEmpty();
    };
    for (QAbstractScrollArea* editor : {static_cast<QAbstractScrollArea*>(memo_.get()),
                                        static_cast<QAbstractScrollArea*>(toolkit_.get())})
      if (key.Clicks())
        ClickAt(editor->viewport(), key, editor == memo_.get() ? point : toolkitPoint,
                editor == memo_.get() ? to : toolkitTo,
                editor == memo_.get() ? std::function<void()>(doubleClicked) : nullptr);
      else
        QTest::sendKeyEvent(QTest::Click, editor, key.key, QString::fromUtf8(key.text),
                            key.modifiers);
    QApplication::processEvents();
    LayOutChangedLines();
    if (page) {
      laterRowOnTop_ = laterRowOnTop_ || toolkit_->cursorForPosition(kTop).positionInBlock() > 0;
      movesAfterPage_ = moves_;
    }
    const TState memo = Memo();
    QTextCursor memoCaret = toolkit_->textCursor();
    memoCaret.setPosition(std::min(memo.caret, static_cast<int>(toolkit_->toPlainText().size())));
    const int apart = std::abs(toolkit_->cursorRect(memoCaret).y() - toolkit_->cursorRect().y());
    const TStep step{key,
                     before,
                     memo,
                     Toolkit(),
                     !topsParted_,
                     laterRowOnTop_,
                     apart > 0 && apart <= toolkit_->cursorRect().height() + 1,
                     !caretHidden_,
                     afterEdit,
                     atCaret,
                     keptX,
                     apart == 0,
                     KeepsColumn(key) && ByRows(atCaret, memo).has_value(),
                     IsUndoOrRedo(key) && toolkit_->toPlainText() == toolkitText &&
                         toolkit_->document()->availableUndoSteps() != undoSteps,
                     unitClicked_ && keysAfterUnitClick_,
                     toolkitPoint,
                     toolkitTo,
                     offText,
                     onSelection,
                     blankWord,
                     unitClicked_ && blankUnit_,
                     AtCut(toolkit_->textCursor())};
    // A double or triple click whose first press was on the selection goes on by the word or
    // line that the toolkit's editor kept, whatever it selects.
    if (key.clicks > 1) {
      unitClicked_ = true;
      if (!onSelection) keysAfterUnitClick_ = false;
    }
    if (key.clicks == 2) blankUnit_ = blankWord;
    // A click on the selection, where a drag of it could start, keeps the word or line of the
    // double or triple click before it.
    if (key.clicks == 1 && !(key.modifiers & Qt::ShiftModifier) && !onSelection)
      unitClicked_ = false;
    if (!key.Clicks()) keysAfterUnitClick_ = true;
    // A move by rows that leaves both carets where they were keeps the column either kept.
    const bool stayed = KeepsColumn(key) && memo == before && step.toolkit == before;
    edited_ = memo.text != before.text || (edited_ && stayed);
    if (step.memo == step.toolkit) return true;
    for (const TMeant& meant : kMeant)
      if (meant.applies(step)) {
        if (meant.settle) meant.settle(*toolkit_, step);
        if (Toolkit().text != step.memo.text || (meant.sameCaret && Toolkit() != step.memo)) break;
        // A page that the toolkit's editor turned to the memo's caret would keep its pages'
        // place, which a move of its cursor forgets: the move is made unheard by its control.
        const QSignalBlocker keepPage(page ? Control() : nullptr);
        toolkit_->setTextCursor(Settled(step, meant.caretColumn));
        return true;
      }
    // Where the texts part, or else where the carets are.
    const TState toolkit = Toolkit();
    qsizetype at = 0;
    while (at < memo.text.size() && at < toolkit.text.size() && memo.text[at] == toolkit.text[at])
      ++at;
    if (memo.text == toolkit.text) at = std::min(memo.caret, toolkit.caret);
    ADD_FAILURE() << "after " << history_ << "\n  memo:    " << Describe(memo, at) << ", top "
                  << MemoTop() << "\n  toolkit: " << Describe(toolkit, at) << ", top "
                  << toolkit_->cursorForPosition(kTop).position();
    return false;
  }
  // Presses the keys named, separated by blanks; clicks name their point in the viewport, as
  // in double-click@120,30, and drags the point they go to, as in drag@10,8>200,60.
  bool Press(std::string_view names) {
    while (!names.empty()) {
      const std::size_t end = std::min(names.find(' '), names.size());
      const std::string_view name = names.substr(0, end);
      const std::size_t at = name.find('@');
      const TKey* key = KeyNamed(name.substr(0, at));
      QPoint point, to;
      if (key && key->Clicks() && at != std::string_view::npos) {
        const auto parse = [](const std::string& xy) {
          return QPoint(std::stoi(xy), std::stoi(xy.substr(xy.find(',') + 1)));
        };
        const std::string points(name.substr(at + 1));
        point = parse(points);
        if (key->drags) to = parse(points.substr(points.find('>') + 1));
      }
      if (!key || key->Clicks() != (at != std::string_view::npos)) {
        ADD_FAILURE() << "no key " << name;
        return false;
      }
      if (!Press(*key, point, to)) return false;
      names.remove_prefix(std::min(end + 1, names.size()));
    }
    return true;
  }

  // A point in the viewport, where a click may go: on the text, past the ends of its rows, in the
  // margins, below the last row.
  QPoint AnyPoint(std::mt19937& random) const {
    const QSize size = memo_->viewport()->size();
    return {static_cast<int>(random() % static_cast<unsigned>(size.width())),
            static_cast<int>(random() % static_cast<unsigned>(size.height()))};
  }

  // The point of the toolkit's editor that shows what the memo shows at `point`: after a page
  // that keeps another place, its top row may be another.
  QPoint ToolkitPoint(QPoint point) const {
    QTextCursor top = toolkit_->textCursor();
    top.setPosition(MemoTop());
    const QRect memoTop = TextOf(memo_.get())->characterRect(MemoTop());
    return point + QPoint(0, toolkit_->cursorRect(top).top() -
                                 memo_->viewport()->mapFromGlobal(memoTop.topLeft()).y());
  }

 private:
  std::unique_ptr<QPlainTextEdit> toolkit_;
  std::unique_ptr<TMemo> memo_;
  std::string history_;
  bool topsParted_ = false;     // see TStep::sameTop
  bool laterRowOnTop_ = false;  // see TStep::laterRowOnTop
  bool caretHidden_ = false;    // see TStep::caretShown
  // How often the toolkit's cursor moved, in all and until the last page key's end: the place
  // that its pages keep is forgotten when it moves by another key.
  int moves_ = 0, movesAfterPage_ = -1;
  bool edited_ = false;                                    // see TStep::afterEdit
  bool unitClicked_ = false, keysAfterUnitClick_ = false;  // see TStep::keysAfterUnitClick
  bool blankUnit_ = false;                                 // see TStep::afterBlanks
};

std::size_t FromEnvironment(const char* name, std::size_t otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? std::stoul(value) : otherwise;
}

TEST_P(MemoDifferentialTest, FixedSequencesAgree) {
  struct TCase {
    const char* name;
    int lines;  // of the random text
    const char* keys;
    unsigned text = 7;         // the seed of the random text
    bool punctuation = false;  // whether the text has runs of signs
  };
  const TCase cases[] = {
      {"pages down and up through a long text", 60,
       "PageDown PageDown Right Right PageDown PageUp PageUp PageUp PageDown"},
      {"pages at the end of a long text", 60, "ctrl+End PageUp PageUp PageDown PageDown PageUp"},
      {"pages of a text a little taller than the panel", 10,
       "PageDown PageUp PageDown PageDown ctrl+End PageUp PageUp"},
      {"pages that select", 60, "Down shift+PageDown shift+PageDown shift+PageUp PageUp"},
      {"pages in a text shorter than the panel", 2,
       "End PageUp PageDown PageDown PageUp Down End PageUp shift+PageDown"},
      {"shift+Up on the first row", 10, "shift+End shift+Up"},
      {"shift+Down on the last row", 10, "ctrl+End Up End Left shift+Down shift+Down"},
      {"a deletion and the typing after it", 10, "Delete x ctrl+z ctrl+z"},
      {"a deletion at the end and the typing after it", 10, "End BackSpace x ctrl+z ctrl+z"},
      {"a deleted word and the typing after it", 10, "ctrl+Delete x ctrl+z ctrl+z"},
      {"typing across Return", 10, "x Return y ctrl+z ctrl+z ctrl+z ctrl+shift+z"},
      {"typing over everything in several lines", 10,
       "ctrl+a x y Return y x Return x ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z"},
      {"Up and Page Up on the first row, between the blanks at its end", 10,
       "ctrl+Home End space space Left Up PageUp"},
      {"keys that delete nothing at the end, then a row up", 10,
       "ctrl+End Up End Down Delete Up ctrl+End Up End Down ctrl+Delete Up"},
      {"an undo of Return over the whole text, and of the typing before it", 10,
       "x ctrl+a Return ctrl+z ctrl+z ctrl+z ctrl+shift+z ctrl+shift+z ctrl+shift+z"},
      {"an undo of Return over the whole text, with nothing before it", 10,
       "ctrl+a Return ctrl+z ctrl+z ctrl+z"},
      {"a row up after an undo of typing over lines", 60,
       "PageDown Up End ctrl+shift+End BackSpace Up shift+Down space Up shift+Down space ctrl+z "
       "Up",
       16},
      {"a page back over a deletion that leaves the caret where it was", 12,
       "ctrl+End Left ctrl+shift+Home shift+PageDown ctrl+BackSpace PageUp", 9},
      {"a page back over Return in place of a selection that ends at the caret", 12,
       "ctrl+End Left Delete Up shift+Home shift+PageDown Return shift+PageUp", 47},
      {"a page on after an undo that leaves the caret where it was", 12,
       "Return shift+PageUp ctrl+z shift+PageDown", 11},
      {"a page back over a word deleted before the caret", 12,
       "PageDown PageDown ctrl+BackSpace shift+PageUp", 11},
      {"a page on after a word deleted after the caret", 12,
       "ctrl+a shift+PageUp ctrl+Right Left shift+Home space shift+PageUp Up ctrl+Delete PageDown",
       11},
      {"a deletion from the start that leaves the text too short for the scroll bar", 12,
       "ctrl+End Up Up Up Up Up Up ctrl+shift+Home BackSpace End"},
      {"typing over the text to its end that leaves it too short for the scroll bar", 12,
       "Down ctrl+shift+End я Up"},
      {"a page back over everything selected", 12, "PageDown PageDown ctrl+a PageUp"},
      // The toolkit's editor's pages first scroll on a caret's row that ends in the margin below
      // the text, or one off the screen, and take its place there; the page back keeps it.
      {"a page back after a page from a row that ends in the margin below", 12,
       "PageDown ctrl+shift+End ж ctrl+shift+Left Delete shift+PageUp ctrl+z PageDown "
       "shift+PageUp",
       9},
      {"a page back over keys that keep the place of a page from a caret off the screen", 12,
       "shift+PageDown x ctrl+a PageDown ctrl+BackSpace End shift+PageUp", 3},
      // The second page keeps the place of the first, not of where the memo's caret went.
      {"pages over everything selected and deleted", 60,
       "PageUp ctrl+a ctrl+z Down shift+PageUp BackSpace Home shift+PageUp", 16},
      // Return in place of the first line and a row of the next leaves a line of one row
      // above the screen, which the toolkit's editor counts as two until it lays it out.
      {"rows down after Return in place of lines scrolled off the top", 12,
       "shift+PageDown x BackSpace PageDown PageDown ctrl+Home shift+PageDown Return Down Down"},
      // A page that ends a row apart from the toolkit's, then rows from where the memo's ended,
      // at the column from before the page.
      {"a page a row apart, then a row down", 60,
       "PageUp ctrl+Home BackSpace Up Up PageDown shift+PageUp Home ctrl+Delete BackSpace "
       "ctrl+Left Home ctrl+shift+Right x ctrl+Home ctrl+shift+Home ctrl+z ctrl+shift+Right Up y "
       "PageDown shift+Home x я Delete shift+PageDown PageDown",
       14},
      // The column comes from before the edit in the toolkit's editor, where the memo measures
      // it where the caret is; a move by rows that cannot go keeps either.
      {"a row down that cannot go after typing over lines, then a page up", 12,
       "PageDown Left Up PageDown ctrl+shift+Left shift+PageUp x Down PageUp", 17},
      {"a page a row apart, then a row up", 12,
       "Left shift+PageUp Delete End Return PageDown PageUp ctrl+shift+Left shift+End "
       "ctrl+shift+Right shift+Down x x shift+End ctrl+shift+Home ctrl+z PageDown ctrl+z PageUp "
       "End ctrl+shift+Home ctrl+shift+Left ctrl+shift+Home shift+End BackSpace space "
       "shift+PageUp PageDown x x ctrl+shift+Home ctrl+shift+End Left ctrl+z ctrl+shift+z "
       "shift+PageUp BackSpace shift+End Right Left ctrl+z ctrl+shift+Right ctrl+z ctrl+Delete "
       "shift+PageDown shift+Up",
       17},
      // Clicks, on texts with runs of signs.
      {"a double-click past the end of the first row, and of a line shortened at its end", 12,
       "double-click@320,8 End BackSpace double-click@320,8 ctrl+End Up End BackSpace "
       "double-click@320,230",
       5, true},
      {"double-clicks along a row of words and signs", 12,
       "double-click@20,8 double-click@45,8 double-click@70,8 double-click@95,8 "
       "double-click@120,8 double-click@145,8 double-click@170,8 double-click@195,8",
       3, true},
      {"Shift+clicks after a double-click, after it and before it", 12,
       "Down double-click@90,21 shift+click@200,34 shift+click@230,21 shift+click@10,8 "
       "shift+click@95,21",
       3, true},
      {"Shift+clicks after a triple-click, after it and before it", 12,
       "triple-click@60,21 shift+click@100,47 shift+click@30,8 shift+click@61,21", 5, true},
      {"drags by characters, words and lines, forwards and back", 12,
       "drag@30,8>200,34 double-drag@90,21>200,34 double-drag@90,21>10,8 triple-drag@60,21>100,47 "
       "triple-drag@60,34>30,8",
       3, true},
      {"a click ends the words of a double-click for the Shift+click after it", 12,
       "double-click@90,21 click@30,34 shift+click@200,8", 3, true},
      // Each parted once in a random run with drags.
      {"a drag by words to a line's start keeps the words it had", 60, "double-drag@399,36>8,98", 2,
       true},
      {"a row down onto the last half of a row's last letter, cut inside a word", 12,
       "click@85,82 End Down Up", 5, true},
      {"a page up that passes the start of a row cut inside a word", 60,
       "ctrl+shift+End PageUp click@452,75 Home Left PageUp", 56, true},
      {"a double-click in the row the screen shows in part leaves the screen", 60,
       "double-drag@86,174>320,131", 2, true},
      {"a click on the selection in the row shown in part leaves the screen", 60,
       "ctrl+End shift+PageUp double-drag@300,172>269,84", 22, true},
      {"a double-click on the lines of a triple-click goes on by lines", 60,
       "triple-drag@944,14>49,162 double-drag@643,49>99,171", 6, true},
      {"a redo with nothing to redo shows the caret that Ctrl+A left", 60,
       "ctrl+a ctrl+shift+z shift+click@257,204", 22, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Text(c.lines, c.text, c.punctuation));
    Press(c.keys);
  }
}

TEST_P(MemoDifferentialTest, RandomKeysAgree) {
  const std::size_t steps = FromEnvironment("SLOVOMER_DIFFERENTIAL_STEPS", 400);
  std::mt19937 random(static_cast<unsigned>(FromEnvironment("SLOVOMER_DIFFERENTIAL_SEED", 24)));
  // A long text, and one a little taller than the panel, in turns.
  for (std::size_t done = 0, round = 0; done < steps; ++round) {
    SCOPED_TRACE("a text of " + std::to_string(round % 2 ? 12 : 60) + " lines from seed " +
                 std::to_string(round));
    Open(Text(round % 2 ? 12 : 60, static_cast<unsigned>(round), true));
    for (int i = 0; i < 100 && done < steps; ++i, ++done) {
      const TKey& key = kKeys[random() % std::size(kKeys)];
      if (!Press(key, key.Clicks() ? AnyPoint(random) : QPoint())) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Places, MemoDifferentialTest, ::testing::ValuesIn(Places()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

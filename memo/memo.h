// The memo: a multi-line panel of text that the user can edit, whose cost is what it shows. Its
// text is a piece table (panel_text.h) over the line store's own lines; only the lines on the
// screen are wrapped and laid out, and a very long line only in the part that is shown. The
// widget joins its parts: the rows (memo_layout.h), the caret and the keys that move it
// (memo_caret.h), and what a screen reader reads of it (memo_accessible.h).
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QString>
#include <string_view>

#include "memo_accessible.h"
#include "memo_caret.h"
#include "memo_layout.h"
#include "panel_text.h"

class QMenu;
class TMemo;
class TStringList;

// The lines of a memo. Each added text becomes one line, followed by a line break; a line of the
// line store is shown from the store itself, not copied. Between BeginUpdate and EndUpdate the
// memo shows the lines in one update. A large line that must be copied raises EOutOfMemory before
// the copy when it does not fit in the memory the program can still get.
class TMemoStrings {
 public:
  explicit TMemoStrings(TMemo* memo) : memo_(memo) {}
  void Add(std::string_view line);
  void Add(const TSharedLine& line);
  // Adds every line of the store, in one step, as Add adds each.
  void AddStrings(const TStringList& store);
  // Adds line.substr(start, size) as one line, shown from the store as the line is.
  void AddPart(const TSharedLine& line, std::size_t start, std::size_t size);
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

  // Runs fill between BeginUpdate and EndUpdate. An error in fill ends the update where it came:
  // the memo shows what fill had done, and the error goes on to the caller.
  template <class Fill>
  void Update(const Fill& fill) {
    BeginUpdate();
    try {
      fill();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

 private:
  TMemo* memo_;
  int updating_ = 0;
};

class TMemo : public QAbstractScrollArea, public TAccessibleText {
 public:
  explicit TMemo(QWidget* parent = nullptr);
  ~TMemo() override;
  TMemoStrings* Lines() { return &lines_; }
  void Clear();
  // Whether it shows lines from a text of the line store, which it then holds.
  bool SharesLines() const { return text_.SharesLines(); }
  // Its lines, the empty one after the last break included, and the first characters of one.
  std::size_t LineCount() const { return text_.LineCount(); }
  QString LineText(std::size_t line, std::size_t length) const {
    const std::size_t start = text_.LineStart(line);
    return ::Read(text_, start, std::min(text_.LineEnd(line), start + length));
  }

  // In the terms of the toolkit's plain-text widget: the text with each no-break space as a
  // blank, the read-only switch and the context menu.
  QString toPlainText() const;
  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);
  QMenu* createStandardContextMenu();
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class TMemoStrings;

  // What a screen reader reads and edits.
  bool ReadOnly() const override { return readOnly_; }
  std::size_t Size() const override { return text_.Size(); }
  QString Read(std::size_t from, std::size_t to) const override { return ::Read(text_, from, to); }
  std::size_t Caret() const override { return caret_.Position(); }
  std::pair<std::size_t, std::size_t> Selection() const override;
  void PlaceCaret(std::size_t offset) override { MoveCaret(offset, false); }
  void Select(std::size_t anchor, std::size_t caret) override;
  void Edit(std::size_t from, std::size_t to, const QString& text) override;
  std::unique_ptr<QMimeData> Cut(std::size_t from, std::size_t to) override;
  std::size_t NextCharacter(std::size_t offset) const override;
  std::pair<std::size_t, std::size_t> LineAround(std::size_t offset) const override;
  std::pair<std::size_t, std::size_t> RowAround(std::size_t offset) const override;
  QRect CharacterBox(std::size_t offset) const override;
  std::optional<std::size_t> OffsetAtPoint(QPoint point) const override;
  void ScrollTo(std::size_t offset) override { EnsureVisible(offset); }

  // Scrolling.
  void SetTop(std::size_t offset);
  void ScrollRows(long rows);
  void EnsureVisible(std::size_t offset);
  void UpdateBar();
  // The bar's end at the last top row as far as it is known, once a move has measured it.
  void SetBarEnd();
  std::size_t Scale() const;  // characters for each step of the scroll bar
  int BarValue() const;

  // The caret and the selection.
  void MoveCaret(std::size_t offset, bool select, bool keepGoal = false);
  void ShowSelection();
  // Where a drag of the mouse takes the selection: to offset, or by the words or lines of a drag
  // that a double or a triple click started.
  void DragTo(std::size_t offset);
  // The line that holds offset, with its break.
  std::pair<std::size_t, std::size_t> LineWithBreak(std::size_t offset) const;
  // Scrolls by a page, and returns the rows the caret goes on to keep its place on the screen.
  long TurnPage(bool down);
  bool HandleKey(QKeyEvent* e);

  // Editing. What the user or a screen reader does runs as the window's handlers do: an error,
  // such as memory that an edit, a copy or a paste cannot get, gives the error box.
  void Replace(std::size_t from, std::size_t to, QString text, bool typed = false);
  void Changed(const TPanelText::TChange& change, const QString& removed);
  void Undo();
  void Redo();
  void Step(bool back);  // undo or redo
  void Copy() const;
  void Cut();
  // [from, to) deleted once its copy for the clipboard is made, whole: a copy that does not fit
  // raises the out-of-memory error before anything changes.
  std::unique_ptr<QMimeData> Take(std::size_t from, std::size_t to);
  void Paste(bool selection = false);
  void DeleteSelection();
  void SelectAll();
  // Shows what was added since the last time, in one update.
  void Flush();
  // Lays the text out again for what changed, and shows it.
  void Relayout(TMemoLayout::TCause cause, const TPanelText::TChange& edit = {});
  void RestartBlink();

  TMemoStrings lines_{this};
  TPanelText text_;
  TMemoLayout layout_{text_, *this, *viewport()};
  TMemoCaret caret_;
  std::size_t flushed_ = 0;  // the size of the text when it was last shown
  bool readOnly_ = false;
  QString preedit_;  // what an input method is composing at the caret
  bool caretOn_ = true, dragging_ = false, settingBar_ = false;
  QBasicTimer blink_, autoScroll_, barTimer_;
  QElapsedTimer tripleClick_;  // since a double click, which a click soon after makes a triple one
  QPointF tripleClickAt_;
  // What a drag selects by, and the word or the line, with its break, that its click selected:
  // the drag keeps it and selects the words or lines from it to the mouse.
  enum class TDragBy { Characters, Words, Lines };
  TDragBy dragBy_ = TDragBy::Characters;
  std::pair<std::size_t, std::size_t> clicked_;
  int wheelDelta_ = 0;
  // Where a page key left the caret, and the place on the screen it keeps over pages; a move
  // that takes the caret elsewhere, or an edit but a deletion that leaves it where it was,
  // forgets them.
  struct {
    std::size_t caret = SIZE_MAX;
    qreal y = 0;
  } page_;
};

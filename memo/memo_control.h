// What a memo does with its text, apart from the widget that shows it: edits, undo and redo, the
// clipboard, what an input method composes, the keys and the mouse, pages and drags, over the
// piece table (panel_text.h), its rows (memo_layout.h) and the caret (memo_caret.h). The widget
// (memo.h) hands it its events and shows what it asks to be shown.
#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "memo_caret.h"
#include "memo_layout.h"
#include "panel_text.h"

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;
class QObject;
class TMemoControl;
class TStringList;

// How the memo runs what the user does as a handler of the window: the program installs the
// runner, which shows an error, such as memory that an edit cannot get, in the error box. Without
// one, the error goes on to the caller.
using TMemoHandlerRunner = std::function<void(const std::function<void()>&)>;
void SetMemoHandlerRunner(TMemoHandlerRunner runner);
void RunMemoHandler(const std::function<void()>& handler);

// The lines of a memo. Each added text becomes one line, followed by a line break; a line of the
// line store is shown from the store itself, not copied. Between BeginUpdate and EndUpdate the
// memo shows the lines in one update. A large line that must be copied raises EOutOfMemory before
// the copy when it does not fit in the memory the program can still get.
class TMemoStrings {
 public:
  explicit TMemoStrings(TMemoControl* control) : control_(control) {}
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
  TMemoControl* control_;
  int updating_ = 0;
};

class TMemoControl {
 public:
  // What the control asks of the widget that shows it.
  class TView {
   public:
    virtual bool Shown() const = 0;
    // Draws the text again; after Relaid, also the scroll bar, a turn of the event loop later.
    virtual void Repaint() = 0;
    virtual void Relaid() = 0;
    // The scroll bar at once, for the rows as they are now.
    virtual void UpdateBar() = 0;
    // Scrolls so that the row that holds offset is on the screen, or puts that row at the top.
    virtual void EnsureVisible(std::size_t offset) = 0;
    virtual void SetTop(std::size_t offset) = 0;
    // The caret shows at once and blinks from now.
    virtual void RestartBlink() = 0;

   protected:
    ~TView() = default;
  };

  // `object` is what a screen reader is told of the changes by.
  TMemoControl(TView& view, QObject* object);

  TMemoStrings* Lines() { return &lines_; }
  const TPanelText& Text() const { return text_; }
  TMemoLayout& Layout() { return layout_; }
  const TMemoLayout& Layout() const { return layout_; }
  const TMemoCaret& Caret() const { return caret_; }
  // What an input method is composing at the caret.
  const QString& Preedit() const { return preedit_; }

  void Clear();
  // Shows what was added since the last time, in one update.
  void Flush();
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // The caret and the selection.
  void MoveCaret(std::size_t offset, bool select, bool keepGoal = false);
  // Scrolls the screen to the caret, unless the mouse holds it.
  void FollowCaret();
  void Select(std::size_t anchor, std::size_t caret);
  void SelectAll();
  // On systems with a selection clipboard, the selection is its text.
  void ShowSelection();
  // The line (without its break) and the row on the screen (with the line's break after its last
  // row) that hold offset; the offset after the character at offset.
  std::pair<std::size_t, std::size_t> LineAround(std::size_t offset) const;
  std::pair<std::size_t, std::size_t> RowAround(std::size_t offset) const;
  std::size_t NextCharacter(std::size_t offset) const;

  // Editing. What the user or a screen reader does runs as the window's handlers do: an error,
  // such as memory that an edit, a copy or a paste cannot get, gives the error box.
  void Replace(std::size_t from, std::size_t to, QString text, bool typed = false);
  // A screen reader's edit and cut, run as a handler.
  void Edit(std::size_t from, std::size_t to, const QString& text);
  std::unique_ptr<QMimeData> Cut(std::size_t from, std::size_t to);
  void Undo();
  void Redo();
  void Copy() const;
  void Cut();
  void Paste(bool selection = false);
  void DeleteSelection();

  // The keys: whether the memo answers a key itself, before a shortcut of the window; and a key
  // pressed, run as a handler, true when the memo took it.
  bool Overrides(const QKeyEvent& key) const;
  bool Key(const QKeyEvent& key);
  // The mouse, at a point of the viewport: a press, a double click, a move with the left button
  // held, which goes on a drag (false when none goes on), and its release.
  void Press(const QMouseEvent& e);
  void DoubleClick(const QMouseEvent& e);
  bool Drag(QPointF at);
  void Release();

  // What an input method commits and composes; false when the memo takes none. What it asks
  // about the text near the caret, with the viewport's place in the widget; none for what the
  // widget answers itself.
  bool InputMethod(const QInputMethodEvent& e);
  std::optional<QVariant> InputMethodQuery(Qt::InputMethodQuery query, QPointF origin) const;

 private:
  friend class TMemoStrings;
  using TCause = TMemoLayout::TCause;

  // The line that holds offset, with its break.
  std::pair<std::size_t, std::size_t> LineWithBreak(std::size_t offset) const;
  // Where a drag of the mouse, or a Shift+click, takes the selection: to the point, or by the
  // words or lines of a double or a triple click before it.
  void ExtendTo(QPointF point);
  void ForgetClicked() { clickedWord_ = clickedLine_ = {}; }
  bool NearTheDoubleClick(QPointF point) const;
  // The top row that a page takes the text to; none when it goes to the text's end or start.
  std::optional<std::size_t> PageTop(bool down) const;
  // Scrolls by a page, and returns the rows the caret goes on to keep its place on the screen.
  long TurnPage(bool down);
  bool HandleKey(const QKeyEvent& e);
  // After an edit, an undo or a redo.
  void Changed(const TPanelText::TChange& change, const QString& removed);
  void Step(bool back);  // undo or redo
  // [from, to) deleted once its copy for the clipboard is made, whole: a copy that does not fit
  // raises the out-of-memory error before anything changes.
  std::unique_ptr<QMimeData> Take(std::size_t from, std::size_t to);
  // Lays the text out again for what changed, and shows it.
  void Relayout(TCause cause, const TPanelText::TChange& edit = {});

  TView& view_;
  QObject* object_;
  TMemoStrings lines_{this};
  TPanelText text_;
  TMemoLayout layout_{text_};
  TMemoCaret caret_;
  std::size_t flushed_ = 0;  // the size of the text when it was last shown
  bool readOnly_ = false;
  QString preedit_;
  bool dragging_ = false;
  bool followCaret_ = true;    // whether a move of the caret scrolls to it
  QElapsedTimer tripleClick_;  // since a double click, which a click soon after makes a triple one
  // Where the double click was, with the top row of the screen then and its place.
  struct {
    QPointF point;
    std::size_t top = 0;
    qreal y = 0;
  } tripleClickAt_;
  // The word that a double click selected and the line, with its break, of a triple click: a
  // drag or a Shift+click after them keeps them and selects the words or lines from them to the
  // mouse. A click without Shift, a key or an edit forgets them; none is empty.
  std::pair<std::size_t, std::size_t> clickedWord_, clickedLine_;
  // Where a page key left the caret, and the place on the screen it keeps over pages; a move
  // that takes the caret elsewhere, or an edit but a deletion that leaves it where it was,
  // forgets them.
  struct {
    std::size_t caret = SIZE_MAX;
    qreal y = 0;
  } page_;
};

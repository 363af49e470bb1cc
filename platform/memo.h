// The memo: a multi-line panel of text that the user can edit, whose cost is what it shows. Its
// text is a piece table (panel_text.h) over the line store's own lines; only the lines on the
// screen are wrapped and laid out, and a very long line only in the part that is shown.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QInputMethodEvent>
#include <QPlainTextEdit>  // the toolkit's names of the wrap modes
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "panel_text.h"

class QMenu;
class TMemo;

// The lines of a memo. Each added text becomes one line, followed by a line break; a line of the
// line store is shown from the store itself, not copied. Between BeginUpdate and EndUpdate the
// memo shows the lines in one update. A large line that must be copied raises EOutOfMemory before
// the copy when it does not fit in the memory the program can still get.
class TMemoStrings {
 public:
  explicit TMemoStrings(TMemo* memo) : memo_(memo) {}
  void Add(std::string_view line);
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

class TMemo : public QAbstractScrollArea {
 public:
  explicit TMemo(QWidget* parent = nullptr);
  ~TMemo() override;
  TMemoStrings* Lines() { return &lines_; }
  void Clear();
  // Its lines, the empty one after the last break included, and the first characters of one.
  std::size_t LineCount() const { return text_.LineCount(); }
  QString LineText(std::size_t line, std::size_t length) const {
    return Text(text_.LineStart(line),
                std::min(text_.LineEnd(line), text_.LineStart(line) + length));
  }

  // In the terms of the toolkit's plain-text widget: the text with each no-break space as a
  // blank, the read-only switch, the wrap (always at the panel's width) and the context menu.
  QString toPlainText() const;
  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);
  QPlainTextEdit::LineWrapMode lineWrapMode() const { return QPlainTextEdit::WidgetWidth; }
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
  friend class TMemoAccessible;
  // Lets screen readers read and edit memos through the toolkit's text interfaces.
  static void InstallAccessibility();
  // A size or offset for the toolkit, whose offsets are int.
  static int Clamped(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

  // A segment of a line that is laid out on its own: a short line whole, a long one in chunks
  // that end after a blank where there is one near, so that the wrap rarely shows the cut.
  struct TChunk {
    std::size_t line, start, end;  // the line, and its columns [start, end)
  };
  // A row on the screen: one line of a chunk's layout.
  struct TRow {
    TChunk chunk;
    int row;
  };
  // A row as it is shown: its place on the screen and the offsets of the text it holds.
  struct TShown {
    TRow row;
    qreal y, height;
    std::size_t from, to;
  };
  struct TKey {
    std::size_t line, start;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    std::size_t operator()(const TKey& k) const { return k.line * 1000003u ^ k.start; }
  };

  // Reading the text.
  std::size_t LineLength(std::size_t line) const;
  QString Text(std::size_t from, std::size_t to) const;
  std::size_t Boundary(std::size_t line, std::size_t length, std::size_t k) const;
  TChunk ChunkAt(std::size_t line, std::size_t column) const;
  // The layout of a chunk, wrapped at the panel's width; kept until the text or the width
  // changes.
  std::shared_ptr<QTextLayout> Layout(const TChunk& chunk) const;

  // Rows.
  TRow RowAt(std::size_t offset) const;
  std::size_t RowStart(const TRow& row) const;
  std::size_t RowEnd(const TRow& row) const;
  qreal RowHeight(const TRow& row) const;
  bool IsLastOfLine(const TRow& row) const;
  std::size_t OffsetIn(const TRow& row, qreal x) const;
  qreal XOf(std::size_t offset) const;
  bool Next(TRow& row) const;
  bool Previous(TRow& row) const;
  const std::vector<TShown>& Shown() const;
  const TShown* ShownAt(std::size_t offset) const;
  std::size_t OffsetAt(QPointF point) const;
  QRectF BoxAt(std::size_t offset, bool character = false) const;

  // Scrolling.
  TRow TopFor(TRow row) const;
  std::size_t LastTop() const;
  void SetTop(std::size_t offset);
  void ScrollRows(long rows);
  void EnsureVisible(std::size_t offset);
  void UpdateBar();
  std::size_t Scale() const;  // characters for each step of the scroll bar
  int BarValue() const;
  int VisibleRows() const;

  // The caret and the selection.
  std::size_t SelectionStart() const { return std::min(anchor_, caret_); }
  std::size_t SelectionEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }
  void MoveCaret(std::size_t offset, bool select, bool keepGoal = false);
  std::size_t Moved(std::size_t offset, int step, QTextLayout::CursorMode mode) const;
  std::size_t Vertical(std::size_t offset, long rows) const;
  std::pair<std::size_t, std::size_t> WordAt(std::size_t offset) const;
  void ShowSelection();
  bool HandleKey(QKeyEvent* e);

  // Editing.
  void Replace(std::size_t from, std::size_t to, const QString& text, bool typed = false);
  void Changed(const TPanelText::TChange& change, const QString& removed);
  void Undo();
  void Redo();
  void Step(bool back);  // undo or redo
  void Copy() const;
  void Cut();
  void Paste(bool selection = false);
  void DeleteSelection();
  void SelectAll();
  // Shows what was added since the last time, in one update.
  void Flush();
  void Relayout();
  void RestartBlink();

  TMemoStrings lines_{this};
  TPanelText text_;
  std::size_t flushed_ = 0;  // the size of the text when it was last shown
  bool readOnly_ = false;
  std::size_t caret_ = 0, anchor_ = 0;
  qreal goalX_ = -1;     // where vertical moves keep the caret; below 0: where it is
  std::size_t top_ = 0;  // the offset where the top row starts
  QString preedit_;      // what an input method is composing at the caret
  bool caretOn_ = true, dragging_ = false, settingBar_ = false;
  int layoutWidth_ = -1;
  QBasicTimer blink_, autoScroll_, barTimer_;
  int wheelDelta_ = 0;
  mutable std::unordered_map<TKey, std::shared_ptr<QTextLayout>, THash> layouts_;
  mutable std::vector<TShown> shown_;
  mutable bool shownValid_ = false;
  mutable std::size_t lastTop_ = 0;
  mutable bool lastTopValid_ = false;
};

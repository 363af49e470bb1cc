// The memo: a multi-line panel of text that the user can edit, whose cost is what it shows. Its
// text is a piece table (panel_text.h) over the line store's own lines; only the lines on the
// screen are wrapped and laid out, and a very long line only in the part that is shown. The
// widget paints, scrolls and keeps the timers; what it does with the text, the keys and the mouse
// is its control's (memo_control.h), and what a screen reader reads of it is memo_accessible.h's.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include "memo_accessible.h"
#include "memo_control.h"

class QMenu;

class TMemo : public QAbstractScrollArea, public TAccessibleText, private TMemoControl::TView {
 public:
  explicit TMemo(QWidget* parent = nullptr);
  ~TMemo() override;
  TMemoStrings* Lines() { return control_.Lines(); }
  void Clear() { control_.Clear(); }
  // Whether it shows lines from a text of the line store, which it then holds.
  bool SharesLines() const { return control_.Text().SharesLines(); }
  // Its lines, the empty one after the last break included, and the first characters of one.
  std::size_t LineCount() const { return control_.Text().LineCount(); }
  QString LineText(std::size_t line, std::size_t length) const {
    const TPanelText& text = control_.Text();
    const std::size_t start = text.LineStart(line);
    return ::Read(text, start, std::min(text.LineEnd(line), start + length));
  }

  // In the terms of the toolkit's plain-text widget: the text with each no-break space as a
  // blank, the read-only switch and the context menu.
  QString toPlainText() const;
  bool isReadOnly() const { return control_.ReadOnly(); }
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
  // What a screen reader reads and edits.
  bool ReadOnly() const override { return control_.ReadOnly(); }
  std::size_t Size() const override { return control_.Text().Size(); }
  QString Read(std::size_t from, std::size_t to) const override {
    return ::Read(control_.Text(), from, to);
  }
  std::size_t Caret() const override { return control_.Caret().Position(); }
  std::pair<std::size_t, std::size_t> Selection() const override;
  void PlaceCaret(std::size_t offset) override { control_.MoveCaret(offset, false); }
  void Select(std::size_t anchor, std::size_t caret) override { control_.Select(anchor, caret); }
  void Edit(std::size_t from, std::size_t to, const QString& text) override {
    control_.Edit(from, to, text);
  }
  std::unique_ptr<QMimeData> Cut(std::size_t from, std::size_t to) override;
  std::size_t NextCharacter(std::size_t offset) const override {
    return control_.NextCharacter(offset);
  }
  std::pair<std::size_t, std::size_t> LineAround(std::size_t offset) const override {
    return control_.LineAround(offset);
  }
  std::pair<std::size_t, std::size_t> RowAround(std::size_t offset) const override {
    return control_.RowAround(offset);
  }
  QRect CharacterBox(std::size_t offset) const override;
  std::optional<std::size_t> OffsetAtPoint(QPoint point) const override;
  void ScrollTo(std::size_t offset) override { EnsureVisible(offset); }

  // What the control asks of it.
  bool Shown() const override { return isVisible(); }
  void Repaint() override;
  void Relaid() override;
  void UpdateBar() override;
  void SetTop(std::size_t offset) override;
  void RestartBlink() override;

  void EnsureVisible(std::size_t offset) override;

  // Scrolling.
  void ScrollRows(long rows);
  // The bar's end at the last top row as far as it is known, once a move has measured it.
  void SetBarEnd();
  std::size_t Scale() const;  // characters for each step of the scroll bar
  int BarValue() const;
  // The area and the font the rows are laid out in, as the viewport and the widget have them.
  void SetView();

  TMemoControl control_{*this, this};
  TMemoLayout& layout_ = control_.Layout();  // the control's rows, which it shows
  bool caretOn_ = true, settingBar_ = false;
  QBasicTimer blink_, autoScroll_, barTimer_;
  int wheelDelta_ = 0;
};

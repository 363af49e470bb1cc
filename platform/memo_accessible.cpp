// How a screen reader reads and edits a memo: the toolkit's text interfaces over the memo's own
// text, reading only what is asked for.
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <climits>

#include "accessibility.h"
#include "memo.h"

class TMemoAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  explicit TMemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  TRelations relations(QAccessible::Relation match) const override {
    return PanelRelations(this, match);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !Memo()->isReadOnly();
    state.readOnly = Memo()->isReadOnly();
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // ---- Text

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !Memo()->HasSelection()) return;
    *start = TMemo::Clamped(Memo()->SelectionStart());
    *end = TMemo::Clamped(Memo()->SelectionEnd());
  }
  int selectionCount() const override { return Memo()->HasSelection() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { Memo()->MoveCaret(Memo()->caret_, false); }
  void setSelection(int, int start, int end) override {
    Memo()->anchor_ = std::min(Offset(start), Memo()->text_.Size());
    Memo()->MoveCaret(Offset(end), true);
  }
  int cursorPosition() const override { return TMemo::Clamped(Memo()->caret_); }
  void setCursorPosition(int position) override { Memo()->MoveCaret(Offset(position), false); }

  QString text(int start, int end) const override {
    if (end < 0) end = characterCount();
    return Memo()->Text(Offset(start), Offset(end));
  }
  QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
  int characterCount() const override { return TMemo::Clamped(Memo()->text_.Size()); }

  QRect characterRect(int offset) const override {
    const QRect local = Memo()->BoxAt(Offset(offset), true).toRect();
    if (local.isNull()) return {};
    return {Memo()->viewport()->mapToGlobal(local.topLeft()), local.size()};
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Memo()->viewport()->mapFromGlobal(point);
    if (!Memo()->viewport()->rect().contains(local)) return -1;
    return TMemo::Clamped(Memo()->OffsetAt(local));
  }
  void scrollToSubstring(int start, int end) override {
    Memo()->EnsureVisible(Offset(end));
    Memo()->EnsureVisible(Offset(start));
  }
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                       int* end) const override {
    return Piece(Unit(Offset(offset), type), start, end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                           int* end) const override {
    const auto [from, to] = Unit(Offset(offset), type);
    if (from == 0) return Piece({0, 0}, start, end);
    return Piece(Unit(from - 1, type), start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                          int* end) const override {
    const auto [from, to] = Unit(Offset(offset), type);
    const std::size_t size = Memo()->text_.Size();
    if (to >= size) return Piece({size, size}, start, end);
    return Piece(Unit(to, type), start, end);
  }

  // ---- Editing

  void deleteText(int start, int end) override {
    Memo()->Replace(Offset(start), Offset(end), QString());
  }
  void insertText(int offset, const QString& text) override {
    Memo()->Replace(Offset(offset), Offset(offset), text);
  }
  void replaceText(int start, int end, const QString& text) override {
    Memo()->Replace(Offset(start), Offset(end), text);
  }

 private:
  TMemo* Memo() const { return static_cast<TMemo*>(widget()); }
  std::size_t Offset(int n) const {
    return std::min(static_cast<std::size_t>(std::max(n, 0)), Memo()->text_.Size());
  }
  QString Piece(std::pair<std::size_t, std::size_t> unit, int* start, int* end) const {
    *start = TMemo::Clamped(unit.first);
    *end = TMemo::Clamped(unit.second);
    return Memo()->Text(unit.first, unit.second);
  }

  // The character, word, sentence, row or line that holds offset, with the break after a line.
  std::pair<std::size_t, std::size_t> Unit(std::size_t offset,
                                           QAccessible::TextBoundaryType type) const {
    const TMemo* memo = Memo();
    const TPanelText& text = memo->text_;
    const std::size_t size = text.Size();
    const std::size_t line = text.LineOf(offset);
    const std::size_t lineStart = text.LineStart(line), lineEnd = text.LineEnd(line);
    const std::size_t withBreak = std::min(lineEnd + 1, size);
    switch (type) {
      case QAccessible::CharBoundary:
        return {offset, offset < size ? memo->Moved(offset, 1, QTextLayout::SkipCharacters) : size};
      case QAccessible::LineBoundary: {
        const TMemo::TRow row = memo->RowAt(offset);
        return {memo->RowStart(row), memo->IsLastOfLine(row) ? withBreak : memo->RowEnd(row)};
      }
      case QAccessible::ParagraphBoundary:
        return {lineStart, withBreak};
      case QAccessible::NoBoundary:
        return {0, size};
      case QAccessible::WordBoundary:
      case QAccessible::SentenceBoundary:
        break;
    }
    // Words and sentences are looked for in the line, or near offset in a long one.
    constexpr std::size_t kNear = 4096;
    const std::size_t from = std::max(lineStart, offset > kNear ? offset - kNear : 0);
    const std::size_t to = std::min(lineEnd, offset + kNear);
    const QString near = memo->Text(from, to);
    QTextBoundaryFinder finder(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                 : QTextBoundaryFinder::Sentence,
                               near);
    const auto at = static_cast<qsizetype>(std::min(offset, to) - from);
    finder.setPosition(at);
    qsizetype first = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
    finder.setPosition(at);
    qsizetype last = finder.toNextBoundary();
    if (first < 0) first = 0;
    if (last < 0) last = near.size();
    return {from + static_cast<std::size_t>(first), from + static_cast<std::size_t>(last)};
  }
};

namespace {

QAccessibleInterface* MemoAccessible(const QString&, QObject* object) {
  if (auto* memo = dynamic_cast<TMemo*>(object)) return new TMemoAccessible(memo);
  return nullptr;
}

}  // namespace

void TMemo::InstallAccessibility() {
  static const bool installed = (QAccessible::installFactory(MemoAccessible), true);
  (void)installed;
}

// The toolkit's text interfaces over a widget's TAccessibleText, reading only what is asked for.
#include "memo_accessible.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

#include "memo_caret.h"

namespace {

TRelationsHook relationsHook = nullptr;

// Puts `copy` on the clipboard in place of what the toolkit's bridge puts there once the handler
// of a reader's request returns to it: when the bridge changes the clipboard, or when the event
// loop turns, whichever comes first.
void PutInPlaceOfTheBridges(std::unique_ptr<QMimeData> copy) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  struct TPending {
    std::unique_ptr<QMimeData> copy;
    QMetaObject::Connection changed;
  };
  const auto pending = std::make_shared<TPending>(TPending{std::move(copy), {}});
  const auto put = [clipboard, pending] {
    QObject::disconnect(pending->changed);
    if (pending->copy) clipboard->setMimeData(pending->copy.release());
  };
  pending->changed = QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, put);
  QMetaObject::invokeMethod(clipboard, put, Qt::QueuedConnection);
}

class TMemoAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  TMemoAccessible(QWidget* widget, TAccessibleText* text)
      : QAccessibleWidget(widget, QAccessible::EditableText), text_(text) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  TRelations relations(QAccessible::Relation match) const override {
    return relationsHook ? relationsHook(this, match) : QAccessibleWidget::relations(match);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !text_->ReadOnly();
    state.readOnly = text_->ReadOnly();
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // ---- Text

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    const auto [from, to] = text_->Selection();
    if (index != 0 || from == to) return;
    *start = AccessibleOffset(from);
    *end = AccessibleOffset(to);
  }
  int selectionCount() const override {
    const auto [from, to] = text_->Selection();
    return from != to ? 1 : 0;
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { text_->PlaceCaret(text_->Caret()); }
  void setSelection(int, int start, int end) override { text_->Select(Offset(start), Offset(end)); }
  int cursorPosition() const override { return AccessibleOffset(text_->Caret()); }
  void setCursorPosition(int position) override { text_->PlaceCaret(Offset(position)); }

  // At most kCarried characters from start: a reader that asks for the whole of a large text
  // (end -1) reads it in pieces.
  QString text(int start, int end) const override {
    const std::size_t from = Offset(start), to = End(end);
    const std::size_t pieceEnd = PieceEnd(from, to);
    if (pieceEnd < to) ServedInPart(from, to);
    return text_->Read(from, pieceEnd);
  }
  QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
  int characterCount() const override { return AccessibleOffset(text_->Size()); }

  QRect characterRect(int offset) const override { return text_->CharacterBox(Offset(offset)); }
  int offsetAtPoint(const QPoint& point) const override {
    const std::optional<std::size_t> offset = text_->OffsetAtPoint(point);
    return offset ? AccessibleOffset(*offset) : -1;
  }
  void scrollToSubstring(int start, int end) override {
    text_->ScrollTo(Offset(end));
    text_->ScrollTo(Offset(start));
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
    const std::size_t size = text_->Size();
    if (to >= size) return Piece({size, size}, start, end);
    return Piece(Unit(to, type), start, end);
  }

  // ---- Editing

  // A range that a request for text has just got in part is cut: see Cut.
  void deleteText(int start, int end) override {
    const std::size_t from = Offset(start), to = End(end);
    if (servedInPart_ == std::pair(from, to)) return Cut(from, to);
    text_->Edit(from, to, {});
  }
  void insertText(int offset, const QString& text) override {
    text_->Edit(Offset(offset), Offset(offset), text);
  }
  void replaceText(int start, int end, const QString& text) override {
    text_->Edit(Offset(start), Offset(end), text);
  }

 private:
  std::size_t Offset(int n) const {
    return std::min(static_cast<std::size_t>(std::max(n, 0)), text_->Size());
  }
  // The end of a range, where -1 is the end of the text.
  std::size_t End(int n) const { return n < 0 ? text_->Size() : Offset(n); }

  // A reader's cut is made by the toolkit's bridge: it asks for the range's text, deletes the
  // range, and puts the text it got on the clipboard, all in one turn of the event loop. Of a
  // range longer than a piece it got the first piece only; the range is cut as Ctrl+X cuts a
  // selection instead, whole or, with the out-of-memory box, not at all, and the whole copy takes
  // the place of the bridge's piece on the clipboard. So a cut never deletes what it did not copy.
  void Cut(std::size_t from, std::size_t to) {
    servedInPart_.reset();
    if (std::unique_ptr<QMimeData> copy = text_->Cut(from, to))
      PutInPlaceOfTheBridges(std::move(copy));
  }
  // Remembers a range whose request for text got its first piece, until the event loop turns.
  void ServedInPart(std::size_t from, std::size_t to) const {
    if (!servedInPart_)
      QMetaObject::invokeMethod(
          object(), [this] { servedInPart_.reset(); }, Qt::QueuedConnection);
    servedInPart_ = {from, to};
  }
  QString Piece(std::pair<std::size_t, std::size_t> unit, int* start, int* end) const {
    *start = AccessibleOffset(unit.first);
    *end = AccessibleOffset(unit.second);
    return text_->Read(unit.first, unit.second);
  }

  // Where a piece of text read from `from` towards `to` ends: at most kCarried characters on, and
  // not inside a surrogate pair.
  std::size_t PieceEnd(std::size_t from, std::size_t to) const {
    if (to <= from || to - from <= kCarried) return to;
    const std::size_t end = from + kCarried;
    const QString around = text_->Read(end - 1, end + 1);
    const bool pair =
        around.size() == 2 && around[0].isHighSurrogate() && around[1].isLowSurrogate();
    return pair ? end - 1 : end;
  }

  // The piece of the unit at offset that holds it: a unit longer than kCarried characters, a long
  // line or the whole text, is read in pieces from its start.
  std::pair<std::size_t, std::size_t> Unit(std::size_t offset,
                                           QAccessible::TextBoundaryType type) const {
    auto [from, to] = WholeUnit(offset, type);
    for (std::size_t end; (end = PieceEnd(from, to)) < to && end <= offset;) from = end;
    return {from, PieceEnd(from, to)};
  }

  // The character, word, sentence, row or line that holds offset, with the break after a line.
  std::pair<std::size_t, std::size_t> WholeUnit(std::size_t offset,
                                                QAccessible::TextBoundaryType type) const {
    const std::size_t size = text_->Size();
    const auto [lineStart, lineEnd] = text_->LineAround(offset);
    const std::size_t withBreak = std::min(lineEnd + 1, size);
    switch (type) {
      case QAccessible::CharBoundary:
        return {offset, offset < size ? text_->NextCharacter(offset) : size};
      case QAccessible::LineBoundary:
        return text_->RowAround(offset);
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
    const auto [first, last] =
        UnitAround(text_->Read(from, to), static_cast<qsizetype>(std::min(offset, to) - from),
                   type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                     : QTextBoundaryFinder::Sentence);
    return {from + static_cast<std::size_t>(first), from + static_cast<std::size_t>(last)};
  }

  TAccessibleText* text_;
  mutable std::optional<std::pair<std::size_t, std::size_t>> servedInPart_;
};

// Asked for each class of an object, from its own up to QObject, until a factory answers.
QAccessibleInterface* MemoAccessible(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (auto* text = dynamic_cast<TAccessibleText*>(object); widget && text)
    return new TMemoAccessible(widget, text);
  return nullptr;
}

}  // namespace

void SetTextRelations(TRelationsHook hook) { relationsHook = hook; }

void InstallAccessibleText() {
  static const bool installed = (QAccessible::installFactory(MemoAccessible), true);
  (void)installed;
}

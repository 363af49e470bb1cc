// What a screen reader reads and edits of a memo, through the toolkit's text interfaces. A
// widget that implements TAccessibleText is read through it once InstallAccessibleText() ran.
#pragma once

#include <QAccessible>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

class QAccessibleWidget;
class QMimeData;

// What a screen reader gets of the text at once, in an event or for one request, is cut at this
// length: it speaks what is near the caret and reads on from where a piece ends, and a gigabyte
// would stop the window. The selection clipboard carries no more either.
inline constexpr std::size_t kCarried = std::size_t{1} << 20;

// An offset for the toolkit's accessibility, whose offsets are int.
inline int AccessibleOffset(std::size_t n) {
  return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

// A text at offset `at` as the toolkit's events carry it: they add its length to its offset in
// int, so its end is worked out here in 64 bits and cut at INT_MAX, and the text with it.
struct TAccessibleSpan {
  int at;
  QString text;
};
inline TAccessibleSpan AccessibleSpan(std::size_t at, QString text) {
  const std::size_t end =
      std::min<std::size_t>(at + static_cast<std::size_t>(text.size()), INT_MAX);
  const std::size_t from = std::min(at, end);
  text.truncate(static_cast<qsizetype>(end - from));
  return {static_cast<int>(from), std::move(text)};
}

// A text as a screen reader asks for it, in the text's own offsets (UTF-16 code units), with
// [from, to) spans and places on the screen in global coordinates.
class TAccessibleText {
 public:
  virtual bool ReadOnly() const = 0;
  virtual std::size_t Size() const = 0;
  virtual QString Read(std::size_t from, std::size_t to) const = 0;
  virtual std::size_t Caret() const = 0;
  // The selection, empty at the caret when there is none.
  virtual std::pair<std::size_t, std::size_t> Selection() const = 0;
  // The caret at offset with nothing selected, or a selection from anchor to caret.
  virtual void PlaceCaret(std::size_t offset) = 0;
  virtual void Select(std::size_t anchor, std::size_t caret) = 0;
  virtual void Edit(std::size_t from, std::size_t to, const QString& text) = 0;
  // A cut of [from, to) as Ctrl+X cuts the selection: the range is deleted once its copy is made,
  // whole, and the copy is handed back for the clipboard; a copy that does not fit gives the
  // out-of-memory box instead, and nothing changes.
  virtual std::unique_ptr<QMimeData> Cut(std::size_t from, std::size_t to) = 0;
  // The offset after the character at offset.
  virtual std::size_t NextCharacter(std::size_t offset) const = 0;
  // The line (without its break) and the row on the screen (with the line's break after its last
  // row) that hold offset.
  virtual std::pair<std::size_t, std::size_t> LineAround(std::size_t offset) const = 0;
  virtual std::pair<std::size_t, std::size_t> RowAround(std::size_t offset) const = 0;
  // The character's box on the screen, empty when it is not shown; the offset at a point of the
  // screen, none when the point is outside the text's area.
  virtual QRect CharacterBox(std::size_t offset) const = 0;
  virtual std::optional<std::size_t> OffsetAtPoint(QPoint point) const = 0;
  virtual void ScrollTo(std::size_t offset) = 0;

 protected:
  ~TAccessibleText() = default;
};

// Lets screen readers read and edit every TAccessibleText widget. Once is enough; again does
// nothing.
void InstallAccessibleText();

// The relations of a text widget that the window it is in tells: the window installs them, in
// place of the toolkit's own, which are what they are without it.
using TRelations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;
using TRelationsHook = TRelations (*)(const QAccessibleWidget* text, QAccessible::Relation match);
void SetTextRelations(TRelationsHook hook);

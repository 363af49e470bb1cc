// The caret and the selection of a memo, where the keys move them and what the keys that delete
// take out: the moves are a table from the toolkit's standard keys, each move worked out over the
// memo's rows.
#pragma once

#include <QString>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "memo_layout.h"

class QKeyEvent;

// The word or sentence of `text` around position `at`, as [from, to).
std::pair<qsizetype, qsizetype> UnitAround(const QString& text, qsizetype at,
                                           QTextBoundaryFinder::BoundaryType type);

class TMemoCaret {
 public:
  enum class TMove {
    NextCharacter,
    PreviousCharacter,
    NextWord,
    PreviousWord,
    NextRow,
    PreviousRow,
    NextPage,
    PreviousPage,
    RowStart,
    RowEnd,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
  };
  // The move a key asks for, and whether it selects.
  struct TKeyMove {
    TMove move;
    bool select;
  };
  static std::optional<TKeyMove> MoveFor(const QKeyEvent& key);
  static bool IsPage(TMove move) { return move == TMove::NextPage || move == TMove::PreviousPage; }
  // What a key that deletes takes out of the text, as [from, to): the selection when there is
  // one, but for the keys that delete to a line's end or start; none for another key.
  std::optional<std::pair<std::size_t, std::size_t>> ErasedBy(const QKeyEvent& key,
                                                              const TMemoLayout& layout) const;

  std::size_t Position() const { return caret_; }
  std::size_t Anchor() const { return anchor_; }
  std::size_t SelectionStart() const { return std::min(anchor_, caret_); }
  std::size_t SelectionEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }

  // Puts the caret at offset and, unless it selects, the anchor with it; a move that is not
  // vertical forgets the column that vertical moves keep. True when the selection changed.
  bool MoveTo(std::size_t offset, bool select, bool keepGoal = false);
  void SetAnchor(std::size_t offset) { anchor_ = offset; }
  // The next vertical move keeps the column where the caret is then.
  void ForgetColumn() { goalX_ = -1; }
  // The caret and the anchor at offset, with no column kept: after an edit, or on a new text.
  void Collapse(std::size_t offset) {
    caret_ = anchor_ = offset;
    goalX_ = -1;
  }

  // Where a move takes the caret, and whether it keeps the column for the next vertical move.
  // A page is `pageRows` rows.
  struct TTarget {
    std::size_t offset;
    bool keepGoal;
  };
  TTarget Target(const TMemoLayout& layout, TKeyMove key, long pageRows);

  // The offset a step of characters or words away, within the line; over its break at its ends.
  static std::size_t Step(const TMemoLayout& layout, std::size_t offset, int step,
                          QTextLayout::CursorMode mode);
  // The word around offset that a double click selects, as [from, to); empty where there is none.
  static std::pair<std::size_t, std::size_t> WordAt(const TMemoLayout& layout, std::size_t offset);

 private:
  // The offset `rows` rows above (< 0) or below, as near to the kept column as the row has.
  std::size_t Vertical(const TMemoLayout& layout, long rows);

  std::size_t caret_ = 0, anchor_ = 0;
  qreal goalX_ = -1;  // where vertical moves keep the caret; below 0: where it is
};

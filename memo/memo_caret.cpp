#include "memo_caret.h"

#include <QKeyEvent>

namespace {

using TMove = TMemoCaret::TMove;

// The keys that move the caret: each move with its key and the key that selects as it moves, in
// the order they are matched.
struct TMoveKeys {
  QKeySequence::StandardKey move, select;
  TMove to;
};
constexpr TMoveKeys kMoveKeys[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, TMove::NextCharacter},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, TMove::PreviousCharacter},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, TMove::NextWord},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, TMove::PreviousWord},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, TMove::NextRow},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, TMove::PreviousRow},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, TMove::NextPage},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, TMove::PreviousPage},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, TMove::RowStart},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, TMove::RowEnd},
    {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, TMove::LineStart},
    {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, TMove::LineEnd},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, TMove::TextStart},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, TMove::TextEnd},
};

// Backspace, alone or with Shift.
bool IsBackspace(const QKeyEvent& key) {
  return key.key() == Qt::Key_Backspace && !(key.modifiers() & ~Qt::ShiftModifier);
}

}  // namespace

std::pair<qsizetype, qsizetype> UnitAround(const QString& text, qsizetype at,
                                           QTextBoundaryFinder::BoundaryType type) {
  QTextBoundaryFinder finder(type, text);
  finder.setPosition(at);
  qsizetype from = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
  finder.setPosition(at);
  qsizetype to = finder.toNextBoundary();
  if (from < 0) from = 0;
  if (to < 0) to = text.size();
  return {from, to};
}

std::optional<TMemoCaret::TKeyMove> TMemoCaret::MoveFor(const QKeyEvent& key) {
  for (const TMoveKeys& k : kMoveKeys) {
    if (key.matches(k.select)) return TKeyMove{k.to, true};
    if (key.matches(k.move)) return TKeyMove{k.to, false};
  }
  return std::nullopt;
}

bool TMemoCaret::MoveTo(std::size_t offset, bool select, bool keepGoal) {
  const bool selectionChanged = select ? offset != caret_ : HasSelection();
  caret_ = offset;
  if (!select) anchor_ = offset;
  if (!keepGoal) goalX_ = -1;
  return selectionChanged;
}

TMemoCaret::TTarget TMemoCaret::Target(const TMemoLayout& layout, TKeyMove key, long pageRows) {
  const TPanelText& text = layout.Text();
  const auto at = [](std::size_t offset) { return TTarget{offset, false}; };
  const auto vertical = [&](long rows) { return TTarget{Vertical(layout, rows), true}; };
  switch (key.move) {
    case TMove::NextCharacter:
      return at(HasSelection() && !key.select
                    ? SelectionEnd()
                    : Step(layout, caret_, 1, QTextLayout::SkipCharacters));
    case TMove::PreviousCharacter:
      return at(HasSelection() && !key.select
                    ? SelectionStart()
                    : Step(layout, caret_, -1, QTextLayout::SkipCharacters));
    case TMove::NextWord:
      return at(Step(layout, caret_, 1, QTextLayout::SkipWords));
    case TMove::PreviousWord:
      return at(Step(layout, caret_, -1, QTextLayout::SkipWords));
    case TMove::NextRow:
    case TMove::PreviousRow: {
      // Selecting past the first or the last row selects to the start or the end of the text.
      const bool down = key.move == TMove::NextRow;
      TMemoLayout::TRow row = layout.RowAt(caret_);
      if (key.select && !(down ? layout.Next(row) : layout.Previous(row)))
        return at(down ? text.Size() : 0);
      return vertical(down ? 1 : -1);
    }
    case TMove::NextPage:
      return vertical(pageRows);
    case TMove::PreviousPage:
      return vertical(-pageRows);
    case TMove::RowStart:
      return at(layout.RowStart(layout.RowAt(caret_)));
    case TMove::RowEnd: {
      // Before the blank where a wrapped row ends, so that the caret stays on the row; a row cut
      // inside a word ends after its last character, where the next row starts.
      const TMemoLayout::TRow row = layout.RowAt(caret_);
      const std::size_t to = layout.RowEnd(row);
      if (layout.IsLastOfLine(row) || to == layout.RowStart(row)) return at(to);
      return at(Read(text, to - 1, to).front().isSpace() ? to - 1 : to);
    }
    case TMove::LineStart:
      return at(text.LineStart(text.LineOf(caret_)));
    case TMove::LineEnd:
      return at(text.LineEnd(text.LineOf(caret_)));
    case TMove::TextStart:
      return at(0);
    case TMove::TextEnd:
      return at(text.Size());
  }
  return at(caret_);
}

std::size_t TMemoCaret::Step(const TMemoLayout& layout, std::size_t offset, int step,
                             QTextLayout::CursorMode mode) {
  const TPanelText& text = layout.Text();
  const std::size_t line = text.LineOf(offset);
  const std::size_t start = text.LineStart(line), column = offset - start;
  if (step > 0) {
    if (column >= text.LineEnd(line) - start) return std::min(offset + 1, text.Size());
    const TMemoLayout::TChunk chunk = layout.ChunkAt(line, column);
    const int next =
        layout.Layout(chunk)->nextCursorPosition(static_cast<int>(column - chunk.start), mode);
    return start + chunk.start + static_cast<std::size_t>(next);
  }
  if (column == 0) return offset ? offset - 1 : 0;
  const TMemoLayout::TChunk chunk = layout.ChunkAt(line, column - 1);
  const int previous =
      layout.Layout(chunk)->previousCursorPosition(static_cast<int>(column - chunk.start), mode);
  return start + chunk.start + static_cast<std::size_t>(previous);
}

std::optional<std::pair<std::size_t, std::size_t>> TMemoCaret::ErasedBy(
    const QKeyEvent& key, const TMemoLayout& layout) const {
  // Ctrl+K and Ctrl+U, as the toolkit's X11 keys have them: the caret goes to the end or the
  // start of its line, the anchor staying, and what lies between goes.
  const TPanelText& text = layout.Text();
  const QKeyCombination combination = key.keyCombination();
  const bool toEnd = combination == QKeyCombination(Qt::ControlModifier, Qt::Key_K);
  if (toEnd || combination == QKeyCombination(Qt::ControlModifier, Qt::Key_U)) {
    const std::size_t line = text.LineOf(caret_);
    const std::size_t to = toEnd ? text.LineEnd(line) : text.LineStart(line);
    return {{std::min(anchor_, to), std::max(anchor_, to)}};
  }
  if (HasSelection()) {
    if (key.matches(QKeySequence::Delete) || key.matches(QKeySequence::DeleteEndOfWord) ||
        key.matches(QKeySequence::DeleteStartOfWord) || IsBackspace(key))
      return {{SelectionStart(), SelectionEnd()}};
    return std::nullopt;
  }
  if (key.matches(QKeySequence::Delete))
    return {{caret_, Step(layout, caret_, 1, QTextLayout::SkipCharacters)}};
  if (key.matches(QKeySequence::DeleteEndOfWord))
    return {{caret_, Step(layout, caret_, 1, QTextLayout::SkipWords)}};
  if (key.matches(QKeySequence::DeleteStartOfWord))
    return {{Step(layout, caret_, -1, QTextLayout::SkipWords), caret_}};
  if (IsBackspace(key)) {
    // One character back; both halves of a surrogate pair.
    std::size_t from = caret_ ? caret_ - 1 : 0;
    if (from > 0) {
      const QString pair = Read(layout.Text(), from - 1, from + 1);
      if (pair[0].isHighSurrogate() && pair[1].isLowSurrogate()) --from;
    }
    return {{from, caret_}};
  }
  return std::nullopt;
}

std::size_t TMemoCaret::Vertical(const TMemoLayout& layout, long rows) {
  if (goalX_ < 0) goalX_ = layout.XOf(caret_);
  TMemoLayout::TRow row = layout.RowAt(caret_);
  const long asked = rows;
  for (; rows > 0 && layout.Next(row); --rows) {
  }
  for (; rows < 0 && layout.Previous(row); ++rows) {
  }
  // On the first row going up, or on the last going down, the caret stays where it is.
  return rows == asked ? caret_ : layout.OffsetIn(row, goalX_);
}

namespace {

// The signs that the toolkit's editor takes for words of their own, a run of them as one word.
bool IsWordSeparator(QChar c) {
  return QStringView(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").contains(c);
}

}  // namespace

// The word, the number, the sign or the blanks around offset, as the line's word boundaries cut
// them, with the toolkit editor's rules where they meet a blank or a sign: at a line's end, or
// where blanks start, it is what ends there, but for signs at a line's end, which give nothing;
// and a sign among signs is their run.
std::pair<std::size_t, std::size_t> TMemoCaret::WordAt(const TMemoLayout& layout,
                                                       std::size_t offset) {
  const TPanelText& text = layout.Text();
  const std::size_t line = text.LineOf(offset);
  const TMemoLayout::TChunk chunk = layout.ChunkAt(line, offset - text.LineStart(line));
  const std::size_t base = layout.ChunkStart(chunk);
  const QString chunkText = layout.Layout(chunk)->text();
  const QStringView row(chunkText);
  const auto at = static_cast<qsizetype>(offset - base);
  auto [from, to] = UnitAround(chunkText, at, QTextBoundaryFinder::Word);
  const bool lineEnd = offset == text.LineEnd(line);
  if (from == at && at > 0 && !row[at - 1].isSpace() &&
      (lineEnd || (at < row.size() && row[at].isSpace()))) {
    if (lineEnd && IsWordSeparator(row[at - 1])) return {offset, offset};
    std::tie(from, to) = UnitAround(chunkText, at - 1, QTextBoundaryFinder::Word);
  }
  if (to - from == 1 && IsWordSeparator(row[from])) {
    while (from > 0 && IsWordSeparator(row[from - 1])) --from;
    while (to < row.size() && IsWordSeparator(row[to])) ++to;
  }
  return {base + static_cast<std::size_t>(from), base + static_cast<std::size_t>(to)};
}

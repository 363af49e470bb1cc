#include "memo_layout.h"

#include <QTextBoundaryFinder>
#include <QTextOption>
#include <algorithm>

namespace {

constexpr std::size_t kLookBack = 64;  // how far before a chunk's end a blank is looked for
constexpr std::size_t kAround =
    256;  // the text before a chunk's end that its clusters are found in
constexpr std::size_t kLayouts = 256;  // layouts kept; past them, those off the screen go

// The room across or down the viewport that the rows fill, at least a pixel.
qreal Room(int size) { return std::max<qreal>(1, size - 2 * TMemoLayout::kMargin); }

}  // namespace

QString Read(const TPanelText& text, std::size_t from, std::size_t to) {
  to = std::min(to, text.Size());
  if (from >= to) return {};
  QString read(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  text.Read(from, to, reinterpret_cast<char16_t*>(read.data()));
  return read;
}

void TMemoLayout::Changed(TCause cause, const TPanelText::TChange& edit) {
  const bool known = lastTopKnown_ != TKnown::Nothing;
  bool about = false;
  switch (cause) {
    case TCause::Text: {
      if (top_ > edit.at)
        top_ = top_ < edit.at + edit.removed ? edit.at : top_ - edit.removed + edit.inserted;
      // An edit that ends before the last top row moves it by its length, about: the rows after
      // the edit in its line may wrap anew, which only laying them out to the line's end tells.
      about = known && edit.at + edit.removed < lastTop_;
      if (about) lastTop_ = lastTop_ - edit.removed + edit.inserted;
      // A line's layout depends on its own text alone, and the lines before the edit keep their
      // text and their numbers.
      const std::size_t line = text_.LineOf(edit.at);
      std::erase_if(layouts_, [line](const auto& kept) { return kept.first.line >= line; });
      KeepParts(edit);
      run_ = {};
      break;
    }
    case TCause::Size: {
      const int width = view_.width, height = view_.height;
      if (width == width_ && height == height_) return;
      // In a long line, the last page's rows hold characters in proportion to the width they
      // wrap at, and as many rows as the panel's height: its start moves so, about.
      about = known && width_ > 0 && LineLength(text_.LineOf(lastTop_)) > kChunk;
      if (about) lastTop_ = Rescaled(lastTop_, width_, height_);
      height_ = height;
      if (width == width_) break;
      width_ = width;
      layouts_.clear();
      parts_.clear();
      break;
    }
    case TCause::Font:
      layouts_.clear();
      parts_.clear();
      break;
  }
  screenRows_.clear();
  lastTopKnown_ = about ? TKnown::About : TKnown::Nothing;
}

std::size_t TMemoLayout::Rescaled(std::size_t top, int widthWas, int heightWas) const {
  const std::size_t line = text_.LineOf(top);
  const std::size_t start = text_.LineStart(line), end = text_.LineEnd(line);
  const qreal scale = Room(view_.width) / Room(widthWas) * Room(view_.height) / Room(heightWas);
  const auto tail = static_cast<std::size_t>(static_cast<qreal>(end - top) * scale);
  return end - std::min(end - start, tail);
}

std::size_t TMemoLayout::LineLength(std::size_t line) const {
  return text_.LineEnd(line) - text_.LineStart(line);
}

// ---- Chunks and their layouts

// The parts of long lines that an edit leaves as they were: those whose text lies before it, and
// those after it in a later line or far enough on in its own, at their new places. The parts after
// it nearer in its line follow the part that it changed, and are cut again from it.
void TMemoLayout::KeepParts(const TPanelText::TChange& edit) {
  const std::size_t after = edit.at + edit.removed;  // where the text after the edit was
  // The end of the edit's last line, as it was.
  const std::size_t lineEnd =
      text_.LineEnd(text_.LineOf(edit.at + edit.inserted)) - edit.inserted + edit.removed;
  std::map<std::size_t, TPart> kept;
  for (const auto& [start, part] : parts_) {
    if (part.laid < edit.at || (part.laid == edit.at && part.end < part.laid))
      kept.emplace_hint(kept.end(), start, part);
    else if (start >= after && (start > lineEnd || start >= after + kReach))
      kept.emplace_hint(
          kept.end(), start - edit.removed + edit.inserted,
          TPart{part.end - edit.removed + edit.inserted, part.laid - edit.removed + edit.inserted});
  }
  parts_ = std::move(kept);
}

// Where a long line's rows start afresh shortly before column: after the last blank shortly
// before that place, else there, but always between two character clusters; and never within
// kReach of the line's start, whose rows are laid out from there.
std::size_t TMemoLayout::Restart(std::size_t line, std::size_t column) const {
  if (column < kReach + (kBack + 1) * kChunk) return 0;
  const std::size_t at = (column / kChunk - kBack) * kChunk;
  const QString before =
      Read(text_, text_.LineStart(line) + at - kLookBack, text_.LineStart(line) + at);
  for (qsizetype i = before.size(); i-- > 0;)
    if (before[i] == u' ' || before[i] == u'\t') {
      const std::size_t after = at - kLookBack + static_cast<std::size_t>(i) + 1;
      if (ClusterEdgeNear(line, after) == after) return after;
    }
  return ClusterEdgeNear(line, at);
}

// The start of the cluster that holds column (< the line's length, >= kAround), so that a
// surrogate pair, a character with its marks, a flag or a sequence joined by ZWJ is laid out
// whole. Whether a cluster starts at a place depends on the text before it and on the character
// there, and the clusters are found in that text alone, from a place where one starts.
std::size_t TMemoLayout::ClusterEdgeNear(std::size_t line, std::size_t column) const {
  const std::size_t start = text_.LineStart(line);
  const std::size_t from = WindowStart(start, start + column - kAround) - start;
  const std::size_t to = std::min(column + 2, LineLength(line));
  const QString around = Read(text_, start + from, start + to);
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, around);
  const auto a = static_cast<qsizetype>(column - from);
  clusters.setPosition(a);
  const qsizetype b = clusters.isAtBoundary() ? a : clusters.toPreviousBoundary();
  if (b > 0) return from + static_cast<std::size_t>(b);
  return around[a].isLowSurrogate() ? column - 1 : column;  // longer than the text looked at
}

namespace {

bool IsRegionalIndicator(QChar high, QChar low) {
  return high.unicode() == 0xD83C && low.unicode() >= 0xDDE6 && low.unicode() <= 0xDDFF;
}

}  // namespace

// Offset, or the place just before it where the text to find clusters in may start: not inside
// a surrogate pair, nor between the two regional indicators of a flag, which pair from the start
// of their run.
std::size_t TMemoLayout::WindowStart(std::size_t lineStart, std::size_t offset) const {
  if (offset < lineStart + 2) return lineStart;
  const QString around = Read(text_, offset - 1, offset + 2);
  const qsizetype i = around[0].isHighSurrogate() && around[1].isLowSurrogate() ? 0 : 1;
  const std::size_t at = offset - 1 + static_cast<std::size_t>(i);
  if (i + 1 < around.size() && IsRegionalIndicator(around[i], around[i + 1]) &&
      RegionalIndicatorsBefore(lineStart, at) % 2)
    return at - 2;
  return at;
}

// The regional indicators right before offset, counted back to the start of their run. A run
// counted before is known from its start up to where it was counted, so that counting on in it
// reads only the rest.
std::size_t TMemoLayout::RegionalIndicatorsBefore(std::size_t lineStart, std::size_t offset) const {
  constexpr std::size_t kBlock = 4096;
  std::size_t at = offset;
  while (at >= lineStart + 2) {
    if (run_.start <= at && at <= run_.end) {
      at = run_.start;
      break;
    }
    const std::size_t from = at - lineStart > kBlock ? at - kBlock : lineStart;
    const QString block = Read(text_, from, at);
    qsizetype i = block.size();
    while (i >= 2 && IsRegionalIndicator(block[i - 2], block[i - 1])) i -= 2;
    at = from + static_cast<std::size_t>(i);
    if (i >= 2 || from == lineStart) break;
    // Else the block was all regional indicators, but for the low half of one at its start.
  }
  run_ = {at, std::max(offset, run_.start == at ? run_.end : 0)};
  return (offset - at) / 2;
}

// A part from column `start`, up to `limit` at most: the rows of a chunk length of text but its
// last row, which the next part starts with. The layout made to find its end is handed back.
TMemoLayout::TChunk TMemoLayout::Cut(std::size_t line, std::size_t start, std::size_t limit,
                                     std::shared_ptr<QTextLayout>& layout) const {
  // The text laid out ends between two clusters, so that its rows are those of the whole line.
  const std::size_t laid = start + kChunk < limit ? ClusterEdgeNear(line, start + kChunk) : limit;
  TChunk chunk{line, start, laid, laid};
  layout.reset();
  if (laid < limit) {
    layout = Lay(chunk);
    if (layout->lineCount() > 1)
      chunk.end =
          start + static_cast<std::size_t>(layout->lineAt(layout->lineCount() - 1).textStart());
  }
  const std::size_t base = text_.LineStart(line);
  parts_.emplace(base + start, TPart{base + chunk.end, base + chunk.laid});
  return chunk;
}

TMemoLayout::TChunk TMemoLayout::ChunkAt(std::size_t line, std::size_t column) const {
  const std::size_t length = LineLength(line);
  if (length <= kChunk) return {line, 0, length, length};
  column = std::min(column, length);
  const std::size_t base = text_.LineStart(line);
  // The part known nearest at or before column, and the one after it.
  const auto next = parts_.upper_bound(base + column);
  const std::size_t limit =
      next != parts_.end() && next->first <= base + length ? next->first - base : length;
  std::size_t start = 0;
  if (next != parts_.begin() && std::prev(next)->first >= base) {
    const auto& [at, part] = *std::prev(next);
    const TChunk known{line, at - base, part.end - base, part.laid - base};
    if (column < known.end || known.end == length) return known;
    start = column - known.end < kReach ? known.end : std::max(Restart(line, column), known.end);
  } else {
    start = Restart(line, column);
  }
  // Only the layout of the part that holds column is kept: those passed on the way are let go.
  for (std::shared_ptr<QTextLayout> layout;;) {
    const TChunk chunk = Cut(line, start, limit, layout);
    if (column < chunk.end || chunk.end >= length) {
      if (layout) Keep(chunk, std::move(layout));
      return chunk;
    }
    start = chunk.end;
  }
}

int TMemoLayout::RowCount(const TChunk& chunk) const {
  const int rows = Layout(chunk)->lineCount();
  return chunk.laid > chunk.end ? rows - 1 : rows;
}

std::size_t TMemoLayout::ChunkStart(const TChunk& chunk) const {
  return text_.LineStart(chunk.line) + chunk.start;
}

std::shared_ptr<QTextLayout> TMemoLayout::Layout(const TChunk& chunk) const {
  if (const auto found = layouts_.find({chunk.line, chunk.start}); found != layouts_.end())
    return found->second;
  return Keep(chunk, Lay(chunk));
}

std::shared_ptr<QTextLayout> TMemoLayout::Keep(const TChunk& chunk,
                                               std::shared_ptr<QTextLayout> layout) const {
  if (layouts_.size() >= kLayouts) {
    // The layouts of the rows on the screen are asked for again at the next paint; the rest go.
    std::erase_if(layouts_, [this](const auto& kept) {
      return std::none_of(screenRows_.begin(), screenRows_.end(), [&kept](const TScreenRow& s) {
        return s.row.chunk.line == kept.first.line && s.row.chunk.start == kept.first.start;
      });
    });
  }
  layouts_.insert_or_assign({chunk.line, chunk.start}, layout);
  return layout;
}

std::shared_ptr<QTextLayout> TMemoLayout::Lay(const TChunk& chunk) const {
  const std::size_t start = ChunkStart(chunk);
  auto layout =
      std::make_shared<QTextLayout>(Read(text_, start, start + (chunk.laid - chunk.start)), font_);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  const qreal width = Room(view_.width);
  qreal y = 0;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout->endLayout();
  return layout;
}

// ---- Rows

TMemoLayout::TRow TMemoLayout::RowAt(std::size_t offset) const {
  offset = std::min(offset, text_.Size());
  const std::size_t line = text_.LineOf(offset);
  const std::size_t column = offset - text_.LineStart(line);
  const TChunk chunk = ChunkAt(line, column);
  const auto layout = Layout(chunk);
  const QTextLine row = layout->lineForTextPosition(static_cast<int>(column - chunk.start));
  return {chunk,
          row.isValid() ? std::min(row.lineNumber(), RowCount(chunk) - 1) : RowCount(chunk) - 1};
}

std::size_t TMemoLayout::RowStart(const TRow& row) const {
  return ChunkStart(row.chunk) +
         static_cast<std::size_t>(Layout(row.chunk)->lineAt(row.row).textStart());
}

std::size_t TMemoLayout::RowEnd(const TRow& row) const {
  const QTextLine line = Layout(row.chunk)->lineAt(row.row);
  return ChunkStart(row.chunk) + static_cast<std::size_t>(line.textStart() + line.textLength());
}

qreal TMemoLayout::RowHeight(const TRow& row) const {
  return Layout(row.chunk)->lineAt(row.row).height();
}

bool TMemoLayout::IsLastOfLine(const TRow& row) const {
  return row.row + 1 >= RowCount(row.chunk) && row.chunk.end >= LineLength(row.chunk.line);
}

bool TMemoLayout::Next(TRow& row) const {
  if (row.row + 1 < RowCount(row.chunk)) {
    ++row.row;
    return true;
  }
  if (row.chunk.end < LineLength(row.chunk.line)) {
    row = {ChunkAt(row.chunk.line, row.chunk.end), 0};
    return true;
  }
  if (row.chunk.line + 1 >= text_.LineCount()) return false;
  row = {ChunkAt(row.chunk.line + 1, 0), 0};
  return true;
}

bool TMemoLayout::Previous(TRow& row) const {
  if (row.row > 0) {
    --row.row;
    return true;
  }
  TChunk chunk{};
  if (row.chunk.start > 0)
    chunk = ChunkAt(row.chunk.line, row.chunk.start - 1);
  else if (row.chunk.line > 0)
    chunk = ChunkAt(row.chunk.line - 1, LineLength(row.chunk.line - 1));
  else
    return false;
  row = {chunk, RowCount(chunk) - 1};
  return true;
}

// Past the end of a row that wraps, the nearest offset is before the blank where it wraps, so
// that the caret stays on the row.
std::size_t TMemoLayout::OffsetIn(const TRow& row, qreal x) const {
  const QTextLine line = Layout(row.chunk)->lineAt(row.row);
  int column = line.xToCursor(x);
  // The end of a wrapped row is the next row's start: the caret stays on the row, before its last
  // character.
  if (column >= line.textStart() + line.textLength() && line.textLength() > 0 && !IsLastOfLine(row))
    column = Layout(row.chunk)->previousCursorPosition(column);
  return ChunkStart(row.chunk) + static_cast<std::size_t>(column);
}

std::size_t TMemoLayout::ClusterEdge(std::size_t offset) const {
  offset = std::min(offset, text_.Size());
  const std::size_t line = text_.LineOf(offset);
  const TChunk chunk = ChunkAt(line, offset - text_.LineStart(line));
  const std::size_t start = ChunkStart(chunk);
  const auto layout = Layout(chunk);
  const int column = static_cast<int>(offset - start);
  if (layout->isValidCursorPosition(column)) return offset;
  return start + static_cast<std::size_t>(layout->previousCursorPosition(column));
}

qreal TMemoLayout::XOf(std::size_t offset) const {
  const TRow row = RowAt(offset);
  const std::size_t column = offset - ChunkStart(row.chunk);
  return Layout(row.chunk)->lineAt(row.row).cursorToX(static_cast<int>(column));
}

// ---- The screen

const std::vector<TMemoLayout::TScreenRow>& TMemoLayout::ScreenRows() const {
  if (!screenRows_.empty()) return screenRows_;
  TRow row = RowAt(top_);
  // The margin above the text scrolls away with its first row, as the toolkit's editor has it.
  qreal y = top_ == 0 ? kMargin : 0;
  const qreal bottom = view_.height;
  do {
    const qreal height = RowHeight(row);
    screenRows_.push_back({row, y, height, RowStart(row), RowEnd(row)});
    y += height;
  } while (y < bottom && Next(row));
  return screenRows_;
}

const TMemoLayout::TScreenRow* TMemoLayout::ScreenRowAt(std::size_t offset) const {
  const auto& rows = ScreenRows();
  if (offset < rows.front().from || offset > rows.back().to) return nullptr;
  const std::size_t start = RowStart(RowAt(offset));
  for (const TScreenRow& s : rows)
    if (s.from == start) return &s;
  return nullptr;
}

std::size_t TMemoLayout::OffsetAt(QPointF point) const {
  const auto& rows = ScreenRows();
  const TScreenRow* hit = &rows.back();
  for (const TScreenRow& s : rows)
    if (point.y() < s.y + s.height) {
      hit = &s;
      break;
    }
  return OffsetIn(hit->row, point.x() - kMargin);
}

QRectF TMemoLayout::BoxAt(std::size_t offset, bool character) const {
  const TScreenRow* s = ScreenRowAt(offset);
  if (!s) return {};
  const QTextLine line = Layout(s->row.chunk)->lineAt(s->row.row);
  const std::size_t base = ChunkStart(s->row.chunk);
  const qreal x = line.cursorToX(static_cast<int>(offset - base));
  qreal width = 1;
  if (character && offset < s->to)
    width = std::max<qreal>(1, line.cursorToX(static_cast<int>(offset + 1 - base)) - x);
  return {kMargin + x, s->y, width, s->height};
}

int TMemoLayout::WholeRowsOnScreen() const {
  int rows = 0;
  for (const TScreenRow& s : ScreenRows()) rows += s.y + s.height <= view_.height;
  return std::max(rows, 1);
}

// ---- The top row

// The rows from the top reach the text's end on the screen only a few rows before the last top
// row or after it: only there is it measured.
bool TMemoLayout::SetTop(std::size_t offset) {
  const std::size_t top = RowStart(RowAt(offset));
  bool moved = top != top_ || screenRows_.empty();
  if (top != top_) screenRows_.clear();
  top_ = top;
  if (ScreenRows().back().to == text_.Size() && top_ > LastTop()) {
    top_ = LastTop();
    screenRows_.clear();
    moved = true;
  }
  return moved;
}

// The rows from a top row that is not the first fill the panel; the first shows the margin above.
TMemoLayout::TRow TMemoLayout::TopFor(TRow row) const {
  const TRow top = TopWithin(row, view_.height);
  return RowStart(top) > 0 ? top : TopWithin(row, view_.height - kMargin);
}

TMemoLayout::TRow TMemoLayout::TopWithin(TRow row, qreal room) const {
  qreal used = RowHeight(row);
  for (TRow up = row; Previous(up);) {
    used += RowHeight(up);
    if (used > room) break;
    row = up;
  }
  return row;
}

// The toolkit's editor scrolls no farther than where the rows from the top, with the margins
// above and below them, leave a pixel of the panel free: rows that fill it exactly end a row
// short of it.
std::size_t TMemoLayout::LastTop() const {
  if (lastTopKnown_ != TKnown::Measured)
    lastTop_ = RowStart(TopWithin(RowAt(text_.Size()), view_.height - 2 * kMargin - 1));
  lastTopKnown_ = TKnown::Measured;
  return lastTop_;
}

std::size_t TMemoLayout::LastTopAbout() const {
  return lastTopKnown_ == TKnown::Nothing ? LastTop() : lastTop_;
}

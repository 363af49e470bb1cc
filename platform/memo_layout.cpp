#include "memo_layout.h"

#include <QTextOption>
#include <QWidget>
#include <algorithm>

namespace {

constexpr std::size_t kLookBack = 64;  // how far before a chunk's end a blank is looked for
constexpr std::size_t kLayouts = 256;  // layouts kept; past them, those off the screen go

}  // namespace

QString Read(const TPanelText& text, std::size_t from, std::size_t to) {
  to = std::min(to, text.Size());
  if (from >= to) return {};
  QString read(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  text.Read(from, to, reinterpret_cast<char16_t*>(read.data()));
  return read;
}

void TMemoLayout::Changed(TCause cause, const TPanelText::TChange& edit) {
  switch (cause) {
    case TCause::Text: {
      if (top_ > edit.at)
        top_ = top_ < edit.at + edit.removed ? edit.at : top_ - edit.removed + edit.inserted;
      // A line's layout depends on its own text alone, and the lines before the edit keep their
      // text and their numbers.
      const std::size_t line = text_.LineOf(edit.at);
      std::erase_if(layouts_, [line](const auto& kept) { return kept.first.line >= line; });
      break;
    }
    case TCause::Size:
      if (viewport_.width() == width_) break;
      width_ = viewport_.width();
      layouts_.clear();
      break;
    case TCause::Font:
      layouts_.clear();
      break;
  }
  screenRows_.clear();
  lastTopValid_ = false;
}

std::size_t TMemoLayout::LineLength(std::size_t line) const {
  return text_.LineEnd(line) - text_.LineStart(line);
}

// ---- Chunks and their layouts

// Where the k-th chunk of a long line starts: after the last blank shortly before k chunk
// lengths, else there, but never between the halves of a surrogate pair.
std::size_t TMemoLayout::Boundary(std::size_t line, std::size_t length, std::size_t k) const {
  if (k == 0) return 0;
  const std::size_t at = k * kChunk;
  if (at >= length) return length;
  const std::size_t start = text_.LineStart(line);
  const QString before = Read(text_, start + at - kLookBack, start + at);
  for (qsizetype i = before.size(); i-- > 0;)
    if (before[i] == u' ' || before[i] == u'\t')
      return at - kLookBack + static_cast<std::size_t>(i) + 1;
  return before.back().isHighSurrogate() ? at - 1 : at;
}

TMemoLayout::TChunk TMemoLayout::ChunkAt(std::size_t line, std::size_t column) const {
  const std::size_t length = LineLength(line);
  if (length <= kChunk) return {line, 0, length};
  const std::size_t count = (length + kChunk - 1) / kChunk;
  std::size_t k = std::min(column / kChunk, count - 1);
  if (k > 0 && column < Boundary(line, length, k))
    --k;
  else if (k + 1 < count && column >= Boundary(line, length, k + 1))
    ++k;
  return {line, Boundary(line, length, k), Boundary(line, length, k + 1)};
}

std::size_t TMemoLayout::ChunkStart(const TChunk& chunk) const {
  return text_.LineStart(chunk.line) + chunk.start;
}

std::shared_ptr<QTextLayout> TMemoLayout::Layout(const TChunk& chunk) const {
  const TKey key{chunk.line, chunk.start};
  if (const auto found = layouts_.find(key); found != layouts_.end()) return found->second;
  if (layouts_.size() >= kLayouts) {
    // The layouts of the rows on the screen are asked for again at the next paint; the rest go.
    std::erase_if(layouts_, [this](const auto& kept) {
      return std::none_of(screenRows_.begin(), screenRows_.end(), [&kept](const TScreenRow& s) {
        return s.row.chunk.line == kept.first.line && s.row.chunk.start == kept.first.start;
      });
    });
  }
  const std::size_t start = ChunkStart(chunk);
  auto layout = std::make_shared<QTextLayout>(Read(text_, start, start + (chunk.end - chunk.start)),
                                              memo_.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  const qreal width = std::max<qreal>(1, viewport_.width() - 2 * kMargin);
  qreal y = 0;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout->endLayout();
  layouts_.emplace(key, layout);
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
  return {chunk, row.isValid() ? row.lineNumber() : layout->lineCount() - 1};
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
  return row.row + 1 >= Layout(row.chunk)->lineCount() &&
         row.chunk.end >= LineLength(row.chunk.line);
}

bool TMemoLayout::Next(TRow& row) const {
  if (row.row + 1 < Layout(row.chunk)->lineCount()) {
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
  row = {chunk, Layout(chunk)->lineCount() - 1};
  return true;
}

// Past the end of a row that wraps, the nearest offset is before the blank where it wraps, so
// that the caret stays on the row.
std::size_t TMemoLayout::OffsetIn(const TRow& row, qreal x) const {
  const QTextLine line = Layout(row.chunk)->lineAt(row.row);
  int column = line.xToCursor(x);
  if (column >= line.textStart() + line.textLength() && line.textLength() > 0 && !IsLastOfLine(row))
    column = line.textStart() + line.textLength() - 1;
  return ChunkStart(row.chunk) + static_cast<std::size_t>(column);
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
  qreal y = kMargin;
  const qreal bottom = viewport_.height();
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
  for (const TScreenRow& s : ScreenRows()) rows += s.y + s.height <= viewport_.height();
  return std::max(rows, 1);
}

// ---- The top row

bool TMemoLayout::SetTop(std::size_t offset) {
  const std::size_t top = RowStart(RowAt(std::min(offset, LastTop())));
  if (top == top_ && !screenRows_.empty()) return false;
  top_ = top;
  screenRows_.clear();
  return true;
}

TMemoLayout::TRow TMemoLayout::TopFor(TRow row) const {
  const qreal room = viewport_.height() - 2 * kMargin;
  qreal used = RowHeight(row);
  for (TRow up = row; Previous(up);) {
    used += RowHeight(up);
    if (used > room) break;
    row = up;
  }
  return row;
}

std::size_t TMemoLayout::LastTop() const {
  if (!lastTopValid_) lastTop_ = RowStart(TopFor(RowAt(text_.Size())));
  lastTopValid_ = true;
  return lastTop_;
}

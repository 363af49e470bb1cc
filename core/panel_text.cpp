#include "panel_text.h"

#include <algorithm>
#include <cassert>

#include "cp1251.h"

TPanelText::TPanelText(std::size_t checkpointSpacing)
    : spacing_(std::max<std::size_t>(checkpointSpacing, 1)) {}

// ---- Filling

void TPanelText::ForgetHistory() {
  history_.clear();
  done_ = 0;
}

void TPanelText::Clear() {
  pieces_.clear();
  sizes_.clear();
  breaks_.clear();
  bytes_.clear();
  bytes_.shrink_to_fit();
  byteBreaks_.clear();
  byteBreaks_.shrink_to_fit();
  units_.clear();
  units_.shrink_to_fit();
  unitBreaks_.clear();
  unitBreaks_.shrink_to_fit();
  runs_.clear();
  ForgetHistory();
}

// A piece that goes on where the last one ends, in the same source, lengthens it.
void TPanelText::Append(const TPiece& piece) {
  if (piece.start == piece.end) return;
  if (!pieces_.empty() && pieces_.back().source == piece.source &&
      pieces_.back().end == piece.start) {
    pieces_.back().end = piece.end;
    pieces_.back().breaks += piece.breaks;
    sizes_.back() += piece.Size();
    breaks_.back() += piece.breaks;
    return;
  }
  pieces_.push_back(piece);
  sizes_.push_back(Size() + piece.Size());
  breaks_.push_back((breaks_.empty() ? 0 : breaks_.back()) + piece.breaks);
}

void TPanelText::AddLine(std::string_view line) {
  ForgetHistory();
  const std::size_t start = bytes_.size();
  bytes_.reserve(start + line.size() + 1);
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c != '\r' && c != '\n') {
      bytes_ += c;
      continue;
    }
    if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
    byteBreaks_.push_back(bytes_.size());
    bytes_ += '\n';
    ++breaks;
  }
  byteBreaks_.push_back(bytes_.size());
  bytes_ += '\n';
  Append({kBytes, start, bytes_.size(), breaks + 1});
}

void TPanelText::AddLine(std::string_view line, const std::shared_ptr<const TLineIndex>& shared) {
  ForgetHistory();
  const TLineIndex& index = *shared;
  // Most often the line after the last one added: the whole text is added line by line.
  TRun* run = runs_.empty() ? nullptr : runs_.back().get();
  bool next = run && run->lines.get() == &index && !pieces_.empty() &&
              pieces_.back().source == kFirstRun + runs_.size() - 1 &&
              pieces_.back().end == run->size && run->first + run->count < index.Count();
  if (next) {
    const std::string_view expected = index.Line(run->first + run->count);
    next = expected.data() == line.data() && expected.size() == line.size();
  }
  std::size_t number = next ? run->first + run->count : 0;
  if (!next) {
    // Which line it is: their places grow with their numbers.
    std::size_t low = 0, high = index.Count();
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (index.Line(mid).data() < line.data())
        low = mid + 1;
      else
        high = mid;
    }
    if (low == index.Count() || index.Line(low).data() != line.data() ||
        index.Line(low).size() != line.size())
      return AddLine(line);  // not one of its lines: a copy
    number = low;
    runs_.push_back(std::make_unique<TRun>());
    run = runs_.back().get();
    run->lines = shared;
    run->first = number;
  }
  const std::size_t start = run->size;
  run->size += line.size() + 1;
  if (++run->count % spacing_ == 0) run->checkpoints.push_back(run->size);
  Append({static_cast<std::uint32_t>(kFirstRun + runs_.size() - 1), start, run->size, 1});
}

// ---- Sources

std::size_t TPanelText::RunOffset(const TRun& run, std::size_t line) const {
  std::size_t offset = run.checkpoints[line / spacing_];
  for (std::size_t i = line / spacing_ * spacing_; i < line; ++i)
    offset += run.lines->Line(run.first + i).size() + 1;
  return offset;
}

std::pair<std::size_t, std::size_t> TPanelText::RunLineAt(const TRun& run,
                                                          std::size_t offset) const {
  const auto after = std::upper_bound(run.checkpoints.begin(), run.checkpoints.end(), offset);
  std::size_t line = static_cast<std::size_t>(after - run.checkpoints.begin() - 1) * spacing_;
  std::size_t before = *(after - 1);
  for (;;) {
    const std::size_t next = before + run.lines->Line(run.first + line).size() + 1;
    if (next > offset) return {line, before};
    before = next;
    ++line;
  }
}

std::size_t TPanelText::BreaksBefore(std::uint32_t source, std::size_t offset) const {
  const auto before = [offset](const std::vector<std::size_t>& places) {
    return static_cast<std::size_t>(std::lower_bound(places.begin(), places.end(), offset) -
                                    places.begin());
  };
  if (source == kBytes) return before(byteBreaks_);
  if (source == kUnits) return before(unitBreaks_);
  const TRun& run = *runs_[source - kFirstRun];
  return offset >= run.size ? run.count : RunLineAt(run, offset).first;
}

std::size_t TPanelText::BreakAt(std::uint32_t source, std::size_t k) const {
  if (source == kBytes) return byteBreaks_[k];
  if (source == kUnits) return unitBreaks_[k];
  return RunOffset(*runs_[source - kFirstRun], k + 1) - 1;
}

void TPanelText::ReadSource(std::uint32_t source, std::size_t from, std::size_t to,
                            char16_t* out) const {
  if (from >= to) return;
  if (source == kUnits) {
    std::copy(units_.begin() + static_cast<std::ptrdiff_t>(from),
              units_.begin() + static_cast<std::ptrdiff_t>(to), out);
    return;
  }
  const auto convert = [&out](std::string_view bytes) {
    for (const char c : bytes) *out++ = cp1251::kToUnicode[static_cast<unsigned char>(c)];
  };
  if (source == kBytes) return convert(std::string_view(bytes_).substr(from, to - from));
  const TRun& run = *runs_[source - kFirstRun];
  auto [line, before] = RunLineAt(run, from);
  std::size_t column = from - before;
  while (from < to) {
    const std::string_view text = run.lines->Line(run.first + line);
    if (column < text.size()) {
      const std::size_t n = std::min(text.size() - column, to - from);
      convert(text.substr(column, n));
      from += n;
      column += n;
      continue;
    }
    *out++ = u'\n';
    ++from;
    ++line;
    column = 0;
  }
}

// ---- Reading

std::pair<std::size_t, std::size_t> TPanelText::PieceAt(std::size_t offset) const {
  const std::size_t i = static_cast<std::size_t>(
      std::upper_bound(sizes_.begin(), sizes_.end(), offset) - sizes_.begin());
  return {i, i ? sizes_[i - 1] : 0};
}

std::size_t TPanelText::LineStart(std::size_t line) const {
  if (line == 0) return 0;
  const std::size_t k = line - 1;  // the break that ends the line before
  const std::size_t i = static_cast<std::size_t>(
      std::upper_bound(breaks_.begin(), breaks_.end(), k) - breaks_.begin());
  assert(i < pieces_.size());
  const TPiece& piece = pieces_[i];
  const std::size_t within = k - (i ? breaks_[i - 1] : 0);
  const std::size_t place = BreakAt(piece.source, BreaksBefore(piece.source, piece.start) + within);
  return (i ? sizes_[i - 1] : 0) + (place - piece.start) + 1;
}

std::size_t TPanelText::LineEnd(std::size_t line) const {
  return line + 1 < LineCount() ? LineStart(line + 1) - 1 : Size();
}

std::size_t TPanelText::LineOf(std::size_t offset) const {
  if (offset >= Size()) return LineCount() - 1;
  const auto [i, start] = PieceAt(offset);
  const TPiece& piece = pieces_[i];
  return (i ? breaks_[i - 1] : 0) + BreaksBefore(piece.source, piece.start + (offset - start)) -
         BreaksBefore(piece.source, piece.start);
}

void TPanelText::Read(std::size_t from, std::size_t to, char16_t* out) const {
  to = std::min(to, Size());
  if (from >= to) return;
  auto [i, start] = PieceAt(from);
  for (; from < to; ++i) {
    const TPiece& piece = pieces_[i];
    const std::size_t a = piece.start + (from - start);
    const std::size_t b = piece.start + std::min(to - start, piece.Size());
    ReadSource(piece.source, a, b, out);
    out += b - a;
    from += b - a;
    start = sizes_[i];
  }
}

std::u16string TPanelText::Text(std::size_t from, std::size_t to) const {
  to = std::min(to, Size());
  if (from >= to) return {};
  std::u16string text(to - from, u'\0');
  Read(from, to, text.data());
  return text;
}

// ---- Editing

TPanelText::TPiece TPanelText::Part(const TPiece& piece, std::size_t from, std::size_t to) const {
  TPiece part{piece.source, piece.start + from, piece.start + to, 0};
  if (from == 0 && to == piece.Size())
    part.breaks = piece.breaks;
  else if (piece.breaks)
    part.breaks = BreaksBefore(piece.source, part.end) - BreaksBefore(piece.source, part.start);
  return part;
}

std::size_t TPanelText::Cut(std::size_t from, std::size_t to, std::vector<TPiece>* removed) {
  std::vector<TPiece> kept;
  kept.reserve(pieces_.size() + 1);
  std::size_t gap = 0, start = 0;
  bool gapSet = false;
  for (const TPiece& piece : pieces_) {
    const std::size_t size = piece.Size(), end = start + size;
    if (end <= from || start >= to) {
      if (!gapSet && start >= from) gap = kept.size(), gapSet = true;
      kept.push_back(piece);
    } else {
      if (start < from) kept.push_back(Part(piece, 0, from - start));
      if (!gapSet) gap = kept.size(), gapSet = true;
      if (removed)
        removed->push_back(Part(piece, std::max(from, start) - start, std::min(to, end) - start));
      if (end > to) kept.push_back(Part(piece, to - start, size));
    }
    start = end;
  }
  if (!gapSet) gap = kept.size();
  pieces_ = std::move(kept);
  return gap;
}

void TPanelText::Insert(std::size_t index, const std::vector<TPiece>& pieces) {
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(index), pieces.begin(),
                 pieces.end());
}

// Joins neighbours that go on one from the other in one source, and counts the totals afresh.
void TPanelText::Recount() {
  std::vector<TPiece> joined;
  joined.reserve(pieces_.size());
  for (const TPiece& piece : pieces_) {
    if (piece.start == piece.end) continue;
    if (!joined.empty() && joined.back().source == piece.source &&
        joined.back().end == piece.start) {
      joined.back().end = piece.end;
      joined.back().breaks += piece.breaks;
    } else {
      joined.push_back(piece);
    }
  }
  pieces_ = std::move(joined);
  sizes_.resize(pieces_.size());
  breaks_.resize(pieces_.size());
  std::size_t size = 0, breaks = 0;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    sizes_[i] = size += pieces_[i].Size();
    breaks_[i] = breaks += pieces_[i].breaks;
  }
}

TPanelText::TPiece TPanelText::Bring(std::u16string_view text) {
  const std::size_t start = units_.size();
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n') unitBreaks_.push_back(start + i), ++breaks;
  units_.append(text);
  return {kUnits, start, units_.size(), breaks};
}

TPanelText::TChange TPanelText::Replace(std::size_t from, std::size_t to, std::u16string_view text,
                                        bool typed) {
  to = std::min(to, Size());
  from = std::min(from, to);
  TStep step;
  step.at = from;
  step.typed = typed;
  const std::size_t gap = Cut(from, to, &step.removed);
  step.removedSize = to - from;
  if (!text.empty()) step.inserted.push_back(Bring(text));
  step.insertedSize = text.size();
  Insert(gap, step.inserted);
  Recount();

  history_.resize(done_);
  TStep* last = history_.empty() ? nullptr : &history_.back();
  const bool joins = typed && last && last->typed;
  if (joins && step.removed.empty() && from == last->at + last->insertedSize) {
    // Typed on from where the last typing ended.
    last->inserted.insert(last->inserted.end(), step.inserted.begin(), step.inserted.end());
    last->insertedSize += step.insertedSize;
  } else if (joins && text.empty() && last->inserted.empty() && to == last->at) {
    // Deleted backwards from where the last deletion began.
    step.removed.insert(step.removed.end(), last->removed.begin(), last->removed.end());
    last->removed = std::move(step.removed);
    last->removedSize += step.removedSize;
    last->at = from;
  } else if (joins && text.empty() && last->inserted.empty() && from == last->at) {
    // Deleted forwards at the place of the last deletion.
    last->removed.insert(last->removed.end(), step.removed.begin(), step.removed.end());
    last->removedSize += step.removedSize;
  } else if (step.removedSize || step.insertedSize) {
    history_.push_back(std::move(step));
  }
  done_ = history_.size();
  return {from, to - from, text.size()};
}

std::optional<TPanelText::TChange> TPanelText::Undo() {
  if (!CanUndo()) return std::nullopt;
  const TStep& step = history_[--done_];
  const std::size_t gap = Cut(step.at, step.at + step.insertedSize, nullptr);
  Insert(gap, step.removed);
  Recount();
  return TChange{step.at, step.insertedSize, step.removedSize};
}

std::optional<TPanelText::TChange> TPanelText::Redo() {
  if (!CanRedo()) return std::nullopt;
  const TStep& step = history_[done_++];
  const std::size_t gap = Cut(step.at, step.at + step.removedSize, nullptr);
  Insert(gap, step.inserted);
  Recount();
  return TChange{step.at, step.removedSize, step.insertedSize};
}

TPanelText::TChange TPanelText::UndoChange() const {
  const TStep& step = history_[done_ - 1];
  return {step.at, step.insertedSize, step.removedSize};
}

TPanelText::TChange TPanelText::RedoChange() const {
  const TStep& step = history_[done_];
  return {step.at, step.removedSize, step.insertedSize};
}

std::size_t TPanelText::SmallShare(const TRun& run) const {
  if (!run.lines || run.count == 0) return 0;
  const TLineIndex& index = *run.lines;
  const auto span = [&index](std::size_t first, std::size_t last) {
    const std::string_view a = index.Line(first), b = index.Line(last);
    return static_cast<std::size_t>(b.data() + b.size() - a.data());
  };
  const std::size_t lines = span(run.first, run.first + run.count - 1);
  return 2 * lines < span(0, index.Count() - 1) ? lines : 0;
}

std::size_t TPanelText::SmallSharesSize() const {
  std::size_t size = 0;
  for (const auto& run : runs_) size += SmallShare(*run);
  return size;
}

void TPanelText::CopySmallShares() {
  bool copied = false;
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    TRun& run = *runs_[r];
    if (SmallShare(run) == 0) continue;
    const TLineIndex& index = *run.lines;
    // The run's lines with a break after each, as the run's own offsets count them.
    const std::size_t base = bytes_.size();
    for (std::size_t i = 0; i < run.count; ++i) {
      bytes_ += index.Line(run.first + i);
      byteBreaks_.push_back(bytes_.size());
      bytes_ += '\n';
    }
    const auto source = static_cast<std::uint32_t>(kFirstRun + r);
    const auto move = [&](std::vector<TPiece>& pieces) {
      for (TPiece& p : pieces)
        if (p.source == source) p = {kBytes, base + p.start, base + p.end, p.breaks};
    };
    move(pieces_);
    for (TStep& step : history_) move(step.removed), move(step.inserted);
    run.lines.reset();
    copied = true;
  }
  if (copied) Recount();
}

#include "panel_text.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>

#include "cp1251.h"

// ---- Sources

template <class Char>
class TPanelText::TOwnText final : public TSource {
 public:
  std::size_t Size() const override { return text_.size(); }
  // Appends a character; '\n' is a line break.
  void Push(Char c) {
    if (c == Char{'\n'}) breaks_.push_back(text_.size());
    text_ += c;
  }
  // Appends text and returns it as one piece.
  TPiece Append(std::basic_string_view<Char> text) {
    const std::size_t start = text_.size();
    text_.reserve(start + text.size());
    for (const Char c : text) Push(c);
    return Span(start);
  }
  // The most memory that Append(text) takes anew, where the characters or the places of the
  // breaks outgrow their buffers: the characters are reserved at once, in a buffer of what they
  // need or twice the one before; the places grow a step at a time, each step twice the one
  // before, which it is taken beside.
  std::size_t AppendCost(std::basic_string_view<Char> text) const {
    const std::size_t size = text_.size() + text.size();
    const std::size_t breaks =
        breaks_.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), Char{'\n'}));
    std::size_t cost = 0;
    if (size > text_.capacity()) cost += std::max(size, 2 * text_.capacity()) * sizeof(Char);
    if (breaks > breaks_.capacity()) cost += 3 * breaks * sizeof(std::size_t);
    return cost;
  }
  // Appends a line and a break after it; CR, LF and CR LF inside it become breaks. The spans
  // between breaks go in whole.
  void AppendLine(std::string_view line) requires(sizeof(Char) == 1) {
    text_.reserve(text_.size() + line.size() + 1);
    std::size_t cr = line.find('\r'), lf = line.find('\n');
    for (std::size_t at = 0;;) {
      const std::size_t end = std::min(cr, lf);
      text_.append(line.substr(at, end - at));
      if (end == std::string_view::npos) break;
      Push('\n');
      at = end + (cr == end && lf == end + 1 ? 2 : 1);
      if (cr < at) cr = line.find('\r', at);
      if (lf < at) lf = line.find('\n', at);
    }
    Push('\n');
  }
  // What has been appended since start, as one piece.
  TPiece Span(std::size_t start) const {
    return {this, start, text_.size(), BreaksBefore(text_.size()) - BreaksBefore(start)};
  }

  std::size_t BreaksBefore(std::size_t offset) const override {
    return static_cast<std::size_t>(std::lower_bound(breaks_.begin(), breaks_.end(), offset) -
                                    breaks_.begin());
  }
  std::size_t BreakAt(std::size_t k) const override { return breaks_[k]; }
  void Read(std::size_t from, std::size_t to, char16_t* out) const override {
    for (std::size_t i = from; i < to; ++i) {
      if constexpr (sizeof(Char) == 1)
        *out++ = cp1251::kToUnicode[static_cast<unsigned char>(text_[i])];
      else
        *out++ = text_[i];
    }
  }

 private:
  std::basic_string<Char> text_;
  std::vector<std::size_t> breaks_;
};

class TPanelText::TRun final : public TSource {
 public:
  // The lines from `first` on, as Add takes them.
  TRun(std::shared_ptr<const TLineIndex> lines, std::size_t first, std::size_t spacing)
      : lines_(std::move(lines)), first_(first), spacing_(spacing) {}
  // One part of a line of the index, followed by a break: a run that takes no more lines.
  TRun(std::shared_ptr<const TLineIndex> lines, std::string_view part)
      : lines_(std::move(lines)), part_(part), spacing_(1) {
    Add(1);
  }

  const TLineIndex& Lines() const { return *lines_; }
  // The number of the index's line that Add would take next; none for a part of a line.
  std::size_t Next() const { return part_.data() ? TLineIndex::kNoLimit : first_ + count_; }
  // Takes the index's next `count` lines and returns them as a piece. The whole index costs
  // nothing here: its size is the index's own, and the places of its lines are found as they
  // are first asked for.
  TPiece Add(std::size_t count) {
    const std::size_t start = size_;
    if (first_ == 0 && count_ == 0 && count == lines_->Count() && !part_.data()) {
      size_ = lines_->ShownSize();
    } else {
      for (std::size_t i = count_; i < count_ + count; ++i) size_ += Text(i).size() + 1;
    }
    count_ += count;
    return {this, start, size_, count};
  }
  // Its lines, each followed by a break.
  void CopyTo(TOwnText<char>& copy) const {
    for (std::size_t i = 0; i < count_; ++i) copy.AppendLine(Text(i));
  }
  // The bytes of its lines when they are less than half of its index's text, else 0.
  std::size_t FewLinesSize() const {
    const auto span = [](std::string_view a, std::string_view b) {
      return static_cast<std::size_t>(b.data() + b.size() - a.data());
    };
    const std::size_t lines = span(Text(0), Text(count_ - 1));
    return 2 * lines < span(lines_->Line(0), lines_->Line(lines_->Count() - 1)) ? lines : 0;
  }

  std::size_t Size() const override { return size_; }
  std::size_t BreaksBefore(std::size_t offset) const override {
    return offset >= size_ ? count_ : LineAt(offset).first;
  }
  std::size_t BreakAt(std::size_t k) const override { return Offset(k + 1) - 1; }
  void Read(std::size_t from, std::size_t to, char16_t* out) const override {
    if (from >= to) return;
    auto [line, before] = LineAt(from);
    std::size_t column = from - before;
    while (from < to) {
      const std::string_view text = Text(line);
      if (column < text.size()) {
        const std::size_t n = std::min(text.size() - column, to - from);
        for (const char c : text.substr(column, n))
          *out++ = cp1251::kToUnicode[static_cast<unsigned char>(c)];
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

 private:
  // Its line i.
  std::string_view Text(std::size_t i) const {
    return part_.data() ? part_ : lines_->Line(first_ + i);
  }
  // Counts the characters before the next checkpoint; false when its lines end first.
  bool MeasureNext() const {
    const std::size_t from = (checkpoints_.size() - 1) * spacing_;
    if (from + spacing_ > count_) return false;
    std::size_t offset = checkpoints_.back();
    for (std::size_t i = from; i < from + spacing_; ++i) offset += Text(i).size() + 1;
    checkpoints_.push_back(offset);
    return true;
  }
  // Whether the checkpoints counted so far leave line `line` and the lines after it unmeasured,
  // and there are at most spacing_ of them: their places are then counted back from the end, as
  // a panel asks for its last page at once.
  bool NearTheEnd(std::size_t line) const {
    return line + spacing_ >= count_ && line >= (checkpoints_.size() - 1) * spacing_ + spacing_;
  }
  // The characters before its line i.
  std::size_t Offset(std::size_t line) const {
    if (line <= count_ && NearTheEnd(line)) {
      std::size_t offset = size_;
      for (std::size_t i = count_; i > line; --i) offset -= Text(i - 1).size() + 1;
      return offset;
    }
    while (checkpoints_.size() <= line / spacing_ && MeasureNext()) {
    }
    std::size_t offset = checkpoints_[line / spacing_];
    for (std::size_t i = line / spacing_ * spacing_; i < line; ++i) offset += Text(i).size() + 1;
    return offset;
  }
  // The line that holds offset (< Size()), with the characters before it.
  std::pair<std::size_t, std::size_t> LineAt(std::size_t offset) const {
    if (checkpoints_.back() <= offset) {
      // Back from the end, over the last spacing_ lines at most.
      std::size_t before = size_;
      for (std::size_t line = count_; line > 0 && NearTheEnd(line - 1); --line) {
        before -= Text(line - 1).size() + 1;
        if (before <= offset) return {line - 1, before};
      }
    }
    while (checkpoints_.back() <= offset && MeasureNext()) {
    }
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset);
    std::size_t line = static_cast<std::size_t>(after - checkpoints_.begin() - 1) * spacing_;
    std::size_t before = *(after - 1);
    for (;;) {
      const std::size_t next = before + Text(line).size() + 1;
      if (next > offset) return {line, before};
      before = next;
      ++line;
    }
  }

  std::shared_ptr<const TLineIndex> lines_;
  std::string_view part_;  // the part of a line that it shows, or none for whole lines
  std::size_t first_ = 0, count_ = 0;
  std::size_t spacing_;
  std::size_t size_ = 0;  // characters, breaks included
  // The characters before line k * spacing_, for the lines counted so far.
  mutable std::vector<std::size_t> checkpoints_{0};
};

TPanelText::TPanelText(std::size_t checkpointSpacing)
    : spacing_(std::max<std::size_t>(checkpointSpacing, 1)),
      copied_(std::make_unique<TOwnText<char>>()),
      typed_(std::make_unique<TOwnText<char16_t>>()) {}

TPanelText::~TPanelText() = default;

// ---- Pieces

void TPanelText::Join(std::vector<TPiece>& pieces, const TPiece& piece) {
  if (piece.start == piece.end) return;
  if (!pieces.empty() && pieces.back().source == piece.source && pieces.back().end == piece.start) {
    pieces.back().end = piece.end;
    pieces.back().breaks += piece.breaks;
    return;
  }
  pieces.push_back(piece);
}

void TPanelText::Append(const TPiece& piece) {
  const std::size_t before = pieces_.size();
  Join(pieces_, piece);
  if (pieces_.size() > before) {
    Retotal(before);
  } else if (before) {  // joined to the last piece
    sizes_.back() += piece.Size();
    breaks_.back() += piece.breaks;
  }
}

void TPanelText::Retotal(std::size_t from) {
  sizes_.resize(pieces_.size());
  breaks_.resize(pieces_.size());
  std::size_t size = from ? sizes_[from - 1] : 0, breaks = from ? breaks_[from - 1] : 0;
  for (std::size_t i = from; i < pieces_.size(); ++i) {
    sizes_[i] = size += pieces_[i].Size();
    breaks_[i] = breaks += pieces_[i].breaks;
  }
}

TPanelText::TPiece TPanelText::Part(const TPiece& piece, std::size_t from, std::size_t to) {
  TPiece part{piece.source, piece.start + from, piece.start + to, 0};
  if (from == 0 && to == piece.Size())
    part.breaks = piece.breaks;
  else if (piece.breaks)
    part.breaks = piece.source->BreaksBefore(part.end) - piece.source->BreaksBefore(part.start);
  return part;
}

std::pair<std::size_t, std::size_t> TPanelText::PieceAt(std::size_t offset) const {
  const std::size_t i = static_cast<std::size_t>(
      std::upper_bound(sizes_.begin(), sizes_.end(), offset) - sizes_.begin());
  return {i, i ? sizes_[i - 1] : 0};
}

void TPanelText::Splice(std::size_t from, std::size_t to, const std::vector<TPiece>& with,
                        std::vector<TPiece>* removed) {
  // Pieces [first, last) hold [from, to), or the place `from`; the neighbours on either side
  // are taken along, so that what comes in joins them.
  const auto [first, firstStart] = PieceAt(from);
  std::size_t last = first;
  while (last < pieces_.size() && (last == first || sizes_[last - 1] < to)) ++last;
  const std::size_t low = first ? first - 1 : 0;
  const std::size_t high = std::min(last + 1, pieces_.size());

  std::vector<TPiece> middle(pieces_.begin() + static_cast<std::ptrdiff_t>(low),
                             pieces_.begin() + static_cast<std::ptrdiff_t>(first));
  std::optional<TPiece> right;
  for (std::size_t i = first, start = firstStart; i < last; ++i) {
    const TPiece& piece = pieces_[i];
    const std::size_t end = start + piece.Size();
    if (start < from) Join(middle, Part(piece, 0, from - start));
    if (removed && std::max(from, start) < std::min(to, end))
      removed->push_back(Part(piece, std::max(from, start) - start, std::min(to, end) - start));
    if (end > to) right = Part(piece, std::max(to, start) - start, piece.Size());
    start = end;
  }
  for (const TPiece& piece : with) Join(middle, piece);
  if (right) Join(middle, *right);
  for (std::size_t i = last; i < high; ++i) Join(middle, pieces_[i]);

  pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(low),
                pieces_.begin() + static_cast<std::ptrdiff_t>(high));
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(low), middle.begin(), middle.end());
  Retotal(low);
}

// ---- Filling

void TPanelText::DropHistory() {
  history_.clear();
  done_ = 0;
  // A run that only the history showed has gone with it.
  std::unordered_set<const TSource*> shown;
  for (const TPiece& piece : pieces_) shown.insert(piece.source);
  std::erase_if(runs_, [&shown](const auto& run) { return !shown.contains(run.get()); });
}

void TPanelText::Clear() {
  pieces_.clear();
  pieces_.shrink_to_fit();
  sizes_.clear();
  sizes_.shrink_to_fit();
  breaks_.clear();
  breaks_.shrink_to_fit();
  copied_ = std::make_unique<TOwnText<char>>();
  typed_ = std::make_unique<TOwnText<char16_t>>();
  runs_.clear();
  history_.clear();
  done_ = 0;
}

void TPanelText::AddLine(std::string_view line) {
  ForgetHistory();
  const std::size_t start = copied_->Size();
  copied_->AppendLine(line);
  Append(copied_->Span(start));
}

bool TPanelText::AddLines(const TSharedLine& first, std::size_t count) {
  const std::shared_ptr<const TLineIndex>* index = first.Index();
  if (!index || count > (*index)->Count() - first.Number()) return false;
  if (count == 0) return true;
  ForgetHistory();
  // The lines go on from the last ones added when they follow them in the index.
  TRun* run = runs_.empty() ? nullptr : runs_.back().get();
  if (!run || &run->Lines() != index->get() || run->Next() != first.Number() || pieces_.empty() ||
      pieces_.back().source != run || pieces_.back().end != run->Size()) {
    runs_.push_back(std::make_unique<TRun>(*index, first.Number(), spacing_));
    run = runs_.back().get();
  }
  Append(run->Add(count));
  return true;
}

bool TPanelText::AddPart(const TSharedLine& line, std::size_t start, std::size_t size) {
  const std::shared_ptr<const TLineIndex>* index = line.Index();
  if (!index || start > line.size() || size > line.size() - start) return false;
  if (size == 0) {
    AddLine(std::string_view());
    return true;
  }
  ForgetHistory();
  runs_.push_back(std::make_unique<TRun>(*index, line.substr(start, size)));
  const TRun& run = *runs_.back();
  Append({&run, 0, run.Size(), 1});
  return true;
}

// ---- Reading

std::size_t TPanelText::LineStart(std::size_t line) const {
  if (line == 0) return 0;
  const std::size_t k = line - 1;  // the break that ends the line before
  const std::size_t i = static_cast<std::size_t>(
      std::upper_bound(breaks_.begin(), breaks_.end(), k) - breaks_.begin());
  assert(i < pieces_.size());
  const TPiece& piece = pieces_[i];
  const std::size_t within = k - (i ? breaks_[i - 1] : 0);
  const std::size_t place = piece.source->BreakAt(piece.source->BreaksBefore(piece.start) + within);
  return (i ? sizes_[i - 1] : 0) + (place - piece.start) + 1;
}

std::size_t TPanelText::LineEnd(std::size_t line) const {
  return line + 1 < LineCount() ? LineStart(line + 1) - 1 : Size();
}

std::size_t TPanelText::LineOf(std::size_t offset) const {
  if (offset >= Size()) return LineCount() - 1;
  const auto [i, start] = PieceAt(offset);
  const TPiece& piece = pieces_[i];
  return (i ? breaks_[i - 1] : 0) + piece.source->BreaksBefore(piece.start + (offset - start)) -
         piece.source->BreaksBefore(piece.start);
}

void TPanelText::Read(std::size_t from, std::size_t to, char16_t* out) const {
  to = std::min(to, Size());
  if (from >= to) return;
  auto [i, start] = PieceAt(from);
  for (; from < to; ++i) {
    const TPiece& piece = pieces_[i];
    const std::size_t a = piece.start + (from - start);
    const std::size_t b = piece.start + std::min(to - start, piece.Size());
    piece.source->Read(a, b, out);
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

TPanelText::TChange TPanelText::Replace(std::size_t from, std::size_t to, std::u16string_view text,
                                        bool typed) {
  to = std::min(to, Size());
  from = std::min(from, to);
  TStep step{from, {}, {}, to - from, text.size(), typed};
  if (!text.empty()) step.inserted.push_back(typed_->Append(text));
  Splice(from, to, step.inserted, &step.removed);
  Record(std::move(step));
  return {from, to - from, text.size()};
}

std::size_t TPanelText::ReplaceCost(std::u16string_view text) const {
  return typed_->AppendCost(text);
}

void TPanelText::Record(TStep step) {
  history_.resize(done_);
  TStep* last = history_.empty() ? nullptr : &history_.back();
  const auto breaks = [](const std::vector<TPiece>& pieces) {
    return std::ranges::any_of(pieces, [](const TPiece& p) { return p.breaks > 0; });
  };
  // A typed step joins a typed step of its kind, and none that breaks or joins lines.
  const bool joins =
      step.typed && last && last->typed && !breaks(step.inserted) && !breaks(last->inserted);
  const bool types = joins && step.removed.empty() && step.insertedSize && last->insertedSize;
  const bool deletes = joins && !step.insertedSize && !last->insertedSize &&
                       !breaks(step.removed) && !breaks(last->removed);
  if (types && step.at == last->at + last->insertedSize &&
      last->inserted.back().end == step.inserted.front().start) {
    // Typed on from where the last typing ended, with nothing typed elsewhere between.
    for (const TPiece& piece : step.inserted) Join(last->inserted, piece);
    last->insertedSize += step.insertedSize;
  } else if (deletes && step.at + step.removedSize == last->at) {
    // Deleted backwards from where the last deletion began.
    for (const TPiece& piece : last->removed) Join(step.removed, piece);
    last->removed = std::move(step.removed);
    last->removedSize += step.removedSize;
    last->at = step.at;
  } else if (deletes && step.at == last->at) {
    // Deleted forwards at the place of the last deletion.
    for (const TPiece& piece : step.removed) Join(last->removed, piece);
    last->removedSize += step.removedSize;
  } else if (step.removedSize || step.insertedSize) {
    history_.push_back(std::move(step));
  }
  done_ = history_.size();
}

TPanelText::TChange TPanelText::Put(std::size_t at, std::size_t taken,
                                    const std::vector<TPiece>& pieces, std::size_t size,
                                    std::u16string* removed, std::size_t most) {
  if (removed) *removed = Text(at, at + std::min(taken, most));
  Splice(at, at + taken, pieces, nullptr);
  return {at, taken, size};
}

std::optional<TPanelText::TChange> TPanelText::Undo(std::u16string* removed, std::size_t most) {
  if (!CanUndo()) return std::nullopt;
  const TStep& step = history_[--done_];
  return Put(step.at, step.insertedSize, step.removed, step.removedSize, removed, most);
}

std::optional<TPanelText::TChange> TPanelText::Redo(std::u16string* removed, std::size_t most) {
  if (!CanRedo()) return std::nullopt;
  const TStep& step = history_[done_++];
  return Put(step.at, step.removedSize, step.inserted, step.insertedSize, removed, most);
}

// ---- Letting go of large texts

std::size_t TPanelText::FewLinesSize() const {
  std::size_t size = 0;
  for (const auto& run : runs_) size += run->FewLinesSize();
  return size;
}

void TPanelText::CopyFewLines() {
  const std::size_t before = runs_.size();
  std::erase_if(runs_, [this](const std::unique_ptr<TRun>& run) {
    if (run->FewLinesSize() == 0) return false;
    // The run's lines with a break after each, as the run's own offsets count them.
    const std::size_t base = copied_->Size();
    run->CopyTo(*copied_);
    const auto move = [&](std::vector<TPiece>& pieces) {
      for (TPiece& p : pieces)
        if (p.source == run.get()) p = {copied_.get(), base + p.start, base + p.end, p.breaks};
    };
    move(pieces_);
    for (TStep& step : history_) move(step.removed), move(step.inserted);
    return true;
  });
  if (runs_.size() == before) return;
  // Copied lines that now go on from copied lines join them.
  std::vector<TPiece> joined;
  joined.reserve(pieces_.size());
  for (const TPiece& piece : pieces_) Join(joined, piece);
  pieces_ = std::move(joined);
  Retotal(0);
}

// ---- The invariants

std::string TPanelText::CheckInvariants() const {
  const auto at = [](const char* what, std::size_t i) {
    return std::string(what) + " at piece " + std::to_string(i);
  };
  if (sizes_.size() != pieces_.size() || breaks_.size() != pieces_.size())
    return "totals and pieces differ in number";
  std::unordered_set<const TSource*> sources = {copied_.get(), typed_.get()}, named;
  for (const auto& run : runs_) sources.insert(run.get());
  const auto lies = [&sources](const TPiece& p) {
    return sources.contains(p.source) && p.start < p.end && p.end <= p.source->Size() &&
           p.breaks == p.source->BreaksBefore(p.end) - p.source->BreaksBefore(p.start);
  };
  std::size_t size = 0, breaks = 0;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const TPiece& p = pieces_[i];
    if (!lies(p)) return at("a piece empty, outside its source or miscounted", i);
    if (i && pieces_[i - 1].source == p.source && pieces_[i - 1].end == p.start)
      return at("neighbours not joined", i);
    size += p.Size(), breaks += p.breaks;
    if (sizes_[i] != size || breaks_[i] != breaks) return at("a wrong total", i);
    named.insert(p.source);
  }
  if (done_ > history_.size()) return "more steps done than the history holds";
  for (std::size_t s = 0; s < history_.size(); ++s) {
    const TStep& step = history_[s];
    std::size_t removed = 0, inserted = 0;
    for (const TPiece& p : step.removed) removed += p.Size(), named.insert(p.source);
    for (const TPiece& p : step.inserted) inserted += p.Size(), named.insert(p.source);
    if (!std::ranges::all_of(step.removed, lies) || !std::ranges::all_of(step.inserted, lies) ||
        removed != step.removedSize || inserted != step.insertedSize)
      return "a piece or a size of step " + std::to_string(s) + " is wrong";
  }
  for (std::size_t r = 0; r < runs_.size(); ++r)
    if (!named.contains(runs_[r].get())) return "run " + std::to_string(r) + " is shown nowhere";
  return {};
}

/*
 * Shows and edits a long text in a scroll area, laying out just the parts that the rows on the
 * panel need. Positions are offsets in UTF-16 units into text_; an offset leads to a line, to a
 * chunk of that line, to the chunk's layout and so to a row. Appended lines enter text_ through
 * TMemoStrings and are told to the panel by Flush, while the user's edits pass through Replace or
 * Step into Changed. Both ways end in Relayout, which drops the cached layouts, shown rows and
 * last top, and leaves the scroll bar to a timer. caret_, anchor_ and top_ are offsets too, so a
 * change of the text has to move them along with it.
 */
#include "memo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <functional>

#include "memory.h"
#include "sysutils.h"

namespace {

constexpr qreal kMargin = 4;           // around the text, as the toolkit's text widgets have it
constexpr std::size_t kChunk = 4096;   // characters of a long line laid out at a time
// Has to stay below kChunk: Boundary subtracts it from k * kChunk with k at least 1, and a larger
// value would wrap below zero. It also keeps each boundary beyond the one before it.
constexpr std::size_t kLookBack = 64;  // how far before a chunk's end a blank is looked for
constexpr std::size_t kLayouts = 256;  // chunks whose layouts are kept
// Texts that an accessibility event or the selection clipboard carries are cut at this length:
// a screen reader speaks what is near the caret, and a gigabyte would stop the window.
constexpr std::size_t kCarried = std::size_t{1} << 20;

// The view borrows the string's buffer, so the string has to outlive it; Replace keeps its
// normalized text in a local for that.
std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Text from outside, as the panel holds it: CR LF, CR and the Unicode separators break the line
// as LF does.
QString Normalized(QString text) {
  // The pairs go first. If the loop below met them, "a\r\nb" would become "a\n\nb", with a line
  // too many.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar& c : text)
    if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return text;
}

// Tells a screen reader, when one listens, of the event that `make` makes.
template <class Make>
void Notify(Make make) {
  // `make` runs after this test, so that no text is copied for an event when nobody listens. It
  // reads the memo as it stands at the call: a caller that reports removed text calls before the
  // removal or keeps a copy.
  if (!QAccessible::isActive()) return;
  auto event = make();
  QAccessible::updateAccessibility(&event);
}

// What the memo takes for its text, measured on a file of 1 GiB and 14.8 M lines: the lines it
// shows from the line store cost about 0.02 bytes each (340 kB for the whole file), too little
// to ask about. A copied line costs its bytes, and the memo's own text may grow to twice its size
// to take them; layouts are made only for the rows on the screen.
constexpr std::size_t kBytesPerCopiedChar = 2;

// Whether a copy of `bytes` characters fits in the memory the program can still get. Small
// copies are taken without asking.
bool CopyFits(std::size_t bytes) {
  // Above kAskAbove twice the size has to be available: 100 MiB are copied when 200 MiB can be
  // had.
  return bytes <= kAskAbove || kBytesPerCopiedChar * bytes <= AvailableMemory();
}

}  // namespace

// ---- TMemoStrings

void TMemoStrings::Add(std::string_view line) {
  // Asked before the line goes in, so that a refusal leaves the text as it was.
  if (!CopyFits(line.size())) throw EOutOfMemory();
  memo_->text_.AddLine(line);
  // Between the start and the end of an update the panel is not told; EndUpdate does it once for
  // all the lines added.
  if (!updating_) memo_->Flush();
}

// Tries to take the line without copying its characters. When text_ declines, the line goes to the
// copying overload; without the cast this overload would call itself for ever.
void TMemoStrings::Add(const TSharedLine& line) {
  if (!memo_->text_.AddLine(line)) return Add(std::string_view(line));
  if (!updating_) memo_->Flush();
}

// Updates nest, and the outermost end flushes. An end without a beginning leaves the counter at 0
// and does nothing.
void TMemoStrings::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0) memo_->Flush();
}

// ---- TMemo: the text

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setInputMethodHints(Qt::ImhMultiLine);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  QScrollBar* bar = verticalScrollBar();
  // Empty until UpdateBar knows the last top row.
  bar->setRange(0, 0);
  // Steps and pages scroll by rows; only a drag of the slider is taken as a place in the text.
  connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
        ScrollRows(1);
        break;
      case QAbstractSlider::SliderSingleStepSub:
        ScrollRows(-1);
        break;
      case QAbstractSlider::SliderPageStepAdd:
        // A page keeps one row of the old view: with 20 whole rows it moves 19. With a single row
        // it still moves 1.
        ScrollRows(std::max(1, VisibleRows() - 1));
        break;
      case QAbstractSlider::SliderPageStepSub:
        ScrollRows(-std::max(1, VisibleRows() - 1));
        break;
      case QAbstractSlider::SliderToMinimum:
        SetTop(0);
        break;
      case QAbstractSlider::SliderToMaximum:
        SetTop(LastTop());
        break;
      default:
        return;
    }
    // The bar has already moved its slider by its own step when it signals, and takes the slider's
    // position as its value afterwards. Putting the position of the new top row here replaces that
    // step, so that scrollContentsBy finds nothing left to do.
    bar->setSliderPosition(BarValue());
  });
}

TMemo::~TMemo() = default;

void TMemo::Clear() {
  // Sent before the text goes, because the event carries its beginning.
  if (text_.Size()) Notify([&] { return QAccessibleTextRemoveEvent(this, 0, Text(0, kCarried)); });
  text_.Clear();
  // Flush compares sizes. With the old count kept, a new text of the same size would pass for one
  // already shown.
  flushed_ = 0;
  caret_ = anchor_ = top_ = 0;
  // Negative means that no goal is set; the next vertical move measures one from the caret.
  goalX_ = -1;
  Relayout();
}

// Makes appended text visible. What lies between flushed_ and the present size is new: with 100
// told and a size of 130, the event carries 100 to 130. This holds because Clear and Changed set
// flushed_ themselves, so that edits are not taken for appended text.
void TMemo::Flush() {
  // Copying a few lines of a large text lets the store give the text back at its next reload.
  // When the copy would not fit, the panel keeps showing them from the text itself.
  if (CopyFits(text_.FewLinesSize())) text_.CopyFewLines();
  const std::size_t size = text_.Size();
  if (size == flushed_) return;
  // Built while flushed_ still holds the old size, which is where the new text begins.
  Notify([&] {
    return QAccessibleTextInsertEvent(this, Clamped(flushed_),
                                      Text(flushed_, std::min(size, flushed_ + kCarried)));
  });
  flushed_ = size;
  Relayout();
}

// Copies the whole text, with no-break spaces turned into ordinary ones; Copy, in contrast, leaves
// them as they are.
QString TMemo::toPlainText() const {
  QString text = Text(0, text_.Size());
  text.replace(QChar::Nbsp, u' ');
  return text;
}

// The repaint removes or brings back the caret, which paintEvent leaves out of a read-only panel.
// The edits themselves are stopped in Replace and Step.
void TMemo::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  viewport()->update();
}

// Without the line's break: a column equal to the length is the place just before it.
std::size_t TMemo::LineLength(std::size_t line) const {
  return text_.LineEnd(line) - text_.LineStart(line);
}

// The end is cut to the text's size, so that callers can ask for `from + kCarried` without a
// check. An empty or reversed range gives an empty string.
QString TMemo::Text(std::size_t from, std::size_t to) const {
  to = std::min(to, text_.Size());
  if (from >= to) return {};
  // Not filled first, as Read writes the same to - from units over it.
  QString text(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  text_.Read(from, to, reinterpret_cast<char16_t*>(text.data()));
  return text;
}

// ---- Chunks and their layouts

// Where the k-th chunk of a long line starts: after the last blank shortly before k chunk
// lengths, else there, but never between the halves of a surrogate pair.
std::size_t TMemo::Boundary(std::size_t line, std::size_t length, std::size_t k) const {
  // For k = 1 the units 4032 to 4095 of the line are searched. A blank at index 10 of them puts
  // the boundary at 4032 + 10 + 1 = 4043; with no blank it is 4096, or 4095 when unit 4095 is the
  // first half of a pair. The result depends on the line's text alone, so neighbouring chunks
  // agree on their common edge.
  if (k == 0) return 0;
  const std::size_t at = k * kChunk;
  if (at >= length) return length;
  const std::size_t start = text_.LineStart(line);
  const QString before = Text(start + at - kLookBack, start + at);
  // Backwards, so that the last blank wins and stays at the end of the earlier chunk.
  for (qsizetype i = before.size(); i-- > 0;)
    if (before[i] == u' ' || before[i] == u'\t')
      return at - kLookBack + static_cast<std::size_t>(i) + 1;
  // `before` holds kLookBack units here, since `at` lies inside the line, so back() has a
  // character to give.
  return before.back().isHighSurrogate() ? at - 1 : at;
}

// Finds the chunk that holds a column; a column on a boundary belongs to the chunk that starts
// there. Boundaries move back by less than kLookBack, so the guess by division can be one chunk
// too early: with a boundary at 4043, column 4050 gives k = 0 and is moved on to 1.
TMemo::TChunk TMemo::ChunkAt(std::size_t line, std::size_t column) const {
  const std::size_t length = LineLength(line);
  if (length <= kChunk) return {line, 0, length};
  const std::size_t count = (length + kChunk - 1) / kChunk;
  // The end of a line of 8192 units divides to 2, while its chunks are 0 and 1; the limit keeps
  // that column in the last one.
  std::size_t k = std::min(column / kChunk, count - 1);
  if (k > 0 && column < Boundary(line, length, k))
    --k;
  else if (k + 1 < count && column >= Boundary(line, length, k + 1))
    ++k;
  return {line, Boundary(line, length, k), Boundary(line, length, k + 1)};
}

// Lays a chunk out into rows at the panel's width, or returns the layout made earlier. The key
// holds neither text, width nor font, so a change of any of them has to clear layouts_.
std::shared_ptr<QTextLayout> TMemo::Layout(const TChunk& chunk) const {
  const TKey key{chunk.line, chunk.start};
  if (const auto found = layouts_.find(key); found != layouts_.end()) return found->second;
  // The whole cache is emptied at once. A caller that still holds a layout keeps it alive through
  // its shared pointer.
  if (layouts_.size() >= kLayouts) layouts_.clear();
  const std::size_t start = text_.LineStart(chunk.line);
  auto layout = std::make_shared<QTextLayout>(Text(start + chunk.start, start + chunk.end), font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  // Keeps the shaped text after the layout ends, since the same layout is measured and drawn many
  // times.
  layout->setCacheEnabled(true);
  // A panel narrower than its margins would give a width below zero.
  const qreal width = std::max<qreal>(1, viewport()->width() - 2 * kMargin);
  qreal y = 0;
  layout->beginLayout();
  // Even an empty text gets one line here, which gives an empty line of the memo its row.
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

TMemo::TRow TMemo::RowAt(std::size_t offset) const {
  // Goes from the offset down to its row. An offset where a row wraps belongs to the row that
  // starts there, not to the one that ends there.
  offset = std::min(offset, text_.Size());
  const std::size_t line = text_.LineOf(offset);
  const std::size_t column = offset - text_.LineStart(line);
  const TChunk chunk = ChunkAt(line, column);
  const auto layout = Layout(chunk);
  const QTextLine row = layout->lineForTextPosition(static_cast<int>(column - chunk.start));
  // When the layout finds no line for the position, its last row is taken.
  return {chunk, row.isValid() ? row.lineNumber() : layout->lineCount() - 1};
}

// Adds up the line's place in the text, the chunk's in the line and the row's in the chunk: 10000
// + 4043 + 80 = 14123. The sum also serves to tell whether two rows are the same.
std::size_t TMemo::RowStart(const TRow& row) const {
  return text_.LineStart(row.chunk.line) + row.chunk.start +
         static_cast<std::size_t>(Layout(row.chunk)->lineAt(row.row).textStart());
}

// For a row that wraps this equals the start of the next row; for the last row of a line it is the
// place before the break.
std::size_t TMemo::RowEnd(const TRow& row) const {
  const QTextLine line = Layout(row.chunk)->lineAt(row.row);
  return text_.LineStart(row.chunk.line) + row.chunk.start +
         static_cast<std::size_t>(line.textStart() + line.textLength());
}

qreal TMemo::RowHeight(const TRow& row) const {
  return Layout(row.chunk)->lineAt(row.row).height();
}

// Both tests are needed: the last row of an inner chunk is followed by another chunk of the same
// line.
bool TMemo::IsLastOfLine(const TRow& row) const {
  return row.row + 1 >= Layout(row.chunk)->lineCount() &&
         row.chunk.end >= LineLength(row.chunk.line);
}

// Steps within the layout, then to the line's next chunk, then to the next line. At the end of the
// text it returns false and leaves the row as it was.
bool TMemo::Next(TRow& row) const {
  if (row.row + 1 < Layout(row.chunk)->lineCount()) {
    ++row.row;
    return true;
  }
  if (row.chunk.end < LineLength(row.chunk.line)) {
    // The end of this chunk is a column of the next one, because ChunkAt gives a boundary to the
    // later chunk.
    row = {ChunkAt(row.chunk.line, row.chunk.end), 0};
    return true;
  }
  if (row.chunk.line + 1 >= text_.LineCount()) return false;
  row = {ChunkAt(row.chunk.line + 1, 0), 0};
  return true;
}

bool TMemo::Previous(TRow& row) const {
  if (row.row > 0) {
    --row.row;
    return true;
  }
  // Mirrors Next. One column before the chunk's start lies in the chunk before it, and the length
  // of the line above leads to that line's last chunk.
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

// The column of a row nearest to x. Past the end of a row that wraps, that is before the blank
// where it wraps, so that the caret stays on the row.
std::size_t TMemo::OffsetIn(const TRow& row, qreal x) const {
  const QTextLine line = Layout(row.chunk)->lineAt(row.row);
  // For a wrapped row of columns 80 to 160, a point past its end gives 160, which RowAt would put
  // on the next row; 159 is returned instead. The last row of a line keeps its end, so that the
  // caret can stand after the last character.
  int column = line.xToCursor(x);
  if (column >= line.textStart() + line.textLength() && line.textLength() > 0 && !IsLastOfLine(row))
    column = line.textStart() + line.textLength() - 1;
  return text_.LineStart(row.chunk.line) + row.chunk.start + static_cast<std::size_t>(column);
}

// Measured from the layout's left edge, without kMargin, as OffsetIn expects it.
qreal TMemo::XOf(std::size_t offset) const {
  const TRow row = RowAt(offset);
  const std::size_t column = offset - text_.LineStart(row.chunk.line) - row.chunk.start;
  return Layout(row.chunk)->lineAt(row.row).cursorToX(static_cast<int>(column));
}

// Lists the rows on the panel from top_ down, with their places. The list is kept until
// shownValid_ is cleared, which has to follow a change of the top row, the text, the font or the
// panel's size. The reference is to the member itself, so the next refill changes what a caller
// holds.
const std::vector<TMemo::TShown>& TMemo::Shown() const {
  if (shownValid_) return shown_;
  shown_.clear();
  TRow row = RowAt(top_);
  qreal y = kMargin;
  const qreal bottom = viewport()->height();
  // The first row goes in whatever the height, so front() and back() can be used on the result. A
  // row cut by the lower edge is included: at a height of 100 and rows of 16, those at 4, 20, 36,
  // 52, 68 and 84 are listed.
  do {
    const qreal height = RowHeight(row);
    shown_.push_back({row, y, height, RowStart(row), RowEnd(row)});
    y += height;
  } while (y < bottom && Next(row));
  shownValid_ = true;
  return shown_;
}

const TMemo::TShown* TMemo::ShownAt(std::size_t offset) const {
  const auto& shown = Shown();
  // Spares a layout for an offset far from the panel. The end of the last shown row passes this
  // test, but where that row wraps the offset belongs to the hidden row below, and the search by
  // start finds nothing.
  if (offset < shown.front().from || offset > shown.back().to) return nullptr;
  const std::size_t start = RowStart(RowAt(offset));
  for (const TShown& s : shown)
    if (s.from == start) return &s;
  return nullptr;
}

std::size_t TMemo::OffsetAt(QPointF point) const {
  const auto& shown = Shown();
  // A point below the rows counts for the last one, and a point above them for the first, so a
  // drag outside the panel still gives an offset.
  const TShown* hit = &shown.back();
  for (const TShown& s : shown)
    if (point.y() < s.y + s.height) {
      hit = &s;
      break;
    }
  return OffsetIn(hit->row, point.x() - kMargin);
}

// The box of the character at offset on the screen, or that of the caret before it.
QRectF TMemo::BoxAt(std::size_t offset, bool character) const {
  const TShown* s = ShownAt(offset);
  // A null box tells the caller that the row is not on the panel.
  if (!s) return {};
  const QTextLine line = Layout(s->row.chunk)->lineAt(s->row.row);
  const std::size_t base = text_.LineStart(s->row.chunk.line) + s->row.chunk.start;
  const qreal x = line.cursorToX(static_cast<int>(offset - base));
  qreal width = 1;
  // The next place can lie at the same x, or to the left in right-to-left text; the box stays at
  // least 1 wide.
  if (character && offset < s->to)
    width = std::max<qreal>(1, line.cursorToX(static_cast<int>(offset + 1 - base)) - x);
  return {kMargin + x, s->y, width, s->height};
}

// ---- Scrolling

// The top row of the panel when `row` is its last.
TMemo::TRow TMemo::TopFor(TRow row) const {
  // With a height of 108 the room is 100, and rows of 16 fit six times (96), so the top is five
  // rows above `row`. A row taller than the room is returned itself.
  const qreal room = viewport()->height() - 2 * kMargin;
  qreal used = RowHeight(row);
  for (TRow up = row; Previous(up);) {
    used += RowHeight(up);
    if (used > room) break;
    row = up;
  }
  return row;
}

// The top row when the text's last row is at the bottom of the panel.
std::size_t TMemo::LastTop() const {
  // Lays out no more than about a panel of text from the end. When the whole text fits, the way up
  // ends at its start and the result is 0.
  if (!lastTopValid_) lastTop_ = RowStart(TopFor(RowAt(text_.Size())));
  lastTopValid_ = true;
  return lastTop_;
}

// Moves the panel to the row that holds the offset, but not past LastTop, so that the panel does
// not run into emptiness below the text.
void TMemo::SetTop(std::size_t offset) {
  const std::size_t top = RowStart(RowAt(std::min(offset, LastTop())));
  // A list that is no longer valid has to be drawn again even if the top stays.
  if (top != top_ || !shownValid_) {
    top_ = top;
    shownValid_ = false;
    viewport()->update();
  }
  QScrollBar* bar = verticalScrollBar();
  // A slider in the user's hand is left where it is. settingBar_ makes scrollContentsBy ignore the
  // change: the bar's range can be older than the text until UpdateBar, and a value cut to it
  // would otherwise move the top row.
  if (!bar->isSliderDown() && bar->value() != BarValue()) {
    settingBar_ = true;
    bar->setValue(BarValue());
    settingBar_ = false;
  }
}

void TMemo::ScrollRows(long rows) {
  TRow row = RowAt(top_);
  if (rows > 0) {
    // Going down stops at the last top row; going up stops at the first row of the text.
    const std::size_t last = LastTop();
    while (rows-- > 0 && RowStart(row) < last && Next(row)) {
    }
  } else {
    while (rows++ < 0 && Previous(row)) {
    }
  }
  SetTop(RowStart(row));
}

// Scrolls as little as is needed: a row above the panel becomes the top one, a row wholly on it
// changes nothing, and a row below becomes the last one.
void TMemo::EnsureVisible(std::size_t offset) {
  const TRow target = RowAt(offset);
  const std::size_t start = RowStart(target);
  if (start < top_) return SetTop(start);
  for (const TShown& s : Shown())
    if (s.from == start) {
      // The first row counts as visible even when it is taller than the panel, as no scrolling
      // could show more of it.
      if (s.y + s.height <= viewport()->height() || s.from == Shown().front().from) return;
      break;
    }
  // Below the panel: its row becomes the last one.
  SetTop(RowStart(TopFor(target)));
}

// The characters that one step of the bar stands for, chosen so that the bar's values fit an int.
// Up to about a billion characters it is 1; for 3,000,000,000 it is 2 + 1 = 3, and the values stay
// within 1,000,000,000.
std::size_t TMemo::Scale() const { return text_.Size() / (INT_MAX / 2) + 1; }

int TMemo::BarValue() const { return static_cast<int>(top_ / Scale()); }

// Counts the rows that are wholly on the panel, and at least 1, so that a page step moves.
int TMemo::VisibleRows() const {
  int rows = 0;
  for (const TShown& s : Shown()) rows += s.y + s.height <= viewport()->height();
  return std::max(rows, 1);
}

// The scroll bar shows where the top row lies in the text; it reaches the last top row.
void TMemo::UpdateBar() {
  // Also reached from paintEvent and showEvent, where a timer still waiting would repeat the work.
  barTimer_.stop();
  // After a shorter text or a taller panel the top can lie too far down; SetTop brings it back
  // before the shown rows are measured.
  if (top_ > LastTop()) SetTop(top_);
  QScrollBar* bar = verticalScrollBar();
  const auto& shown = Shown();
  // setRange can change the value as well, so the guard covers it along with setValue.
  settingBar_ = true;
  bar->setRange(0, static_cast<int>(LastTop() / Scale()));
  bar->setPageStep(std::max(1, static_cast<int>((shown.back().to - shown.front().from) / Scale())));
  bar->setSingleStep(1);
  bar->setValue(BarValue());
  settingBar_ = false;
}

void TMemo::scrollContentsBy(int, int) {
  if (settingBar_) return;
  const int value = verticalScrollBar()->value();
  // Several offsets share one value when the scale is above 1. At a scale of 3, a top of 100 gives
  // 33, which leads back to 99, perhaps in another row; so a value that already fits the top is
  // left alone.
  if (value == BarValue()) return;
  const std::size_t top =
      RowStart(RowAt(std::min(static_cast<std::size_t>(value) * Scale(), LastTop())));
  if (top != top_) {
    top_ = top;
    shownValid_ = false;
    viewport()->update();
  }
}

// ---- The caret and the selection

void TMemo::MoveCaret(std::size_t offset, bool select, bool keepGoal) {
  offset = std::min(offset, text_.Size());
  // Taken before caret_ and anchor_ move: an extended selection changes with the caret, and a
  // plain move changes it when there was one to drop.
  const bool selectionChanged = select ? offset != caret_ : HasSelection();
  caret_ = offset;
  if (!select) anchor_ = offset;
  // Vertical moves keep the goal, so that the caret returns to its x after passing a short row.
  if (!keepGoal) goalX_ = -1;
  if (isVisible()) EnsureVisible(caret_);
  RestartBlink();
  viewport()->update();
  Notify([&] { return QAccessibleTextCursorEvent(this, Clamped(caret_)); });
  if (selectionChanged) {
    Notify([&] {
      return QAccessibleTextSelectionEvent(this, Clamped(SelectionStart()),
                                           Clamped(SelectionEnd()));
    });
    if (select) ShowSelection();
  }
}

// The offset a step of characters or words away, within the line; over its break at its ends.
std::size_t TMemo::Moved(std::size_t offset, int step, QTextLayout::CursorMode mode) const {
  const std::size_t line = text_.LineOf(offset);
  const std::size_t start = text_.LineStart(line), column = offset - start;
  if (step > 0) {
    // At the line's end the step goes over the break, which is one character; at the end of the
    // text it stays.
    if (column >= LineLength(line)) return std::min(offset + 1, text_.Size());
    const TChunk chunk = ChunkAt(line, column);
    const int next =
        Layout(chunk)->nextCursorPosition(static_cast<int>(column - chunk.start), mode);
    return start + chunk.start + static_cast<std::size_t>(next);
  }
  if (column == 0) return offset ? offset - 1 : 0;
  // Asks for the column before: at a boundary of 4043, ChunkAt(4043) would give the next chunk,
  // where there is nothing to the left.
  const TChunk chunk = ChunkAt(line, column - 1);
  const int previous =
      Layout(chunk)->previousCursorPosition(static_cast<int>(column - chunk.start), mode);
  return start + chunk.start + static_cast<std::size_t>(previous);
}

// The offset `rows` rows above (< 0) or below, as near to the goal's x as the row has.
std::size_t TMemo::Vertical(std::size_t offset, long rows) const {
  // Needs goalX_ to be set, which HandleKey does first. Stops early at the first or last row of
  // the text.
  TRow row = RowAt(offset);
  for (; rows > 0 && Next(row); --rows) {
  }
  for (; rows < 0 && Previous(row); ++rows) {
  }
  return OffsetIn(row, goalX_);
}

// Looks inside one chunk, so a word that a chunk boundary cuts is found up to the cut.
std::pair<std::size_t, std::size_t> TMemo::WordAt(std::size_t offset) const {
  const std::size_t line = text_.LineOf(offset);
  const std::size_t start = text_.LineStart(line), column = offset - start;
  const TChunk chunk = ChunkAt(line, column);
  const QString text = Layout(chunk)->text();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  finder.setPosition(static_cast<qsizetype>(column - chunk.start));
  qsizetype from = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
  // Set again, because looking for the earlier boundary may have moved the finder.
  finder.setPosition(static_cast<qsizetype>(column - chunk.start));
  qsizetype to = finder.toNextBoundary();
  if (from < 0) from = 0;
  if (to < 0) to = text.size();
  return {start + chunk.start + static_cast<std::size_t>(from),
          start + chunk.start + static_cast<std::size_t>(to)};
}

// On systems with a selection clipboard, the selection is its text.
void TMemo::ShowSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!HasSelection() || !clipboard->supportsSelection()) return;
  // A longer selection leaves the selection clipboard as it was; Copy has no such limit.
  if (SelectionEnd() - SelectionStart() > kCarried) return;
  clipboard->setText(Text(SelectionStart(), SelectionEnd()), QClipboard::Selection);
}

void TMemo::SelectAll() {
  // Set directly and not through MoveCaret, which would scroll the panel to the end of the text.
  anchor_ = 0;
  caret_ = text_.Size();
  viewport()->update();
  Notify([&] { return QAccessibleTextSelectionEvent(this, 0, Clamped(caret_)); });
  ShowSelection();
}

// ---- Editing

void TMemo::Replace(std::size_t from, std::size_t to, const QString& text, bool typed) {
  // Typing, pasting, cutting and input methods all come through here, so this one test holds off
  // their edits.
  if (readOnly_) return;
  to = std::min(to, text_.Size());
  from = std::min(from, to);
  // Read before the change, after which it can no longer be had from text_.
  const QString removed =
      QAccessible::isActive() ? Text(from, std::min(to, from + kCarried)) : QString();
  const QString inserted = Normalized(text);
  const TPanelText::TChange change = text_.Replace(from, to, View(inserted), typed);
  // Taken from what text_ reports: a change at 10 that put in 3 characters leaves the caret at 13
  // with no selection.
  caret_ = anchor_ = change.at + change.inserted;
  Changed(change, removed);
}

// Brings the panel up to date after an edit, an undo or a redo. A top row after the change moves
// with its text: from 500, with 20 characters removed and 5 inserted at 100, it goes to 485. A top
// inside the removed part goes to the place of the change.
void TMemo::Changed(const TPanelText::TChange& change, const QString& removed) {
  // The top row stays on the text it showed.
  if (top_ > change.at)
    top_ = top_ < change.at + change.removed ? change.at : top_ - change.removed + change.inserted;
  // The events below tell of this edit, so the next Flush must not report it as appended text.
  flushed_ = text_.Size();
  goalX_ = -1;
  // Has to come before EnsureVisible, which would otherwise measure with layouts of the old text.
  Relayout();
  if (isVisible()) EnsureVisible(caret_);
  RestartBlink();
  if (change.removed)
    Notify([&] { return QAccessibleTextRemoveEvent(this, Clamped(change.at), removed); });
  if (change.inserted)
    Notify([&] {
      return QAccessibleTextInsertEvent(
          this, Clamped(change.at),
          Text(change.at, change.at + std::min(change.inserted, kCarried)));
    });
  Notify([&] { return QAccessibleTextCursorEvent(this, Clamped(caret_)); });
}

void TMemo::Undo() { Step(true); }
void TMemo::Redo() { Step(false); }

void TMemo::Step(bool back) {
  if (readOnly_) return;
  std::u16string removed;
  // The removed text is asked for just when a screen reader will be told of it.
  std::u16string* told = QAccessible::isActive() ? &removed : nullptr;
  const auto change = back ? text_.Undo(told, kCarried) : text_.Redo(told, kCarried);
  // Nothing to undo or redo: the caret and the selection stay.
  if (!change) return;
  caret_ = anchor_ = change->at + change->inserted;
  Changed(*change, QString::fromStdU16String(removed));
}

void TMemo::Copy() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(Text(SelectionStart(), SelectionEnd()));
}

void TMemo::Cut() {
  // A read-only panel does not even copy here, so that Cut does not look as if it had worked.
  if (readOnly_ || !HasSelection()) return;
  Copy();
  DeleteSelection();
}

void TMemo::Paste(bool selection) {
  const QString text =
      QGuiApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
  // An empty clipboard, or one without text, leaves the selection in place instead of deleting it.
  if (!text.isEmpty()) Replace(SelectionStart(), SelectionEnd(), text);
}

void TMemo::DeleteSelection() {
  if (HasSelection()) Replace(SelectionStart(), SelectionEnd(), QString());
}

// Called after the text or the font has changed. The timer of 0 ms fires once the event loop is
// reached, so a run of flushes costs one UpdateBar; a hidden panel waits for showEvent.
void TMemo::Relayout() {
  layouts_.clear();
  shownValid_ = false;
  lastTopValid_ = false;
  viewport()->update();
  if (isVisible()) barTimer_.start(0, this);
}

void TMemo::RestartBlink() {
  caretOn_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  // The flash time covers the caret's on and off together: 1000 ms give a change every 500. At 0
  // or less the caret stays on.
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

// ---- Keys

bool TMemo::HandleKey(QKeyEvent* e) {
  const auto is = [e](QKeySequence::StandardKey key) { return e->matches(key); };
  const auto go = [this](std::size_t offset, bool select) { MoveCaret(offset, select); };
  const auto vertical = [this](long rows, bool select) {
    // Measured at the first of a run of vertical moves and kept by the `true` below, until another
    // move or an edit clears it.
    if (goalX_ < 0) goalX_ = XOf(caret_);
    MoveCaret(Vertical(caret_, rows), select, true);
  };
  const auto rowEdge = [this](bool end) {
    const TRow row = RowAt(caret_);
    if (!end) return RowStart(row);
    const std::size_t to = RowEnd(row);
    // The end of a wrapped row is already the start of the next one, so End stops one before it.
    return IsLastOfLine(row) || to == RowStart(row) ? to : to - 1;
  };
  const auto page = [this, &vertical](int direction, bool select) {
    const long rows = static_cast<long>(direction) * std::max(1, VisibleRows() - 1);
    // Panel and caret move by the same number of rows, so away from the ends of the text the caret
    // keeps its height on the panel.
    ScrollRows(rows);
    vertical(rows, select);
  };
  const auto erase = [this](std::size_t from, std::size_t to) {
    // A selection is deleted instead of the range. Without one, an empty range, such as Delete at
    // the end of the text, changes nothing.
    if (HasSelection())
      DeleteSelection();
    else if (from != to)
      Replace(from, to, QString(), true);
  };

  if (is(QKeySequence::Undo))
    Undo();
  else if (is(QKeySequence::Redo))
    Redo();
  else if (is(QKeySequence::Copy))
    Copy();
  else if (is(QKeySequence::Cut))
    Cut();
  else if (is(QKeySequence::Paste))
    Paste();
  else if (is(QKeySequence::SelectAll))
    SelectAll();
  else if (is(QKeySequence::MoveToNextChar) || is(QKeySequence::SelectNextChar)) {
    const bool select = is(QKeySequence::SelectNextChar);
    // Without Shift a selection is dropped to its edge and not stepped from: with 10 to 20
    // selected, Right gives 20 and Left gives 10.
    go(HasSelection() && !select ? SelectionEnd() : Moved(caret_, 1, QTextLayout::SkipCharacters),
       select);
  } else if (is(QKeySequence::MoveToPreviousChar) || is(QKeySequence::SelectPreviousChar)) {
    const bool select = is(QKeySequence::SelectPreviousChar);
    go(HasSelection() && !select ? SelectionStart()
                                 : Moved(caret_, -1, QTextLayout::SkipCharacters),
       select);
  } else if (is(QKeySequence::MoveToNextWord) || is(QKeySequence::SelectNextWord)) {
    go(Moved(caret_, 1, QTextLayout::SkipWords), is(QKeySequence::SelectNextWord));
  } else if (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord)) {
    go(Moved(caret_, -1, QTextLayout::SkipWords), is(QKeySequence::SelectPreviousWord));
  } else if (is(QKeySequence::MoveToNextLine) || is(QKeySequence::SelectNextLine)) {
    vertical(1, is(QKeySequence::SelectNextLine));
  } else if (is(QKeySequence::MoveToPreviousLine) || is(QKeySequence::SelectPreviousLine)) {
    vertical(-1, is(QKeySequence::SelectPreviousLine));
  } else if (is(QKeySequence::MoveToNextPage) || is(QKeySequence::SelectNextPage)) {
    page(1, is(QKeySequence::SelectNextPage));
  } else if (is(QKeySequence::MoveToPreviousPage) || is(QKeySequence::SelectPreviousPage)) {
    page(-1, is(QKeySequence::SelectPreviousPage));
  } else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::SelectStartOfLine)) {
    go(rowEdge(false), is(QKeySequence::SelectStartOfLine));
  } else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::SelectEndOfLine)) {
    go(rowEdge(true), is(QKeySequence::SelectEndOfLine));
  } else if (is(QKeySequence::MoveToStartOfBlock) || is(QKeySequence::SelectStartOfBlock)) {
    go(text_.LineStart(text_.LineOf(caret_)), is(QKeySequence::SelectStartOfBlock));
  } else if (is(QKeySequence::MoveToEndOfBlock) || is(QKeySequence::SelectEndOfBlock)) {
    go(text_.LineEnd(text_.LineOf(caret_)), is(QKeySequence::SelectEndOfBlock));
  } else if (is(QKeySequence::MoveToStartOfDocument) || is(QKeySequence::SelectStartOfDocument)) {
    go(0, is(QKeySequence::SelectStartOfDocument));
  } else if (is(QKeySequence::MoveToEndOfDocument) || is(QKeySequence::SelectEndOfDocument)) {
    go(text_.Size(), is(QKeySequence::SelectEndOfDocument));
  } else if (is(QKeySequence::Delete)) {
    erase(caret_, Moved(caret_, 1, QTextLayout::SkipCharacters));
  } else if (is(QKeySequence::DeleteEndOfWord)) {
    erase(caret_, Moved(caret_, 1, QTextLayout::SkipWords));
  } else if (is(QKeySequence::DeleteStartOfWord)) {
    erase(Moved(caret_, -1, QTextLayout::SkipWords), caret_);
  } else if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier)) {
    // One character back; both halves of a surrogate pair.
    std::size_t from = caret_ ? caret_ - 1 : 0;
    // With a pair at 4 and 5 and the caret at 6, `from` goes from 5 to 4. Unlike Delete, which
    // steps over a letter with its combining marks, this takes a mark alone.
    if (from > 0) {
      const QString pair = Text(from - 1, from + 1);
      if (pair[0].isHighSurrogate() && pair[1].isLowSurrogate()) --from;
    }
    erase(from, caret_);
  } else if (is(QKeySequence::InsertParagraphSeparator) || is(QKeySequence::InsertLineSeparator)) {
    Replace(SelectionStart(), SelectionEnd(), QStringLiteral("\n"), true);
  } else {
    const QString text = e->text();
    // Control characters and keys without text are refused, and so is typing into a read-only
    // panel; the event then goes on to the parent.
    if (text.isEmpty() || !text.front().isPrint() || readOnly_) return false;
    Replace(SelectionStart(), SelectionEnd(), text, true);
  }
  return true;
}

void TMemo::keyPressEvent(QKeyEvent* e) {
  if (HandleKey(e))
    e->accept();
  else
    e->ignore();
}

bool TMemo::event(QEvent* e) {
  // The keys the panel answers are its own, not a shortcut's of the window.
  if (e->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes the toolkit send the key as an ordinary press, which reaches
    // HandleKey.
    auto* key = static_cast<QKeyEvent*>(e);
    for (const auto standard :
         {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo,
          QKeySequence::Redo, QKeySequence::SelectAll, QKeySequence::Delete,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument})
      if (key->matches(standard)) {
        e->accept();
        return true;
      }
    // Keeps a shortcut of a single letter in the window from swallowing what is typed here.
    if (!key->text().isEmpty() && key->text().front().isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

// ---- Mouse, wheel and focus

void TMemo::mousePressEvent(QMouseEvent* e) {
  const std::size_t offset = OffsetAt(e->position());
  if (e->button() == Qt::LeftButton) {
    MoveCaret(offset, e->modifiers() & Qt::ShiftModifier);
    dragging_ = true;
  } else if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    // Drops the selection first, so that the text goes in at the click and replaces nothing.
    MoveCaret(offset, false);
    Paste(true);
  }
  e->accept();
}

void TMemo::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
  MoveCaret(OffsetAt(e->position()), true);
  const bool outside = e->position().y() < 0 || e->position().y() > viewport()->height();
  // A pointer at rest outside the panel sends no more moves, so a timer goes on scrolling for it.
  if (outside && !autoScroll_.isActive())
    autoScroll_.start(50, this);
  else if (!outside)
    autoScroll_.stop();
}

void TMemo::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    dragging_ = false;
    autoScroll_.stop();
    ShowSelection();
  }
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const auto [from, to] = WordAt(OffsetAt(e->position()));
  // The anchor goes to the word's start first; MoveCaret then extends the selection from there to
  // its end.
  anchor_ = from;
  MoveCaret(to, true);
}

void TMemo::wheelEvent(QWheelEvent* e) {
  // Touchpads send parts of a notch, which is 120. Three deltas of 50 make 150: one step, with 30
  // kept for the next event. A turn away from the user is positive and scrolls up.
  wheelDelta_ += e->angleDelta().y();
  const int steps = wheelDelta_ / 120;
  wheelDelta_ -= steps * 120;
  if (steps) ScrollRows(-static_cast<long>(steps) * QApplication::wheelScrollLines());
  e->accept();
}

void TMemo::focusInEvent(QFocusEvent* e) {
  RestartBlink();
  // The caret is drawn only with the focus.
  viewport()->update();
  QAbstractScrollArea::focusInEvent(e);
}

void TMemo::focusOutEvent(QFocusEvent* e) {
  blink_.stop();
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(e);
}

void TMemo::timerEvent(QTimerEvent* e) {
  if (e->timerId() == blink_.timerId()) {
    caretOn_ = !caretOn_;
    // Repaints just the caret's box, a pixel wider on both sides.
    viewport()->update(BoxAt(caret_).toAlignedRect().adjusted(-1, 0, 1, 0));
  } else if (e->timerId() == autoScroll_.timerId()) {
    // No mouse event comes with the timer, so the pointer is asked for its place.
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    if (at.y() < 0)
      ScrollRows(-1);
    else if (at.y() > viewport()->height())
      ScrollRows(1);
    // After the scrolling, so that the selection takes in the row that has just appeared.
    MoveCaret(OffsetAt(at), true);
  } else if (e->timerId() == barTimer_.timerId()) {
    UpdateBar();
  } else {
    QAbstractScrollArea::timerEvent(e);
  }
}

// ---- Painting and geometry

void TMemo::paintEvent(QPaintEvent* e) {
  // Comes first because it can move the top row, and with it the rows to be drawn.
  if (barTimer_.isActive()) UpdateBar();
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const QRectF clip = e->rect();
  const auto& shown = Shown();
  const TShown* caret = hasFocus() && caretOn_ && !readOnly_ ? ShownAt(caret_) : nullptr;
  // Neighbouring rows of one chunk share a layout, so they are drawn together, i to j.
  for (std::size_t i = 0; i < shown.size();) {
    const TChunk chunk = shown[i].row.chunk;
    std::size_t j = i;
    while (j < shown.size() && shown[j].row.chunk.line == chunk.line &&
           shown[j].row.chunk.start == chunk.start)
      ++j;
    const auto layout = Layout(chunk);
    // Places the whole layout so that its first shown row falls where the panel wants it: a row 48
    // down in the layout and shown at 4 puts the layout at -44.
    const QPointF at(kMargin, shown[i].y - layout->lineAt(shown[i].row.row).y());
    const std::size_t start = text_.LineStart(chunk.line) + chunk.start;
    const std::size_t end = start + (chunk.end - chunk.start);
    QList<QTextLayout::FormatRange> selections;
    if (HasSelection() && SelectionStart() < end && SelectionEnd() > start) {
      QTextLayout::FormatRange range;
      // Cut to the chunk and counted from its start: for a chunk from 4043 to 8100 and a selection
      // from 4000 to 4100, the start is 0 and the length 57.
      range.start = static_cast<int>(std::max(SelectionStart(), start) - start);
      range.length = static_cast<int>(std::min(SelectionEnd(), end) - start) - range.start;
      range.format.setBackground(palette().brush(QPalette::Highlight));
      range.format.setForeground(palette().brush(QPalette::HighlightedText));
      selections.push_back(range);
    }
    // Keeps the layout's rows above the top, and those outside the area to repaint, from being
    // drawn.
    const QRectF band = QRectF(0, shown[i].y, viewport()->width(),
                               shown[j - 1].y + shown[j - 1].height - shown[i].y)
                            .intersected(clip);
    if (!band.isEmpty()) {
      layout->draw(&painter, at, selections, band);
      if (caret && caret->row.chunk.line == chunk.line && caret->row.chunk.start == chunk.start)
        layout->drawCursor(&painter, at, static_cast<int>(caret_ - start), 1);
    }
    i = j;
  }
  // What an input method composes is shown at the caret, underlined, until it is committed.
  if (!preedit_.isEmpty()) {
    const QRectF at = BoxAt(caret_);
    if (!at.isNull()) {
      QTextLayout composed(preedit_, font());
      composed.beginLayout();
      composed.createLine();
      composed.endLayout();
      QTextLayout::FormatRange all;
      all.start = 0;
      all.length = static_cast<int>(preedit_.size());
      all.format.setFontUnderline(true);
      // Covers the text under the composition, which is not part of text_ and moves nothing aside.
      const QRectF box(at.x(), at.y(), composed.lineAt(0).naturalTextWidth() + 1, at.height());
      painter.fillRect(box, palette().brush(QPalette::Base));
      composed.draw(&painter, at.topLeft(), {all});
    }
  }
}

void TMemo::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // Rows wrap by width alone, so a change of height keeps the layouts. The shown rows and the last
  // top depend on the height too and go in both cases.
  if (viewport()->width() != layoutWidth_) {
    layoutWidth_ = viewport()->width();
    layouts_.clear();
  }
  shownValid_ = false;
  lastTopValid_ = false;
  if (isVisible()) barTimer_.start(0, this);
}

void TMemo::showEvent(QShowEvent* e) {
  QAbstractScrollArea::showEvent(e);
  // Makes up for the bar updates that were left out while the panel was hidden.
  UpdateBar();
}

void TMemo::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
    Relayout();
  else if (e->type() == QEvent::PaletteChange)
    viewport()->update();
}

void TMemo::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Returns at once; the menu deletes itself when it closes.
  menu->popup(e->globalPos());
}

// The toolkit's own menu of a text widget, in its own words, so that its translations apply.
QMenu* TMemo::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  // The key goes into the caption as a label after a tab and is not set as the action's shortcut;
  // HandleKey answers the key itself. Whether an entry is enabled is settled when the menu is
  // made.
  const auto add = [this, menu](const char* text, QKeySequence::StandardKey key, bool enabled,
                                const std::function<void()>& run) {
    QString caption = QCoreApplication::translate("QWidgetTextControl", text);
    if (key != QKeySequence::UnknownKey)
      caption += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(caption);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, run);
  };
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
  if (!readOnly_) {
    add("&Undo", QKeySequence::Undo, text_.CanUndo(), [this] { Undo(); });
    add("&Redo", QKeySequence::Redo, text_.CanRedo(), [this] { Redo(); });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, HasSelection(), [this] { Cut(); });
  }
  add("&Copy", QKeySequence::Copy, HasSelection(), [this] { Copy(); });
  if (!readOnly_) {
    add("&Paste", QKeySequence::Paste, clipboard && clipboard->hasText(), [this] { Paste(); });
    add("Delete", QKeySequence::UnknownKey, HasSelection(), [this] { DeleteSelection(); });
  }
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, text_.Size() > 0, [this] { SelectAll(); });
  return menu;
}

// ---- Input methods

void TMemo::inputMethodEvent(QInputMethodEvent* e) {
  if (readOnly_) return e->ignore();
  if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
    std::size_t from = SelectionStart(), to = SelectionEnd();
    if (e->replacementLength() > 0 || e->replacementStart() != 0) {
      // The place is relative to the caret: with the caret at 10, a start of -3 and a length of 3
      // replace 7 to 10. It is held at 0 from below, and Replace cuts it to the text's end.
      const long long at = static_cast<long long>(caret_) + e->replacementStart();
      from = static_cast<std::size_t>(std::max(0LL, at));
      to = from + static_cast<std::size_t>(e->replacementLength());
    }
    Replace(from, to, e->commitString(), true);
  }
  preedit_ = e->preeditString();
  viewport()->update();
  e->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Around the caret: its line, or the segment of a long line near it.
  const std::size_t line = text_.LineOf(caret_);
  const std::size_t lineStart = text_.LineStart(line), lineEnd = text_.LineEnd(line);
  // With the caret at 10000 in a long line, the segment runs from 5904 to 14096 at most. The
  // cursor and anchor positions count from `from`, as the surrounding text does; the two have to
  // use the same start, or the input method would edit the wrong place.
  const std::size_t from = std::max(lineStart, caret_ > kChunk ? caret_ - kChunk : 0);
  const std::size_t to = std::min(lineEnd, caret_ + kChunk);
  const auto within = [&](std::size_t offset) {
    // An anchor outside the segment is reported at its nearer end.
    return static_cast<int>(std::clamp(offset, from, to) - from);
  };
  // BoxAt counts from the viewport, while the input method expects the widget's own coordinates.
  const QPointF origin = viewport()->geometry().topLeft();
  switch (query) {
    case Qt::ImEnabled:
      return !readOnly_;
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorRectangle:
      return BoxAt(caret_).translated(origin);
    case Qt::ImAnchorRectangle:
      return BoxAt(anchor_).translated(origin);
    case Qt::ImCursorPosition:
      return within(caret_);
    case Qt::ImAnchorPosition:
      return within(anchor_);
    case Qt::ImAbsolutePosition:
      return static_cast<qlonglong>(caret_);
    case Qt::ImSurroundingText:
      return Text(from, to);
    case Qt::ImTextBeforeCursor:
      return Text(from, caret_);
    case Qt::ImTextAfterCursor:
      return Text(caret_, to);
    case Qt::ImCurrentSelection:
      return Text(SelectionStart(), std::min(SelectionEnd(), SelectionStart() + kCarried));
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

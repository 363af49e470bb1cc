#include "memo_control.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStringDecoder>
#include <QStyleHints>
#include <algorithm>
#include <climits>

#include "memo_accessible.h"
#include "memory.h"
#include "string_list.h"
#include "sysutils.h"

namespace {

TMemoHandlerRunner& Runner() {
  static TMemoHandlerRunner runner;
  return runner;
}

std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

std::size_t BytesOf(const QString& text) {
  return sizeof(QChar) * static_cast<std::size_t>(text.size());
}

// Text from outside, as the panel holds it: CR LF, CR and the Unicode separators break the line
// as LF does. A text without them is taken as it is; one that has them is changed in place, or in
// a copy when it is shared.
QString Normalized(QString text) {
  const auto breaks = [](QChar c) {
    return c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
  };
  if (std::none_of(text.cbegin(), text.cend(), breaks)) return text;
  if (!text.isDetached()) NeedMemory(BytesOf(text));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar& c : text)
    if (breaks(c)) c = u'\n';
  return text;
}

// Whether a key types its text, as the toolkit's text widgets take it: a format character (ZWNJ,
// ZWJ, a direction mark, a soft hyphen) with any modifiers, since layouts send them with Shift or
// Ctrl+Shift; else, without Ctrl alone or with Shift, a printable character, a private-use one,
// or one beyond the basic plane. Control characters (Tab, Backspace, Escape) are not typed.
bool IsTyped(const QKeyEvent& key) {
  const QString text = key.text();
  if (text.isEmpty()) return false;
  const QChar c = text.front();
  if (c.category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))
    return false;
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// Tells a screen reader, when one listens, of the event that `make` makes.
template <class Make>
void Notify(Make make) {
  if (!QAccessible::isActive()) return;
  auto event = make();
  QAccessible::updateAccessibility(&event);
}

// What the memo takes for its text, measured on a file of 1 GiB and 14.8 M lines: the lines it
// shows from the line store cost about 0.02 bytes each (340 kB for the whole file), too little
// to ask about. A copied line costs its bytes, and the memo's own text may grow to twice its size
// to take them; layouts are made only for the rows on the screen.
constexpr std::size_t kBytesPerCopiedChar = 2;

// Whether a copy of `bytes` characters fits in the memory the program can still get.
bool CopyFits(std::size_t bytes) { return MemoryFits(kBytesPerCopiedChar * bytes); }

const QString kPlainText = QStringLiteral("text/plain");

// A copy on the clipboard: the text in UTF-8, in one block, which every program that pastes it
// is handed as it is, since UTF-8 is what they ask for. Only a request for the characters
// themselves (the toolkit's own paste, and its way of handing text over on Wayland) takes more:
// it asks first, and gets nothing when they do not fit.
class TClipboardText final : public QMimeData {
 public:
  explicit TClipboardText(QByteArray utf8) : utf8_(std::move(utf8)) {}
  QStringList formats() const override { return {kPlainText}; }

 protected:
  QVariant retrieveData(const QString& format, QMetaType type) const override {
    if (format != kPlainText) return {};
    if (type.id() != QMetaType::QString) return utf8_;
    if (!MemoryFits(sizeof(QChar) * static_cast<std::size_t>(utf8_.size()))) return {};
    return QString::fromUtf8(utf8_);
  }

 private:
  QByteArray utf8_;
};

// [from, to) of text in UTF-8. The text is read twice, a part at a time, so that its one block is
// asked for and taken at its size: once to count its bytes, which are no fewer than its
// characters, and once to fill it. A part does not end inside a surrogate pair.
QByteArray Utf8(const TPanelText& text, std::size_t from, std::size_t to) {
  NeedMemory(to - from);
  const auto parts = [&](const auto& take) {
    constexpr std::size_t kPart = std::size_t{1} << 16;
    for (std::size_t at = from; at < to;) {
      QString part = Read(text, at, std::min(to, at + kPart));
      if (at + kPart < to && part.back().isHighSurrogate()) part.chop(1);
      at += static_cast<std::size_t>(part.size());
      take(QStringView(part).toUtf8());
    }
  };
  std::size_t size = 0;
  parts([&](const QByteArray& part) { size += static_cast<std::size_t>(part.size()); });
  NeedMemory(size);
  QByteArray utf8(static_cast<qsizetype>(size), Qt::Uninitialized);
  char* out = utf8.data();
  parts([&](const QByteArray& part) { out = std::copy(part.cbegin(), part.cend(), out); });
  return utf8;
}

}  // namespace

void SetMemoHandlerRunner(TMemoHandlerRunner runner) { Runner() = std::move(runner); }

void RunMemoHandler(const std::function<void()>& handler) {
  if (Runner())
    Runner()(handler);
  else
    handler();
}

// ---- TMemoStrings

void TMemoStrings::Add(std::string_view line) {
  if (!CopyFits(line.size())) throw EOutOfMemory();
  control_->text_.AddLine(line);
  if (!updating_) control_->Flush();
}

void TMemoStrings::Add(const TSharedLine& line) {
  if (!control_->text_.AddLine(line)) return Add(std::string_view(line));
  if (!updating_) control_->Flush();
}

void TMemoStrings::AddStrings(const TStringList& store) {
  const int count = store.Count();
  if (count == 0) return;
  if (!control_->text_.AddLines(store.Strings(0), static_cast<std::size_t>(count))) {
    Update([&] {
      for (int i = 0; i < count; ++i) Add(store.Strings(i));
    });
    return;
  }
  if (!updating_) control_->Flush();
}

void TMemoStrings::AddPart(const TSharedLine& line, std::size_t start, std::size_t size) {
  if (!control_->text_.AddPart(line, start, size)) return Add(line.substr(start, size));
  if (!updating_) control_->Flush();
}

void TMemoStrings::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0) control_->Flush();
}

// ---- The text

TMemoControl::TMemoControl(TView& view, QObject* object) : view_(view), object_(object) {}

void TMemoControl::Clear() {
  if (text_.Size())
    Notify([&] { return QAccessibleTextRemoveEvent(object_, 0, Read(text_, 0, kCarried)); });
  const std::size_t size = text_.Size();
  text_.Clear();
  flushed_ = 0;
  ForgetClicked();
  caret_.Collapse(0);
  Relayout(TCause::Text, {0, size, 0});
}

void TMemoControl::Flush() {
  // Copying a few lines of a large text lets the store give the text back at its next reload.
  // When the copy would not fit, the panel keeps showing them from the text itself.
  if (CopyFits(text_.FewLinesSize())) text_.CopyFewLines();
  const std::size_t size = text_.Size();
  if (size == flushed_) return;
  Notify([&] {
    const TAccessibleSpan span =
        AccessibleSpan(flushed_, Read(text_, flushed_, std::min(size, flushed_ + kCarried)));
    return QAccessibleTextInsertEvent(object_, span.at, span.text);
  });
  Relayout(TCause::Text, {flushed_, 0, size - flushed_});
  flushed_ = size;
}

// ---- Pages

// Where Page Down and Page Up take the top row, as the toolkit's plain-text editor has them: the
// first row not shown whole comes to the top, or the rows above the top that fit in the panel
// come onto the screen. None when the text's last row is already shown whole, or its first row is
// the top one: the caret then goes there.
std::optional<std::size_t> TMemoControl::PageTop(bool down) const {
  const qreal bottom = layout_.ViewHeight();
  TMemoLayout::TRow row = layout_.RowAt(layout_.Top());
  if (!down) {
    if (layout_.Top() == 0) return std::nullopt;
    std::size_t top = layout_.Top();
    for (qreal above = 0; layout_.Previous(row);) {
      above += layout_.RowHeight(row);
      if (above > bottom && top != layout_.Top()) break;
      top = layout_.RowStart(row);
    }
    return top;
  }
  const auto& rows = layout_.ScreenRows();
  // The text's last row is shown whole with the margin below it.
  const auto cut = std::ranges::find_if(rows, [&](const TMemoLayout::TScreenRow& s) {
    const qreal below = s.to == text_.Size() ? TMemoLayout::kMargin : 0;
    return s.y + s.height + below > bottom;
  });
  if (cut != rows.end()) return cut == rows.begin() && rows.size() > 1 ? rows[1].from : cut->from;
  row = rows.back().row;
  if (!layout_.Next(row)) return std::nullopt;
  return layout_.RowStart(row);
}

// Page Down and Page Up: the text scrolls to PageTop, and the caret keeps its place on the
// screen, moving as far as the text really scrolled. Pages one after another keep the place the
// first one started from.
long TMemoControl::TurnPage(bool down) {
  constexpr long kAll = LONG_MAX / 2;  // rows enough to reach either end
  view_.EnsureVisible(caret_.Position());
  const auto* caretRow = layout_.ScreenRowAt(caret_.Position());
  qreal y = (caretRow ? *caretRow : layout_.ScreenRows().front()).y;
  if (page_.caret != caret_.Position()) page_ = {caret_.Position(), y};
  const std::size_t before = layout_.Top();
  const std::optional<std::size_t> top = PageTop(down);
  if (!top) return kAll;
  // The caret's row moves with the text, the margin above the text too, and the caret goes back
  // to its place on the screen.
  const auto margin = [this] { return layout_.Top() == 0 ? TMemoLayout::kMargin : 0; };
  y -= margin();
  view_.SetTop(*top);
  y += margin();
  TMemoLayout::TRow row = layout_.RowAt(before);
  for (; layout_.RowStart(row) < layout_.Top() && layout_.Next(row);) y -= layout_.RowHeight(row);
  for (row = layout_.RowAt(before); layout_.RowStart(row) > layout_.Top() && layout_.Previous(row);)
    y += layout_.RowHeight(row);
  long moved = 0;
  row = layout_.RowAt(caret_.Position());
  if (down) {
    for (qreal height = layout_.RowHeight(row); y < page_.y && layout_.Next(row); ++moved) {
      y += height;
      height = layout_.RowHeight(row);
    }
  } else {
    for (; y > page_.y && layout_.Previous(row); ++moved) y -= layout_.RowHeight(row);
  }
  return moved;
}

// ---- The caret and the selection

void TMemoControl::MoveCaret(std::size_t offset, bool select, bool keepGoal) {
  if (offset != caret_.Position()) page_.caret = SIZE_MAX;
  const bool selectionChanged = caret_.MoveTo(layout_.ClusterEdge(offset), select, keepGoal);
  FollowCaret();
  view_.RestartBlink();
  view_.Repaint();
  Notify([&] { return QAccessibleTextCursorEvent(object_, AccessibleOffset(caret_.Position())); });
  if (selectionChanged) {
    Notify([&] {
      return QAccessibleTextSelectionEvent(object_, AccessibleOffset(caret_.SelectionStart()),
                                           AccessibleOffset(caret_.SelectionEnd()));
    });
    if (select) ShowSelection();
  }
}

void TMemoControl::FollowCaret() {
  if (view_.Shown() && followCaret_) view_.EnsureVisible(caret_.Position());
}

// On systems with a selection clipboard, the selection is its text.
void TMemoControl::ShowSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!caret_.HasSelection() || !clipboard->supportsSelection()) return;
  if (caret_.SelectionEnd() - caret_.SelectionStart() > kCarried) return;
  clipboard->setText(Read(text_, caret_.SelectionStart(), caret_.SelectionEnd()),
                     QClipboard::Selection);
}

// Pages keep their place over it, as over a move that leaves the caret where it was.
void TMemoControl::SelectAll() {
  if (page_.caret == caret_.Position()) page_.caret = text_.Size();
  caret_.SetAnchor(0);
  caret_.MoveTo(text_.Size(), true);
  view_.Repaint();
  Notify([&] { return QAccessibleTextSelectionEvent(object_, 0, AccessibleOffset(text_.Size())); });
  ShowSelection();
}

void TMemoControl::Select(std::size_t anchor, std::size_t caret) {
  caret_.SetAnchor(layout_.ClusterEdge(anchor));
  MoveCaret(caret, true);
}

void TMemoControl::Edit(std::size_t from, std::size_t to, const QString& text) {
  RunMemoHandler([&] { Replace(from, to, text); });
}

std::size_t TMemoControl::NextCharacter(std::size_t offset) const {
  return TMemoCaret::Step(layout_, offset, 1, QTextLayout::SkipCharacters);
}

std::pair<std::size_t, std::size_t> TMemoControl::LineAround(std::size_t offset) const {
  const std::size_t line = text_.LineOf(offset);
  return {text_.LineStart(line), text_.LineEnd(line)};
}

std::pair<std::size_t, std::size_t> TMemoControl::RowAround(std::size_t offset) const {
  const TMemoLayout::TRow row = layout_.RowAt(offset);
  return {layout_.RowStart(row),
          layout_.IsLastOfLine(row) ? LineWithBreak(offset).second : layout_.RowEnd(row)};
}

// ---- Editing

// The text stays as it was when what the edit takes does not fit.
void TMemoControl::Replace(std::size_t from, std::size_t to, QString text, bool typed) {
  if (readOnly_) return;
  to = std::min(to, text_.Size());
  from = std::min(from, to);
  const QString inserted = Normalized(std::move(text));
  NeedMemory(text_.ReplaceCost(View(inserted)));
  const QString removed =
      QAccessible::isActive() ? Read(text_, from, std::min(to, from + kCarried)) : QString();
  const TPanelText::TChange change = text_.Replace(from, to, View(inserted), typed);
  Changed(change, removed);
}

// After an edit, an undo or a redo: the caret after what came, the top row on the text it showed.
void TMemoControl::Changed(const TPanelText::TChange& change, const QString& removed) {
  flushed_ = text_.Size();
  ForgetClicked();
  Relayout(TCause::Text, change);
  // An edit may join what it leaves on either side into one cluster; the caret goes before it.
  // Pages keep their place over a deletion that leaves the caret where it was, as over a move.
  const std::size_t caret = layout_.ClusterEdge(change.at + change.inserted);
  if (change.inserted || caret != caret_.Position()) page_.caret = SIZE_MAX;
  caret_.Collapse(caret);
  if (view_.Shown()) {
    // The scroll bar is set at once: the toolkit shows or hides it a turn of the event loop
    // later, and a key pressed before that would find the rows wrapped at the width it left.
    view_.UpdateBar();
    view_.EnsureVisible(caret_.Position());
  }
  view_.RestartBlink();
  if (change.removed)
    Notify([&] {
      const TAccessibleSpan span = AccessibleSpan(change.at, removed);
      return QAccessibleTextRemoveEvent(object_, span.at, span.text);
    });
  if (change.inserted)
    Notify([&] {
      const TAccessibleSpan span = AccessibleSpan(
          change.at, Read(text_, change.at, change.at + std::min(change.inserted, kCarried)));
      return QAccessibleTextInsertEvent(object_, span.at, span.text);
    });
  Notify([&] { return QAccessibleTextCursorEvent(object_, AccessibleOffset(caret_.Position())); });
}

void TMemoControl::Undo() { Step(true); }
void TMemoControl::Redo() { Step(false); }

void TMemoControl::Step(bool back) {
  if (readOnly_) return;
  std::u16string removed;
  std::u16string* told = QAccessible::isActive() ? &removed : nullptr;
  const auto change = back ? text_.Undo(told, kCarried) : text_.Redo(told, kCarried);
  if (!change) return;
  Changed(*change, QString::fromStdU16String(removed));
  page_.caret = SIZE_MAX;  // pages start afresh after it, wherever it leaves the caret
}

void TMemoControl::Copy() const {
  if (!caret_.HasSelection()) return;
  QGuiApplication::clipboard()->setMimeData(
      new TClipboardText(Utf8(text_, caret_.SelectionStart(), caret_.SelectionEnd())));
}

void TMemoControl::Cut() {
  if (readOnly_ || !caret_.HasSelection()) return;
  QGuiApplication::clipboard()->setMimeData(
      Take(caret_.SelectionStart(), caret_.SelectionEnd()).release());
}

std::unique_ptr<QMimeData> TMemoControl::Cut(std::size_t from, std::size_t to) {
  std::unique_ptr<QMimeData> copy;
  if (!readOnly_) RunMemoHandler([&] { copy = Take(from, to); });
  return copy;
}

std::unique_ptr<QMimeData> TMemoControl::Take(std::size_t from, std::size_t to) {
  to = std::min(to, text_.Size());
  from = std::min(from, to);
  auto copy = std::make_unique<TClipboardText>(Utf8(text_, from, to));
  Replace(from, to, QString());
  return copy;
}

// The clipboard's bytes, which the program that copied them has handed over by now, become the
// characters to paste: as many as there are bytes at most, asked for before they are made.
void TMemoControl::Paste(bool selection) {
  if (readOnly_) return;
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData(
      selection ? QClipboard::Selection : QClipboard::Clipboard);
  if (!clipboard || !clipboard->hasText()) return;
  const QByteArray bytes = clipboard->data(kPlainText);
  NeedMemory(sizeof(QChar) * static_cast<std::size_t>(bytes.size()));
  QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
  QString text = decoder.decode(bytes);
  if (!text.isEmpty()) Replace(caret_.SelectionStart(), caret_.SelectionEnd(), std::move(text));
}

void TMemoControl::DeleteSelection() {
  if (caret_.HasSelection()) Replace(caret_.SelectionStart(), caret_.SelectionEnd(), QString());
}

void TMemoControl::Relayout(TCause cause, const TPanelText::TChange& edit) {
  layout_.Changed(cause, edit);
  view_.Relaid();
}

// ---- Keys

namespace {

// The keys that act on the text, in the order they are matched; the keys that move the caret
// come after them, and the keys that delete after those.
struct TKeyAction {
  QKeySequence::StandardKey key;
  void (*act)(TMemoControl&);
  bool edits = true;
};
constexpr TKeyAction kActions[] = {
    {QKeySequence::Undo, [](TMemoControl& m) { m.Undo(); }},
    {QKeySequence::Redo, [](TMemoControl& m) { m.Redo(); }},
    {QKeySequence::Copy, [](TMemoControl& m) { m.Copy(); }, false},
    {QKeySequence::Cut, [](TMemoControl& m) { m.Cut(); }},
    {QKeySequence::Paste, [](TMemoControl& m) { m.Paste(); }},
    {QKeySequence::SelectAll, [](TMemoControl& m) { m.SelectAll(); }, false},
};

}  // namespace

// A key that edits shows the caret, as in the toolkit's editor, even where it finds nothing to
// do; Ctrl+A and Ctrl+C leave the screen where it is.
bool TMemoControl::HandleKey(const QKeyEvent& e) {
  for (const TKeyAction& action : kActions)
    if (e.matches(action.key)) {
      action.act(*this);
      if (action.edits && !readOnly_) FollowCaret();
      return true;
    }
  if (const auto move = TMemoCaret::MoveFor(e)) {
    const bool page = TMemoCaret::IsPage(move->move);
    const long rows = page ? TurnPage(move->move == TMemoCaret::TMove::NextPage) : 0;
    const TMemoCaret::TTarget to = caret_.Target(layout_, *move, rows);
    MoveCaret(to.offset, move->select, to.keepGoal);
    if (page) page_.caret = caret_.Position();
    return true;
  }

  if (const auto erased = caret_.ErasedBy(e, layout_)) {
    // Characters deleted one by one go back together; a deleted word or selection goes back
    // alone. A key that finds nothing to delete still ends the moves by rows: the next one
    // measures the column where the caret is.
    const bool back = e.matches(QKeySequence::DeleteStartOfWord);
    const bool word = !caret_.HasSelection() && (back || e.matches(QKeySequence::DeleteEndOfWord));
    const bool paged = page_.caret == caret_.Position();
    if (erased->first == erased->second) {
      caret_.ForgetColumn();
      FollowCaret();
    } else {
      Replace(erased->first, erased->second, QString(), !caret_.HasSelection() && !word);
      // A word goes as the toolkit's editor takes it, its caret first going over the word:
      // pages keep their place over a word deleted before the caret, and start afresh after one
      // deleted after it.
      if (word) page_.caret = paged && back ? caret_.Position() : SIZE_MAX;
    }
  } else if (e.matches(QKeySequence::InsertParagraphSeparator) ||
             e.matches(QKeySequence::InsertLineSeparator)) {
    Replace(caret_.SelectionStart(), caret_.SelectionEnd(), QStringLiteral("\n"), true);
  } else {
    if (!IsTyped(e) || readOnly_) return false;
    Replace(caret_.SelectionStart(), caret_.SelectionEnd(), e.text(), true);
  }
  return true;
}

bool TMemoControl::Key(const QKeyEvent& key) {
  bool handled = true;
  RunMemoHandler([&] { handled = HandleKey(key); });
  if (handled) ForgetClicked();
  return handled;
}

// The keys the panel answers are its own, not a shortcut's of the window.
bool TMemoControl::Overrides(const QKeyEvent& key) const {
  for (const TKeyAction& action : kActions)
    if (key.matches(action.key)) return true;
  if (key.matches(QKeySequence::MoveToStartOfDocument) ||
      key.matches(QKeySequence::MoveToEndOfDocument))
    return true;
  if (caret_.ErasedBy(key, layout_)) return true;
  return IsTyped(key) && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// ---- The mouse

void TMemoControl::Press(const QMouseEvent& e) {
  const std::size_t offset = layout_.OffsetAt(e.position());
  const bool third =
      tripleClick_.isValid() &&
      tripleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
      NearTheDoubleClick(e.position());
  if (e.button() == Qt::LeftButton) {
    // A click soon after a double click and near it selects the caret's line with its break, as
    // the toolkit's editor has it: its third click, even after other clicks between.
    if (third) {
      tripleClick_.invalidate();
      clickedLine_ = LineWithBreak(caret_.Position());
      Select(clickedLine_.first, clickedLine_.second);
    } else if (e.modifiers() & Qt::ShiftModifier) {
      ExtendTo(e.position());
    } else {
      // A click on the selection leaves the screen where it is, and a drag or a Shift+click
      // after it goes on by the word or line clicked before, as in the toolkit's editor, which
      // waits there for a drag of the text to start.
      const bool onSelection = caret_.HasSelection() && offset >= caret_.SelectionStart() &&
                               offset <= caret_.SelectionEnd();
      if (!onSelection) ForgetClicked();
      const QScopedValueRollback hold(followCaret_, followCaret_ && !onSelection);
      MoveCaret(offset, false);
    }
    dragging_ = true;
  } else if (e.button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    MoveCaret(offset, false);
    RunMemoHandler([this] { Paste(true); });
  }
}

std::pair<std::size_t, std::size_t> TMemoControl::LineWithBreak(std::size_t offset) const {
  const auto [start, end] = LineAround(offset);
  return {start, std::min(end + 1, text_.Size())};
}

// As the toolkit's editor does it: over the word or the line that the click selected, that one;
// before it, from its end to the start of the line at the point, or to the nearer end of the word
// there; after it, from its start to the line's end or that word's nearer end. A word takes the
// selection on only when the point is over it, not at its line's start, and it lies in one row;
// else the selection stays.
void TMemoControl::ExtendTo(QPointF point) {
  const std::size_t offset = layout_.OffsetAt(point);
  const bool byLines = clickedLine_.first != clickedLine_.second;
  const auto [from, to] = byLines ? clickedLine_ : clickedWord_;
  if (from == to) return MoveCaret(offset, true);
  if (offset >= from && offset <= to) return Select(from, to);
  if (byLines) {
    const auto [start, end] = LineWithBreak(offset);
    return offset < from ? Select(to, start) : Select(from, end);
  }
  if (offset == LineAround(offset).first) return;
  const auto [start, end] = TMemoCaret::WordAt(layout_, offset);
  if (start == end ||
      layout_.RowStart(layout_.RowAt(start)) != layout_.RowStart(layout_.RowAt(end)))
    return;
  const qreal x = point.x() - TMemoLayout::kMargin;
  const qreal startX = layout_.XOf(start), endX = layout_.XOf(end);
  if (x < startX || x > endX) return;
  Select(offset < from ? to : from, x - startX < endX - x ? start : end);
}

// The screen stays where it is while the mouse drags, as the toolkit's editor has it: only its
// scrolling at the panel's edges moves it.
bool TMemoControl::Drag(QPointF at) {
  if (!dragging_) return false;
  const QScopedValueRollback hold(followCaret_, false);
  ExtendTo(at);
  return true;
}

void TMemoControl::Release() {
  dragging_ = false;
  ShowSelection();
}

// A double click selects the word, and a drag or a Shift+click after it goes on by words. The
// screen stays where its first click left it, as in the toolkit's editor, even when the word
// lies in a row the screen shows in part.
void TMemoControl::DoubleClick(const QMouseEvent& e) {
  const QScopedValueRollback hold(followCaret_, false);
  clickedWord_ = TMemoCaret::WordAt(layout_, layout_.OffsetAt(e.position()));
  Select(clickedWord_.first, clickedWord_.second);
  // Where it found no word, as the toolkit's editor has it, a drag after it selects nothing.
  dragging_ = clickedWord_.first != clickedWord_.second;
  tripleClick_.start();
  const auto& top = layout_.ScreenRows().front();
  tripleClickAt_ = {e.position(), top.from, top.y};
}

// Near the place of the text where the double click was, wherever the text has scrolled since,
// as the toolkit's editor measures it; never when that place has left the screen.
bool TMemoControl::NearTheDoubleClick(QPointF point) const {
  for (const auto& s : layout_.ScreenRows())
    if (s.from == tripleClickAt_.top) {
      const QPointF then = tripleClickAt_.point + QPointF(0, s.y - tripleClickAt_.y);
      return (point - then).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
    }
  return false;
}

// ---- Input methods

bool TMemoControl::InputMethod(const QInputMethodEvent& e) {
  if (readOnly_) return false;
  if (!e.commitString().isEmpty() || e.replacementLength() > 0) {
    std::size_t from = caret_.SelectionStart(), to = caret_.SelectionEnd();
    if (e.replacementLength() > 0 || e.replacementStart() != 0) {
      const long long at = static_cast<long long>(caret_.Position()) + e.replacementStart();
      from = static_cast<std::size_t>(std::max(0LL, at));
      to = from + static_cast<std::size_t>(e.replacementLength());
    }
    RunMemoHandler([&] { Replace(from, to, e.commitString(), true); });
  }
  preedit_ = e.preeditString();
  view_.Repaint();
  return true;
}

std::optional<QVariant> TMemoControl::InputMethodQuery(Qt::InputMethodQuery query,
                                                       QPointF origin) const {
  // Around the caret: its line, or the segment of a long line near it.
  constexpr std::size_t kNear = TMemoLayout::kChunk;
  const std::size_t caret = caret_.Position(), anchor = caret_.Anchor();
  const auto [lineStart, lineEnd] = LineAround(caret);
  const std::size_t from = std::max(lineStart, caret > kNear ? caret - kNear : 0);
  const std::size_t to = std::min(lineEnd, caret + kNear);
  const auto within = [&](std::size_t offset) {
    return static_cast<int>(std::clamp(offset, from, to) - from);
  };
  switch (query) {
    case Qt::ImEnabled:
      return !readOnly_;
    case Qt::ImCursorRectangle:
      return layout_.BoxAt(caret).translated(origin);
    case Qt::ImAnchorRectangle:
      return layout_.BoxAt(anchor).translated(origin);
    case Qt::ImCursorPosition:
      return within(caret);
    case Qt::ImAnchorPosition:
      return within(anchor);
    case Qt::ImAbsolutePosition:
      return static_cast<qlonglong>(caret);
    case Qt::ImSurroundingText:
      return Read(text_, from, to);
    case Qt::ImTextBeforeCursor:
      return Read(text_, from, caret);
    case Qt::ImTextAfterCursor:
      return Read(text_, caret, to);
    case Qt::ImCurrentSelection:
      return Read(text_, caret_.SelectionStart(),
                  std::min(caret_.SelectionEnd(), caret_.SelectionStart() + kCarried));
    default:
      return std::nullopt;
  }
}

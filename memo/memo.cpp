#include "memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <climits>
#include <functional>

namespace {

using TCause = TMemoLayout::TCause;

}  // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallAccessibleText();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setInputMethodHints(Qt::ImhMultiLine);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  QScrollBar* bar = verticalScrollBar();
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
        ScrollRows(std::max(1, layout_.WholeRowsOnScreen() - 1));
        break;
      case QAbstractSlider::SliderPageStepSub:
        ScrollRows(-std::max(1, layout_.WholeRowsOnScreen() - 1));
        break;
      case QAbstractSlider::SliderToMinimum:
        SetTop(0);
        break;
      case QAbstractSlider::SliderToMaximum:
        SetTop(layout_.LastTop());
        break;
      default:
        return;
    }
    bar->setSliderPosition(BarValue());
  });
  SetView();
}

TMemo::~TMemo() = default;

QString TMemo::toPlainText() const {
  QString text = Read(0, Size());
  text.replace(QChar::Nbsp, u' ');
  return text;
}

void TMemo::setReadOnly(bool readOnly) {
  control_.SetReadOnly(readOnly);
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  viewport()->update();
}

// ---- Scrolling

void TMemo::SetTop(std::size_t offset) {
  if (layout_.SetTop(offset)) viewport()->update();
  SetBarEnd();
  QScrollBar* bar = verticalScrollBar();
  if (!bar->isSliderDown() && bar->value() != BarValue()) {
    const QScopedValueRollback setting(settingBar_, true);
    bar->setValue(BarValue());
  }
}

void TMemo::ScrollRows(long rows) {
  TMemoLayout::TRow row = layout_.RowAt(layout_.Top());
  if (rows > 0) {
    while (rows-- > 0 && layout_.Next(row)) {
    }
  } else {
    while (rows++ < 0 && layout_.Previous(row)) {
    }
  }
  SetTop(layout_.RowStart(row));
}

void TMemo::EnsureVisible(std::size_t offset) {
  const TMemoLayout::TRow target = layout_.RowAt(offset);
  const std::size_t start = layout_.RowStart(target);
  if (start < layout_.Top()) return SetTop(start);
  const TMemoLayout::TScreenRow* shown = layout_.ScreenRowAt(offset);
  if (shown &&
      (shown->y + shown->height <= viewport()->height() || shown == &layout_.ScreenRows().front()))
    return;
  // Below the panel: its row becomes the last one.
  SetTop(layout_.RowStart(layout_.TopFor(target)));
}

std::size_t TMemo::Scale() const { return Size() / (INT_MAX / 2) + 1; }

int TMemo::BarValue() const { return static_cast<int>(layout_.Top() / Scale()); }

// The scroll bar shows where the top row lies in the text; it reaches the last top row, as far as
// it is known: after an edit before it or a new size, about, until the view goes to the end.
void TMemo::UpdateBar() {
  barTimer_.stop();
  if (layout_.SetTop(layout_.Top())) viewport()->update();
  QScrollBar* bar = verticalScrollBar();
  const auto& rows = layout_.ScreenRows();
  const QScopedValueRollback setting(settingBar_, true);
  bar->setRange(0, static_cast<int>(layout_.LastTopAbout() / Scale()));
  bar->setPageStep(std::max(1, static_cast<int>((rows.back().to - rows.front().from) / Scale())));
  bar->setSingleStep(1);
  bar->setValue(BarValue());
}

void TMemo::SetBarEnd() {
  QScrollBar* bar = verticalScrollBar();
  const int end = static_cast<int>(layout_.LastTopAbout() / Scale());
  if (bar->maximum() == end) return;
  const QScopedValueRollback setting(settingBar_, true);
  bar->setMaximum(end);
}

// The bar at its end puts the last top row at the top, measured, and stays at the end.
void TMemo::scrollContentsBy(int, int) {
  if (settingBar_) return;
  QScrollBar* bar = verticalScrollBar();
  const int value = bar->value();
  if (value == BarValue()) return;
  const bool end = value == bar->maximum();
  if (layout_.SetTop(end ? layout_.LastTop() : static_cast<std::size_t>(value) * Scale()))
    viewport()->update();
  SetBarEnd();
  if (!end) return;
  const QScopedValueRollback setting(settingBar_, true);
  bar->setValue(bar->maximum());
}

// ---- What a screen reader reads and edits

std::pair<std::size_t, std::size_t> TMemo::Selection() const {
  const TMemoCaret& caret = control_.Caret();
  return {caret.SelectionStart(), caret.SelectionEnd()};
}

std::unique_ptr<QMimeData> TMemo::Cut(std::size_t from, std::size_t to) {
  return control_.Cut(from, to);
}

QRect TMemo::CharacterBox(std::size_t offset) const {
  const QRect local = layout_.BoxAt(offset, true).toRect();
  if (local.isNull()) return {};
  return {viewport()->mapToGlobal(local.topLeft()), local.size()};
}

std::optional<std::size_t> TMemo::OffsetAtPoint(QPoint point) const {
  const QPoint local = viewport()->mapFromGlobal(point);
  if (!viewport()->rect().contains(local)) return std::nullopt;
  return layout_.OffsetAt(local);
}

// ---- What the control asks of it

void TMemo::Repaint() { viewport()->update(); }

void TMemo::Relaid() {
  viewport()->update();
  if (isVisible()) barTimer_.start(0, this);
}

void TMemo::SetView() { layout_.SetView(viewport()->width(), viewport()->height(), font()); }

void TMemo::RestartBlink() {
  caretOn_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

// ---- Keys

void TMemo::keyPressEvent(QKeyEvent* e) { e->setAccepted(control_.Key(*e)); }

bool TMemo::event(QEvent* e) {
  // The keys the panel answers are its own, not a shortcut's of the window.
  if (e->type() == QEvent::ShortcutOverride && control_.Overrides(*static_cast<QKeyEvent*>(e))) {
    e->accept();
    return true;
  }
  return QAbstractScrollArea::event(e);
}

// ---- Mouse, wheel and focus

void TMemo::mousePressEvent(QMouseEvent* e) {
  control_.Press(*e);
  e->accept();
}

void TMemo::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton) || !control_.Drag(e->position())) return;
  const bool outside = e->position().y() < 0 || e->position().y() > viewport()->height();
  if (outside && !autoScroll_.isActive())
    autoScroll_.start(50, this);
  else if (!outside)
    autoScroll_.stop();
}

void TMemo::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    autoScroll_.stop();
    control_.Release();
  }
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) control_.DoubleClick(*e);
}

void TMemo::wheelEvent(QWheelEvent* e) {
  wheelDelta_ += e->angleDelta().y();
  const int steps = wheelDelta_ / 120;
  wheelDelta_ -= steps * 120;
  if (steps) ScrollRows(-static_cast<long>(steps) * QApplication::wheelScrollLines());
  e->accept();
}

void TMemo::focusInEvent(QFocusEvent* e) {
  RestartBlink();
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
    viewport()->update(layout_.BoxAt(Caret()).toAlignedRect().adjusted(-1, 0, 1, 0));
  } else if (e->timerId() == autoScroll_.timerId()) {
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    if (at.y() < 0)
      ScrollRows(-1);
    else if (at.y() > viewport()->height())
      ScrollRows(1);
    control_.Drag(at);
  } else if (e->timerId() == barTimer_.timerId()) {
    UpdateBar();
  } else {
    QAbstractScrollArea::timerEvent(e);
  }
}

// ---- Painting and geometry

void TMemo::paintEvent(QPaintEvent* e) {
  if (barTimer_.isActive()) UpdateBar();
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const QRectF clip = e->rect();
  const auto& rows = layout_.ScreenRows();
  const std::size_t caret = Caret();
  const auto [from, to] = Selection();
  const auto* caretRow =
      hasFocus() && caretOn_ && !ReadOnly() ? layout_.ScreenRowAt(caret) : nullptr;
  // Each chunk on the screen is drawn at once, over the band of its rows.
  for (std::size_t i = 0; i < rows.size();) {
    const TMemoLayout::TChunk chunk = rows[i].row.chunk;
    const auto same = [&chunk](const TMemoLayout::TScreenRow& s) {
      return s.row.chunk.line == chunk.line && s.row.chunk.start == chunk.start;
    };
    std::size_t j = i;
    while (j < rows.size() && same(rows[j])) ++j;
    const auto layout = layout_.Layout(chunk);
    const QPointF at(TMemoLayout::kMargin, rows[i].y - layout->lineAt(rows[i].row.row).y());
    const std::size_t start = layout_.ChunkStart(chunk);
    const std::size_t end = start + (chunk.end - chunk.start);
    QList<QTextLayout::FormatRange> selections;
    if (from < to && from < end && to > start) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(std::max(from, start) - start);
      range.length = static_cast<int>(std::min(to, end) - start) - range.start;
      range.format.setBackground(palette().brush(QPalette::Highlight));
      range.format.setForeground(palette().brush(QPalette::HighlightedText));
      selections.push_back(range);
    }
    const QRectF band =
        QRectF(0, rows[i].y, viewport()->width(), rows[j - 1].y + rows[j - 1].height - rows[i].y)
            .intersected(clip);
    if (!band.isEmpty()) {
      // Only the chunk's own rows: the row laid out after them is the next chunk's.
      painter.setClipRect(band);
      layout->draw(&painter, at, selections, band);
      if (caretRow && same(*caretRow))
        layout->drawCursor(&painter, at, static_cast<int>(caret - start), 1);
      painter.setClipping(false);
    }
    i = j;
  }
  // What an input method composes is shown at the caret, underlined, until it is committed.
  if (const QString& preedit = control_.Preedit(); !preedit.isEmpty()) {
    const QRectF at = layout_.BoxAt(caret);
    if (!at.isNull()) {
      QTextLayout composed(preedit, font());
      composed.beginLayout();
      composed.createLine();
      composed.endLayout();
      QTextLayout::FormatRange all;
      all.start = 0;
      all.length = static_cast<int>(preedit.size());
      all.format.setFontUnderline(true);
      const QRectF box(at.x(), at.y(), composed.lineAt(0).naturalTextWidth() + 1, at.height());
      painter.fillRect(box, palette().brush(QPalette::Base));
      composed.draw(&painter, at.topLeft(), {all});
    }
  }
}

void TMemo::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  SetView();
  layout_.Changed(TCause::Size);
  if (isVisible()) barTimer_.start(0, this);
}

void TMemo::showEvent(QShowEvent* e) {
  QAbstractScrollArea::showEvent(e);
  UpdateBar();
}

void TMemo::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
    SetView();
    layout_.Changed(TCause::Font);
    Relaid();
  } else if (e->type() == QEvent::PaletteChange)
    viewport()->update();
}

void TMemo::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

// The toolkit's own menu of a text widget, in its own words, so that its translations apply.
QMenu* TMemo::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  const auto add = [this, menu](const char* text, QKeySequence::StandardKey key, bool enabled,
                                const std::function<void()>& run) {
    QString caption = QCoreApplication::translate("QWidgetTextControl", text);
    if (key != QKeySequence::UnknownKey)
      caption += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* action = menu->addAction(caption);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, [run] { RunMemoHandler(run); });
  };
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
  const bool selected = control_.Caret().HasSelection();
  if (!ReadOnly()) {
    add("&Undo", QKeySequence::Undo, control_.Text().CanUndo(), [this] { control_.Undo(); });
    add("&Redo", QKeySequence::Redo, control_.Text().CanRedo(), [this] { control_.Redo(); });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, selected, [this] { control_.Cut(); });
  }
  add("&Copy", QKeySequence::Copy, selected, [this] { control_.Copy(); });
  if (!ReadOnly()) {
    add("&Paste", QKeySequence::Paste, clipboard && clipboard->hasText(),
        [this] { control_.Paste(); });
    add("Delete", QKeySequence::UnknownKey, selected, [this] { control_.DeleteSelection(); });
  }
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, Size() > 0, [this] { control_.SelectAll(); });
  return menu;
}

// ---- Input methods

void TMemo::inputMethodEvent(QInputMethodEvent* e) { e->setAccepted(control_.InputMethod(*e)); }

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImHints) return static_cast<int>(inputMethodHints());
  if (query == Qt::ImFont) return font();
  if (auto answer = control_.InputMethodQuery(query, viewport()->geometry().topLeft()))
    return *answer;
  return QAbstractScrollArea::inputMethodQuery(query);
}

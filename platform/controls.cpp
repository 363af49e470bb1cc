#include "controls.h"

#include <QApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "accessibility.h"
#include "forms.h"

// ---- TForm

TForm::TForm(QWidget* parent) : QWidget(parent) {}

void TForm::Bind(std::span<const TPublished> published) {
  // The layout gives the font in points at its design resolution of 96 pixels per inch; the
  // window keeps that pixel size, and a sans font of it where the family is missing.
  QFont f = font();
  if (f.pointSizeF() > 0) f.setPixelSize(qRound(f.pointSizeF() * 96 / 72));
  f.setStyleHint(QFont::SansSerif);
  setFont(f);
  move(property("Left").toInt(), property("Top").toInt());
  // Labels size themselves to their caption in the window's font.
  for (QLabel* label : findChildren<QLabel*>()) label->resize(label->sizeHint());

  const auto fail = [this](const std::string& what) {
    throw EComponentError(objectName().toStdString() + ": " + what);
  };
  std::vector<bool> named(published.size());
  TNotifyEvent onCreate;
  QList<QObject*> components = findChildren<QObject*>();
  components.prepend(this);
  for (QObject* component : components) {
    const std::string place = component->objectName().toStdString() + ".";
    for (const QByteArray& event : component->dynamicPropertyNames()) {
      // Events are the properties named On and a capital: OnClick, not Only.
      if (!event.startsWith("On") || event.size() < 3 || event[2] < 'A' || event[2] > 'Z') continue;
      const QByteArray name = component->property(event).toByteArray();
      const auto found =
          std::ranges::find_if(published, [&](const TPublished& p) { return name == p.Name; });
      if (found == published.end())
        fail(place + event.toStdString() + " names " + name.toStdString() +
             ", which the form does not publish");
      const std::optional<std::size_t> kind = KindOf(component, event);
      if (!kind)
        fail(component->objectName().toStdString() + " has no event " + event.toStdString());
      if (found->Handler.index() != *kind)
        fail(place + event.toStdString() + " names " + name.toStdString() +
             ", which is a handler of another kind");
      named[static_cast<std::size_t>(found - published.begin())] = true;
      if (component == this)
        onCreate = std::get<TNotifyEvent>(found->Handler);
      else
        Connect(component, event, found->Handler);
    }
  }
  for (std::size_t i = 0; i < published.size(); ++i)
    if (!named[i]) fail(std::string("no event names the published handler ") + published[i].Name);
  // The form's own OnCreate runs once every event is bound.
  if (onCreate) Application->RunHandler([&] { onCreate(this); });
}

std::optional<std::size_t> TForm::KindOf(const QObject* component, const QByteArray& event) const {
  constexpr std::size_t kNotify = 0, kKeyPress = 1;  // the places in THandler
  const bool edit = dynamic_cast<const TEdit*>(component) != nullptr;
  if (event == "OnCreate" && component == this) return kNotify;
  if (event == "OnClick" && qobject_cast<const QPushButton*>(component)) return kNotify;
  if (event == "OnChange" && edit) return kNotify;
  if (event == "OnKeyPress" && edit) return kKeyPress;
  return std::nullopt;
}

void TForm::Connect(QObject* component, const QByteArray& event, const THandler& handler) {
  if (event == "OnClick") {
    auto* button = qobject_cast<QPushButton*>(component);
    // The panel that the command fills receives the click: to assistive technology the button is
    // then the controller of that panel, not of the whole window.
    QWidget* panel = PanelOf(button);
    connect(button, &QPushButton::clicked, panel ? panel : this,
            [this, h = std::get<TNotifyEvent>(handler), button, panel] {
              // Handlers run one at a time: a click while one runs (a screen reader's press, behind
              // the modal box of a command) starts nothing.
              if (Application->Running()) return;
              Application->RunCommand([&] {
                const int boxes = Application->BoxesShown();
                h(button);
                // A command that ends in a box has said what it had to say there.
                if (Application->BoxesShown() == boxes) {
                  ShowResult(panel);
                  AnnounceResult(panel);
                }
              });
            });
  } else if (event == "OnChange") {
    dynamic_cast<TEdit*>(component)->OnChange =
        [h = std::get<TNotifyEvent>(handler)](TObject* sender) {
          Application->RunHandler([&] { h(sender); });
        };
  } else if (event == "OnKeyPress") {
    dynamic_cast<TEdit*>(component)->OnKeyPress = [h = std::get<TKeyPressEvent>(handler)](
                                                      TObject* sender, char& key) {
      Application->RunHandler([&] { h(sender, key); });
    };
  }
}

bool TForm::event(QEvent* e) {
  if (!shown_ && isWindow() && e->type() == QEvent::Show) {
    shown_ = true;
    if (Fitted(Outer()) != Outer()) Scroll();
  }
  const bool result = QWidget::event(e);
  // The frame comes with a move, or else by the time the window manager activates the window.
  if (!outerSizeSet_ && !fitting_ && isWindow() &&
      (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
       e->type() == QEvent::WindowActivate)) {
    // Until a frame is known a window that does not fit goes without one: a window manager may
    // give it none.
    if ((e->type() == QEvent::Show && scroller_) || !Frame().isNull()) Fit();
  }
  return result;
}

QSize TForm::Frame() const { return frameGeometry().size() - geometry().size(); }

void TForm::Fit() {
  const QSize frame = Frame();
  outerSizeSet_ = !frame.isNull();
  // The events that the resizing sends come before it is done.
  const QScopedValueRollback fitting(fitting_, true);
  resize(Fitted(Outer()) - frame);
  if (scroller_) {
    scroller_->widget()->setFixedSize(Outer() - frame);
    // The window manager may have moved a window that did not fit.
    move(Place());
  }
}

QSize TForm::Outer() const {
  return property("Width").isValid() ? QSize(property("Width").toInt(), property("Height").toInt())
                                     : size();
}

QPoint TForm::Place() const {
  const QPoint place(property("Left").toInt(), property("Top").toInt());
  const QScreen* where = screen();
  if (!where) return place;
  const QRect area = where->availableGeometry();
  return {std::max(place.x(), area.left()), std::max(place.y(), area.top())};
}

QSize TForm::Fitted(QSize outer) const {
  const QScreen* where = screen();
  if (!where) return outer;
  const QRect area = where->availableGeometry();
  const QPoint room = area.bottomRight() - Place() + QPoint(1, 1);
  return outer.boundedTo(QSize(room.x(), room.y()));
}

void TForm::Scroll() {
  scroller_ = new QScrollArea(this);
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setFocusPolicy(Qt::NoFocus);
  auto* page = new QWidget(scroller_);
  page->setFixedSize(Outer());  // until the frame is known
  scroller_->setWidget(page);
  // Within one window the focus chain stays as it is; each component moved goes on top of those
  // before it, so in the order of the layout the stacking stays too.
  for (QObject* child : children()) {
    auto* component = qobject_cast<QWidget*>(child);
    if (!component || component == scroller_) continue;
    const bool hidden = component->isHidden();
    component->setParent(page);
    if (!hidden) component->show();
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroller_);
  // The page starts at its top left, where a reader starts, whatever takes the first focus; a
  // click lands on what is in view already.
  connect(qApp, &QApplication::focusChanged, scroller_,
          [this, first = true](QWidget*, QWidget* now) mutable {
            if (!now || !scroller_->widget()->isAncestorOf(now)) return;
            if (std::exchange(first, false) || QGuiApplication::mouseButtons() != Qt::NoButton)
              return;
            ShowInView(now);
          });
}

void TForm::ShowInView(QWidget* control) {
  QWidget* page = scroller_->widget();
  const QSize view = scroller_->viewport()->size();
  const QPoint at = control->mapTo(page, QPoint(0, 0));
  QRect shown(at, control->size());
  // A field with its caption, where both fit.
  for (const QLabel* label : page->findChildren<QLabel*>())
    if (label->buddy() == control && !label->isHidden()) {
      const QRect both = shown.united(label->geometry());
      if (both.width() <= view.width() && both.height() <= view.height()) shown = both;
    }
  std::optional<QRect> caret;
  if (const QVariant box = control->inputMethodQuery(Qt::ImCursorRectangle);
      control->testAttribute(Qt::WA_InputMethodEnabled) && box.isValid())
    caret = box.toRect().translated(at);
  ScrollTo(shown, caret);
}

void TForm::ShowResult(QWidget* panel) {
  if (!scroller_ || !panel || !panel->isVisible()) return;
  // The panel's top left, where its text starts, as much of it as the view holds.
  const QSize view = scroller_->viewport()->size();
  ScrollTo(QRect(panel->mapTo(scroller_->widget(), QPoint(0, 0)), panel->size().boundedTo(view)),
           std::nullopt);
}

void TForm::ScrollTo(const QRect& shown, const std::optional<QRect>& caret) {
  const QRect view(-scroller_->widget()->pos(), scroller_->viewport()->size());
  const QPoint to = ScrolledTo(view, shown, caret);
  scroller_->horizontalScrollBar()->setValue(to.x());
  scroller_->verticalScrollBar()->setValue(to.y());
}

namespace {

// Along one axis: where a view of `size` at `view` goes to show [start, start + length).
int Along(int view, int size, int start, int length, std::optional<std::pair<int, int>> caret) {
  if (length > size) {
    if (!caret) {
      if (start <= view && start + length >= view + size) return view;
      return start + length / 2 - size / 2;
    }
    start = caret->first;
    length = std::min(caret->second, size);
  }
  if (start < view) return start;
  if (start + length > view + size) return start + length - size;
  return view;
}

}  // namespace

QPoint ScrolledTo(const QRect& view, const QRect& control, const std::optional<QRect>& caret) {
  using TSpan = std::optional<std::pair<int, int>>;
  return {Along(view.x(), view.width(), control.x(), control.width(),
                caret ? TSpan({caret->x(), caret->width()}) : std::nullopt),
          Along(view.y(), view.height(), control.y(), control.height(),
                caret ? TSpan({caret->y(), caret->height()}) : std::nullopt)};
}

// ---- TEdit

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  // The field sets no limit of its own: Qt's default would cut a pasted text at 32,767.
  setMaxLength(std::numeric_limits<int>::max());
  connect(this, &QLineEdit::textChanged, this, [this] { Changed(); });
}

void TEdit::SetText(std::string_view text) {
  const QString unicode = cp1251::ToUnicode(text);
  if (unicode == this->text()) return;
  const QScopedValueRollback setting(setting_, true);
  setText(unicode);
}

void TEdit::Changed() {
  if (Application->Running() && !setting_) {
    const QSignalBlocker quiet(this);
    setText(accepted_);
    return;
  }
  accepted_ = text();
  if (OnChange) OnChange(this);
}

namespace {

// The control character that a key press types, as the platform's character messages would give
// it; none for printable text and for the keys that only move, delete, or move the focus.
std::optional<char> ControlCharacter(const QKeyEvent* event) {
  const int key = event->key();
  const auto modifiers = event->modifiers();
  const bool control = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
  switch (key) {
    case Qt::Key_Backspace:
      return control ? '\x7f' : '\b';
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return '\r';
    case Qt::Key_Escape:
      return '\x1b';
    default:
      break;
  }
  if (control && key >= Qt::Key_A && key <= Qt::Key_Z)
    return static_cast<char>(key - Qt::Key_A + 1);
  return std::nullopt;
}

}  // namespace

QString TEdit::Typed(const QString& text) {
  QString kept;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, length);
    const char typed = cp1251::FromUnicode(character).front();
    char key = typed;
    OnKeyPress(this, key);
    if (key == typed)
      kept += character;
    else if (key != 0)
      kept += cp1251::ToUnicode(std::string_view(&key, 1));
    i += length - 1;
  }
  return kept;
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  if (!OnKeyPress) return QLineEdit::keyPressEvent(event);
  if (const auto control = ControlCharacter(event)) {
    char key = *control;
    OnKeyPress(this, key);
    if (key == 0) return event->accept();
    return QLineEdit::keyPressEvent(event);
  }
  // Keys that type no character (arrows, Home, End, Delete, Shift+Insert) keep their effect.
  const QString text = event->text();
  if (text.isEmpty() || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
      text.front().isNull() || text.front().category() == QChar::Other_Control)
    return QLineEdit::keyPressEvent(event);
  const QString kept = Typed(text);
  if (kept == text) return QLineEdit::keyPressEvent(event);
  if (!kept.isEmpty()) insert(kept);
  event->accept();
}

// Text that an input method composes is typed too, and passes the same filter.
void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!OnKeyPress || event->commitString().isEmpty()) return QLineEdit::inputMethodEvent(event);
  QInputMethodEvent filtered(event->preeditString(), event->attributes());
  filtered.setCommitString(Typed(event->commitString()), event->replacementStart(),
                           event->replacementLength());
  QLineEdit::inputMethodEvent(&filtered);
}

// ---- TButton

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  // A focused button runs on Enter as well as on Space.
  setAutoDefault(true);
}

// ---- TListBox

class TListBox::TModel : public QAbstractListModel {
 public:
  TModel(TStringList* items, QObject* parent) : QAbstractListModel(parent), items_(items) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() || !shown_ ? 0 : items_->Count();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole) return cp1251::ToUnicode(items_->Strings(index.row()));
    if (role == Qt::SizeHintRole && itemHeight_ > 0) return QSize(0, itemHeight_);
    return {};
  }
  void Changing() { beginResetModel(); }
  void Changed() { endResetModel(); }
  void SetItemHeight(int height) { itemHeight_ = height; }
  // A hidden list box has no rows, so that a screen reader lists none of the store's lines.
  void SetShown(bool shown) {
    if (shown == shown_) return;
    Changing();
    shown_ = shown;
    Changed();
  }

 private:
  TStringList* items_;
  int itemHeight_ = 0;
  bool shown_ = true;
};

TListBox::TListBox(QWidget* parent) : QListView(parent), model_(new TModel(&items_, this)) {
  setModel(model_);
  setUniformItemSizes(true);
  items_.OnChanging = [this] { model_->Changing(); };
  items_.OnChanged = [this] { model_->Changed(); };
}

void TListBox::setItemHeight(int height) { model_->SetItemHeight(height); }

void TListBox::setVisible(bool visible) {
  model_->SetShown(visible);
  QListView::setVisible(visible);
}

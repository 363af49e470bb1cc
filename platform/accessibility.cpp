#include "accessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QPushButton>
#include <QStringList>

#include "memo.h"
#include "sysutils.h"

namespace {

// The notification of a window: an object that only assistive technology perceives, with the
// role that a screen reader speaks whenever it shows itself, focused or not.
class TNotification : public QObject {
 public:
  using QObject::QObject;
  QString Text;
};

TNotification* NotificationOf(const QObject* window) {
  for (QObject* child : window->children())
    if (auto* notification = dynamic_cast<TNotification*>(child)) return notification;
  return nullptr;
}

class TNotificationAccessible : public QAccessibleObject {
 public:
  explicit TNotificationAccessible(TNotification* notification) : QAccessibleObject(notification) {}
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(object()->parent());
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? static_cast<TNotification*>(object())->Text : QString();
  }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override { return {}; }
};

// A form on its own is a window; the toolkit would give it the role of a plain pane. Its
// notification, once it has one, is its last child.
class TWindowAccessible : public QAccessibleWidget {
 public:
  explicit TWindowAccessible(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
  int childCount() const override {
    return QAccessibleWidget::childCount() + (NotificationOf(object()) ? 1 : 0);
  }
  QAccessibleInterface* child(int index) const override {
    if (index == QAccessibleWidget::childCount())
      if (TNotification* notification = NotificationOf(object()))
        return QAccessible::queryAccessibleInterface(notification);
    return QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child && child->object() && child->object() == NotificationOf(object()))
      return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
  }
};

// Asked for each class of an object, from its own up to QObject, until a factory answers.
QAccessibleInterface* Interface(const QString&, QObject* object) {
  if (auto* form = qobject_cast<QWidget*>(object);
      form && dynamic_cast<TAccessibleWindow*>(object) && form->isWindow())
    return new TWindowAccessible(form);
  if (auto* notification = dynamic_cast<TNotification*>(object))
    return new TNotificationAccessible(notification);
  return nullptr;
}

constexpr std::size_t kSpokenLine = 200, kSpokenReportLine = 1000;

// The first characters of a line, and "…" where it goes on.
QString Cut(const TMemo& panel, std::size_t line, std::size_t length) {
  QString text = panel.LineText(line, length + 1);
  if (static_cast<std::size_t>(text.size()) <= length) return text;
  text.truncate(static_cast<qsizetype>(length));
  if (text.back().isHighSurrogate()) text.chop(1);
  return text + QStringLiteral("…");
}

// "1 строка", "3 строки", "5 строк".
QString LinesWord(std::size_t count) {
  const std::size_t ones = count % 10, tens = count % 100;
  const char* word = ones == 1 && tens != 11                              ? "строка"
                     : ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? "строки"
                                                                          : "строк";
  return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(word);
}

}  // namespace

void InstallAccessibleInterfaces() {
  QAccessible::installFactory(Interface);
  SetTextRelations(PanelRelations);
}

QWidget* PanelOf(const QWidget* button) {
  const QByteArray name = button->property("ControllerFor").toByteArray();
  if (name.isEmpty()) return nullptr;
  auto* panel = button->window()->findChild<TMemo*>(QString::fromLatin1(name));
  if (!panel)
    throw EComponentError(button->window()->objectName().toStdString() + ": " +
                          button->objectName().toStdString() + ".ControllerFor names " +
                          name.toStdString() + ", which is no panel of the form");
  return panel;
}

TRelations PanelRelations(const QAccessibleWidget* panel, QAccessible::Relation match) {
  TRelations relations = panel->QAccessibleWidget::relations(match);
  if (!(match & QAccessible::Controller)) return relations;
  const auto* widget = static_cast<const QWidget*>(panel->object());
  for (QPushButton* button : widget->window()->findChildren<QPushButton*>())
    if (button->property("ControllerFor").toByteArray() == widget->objectName())
      relations.append({QAccessible::queryAccessibleInterface(button), QAccessible::Controller});
  return relations;
}

QString SpokenResult(const TMemo& panel) {
  const QByteArray rule = panel.property("Spoken").toByteArray();
  const QString name = panel.accessibleName() + QStringLiteral(": ");
  // Each line that a command adds ends in a break, after which the panel's last line is empty.
  std::size_t lines = panel.LineCount();
  if (lines > 0 && panel.LineText(lines - 1, 1).isEmpty()) --lines;
  if (rule == "LineCount") return name + LinesWord(lines);
  if (rule == "FirstLine") {
    const QString line = lines > 0 ? Cut(panel, 0, kSpokenLine) : QString();
    return name + (line.isEmpty() ? QStringLiteral("пустая строка") : line);
  }
  QStringList spoken;
  for (std::size_t i = 0; i < lines; ++i) spoken.append(Cut(panel, i, kSpokenReportLine));
  return spoken.join(QLatin1Char('\n'));
}

void AnnounceResult(QWidget* panel) {
  const auto* memo = dynamic_cast<const TMemo*>(panel);
  if (!memo || !memo->isVisible()) return;
  QWidget* window = panel->window();
  // Each result is a notification of its own: a screen reader that keeps what it learnt of an
  // object, as the accessibility library does by default, has not met this one and reads its
  // text afresh. The one before goes first, so that the window holds one.
  if (TNotification* before = NotificationOf(window)) {
    QAccessibleEvent gone(before, QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&gone);
    delete before;
  }
  auto* notification = new TNotification(window);
  notification->Text = SpokenResult(*memo);
  QAccessibleEvent created(notification, QAccessible::ObjectCreated);
  QAccessible::updateAccessibility(&created);
  // Shown, so that it is spoken: the same result told twice is spoken twice.
  QAccessibleEvent shown(notification, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "controls.h"

namespace {

// Asked for each class of an object, from its own up to QObject, until a factory answers.
QAccessibleInterface* Interface(const QString&, QObject* object) {
  // A form on its own is a window; the toolkit would give it the role of a plain pane.
  if (auto* form = dynamic_cast<TForm*>(object); form && form->isWindow())
    return new QAccessibleWidget(form, QAccessible::Window);
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() { QAccessible::installFactory(Interface); }

void AnnounceResult(QWidget* window) {
  for (TMemo* memo : window->findChildren<TMemo*>()) {
    if (!memo->isVisible()) continue;
    QAccessibleEvent event(memo, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

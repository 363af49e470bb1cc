// What a screen reader learns of the window beyond what the toolkit tells it by itself.
#pragma once

#include <QAccessible>
#include <QString>

#include "memo_accessible.h"

class QAccessibleWidget;
class QWidget;
class TMemo;

// A widget that a screen reader knows as a window of the program's own: a form on its own.
class TAccessibleWindow {
 public:
  virtual ~TAccessibleWindow() = default;
};

// Installs the accessible interfaces of the program's own components: a TAccessibleWindow that
// is a window is a frame named by its caption, with its notification among its children; a
// panel's relations are PanelRelations. Once, after the application object is made.
void InstallAccessibleInterfaces();

// The panel that a command button fills, as the layout names it in the button's ControllerFor;
// nullptr when it names none. EComponentError when it names no panel of the form.
QWidget* PanelOf(const QWidget* button);

// The relations of a panel: the toolkit's own, and "controlled by" each button that fills it.
TRelations PanelRelations(const QAccessibleWidget* panel, QAccessible::Relation match);

// What the notification says of the result that a panel shows, by the rule that the layout names
// in the panel's Spoken: LineCount, the panel's name and its number of lines; FirstLine, the
// panel's name and its first line, cut after 200 characters; Lines, its lines, each cut after
// 1000, so that a sentence of a gigabyte is not sent to a screen reader.
QString SpokenResult(const TMemo& panel);

// Presents what a panel now shows as the notification of its window: seen by assistive
// technology only, never drawn, and spoken by screen readers without moving the focus.
void AnnounceResult(QWidget* panel);

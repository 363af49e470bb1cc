// What a screen reader learns of the window beyond what the toolkit tells it by itself.
#pragma once

class QWidget;

// Installs the accessible interfaces of the program's own components: the main window is a
// frame named by its caption. Once, after the application object is made.
void InstallAccessibleInterfaces();

// Tells a screen reader, without moving the focus, that the memos shown in a window now hold the
// result of a command.
void AnnounceResult(QWidget* window);

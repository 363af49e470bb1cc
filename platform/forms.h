// The application object, its default error box and the simple message box.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <new>

#include "ansi_string.h"
#include "sysutils.h"

class QMessageBox;
class QWidget;

// Every modal box goes through this, so that tests can record what would have been shown and
// answer it at once.
class TMessageBoxes {
 public:
  virtual ~TMessageBoxes() = default;
  // The default error box: error icon, one OK button.
  virtual void ShowError(const QString& caption, const QString& text) = 0;
  // The simple message box: no icon, one OK button that Enter and Esc both press.
  virtual void ShowMessage(const QString& caption, const QString& text) = 0;
};

// The boxes as the system shows them.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& caption, const QString& text);
std::unique_ptr<QMessageBox> MakeMessageBox(const QString& caption, const QString& text);

// The title rule for a program file's name: the name without its folder, cut before its first
// ".", every character after the first in lower case. ABC.EXE gives Abc.
QString ApplicationTitle(const QString& programFile);

class TApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication();

  // Loads the toolkit's Russian texts, the program's icon and its accessible interfaces.
  void Initialize();
  // Makes a form; the first one made becomes the main window. The reference is set before the
  // form's construction runs, so that what runs during it can already reach the form.
  template <class Form>
  void CreateForm(Form*& reference) {
    void* memory = ::operator new(sizeof(Form));
    reference = static_cast<Form*>(memory);
    try {
      new (memory) Form;
    } catch (...) {
      reference = nullptr;
      ::operator delete(memory);
      throw;
    }
    if (!mainForm_) mainForm_ = reference;
  }
  // Shows the main window and runs the event loop until it closes.
  int Run();

  QString Title() const;
  void ShowException(const Exception& error);
  // The simple message box with the application title as its caption.
  void ShowMessage(const AnsiString& message);
  // How many boxes have been shown: a command that shows one ends in it.
  int BoxesShown() const { return boxesShown_; }

  // Runs an event handler; an error it raises ends it and goes to the default error box, never
  // into the event loop.
  void RunHandler(const std::function<void()>& handler);
  // The same for a command, under the busy cursor.
  void RunCommand(const std::function<void()>& handler);
  // Whether a handler runs: a modal box that it shows runs an event loop of its own, in which no
  // other handler may start.
  bool Running() const { return running_ > 0; }

  // Tests put a recorder here; nullptr restores the real boxes.
  void SetMessageBoxes(TMessageBoxes* boxes);

 private:
  QApplication app_;
  QWidget* mainForm_ = nullptr;
  std::unique_ptr<TMessageBoxes> ownBoxes_;
  TMessageBoxes* boxes_;
  int running_ = 0;  // handlers running, each inside the one before it
  int boxesShown_ = 0;
};

extern TApplication* Application;

// The simple message box with the application title as its caption.
void ShowMessage(const AnsiString& message);

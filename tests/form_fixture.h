// A fresh main window in a folder of its own for each test, with the message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "form1.h"
#include "forms.h"

struct TShownBox {
  enum Kind { Error, Message } kind;
  QString caption;
  QString text;
};

// Records each box instead of showing it; the box is answered at once, as if its OK were pressed.
class TRecordedBoxes : public TMessageBoxes {
 public:
  void ShowError(const QString& caption, const QString& text) override {
    shown.push_back({TShownBox::Error, caption, text});
  }
  void ShowMessage(const QString& caption, const QString& text) override {
    shown.push_back({TShownBox::Message, caption, text});
    if (duringMessage) duringMessage();
  }
  std::vector<TShownBox> shown;
  std::function<void()> duringMessage;
};

using Lines = std::vector<std::string>;

// The lines of a panel as the user sees them, in Windows-1251: each line followed by a break.
Lines PanelLines(const TMemo* memo);
// Its last `chars` characters, as lines: the first of them may be the end of a longer line.
Lines PanelTail(const TMemo* memo, std::size_t chars);

// Which of the panels Memo1, Memo2, Memo3 are visible.
std::vector<bool> VisiblePanels();

// The application title: the test program's file name.
inline const QString kTitle = QStringLiteral("slovomer_window_tests");

// Texts in the tests are written in UTF-8; the program's are Windows-1251.
std::string Cp(const char* utf8);

// Runs the current test again in a child process, started as `wrapper` with `arguments`, then
// `program` and a filter for this one test, and expects it to pass there.
void ExpectThisTestPassesIn(const QString& wrapper, QStringList arguments, const QString& program,
                            const QProcessEnvironment& environment, int timeoutMs);

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file into the test's folder.
  void WriteFile(const std::string& name, const std::string& bytes) const;
  // Clicks a button as the user does, with the mouse.
  void Click(QPushButton* button) const;
  // Types text into a field key by key.
  void Type(QWidget* field, const QString& text) const;
  // The file name, as a paste sets it (UTF-8): no key filter.
  void Name(const std::string& utf8) const;
  // Sets the line number as a paste does, then clicks the button.
  void Run(QPushButton* button, const QString& number) const;
  // A name in the test's folder, as a full path.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Exactly one box has been shown since the last call, with the application title as caption;
  // it is taken off the record.
  void ExpectBox(TShownBox::Kind kind, const QString& text);
  void ExpectOpenError(const std::string& fullPath, const char* reason);
  void ExpectLineCount(int count);
  void ExpectNoBox();

  struct TState {
    std::vector<bool> visible;
    std::vector<Lines> lines;
    QString name, number;
    bool operator==(const TState&) const = default;
    friend void PrintTo(const TState& s, std::ostream* out) {
      *out << "visible " << testing::PrintToString(s.visible) << ", lines "
           << testing::PrintToString(s.lines) << ", fields \"" << s.name.toStdString() << "\" \""
           << s.number.toStdString() << "\"";
    }
  };
  // What the window shows: which panels, their lines, both fields.
  TState State() const;
  // After whatever went before, a good file still gives its lines.
  void ExpectTheNextCommandAnswers();

  std::filesystem::path dir_;
  std::filesystem::path oldCwd_;
  TRecordedBoxes boxes_;
};

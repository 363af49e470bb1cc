#include "tests/form_fixture.h"

#include <unistd.h>

#include <QKeyEvent>
#include <fstream>

#include "platform/line_split.h"

std::vector<std::string> PanelLines(const QPlainTextEdit* memo) {
  const std::string text = cp1251::FromUnicode(memo->toPlainText());
  const TLineIndex index(text.data(), text.size());
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < index.Count(); ++i) lines.emplace_back(index.Line(text.data(), i));
  return lines;
}

std::string Cp(const char* utf8) { return cp1251::FromUnicode(QString::fromUtf8(utf8)); }

void FormTest::SetUp() {
  oldCwd_ = std::filesystem::current_path();
  char pattern[] = "/tmp/slovomer-test-XXXXXX";
  dir_ = mkdtemp(pattern);
  std::filesystem::current_path(dir_);
  Application->SetMessageBoxes(&boxes_);
  Form1 = new TForm1;
  Form1->show();
  Form1->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
}

void FormTest::TearDown() {
  delete Form1;
  Form1 = nullptr;
  Application->SetMessageBoxes(nullptr);
  std::filesystem::current_path(oldCwd_);
  std::error_code ignored;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(dir_, ignored);
}

void FormTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(dir_ / name, std::ios::binary) << bytes;
}

void FormTest::Click(QPushButton* button) const {
  QTest::mouseClick(button, Qt::LeftButton);
}

void FormTest::Type(QWidget* field, const QString& text) const {
  // Characters beyond ASCII arrive as the keyboard layout types them: a text with no key code.
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(field, c.toLatin1());
      continue;
    }
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
  }
}

#include "form_fixture.h"

#include <unistd.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QProcess>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>

#include "memo_fixture.h"

void ExpectThisTestPassesIn(const QString& wrapper, QStringList arguments, const QString& program,
                            const QProcessEnvironment& environment, int timeoutMs) {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  arguments << program
            << QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(wrapper, arguments);
  ASSERT_TRUE(child.waitForFinished(timeoutMs)) << child.errorString().toStdString();
  const std::string output = child.readAll().toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
  EXPECT_EQ(child.exitCode(), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

Lines PanelLines(const TMemo* memo) { return PanelTail(memo, std::numeric_limits<int>::max()); }

Lines PanelTail(const TMemo* memo, std::size_t chars) {
  // As a screen reader reads them: the plain text would turn a no-break space into a blank.
  const int end = TextOf(const_cast<TMemo*>(memo))->characterCount();
  const int start = static_cast<int>(
      std::max<std::int64_t>(0, std::int64_t{end} - static_cast<std::int64_t>(chars)));
  Lines lines;
  for (const QString& line : AccessibleText(const_cast<TMemo*>(memo), start).split(u'\n'))
    lines.push_back(cp1251::FromUnicode(line));
  // Each line is followed by a line break, which leaves one empty line at the end.
  EXPECT_TRUE(lines.back().empty()) << "the panel's last line has no line break after it";
  lines.pop_back();
  return lines;
}

std::vector<bool> VisiblePanels() {
  return {Form1->Memo1->isVisible(), Form1->Memo2->isVisible(), Form1->Memo3->isVisible()};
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

void FormTest::Click(QPushButton* button) const { QTest::mouseClick(button, Qt::LeftButton); }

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

void FormTest::Name(const std::string& utf8) const {
  Form1->Edit1->setText(QString::fromStdString(utf8));
}

void FormTest::Run(QPushButton* button, const QString& number) const {
  Form1->Edit2->setText(number);
  Click(button);
}

void FormTest::ExpectBox(TShownBox::Kind kind, const QString& text) {
  ASSERT_EQ(boxes_.shown.size(), 1u) << "expected the box: " << text.toStdString();
  EXPECT_EQ(boxes_.shown[0].kind, kind);
  EXPECT_EQ(boxes_.shown[0].caption.toStdString(), kTitle.toStdString());
  EXPECT_EQ(boxes_.shown[0].text.toStdString(), text.toStdString());
  boxes_.shown.clear();
}

void FormTest::ExpectOpenError(const std::string& fullPath, const char* reason) {
  ExpectBox(TShownBox::Error, QString("Cannot open file \"%1\". %2.")
                                  .arg(QString::fromStdString(fullPath), QString(reason)));
}

void FormTest::ExpectLineCount(int count) {
  ExpectBox(TShownBox::Message, QString::fromUtf8("Файл содержит только %1 строк. ").arg(count));
}

void FormTest::ExpectNoBox() {
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text.toStdString();
  boxes_.shown.clear();
}

FormTest::TState FormTest::State() const {
  return {VisiblePanels(),
          {PanelLines(Form1->Memo1), PanelLines(Form1->Memo2), PanelLines(Form1->Memo3)},
          Form1->Edit1->text(),
          Form1->Edit2->text()};
}

void FormTest::ExpectTheNextCommandAnswers() {
  WriteFile("good.txt", "good\r\n");
  Name("good.txt");
  Run(Form1->Button2, "1");
  ExpectNoBox();
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{"good"});
}

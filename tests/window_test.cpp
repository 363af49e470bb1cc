// The main window as the user meets it: start state, focus, keys, the panel switch, the change
// rules of the fields and the default error box.
#include <QAccessible>
#include <QClipboard>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "form_fixture.h"

namespace {

class WindowTest : public FormTest {
 protected:
  void FillPanels() const {
    for (TMemo* memo : {Form1->Memo1, Form1->Memo2, Form1->Memo3}) memo->Lines()->Add("x");
  }
  std::vector<bool> PanelsEmpty() const {
    return {Form1->Memo1->toPlainText().isEmpty(), Form1->Memo2->toPlainText().isEmpty(),
            Form1->Memo3->toPlainText().isEmpty()};
  }
};

TEST_F(WindowTest, StartsWithNoPanelTheDefaultNameAndTheFocusOnTheFirstButton) {
  EXPECT_EQ(Form1->windowTitle(),
            QString::fromUtf8("Самое длинное слово и самое длинное предложение в строке"));
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(Form1->ListBox1->isVisible());
  EXPECT_EQ(Form1->Edit1->text(), "test.txt");
  EXPECT_EQ(Form1->Edit2->text(), "");
  EXPECT_EQ(PanelsEmpty(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(WindowTest, LayoutPlacesEveryComponentWithItsCaption) {
  struct TPlace {
    QWidget* widget;
    QRect rect;
    const char* caption;
  };
  const TPlace places[] = {
      {Form1->Label1, {24, 8, 0, 0}, "Имя файла"},
      {Form1->Label2, {240, 16, 0, 0}, "Номер строки"},
      {Form1->Memo1, {16, 50, 980, 400}, ""},
      {Form1->Button1, {32, 480, 75, 25}, "весь текст"},
      {Form1->Edit1, {96, 8, 121, 21}, "test.txt"},
      {Form1->Edit2, {328, 8, 121, 21}, ""},
      {Form1->Memo2, {16, 50, 980, 400}, ""},
      {Form1->ListBox1, {16, 50, 980, 400}, ""},
      {Form1->Memo3, {16, 50, 980, 400}, ""},
      {Form1->Button2, {144, 480, 129, 25}, "Строка в тексте"},
      {Form1->Button3, {304, 480, 257, 25}, "Самое длинное слово в строке"},
      {Form1->Button4, {632, 480, 329, 25}, "Самое длинное предложение"},
  };
  for (const TPlace& p : places) {
    SCOPED_TRACE(p.widget->objectName().toStdString());
    EXPECT_EQ(p.widget->pos(), p.rect.topLeft());
    if (!p.rect.size().isEmpty()) {
      EXPECT_EQ(p.widget->size(), p.rect.size());
    }
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(p.widget)) caption = b->text();
    if (auto* l = qobject_cast<QLabel*>(p.widget)) caption = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(p.widget)) caption = e->text();
    EXPECT_EQ(caption, QString::fromUtf8(p.caption));
  }
  // Each label fits its caption and stays clear of its field.
  EXPECT_LE(Form1->Label1->geometry().right(), Form1->Edit1->x());
  EXPECT_LE(Form1->Label2->geometry().right(), Form1->Edit2->x());
  EXPECT_GE(Form1->Label1->width(), Form1->Label1->sizeHint().width());
  EXPECT_EQ(Form1->font().pixelSize(), 11);
  EXPECT_EQ(Form1->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  for (TMemo* memo : {Form1->Memo1, Form1->Memo2, Form1->Memo3}) {
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
  EXPECT_EQ(Form1->Memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Form1->Memo3->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(WindowTest, EveryPanelWrapsALongLineAtItsWidthBetweenWords) {
  std::string words;
  for (int i = 0; i < 100; ++i) words += "word ";
  for (TMemo* memo : {Form1->Memo1, Form1->Memo2, Form1->Memo3}) {
    SCOPED_TRACE(memo->objectName().toStdString());
    Form1->ShowPanel(memo);
    memo->Lines()->Add(words);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(memo)->textInterface();
    int start = 0, end = 0;
    const QString row = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    EXPECT_LT(end, static_cast<int>(words.size()));
    EXPECT_TRUE(row.endsWith(u"word ")) << row.toStdString();
    // The row fills the panel: one more word would not fit.
    const int width = QFontMetrics(memo->font()).horizontalAdvance(row.trimmed());
    const int wider = QFontMetrics(memo->font()).horizontalAdvance(row + "word");
    EXPECT_LE(width, memo->viewport()->width());
    EXPECT_GT(wider, memo->viewport()->width() - 8);  // the margins on both sides
  }
}

TEST_F(WindowTest, TheWindowsIconIsTheProgramsDrawingSharpAtEveryScale) {
  const QIcon icon = Form1->windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (const qreal scale : {1.0, 2.0, 4.0}) {
    SCOPED_TRACE(scale);
    // Drawn afresh for the scale, rather than a fixed image scaled: as many pixels as the screen
    // has.
    const QImage image = icon.pixmap(QSize(32, 32), scale).toImage();
    ASSERT_EQ(image.width(), 32 * scale);
    ASSERT_EQ(image.height(), 32 * scale);
    // A point of the drawing, whose square is 64 units wide.
    const auto at = [&](int x, int y) {
      return image.pixelColor(QPoint(x, y) * scale / 2).name().toStdString();
    };
    EXPECT_EQ(at(30, 12), "#fbfaf5");  // the page
    EXPECT_EQ(at(36, 26), "#f07a12");  // the longest word on it
  }
}

// The title bar's small icons are the drawings made on the pixel grid, not the large drawing
// scaled down: the window manager takes the sizes the icon offers, as it offers them.
TEST_F(WindowTest, TheWindowsSmallIconsAreTheDrawingsForTheirSize) {
  const QIcon icon = Form1->windowIcon();
  const auto drawing = [](const char* file, int size) {
    return QIcon(QString::fromLatin1(file)).pixmap(QSize(size, size), 1.0).toImage();
  };
  const QImage large = drawing(":/MAINICON", 16);
  const struct {
    int size;
    QImage drawn;
  } cases[] = {
      {16, drawing(":/MAINICON16", 16)},
      {22, drawing(":/MAINICON24", 24).copy(1, 1, 22, 22)},
      {24, drawing(":/MAINICON24", 24)},
  };
  const QList<QSize> offered = icon.availableSizes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_TRUE(offered.contains(QSize(c.size, c.size)));
    const QImage shown = icon.pixmap(QSize(c.size, c.size), 1.0).toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              c.drawn.convertToFormat(QImage::Format_ARGB32));
  }
  EXPECT_TRUE(offered.contains(QSize(32, 32)));
  // The drawing for 16 px is another picture than the large one at that size.
  EXPECT_NE(cases[0].drawn.convertToFormat(QImage::Format_ARGB32),
            large.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(WindowTest, ScreenReadersHearARussianNameForEveryControl) {
  const std::pair<QWidget*, const char*> names[] = {
      {Form1->Edit1, "Имя файла"},        {Form1->Edit2, "Номер строки"},
      {Form1->Memo1, "Весь текст файла"}, {Form1->Memo2, "Выбранная строка"},
      {Form1->Memo3, "Отчёт о строке"},
  };
  for (const auto& [widget, name] : names)
    EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(name));
}

TEST_F(WindowTest, SpaceOnTheFocusedButtonRunsTheCommandAndTabSkipsHiddenPanels) {
  WriteFile("test.txt", "a\r\nb\r\n");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"a", "b"}));

  // Visible now: Memo1 takes part in the tab order; the other panels and the list box do not.
  Form1->Button1->setFocus();
  std::vector<QWidget*> order;
  for (int i = 0; i < 7; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(order,
            (std::vector<QWidget*>{Form1->Edit1, Form1->Edit2, Form1->Button2, Form1->Button3,
                                   Form1->Button4, Form1->Memo1, Form1->Button1}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), Form1->Memo1);
}

TEST_F(WindowTest, EnterOnAFocusedButtonRunsItButEnterOrEscInAFieldRunsNothing) {
  WriteFile("test.txt", "one\n");
  for (QWidget* field :
       {static_cast<QWidget*>(Form1->Edit1), static_cast<QWidget*>(Form1->Edit2)}) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Escape);
  }
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(Form1->isVisible());

  Form1->Button2->setFocus();
  QTest::keyClick(Form1->Button2, Qt::Key_Return);
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(PanelLines(Form1->Memo2), (Lines{"one"}));
}

TEST_F(WindowTest, TheLineNumberFieldTakesOnlyTypedDigitsAndBackspace) {
  Form1->Edit2->setFocus();
  QTest::keyClicks(Form1->Edit2, "1a");
  Type(Form1->Edit2, QString::fromUtf8("ж-+, ."));
  QTest::keyClicks(Form1->Edit2, "2");
  EXPECT_EQ(Form1->Edit2->text(), "12");
  QTest::keyClick(Form1->Edit2, Qt::Key_Backspace);
  EXPECT_EQ(Form1->Edit2->text(), "1");

  // Keys that type no character keep their effect.
  QTest::keyClicks(Form1->Edit2, "23");
  QTest::keyClick(Form1->Edit2, Qt::Key_Home);
  QTest::keyClick(Form1->Edit2, Qt::Key_Delete);
  EXPECT_EQ(Form1->Edit2->text(), "23");
  QTest::keyClick(Form1->Edit2, Qt::Key_End);
  QTest::keyClick(Form1->Edit2, Qt::Key_Left);
  QTest::keyClicks(Form1->Edit2, "9");
  EXPECT_EQ(Form1->Edit2->text(), "293");
}

TEST_F(WindowTest, TextFromAnInputMethodOrAKeyThatTypesSeveralCharactersIsFilteredToo) {
  Form1->Edit2->setFocus();
  QInputMethodEvent composed;
  composed.setCommitString(QString::fromUtf8("1a-ж2"));
  QApplication::sendEvent(Form1->Edit2, &composed);
  EXPECT_EQ(Form1->Edit2->text(), "12");

  QKeyEvent several(QEvent::KeyPress, 0, Qt::NoModifier, "3x4");
  QApplication::sendEvent(Form1->Edit2, &several);
  EXPECT_EQ(Form1->Edit2->text(), "1234");

  // Ctrl+Backspace types a character of its own, which the filter discards.
  QTest::keyClick(Form1->Edit2, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(Form1->Edit2->text(), "1234");

  // The file-name field takes whatever comes.
  Form1->Edit1->setFocus();
  Form1->Edit1->clear();
  QApplication::sendEvent(Form1->Edit1, &composed);
  EXPECT_EQ(Form1->Edit1->text(), QString::fromUtf8("1a-ж2"));
}

TEST_F(WindowTest, ClipboardShortcutsDoNothingInTheLineNumberFieldButShiftInsertPastes) {
  QApplication::clipboard()->setText("77");
  Form1->Edit2->setFocus();
  QTest::keyClicks(Form1->Edit2, "5");
  QTest::keyClick(Form1->Edit2, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Form1->Edit2->text(), "5");
  QTest::keyClick(Form1->Edit2, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Form1->Edit2, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(Form1->Edit2, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Form1->Edit2->text(), "5");

  QTest::keyClick(Form1->Edit2, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Form1->Edit2->text(), "577");

  // The file-name field has no filter.
  Form1->Edit1->setFocus();
  Form1->Edit1->selectAll();
  QTest::keyClick(Form1->Edit1, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClicks(Form1->Edit1, "x-");
  EXPECT_EQ(Form1->Edit1->text(), "77x-");
}

TEST_F(WindowTest, TheFieldsContextMenuSpeaksRussian) {
  QMenu* menu = Form1->Edit2->createStandardContextMenu();
  QStringList texts;
  for (const QAction* action : menu->actions()) texts << action->text().remove('&');
  delete menu;
  EXPECT_TRUE(texts.join(' ').contains(QString::fromUtf8("Вставить")))
      << texts.join('|').toStdString();
}

TEST_F(WindowTest, TypingADigitEmptiesTheLineAndReportPanelsButKeepsTheWholeText) {
  WriteFile("test.txt", "first\nsecond\n");
  Click(Form1->Button1);
  Click(Form1->Button2);
  ASSERT_EQ(PanelLines(Form1->Memo2), (Lines{"first"}));
  Form1->Memo3->Lines()->Add("report");

  Form1->Edit2->setFocus();
  QTest::keyClicks(Form1->Edit2, "2");
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"first", "second"}));
  EXPECT_EQ(PanelsEmpty(), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, true, false}));
}

TEST_F(WindowTest, AnyChangeOfTheFileNameEmptiesAllPanels) {
  FillPanels();
  Form1->Edit1->setFocus();
  QTest::keyClicks(Form1->Edit1, "x");
  EXPECT_EQ(PanelsEmpty(), (std::vector<bool>{true, true, true}));

  FillPanels();
  QTest::keyClick(Form1->Edit1, Qt::Key_Backspace);
  EXPECT_EQ(Form1->Edit1->text(), "test.txt");
  EXPECT_EQ(PanelsEmpty(), (std::vector<bool>{true, true, true}));
}

TEST_F(WindowTest, ChangesThatLeaveTheTextAsItWasEmptyNothing) {
  FillPanels();
  Form1->Edit2->setFocus();
  QTest::keyClick(Form1->Edit2, Qt::Key_Backspace);  // empty field: nothing to delete
  Form1->Edit2->SetText("");
  Form1->Edit1->SetText("test.txt");
  EXPECT_EQ(PanelsEmpty(), (std::vector<bool>{false, false, false}));

  Form1->Edit2->SetText("3");
  EXPECT_EQ(PanelsEmpty(), (std::vector<bool>{false, true, true}));
}

TEST_F(WindowTest, ACommandThatCannotOpenItsFileLeavesEveryPanelAsItWas) {
  WriteFile("test.txt", "kept\n");
  Click(Form1->Button1);
  std::filesystem::remove(dir_ / "test.txt");
  for (QPushButton* button : {Form1->Button2, Form1->Button3}) {
    Click(button);
    ExpectOpenError(Path("test.txt"), "No such file or directory");
  }
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"kept"}));
  EXPECT_EQ(Form1->Edit2->text(), "");
}

TEST_F(WindowTest, WholeTextListsEveryLineAndTheHiddenPanelKeepsItsLines) {
  WriteFile("test.txt", Cp("Ёж\r\n\r\nпоследняя") +
                            "\r\nno\xA0"
                            "break");
  Click(Form1->Button1);
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{Cp("Ёж"), "", Cp("последняя"),
                                             "no\xA0"
                                             "break"}));
  EXPECT_EQ(Form1->Memo1->toPlainText(), QString::fromUtf8("Ёж\n\nпоследняя\nno break\n"));

  Click(Form1->Button2);
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(PanelLines(Form1->Memo1).size(), 4u);
  Click(Form1->Button3);
  Click(Form1->Button4);
  Click(Form1->Button1);
  EXPECT_FALSE(Form1->ListBox1->isVisible());
}

TEST_F(WindowTest, AnEmptyFileShowsAnEmptyWholeTextPanel) {
  WriteFile("test.txt", "");
  Form1->Memo1->Lines()->Add("old");
  Click(Form1->Button1);
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(PanelLines(Form1->Memo1), Lines{});
}

TEST_F(WindowTest, TheFileIsReadAfreshByEveryCommand) {
  WriteFile("test.txt", "old\n");
  Click(Form1->Button1);
  WriteFile("test.txt", "new\nlines\n");
  Click(Form1->Button1);
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"new", "lines"}));
  // A shorter file read into the block of the last one.
  WriteFile("test.txt", "new\n");
  Click(Form1->Button1);
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"new"}));
  WriteFile("test.txt", std::string(5000, 'a') + "\r\n" + std::string(4000, 'b'));
  Click(Form1->Button1);
  WriteFile("test.txt", std::string(3000, 'c'));
  Click(Form1->Button1);
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{std::string(3000, 'c')}));
}

// The whole-text panel shows the file while the next command reads it: unchanged, changed by one
// byte at its start, in its middle or at its very end, or to another size, the panels show the
// file as it is now.
TEST_F(WindowTest, ACommandBesideAPanelThatShowsTheFileShowsTheFileAsItIsNow) {
  const std::string shown = "one\r\ntwo\r\nthree\r\n";
  const std::pair<std::string, Lines> cases[] = {
      {shown, {"one", "two", "three"}},
      {"One\r\ntwo\r\nthree\r\n", {"One", "two", "three"}},
      {"one\r\ntwo\n\nthree\r\n", {"one", "two", "", "three"}},
      {"one\r\ntwo\r\nthree\rx", {"one", "two", "three", "x"}},
      {"one\r\ntwo\r\nthree\r\nfour\r\n", {"one", "two", "three", "four"}},
      {"one\r\nTWO", {"one", "TWO"}},
  };
  for (const auto& [now, lines] : cases) {
    SCOPED_TRACE(testing::PrintToString(now));
    WriteFile("test.txt", shown);
    Run(Form1->Button1, "2");
    WriteFile("test.txt", now);
    Click(Form1->Button1);
    ExpectNoBox();
    EXPECT_EQ(PanelLines(Form1->Memo1), lines);
    Run(Form1->Button2, "2");
    EXPECT_EQ(PanelLines(Form1->Memo2), Lines{lines[1]});
  }
}

TEST_F(WindowTest, AFileTooLargeForMemoryGivesTheOutOfMemoryBoxAndTouchesNothing) {
  WriteFile("test.txt", "small\n");
  Click(Form1->Button1);
  // A sparse file claims a terabyte without taking the disk.
  std::filesystem::resize_file(dir_ / "test.txt", std::uintmax_t{1} << 40);
  Click(Form1->Button1);
  ExpectBox(TShownBox::Error, "Out of memory.");
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"small"}));
  EXPECT_EQ(Form1->ListBox1->Count(), 1);
}

TEST_F(WindowTest, ErrorsOfAHandlerReachTheErrorBoxAndTheWindowGoesOn) {
  Form1->Edit1->SetText("missing.txt");
  Click(Form1->Button1);
  ExpectOpenError(Path("missing.txt"), "No such file or directory");
  WriteFile("missing.txt", "here\n");
  Click(Form1->Button1);
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"here"}));
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST(MessageBoxTest, TheErrorBoxHasTheErrorIconAndOneOkButton) {
  const auto box = MakeErrorBox("slovomer", "Cannot open file.");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->windowTitle(), "slovomer");
  EXPECT_EQ(box->text(), "Cannot open file.");
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->buttons().front()->text().remove('&'), "OK");
}

TEST(MessageBoxTest, TheMessageBoxHasNoIconAndOneButtonForEnterAndEsc) {
  const auto box = MakeMessageBox("slovomer", QString::fromUtf8("Файл содержит только 0 строк. "));
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->text(), QString::fromUtf8("Файл содержит только 0 строк. "));
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->defaultButton(), box->buttons().front());
  EXPECT_EQ(box->escapeButton(), box->buttons().front());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((box->geometry().center() - screen.center()).manhattanLength(), 2);
}

}  // namespace

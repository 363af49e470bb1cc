// The window as a screen reader reaches it through the toolkit's accessibility interface: its
// presses and edits behind a modal box, the hidden line store, the relations of the buttons and
// the panels they fill, and the notification that tells what a command found.
#include <QAccessible>
#include <QProcessEnvironment>
#include <QScreen>
#include <QScrollArea>
#include <optional>
#include <utility>
#include <vector>

#include "form_fixture.h"

namespace {

using AccessibilityTest = FormTest;

QAccessibleInterface* Accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// What the window's notification says now; "" while it has none. Its events reach no test
// here, where no screen reader makes the toolkit send them: the end-to-end test hears them.
QString Told() {
  QAccessibleInterface* window = Accessible(Form1);
  QAccessibleInterface* last = window->child(window->childCount() - 1);
  return last && last->role() == QAccessible::Notification ? last->text(QAccessible::Name)
                                                           : QString();
}

using NotificationTest = FormTest;

// The result of each command, as the notification tells it.
TEST_F(NotificationTest, TheWholeTextIsToldByItsNumberOfLines) {
  const struct {
    int lines;
    const char* told;
  } cases[] = {
      {0, "Весь текст файла: 0 строк"},    {1, "Весь текст файла: 1 строка"},
      {3, "Весь текст файла: 3 строки"},   {5, "Весь текст файла: 5 строк"},
      {11, "Весь текст файла: 11 строк"},  {12, "Весь текст файла: 12 строк"},
      {21, "Весь текст файла: 21 строка"}, {104, "Весь текст файла: 104 строки"},
  };
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += "line\r\n";
    WriteFile("test.txt", text);
    Click(Form1->Button1);
    ASSERT_EQ(PanelLines(Form1->Memo1).size(), static_cast<std::size_t>(c.lines));
    EXPECT_EQ(Told(), QString::fromUtf8(c.told)) << c.lines;
  }
}

TEST_F(NotificationTest, TheLineIsToldByItsFirst200Characters) {
  const std::string long_line = std::string(199, 'a') + Cp("жз");
  WriteFile("test.txt", Cp("Ёлка у дома.\r\n\r\n") + long_line + "\r\n" + long_line.substr(0, 200));
  const struct {
    const char* number;
    QString told;
  } cases[] = {
      {"1", "Выбранная строка: Ёлка у дома."},
      {"2", "Выбранная строка: пустая строка"},
      {"3", "Выбранная строка: " + QString(199, 'a') + "ж…"},
      {"4", "Выбранная строка: " + QString(199, 'a') + "ж"},
  };
  for (const auto& c : cases) {
    Run(Form1->Button2, c.number);
    EXPECT_EQ(Told(), c.told) << c.number;
  }
}

TEST_F(NotificationTest, AReportIsToldAsItsPanelShowsIt) {
  WriteFile("test.txt", Cp("Раз два. Три четыре пять. Шесть!\r\n"));
  for (QPushButton* button : {Form1->Button3, Form1->Button4}) {
    Click(button);
    QStringList shown;
    for (const std::string& line : PanelLines(Form1->Memo3)) shown << cp1251::ToUnicode(line);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(Told(), shown.join('\n'));
  }
}

TEST_F(NotificationTest, ACommandThatEndsInABoxTellsNothing) {
  WriteFile("test.txt", "1\r\n2\r\n");
  Run(Form1->Button2, "");
  ASSERT_EQ(Told(), "Выбранная строка: 1");
  Run(Form1->Button2, "9");  // the line-count message; the line panel is still shown, empty
  ExpectLineCount(2);
  EXPECT_TRUE(Form1->Memo2->isVisible());
  Run(Form1->Button3, "2147483648");  // the conversion error
  ExpectBox(TShownBox::Error, "'2147483648' is not a valid integer value.");
  Name("missing.txt");
  Click(Form1->Button1);  // the file-open error
  ExpectOpenError(Path("missing.txt"), "No such file or directory");
  EXPECT_EQ(Told(), "Выбранная строка: 1");
  // The box leaves nothing behind: the next command is told.
  Name("test.txt");
  Click(Form1->Button1);
  EXPECT_EQ(Told(), "Весь текст файла: 2 строки");
}

TEST_F(NotificationTest, TheNotificationIsTheWindowsLastChildAndIsNeverDrawn) {
  WriteFile("test.txt", "1\r\n");
  const QList<QWidget*> widgets = Form1->findChildren<QWidget*>();
  QAccessibleInterface* window = Accessible(Form1);
  const int children = window->childCount();
  Click(Form1->Button1);
  ASSERT_EQ(window->childCount(), children + 1);
  QAccessibleInterface* notification = window->child(children);
  EXPECT_EQ(notification->role(), QAccessible::Notification);
  EXPECT_EQ(notification->text(QAccessible::Name), "Весь текст файла: 1 строка");
  EXPECT_EQ(notification->parent(), window);
  EXPECT_EQ(window->indexOfChild(notification), children);
  EXPECT_TRUE(notification->rect().isEmpty());
  EXPECT_EQ(Form1->findChildren<QWidget*>(), widgets);
  // Each result is an object of its own, under an id of its own, in place of the one before: a
  // screen reader that keeps the names of the objects it met has not met it. The same result told
  // again is told by a new object too.
  const QAccessible::Id first = QAccessible::uniqueId(notification);
  WriteFile("test.txt", "1\r\n2\r\n");
  for (const char* told : {"Весь текст файла: 2 строки", "Весь текст файла: 2 строки"}) {
    const QAccessible::Id before = QAccessible::uniqueId(window->child(children));
    Click(Form1->Button1);
    ASSERT_EQ(window->childCount(), children + 1);
    QAccessibleInterface* now = window->child(children);
    EXPECT_NE(QAccessible::uniqueId(now), before);
    EXPECT_NE(QAccessible::uniqueId(now), first);
    EXPECT_EQ(now->text(QAccessible::Name), QString::fromUtf8(told));
    EXPECT_EQ(now->parent(), window);
  }
}

// Relations as a screen reader reads them: the other object and how it stands to this one.
std::vector<std::pair<QObject*, QAccessible::Relation>> Related(QObject* object,
                                                                QAccessible::Relation match) {
  std::vector<std::pair<QObject*, QAccessible::Relation>> related;
  for (const auto& [other, relation] : Accessible(object)->relations(match))
    related.emplace_back(other->object(), relation);
  return related;
}

TEST_F(AccessibilityTest, EachButtonControlsThePanelItFillsAndThePanelIsControlledByIt) {
  const auto controlled = QAccessible::Controlled, controller = QAccessible::Controller;
  using TRelated = std::vector<std::pair<QObject*, QAccessible::Relation>>;
  EXPECT_EQ(Related(Form1->Button1, controlled), (TRelated{{Form1->Memo1, controlled}}));
  EXPECT_EQ(Related(Form1->Button2, controlled), (TRelated{{Form1->Memo2, controlled}}));
  EXPECT_EQ(Related(Form1->Button3, controlled), (TRelated{{Form1->Memo3, controlled}}));
  EXPECT_EQ(Related(Form1->Button4, controlled), (TRelated{{Form1->Memo3, controlled}}));
  EXPECT_EQ(Related(Form1->Memo1, controller), (TRelated{{Form1->Button1, controller}}));
  EXPECT_EQ(Related(Form1->Memo2, controller), (TRelated{{Form1->Button2, controller}}));
  EXPECT_EQ(Related(Form1->Memo3, controller),
            (TRelated{{Form1->Button3, controller}, {Form1->Button4, controller}}));
  EXPECT_EQ(Related(Form1->ListBox1, controller), TRelated{});
}

TEST_F(AccessibilityTest, BehindTheLineCountBoxAPressOrANewFieldTextStartsNothing) {
  WriteFile("test.txt", "1\r\n2\r\n3\r\n");
  Form1->Memo1->Lines()->Add("before");
  boxes_.duringMessage = [&] {
    Accessible(Form1->Button1)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    Accessible(Form1->Edit1)->editableTextInterface()->replaceText(0, 4, "other");
    Accessible(Form1->Edit2)->setText(QAccessible::Value, "1");
    // The box's own event loop, in which the press clicks the button a moment later.
    QTest::qWait(300);
  };
  Run(Form1->Button2, "99");

  ExpectLineCount(3);
  EXPECT_EQ(Form1->Edit1->text(), "test.txt");
  EXPECT_EQ(Form1->Edit2->text(), "");  // emptied by the command, once its box was closed
  EXPECT_EQ(PanelLines(Form1->Memo1), Lines{"before"});
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(QApplication::focusWidget(), Form1->Edit2);
}

TEST_F(AccessibilityTest, TheHiddenLineStoreHasNoRowsForAScreenReaderUntilItIsShown) {
  WriteFile("test.txt", "1\r\n2\r\n3\r\n");
  Click(Form1->Button1);
  ASSERT_EQ(Form1->ListBox1->Count(), 3);
  EXPECT_EQ(Accessible(Form1->ListBox1)->childCount(), 0);
  Form1->ListBox1->setVisible(true);
  EXPECT_EQ(Accessible(Form1->ListBox1)->childCount(), 3);
}

}  // namespace

namespace {

using SmallScreenTest = FormTest;

TEST_F(SmallScreenTest, WhereTheWindowFitsItsComponentsStayWhereTheLayoutPutsThem) {
  ASSERT_TRUE(Form1->screen()->availableGeometry().contains(Form1->frameGeometry()));
  EXPECT_EQ(Form1->findChild<QScrollArea*>(), nullptr);
  for (QWidget* component :
       {static_cast<QWidget*>(Form1->Label1), static_cast<QWidget*>(Form1->Edit2),
        static_cast<QWidget*>(Form1->Memo3), static_cast<QWidget*>(Form1->Button4)})
    EXPECT_EQ(component->parentWidget(), Form1) << component->objectName().toStdString();
  EXPECT_EQ(Form1->Button4->geometry(), QRect(632, 480, 329, 25));
}

// Whether the whole of a control can be seen in the window.
bool InView(const QWidget* control) {
  return control->visibleRegion().boundingRect() == control->rect();
}

// At twice the scale the screen of 1280 x 1024 is 640 x 512 for the window, at three times 427 x
// 341, and the window fits in neither: the test runs again in a child process at each scale,
// which does the work.
TEST_F(SmallScreenTest, WhereTheWindowDoesNotFitItTakesTheScreenAndTabBringsEachControlIntoView) {
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
    for (const char* scale : {"2", "3"}) {
      SCOPED_TRACE(scale);
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("QT_SCALE_FACTOR", scale);
      ExpectThisTestPassesIn("env", {}, QCoreApplication::applicationFilePath(), environment,
                             60'000);
    }
    return;
  }
  const QRect area = Form1->screen()->availableGeometry();
  const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
  ASSERT_EQ(area.size(), (QSizeF(1280, 1024) / scale).toSize());
  EXPECT_TRUE(area.contains(Form1->frameGeometry()));
  // The page starts at its top left, with the first field and its caption in view, though the
  // focus is on the first button.
  EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
  EXPECT_EQ(Form1->Label1->mapTo(Form1, QPoint(0, 0)), QPoint(24, 8));
  EXPECT_TRUE(InView(Form1->Label1));
  EXPECT_TRUE(InView(Form1->Edit1));
  EXPECT_FALSE(InView(Form1->Button4));
  // The tab order is the layout's, and each control that takes the focus comes into view.
  const std::vector<QWidget*> order = {Form1->Edit1,   Form1->Edit2,   Form1->Button2,
                                       Form1->Button3, Form1->Button4, Form1->Button1};
  for (QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), next);
    EXPECT_TRUE(InView(next)) << next->objectName().toStdString();
  }
  // The focus that a command gives comes into view too, and the panels are shown in the page.
  WriteFile("test.txt", "1\r\n");
  Form1->Button4->setFocus();
  Run(Form1->Button2, "9");
  ExpectLineCount(1);
  EXPECT_EQ(QApplication::focusWidget(), Form1->Edit2);
  EXPECT_TRUE(InView(Form1->Edit2));
  // A command brings the start of its panel's text into view, where the result is; the focus
  // stays on the button.
  Form1->Button4->setFocus();
  ASSERT_FALSE(Form1->Memo3->isVisible());
  ASSERT_FALSE(InView(Form1->Edit1));
  Click(Form1->Button4);
  ASSERT_TRUE(Form1->Memo3->isVisible());
  EXPECT_EQ(Form1->Memo3->visibleRegion().boundingRect().topLeft(), QPoint(0, 0));
  EXPECT_EQ(QApplication::focusWidget(), Form1->Button4);
  Click(Form1->Button1);
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(PanelLines(Form1->Memo1), Lines{"1"});
  EXPECT_EQ(Form1->Memo1->geometry(), QRect(16, 50, 980, 400));
}

// Where the page goes for a control that takes the focus: as little as brings it into view.
TEST_F(SmallScreenTest, AFocusMoveScrollsThePageOnlyAsFarAsTheControlNeeds) {
  const QRect view(100, 100, 200, 100);
  const struct {
    const char* what;
    QRect control;
    std::optional<QRect> caret;
    QPoint to;
  } cases[] = {
      {"in view: stays", {150, 120, 50, 20}, std::nullopt, {100, 100}},
      {"right and below: its far edges at the view's",
       {400, 300, 50, 20},
       std::nullopt,
       {250, 220}},
      {"left and above: its near edges at the view's", {10, 20, 50, 20}, std::nullopt, {10, 20}},
      {"partly out on the right: just the rest", {280, 120, 50, 20}, std::nullopt, {130, 100}},
      {"wider than the view: its middle", {400, 120, 300, 20}, std::nullopt, {450, 100}},
      {"wider, already across the view: stays", {50, 120, 300, 20}, std::nullopt, {100, 100}},
      {"larger, with a caret out of view: the caret",
       {0, 0, 980, 400},
       QRect{500, 250, 1, 14},
       {301, 164}},
      {"larger, with its caret in view: stays",
       {0, 0, 980, 400},
       QRect{120, 110, 1, 14},
       {100, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(ScrolledTo(view, c.control, c.caret), c.to) << c.what;
}

}  // namespace

// The window as a screen reader reaches it through the toolkit's accessibility interface: its
// presses and edits behind a modal box, and the hidden line store.
#include <QAccessible>

#include "form_fixture.h"

namespace {

using AccessibilityTest = FormTest;

QAccessibleInterface* Accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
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

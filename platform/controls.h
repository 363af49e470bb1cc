// The window and its components, in the terms the program is written in: a form whose layout
// resource names the handler of each event, edits, memos (memo.h), buttons, labels and a list box.
#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "accessibility.h"
#include "memo.h"
#include "os.h"
#include "string_list.h"
#include "unicode.h"

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// A published handler of a form: the name the layout resource uses, and the method.
template <class Form>
struct TPublishedMethod {
  const char* Name;
  std::variant<void (Form::*)(TObject*), void (Form::*)(TObject*, char&)> Method;
};

class QScrollArea;

// A window whose components the layout resource places. When the layout's size does not fit the
// screen's free area (a large scale on a small screen), the window takes what the area leaves and
// its components scroll; where it fits, none of this exists.
class TForm : public QWidget, public TAccessibleWindow {
 public:
  explicit TForm(QWidget* parent = nullptr);

 protected:
  using THandler = std::variant<TNotifyEvent, TKeyPressEvent>;
  // A published handler, bound to its form.
  struct TPublished {
    const char* Name;
    THandler Handler;
  };

  // Called once the layout resource is loaded: binds each event that a component names (the
  // dynamic properties OnCreate, OnClick, OnChange, OnKeyPress) to the published handler of
  // that name, then runs OnCreate. Texts set by the layout run no change handler. A binding
  // never fails unseen: EComponentError when an event names a handler that the form does not
  // publish, or one of another kind, when a component has no such event, and when no event names
  // a published handler.
  template <class Form, std::size_t N>
  void Loaded(Form* form, const TPublishedMethod<Form> (&methods)[N]) {
    std::vector<TPublished> published;
    for (const auto& m : methods)
      published.push_back(
          {m.Name, std::visit([form](auto method) { return Handler(form, method); }, m.Method)});
    Bind(published);
  }

  bool event(QEvent* e) override;

 private:
  template <class Form>
  static THandler Handler(Form* form, void (Form::*method)(TObject*)) {
    return TNotifyEvent([form, method](TObject* sender) { (form->*method)(sender); });
  }
  template <class Form>
  static THandler Handler(Form* form, void (Form::*method)(TObject*, char&)) {
    return TKeyPressEvent(
        [form, method](TObject* sender, char& key) { (form->*method)(sender, key); });
  }
  void Bind(std::span<const TPublished> published);
  // The kind of handler that an event of a component takes, as its place in THandler; none when
  // the component has no such event.
  std::optional<std::size_t> KindOf(const QObject* component, const QByteArray& event) const;
  // Binds an event other than OnCreate to a handler of its kind.
  void Connect(QObject* component, const QByteArray& event, const THandler& handler);

  // The outer size that the layout gives, frame and title bar included; the frame is known only
  // once the window manager has put it around the window. At a large scale a thin border is
  // less than a pixel of the window's, so one side of the frame can be none.
  QSize Outer() const;
  QSize Frame() const;
  // Gives the window the outer size, fitted to the screen, with the frame known so far.
  void Fit();
  // The window's place from the layout, moved into the screen's free area.
  QPoint Place() const;
  // That size, cut to what the screen's free area leaves right of and below the window's place.
  QSize Fitted(QSize outer) const;
  // Puts the components on a page that scrolls inside the window, in their places, their
  // stacking and their tab order, and keeps the focused one in view.
  void Scroll();
  // Scrolls the page as little as brings the control into view (ScrolledTo).
  void ShowInView(QWidget* control);
  // After a command, scrolls the page as little as brings the start of its panel's text into
  // view, where a reader reads the result; the focus stays where it is.
  void ShowResult(QWidget* panel);
  void ScrollTo(const QRect& shown, const std::optional<QRect>& caret);

  bool outerSizeSet_ = false;  // with a frame
  bool fitting_ = false;
  bool shown_ = false;
  QScrollArea* scroller_ = nullptr;  // while the window scrolls its components
};

// Where a view at `view` on a page goes to show a control at `control` (both in the page's
// coordinates), moving as little as it can: the whole control where it fits; where it does not,
// its caret where it has one (a panel), else its middle (a button's caption) unless it covers
// the view already. Returns the view's new top left, each axis on its own.
QPoint ScrolledTo(const QRect& view, const QRect& control, const std::optional<QRect>& caret);

class TEdit : public QLineEdit {
 public:
  explicit TEdit(QWidget* parent = nullptr);

  AnsiString Text() const { return cp1251::FromUnicode(text()); }
  // The text as the user typed it, for the operating system: a file name.
  TFileName NativeText() const { return text().toStdString(); }
  // A text equal to the current one changes nothing and runs no change handler.
  void SetText(std::string_view text);
  void SetFocus() { setFocus(Qt::OtherFocusReason); }

  // Runs for each typed character before the field sees it; a key set to 0 is discarded.
  TKeyPressEvent OnKeyPress;
  // Runs after every change of the text. While a handler runs, only the program changes the
  // text, through SetText: a change from anywhere else (a screen reader, behind the modal box of
  // a command) is undone at once and runs nothing.
  TNotifyEvent OnChange;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // What is left of typed text once each character has passed OnKeyPress.
  QString Typed(const QString& text);
  void Changed();

  QString accepted_;  // the text as its last change that was let through left it
  bool setting_ = false;
};

class TButton : public QPushButton {
 public:
  explicit TButton(QWidget* parent = nullptr);
};

class TLabel : public QLabel {
 public:
  explicit TLabel(QWidget* parent = nullptr) : QLabel(parent) {}
};

// A list box over the line store; it shows the lines through a light model, not an item each.
class TListBox : public QListView {
 public:
  explicit TListBox(QWidget* parent = nullptr);
  TStringList* Items() { return &items_; }
  int Count() const { return items_.Count(); }
  // The layout's itemHeight property, under the name that its generated code calls.
  void setItemHeight(int height);
  // Hidden, the list shows no rows: a screen reader that walks the window meets none of the
  // lines, however many the file has. Shown, it has them all again.
  void setVisible(bool visible) override;

 private:
  class TModel;
  TStringList items_;
  TModel* model_;
};

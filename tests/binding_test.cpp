// A form binds the events that its layout names to its published handlers, and refuses a layout
// and a form that do not agree.
#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "controls.h"

namespace {

struct TEventName {
  const char* component;  // nullptr for the form itself
  const char* event;
  const char* handler;
};

// A form with one button and one field, whose layout names the given events. Each handler leaves
// a trace of having run.
class TBindingForm : public TForm {
 public:
  explicit TBindingForm(const std::vector<TEventName>& events) {
    setObjectName("Form1");
    button = new TButton(this);
    button->setObjectName("Button1");
    edit = new TEdit(this);
    edit->setObjectName("Edit1");
    for (const TEventName& e : events) {
      QObject* component = e.component ? findChild<QObject*>(e.component) : this;
      component->setProperty(e.event, QByteArray(e.handler));
    }
    static const TPublishedMethod<TBindingForm> kPublished[] = {
        {"FormCreate", &TBindingForm::FormCreate},
        {"Button1Click", &TBindingForm::Button1Click},
        {"Edit1Change", &TBindingForm::Edit1Change},
        {"Edit1KeyPress", &TBindingForm::Edit1KeyPress},
    };
    Loaded(this, kPublished);
  }

  void FormCreate(TObject*) { trace += "created "; }
  void Button1Click(TObject*) { trace += "clicked "; }
  void Edit1Change(TObject*) { trace += "changed "; }
  // Digits only.
  void Edit1KeyPress(TObject*, char& key) {
    if (key < '0' || key > '9') key = 0;
  }

  TButton* button;
  TEdit* edit;
  std::string trace;
};

const std::vector<TEventName> kAllBound = {{nullptr, "OnCreate", "FormCreate"},
                                           {"Button1", "OnClick", "Button1Click"},
                                           {"Edit1", "OnChange", "Edit1Change"},
                                           {"Edit1", "OnKeyPress", "Edit1KeyPress"}};

// The message of the error that making the form raises; none when it is made.
std::optional<std::string> BindingError(const std::vector<TEventName>& events) {
  try {
    TBindingForm form(events);
    return std::nullopt;
  } catch (const EComponentError& error) {
    return error.Message();
  }
}

TEST(BindingTest, EveryNamedEventRunsItsHandler) {
  TBindingForm form(kAllBound);
  EXPECT_EQ(form.trace, "created ");
  QTest::mouseClick(form.button, Qt::LeftButton);
  QTest::keyClicks(form.edit, "a1b2");
  EXPECT_EQ(form.edit->text(), "12");
  EXPECT_EQ(form.trace, "created clicked changed changed ");
}

TEST(BindingTest, ALayoutAndAFormThatDoNotAgreeAreRefusedByName) {
  // kAllBound with one event or setting changed or added, or taken away (handler nullptr).
  const struct {
    TEventName change;
    const char* error;
  } cases[] = {
      {{"Button1", "OnClick", "Button1Clik"},
       "Form1: Button1.OnClick names Button1Clik, which the form does not publish"},
      {{"Edit1", "OnKeyPress", "Edit1Change"},
       "Form1: Edit1.OnKeyPress names Edit1Change, which is a handler of another kind"},
      {{"Button1", "OnKeyPress", "Edit1KeyPress"}, "Form1: Button1 has no event OnKeyPress"},
      {{"Button1", "OnClik", "Button1Click"}, "Form1: Button1 has no event OnClik"},
      {{"Edit1", "OnChange", nullptr}, "Form1: no event names the published handler Edit1Change"},
      {{nullptr, "OnCreate", nullptr}, "Form1: no event names the published handler FormCreate"},
      {{"Button1", "ControllerFor", "Memo9"},
       "Form1: Button1.ControllerFor names Memo9, which is no panel of the form"},
  };
  EXPECT_EQ(BindingError(kAllBound), std::nullopt);
  for (const auto& c : cases) {
    std::vector<TEventName> events;
    for (const TEventName& e : kAllBound) {
      const bool same = std::string(e.component ? e.component : "") ==
                            (c.change.component ? c.change.component : "") &&
                        std::string(e.event) == c.change.event;
      if (!same) events.push_back(e);
    }
    if (c.change.handler) events.push_back(c.change);
    EXPECT_EQ(BindingError(events), std::optional<std::string>(c.error));
  }
}

}  // namespace

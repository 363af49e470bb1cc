// The main window's handlers, and the constructor that binds the published ones to the
// components' events.
#include "form1.h"
#include "reports.h"
#include "text_source.h"

namespace {

const TPublishedMethod<TForm1> kPublished[] = {
    {"Button1Click", &TForm1::Button1Click}, {"FormCreate", &TForm1::FormCreate},
    {"Button2Click", &TForm1::Button2Click}, {"Button3Click", &TForm1::Button3Click},
    {"Button4Click", &TForm1::Button4Click}, {"Edit2KeyPress", &TForm1::Edit2KeyPress},
    {"Edit2Change", &TForm1::Edit2Change},   {"Edit1Change", &TForm1::Edit1Change},
};

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent) {
  setupUi(this);
  Loaded(this, kPublished);
}

void TForm1::FormCreate(TObject*) {
  ListBox1->setVisible(false);
  Memo1->setVisible(false);
  Memo2->setVisible(false);
  Memo3->setVisible(false);
}

void TForm1::ShowPanel(TMemo* panel) {
  Memo1->setVisible(Memo1 == panel);
  Memo2->setVisible(Memo2 == panel);
  Memo3->setVisible(Memo3 == panel);
}

void TForm1::Button1Click(TObject*) {
  ReloadLines();
  ShowWholeText();
  ShowPanel(Memo1);
}

void TForm1::Button2Click(TObject*) {
  ReloadLines();
  ShowSelectedLine();
  ShowPanel(Memo2);
}

void TForm1::Button3Click(TObject*) {
  ReloadLines();
  FindLongestWord();
  ShowPanel(Memo3);
}

void TForm1::Button4Click(TObject*) {
  ReloadLines();
  FindLongestSentence();
  ShowPanel(Memo3);
}

// Only digits and Backspace reach the line-number field by typing.
void TForm1::Edit2KeyPress(TObject*, char& Key) {
  if (Key != '\b' && (Key < '0' || Key > '9')) Key = 0;
}

void TForm1::Edit2Change(TObject*) {
  Form1->Memo2->Clear();
  Form1->Memo3->Clear();
}

void TForm1::Edit1Change(TObject*) {
  Form1->Memo1->Clear();
  Form1->Memo2->Clear();
  Form1->Memo3->Clear();
}

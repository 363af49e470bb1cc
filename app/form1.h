// The main window: two fields, four commands and the output panels in one place, as the layout
// resource form1.ui lays them out. The operations work on it through Form1; its handlers,
// ShowPanel and the constructor that binds the handlers are defined in handlers.cpp, a library
// above the operations.
#pragma once

#include "controls.h"
#include "ui_form1.h"

class TForm1 : public TForm, public Ui::TForm1 {
 public:
  explicit TForm1(QWidget* parent = nullptr);

  // Published handlers; the layout resource names them for its components' events.
  void Button1Click(TObject* Sender);
  void FormCreate(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void Edit2KeyPress(TObject* Sender, char& Key);
  void Edit2Change(TObject* Sender);
  void Edit1Change(TObject* Sender);

  // Makes panel visible and hides the other two.
  void ShowPanel(TMemo* panel);
};

// The one main window, which Application->CreateForm makes.
extern TForm1* Form1;

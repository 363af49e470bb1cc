#include "text_source.h"

#include "commands.h"
#include "form1.h"
#include "forms.h"

void ReloadLines() { Form1->ListBox1->Items()->LoadFromFile(Form1->Edit1->NativeText()); }

void ShowWholeText() {
  const TStringList& store = *Form1->ListBox1->Items();
  const int count = store.Count();
  TMemoStrings& panel = *Form1->Memo1->Lines();
  Form1->Memo1->Clear();
  panel.Update([&] {  // the panel takes all lines in one update
    for (int i = 0; i < count; ++i) panel.Add(store.Strings(i));
  });
}

std::optional<TSelectedLine> SelectLine() {
  const int K = Form1->ListBox1->Count();
  if (Form1->Edit2->Text().empty()) Form1->Edit2->SetText(kEmptyLineNumber);
  const int N = StrToInt(Form1->Edit2->Text());
  if (!IsLineOf(N, K)) {
    ShowMessage(LineCountMessage(K));
    Form1->Edit2->SetText("");
    Form1->Edit2->SetFocus();
    return std::nullopt;
  }
  return TSelectedLine{N, Form1->ListBox1->Items()->Strings(N - 1)};
}

void ShowSelectedLine() {
  const auto selected = SelectLine();
  if (!selected) return;
  Form1->Memo2->Clear();
  Form1->Memo2->Lines()->Add(selected->Line);
}

/*
 * Fills the list box from the file named in Edit1, then copies all its lines, or the one chosen in
 * Edit2, into memo panels.
 */
#include "text_source.h"

#include "commands.h"
#include "form1.h"
#include "forms.h"

void ReloadLines() { Form1->ListBox1->Items()->LoadFromFile(Form1->Edit1->NativeText()); }

void ShowWholeText() { ShowWholeText(*Form1->ListBox1->Items(), *Form1->Memo1); }

void ShowWholeText(const TStringList& store, TMemo& panel) {
  const int count = store.Count();
  TMemoStrings& lines = *panel.Lines();
  panel.Clear();
  lines.Update([&] {  // the panel takes all lines in one update
    for (int i = 0; i < count; ++i) lines.Add(store.Strings(i));
  });
}

std::optional<TSelectedLine> SelectLine() {
  if (Form1->Edit2->Text().empty()) Form1->Edit2->SetText(kEmptyLineNumber);
  const TLineChoice choice = ChooseLine(Form1->Edit2->Text(), Form1->ListBox1->Count());
  // A message means no line was chosen; the emptied field makes the next call start from
  // kEmptyLineNumber.
  if (!choice.message.empty()) {
    ShowMessage(choice.message);
    Form1->Edit2->SetText("");
    Form1->Edit2->SetFocus();
    return std::nullopt;
  }
  // N counts from 1, the list from 0: N = 1 reads string 0.
  return TSelectedLine{choice.N, Form1->ListBox1->Items()->Strings(choice.N - 1)};
}

void ShowSelectedLine() {
  const auto selected = SelectLine();
  // Returning before Clear() keeps the panel's old text when the choice is refused.
  if (!selected) return;
  Form1->Memo2->Clear();
  Form1->Memo2->Lines()->Add(selected->Line);
}

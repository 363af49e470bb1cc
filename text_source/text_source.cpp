#include "text_source.h"

#include "form1.h"
#include "forms.h"
#include "line_choice.h"

namespace {

// Empties the hidden panels that show lines from a text of the store, old or new; false when
// there are none. A hidden panel is shown again only by its own command, which empties it first,
// so what it holds is seen by no one, user or screen reader: its text need not be kept in memory.
bool EmptyHiddenPanels() {
  bool emptied = false;
  for (TMemo* panel : {Form1->Memo1, Form1->Memo2, Form1->Memo3}) {
    if (!panel->isHidden() || !panel->SharesLines()) continue;
    panel->Clear();
    emptied = true;
  }
  return emptied;
}

}  // namespace

void ReloadLines() {
  TStringList& store = *Form1->ListBox1->Items();
  const TFileName name = Form1->Edit1->NativeText();
  try {
    store.LoadFromFile(name);
  } catch (const EOutOfMemory&) {
    // The file did not fit beside the texts that panels still show. Those that only hidden
    // panels show are let go, and the file read once more.
    if (!EmptyHiddenPanels()) throw;
    store.LoadFromFile(name);
  }
}

void ShowWholeText() { ShowWholeText(*Form1->ListBox1->Items(), *Form1->Memo1); }

void ShowWholeText(const TStringList& store, TMemo& panel) {
  panel.Clear();
  panel.Lines()->AddStrings(store);
}

std::optional<TSelectedLine> SelectLine() {
  if (Form1->Edit2->Text().empty()) Form1->Edit2->SetText(kEmptyLineNumber);
  const TLineChoice choice = ChooseLine(Form1->Edit2->Text(), Form1->ListBox1->Count());
  if (!choice.message.empty()) {
    ShowMessage(choice.message);
    Form1->Edit2->SetText("");
    Form1->Edit2->SetFocus();
    return std::nullopt;
  }
  return TSelectedLine{choice.N, Form1->ListBox1->Items()->Strings(choice.N - 1)};
}

void ShowSelectedLine() {
  const auto selected = SelectLine();
  if (!selected) return;
  Form1->Memo2->Clear();
  Form1->Memo2->Lines()->Add(selected->Line);
}

// Loading the named file into the line store, listing it whole, choosing one line by number.
// Each operation works on the main window, Form1, through a function that takes only what it
// works on, which a program or a test calls without a window.
#pragma once

#include <optional>

#include "line_split.h"

class TMemo;
class TStringList;

// Reads the file named in the file-name field afresh into the line store, as
// TStringList::LoadFromFile reads it.
void ReloadLines();
// Puts every line of the store into the whole-text panel.
void ShowWholeText();
// Puts every line of store into panel, in place of what it held.
void ShowWholeText(const TStringList& store, TMemo& panel);

struct TSelectedLine {
  int N;             // the accepted line number, counted from 1
  TSharedLine Line;  // its text, valid until the next reload
};
// Reads and checks the line-number field by ChooseLine; an empty field shows the "1" it stands
// for. Nothing when the number is out of range: the user has been told the number of lines and
// the emptied field has the focus.
std::optional<TSelectedLine> SelectLine();
// Puts the chosen line into the line panel.
void ShowSelectedLine();

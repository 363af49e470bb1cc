// Loading the named file into the line store, listing it whole, choosing one line by number.
#pragma once

#include <optional>

#include "line_split.h"

// Reads the file named in the file-name field afresh into the line store.
void ReloadLines();
// Puts every line of the store into the whole-text panel.
void ShowWholeText();

struct TSelectedLine {
  int N;             // the accepted line number, counted from 1
  TSharedLine Line;  // its text, valid until the next reload
};
// Reads and checks the line-number field. Nothing when the number is out of range: the user has
// been told the number of lines and the emptied field has the focus.
std::optional<TSelectedLine> SelectLine();
// Puts the chosen line into the line panel.
void ShowSelectedLine();

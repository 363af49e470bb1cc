// The two reports on the chosen line, written into the report panel of the main window.
#pragma once

#include <cstdint>
#include <string_view>

#include "line_split.h"

class TMemo;
struct TReport;

void FindLongestWord();
void FindLongestSentence();

// Writes the report on line N, whose text is `line`, into panel, in place of what it held. The
// chosen entry is copied, asking first whether it fits; of a line of the store it is shown from
// the store's text, as the line itself would be.
void ShowReport(const TReport& report, std::int64_t N, std::string_view line, TMemo& panel);
void ShowReport(const TReport& report, std::int64_t N, const TSharedLine& line, TMemo& panel);

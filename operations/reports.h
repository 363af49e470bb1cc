// The two reports on the chosen line, written into the report panel of the main window.
#pragma once

#include <cstdint>
#include <string_view>

class TMemo;
struct TReport;

void FindLongestWord();
void FindLongestSentence();

// Writes the report on line N, whose text is `line`, into panel, in place of what it held.
void ShowReport(const TReport& report, std::int64_t N, std::string_view line, TMemo& panel);

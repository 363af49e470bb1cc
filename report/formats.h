// What the program writes for one line, in UTF-8 and ending in LF: the line or its report as the
// window's panels show them, or the report as one line of JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commands.h"

void AppendPanelLine(std::string& out, std::string_view line);
// The report's four lines on line N, whose text is `line`.
void AppendPanelReport(std::string& out, const TReport& report, std::int64_t N,
                       std::string_view line);
// {"line": N, "count": n, "number": k, "text": "...", "size": c}
void AppendJsonReport(std::string& out, const TReport& report, std::int64_t N,
                      std::string_view line);

// What the program writes for one line, in UTF-8 and ending in LF: the line or its report as the
// window's panels show them, or the report as one line of JSON. With an output, what is appended
// goes out to it as it is formatted, and out holds little more than a block: a long line or a
// long entry is held once, where it lies in the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output.h"
#include "report_lines.h"

void AppendPanelLine(std::string& out, std::string_view line, TOutput* output = nullptr);
// The report's four lines on line N, whose text is `line`.
void AppendPanelReport(std::string& out, const TReport& report, std::int64_t N,
                       std::string_view line, TOutput* output = nullptr);
// The JSON member "file": "..." of a file's name as given: its UTF-8 characters as they are, a
// byte that starts no well-formed character as U+FFFD, so that the JSON stays valid.
std::string JsonFileMember(std::string_view name);
// {"file": "...", "line": N, "count": n, "number": k, "text": "...", "size": c}, where `file` is
// what JsonFileMember gives.
void AppendJsonReport(std::string& out, std::string_view file, const TReport& report,
                      std::int64_t N, std::string_view line, TOutput* output = nullptr);

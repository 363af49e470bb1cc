// slovomer-report's commands, the window's four buttons: each one's name and what it writes for
// a line. The program dispatches on this table alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output.h"

// The window's four commands.
enum class TCommand { Text, Line, Word, Sentence };

// What a line's answer is written with beside the line: its file's JSON member, made once a
// file, when the answer is JSON.
struct TLineContext {
  bool json = false;
  std::string_view file;
};

struct TTool {
  std::string_view name;
  TCommand command;
  // Answers every line, as the window's whole text does; the others answer the chosen line, or
  // with --every-line each line.
  bool wholeText;
  // A report on a line, which --every-line and --json go with.
  bool report;
  // Appends what line N (counted from 1), whose text is `line`, gives; with an output, a long
  // answer goes out to it as it is formatted.
  void (*write)(std::string& out, const TLineContext& context, std::int64_t N,
                std::string_view line, TOutput* output);
};

const TTool& ToolOf(TCommand command);
// The command of that name; null for none.
const TTool* FindTool(std::string_view name);

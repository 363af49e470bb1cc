/*
 * Binds each command to the function that writes its answer, in one constant table searched by
 * command or by name, so the pointers and references handed out stay valid throughout.
 */
#include "tools.h"

#include <algorithm>

#include "formats.h"
#include "report_lines.h"

namespace {

void WriteLine(std::string& out, const TLineContext&, std::int64_t, std::string_view line,
               TOutput* output) {
  AppendPanelLine(out, line, output);
}

// The report is a template argument, so each instance is a plain function that fits the table's
// `write` pointer.
template <const TReport& report>
void WriteReport(std::string& out, const TLineContext& context, std::int64_t N,
                 std::string_view line, TOutput* output) {
  if (context.json)
    AppendJsonReport(out, context.file, report, N, line, output);
  else
    AppendPanelReport(out, report, N, line, output);
}

constexpr TTool kTools[] = {
    {"text", TCommand::Text, true, false, WriteLine},
    {"line", TCommand::Line, false, false, WriteLine},
    {"word", TCommand::Word, false, true, WriteReport<kLongestWord>},
    {"sentence", TCommand::Sentence, false, true, WriteReport<kLongestSentence>},
};

}  // namespace

const TTool& ToolOf(TCommand command) {
  // Dereferenced without an end check: every TCommand value must keep its row in kTools.
  return *std::ranges::find(kTools, command, &TTool::command);
}

const TTool* FindTool(std::string_view name) {
  const auto* tool = std::ranges::find(kTools, name, &TTool::name);
  return tool == std::end(kTools) ? nullptr : tool;
}

// slovomer-report: the answers of the window's commands, from the command line and with no window.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <vector>

#include "commands.h"
#include "cp1251.h"
#include "every_line.h"
#include "formats.h"
#include "options.h"
#include "os.h"
#include "output.h"
#include "string_list.h"
#include "sysutils.h"

namespace {

enum TExit {
  kDone = 0,
  kError = 1,
  kNoSuchLine = 2,  // the line number names no line of the file
  kUsage = 64,
  kBrokenPipe = 128 + SIGPIPE,  // what a shell shows for a program that a broken pipe ended
};

// Tells the user on the standard error, as the window's box would: Windows-1251 text in UTF-8.
void Complain(std::string_view utf8) { WriteError("slovomer-report: " + std::string(utf8) + "\n"); }

// The lines of the named file, read as the window reads it; from UTF-8, the text is turned into
// Windows-1251 before it is split, so that it gives the lines of its Windows-1251 twin.
class TText {
 public:
  explicit TText(const TOptions& options) {
    store_.LoadFromFile(options.file);
    if (options.from == TFrom::Utf8) {
      std::string_view text = store_.Index().Text();
      if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // the byte-order mark
      converted_ = cp1251::FromUtf8(text);
      store_ = TStringList();
      convertedLines_ = TLineIndex(converted_);
      lines_ = &convertedLines_;
    }
  }
  const TLineIndex& Lines() const { return lines_ ? *lines_ : store_.Index(); }

 private:
  TStringList store_;
  std::string converted_;
  TLineIndex convertedLines_;
  const TLineIndex* lines_ = nullptr;  // the converted lines, when there are
};

int Run(std::span<const std::string_view> args, TOutput& output) {
  const TOptions options = ParseOptions(args);
  if (options.help || options.version) {
    output.Write(options.help ? kHelp : "slovomer-report " SLOVOMER_VERSION "\n");
    output.Flush();
    return kDone;
  }

  const TText text(options);
  const TLineIndex& lines = text.Lines();
  const TReport& report = options.command == TCommand::Sentence ? kLongestSentence : kLongestWord;
  const auto append = options.command == TCommand::Line ? nullptr
                      : options.json                    ? AppendJsonReport
                                                        : AppendPanelReport;
  if (options.command == TCommand::Text) {
    WriteEveryLine(
        lines, ProcessorCount(),
        [](std::size_t, std::string_view line, std::string& out) { AppendPanelLine(out, line); },
        output);
  } else if (options.everyLine) {
    WriteEveryLine(
        lines, ProcessorCount(),
        [&](std::size_t i, std::string_view line, std::string& out) {
          append(out, report, static_cast<std::int64_t>(i) + 1, line);
        },
        output);
  } else {
    // As in the window, the number is read after the file: a file that cannot be opened is told
    // first. The field would hold the number's text in Windows-1251.
    const auto [N, message] =
        ChooseLine(cp1251::FromUtf8(options.lineNumber), static_cast<std::int64_t>(lines.Count()));
    if (!message.empty()) {
      Complain(cp1251::ToUtf8(ErrorBoxText(message)));
      return kNoSuchLine;
    }
    std::string out;
    const std::string_view line = lines.Line(static_cast<std::size_t>(N) - 1);
    if (append) {
      append(out, report, N, line);
    } else {
      AppendPanelLine(out, line);
    }
    output.Write(out);
  }
  output.Flush();
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  // The system's error texts in the user's language.
  std::setlocale(LC_ALL, "");
  // A reader that leaves makes the writes fail, and the program ends quietly.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  TOutput output(STDOUT_FILENO);
  try {
    return Run(args, output);
  } catch (const TUsageError& error) {
    Complain(error.what());
    WriteError(kUsageHint);
    return kUsage;
  } catch (const TBrokenPipe&) {
    return kBrokenPipe;
  } catch (...) {
    Complain(cp1251::ToUtf8(ErrorBoxText(CurrentError().Message())));
    return kError;
  }
}

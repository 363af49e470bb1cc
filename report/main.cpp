// slovomer-report: the answers of the window's commands, from the command line and with no window.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <vector>

#include "commands.h"
#include "cp1251.h"
#include "every_line.h"
#include "formats.h"
#include "input.h"
#include "memory.h"
#include "messages.h"
#include "options.h"
#include "os.h"
#include "output.h"
#include "stream.h"
#include "sysutils.h"

namespace {

enum TExit {
  kDone = 0,
  kError = 1,
  kNoSuchLine = 2,  // the line number names no line of the file
  kUsage = 64,
  kBrokenPipe = 128 + SIGPIPE,  // what a shell shows for a program that a broken pipe ended
};

// A message on the standard error: the program's name, the file's name when there are several,
// and the text, UTF-8, without the blanks at its end.
std::string Message(const std::string* file, std::string_view text) {
  while (text.ends_with(' ')) text.remove_suffix(1);
  std::string line = "slovomer-report: ";
  if (file) line.append(*file).append(": ");
  return line.append(text).append("\n");
}

// What one file gave: its messages and how it ended.
struct TFileResult {
  std::string messages;
  int status = kDone;
  bool inOrder = false;  // a large file or a stream, read by the writer when its turn comes
  std::size_t end = 0;   // where its output ends in that of its group
};

// Files are answered in groups of consecutive files, so that handing a group over costs little
// beside answering it; a short list still gives every processor files.
std::size_t GroupSize(std::size_t files, std::size_t threads) {
  return std::clamp<std::size_t>(files / (8 * threads), 1, 32);
}

// The program's run over its files.
class TRun {
 public:
  explicit TRun(const TOptions& options, TOutput& output)
      : options_(options), files_(options.files), output_(output) {
    // The names of a list are files' names, "-" among them.
    if (options.files0From) {
      files_ = ReadNames(*options.files0From);
      listed_ = true;
    } else if (files_.empty()) {
      files_.emplace_back(kStandardInput);
    }
  }

  int Run() {
    if (files_.size() == 1) {
      TFileResult result;
      AnswerInOrder(0, result);
      status_ = result.status;
    } else {
      const std::size_t threads = ProcessorCount();
      results_.resize(files_.size());
      group_ = GroupSize(files_.size(), threads);
      WriteInOrder((files_.size() + group_ - 1) / group_, threads,
                   [&](std::size_t g, std::string& out) { return AnswerGroup(g, out), true; },
                   [&](std::size_t g, std::string& out) { WriteGroup(g, out); });
    }
    output_.Flush();
    return status_;
  }

 private:
  // The files of group g: from the first to the one after the last.
  std::pair<std::size_t, std::size_t> Group(std::size_t g) const {
    return {g * group_, std::min(files_.size(), (g + 1) * group_)};
  }

  // On a worker: the small files of a group, answered one after the other into out. A large file
  // and a stream wait for their turn, when the writer reads them.
  void AnswerGroup(std::size_t g, std::string& out) {
    for (auto [k, end] = Group(g); k < end; ++k) {
      results_[k].inOrder = IsInput(k) || KindOf(files_[k]) != TKind::Small;
      if (!results_[k].inOrder) Answer(k, out, results_[k]);
      results_[k].end = out.size();
    }
  }

  // On the writer: each file's messages, header and output, in the list's order. The output of
  // files that need nothing before it goes out in one piece.
  void WriteGroup(std::size_t g, std::string_view out) {
    std::size_t from = 0, to = 0;
    for (auto [k, end] = Group(g); k < end; ++k) {
      TFileResult& result = results_[k];
      if (result.inOrder || !result.messages.empty() || Headed()) {
        output_.Write(out.substr(from, to - from));
        from = to;
      }
      if (result.inOrder) {
        AnswerInOrder(k, result);
      } else {
        WriteError(result.messages);
        if (result.status == kDone) Header(k);
      }
      to = result.end;
      Note(result.status);
      result = TFileResult();
    }
    output_.Write(out.substr(from, to - from));
  }

  const std::string* Shown(std::size_t k) const { return files_.size() > 1 ? &files_[k] : nullptr; }
  bool IsInput(std::size_t k) const { return !listed_ && files_[k] == kStandardInput; }

  // The worst of the files' ends: an error before a missing line before success.
  void Note(int status) {
    if (status == kError || (status == kNoSuchLine && status_ == kDone)) status_ = status;
  }

  // Among several files, the line that names the next one in the plain output, for a file that
  // gave its answer.
  bool Headed() const { return files_.size() > 1 && !options_.json; }
  void Header(std::size_t k) {
    if (!Headed()) return;
    output_.Write((headers_++ ? "\n==> " : "==> ") + files_[k] + " <==\n");
  }

  // The hint for a file that reads as UTF-8 while it is taken as Windows-1251, from the text's
  // start.
  void Check(std::size_t k, std::string_view head, bool goesOn, std::string& messages) const {
    if (options_.from == TFrom::Cp1251 && LooksLikeUtf8(head, goesOn))
      messages += Message(&files_[k], Tr("the file looks like UTF-8; --from=utf-8 reads it so"));
  }

  // What the command writes for line i, counted from 0, whose text is `line`: at the end of out,
  // or, with an output, to it as it is formatted.
  void Format(std::size_t k, std::size_t i, std::string_view line, std::string& out,
              TOutput* output = nullptr) const {
    const auto N = static_cast<std::int64_t>(i) + 1;
    const TReport& report =
        options_.command == TCommand::Sentence ? kLongestSentence : kLongestWord;
    if (options_.command == TCommand::Text || options_.command == TCommand::Line)
      AppendPanelLine(out, line, output);
    else if (!options_.json)
      AppendPanelReport(out, report, N, line, output);
    else
      AppendJsonReport(out, JsonFileMember(files_[k]), report, N, line, output);
  }
  // The same for every line of a file: the file's JSON member is made once.
  TFormat LineFormat(std::size_t k) const {
    if (options_.command == TCommand::Text || !options_.json)
      return [this, k](std::size_t i, std::string_view line, std::string& out, TOutput* output) {
        Format(k, i, line, out, output);
      };
    const TReport& report =
        options_.command == TCommand::Sentence ? kLongestSentence : kLongestWord;
    return [&report, file = JsonFileMember(files_[k])](std::size_t i, std::string_view line,
                                                       std::string& out, TOutput* output) {
      AppendJsonReport(out, file, report, static_cast<std::int64_t>(i) + 1, line, output);
    };
  }
  bool EveryLine() const { return options_.command == TCommand::Text || options_.everyLine; }

  // The line number's text as the field would hold it, in Windows-1251.
  std::string Field() const { return cp1251::FromUtf8(options_.lineNumber); }
  // The line's message, and its status, for a number that names none of the K lines. As in the
  // window, the number is read after the file: a file that cannot be opened is told first.
  void NoSuchLine(std::size_t k, std::size_t K, TFileResult& result) const {
    result.messages += Message(Shown(k), cp1251::ToUtf8(Choose(K).message));
    result.status = kNoSuchLine;
  }
  TLineChoice Choose(std::size_t K) const {
    return ChooseLine(Field(), static_cast<std::int64_t>(K));
  }

  // A small file, answered at once at the end of out.
  void Answer(std::size_t k, std::string& out, TFileResult& result) {
    const std::size_t start = out.size();
    try {
      TText text;
      text.Read(files_[k], IsInput(k), options_.from);
      const TLineIndex& lines = text.Lines();
      Check(k, lines.Text(), false, result.messages);
      if (EveryLine()) {
        const TFormat format = LineFormat(k);
        for (std::size_t i = 0; i < lines.Count(); ++i) format(i, lines.Line(i), out, nullptr);
        return;
      }
      const auto [N, message] = Choose(lines.Count());
      if (!message.empty()) return NoSuchLine(k, lines.Count(), result);
      const auto i = static_cast<std::size_t>(N) - 1;
      Format(k, i, lines.Line(i), out);
    } catch (...) {
      out.resize(start);
      Failed(k, result);
    }
  }

  // The chosen line of a stream, which is read no further than that line. A number that is none
  // is told once the file has been read through, as the window tells it.
  void AnswerLine(std::size_t k, TLineStream& stream, TFileResult& result) {
    std::int64_t N = 0;
    try {
      N = StrToInt(Field().empty() ? kEmptyLineNumber : Field());
    } catch (const EConvertError&) {
    }
    TBytes run;
    std::string_view line;
    std::size_t K = 0;
    if (!FindLine(stream, options_.from, N, run, line, K)) return NoSuchLine(k, K, result);
    Header(k);
    std::string out;
    Format(k, static_cast<std::size_t>(N) - 1, line, out, &output_);
    output_.Write(out);
  }

  // A large file or a stream, in its turn: read a run of lines at a time and written as it is
  // answered. A line's answer is written as it is formatted, so that a long line is held once.
  void AnswerInOrder(std::size_t k, TFileResult& result) {
    try {
      const TOpenFile file(files_[k], IsInput(k));
      // Read a run at a time, a file is never refused for its size: what it holds at once is
      // its longest line.
      // UTF-8 takes about twice the bytes of its twin: its runs read twice the block, and hold
      // as many lines.
      TLineStream stream(file.Fd(), options_.from, file.Size(),
                         options_.from == TFrom::Utf8 ? 2 * kStreamBlock : kStreamBlock);
      if (options_.from == TFrom::Cp1251) {
        const std::string_view head = stream.Head();
        Check(k, head, stream.HeadGoesOn(), result.messages);
      }
      WriteError(result.messages);
      result.messages.clear();
      if (EveryLine()) {
        Header(k);
        StreamEveryLine(stream, options_.from, ProcessorCount(), LineFormat(k), output_);
      } else {
        AnswerLine(k, stream, result);
      }
    } catch (const TBrokenPipe&) {
      throw;
    } catch (const EWriteError&) {
      throw;
    } catch (...) {
      Failed(k, result);
    }
    WriteError(result.messages);
  }

  void Failed(std::size_t k, TFileResult& result) const {
    result.messages += Message(Shown(k), cp1251::ToUtf8(ErrorBoxText(CurrentError().Message())));
    result.status = kError;
  }

  const TOptions& options_;
  std::vector<std::string> files_;
  TOutput& output_;
  bool listed_ = false;               // the files are those of --files0-from
  std::vector<TFileResult> results_;  // of the files in flight, among several
  std::size_t group_ = 1;             // files in a group
  std::size_t headers_ = 0;
  int status_ = kDone;
};

int Run(int argc, char** argv, TOutput& output) {
  const TOptions options = ParseOptions(argc, argv);
  if (options.help || options.version) {
    output.Write(options.help ? HelpText() : VersionText());
    output.Flush();
    return kDone;
  }
  return TRun(options, output).Run();
}

}  // namespace

int main(int argc, char** argv) {
  // The system's error texts and the program's messages in the user's language.
  std::setlocale(LC_ALL, "");
  BindMessages();
  // No toolkit paints here: the memory question keeps back what the program's own threads may
  // still map, their output in flight and a thread's malloc arena, in place of the window's
  // reserve.
  SetMemoryReserve(kMemoryReserve, std::size_t{64} << 20);
  // Each thread's malloc arena maps 64 MiB of the address space: under a limit on it, the arenas
  // take no more than a quarter of what is left, and the threads share them.
  if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    constexpr std::size_t kArena = std::size_t{64} << 20;
    KeepFewHeapArenas(
        static_cast<int>(std::clamp<std::size_t>(AvailableMemory() / (4 * kArena), 1, 8)));
  }
  // A reader that leaves makes the writes fail, and the program ends quietly.
  std::signal(SIGPIPE, SIG_IGN);
  TOutput output(STDOUT_FILENO);
  try {
    return Run(argc, argv, output);
  } catch (const TUsageError& error) {
    if (*error.what()) WriteError(Message(nullptr, error.what()));
    WriteError(UsageHint());
    return kUsage;
  } catch (const TBrokenPipe&) {
    return kBrokenPipe;
  } catch (...) {
    WriteError(Message(nullptr, cp1251::ToUtf8(ErrorBoxText(CurrentError().Message()))));
    return kError;
  }
}

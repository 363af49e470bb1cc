#include "answer.h"

#include <limits>

#include "cp1251.h"
#include "formats.h"
#include "input.h"
#include "line_choice.h"
#include "messages.h"
#include "os.h"
#include "stream.h"
#include "sysutils.h"

TFileAnswer::TFileAnswer(const TOptions& options, TOutput& output)
    : options_(options),
      tool_(ToolOf(options.command)),
      field_(cp1251::FromUtf8(options.lineNumber)),
      output_(output) {}

// Every line of a file is written with the file's JSON member, made once.
TFormat TFileAnswer::LineFormat(const std::string& name) const {
  const bool json = options_.json && tool_.report;
  return [write = tool_.write, json, file = json ? JsonFileMember(name) : std::string()](
             std::size_t i, std::string_view line, std::string& out, TOutput* output) {
    write(out, {json, file}, static_cast<std::int64_t>(i) + 1, line, output);
  };
}

void TFileAnswer::Check(const std::string& name, std::string_view head, bool goesOn,
                        std::string& messages) const {
  if (options_.from == TFrom::Cp1251 && LooksLikeUtf8(head, goesOn))
    messages +=
        Message(&name, Tr("the file looks like UTF-8; to read it as UTF-8, use --from=utf-8"));
}

void TFileAnswer::NoSuchLine(const TNamedFile& file, std::size_t K, TFileResult& result) const {
  result.messages +=
      Message(file.shown, cp1251::ToUtf8(ChooseLine(field_, static_cast<std::int64_t>(K)).message));
  result.status = kNoSuchLine;
}

void TFileAnswer::Failed(const TNamedFile& file, TFileResult& result) const {
  if (file.entry && file.name.empty()) {
    result.status = kError;
    result.messages += Message(nullptr, Format(Tr("%s:%s: invalid zero-length file name"),
                                               {*options_.files0From, std::to_string(file.entry)}));
    return;
  }
  try {
    throw;
  } catch (const EConvertError&) {
    result.status = kError;
    result.messages += Message(file.shown, ErrorBoxText(NotAnIntegerMessage(options_.lineNumber)));
  } catch (...) {
    ::Failed(file.shown, result);
  }
}

void TFileAnswer::Whole(const TNamedFile& file, const TFound& found, std::string& out,
                        TFileResult& result) const {
  const std::size_t start = out.size();
  try {
    TText text;
    text.Read(file.name, found, options_.from);
    const TLineIndex& lines = text.Lines();
    Check(file.name, lines.Text(), false, result.messages);
    const TFormat format = LineFormat(file.name);
    if (EveryLine()) {
      for (std::size_t i = 0; i < lines.Count(); ++i) format(i, lines.Line(i), out, nullptr);
      return;
    }
    const auto [N, message] = ChooseLine(field_, static_cast<std::int64_t>(lines.Count()));
    if (!message.empty()) return NoSuchLine(file, lines.Count(), result);
    const auto i = static_cast<std::size_t>(N) - 1;
    format(i, lines.Line(i), out, nullptr);
  } catch (...) {
    out.resize(start);
    Failed(file, result);
  }
}

void TFileAnswer::InTurn(const TNamedFile& file, TFileResult& result,
                         const std::function<void()>& header) const {
  try {
    // Read a run at a time, a file is never refused for its size: what it holds at once is
    // its longest line.
    const TOpenFile opened(file.name, file.input);
    // UTF-8 takes about twice the bytes of its twin: its runs read twice the block, and hold
    // as many lines.
    TLineStream stream(opened.Fd(), options_.from, opened.Size(),
                       options_.from == TFrom::Utf8 ? 2 * kStreamBlock : kStreamBlock);
    if (options_.from == TFrom::Cp1251) {
      const std::string_view head = stream.Head();
      Check(file.name, head, stream.HeadGoesOn(), result.messages);
    }
    WriteError(result.messages);
    result.messages.clear();
    const TFormat format = LineFormat(file.name);
    if (EveryLine()) {
      header();
      StreamEveryLine(stream, options_.from, ProcessorCount(), format, output_);
    } else {
      // The chosen line is read no further than that line. A number that is none is told once
      // the file has been read through, as the window tells it.
      std::int64_t N = 0;
      try {
        N = ChooseLine(field_, std::numeric_limits<std::int64_t>::max()).N;
      } catch (const EConvertError&) {
      }
      TBytes run;
      std::string_view line;
      std::size_t K = 0;
      if (!FindLine(stream, options_.from, N, run, line, K)) {
        NoSuchLine(file, K, result);
      } else {
        header();
        std::string out;
        format(static_cast<std::size_t>(N) - 1, line, out, &output_);
        output_.Write(out);
      }
    }
  } catch (const EWriteError&) {
    throw;
  } catch (...) {
    Failed(file, result);
  }
  WriteError(result.messages);
  result.messages.clear();
}

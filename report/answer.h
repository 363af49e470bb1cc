// How slovomer-report answers one file with its command: the chosen line, or every line, of a
// small file read whole or of a large file or a stream read a run at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "every_line.h"
#include "options.h"
#include "outcome.h"
#include "output.h"
#include "tools.h"

// A file as the list names it: its name, whether it is the standard input, and the name that
// its messages give, null when the program reads one file only.
struct TNamedFile {
  const std::string& name;
  bool input = false;
  const std::string* shown = nullptr;
  std::size_t entry = 0;  // its place in the list of --files0-from, from 1; 0 for an operand
};

struct TFound;

class TFileAnswer {
 public:
  TFileAnswer(const TOptions& options, TOutput& output);

  // A small file, read whole as it was found and answered at once at the end of out; what it
  // tells in result.
  void Whole(const TNamedFile& file, const TFound& found, std::string& out,
             TFileResult& result) const;
  // A large file or a stream, in its turn: its messages go out first, then `header` once it has
  // an answer, and the answer as it is made. A failure to write goes on up.
  void InTurn(const TNamedFile& file, TFileResult& result,
              const std::function<void()>& header) const;

 private:
  TFormat LineFormat(const std::string& name) const;
  bool EveryLine() const { return tool_.wholeText || options_.everyLine; }
  // The hint for a file that reads as UTF-8 while it is taken as Windows-1251.
  void Check(const std::string& name, std::string_view head, bool goesOn,
             std::string& messages) const;
  // The line's message, and its status, for a number that names none of the K lines. As in the
  // window, the number is read after the file: a file that cannot be opened is told first.
  void NoSuchLine(const TNamedFile& file, std::size_t K, TFileResult& result) const;
  // The error being handled, told for the file. An empty name of a list is told as the list's
  // entry, and a line number that is none echoes the text as it was given.
  void Failed(const TNamedFile& file, TFileResult& result) const;

  const TOptions& options_;
  const TTool& tool_;
  // The line number's text as the field would hold it, in Windows-1251.
  const std::string field_;
  TOutput& output_;
};

// How slovomer-report ends and what it tells on the standard error: the exit statuses, the
// messages of one file, and the worst end among the files, which the program ends with.
#pragma once

#include <string>
#include <string_view>

enum TExit {
  kDone = 0,
  kError = 1,
  kNoSuchLine = 2,  // the line number names no line of the file
  kUsage = 64,
};

// A message on the standard error: the program's name, the file's name when one is given, and
// the text, UTF-8, without the blanks at its end.
std::string Message(const std::string* file, std::string_view text);

// What one file gave: its messages and how it ended.
struct TFileResult {
  std::string messages;
  int status = kDone;
};

// The error being handled, told as the window's box tells it: the file's failure.
void Failed(const std::string* file, TFileResult& result);

// The worse of two ends: an error before a missing line before success.
int Worse(int status, int other);

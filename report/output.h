// The program's standard output: one buffered stream over the system's write. A reader that has
// left (a broken pipe) ends the program by SIGPIPE, as it ends every other program; where the
// signal is ignored, the write fails as any other.
#pragma once

#include <string>
#include <string_view>

#include "sysutils.h"

// The output cannot be written, for the reason that the message gives: the program's own message,
// in UTF-8.
class EWriteError : public Exception {
  using Exception::Exception;
};

class TOutput {
 public:
  explicit TOutput(int fd) : fd_(fd) {}

  // Writes once the buffer is full; a large text goes out at once, after what the buffer holds.
  void Write(std::string_view bytes);
  void Flush();

 private:
  void Send(std::string_view bytes);

  int fd_;
  std::string buffer_;
};

// Writes text to the standard error as it is, whatever the system says.
void WriteError(std::string_view text);

// The program's standard output: one buffered stream over the system's write, which tells a
// reader that has left (a broken pipe) apart from a failure to write.
#pragma once

#include <string>
#include <string_view>

#include "sysutils.h"

// The reader of the output has gone, as `head` does once it has its lines: the program ends
// without a word.
struct TBrokenPipe {};

// The output cannot be written, for the reason that the message gives.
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

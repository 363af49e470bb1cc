// The runtime library's error types and conversions that the program relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/cp1251.h"

// A file name in the operating system's own encoding (UTF-8 on Linux), as the user typed it.
using TFileName = std::string;

// The base of the program's errors. Its message is Windows-1251 text.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  const AnsiString& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  AnsiString message_;
};

class EFOpenError : public Exception {
  using Exception::Exception;
};
class EConvertError : public Exception {
  using Exception::Exception;
};
class EReadError : public Exception {
  using Exception::Exception;
};
class EOutOfResources : public Exception {
  using Exception::Exception;
};
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

AnsiString IntToStr(std::int64_t value);

// Decimal within the signed 32-bit range, or hexadecimal after "$", "x", "X", "0x" or "0X";
// blanks may precede an optional sign. Anything else raises EConvertError.
std::int32_t StrToInt(std::string_view text);

// The name made absolute against the current directory, with "." and ".." resolved.
TFileName ExpandFileName(const TFileName& name);

// The operating system's text for an error code, in the system's language, without the blanks,
// control characters and full stops at its end.
AnsiString SysErrorMessage(int code);

// Memory that the system can still give without swapping, in bytes; the largest size when it
// cannot be told. Asked before a large block is taken: with overcommitted memory the taking
// itself would succeed, and the program be killed once it used the block.
std::size_t AvailableMemory();

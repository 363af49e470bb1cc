// The runtime library's error types and number conversions that the program relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ansi_string.h"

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
// A form's layout and its published handlers do not agree.
class EComponentError : public Exception {
  using Exception::Exception;
};
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// The error that is being handled, as the program shows it: its own errors as they are, the
// standard library's want of memory as EOutOfMemory, its other errors by their text, which is
// ASCII. Only inside a catch block; an error of any other kind goes on.
Exception CurrentError();

// The message as the default error box shows it: with "." appended when its last character's code
// is above that of ".".
AnsiString ErrorBoxText(const AnsiString& message);

AnsiString IntToStr(std::int64_t value);

// The message of the EConvertError that StrToInt raises for `text`. Its own words are ASCII, so
// that it holds `text` in whatever encoding it comes.
AnsiString NotAnIntegerMessage(std::string_view text);

// Decimal within the signed 32-bit range, or hexadecimal after "$", "x", "X", "0x" or "0X";
// blanks may precede an optional sign. Anything else raises EConvertError.
std::int32_t StrToInt(std::string_view text);

#include "sysutils.h"

Exception CurrentError() {
  try {
    throw;
  } catch (const Exception& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return EOutOfMemory();
  } catch (const std::exception& error) {
    return Exception(error.what());
  }
}

AnsiString ErrorBoxText(const AnsiString& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

AnsiString IntToStr(std::int64_t value) { return std::to_string(value); }

AnsiString NotAnIntegerMessage(std::string_view text) {
  return "'" + AnsiString(text) + "' is not a valid integer value";
}

namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw EConvertError(NotAnIntegerMessage(text));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size && text[i] == ' ') ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  const bool hex = i < size && (text[i] == '$' || text[i] == 'x' || text[i] == 'X' ||
                                (text[i] == '0' && i + 1 < size && (text[i + 1] | 0x20) == 'x'));
  if (hex) i += text[i] == '0' ? 2 : 1;
  if (i == size) NotAnInteger(text);

  if (hex) {
    // Up to eight significant digits, read as a 32-bit two's-complement value.
    std::uint32_t value = 0;
    for (; i < size; ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0 || value > 0x0FFFFFFFu) NotAnInteger(text);
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
  }

  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t value = 0;
  for (; i < size; ++i) {
    if (text[i] < '0' || text[i] > '9') NotAnInteger(text);
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > limit) NotAnInteger(text);
  }
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                            : static_cast<std::int64_t>(value));
}

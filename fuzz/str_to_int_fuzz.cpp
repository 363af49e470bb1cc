// StrToInt against a reference written from its conversion rules alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mismatch.h"
#include "sysutils.h"

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// One or more decimal digits whose signed value lies in the 32-bit range.
std::optional<std::int32_t> Decimal(std::string_view digits, bool minus) {
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (!IsDecimalDigit(c)) return std::nullopt;
  const std::string_view significant = WithoutLeadingZeros(digits);
  if (significant.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : significant) value = value * 10 + (c - '0');
  if (minus) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// One or more hexadecimal digits, at most eight of them significant, taken as a 32-bit
// two's-complement value; a minus negates it modulo 2^32.
std::optional<std::int32_t> Hexadecimal(std::string_view digits, bool minus) {
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (!IsHexDigit(c)) return std::nullopt;
  const std::string_view significant = WithoutLeadingZeros(digits);
  if (significant.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : significant) {
    const int digit = IsDecimalDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  if (minus) value = ~value + 1;
  return static_cast<std::int32_t>(value);
}

// Blanks, an optional sign, then a decimal number or a hexadecimal one after its prefix, running
// to the end of the text.
std::optional<std::int32_t> ReferenceStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
  const std::string_view rest = text.substr(i);
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"})
    if (rest.starts_with(prefix)) return Hexadecimal(rest.substr(prefix.size()), minus);
  return Decimal(rest, minus);
}

std::string Shown(const std::optional<std::int32_t>& value) {
  return value ? std::to_string(*value) : "EConvertError";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> expected = ReferenceStrToInt(text);
  std::optional<std::int32_t> actual;
  try {
    actual = StrToInt(text);
  } catch (const EConvertError& error) {
    const std::string message = "'" + std::string(text) + "' is not a valid integer value";
    if (error.Message() != message) Mismatch(text, "error message", message, error.Message());
  }
  if (actual != expected) Mismatch(text, "StrToInt", Shown(expected), Shown(actual));
  return 0;
}

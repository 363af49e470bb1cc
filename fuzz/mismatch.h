// What a fuzz target does when the program and the reference disagree: it prints the input and
// both answers, then aborts, so that libFuzzer keeps the input as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The bytes in C notation, so that a finding can be pasted into a test.
inline std::string Escaped(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
      out += "\"\"";  // so that a following hex digit does not join the escape
    }
  }
  return out + "\"";
}

[[noreturn]] inline void Mismatch(std::string_view input, const std::string& what,
                                  const std::string& expected, const std::string& actual) {
  std::fprintf(
      stderr, "MISMATCH in %s\n  input:    %s (%zu bytes)\n  expected: %s\n  actual:   %s\n",
      what.c_str(), Escaped(input).c_str(), input.size(), expected.c_str(), actual.c_str());
  std::abort();
}

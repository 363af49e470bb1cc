// IsWordChar and the longest-word report against the word-table scan, step by step.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "line_analysis.h"
#include "mismatch.h"
#include "reference.h"
#include "report_check.h"
#include "scan_path_choice.h"

// The class is a function of one byte: check all 256 once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UseTheFuzzedScanPath();
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (IsWordChar(c) != reference::IsWordChar(c))
      Mismatch(std::string_view(&c, 1), "IsWordChar", reference::IsWordChar(c) ? "true" : "false",
               IsWordChar(c) ? "true" : "false");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  CheckReport(line, "LongestWord", reference::LongestWord(line), LongestWord(line));
  return 0;
}

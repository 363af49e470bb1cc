// The longest-sentence report against its definition: cut, count, trim, choose.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "line_analysis.h"
#include "reference.h"
#include "report_check.h"
#include "scan_path_choice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UseTheFuzzedScanPath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  CheckReport(line, "LongestSentence", reference::LongestSentence(line), LongestSentence(line));
  return 0;
}

// IsWordChar and the longest-word report against the word-table scan, step by step.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "line_analysis.h"
#include "mismatch.h"
#include "scan_path_choice.h"
#include "table_report.h"
#include "word_chars.h"

namespace {

// Skip the non-word characters at the start; then, while the line goes on, open the next entry,
// collect the word into it and skip the gap after it. The longest entry wins, the first of
// equals. The table grows with the line, as the program's count of words does past 1000.
TLongest ReferenceLongestWord(std::string_view S) {
  const std::size_t L = S.size();
  const auto at = [&](std::size_t i) { return S[i - 1]; };  // positions count from 1
  std::vector<w> table;
  std::size_t i = 1;
  while (i <= L && !ReferenceIsWordChar(at(i))) ++i;
  while (i <= L) {
    w& entry = table.emplace_back();
    while (i <= L && ReferenceIsWordChar(at(i))) {
      entry.Text += at(i);
      ++entry.Count;
      ++i;
    }
    while (i <= L && !ReferenceIsWordChar(at(i))) ++i;
  }
  return ReferenceReport(table);
}

}  // namespace

// The class is a function of one byte: check all 256 once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UseTheFuzzedScanPath();
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (IsWordChar(c) != ReferenceIsWordChar(c))
      Mismatch(std::string_view(&c, 1), "IsWordChar", ReferenceIsWordChar(c) ? "true" : "false",
               IsWordChar(c) ? "true" : "false");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const TLongest expected = ReferenceLongestWord(line);
  const TLongest actual = LongestWord(line);
  if (actual.n != expected.n || actual.k != expected.k ||
      actual.Entry.Count != expected.Entry.Count || actual.Entry.Text != expected.Entry.Text)
    Mismatch(line, "LongestWord", Shown(expected), Shown(actual));
  return 0;
}

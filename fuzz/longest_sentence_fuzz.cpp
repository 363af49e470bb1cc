// The longest-sentence report against its definition: cut, count, trim, choose.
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

TLongest ReferenceLongestSentence(std::string_view S) {
  const std::size_t L = S.size();
  const auto at = [&](std::size_t i) { return S[i - 1]; };  // positions count from 1

  // Cut: from the position on, up to and including the first full stop, or to the line's end.
  // The table grows with the line, as the program's count of sentences does past 1000.
  std::vector<w> table;
  std::size_t position = 1;
  while (position <= L) {
    w& entry = table.emplace_back();
    while (position <= L) {
      const char c = at(position++);
      entry.Text += c;
      if (c == '.') break;
    }
  }
  // Count the words of each sentence, before trimming: the word characters that begin a run.
  for (w& entry : table)
    for (std::size_t j = 0; j < entry.Text.size(); ++j)
      if (ReferenceIsWordChar(entry.Text[j]) && (j == 0 || !ReferenceIsWordChar(entry.Text[j - 1])))
        ++entry.Count;
  // Trim: blanks only, and only at the front.
  for (w& entry : table)
    while (!entry.Text.empty() && entry.Text[0] == ' ') entry.Text.erase(0, 1);
  // Choose: the most words, the first of equals.
  return ReferenceReport(table);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UseTheFuzzedScanPath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const TLongest expected = ReferenceLongestSentence(line);
  const TLongest actual = LongestSentence(line);
  if (actual.n != expected.n || actual.k != expected.k ||
      actual.Entry.Count != expected.Entry.Count || actual.Entry.Text != expected.Entry.Text)
    Mismatch(line, "LongestSentence", Shown(expected), Shown(actual));
  return 0;
}

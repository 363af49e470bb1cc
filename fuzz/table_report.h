// The last steps that the word and the sentence reports share, written plainly: choose the first
// entry with the greatest Count, and report it with the number of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "line_analysis.h"
#include "mismatch.h"

inline TLongest ReferenceReport(const std::vector<w>& table) {
  std::size_t k = 1;
  for (std::size_t j = 2; j <= table.size(); ++j)
    if (table[j - 1].Count > table[k - 1].Count) k = j;

  TLongest report;
  report.n = static_cast<std::int64_t>(table.size());
  report.k = static_cast<std::int64_t>(k);
  if (!table.empty()) report.Entry = table[k - 1];
  return report;
}

inline std::string Shown(const TLongest& r) {
  return "n=" + std::to_string(r.n) + " k=" + std::to_string(r.k) +
         " Count=" + std::to_string(r.Entry.Count) + " Text=" + Escaped(r.Entry.Text);
}

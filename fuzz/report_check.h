// What the two report targets share: the report shown in full, and its comparison.
#pragma once

#include <string>
#include <string_view>

#include "line_analysis.h"
#include "mismatch.h"

inline std::string Shown(const TLongest& r) {
  return "n=" + std::to_string(r.n) + " k=" + std::to_string(r.k) +
         " Count=" + std::to_string(r.Entry.Count) + " Text=" + Escaped(r.Entry.Text);
}

inline void CheckReport(std::string_view line, const char* report, const TLongest& expected,
                        const TLongest& actual) {
  if (actual.n != expected.n || actual.k != expected.k ||
      actual.Entry.Count != expected.Entry.Count || actual.Entry.Text != expected.Entry.Text)
    Mismatch(line, report, Shown(expected), Shown(actual));
}

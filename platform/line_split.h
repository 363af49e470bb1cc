// The line split of a text: CR, LF and CR LF end a line, a NUL ends the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

// Where the lines of a text lie. Only the start of each line is kept; its end follows from the
// start of the next one, since no line holds a CR or LF.
class TLineIndex {
 public:
  TLineIndex() = default;

  // Splits text[0, size). A text of more than max_lines lines raises EOutOfResources.
  TLineIndex(const char* text, std::size_t size,
             std::size_t max_lines = std::numeric_limits<std::int32_t>::max());

  std::size_t Count() const { return starts_.size(); }
  std::string_view Line(const char* text, std::size_t index) const;

 private:
  std::vector<std::size_t> starts_;
  std::size_t end_ = 0;  // where the text ends: its size, or its first NUL
};

// The line split of a text: CR, LF and CR LF end a line, a NUL ends the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

// Where the lines of a text lie: the place of each line break. A line starts after the break of
// the line before it (after both characters of a CR LF) and ends at its own break, or at the end
// of the text.
//
// The text may arrive piece by piece: Scan each new part as it comes, then Finish. A piece is
// looked at while it is still fresh in the cache, and a CR LF split between two pieces is still
// one break.
class TLineIndex {
 public:
  static constexpr std::size_t kMaxLines = std::numeric_limits<std::int32_t>::max();

  TLineIndex() = default;
  // The whole text at once.
  TLineIndex(const char* text, std::size_t size, std::size_t maxLines = kMaxLines);

  // Forgets the lines, keeping the room they took, to index a new text.
  void Restart(std::size_t maxLines = kMaxLines);
  // Indexes text up to `available` bytes from its start. False once a NUL has ended the text.
  // More lines than maxLines raise EOutOfResources.
  bool Scan(const char* text, std::size_t available);
  // The text ends after `size` bytes, or at its NUL.
  void Finish(const char* text, std::size_t size);

  std::size_t Count() const { return count_; }
  std::string_view Line(const char* text, std::size_t index) const;

 private:
  void Reserve(std::size_t more) {
    if (breaks_.size() - used_ < more) Grow(more);
  }
  void Grow(std::size_t more);
  void Add(std::size_t pos);
  std::size_t After(const char* text, std::size_t brk) const;

  std::vector<std::size_t> breaks_;  // room to spare beyond used_
  std::size_t used_ = 0;             // breaks found
  std::size_t count_ = 0;            // lines, once finished
  std::size_t scanned_ = 0;          // bytes looked at so far
  std::size_t end_ = 0;              // where the text ends
  bool ended_ = false;               // a NUL has been met
  std::size_t maxLines_ = kMaxLines;
};

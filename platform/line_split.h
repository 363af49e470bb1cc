// The line split of a text: CR, LF and CR LF end a line, a NUL ends the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// One stretch of a text, looked at piece by piece as its bytes arrive: how many line breaks it
// holds, and whether a NUL ends the text in it. A long text is looked at in several stretches
// at once, each on a thread of its own, and TLineIndex joins what they found.
//
// A stretch looks at its own bytes only. It takes an LF at its very start for a break; when the
// stretch before ends with a CR, TLineIndex knows the two for one.
class TStretch {
 public:
  TStretch(std::size_t start, std::size_t size) : start_(start), size_(size), seen_(start) {}

  // Looks at the stretch's bytes that have arrived: `arrived` of them, from its start. False
  // once a NUL has ended the text.
  bool Scan(const char* text, std::size_t arrived);
  // No more than `arrived` bytes will come: the stretch ends there, or at its NUL.
  void Finish(const char* text, std::size_t arrived);

  std::size_t Start() const { return start_; }
  std::size_t Size() const { return size_; }
  // Once finished: where the text ends if it ends in this stretch, else the stretch's own end.
  std::size_t End() const { return seen_; }
  // Once finished: the text goes on into the next stretch.
  bool Whole() const { return !nul_ && seen_ == start_ + size_; }
  std::size_t Breaks() const { return breaks_; }

 private:
  std::size_t start_, size_;
  std::size_t seen_;  // the first byte not looked at yet, or the NUL
  std::size_t breaks_ = 0;
  bool nul_ = false;
};

// Where the lines of a text lie: the place of each line break. A line starts after the break of
// the line before it (after both characters of a CR LF) and ends at its own break, or at the end
// of the text.
class TLineIndex {
 public:
  static constexpr std::size_t kMaxLines = std::numeric_limits<std::int32_t>::max();

  TLineIndex() = default;
  // The whole text at once.
  TLineIndex(const char* text, std::size_t size, std::size_t maxLines = kMaxLines);

  // After each stretch of the text, in order from its start, has been finished: the text ends
  // in the first stretch that
  // came short or met a NUL. Counts the lines and makes room for their breaks, raising
  // EOutOfResources for more lines than maxLines and std::bad_alloc when the room does not fit
  // in memory. The room of an earlier text is used again when it is enough. Returns how many of
  // the stretches lie in the text.
  std::size_t Plan(const char* text, std::span<const TStretch> stretches,
                   std::size_t maxLines = kMaxLines);
  // Writes the places of the breaks of the k-th stretch that lies in the text. Each stretch
  // writes its own part of the room, so that all of them may be written at the same time.
  void Fill(const char* text, std::size_t k);

  std::size_t Count() const { return count_; }
  std::string_view Line(const char* text, std::size_t index) const;

 private:
  struct TPart {
    std::size_t start, end;  // the bytes of the stretch that lie in the text
    std::size_t first;       // the number of its first break
    std::size_t breaks;
  };
  std::size_t After(const char* text, std::size_t brk) const;

  std::unique_ptr<std::size_t[]> breaks_;
  std::size_t room_ = 0;   // breaks that breaks_ can hold
  std::size_t used_ = 0;   // breaks in the text
  std::size_t count_ = 0;  // lines
  std::size_t end_ = 0;    // where the text ends
  std::vector<TPart> parts_;
};

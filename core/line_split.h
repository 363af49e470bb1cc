// The line split of a text: CR, LF and CR LF end a line, a NUL ends the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// One chunk of a text, scanned as its bytes arrive: how many line breaks it holds, and whether a
// NUL ends the text in it. A long text is scanned in several chunks at once, each on a thread of
// its own, and TLineIndex joins what they found.
//
// A chunk reads its own bytes only. It takes an LF at its very start for a break; when the
// chunk before ends with a CR, TLineIndex counts the two as one.
class TChunk {
 public:
  // The chunk of `size` bytes from `start` of the text.
  TChunk(const char* text, std::size_t start, std::size_t size)
      : text_(text), start_(start), size_(size), seen_(start) {}

  // Scans the chunk's bytes that have arrived: `arrived` of them, from its start. False once a
  // NUL has ended the text.
  bool Scan(std::size_t arrived);
  // No more than `arrived` bytes will come: the chunk ends there, or at its NUL.
  void Finish(std::size_t arrived);

  const char* Text() const { return text_; }
  std::size_t Start() const { return start_; }
  std::size_t Size() const { return size_; }
  // Once finished: where the text ends if it ends in this chunk, else the chunk's own end.
  std::size_t End() const { return seen_; }
  // Once finished: the text goes on into the next chunk.
  bool Complete() const { return !nul_ && seen_ == start_ + size_; }
  std::size_t Breaks() const { return breaks_; }

 private:
  const char* text_;
  std::size_t start_, size_;
  std::size_t seen_;  // the first byte not scanned yet, or the NUL
  std::size_t breaks_ = 0;
  bool nul_ = false;
};

// The lines of a text: where each line break lies. A line starts after the break of the line
// before it (after both characters of a CR LF) and ends at its own break, or at the end of the
// text. The index refers to the text it was made for, which must outlive it.
class TLineIndex {
 public:
  static constexpr std::size_t kMaxLines = std::numeric_limits<std::int32_t>::max();
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  TLineIndex() = default;
  // A text indexed at once, as one chunk.
  explicit TLineIndex(std::string_view text, std::size_t maxLines = kMaxLines);

  // A text scanned in chunks is indexed in three steps: Join, Reserve, Write.
  //
  // Join: once every chunk of one text, in order from its start, has been finished. The text
  // ends in the first chunk that came short or met a NUL. Counts the lines, raising
  // EOutOfResources for more lines than maxLines, and returns how many of the chunks lie in the
  // text. When the memory held for an earlier text is too small for the breaks, it is given back.
  std::size_t Join(std::span<const TChunk> chunks, std::size_t maxLines = kMaxLines);
  // The bytes that Reserve must take for the breaks: 0 when the memory of an earlier text is
  // enough.
  std::size_t Shortfall() const;
  // Takes that memory; std::bad_alloc when it is more than memoryLimit bytes.
  void Reserve(std::size_t memoryLimit = kNoLimit);
  // Writes the places of the breaks of the k-th chunk that lies in the text. Each chunk writes
  // its own range of the index, so all of them may be written at the same time.
  void Write(std::size_t k);

  std::size_t Count() const { return count_; }
  std::string_view Line(std::size_t index) const;
  // The bytes of its lines with one character after each, as a view that ends every line with
  // one line break shows them.
  std::size_t ShownSize() const;
  // The text that the lines were split from, up to where it ends.
  std::string_view Text() const { return {text_, end_}; }

 private:
  struct TSegment {
    std::size_t start, end;  // the bytes of the chunk that lie in the text
    std::size_t first;       // the number of its first break
    std::size_t breaks;
    std::size_t crLf = 0;  // of those, the breaks of two bytes, once written
  };
  std::size_t After(std::size_t brk) const;

  const char* text_ = nullptr;
  std::unique_ptr<std::size_t[]> breaks_;
  std::size_t capacity_ = 0;  // breaks that breaks_ can hold
  std::size_t used_ = 0;      // breaks in the text
  std::size_t count_ = 0;     // lines
  std::size_t end_ = 0;       // where the text ends
  std::vector<TSegment> segments_;
};

// A line of a shared line index as its holder hands it out: it reads as the line's bytes, and it
// names the holder and the line's number, so that a view can show the line from the index itself
// instead of copying it. Valid while the holder lives and its bytes do: until its next load.
class TSharedLine : public std::string_view {
 public:
  TSharedLine(const std::shared_ptr<const TLineIndex>& holder, std::size_t number)
      : std::string_view(holder->Line(number)), holder_(&holder), number_(number) {}

  std::size_t Number() const { return number_; }
  // The index that holds the line, as its holder shares it; null when the holder has gone on to
  // a text in which this is not its line Number().
  const std::shared_ptr<const TLineIndex>* Index() const {
    const std::shared_ptr<const TLineIndex>& index = *holder_;
    if (!index || number_ >= index->Count()) return nullptr;
    const std::string_view now = index->Line(number_);
    return now.data() == data() && now.size() == size() ? &index : nullptr;
  }

 private:
  const std::shared_ptr<const TLineIndex>* holder_;
  std::size_t number_;
};

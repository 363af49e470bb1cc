// The line store: the lines of a file, held in one block of bytes with their places beside it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "line_split.h"
#include "memory.h"
#include "os.h"
#include "sysutils.h"

// Raises the error that the store raises for a file that it cannot open, for the system's error
// code: EFOpenError with the file's full name and the system's text.
[[noreturn]] void OpenFailed(const TFileName& name, int error);

class TStringList {
 public:
  TStringList();
  // Takes the lines and the handlers of another store, which is left empty.
  TStringList(TStringList&& other) noexcept;
  TStringList& operator=(TStringList&& other) noexcept;

  int Count() const { return static_cast<int>(text_->index.Count()); }
  // A line as its bytes, which names this store and the line's number: a view can show it from
  // the store's text without copying it, and hold that text. It stays as it is for as long as a
  // view holds it; the next reload keeps it when the file is unchanged, or else reads into a
  // block of its own instead of over it: the block of a text that the last view let go, kept as
  // the spare memory while it is large, when the file fits it.
  TSharedLine Strings(int index) const { return {lines_, static_cast<std::size_t>(index)}; }
  // The lines, with the text that they were read from, until the next load.
  const TLineIndex& Index() const { return text_->index; }

  // Reads the named file whole and replaces the lines with its lines. EFOpenError when the file
  // cannot be opened and EOutOfMemory when it cannot fit leave the lines as they were; a read
  // that fails on the way (EReadError, or EOutOfResources past 2^31 - 1 lines) may leave none.
  void LoadFromFile(const TFileName& name);

  // Run just before and just after the lines are replaced, so that a view redraws once.
  std::function<void()> OnChanging;
  std::function<void()> OnChanged;

 private:
  struct TUnmap {
    std::size_t size;
    void operator()(char* block) const;
  };
  using TBlock = std::unique_ptr<char, TUnmap>;
  static TBlock Allocate(std::size_t size);
  static void Read(int fd, char* text, std::size_t size, TLineIndex& index);
  static TBlock ReadToEnd(int fd, std::size_t& size);
  struct TText : TSpareMemory {
    explicit TText(TBlock text, TLineIndex lines = {})
        : block(std::move(text)), index(std::move(lines)) {}
    // Whether a file of `size` bytes is read into this block: it fits, and fills at least half.
    bool Fits(std::size_t size) const;
    TBlock block;
    TLineIndex index;
  };
  // Whether the file's first `size` bytes are the store's text, whole: the file is read again
  // and compared with it. EReadError when the reading fails, EOutOfMemory when the few buffers
  // that it reads into cannot be had.
  bool Holds(int fd, std::size_t size) const;
  void Replace(const std::function<void()>& change);
  // A text read whole, with its lines, in place of the store's.
  void Take(std::unique_ptr<TText> text);
  // The spare text, when a file of `size` bytes fits its block; else null, and the spare is
  // given back.
  static std::unique_ptr<TText> SpareFor(std::size_t size);

  TText* text_;                              // owned through lines_
  std::shared_ptr<const TLineIndex> lines_;  // the index of *text_, shared with views
};

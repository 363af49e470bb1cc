// The line store: the lines of a file, held in one block of bytes with their places beside it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "line_split.h"
#include "os.h"
#include "sysutils.h"

// Raises the error that the store raises for a file that it cannot open, for the system's error
// code: EFOpenError with the file's full name and the system's text.
[[noreturn]] void OpenFailed(const TFileName& name, int error);

class TStringList {
 public:
  TStringList();
  ~TStringList();
  // Takes the lines and the handlers of another store, which is left empty.
  TStringList(TStringList&& other) noexcept;
  TStringList& operator=(TStringList&& other) noexcept;

  int Count() const { return static_cast<int>(text_->index.Count()); }
  std::string_view Strings(int index) const { return text_->index.Line(index); }
  // The lines, with the text that they were read from, until the next load.
  const TLineIndex& Index() const { return text_->index; }

  // The lines, for a view that shows them without copying them: Line(i) is Strings(i). They stay
  // as they are for as long as a view holds them; the next reload then reads into a block of its
  // own instead of over them.
  const std::shared_ptr<const TLineIndex>& Shared() const { return lines_; }
  // The store whose present text holds these bytes, if any: a view can tell a line of a store
  // from a text of its own. The stores are those of the window's thread.
  static const TStringList* Holding(std::string_view bytes);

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
  struct TText {
    TBlock block{nullptr, TUnmap{0}};
    TLineIndex index;
  };
  void Replace(const std::function<void()>& change);
  // A text read whole, with its lines, in place of the store's.
  void Take(TBlock block, TLineIndex index);

  TText* text_;                              // owned through lines_
  std::shared_ptr<const TLineIndex> lines_;  // the index of *text_, shared with views
};

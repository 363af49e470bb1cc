// The line store: the lines of a file, held in one block of bytes with their places beside it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "line_split.h"
#include "os.h"
#include "sysutils.h"

class TStringList {
 public:
  int Count() const { return static_cast<int>(index_.Count()); }
  std::string_view Strings(int index) const { return index_.Line(index); }
  // The lines, with the text that they were read from.
  const TLineIndex& Index() const { return index_; }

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
  void Replace(const std::function<void()>& change);
  // A text read whole, with its lines, in place of the store's.
  void Take(TBlock text, TLineIndex index);

  TBlock text_{nullptr, TUnmap{0}};
  TLineIndex index_;
};

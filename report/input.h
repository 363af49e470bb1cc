// The texts that the program reads, and their lines. A large regular file is read as the window
// reads it, into the line store, in chunks at once; a small one, the standard input, a pipe or a
// FIFO into memory of the text's own, to its end, so that a pipe is not taken for an empty file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "line_split.h"
#include "options.h"
#include "string_list.h"

// Regular files past this size go through the line store.
inline constexpr std::size_t kLargeFile = std::size_t{16} << 20;

// How the named file is read: a small regular file at once, on any thread; a larger one into
// the line store; a pipe, a FIFO or a device to its end, each in its turn. A name that names no
// file, or names a folder, counts as small: it fails as soon as it is read.
enum class TKind { Small, Large, Stream };
TKind KindOf(const std::string& name);

// The names in the file `list`, the standard input for kStandardInput, each ended by a NUL, as
// `find -print0` writes them; the last may lack its NUL. A list that cannot be read raises the
// window's error.
std::vector<std::string> ReadNames(const std::string& list);

// The lines of one file, read as Windows-1251 or, from UTF-8, turned into it before they are
// split, so that they are the lines of the file's Windows-1251 twin. A file that cannot be read
// raises the window's error.
class TText {
 public:
  // Reads the named file into memory of its own, or the standard input when `input`.
  void Read(const std::string& name, bool input, TFrom from);
  // Reads the named file into the store, as the window reads it.
  void Load(TStringList& store, const std::string& name, TFrom from);

  const TLineIndex& Lines() const { return *lines_; }

 private:
  // From UTF-8, replaces `read` with its Windows-1251 twin.
  void Take(const TLineIndex& read, TFrom from);

  std::string bytes_;  // what was read, or its twin
  std::string twin_;
  TLineIndex ownLines_;
  const TLineIndex* lines_ = &ownLines_;
};

// Whether a text read as Windows-1251 is, in its first 64 KiB, well-formed UTF-8 with Cyrillic
// letters: then it was most likely meant to be read with --from=utf-8.
bool LooksLikeUtf8(std::string_view text);

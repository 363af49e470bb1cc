// The texts that the program reads, and their lines. A small regular file is read whole into
// memory of its own; a large one, the standard input, a pipe or a FIFO a run of lines at a time
// (stream.h), to its end, so that a pipe is not taken for an empty file.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "line_split.h"
#include "options.h"

// Regular files past this size are read a run at a time, in their turn.
inline constexpr std::size_t kLargeFile = std::size_t{16} << 20;

// How the named file is read: a small regular file at once, on any thread; a larger one, a pipe,
// a FIFO or a device a run at a time, each in its turn. A name that names no
// file, or names a folder, counts as small: it fails as soon as it is read.
enum class TKind { Small, Large, Stream };

// A name as one lookup found it: how it is read and, for a regular file, its size; a name
// that could not be looked up counts as a small file.
struct TFound {
  TKind kind = TKind::Small;
  std::size_t size = 0;
  bool folder = false;  // the name is a folder's
  int at = AT_FDCWD;    // what `base` is looked up from: a folder, or the working folder
  const char* base = nullptr;
};

// Looks names up, each once, from the folders that hold them. A run of names in one folder
// opens the folder once, so that each name's path is walked through its last part only; it is
// held until a name in another comes. Names are looked up by the whole path otherwise.
class TFolders {
 public:
  TFolders() = default;
  ~TFolders();
  TFolders(const TFolders&) = delete;
  TFolders& operator=(const TFolders&) = delete;

  // Looks name up; `next`, the name that comes after it, tells whether its folder is worth
  // opening. What is found holds on to name.
  TFound Find(const std::string& name, std::string_view next);

 private:
  std::string path_;  // of the folder held
  int fd_ = -1;
};

// A file opened as the window opens it, a failure told in the window's words; but a FIFO waits
// for its writer, as a reader of it should. The standard input is open already, and stays open.
class TOpenFile {
 public:
  TOpenFile(const std::string& name, bool input);
  // The name as `found` found it, opened from its folder; its size is the size found then. A
  // folder fails as the window tells it.
  TOpenFile(const std::string& name, const TFound& found);
  ~TOpenFile();
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;

  int Fd() const { return fd_; }
  // A regular file's size, which is read and no more; 0, to be read to its end, for any other
  // file and for a regular one that tells the size 0, as the system's own files do.
  std::size_t Size() const { return size_; }

 private:
  int fd_ = 0;  // the standard input's
  std::size_t size_ = 0;
};

// The names in the file `list`, the standard input for kStandardInput, each ended by a NUL, as
// `find -print0` writes them; the last may lack its NUL. They are read as they are taken, a
// block at a time, so that a long list is never held whole. A list that cannot be read raises
// the window's error.
class TNameList {
 public:
  explicit TNameList(const std::string& list);
  // The next name; false once the list has ended.
  bool Next(std::string& name);

 private:
  TOpenFile file_;
  std::string buffer_;
  std::size_t pos_ = 0;       // where the names not yet taken start in buffer_
  std::size_t searched_ = 0;  // the bytes from pos_ known to hold no NUL
  bool ended_ = false;
};

// The lines of one file, read as Windows-1251 or, from UTF-8, turned into it before they are
// split, so that they are the lines of the file's Windows-1251 twin. A file that cannot be read
// raises the window's error.
class TText {
 public:
  // Reads the named small file, as it was found, into memory of its own.
  void Read(const std::string& name, const TFound& found, TFrom from);

  const TLineIndex& Lines() const { return lines_; }

 private:
  std::string bytes_;  // what was read, or its twin
  TLineIndex lines_;
};

// Whether a text read as Windows-1251 is, in its first 64 KiB, well-formed UTF-8 with Cyrillic
// letters: then it was most likely meant to be read with --from=utf-8. When the text `goesOn`
// past what is given, or is longer than 64 KiB, a character may be cut at the end.
bool LooksLikeUtf8(std::string_view text, bool goesOn = false);

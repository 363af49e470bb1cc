// A text read a block at a time, as runs of whole lines: what the program holds grows with the
// longest line, not with the file.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "line_split.h"
#include "options.h"

// The bytes that a run reads beyond the line it carries over from the run before.
inline constexpr std::size_t kStreamBlock = std::size_t{128} << 10;

// Bytes of memory that grow in place: a long line's buffer is enlarged by the system without a
// second copy beside it.
class TBytes {
 public:
  char* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }
  std::string_view View() const { return {data_.get(), size_}; }
  // Room for `capacity` bytes, asking the memory question first for a large one.
  void Reserve(std::size_t capacity);
  void Resize(std::size_t size) { size_ = size; }
  void Assign(std::string_view bytes);
  // Gives its memory back when it holds more than `most` bytes.
  void Trim(std::size_t most);
  void Swap(TBytes& other) noexcept;

 private:
  struct TFree {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, TFree> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The file's text as runs of whole lines, read from fd in order: each run ends after a line break
// (a CR LF is never cut in two) or where the text ends, at the file's end or at a NUL, as the line
// split has it. From UTF-8 the runs are still UTF-8, without the byte-order mark: the bytes of a
// break are never part of a character, so each run turns into its own part of the Windows-1251
// twin (TakeRun).
//
// What is read lies in one buffer, which a run is copied out of: the stream reads again only
// once what it holds makes no run, so that the buffer holds a block and the line that crosses it,
// or a line longer than that, and never more; a run that long takes the buffer's memory itself.
// A pipe's runs are given as its lines arrive: what one read brings ends a run.
class TLineStream {
 public:
  // `size` is a regular file's size, which is read and no more; 0 reads to the end.
  TLineStream(int fd, TFrom from, std::size_t size, std::size_t block = kStreamBlock,
              std::size_t maxLines = kStreamBlock / 64);

  // The start of the text, read ahead: what tells that a file looks like UTF-8. A regular file's
  // first 64 KiB and one byte; of a pipe, what has come by the first read and at once after it,
  // up to as much, so that a slow pipe is not waited for.
  std::string_view Head();
  // Whether Head holds the text's start only, so that a character may be cut at its end.
  bool HeadGoesOn() const { return !ended_ || held_ > kHead; }

  // The next run in `run`, with the number of its first line and how many it holds; false once
  // the text has ended. A run holds at most `maxLines` lines, the block's bytes, or one line
  // longer than that. More than 2^31 - 1 lines in all raise the line store's error.
  bool Next(TBytes& run, std::size_t& first, std::size_t& count);

  // The most bytes that the stream's buffer has held at once.
  std::size_t MostHeld() const { return mostHeld_; }
  // The next read may wait for its bytes: the text comes from a pipe, a FIFO or a device.
  bool MayWait() const { return size_ == 0 && !ended_; }

 private:
  static constexpr std::size_t kHead = (64 << 10) + 1;

  std::string_view Held() const { return {buffer_.Data() + pos_, held_}; }
  // Where the next run ends in what is held; kEnd when what is held makes no run yet.
  std::size_t Cut(std::size_t& count);
  // Reads up to `want` more bytes after what is held, in one read; false when none came.
  bool Read(std::size_t want);

  int fd_;
  TFrom from_;
  std::size_t size_;  // as told, 0 for a stream
  std::size_t left_;  // the bytes that may still be read
  std::size_t block_, maxLines_;
  std::size_t window_;  // the bytes that a run of short lines is looked for in
  TBytes buffer_;
  std::size_t pos_ = 0, held_ = 0;  // read, and not yet in a run: held_ bytes from pos_
  std::size_t searched_ = 0;        // the bytes held from pos_ known to hold no line break
  std::size_t mostHeld_ = 0;
  bool ended_ = false;
  bool started_ = false;  // the first run has been given
  std::size_t lines_ = 0;
};

// The run's text as the commands read it: from UTF-8 turned, in place, into Windows-1251.
std::string_view TakeRun(TBytes& run, TFrom from);

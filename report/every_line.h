// Work shared among the processors and written in order: the lines of a text, or the files of a
// list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "line_split.h"
#include "options.h"
#include "output.h"
#include "stream.h"

// Appends to out what line number `index` (counted from 0), whose text is `line`, gives; with an
// output, a long line's answer goes out to it as it is formatted.
using TFormat = std::function<void(std::size_t index, std::string_view line, std::string& out,
                                   TOutput* output)>;

// Takes piece number k of the output, in out.
using TPiece = std::function<void(std::size_t k, std::string& out)>;
// Makes piece number k in out; false when there is no piece k, and so none after it.
using TMake = std::function<bool(std::size_t k, std::string& out)>;
// What piece k needs before it is made, taken one piece at a time and in order: false when there
// is no piece k.
using TTake = std::function<bool(std::size_t k)>;

// Hands what make gives for pieces 0 to count - 1, or until there are no more, to write, in
// order: `threads` threads take and make pieces at once, write takes each as soon as those before
// it have gone, on the calling thread, and no more pieces wait than PiecesInFlight(threads).
// `idle`, when given, is called on that thread each time the next piece is not ready yet.
void WriteInOrder(std::size_t count, std::size_t threads, const TMake& make, const TPiece& write,
                  const TTake& take = nullptr, const std::function<void()>& idle = nullptr);
inline constexpr std::size_t kUntilDone = std::numeric_limits<std::size_t>::max();
inline std::size_t PiecesInFlight(std::size_t threads) {
  return 2 * std::max<std::size_t>(threads, 1);
}

// Writes what format gives for each line of the stream's text, in order, to output. `threads`
// threads take the stream's runs in turn, each turning its run into Windows-1251 and formatting
// it; output takes each run's text whole as soon as those before it have gone. A run of a line
// longer than a few MiB is formatted in its turn, straight to the output, so that its answer is
// never held whole. From a pipe, what has been answered goes out whenever the next run is still
// to come.
void StreamEveryLine(TLineStream& stream, TFrom from, std::size_t threads, const TFormat& format,
                     TOutput& output);

// Reads the stream up to line N, counted from 1, and no further: its text in `line`, which lies
// in `run`. False when the text has fewer lines, or when N is below 1: then `count` takes the
// number of lines, the stream having been read to its end.
bool FindLine(TLineStream& stream, TFrom from, std::int64_t N, TBytes& run, std::string_view& line,
              std::size_t& count);

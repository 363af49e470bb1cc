// Work shared among the processors and written in order: the lines of a text, or the files of a
// list.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "line_split.h"
#include "output.h"

// Appends to out what line number `index` (counted from 0), whose text is `line`, gives.
using TFormat = std::function<void(std::size_t index, std::string_view line, std::string& out)>;

// Makes, or takes, piece number k of the output, in out.
using TPiece = std::function<void(std::size_t k, std::string& out)>;

// Hands what make gives for pieces 0 to count - 1 to write, in order: `threads` threads make
// pieces at once, write takes each as soon as those before it have gone, on the calling thread,
// and no more pieces wait than twice the threads.
void WriteInOrder(std::size_t count, std::size_t threads, const TPiece& make, const TPiece& write);

// Writes what format gives for each line, in order, to output. The lines are cut into batches of
// about the same number of bytes, which `threads` threads format at once; output takes each batch
// whole as soon as those before it have gone, and no more batches wait than twice the threads.
void WriteEveryLine(const TLineIndex& lines, std::size_t threads, const TFormat& format,
                    TOutput& output);

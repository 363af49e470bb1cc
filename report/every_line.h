// Something written for every line of a text, the lines shared among the processors and what
// they give written in the lines' order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "line_split.h"
#include "output.h"

// Appends to out what line number `index` (counted from 0), whose text is `line`, gives.
using TFormat = std::function<void(std::size_t index, std::string_view line, std::string& out)>;

// Writes what format gives for each line, in order, to output. The lines are cut into batches of
// about the same number of bytes, which `threads` threads format at once; output takes each batch
// whole as soon as those before it have gone, and no more batches wait than twice the threads.
void WriteEveryLine(const TLineIndex& lines, std::size_t threads, const TFormat& format,
                    TOutput& output);

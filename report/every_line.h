// Every line of a stream answered on the processors and written in order, and the line that a
// number names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "line_split.h"
#include "options.h"
#include "output.h"
#include "pipeline.h"
#include "stream.h"

// Appends to out what line number `index` (counted from 0), whose text is `line`, gives; with an
// output, a long line's answer goes out to it as it is formatted.
using TFormat = std::function<void(std::size_t index, std::string_view line, std::string& out,
                                   TOutput* output)>;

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

// The files that slovomer-report answers, in the order they are named: one alone is answered on
// the calling thread; of several, the small ones are shared among the processors in groups and
// the large ones and the streams read in their turn, and everything goes out in the list's
// order. The names come as they are read, through a window of groups in flight, so that a list
// of any length takes the memory of a few groups.
#pragma once

#include "options.h"
#include "output.h"

// Answers the files of the options into output; returns the worst of their ends (outcome.h).
int AnswerFiles(const TOptions& options, TOutput& output);

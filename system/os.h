// What the program asks of the operating system: the full path of a name, the text of an error
// code, the processors. The memory still free is in memory.h.
#pragma once

#include <cstddef>
#include <string>

#include "ansi_string.h"

// A file name in the operating system's own encoding (UTF-8 on Linux), as the user typed it.
using TFileName = std::string;

// The name made absolute against the current directory, with "." and ".." resolved.
TFileName ExpandFileName(const TFileName& name);

// The operating system's text for an error code, in the system's language, without the blanks,
// control characters and full stops at its end.
AnsiString SysErrorMessage(int code);

// The processors that the program may run on: those the system lets it use, which may be fewer
// than the machine has.
std::size_t ProcessorCount();

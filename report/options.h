// The command line of slovomer-report.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools.h"

// How the file's bytes are taken: as Windows-1251, as they are, or as UTF-8 turned into it.
enum class TFrom { Cp1251, Utf8 };

// The name that stands for the standard input, among the files and as the list of --files0-from.
inline constexpr std::string_view kStandardInput = "-";

struct TOptions {
  TCommand command = TCommand::Text;
  std::vector<std::string> files;         // as given, handed to the system unchanged
  std::optional<std::string> files0From;  // the file that lists the files, NUL after each
  std::string lineNumber = "1";           // the text of -n, in the command line's UTF-8
  bool everyLine = false;
  bool json = false;
  TFrom from = TFrom::Cp1251;
  bool help = false;
  bool version = false;
};

// A command line that the program does not take. The message says what is wrong with it; it is
// empty when the option parser has told it already.
class TUsageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The options of the command line, parsed as GNU programs parse theirs: options may stand before
// and after COMMAND and the files, long ones may be abbreviated, and "--" ends them.
TOptions ParseOptions(int argc, char** argv);

// The lines that remind of the command line's form, shown after a usage error.
std::string UsageHint();
// The texts of --help and --version.
std::string HelpText();
std::string VersionText();

// The command line of slovomer-report.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// The window's four commands.
enum class TCommand { Text, Line, Word, Sentence };
// How the file's bytes are taken: as Windows-1251, as they are, or as UTF-8 turned into it.
enum class TFrom { Cp1251, Utf8 };

struct TOptions {
  TCommand command = TCommand::Text;
  std::string file;              // as given, handed to the system unchanged
  std::string lineNumber = "1";  // the text of -n, in the command line's UTF-8
  bool everyLine = false;
  bool json = false;
  TFrom from = TFrom::Cp1251;
  bool help = false;
  bool version = false;
};

// A command line that the program does not take; the message says what is wrong with it.
class TUsageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The options of the arguments after the program's name. Options may stand before and after
// COMMAND and FILE; "--" ends them.
TOptions ParseOptions(std::span<const std::string_view> args);

// One line that reminds of the command line's form, shown after a usage error.
extern const std::string_view kUsageHint;
// The text of --help.
extern const std::string_view kHelp;

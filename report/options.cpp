#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "messages.h"

namespace {

[[noreturn]] void Wrong(const std::string& what) { throw TUsageError(what); }

bool SameLetters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

TFrom FromName(std::string_view name) {
  for (const std::string_view cp1251 : {"cp1251", "windows-1251"})
    if (SameLetters(name, cp1251)) return TFrom::Cp1251;
  for (const std::string_view utf8 : {"utf-8", "utf8"})
    if (SameLetters(name, utf8)) return TFrom::Utf8;
  Wrong(Format(Tr("unknown encoding '%s' (cp1251 or utf-8)"), {name}));
}

// The values of the long options that have no letter.
enum { kVersion = 256, kFiles0From };

constexpr option kLongOptions[] = {{"line", required_argument, nullptr, 'n'},
                                   {"every-line", no_argument, nullptr, 'a'},
                                   {"from", required_argument, nullptr, 'f'},
                                   {"json", no_argument, nullptr, 'j'},
                                   {"files0-from", required_argument, nullptr, kFiles0From},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kVersion},
                                   {nullptr, 0, nullptr, 0}};

}  // namespace

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  bool lineGiven = false;
  // The parser names the program in its messages as argv[0] has it; they name it as ours do.
  std::vector<char*> args(argv, argv + argc);
  std::string name = "slovomer-report";
  args.at(0) = name.data();
  optind = 0;  // a fresh scan
  for (int c; (c = getopt_long(argc, args.data(), "n:af:jh", kLongOptions, nullptr)) != -1;) {
    switch (c) {
      case 'n':
        options.lineNumber = optarg;
        lineGiven = true;
        break;
      case 'a':
        options.everyLine = true;
        break;
      case 'f':
        options.from = FromName(optarg);
        break;
      case 'j':
        options.json = true;
        break;
      case kFiles0From:
        options.files0From = optarg;
        break;
      case 'h':
        options.help = true;
        break;
      case kVersion:
        options.version = true;
        break;
      default:
        Wrong("");  // the parser has said what is wrong
    }
  }
  if (options.help || options.version) return options;

  if (optind == argc) Wrong(Tr("missing COMMAND"));
  const std::string_view command = args[optind++];
  const TTool* tool = FindTool(command);
  if (!tool) Wrong(Format(Tr("unknown command '%s'"), {command}));
  options.command = tool->command;
  options.files.assign(args.begin() + optind, args.end());
  if (options.files0From && !options.files.empty())
    Wrong(Format(Tr("extra operand '%s': the files are named by --files0-from"),
                 {options.files.front()}));

  const bool report = tool->report;
  if (options.everyLine && !report) Wrong(Tr("--every-line goes with word or sentence only"));
  if (options.json && !report) Wrong(Tr("--json goes with word or sentence only"));
  if (options.everyLine && lineGiven) Wrong(Tr("--line and --every-line exclude each other"));
  return options;
}

std::string UsageHint() {
  return Format(Tr("Usage: %s [OPTION]... COMMAND [FILE]...\n"
                   "Try '%s --help' for more information.\n"),
                {"slovomer-report", "slovomer-report"});
}

std::string HelpText() {
  return Tr(R"(Usage: slovomer-report [OPTION]... COMMAND [FILE]...
Gives the answers of slovomer's commands on text files in Windows-1251, as
UTF-8 text. With no FILE, or when FILE is -, reads standard input.

Commands, each the window's button named in brackets:
  text      every line of the file (весь текст)
  line      the chosen line (Строка в тексте)
  word      the longest word of the chosen line (Самое длинное слово в строке)
  sentence  the sentence of the chosen line with the most words
              (Самое длинное предложение)

Options:
  -n, --line=N          the chosen line's number, read as the window reads its
                          line-number field: blanks, a sign and $, x or 0x
                          before hexadecimal digits are allowed, and an empty
                          text counts as 1; default 1
  -a, --every-line      word and sentence: a report on every line of the file,
                          in order
  -f, --from=ENC        how the files are written: cp1251 (the default: their
                          bytes as they are, as the window reads them) or
                          utf-8 (turned into Windows-1251 first; a character
                          that the code page lacks, and a byte that starts no
                          UTF-8 character, becomes "?"; a byte-order mark is
                          dropped)
  -j, --json            word and sentence: each report as one line of JSON,
                          {"file": "...", "line": N, "count": n,
                          "number": k, "text": "...", "size": c}
      --files0-from=F   read the files named in F, each name ended by a NUL
                          byte, as find -print0 writes them; when F is -,
                          read the names from standard input
  -h, --help            show this help and exit
      --version         show the version and exit

A report is the window's four lines: the word or sentence, an empty line, the
line's count of words or sentences, and the chosen one's number with
its size in characters or words. With more than one file, the output of each
begins with a line ==> FILE <==. A file that cannot be read is told on
standard error in the window's words, and the other files go on.

Exit status: 0 done; 1 a file could not be read, or another error; 2 no error,
but a file has no line of that number; 64 a wrong command line. A reader that
closes the output early ends the program by SIGPIPE, as it ends other programs.
)");
}

std::string VersionText() {
  return "slovomer-report (slovomer) " SLOVOMER_VERSION
         "\n"
         "Copyright (C) 2026 slovomer developers\n" +
         std::string(Tr("License MIT: <https://opensource.org/licenses/MIT>.\n"
                        "This is free software: you are free to change and redistribute it.\n"
                        "There is NO WARRANTY, to the extent permitted by law.\n"));
}

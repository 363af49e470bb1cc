#include "options.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

const std::string_view kUsageHint =
    "Usage: slovomer-report [-n N | -a] [-f ENC] [-j] text|line|word|sentence FILE; "
    "--help tells more\n";

const std::string_view kHelp = R"(Usage: slovomer-report [OPTION]... COMMAND FILE
Gives the answers of slovomer's commands on a text file in Windows-1251, as UTF-8 text.

Commands, each the window's button of that name:
  text      every line of the file                        (весь текст)
  line      the chosen line                               (Строка в тексте)
  word      the longest word of the chosen line           (Самое длинное слово в строке)
  sentence  the sentence of the chosen line with the most words
                                                          (Самое длинное предложение)

Options:
  -n, --line=N      the chosen line's number, read as the window reads its line-number
                    field: blanks, a sign and $, x or 0x before hexadecimal digits are
                    allowed, and an empty text counts as 1; default 1
  -a, --every-line  word and sentence: a report on every line of the file, in order
  -f, --from=ENC    how the file is written: cp1251 (the default: its bytes as they are,
                    as the window reads them) or utf-8 (turned into Windows-1251 first;
                    a character that the code page lacks, and a byte that starts no
                    UTF-8 character, becomes "?"; a byte-order mark is dropped)
  -j, --json        word and sentence: each report as one line of JSON,
                    {"line": N, "count": n, "number": k, "text": "...", "size": c}
  -h, --help        show this help and exit
      --version     show the version and exit

A report is the window's four lines: the word or sentence, an empty line, the line's
count of words or sentences, and the chosen one's number with its size in symbols or
words. Errors go to standard error with the window's message.

Exit status: 0 done; 1 an error; 2 a line number outside the file; 64 a wrong command
line; 141 the output was closed before it was all written.
)";

namespace {

struct TCommandName {
  std::string_view name;
  TCommand command;
};
constexpr TCommandName kCommands[] = {{"text", TCommand::Text},
                                      {"line", TCommand::Line},
                                      {"word", TCommand::Word},
                                      {"sentence", TCommand::Sentence}};

[[noreturn]] void Wrong(const std::string& what) { throw TUsageError(what); }

std::string Quoted(std::string_view text) { return std::string(1, '\'').append(text).append("'"); }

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
  Wrong("unknown encoding " + Quoted(name) + " (cp1251 or utf-8)");
}

// Reads the arguments one by one; an option's value is the rest of its argument or the next one.
class TParser {
 public:
  explicit TParser(std::span<const std::string_view> args) : args_(args) {}

  TOptions Parse() {
    std::vector<std::string_view> operands;
    bool lineGiven = false;
    while (i_ < args_.size()) {
      const std::string_view arg = args_[i_++];
      if (arg == "--") {
        operands.insert(operands.end(), args_.begin() + static_cast<std::ptrdiff_t>(i_),
                        args_.end());
        break;
      }
      if (arg.starts_with("--")) {
        Long(arg.substr(2), lineGiven);
      } else if (arg.size() > 1 && arg[0] == '-') {
        Short(arg.substr(1), lineGiven);
      } else {
        operands.push_back(arg);
      }
    }
    if (options_.help || options_.version) return options_;

    if (operands.empty()) Wrong("missing COMMAND and FILE");
    const auto* named = std::ranges::find(kCommands, operands[0], &TCommandName::name);
    if (named == std::end(kCommands)) Wrong("unknown command " + Quoted(operands[0]));
    options_.command = named->command;
    if (operands.size() < 2) Wrong("missing FILE");
    if (operands.size() > 2) Wrong("unexpected argument " + Quoted(operands[2]));
    options_.file = operands[1];

    const bool report =
        options_.command == TCommand::Word || options_.command == TCommand::Sentence;
    if (options_.everyLine && !report) Wrong("--every-line goes with word or sentence only");
    if (options_.json && !report) Wrong("--json goes with word or sentence only");
    if (options_.everyLine && lineGiven) Wrong("--line and --every-line exclude each other");
    return options_;
  }

 private:
  // The value of the option `name`: what follows "=" or, without one, the next argument.
  std::string_view Value(std::string_view name, std::optional<std::string_view> attached) {
    if (attached) return *attached;
    if (i_ == args_.size()) Wrong("option " + std::string(name) + " needs a value");
    return args_[i_++];
  }

  void Long(std::string_view option, bool& lineGiven) {
    const auto equals = option.find('=');
    const std::string_view name = option.substr(0, equals);
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos) attached = option.substr(equals + 1);
    const std::string shown = "--" + std::string(name);
    const auto flag = [&](bool& set) {
      if (attached) Wrong("option " + shown + " takes no value");
      set = true;
    };
    if (name == "line") {
      options_.lineNumber = Value(shown, attached);
      lineGiven = true;
    } else if (name == "from") {
      options_.from = FromName(Value(shown, attached));
    } else if (name == "every-line") {
      flag(options_.everyLine);
    } else if (name == "json") {
      flag(options_.json);
    } else if (name == "help") {
      flag(options_.help);
    } else if (name == "version") {
      flag(options_.version);
    } else {
      Wrong("unknown option " + Quoted(shown));
    }
  }

  // A group of one-letter options, such as -aj or -n7.
  void Short(std::string_view letters, bool& lineGiven) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char letter = letters[k];
      const std::string shown{'-', letter};
      std::optional<std::string_view> rest;
      if (k + 1 < letters.size()) rest = letters.substr(k + 1);
      switch (letter) {
        case 'n':
          options_.lineNumber = Value(shown, rest);
          lineGiven = true;
          return;
        case 'f':
          options_.from = FromName(Value(shown, rest));
          return;
        case 'a':
          options_.everyLine = true;
          break;
        case 'j':
          options_.json = true;
          break;
        case 'h':
          options_.help = true;
          break;
        default:
          Wrong("unknown option " + Quoted(shown));
      }
    }
  }

  std::span<const std::string_view> args_;
  std::size_t i_ = 0;
  TOptions options_;
};

}  // namespace

TOptions ParseOptions(std::span<const std::string_view> args) { return TParser(args).Parse(); }

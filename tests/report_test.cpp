// slovomer-report as a script meets it: its output, its messages and exit status, run as a
// program of its own. Its answers are held against the window's on the same files.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QRegularExpression>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "form_fixture.h"
#include "unicode.h"

extern char** environ;

namespace {

using namespace std::string_literals;

struct TReportRun {
  int exit = -1;  // minus the signal's number when a signal ended the program
  std::string out, err;
  friend void PrintTo(const TReportRun& r, std::ostream* os) {
    *os << "exit " << r.exit << ", out " << testing::PrintToString(r.out) << ", err "
        << testing::PrintToString(r.err);
  }
  bool operator==(const TReportRun&) const = default;
};

class ReportTest : public FormTest {
 protected:
  // Runs slovomer-report in the test's folder with stdout as given (a file of the folder when
  // out is -1), stderr into a file, and stdin from input_ (nothing when it is -1); waits for it.
  // The program gets SIGPIPE as the system's default, whatever this test program does with it,
  // unless keepPipeSignal_ lets it inherit this program's; it may run on as many processors as this
  // thread, or on `processors` of them; and it has this program's environment with environment_
  // added.
  int Spawn(const std::vector<std::string>& args, int out = -1, int processors = 0) const {
    std::vector<char*> argv = {const_cast<char*>(SLOVOMER_REPORT)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // environment_ in place of this program's variables of the same names.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
      const std::string_view name(*e, std::strcspn(*e, "="));
      if (std::ranges::none_of(environment_, [&](const std::string& own) {
            return own.starts_with(name) && own[name.size()] == '=';
          }))
        envp.push_back(*e);
    }
    for (const std::string& e : environment_) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input_ < 0) {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, input_, 0);
    }
    if (out < 0) {
      posix_spawn_file_actions_addopen(&actions, 1, Path(".out").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
      posix_spawn_file_actions_adddup2(&actions, out, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, Path(".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    if (!keepPipeSignal_) sigaddset(&mask, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    cpu_set_t allowed, fewer;
    sched_getaffinity(0, sizeof allowed, &allowed);
    CPU_ZERO(&fewer);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < processors; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &fewer), ++n;
    if (processors) sched_setaffinity(0, sizeof fewer, &fewer);  // the program inherits it
    pid_t pid = 0;
    int status = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    if (processors) sched_setaffinity(0, sizeof allowed, &allowed);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(started, 0) << SLOVOMER_REPORT;
    if (started != 0) return -1;
    waitpid(pid, &status, 0);
    // A broken pipe ends the program by its signal, as it ends other programs; nothing else does.
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) != SIGPIPE)
        << "ended by signal " << WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  TReportRun Report(const std::vector<std::string>& args, int processors = 0) const {
    TReportRun run;
    run.exit = Spawn(args, -1, processors);
    run.out = Read(".out");
    run.err = Read(".err");
    return run;
  }

  std::string Read(const std::string& name) const {
    std::ostringstream bytes;
    bytes << std::ifstream(dir_ / name, std::ios::binary).rdbuf();
    return bytes.str();
  }

  // What the tool would print for the window's answer to the command of `button`: the panel's
  // lines, or the box's text after the program's name.
  TReportRun WindowAnswer(QPushButton* button) {
    TReportRun run{0, "", ""};
    if (!boxes_.shown.empty()) {
      EXPECT_EQ(boxes_.shown.size(), 1u);
      const TShownBox& box = boxes_.shown.front();
      run.exit = box.kind == TShownBox::Error ? 1 : 2;
      // Without the blanks at its end, which a message on stderr does not keep.
      run.err = "slovomer-report: " + box.text.trimmed().toStdString() + "\n";
      boxes_.shown.clear();
      return run;
    }
    TMemo* panel = button == Form1->Button1   ? Form1->Memo1
                   : button == Form1->Button2 ? Form1->Memo2
                                              : Form1->Memo3;
    // Through the screen's own characters, so that the tool's UTF-8 is checked against Qt's.
    for (const std::string& line : PanelLines(panel))
      run.out += cp1251::ToUnicode(line).toStdString() + "\n";
    return run;
  }

  int input_ = -1;
  std::vector<std::string> environment_;
  bool keepPipeSignal_ = false;
};

// The window's four buttons, and the tool's commands of the same names.
struct TCommandPair {
  TButton* Ui::TForm1::*button;
  const char* command;
};
const TCommandPair kCommands[] = {{&TForm1::Button1, "text"},
                                  {&TForm1::Button2, "line"},
                                  {&TForm1::Button3, "word"},
                                  {&TForm1::Button4, "sentence"}};

TEST_F(ReportTest, EveryCommandAnswersAsTheWindowDoes) {
  const std::string sample =
      Cp("Мама мыла раму\r\n\r\nЁж и кот ушли в лес, из-за ветра.\r\n  Раз. Два три\r\n");
  struct TCase {
    const char* what;
    std::string bytes;  // of test.txt; no file at all when `name` names another
    const char* number;
    const char* name = "test.txt";
  };
  const TCase cases[] = {
      {"the example line", sample, "3"},
      {"the last line, sentences after blanks", sample, "4"},
      {"an empty line", sample, "2"},
      {"an empty field counts as 1", sample, ""},
      {"leading zeros", sample, "003"},
      {"blanks, a sign and hexadecimal", sample, " +$3"},
      {"no words", Cp(" – , ! — ?"), "1"},
      {"a tie goes to the first", Cp("кот и пёс. Раз два. Три четыре."), "1"},
      {"full stops only", "...", "1"},
      {"a tab and a no-break space stay", Cp("\tРаз. \xC2\xA0два три"), "1"},
      {"a NUL ends the text", "ab cd\r\nef\0gh\r\nij"s, "2"},
      {"past the NUL there are no lines", "ab cd\r\nef\0gh\r\nij"s, "3"},
      {"LF CR is two breaks", "a\n\rb c\r\r\nd", "2"},
      {"CR CR LF is two breaks", "a\n\rb c\r\r\nd", "4"},
      {"a lone CR ends a line", "x\ry z", "2"},
      {"0 names no line", sample, "0"},
      {"past the last line", sample, "5"},
      {"a negative number", sample, "-7"},
      {"the largest number", sample, "2147483647"},
      {"an empty file", "", "1"},
      {"one line break", "\r\n", "1"},
      {"a letter after the number", sample, "7a"},
      {"a blank after the number", sample, "7 "},
      {"beyond 32 bits", sample, "2147483648"},
      {"a Cyrillic text", sample, "\xD0\xB4\xD0\xB2\xD0\xB0"},  // «два» as the field holds it
      {"a missing file", "", "1", "missing.txt"},
      {"the file is opened before the number is read", "", "x", "missing.txt"},
      {"a folder", "", "1", "."},
  };
  for (const TCase& c : cases) {
    for (const auto& [button, command] : kCommands) {
      SCOPED_TRACE(std::string(c.what) + ", " + command);
      if (std::string(c.name) == "test.txt") WriteFile("test.txt", c.bytes);
      Name(c.name);
      Run(Form1->*button, QString::fromUtf8(c.number));
      const TReportRun window = WindowAnswer(Form1->*button);
      EXPECT_EQ(Report({"-n", c.number, command, c.name}), window);
    }
  }
}

// A file far larger than the memory, which the window refuses, is read a run at a time: every
// command answers from its text, which ends at the first NUL of the sparse rest, as the window
// answers that text alone.
TEST_F(ReportTest, AFileLargerThanTheMemoryIsAnsweredFromItsText) {
  const std::string text = Cp("Ёж и кот ушли в лес.\r\nДва слова\r\n");
  for (const char* number : {"", "2", "3"}) {
    for (const auto& [button, command] : kCommands) {
      SCOPED_TRACE(std::string(command) + " " + number);
      WriteFile("test.txt", text);
      Name("test.txt");
      Run(Form1->*button, number);
      const TReportRun window = WindowAnswer(Form1->*button);
      std::filesystem::resize_file(dir_ / "test.txt", std::uintmax_t{1} << 40);  // sparse
      EXPECT_EQ(Report({"-n", number, command, "test.txt"}), window);
    }
  }
}

// The same text in UTF-8 with a byte-order mark, and as Windows-1251 bytes written out.
TEST_F(ReportTest, AUtf8TextGivesTheAnswersOfItsWindows1251Twin) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF\xD0\x81\xD0\xB6 \xD0\xB8 \xD0\xBA\xD0\xBE\xD1\x82. \xD0\x9C\xD0\xB0\xD0\xBC"
       "\xD0\xB0\r\n\r\n\xD0\xB8\xD0\xB7-\xD0\xB7\xD0\xB0 \xE2\x84\x96 7\n",
       "\xA8\xE6 \xE8 \xEA\xEE\xF2. \xCC\xE0\xEC\xE0\r\n\r\n\xE8\xE7-\xE7\xE0 \xB9 7\n"},
      // A character that the code page lacks is one "?", which parts words; so is a character
      // beyond 16 bits, and each byte that starts no character.
      {"\xEF\xBB\xBF"
       "ab\xE6\x97\xA5\xE6\x9C\xAC"
       "cd. e\xF0\x9F\x98\x80"
       "f\r\ng\xFFh\xD0\r\n",
       "ab??cd. e?f\r\ng?h?\r\n"},
      // Only the mark at the very start is dropped.
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "?x"},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\r\n", "\r\n"},
      {"no mark. at all", "no mark. at all"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"text"}, {"line"}, {"word", "-n", "2"}, {"word", "-a"}, {"sentence", "-a", "-j"}};
  for (const auto& [utf8, twin] : cases) {
    WriteFile("utf8.txt", utf8);
    WriteFile("twin.txt", twin);
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(testing::PrintToString(utf8) + " " + args.front());
      args.emplace_back("twin.txt");
      TReportRun expected = Report(args);
      // JSON names the file that it reads.
      for (std::size_t at; (at = expected.out.find("\"twin.txt\"")) != std::string::npos;)
        expected.out.replace(at, 10, "\"utf8.txt\"");
      args.back() = "utf8.txt";
      args.insert(args.begin(), "--from=utf-8");
      EXPECT_EQ(Report(args), expected);
    }
  }
}

TEST_F(ReportTest, JsonHasTheReportsNumbersAndAnEscapedText) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"word", "-j", "-n", "1"},
       "{\"file\": \"test.txt\", \"line\": 1, \"count\": 8, \"number\": 7, \"text\": \"из-за\", "
       "\"size\": 5}\n"},
      {{"sentence", "--json", "-n2"},
       "{\"file\": \"test.txt\", \"line\": 2, \"count\": 2, \"number\": 1, "
       "\"text\": \"\\u0009\\\"Да\\\" \\\\ \\u001F\\u0001 \\u0098\\u007F нет.\", \"size\": 2}\n"},
      {{"word", "-j", "--line=3"},
       "{\"file\": \"test.txt\", \"line\": 3, \"count\": 0, \"number\": 1, \"text\": \"\", "
       "\"size\": 0}\n"},
      {{"sentence", "-aj"},
       "{\"file\": \"test.txt\", \"line\": 1, \"count\": 1, \"number\": 1, "
       "\"text\": \"Ёж и кот ушли в лес, из-за ветра.\", \"size\": 8}\n"
       "{\"file\": \"test.txt\", \"line\": 2, \"count\": 2, \"number\": 1, "
       "\"text\": \"\\u0009\\\"Да\\\" \\\\ \\u001F\\u0001 \\u0098\\u007F нет.\", \"size\": 2}\n"
       "{\"file\": \"test.txt\", \"line\": 3, \"count\": 0, \"number\": 1, \"text\": \"\", "
       "\"size\": 0}\n"},
  };
  WriteFile("test.txt", Cp("Ёж и кот ушли в лес, из-за ветра.\r\n\t\"Да\" \\ \x1F\x01 ") +
                            "\x98\x7F" + Cp(" нет. ?\r\n\r\n"));
  for (const auto& [args, json] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> all = args;
    all.emplace_back("test.txt");
    EXPECT_EQ(Report(all), (TReportRun{0, json, ""}));
  }
}

// Nothing when the two texts are equal; else their first line that differs, with its number.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  std::istringstream a(actual), e(expected);
  std::string x, y;
  for (std::size_t n = 1;; ++n) {
    const bool more = static_cast<bool>(std::getline(a, x));
    if (more != static_cast<bool>(std::getline(e, y)) || x != y)
      return "line " + std::to_string(n) + ": " + (more ? x.substr(0, 200) : "(none)") +
             "\ninstead of: " + y.substr(0, 200);
    if (!more) return "";
  }
}

// Many batches of lines, with a line longer than a batch and empty lines at the very end: every
// line's report comes once, in the file's order. On two processors the batches outnumber the
// slots for those in flight, which are then used again and again.
TEST_F(ReportTest, EveryLineGivesEachLinesReportInOrder) {
  std::string file, text, json, panel;
  const auto add = [&](std::size_t n, const std::string& line, const std::string& word,
                       std::size_t words) {
    file += line + "\r\n";
    text += line + "\n";
    const std::string N = std::to_string(n);
    json += R"({"file": "many.txt", "line": )" + N + ", \"count\": " + std::to_string(words) +
            ", \"number\": " + std::to_string(words ? words : 1) + R"(, "text": ")" + word +
            R"(", "size": )" + std::to_string(word.size()) + "}\n";
    panel += word + "\n\n" + "в строке № " + N + " - всего слов  " + std::to_string(words) +
             "\nСамое длинное слово № " + std::to_string(words ? words : 1) +
             " содержит символов  " + std::to_string(word.size()) + "\n";
  };
  std::size_t n = 0;
  for (; n < 200'000; ++n) {
    const std::string word = "w" + std::to_string(n);
    add(n + 1, "a b " + word, word, 3);  // the last word is the longest
    if (n == 100'000) {
      const std::string longWord(1 << 20, 'x');
      add(++n + 1, "a " + longWord, longWord, 2);
    }
  }
  for (; n < 200'003; ++n) add(n + 1, "", "", 0);
  WriteFile("many.txt", file);
  const std::pair<std::vector<std::string>, const std::string&> cases[] = {
      {{"word", "-a", "-j", "many.txt"}, json},
      {{"word", "--every-line", "many.txt"}, panel},
      {{"text", "many.txt"}, text},
  };
  for (const int processors : {0, 2}) {
    for (const auto& [args, expected] : cases) {
      SCOPED_TRACE(args.front() + " " + args[1] + " on " + std::to_string(processors));
      const TReportRun run = Report(args, processors);
      EXPECT_EQ(run.exit, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(FirstDifference(run.out, expected), "");
    }
  }
}

TEST_F(ReportTest, OptionsMayBeWrittenInEveryUsualForm) {
  WriteFile("test.txt", "one\r\ntwo words\r\n");
  WriteFile("-n", "dash\r\n");
  const TReportRun line2{0, "two words\n", ""};
  const std::pair<std::vector<std::string>, TReportRun> cases[] = {
      {{"-n", "2", "line", "test.txt"}, line2},
      {{"-n2", "line", "test.txt"}, line2},
      {{"--line=2", "line", "test.txt"}, line2},
      {{"--line", "2", "line", "test.txt"}, line2},
      {{"line", "test.txt", "-n", "2"}, line2},
      {{"-n", "", "line", "test.txt"}, {0, "one\n", ""}},  // empty counts as 1
      {{"line", "test.txt"}, {0, "one\n", ""}},            // so does no -n
      {{"--line=", "line", "test.txt"}, {0, "one\n", ""}},
      {{"-n", "-1", "line", "test.txt"},
       {2, "", "slovomer-report: Файл содержит только 2 строк.\n"}},
      {{"--li=2", "line", "test.txt"}, line2},  // an abbreviation
      {{"--fr", "utf8", "line", "--lin", "2", "test.txt"}, line2},
      {{"text", "-n", "x", "test.txt"}, {0, "one\ntwo words\n", ""}},  // as the window: unread
      {{"line", "--", "-n"}, {0, "dash\n", ""}},
      {{"line", "./-n", "--", "-n"}, {0, "==> ./-n <==\ndash\n\n==> -n <==\ndash\n", ""}},
      {{"-f", "cp1251", "line", "-"}, {2, "", "slovomer-report: Файл содержит только 0 строк.\n"}},
      {{"-fUTF-8", "-aj", "word", "test.txt"},
       {0,
        "{\"file\": \"test.txt\", \"line\": 1, \"count\": 1, \"number\": 1, \"text\": \"one\", "
        "\"size\": 3}\n"
        "{\"file\": \"test.txt\", \"line\": 2, \"count\": 2, \"number\": 2, \"text\": \"words\", "
        "\"size\": 5}\n",
        ""}},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Report(args), expected);
  }
}

TEST_F(ReportTest, AWrongCommandLineIsToldWithAHintAndExit64) {
  WriteFile("test.txt", "one\r\n");
  // The option parser's own messages are the system's, as every GNU program has them.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "missing COMMAND"},
      {{"-n", "2"}, "missing COMMAND"},
      {{"words", "test.txt"}, "unknown command 'words'"},
      {{"--files0-from=list", "word", "test.txt"},
       "extra operand 'test.txt': the files are named by --files0-from"},
      {{"--lines=1", "word", "test.txt"}, "unrecognized option '--lines=1'"},
      {{"-x", "word", "test.txt"}, "invalid option -- 'x'"},
      {{"word", "test.txt", "-n"}, "option requires an argument -- 'n'"},
      {{"word", "test.txt", "--from"}, "option '--from' requires an argument"},
      {{"--json=yes", "word", "test.txt"}, "option '--json' doesn't allow an argument"},
      {{"--from=latin1", "word", "test.txt"}, "unknown encoding 'latin1' (cp1251 or utf-8)"},
      {{"-a", "line", "test.txt"}, "--every-line goes with word or sentence only"},
      {{"-j", "text", "test.txt"}, "--json goes with word or sentence only"},
      {{"-a", "-n", "1", "word", "test.txt"}, "--line and --every-line exclude each other"},
  };
  for (const auto& [args, problem] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Report(args),
              (TReportRun{64, "",
                          "slovomer-report: " + std::string(problem) +
                              "\nUsage: slovomer-report [OPTION]... COMMAND [FILE]...\n"
                              "Try 'slovomer-report --help' for more information.\n"}));
  }
}

TEST_F(ReportTest, HelpAndVersionGoToTheOutput) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h", "word"}}) {
    const TReportRun run = Report(args);
    EXPECT_EQ(run.exit, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: slovomer-report [OPTION]... COMMAND [FILE]...\n"))
        << run.out;
    EXPECT_NE(run.out.find("its size in characters"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  const TReportRun version = Report({"--vers"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_TRUE(version.out.starts_with("slovomer-report (slovomer) ")) << version.out;
  EXPECT_EQ(version.out.substr(version.out.find('\n') + 1),
            "Copyright (C) 2026 slovomer developers\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(version.err, "");
}

// A reader that leaves, as `head` does, ends the program by SIGPIPE with no message, as it ends
// every other program, so that a shell shows 141 and a caller tells it from an exit; where the
// caller ignores the signal, the write fails as any other: a message and status 1. The output
// that the file gives is far more than a pipe holds.
TEST_F(ReportTest, ABrokenPipeEndsTheProgramBySigpipe) {
  std::string big;
  while (big.size() < (4 << 20)) big += Cp("Ёж и кот ушли в лес, из-за ветра.\r\n");
  WriteFile("big.txt", big);
  const std::pair<std::vector<std::string>, std::size_t> cases[] = {
      {{"text", "big.txt"}, 0},
      {{"text", "big.txt"}, 100},  // the reader takes a little first
      {{"word", "-a", "-j", "big.txt"}, 70'000},
      {{"sentence", "-a", "big.txt"}, 0},
      {{"line", "big.txt"}, 0},
      {{"--help"}, 0},
  };
  for (const bool ignored : {false, true}) {
    keepPipeSignal_ = ignored;
    if (ignored) std::signal(SIGPIPE, SIG_IGN);  // inherited by the program
    for (const auto& [args, taken] : cases) {
      SCOPED_TRACE(testing::PrintToString(args) + " " + std::to_string(taken));
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);  // the program holds no reading end of its own
      std::vector<char> bytes(taken);
      if (taken == 0) close(fds[0]);
      // The reader runs beside the program: it takes its bytes, then leaves.
      std::thread reader([&, taken = taken] {
        if (taken == 0) return;
        for (std::size_t got = 0; got < taken;) {
          const ssize_t n = read(fds[0], bytes.data() + got, taken - got);
          if (n <= 0) break;
          got += static_cast<std::size_t>(n);
        }
        close(fds[0]);
      });
      const int exit = Spawn(args, fds[1]);
      close(fds[1]);
      reader.join();
      if (ignored) {
        EXPECT_EQ(exit, 1);
        EXPECT_EQ(Read(".err"), "slovomer-report: write error: Broken pipe\n");
      } else {
        EXPECT_EQ(exit, -SIGPIPE);
        EXPECT_EQ(Read(".err"), "");
      }
    }
  }
  std::signal(SIGPIPE, SIG_DFL);
  keepPipeSignal_ = false;
}

TEST_F(ReportTest, AnOutputThatCannotBeWrittenIsAnError) {
  WriteFile("test.txt", "one\r\n");
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(Spawn({"text", "test.txt"}, full), 1);
  close(full);
  EXPECT_EQ(Read(".err"), "slovomer-report: write error: No space left on device\n");
}

// Bytes written into a pipe or a FIFO by a thread of its own, as another program would: into the
// file named, or into fd, which it closes.
class TWriter {
 public:
  TWriter(std::string path, int fd, std::string bytes)
      : thread_([path = std::move(path), fd, bytes = std::move(bytes)]() mutable {
          if (fd < 0) fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd < 0) return;
          for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
          }
          close(fd);
        }) {}

 private:
  std::jthread thread_;
};

TEST_F(ReportTest, EachFileOperandIsReadAndAnsweredInTurn) {
  WriteFile("a.txt", Cp("Мама мыла раму\r\nЁж\r\n"));
  WriteFile("b.txt", Cp("из-за ветра\r\n"));
  WriteFile("names", "a.txt"s + '\0' + "missing.txt" + '\0' + "b.txt" + '\0');
  WriteFile("names.unended", "b.txt"s + '\0' + "a.txt");
  WriteFile("names.empty", "a.txt"s + '\0' + '\0' + "b.txt" + '\0');
  WriteFile("large.txt", "large\r\n" + std::string(17 << 20, 'x'));  // read as the window reads
  // A list's names in one folder, which are looked up from it: among them a name that names
  // nothing, a folder, the FIFO through a link, the folder itself, and its name in full.
  std::filesystem::create_directories(dir_ / "sub" / "inner");
  std::filesystem::copy_file(dir_ / "a.txt", dir_ / "sub" / "a.txt");
  std::filesystem::copy_file(dir_ / "b.txt", dir_ / "sub" / "b.txt");
  std::filesystem::create_symlink("../fifo", dir_ / "sub" / "fifo");
  WriteFile("sub/inner/b.txt", Cp("внутри\r\n"));
  std::string inSub;
  for (const std::string& name :
       {"sub/a.txt"s, "sub/missing.txt"s, "sub/inner"s, "sub/fifo"s, "sub/b.txt"s,
        "sub/inner/b.txt"s, "sub/"s, Path("sub/a.txt"), "sub/b.txt"s})
    inSub += name + '\0';
  WriteFile("names.sub", inSub);
  const std::string a = "Мама мыла раму\nЁж\n", b = "из-за ветра\n";
  const std::string missing = "slovomer-report: missing.txt: Cannot open file \"" +
                              Path("missing.txt") + "\". No such file or directory.\n";
  const std::string noLine2 = "slovomer-report: b.txt: Файл содержит только 1 строк.\n";
  const std::string json = R"({"file": "a.txt", "line": 1, "count": 3, "number": 1, )"
                           R"("text": "Мама", "size": 4})"
                           "\n";
  const std::string jsonOfBoth =
      json + R"({"file": "a.txt", "line": 2, "count": 1, "number": 1, "text": "Ёж", "size": 2})"
             "\n"
             R"({"file": "b.txt", "line": 1, "count": 2, "number": 1, "text": "из-за", "size": 5})"
             "\n";
  struct TCase {
    const char* what;
    std::vector<std::string> args;
    TReportRun expected;
    std::string input{};  // the standard input, through a pipe
    bool fifo = false;    // and through the FIFO "fifo" as well
    // On one processor, whose groups of files grow from the first: 1, 2, 4 and so on.
    int processors = 0;
  };
  const TCase cases[] = {
      {"two files",
       {"text", "a.txt", "b.txt"},
       {0, "==> a.txt <==\n" + a + "\n==> b.txt <==\n" + b, ""}},
      {"one file has no header", {"text", "b.txt"}, {0, b, ""}},
      {"a large file among small ones",
       {"line", "b.txt", "large.txt", "b.txt"},
       {0, "==> b.txt <==\n" + b + "\n==> large.txt <==\nlarge\n\n==> b.txt <==\n" + b, ""}},
      {"no file reads the standard input", {"text"}, {0, b, ""}, Cp("из-за ветра\r\n")},
      {"- reads it too",
       {"line", "-n2", "a.txt", "-"},
       {0, "==> a.txt <==\nЁж\n\n==> - <==\nx\n", ""},
       "w\nx"},
      {"a pipe named as a file",
       {"text", "/dev/stdin"},
       {0, a, ""},
       Cp("Мама мыла раму\r\nЁж\r\n")},
      {"a FIFO",
       {"word", "-j", "fifo"},
       {0,
        R"({"file": "fifo", "line": 1, "count": 3, "number": 1, "text": "Мама", "size": 4})"
        "\n",
        ""},
       Cp("Мама мыла раму"),
       true},
      {"a FIFO among files, read in its turn",
       {"line", "b.txt", "fifo", "b.txt"},
       {0, "==> b.txt <==\n" + b + "\n==> fifo <==\nf\n\n==> b.txt <==\n" + b, ""},
       "f",
       true},
      {"a missing file among good ones",
       {"text", "a.txt", "missing.txt", "b.txt"},
       {1, "==> a.txt <==\n" + a + "\n==> b.txt <==\n" + b, missing}},
      {"a folder",
       {"text", ".", "b.txt"},
       {1, "==> b.txt <==\n" + b,
        "slovomer-report: .: Cannot open file \"" + Path(".").substr(0, Path(".").size() - 2) +
            "\". Is a directory.\n"}},
      {"a missing line gives 2",
       {"line", "-n", "2", "a.txt", "b.txt"},
       {2, "==> a.txt <==\nЁж\n", noLine2}},
      {"an error outweighs a missing line",
       {"line", "-n", "2", "b.txt", "missing.txt"},
       {1, "", noLine2 + missing}},
      {"JSON names every file", {"-aj", "word", "a.txt", "b.txt"}, {0, jsonOfBoth, ""}},
      {"JSON names one file too", {"-j", "word", "a.txt"}, {0, json, ""}},
      {"JSON names the standard input -",
       {"-j", "word"},
       {0,
        R"({"file": "-", "line": 1, "count": 1, "number": 1, "text": "x", "size": 1})"
        "\n",
        ""},
       "x"},
      {"--files0-from", {"--files0-from=names", "-aj", "word"}, {1, jsonOfBoth, missing}},
      {"--files0-from the standard input, the last name without its NUL",
       {"--files0-from", "-", "text"},
       {0, "==> b.txt <==\n" + b + "\n==> a.txt <==\n" + a, ""},
       "b.txt"s + '\0' + "a.txt"},
      {"--files0-from of one name",
       {"--files0-from=names.unended", "-n7", "word"},
       {2, "",
        "slovomer-report: b.txt: Файл содержит только 1 строк.\n"
        "slovomer-report: a.txt: Файл содержит только 2 строк.\n"}},
      {"names in one folder, each read as it stands",
       {"--files0-from=names.sub", "line"},
       {1,
        "==> sub/a.txt <==\nМама мыла раму\n"
        "\n==> sub/fifo <==\nf\n"
        "\n==> sub/b.txt <==\n" +
            b +
            "\n==> sub/inner/b.txt <==\nвнутри\n"
            "\n==> " +
            Path("sub/a.txt") +
            " <==\nМама мыла раму\n"
            "\n==> sub/b.txt <==\n" +
            b,
        "slovomer-report: sub/missing.txt: Cannot open file \"" + Path("sub/missing.txt") +
            "\". No such file or directory.\n"
            "slovomer-report: sub/inner: Cannot open file \"" +
            Path("sub/inner") +
            "\". Is a directory.\n"
            "slovomer-report: sub/: Cannot open file \"" +
            Path("sub/") + "\". Is a directory.\n"},
       "f",
       true,
       1},
      {"an empty name is told by its list and entry, as wc tells it",
       {"--files0-from=names.empty", "line"},
       {1, "==> a.txt <==\nМама мыла раму\n\n==> b.txt <==\n" + b,
        "slovomer-report: names.empty:2: invalid zero-length file name\n"}},
      {"an empty name from the standard input",
       {"--files0-from", "-", "-j", "word"},
       {1, "", "slovomer-report: -:1: invalid zero-length file name\n"},
       "\0"s},
      {"a list that cannot be read",
       {"--files0-from=nothing", "text"},
       {1, "",
        "slovomer-report: Cannot open file \"" + Path("nothing") +
            "\". No such file or directory.\n"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2] = {-1, -1};
    std::optional<TWriter> writer;
    if (c.fifo) {
      std::filesystem::remove(dir_ / "fifo");
      ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
      writer.emplace(Path("fifo"), -1, c.input);
    } else if (!c.input.empty()) {
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      writer.emplace("", fds[1], c.input);
      input_ = fds[0];
    }
    const TReportRun run = Report(c.args, c.processors);
    input_ = -1;
    if (fds[0] >= 0) close(fds[0]);
    writer.reset();
    EXPECT_EQ(run, c.expected);
  }
}

// A pipe whose writer gives a few lines and then holds its end open: the line asked for is
// answered once it has come, every line's report as its line comes, and the files of a list as
// their names come, before the writer ends.
TEST_F(ReportTest, ASlowPipeIsAnsweredAsItsLinesArrive) {
  struct TCase {
    const char* what;
    std::vector<std::string> args;
    std::string input, answer;
  };
  const TCase cases[] = {
      {"line 3", {"-n", "3", "line"}, "line 1\nline 2\nline 3\n", "line 3\n"},
      {"line 3 of UTF-8", {"--from=utf-8", "-n3", "line"}, "a\nb\n\xD0\xAF\n", "\xD0\xAF\n"},
      {"the whole text", {"text"}, "line 1\r\n", "line 1\n"},
      {"every line's word",
       {"-a", "word"},
       Cp("из-за ветра\r\n"),
       "из-за\n\nв строке № 1 - всего слов  2\nСамое длинное слово № 1 содержит символов  5\n"},
      {"the files of a list",
       {"--files0-from=-", "line"},
       "b.txt\0b.txt\0"s,
       "==> b.txt <==\nиз-за ветра\n\n==> b.txt <==\nиз-за ветра\n"},
  };
  WriteFile("b.txt", Cp("из-за ветра\r\n"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(write(in[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    input_ = in[0];
    auto run = std::async(std::launch::async, [&] { return Spawn(c.args, out[1]); });
    // What comes within a minute, while the writer still holds its end.
    std::string answer;
    char bytes[4096];
    pollfd ready{out[0], POLLIN, 0};
    while (answer.size() < c.answer.size() && poll(&ready, 1, 60'000) > 0) {
      const ssize_t n = read(out[0], bytes, sizeof bytes);
      if (n <= 0) break;
      answer.append(bytes, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(answer, c.answer);
    close(in[1]);
    EXPECT_EQ(run.get(), 0);
    input_ = -1;
    for (const int fd : {in[0], out[0], out[1]}) close(fd);
  }
}

// Under a Russian session the program's own messages are Russian, from the catalogue built
// beside it; the window's messages stay as the window has them.
TEST_F(ReportTest, TheProgramsOwnMessagesFollowTheUsersLanguage) {
  WriteFile("test.txt", "one\r\n");
  const std::string hint =
      "Использование: slovomer-report [КЛЮЧ]… КОМАНДА [ФАЙЛ]…\n"
      "Подробнее: «slovomer-report --help».\n";
  const std::pair<std::vector<std::string>, TReportRun> cases[] = {
      {{"words", "test.txt"}, {64, "", "slovomer-report: неизвестная команда «words»\n" + hint}},
      {{"-a", "line", "test.txt"},
       {64, "",
        "slovomer-report: --every-line допустим только с командами word и sentence\n" + hint}},
      {{"-n", "3", "line", "test.txt"},
       {2, "", "slovomer-report: Файл содержит только 1 строк.\n"}},
      {{"-n", "x", "line", "test.txt"},
       {1, "", "slovomer-report: 'x' is not a valid integer value.\n"}},
      // The text as it was given, though the window's code page has no such character.
      {{"-n", "٥", "line", "test.txt"},
       {1, "", "slovomer-report: '٥' is not a valid integer value.\n"}},
      {{"-n", "٥", "line", "-"}, {1, "", "slovomer-report: '٥' is not a valid integer value.\n"}},
  };
  environment_ = {"LANG=C.UTF-8", "LC_ALL=", "LANGUAGE=ru"};
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Report(args), expected);
  }
  const TReportRun help = Report({"--help"});
  EXPECT_TRUE(help.out.starts_with("Использование: slovomer-report [КЛЮЧ]… КОМАНДА [ФАЙЛ]…\n"))
      << help.out;
  EXPECT_NE(help.out.find("(Самое длинное слово в строке)"), std::string::npos) << help.out;
  const TReportRun version = Report({"--version"});
  EXPECT_NE(version.out.find("НЕТ НИКАКИХ ГАРАНТИЙ"), std::string::npos) << version.out;
  // English where the user asks for no language.
  environment_ = {"LANG=C.UTF-8", "LC_ALL=", "LANGUAGE="};
  EXPECT_EQ(Report({"words", "test.txt"}).err,
            "slovomer-report: unknown command 'words'\n"
            "Usage: slovomer-report [OPTION]... COMMAND [FILE]...\n"
            "Try 'slovomer-report --help' for more information.\n");
}

// A UTF-8 text read as Windows-1251 gets one line of hint, decided on its first 64 KiB; what the
// program writes and how it ends stay as they were.
TEST_F(ReportTest, AUtf8TextReadAsWindows1251GetsAHint) {
  const std::string cyrillic = "\xD0\x81\xD0\xB6 \xD0\xB8 \xD0\xBA\xD0\xBE\xD1\x82";  // «Ёж и кот»
  const std::string ascii(64 << 10, 'a');
  struct TCase {
    const char* what;
    std::string bytes;
    bool hint;
  };
  const TCase cases[] = {
      {"UTF-8 with Cyrillic", cyrillic + "\r\n", true},
      {"after a byte-order mark", "\xEF\xBB\xBF" + cyrillic, true},
      {"a character cut at 64 KiB", cyrillic + ascii.substr(cyrillic.size() + 1) + cyrillic, true},
      {"Windows-1251", Cp("Ёж и кот\r\n"), false},
      {"ASCII only", "plain text\r\n", false},
      {"UTF-8 without Cyrillic", "na\xC3\xAFve \xE2\x84\x96 1", false},
      {"Cyrillic only past 64 KiB", ascii + cyrillic, false},
      {"a malformed byte", cyrillic + "\xFF", false},
      {"an overlong form", cyrillic + "\xC0\xAE", false},
      {"a character cut short at the end", cyrillic + "\xD0", false},
      {"a Windows-1251 letter that starts a UTF-8 sequence", cyrillic + Cp(" ж") + "a", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("test.txt", c.bytes);
    const TReportRun run = Report({"line", "test.txt"});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.out, cp1251::ToUtf8(c.bytes.substr(0, c.bytes.find('\r'))) + "\n");
    EXPECT_EQ(run.err, c.hint ? "slovomer-report: test.txt: the file looks like UTF-8; "
                                "to read it as UTF-8, use --from=utf-8\n"
                              : "");
    // Read as UTF-8, the file gives no hint.
    EXPECT_EQ(Report({"--from=utf-8", "text", "test.txt"}).err, "");
  }
  // Among several files, each tells its own.
  WriteFile("u.txt", cyrillic);
  WriteFile("w.txt", Cp("Ёж"));
  const TReportRun run = Report({"text", "w.txt", "u.txt", "-"});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.err,
            "slovomer-report: u.txt: the file looks like UTF-8; to read it as UTF-8, use "
            "--from=utf-8\n");
}

// --help keeps to 79 columns in both languages, as GNU programs keep theirs, and each option's
// text starts in one column, its further lines two further in.
TEST_F(ReportTest, HelpKeepsTo79ColumnsAndOneColumnForTheOptions) {
  for (const char* language : {"", "ru"}) {
    SCOPED_TRACE(language);
    environment_ = {"LANG=C.UTF-8", "LC_ALL=", "LANGUAGE="s + language};
    const TReportRun run = Report({"--help"});
    ASSERT_EQ(run.exit, 0);
    std::istringstream lines(run.out);
    bool inOptions = false;
    for (std::string line; std::getline(lines, line);) {
      const QString shown = QString::fromStdString(line);
      EXPECT_LE(shown.size(), 79) << line;
      if (line.empty()) inOptions = false;
      if (!inOptions) {
        inOptions = line == "Options:" || line == "Ключи:";
        continue;
      }
      const auto firstText = [&](qsizetype from) {
        return shown.indexOf(QRegularExpression("\\S"), from);
      };
      if (line.starts_with("  -") || line.starts_with("      --"))
        EXPECT_EQ(firstText(shown.indexOf("  ", firstText(0))), 24) << line;
      else
        EXPECT_EQ(firstText(0), 26) << line;
    }
    EXPECT_FALSE(inOptions) << "no list of options ends";
  }
}

// Under a locale of another encoding than UTF-8 the program writes UTF-8 still, all of it: the
// answers, its own messages, the option parser's and the system's reasons, in the locale's
// language, the same bytes as under the UTF-8 locale of that language.
TEST_F(ReportTest, UnderAnotherEncodingsLocaleEverythingIsUtf8) {
  WriteFile("test.txt", Cp("Ёж и кот\r\n"));
  const std::string locales = Path("locales");
  std::filesystem::create_directory(locales);
  for (const char* charmap : {"UTF-8", "KOI8-R", "CP1251"}) {
    const std::string command = "localedef -i ru_RU -f "s + charmap + " '" + locales + "/ru_RU." +
                                charmap + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << ": scripts/deps.sh --test";
  }
  const std::vector<std::string> cases[] = {
      {"text", "test.txt", "missing.txt"}, {"-x", "word"}, {"-a", "line"}, {"-n", "ж", "line"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    environment_ = {"LOCPATH=" + locales, "LANGUAGE=", "LC_ALL=ru_RU.UTF-8"};
    const TReportRun utf8 = Report(args);
    EXPECT_NE(utf8.err, "");
    EXPECT_EQ(utf8.err.find('?'), std::string::npos) << utf8.err;
    for (const char* other : {"ru_RU.KOI8-R", "ru_RU.CP1251"}) {
      SCOPED_TRACE(other);
      environment_.back() = "LC_ALL="s + other;
      EXPECT_EQ(Report(args), utf8);
    }
  }
  // The system's reason is the locale's own, in Russian where the system has it.
  environment_ = {"LOCPATH=" + locales, "LANGUAGE=", "LC_ALL=ru_RU.KOI8-R"};
  if (std::filesystem::exists("/usr/share/locale/ru/LC_MESSAGES/libc.mo")) {
    EXPECT_EQ(Report({"text", "missing.txt"}).err, "slovomer-report: Cannot open file \"" +
                                                       Path("missing.txt") +
                                                       "\". Нет такого файла или каталога.\n");
  }
}

// Every byte value that a line can hold, and a file name with controls, DEL, a C1 control, a
// quotation mark and a byte of no UTF-8 character: the JSON stays valid, and a JSON parser reads
// back the text and the name.
TEST_F(ReportTest, JsonOfEveryByteValueParses) {
  std::string line = "x";
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n' && b != '.') line += static_cast<char>(b);
  const std::string name = "a\x01\x1F\"\\\x7F\xC2\x85\xC2\x9F\xFF\xD0\x96.txt";
  WriteFile(name, line + "\r\n");
  const TReportRun run = Report({"sentence", "-j", name});
  ASSERT_EQ(run.exit, 0) << run.err;
  WriteFile("out.json", run.out);
  // jq writes each string as raw UTF-8 on a line of its own.
  const std::string command = R"(jq -j '.text, "\n", .file, "\n"' < ')" + Path("out.json") + "'";
  FILE* jq = popen(command.c_str(), "r");
  ASSERT_NE(jq, nullptr);
  std::string parsed;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, jq)) > 0;) parsed.append(buffer, n);
  EXPECT_EQ(pclose(jq), 0) << run.out;
  EXPECT_EQ(parsed, cp1251::ToUtf8(line) + "\n" +
                        "a\x01\x1F\"\\\x7F\xC2\x85\xC2\x9F\xEF\xBF\xBD\xD0\x96.txt\n");
  // The controls, DEL and the C1 range are escaped, not written raw.
  for (const char* raw : {"\x01", "\x1F", "\x7F", "\xC2\x98", "\xC2\x85", "\xC2\x9F"})
    EXPECT_EQ(run.out.find(raw), std::string::npos) << testing::PrintToString(raw);
  for (const char* escaped : {"\\u0001", "\\u001F", "\\u007F", "\\u0098", "\\u0085", "\\u009F"})
    EXPECT_NE(run.out.find(escaped), std::string::npos) << escaped;
}

// A long list is answered in groups of files on several processors: every file's output and
// message still comes once, in the list's order, and the standard input in its turn.
TEST_F(ReportTest, EveryFileOfALongListComesInItsTurn) {
  std::vector<std::string> args = {"text"};
  std::string out, json, err;
  for (int k = 0; k < 600; ++k) {
    const std::string name = k == 300 ? "missing.txt" : k == 450 ? "-" : std::to_string(k) + ".txt";
    args.push_back(name);
    if (k == 300) {
      err += "slovomer-report: missing.txt: Cannot open file \"" + Path(name) +
             "\". No such file or directory.\n";
      continue;
    }
    if (k != 450) WriteFile(name, "w" + std::to_string(k) + "\r\n");
    out += (out.empty() ? "==> " : "\n==> ") + name + " <==\nw" + std::to_string(k) + "\n";
  }
  int fds[2];
  for (const int processors : {0, 2}) {
    SCOPED_TRACE(processors);
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::optional<TWriter> writer(std::in_place, "", fds[1], "w450");
    input_ = fds[0];
    const TReportRun run = Report(args, processors);
    input_ = -1;
    close(fds[0]);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(FirstDifference(run.out, out), "");
  }
}

}  // namespace

// Bad input and faults, each as the user meets it: odd files and file names, texts pasted into the
// line-number field, very long lines, and a check that no command ever writes.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "form_fixture.h"

// ---- A seam between the stat and the read of a file

// The line store takes a file's size with fstat and then reads that many bytes. To change the
// file in exactly that gap, or to make its reading fail, this fstat and this pread, which the test
// program's own calls reach before the C library's, act once they have stat'ed the planned file.
namespace {

struct TAfterStat {
  dev_t dev = 0;
  ino_t ino = 0;
  std::function<void()> change;  // run once, right after the stat
  bool failRead = false;         // a read of the file fails as a disk error would:
  int readsBefore = 0;           // the one after as many reads that succeed
};
TAfterStat afterStat;              // set by a test while planned is false
std::atomic<bool> planned{false};  // other threads of the toolkit stat files too
std::atomic<int> failingFd{-1};    // the read may come from another of the store's threads
std::atomic<int> readsLeft{0};     // reads of failingFd that succeed before the failing one

void Plan(TAfterStat plan) {
  afterStat = std::move(plan);
  planned = true;
}
// True when the plan was carried out; the plan is dropped either way.
bool Unplan() {
  const bool done = !planned.exchange(false);
  afterStat = {};
  return done;
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fstat(int fd, struct stat* info) noexcept {
  static const auto next = Next<int (*)(int, struct stat*)>("fstat");
  const int result = next(fd, info);
  if (result == 0 && planned && info->st_dev == afterStat.dev && info->st_ino == afterStat.ino) {
    planned = false;  // before the change, which may stat the file itself
    if (afterStat.failRead) {
      readsLeft = afterStat.readsBefore;
      failingFd = fd;
    }
    if (afterStat.change) afterStat.change();
  }
  return result;
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  int expected = fd;
  if (fd >= 0 && failingFd == fd && readsLeft.fetch_sub(1) <= 0 &&
      failingFd.compare_exchange_strong(expected, -1)) {
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, count, offset);
}

namespace {

namespace fs = std::filesystem;

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

using BadInputTest = FormTest;

// ---- Files

using BadInputFile = BadInputTest;

TEST_F(BadInputFile, EmptyFileAndNulBytesEndTheText) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {std::string("\0abc\r\ndef", 9), {}},
      {std::string("ab\r\nc\0d\r\ne", 10), {"ab", "c"}},
      {std::string("ab\r\ncd\0", 7), {"ab", "cd"}},
  };
  for (const auto& [bytes, lines] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    WriteFile("test.txt", bytes);
    Run(Form1->Button1, "");
    ExpectNoBox();
    EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(PanelLines(Form1->Memo1), lines);

    // The last line, or the line count when there is none.
    Run(Form1->Button2, QString::number(std::max<std::size_t>(lines.size(), 1)));
    EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, true, false}));
    if (lines.empty()) {
      ExpectLineCount(0);
      EXPECT_EQ(Form1->Edit2->text(), "");
      EXPECT_EQ(QApplication::focusWidget(), Form1->Edit2);
      EXPECT_EQ(PanelLines(Form1->Memo2), Lines{});
    } else {
      ExpectNoBox();
      EXPECT_EQ(PanelLines(Form1->Memo2), Lines{lines.back()});
    }
  }
  ExpectTheNextCommandAnswers();
}

TEST_F(BadInputFile, EveryByteValueIsACharacterOfItsLine) {
  // 255 down to 0: CR (13) and LF (10) break the text into three lines, the NUL at the end ends
  // it, and every other byte is a character.
  std::string bytes;
  for (int b = 255; b >= 0; --b) bytes += static_cast<char>(b);
  WriteFile("test.txt", bytes);
  const std::string first = bytes.substr(0, 255 - 13), second = "\x0C\x0B",
                    third = bytes.substr(255 - 9, 9);

  Click(Form1->Button1);
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{first, second, third}));
  Run(Form1->Button2, "3");
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{third});

  // Line 1 holds every word character in seven runs: А to я (64), ё, Ё, a to z, A to Z, the
  // digits, and the hyphen-minus. The full stop (0x2E) stands just before the hyphen-minus.
  Run(Form1->Button3, "1");
  EXPECT_EQ(PanelLines(Form1->Memo3),
            (Lines{bytes.substr(0, 64), "", Cp("в строке № 1 - всего слов  7"),
                   Cp("Самое длинное слово № 1 содержит символов  64")}));
  Run(Form1->Button4, "1");
  EXPECT_EQ(PanelLines(Form1->Memo3),
            (Lines{bytes.substr(0, 255 - 0x2E + 1), "", Cp("в строке № 1 - всего предложений  2"),
                   Cp("Самое длинное предложение № 1 содержит слов  6")}));
  ExpectNoBox();
}

TEST_F(BadInputFile, ATenMegabyteLineIsOneLineInEveryCommand) {
  // 1,310,720 sentences of two words, 10 MB; the blank after the last full stop makes one more.
  const std::string line = Repeat(Cp("да нет. "), 1'310'720);
  WriteFile("test.txt", line + "\r\nlast\r\n");

  Click(Form1->Button1);
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{line, "last"}));
  Run(Form1->Button2, "1");
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{line});
  Run(Form1->Button3, "1");
  EXPECT_EQ(PanelLines(Form1->Memo3),
            (Lines{Cp("нет"), "", Cp("в строке № 1 - всего слов  2621440"),
                   Cp("Самое длинное слово № 2 содержит символов  3")}));
  Run(Form1->Button4, "1");
  EXPECT_EQ(PanelLines(Form1->Memo3),
            (Lines{Cp("да нет."), "", Cp("в строке № 1 - всего предложений  1310721"),
                   Cp("Самое длинное предложение № 1 содержит слов  2")}));
  Run(Form1->Button2, "2");
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{"last"});
  ExpectNoBox();
}

TEST_F(BadInputFile, WhatCannotBeOpenedIsToldAndChangesNothing) {
  WriteFile("test.txt", "one\r\ntwo\r\n");
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("missing.txt", dir_ / "dangling");
  fs::create_symlink("loop", dir_ / "loop");
  const std::string cwd = dir_.string();
  const struct {
    std::string name, fullPath;
    const char* reason;
  } cases[] = {
      {"sub", cwd + "/sub", "Is a directory"},
      {".", cwd, "Is a directory"},
      {"..", dir_.parent_path().string(), "Is a directory"},
      {"/", "/", "Is a directory"},
      {"", "", "No such file or directory"},
      {"missing.txt", cwd + "/missing.txt", "No such file or directory"},
      {"nowhere/test.txt", cwd + "/nowhere/test.txt", "No such file or directory"},
      {"test.txt/", cwd + "/test.txt/", "Not a directory"},
      {"test.txt/x", cwd + "/test.txt/x", "Not a directory"},
      {"dangling", cwd + "/dangling", "No such file or directory"},
      {"loop", cwd + "/loop", "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    // Something in every panel, the whole text on view.
    Name("test.txt");
    Run(Form1->Button2, "2");
    Run(Form1->Button3, "1");
    Run(Form1->Button1, "1");
    ExpectNoBox();
    Name(c.name);
    for (TMemo* memo : {Form1->Memo1, Form1->Memo2, Form1->Memo3}) memo->Lines()->Add("kept");
    const TState before = State();
    for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4}) {
      Click(button);
      ExpectOpenError(c.fullPath, c.reason);
      EXPECT_EQ(State(), before);
    }
  }
  ExpectTheNextCommandAnswers();
}

TEST_F(BadInputFile, AFifoAndDevicesReadAsEmptyFiles) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0) << std::strerror(errno);
  for (const char* name : {"fifo", "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(name);
    Name(name);
    Click(Form1->Button1);
    ExpectNoBox();
    EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(PanelLines(Form1->Memo1), Lines{});
    Run(Form1->Button4, "1");
    ExpectLineCount(0);
    EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(PanelLines(Form1->Memo3), Lines{});
  }
  ExpectTheNextCommandAnswers();
}

// Root reads every file, so the test runs itself again as the unprivileged user nobody.
TEST_F(BadInputFile, AnUnreadableFileIsTold) {
  if (geteuid() == 0) {
    // A copy of the test program, under the same name, where the unprivileged user may run it.
    const fs::path copy =
        dir_ / "bin" / fs::path(QCoreApplication::applicationFilePath().toStdString()).filename();
    fs::create_directory(copy.parent_path());
    fs::copy_file(QCoreApplication::applicationFilePath().toStdString(), copy);
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(copy.parent_path(), fs::perms::all);
    // A runtime folder of its own for the toolkit, inside the test's folder.
    const fs::path runtime = dir_ / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0) << std::strerror(errno);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    ExpectThisTestPassesIn("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--"},
                           QString::fromStdString(copy.string()), environment, 120'000);
    return;
  }
  WriteFile("test.txt", "secret\r\n");
  fs::permissions(dir_ / "test.txt", fs::perms::none);
  Click(Form1->Button1);
  ExpectOpenError(Path("test.txt"), "Permission denied");
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, false}));
  Run(Form1->Button3, "1");
  ExpectOpenError(Path("test.txt"), "Permission denied");
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, false}));
  ExpectTheNextCommandAnswers();
}

TEST_F(BadInputFile, AFileDeletedBetweenTwoCommandsIsToldAndItsOldLinesStay) {
  WriteFile("test.txt", "one\r\ntwo\r\n");
  Click(Form1->Button1);
  fs::remove(dir_ / "test.txt");
  Click(Form1->Button1);
  ExpectOpenError(Path("test.txt"), "No such file or directory");
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{"one", "two"}));
  Run(Form1->Button2, "2");
  ExpectOpenError(Path("test.txt"), "No such file or directory");
  EXPECT_EQ(VisiblePanels(), (std::vector<bool>{true, false, false}));

  WriteFile("test.txt", "three\r\n");
  Run(Form1->Button2, "1");
  ExpectNoBox();
  EXPECT_EQ(PanelLines(Form1->Memo2), Lines{"three"});
}

TEST_F(BadInputFile, AFileChangedBetweenTwoCommandsIsReadAfresh) {
  const std::string first = "old1\r\nold2\r\nold3\r\nold4\r\nold5\r\n";  // 30 bytes
  const struct {
    const char* what;
    std::string second;
    Lines lines;
  } cases[] = {
      {"same size, same time",
       "new1\r\nnew2\r\nnew3\r\nnew4\r\nnew5\r\n",
       {"new1", "new2", "new3", "new4", "new5"}},
      {"same size, a NUL inside",
       std::string("new1\r\nne\0w2\r\nnew3\r\nnew4\r\nnew5\n", 30),
       {"new1", "ne"}},
      {"a little shorter", "new1\r\nnew2\r\nnew3\r\n", {"new1", "new2", "new3"}},
      {"much shorter", "n\r\n", {"n"}},
      {"longer", first + "new6\r\n", {"old1", "old2", "old3", "old4", "old5", "new6"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("test.txt", first);
    Run(Form1->Button1, "5");
    ASSERT_EQ(PanelLines(Form1->Memo1).size(), 5u);

    const auto time = fs::last_write_time(dir_ / "test.txt");
    WriteFile("test.txt", c.second);
    fs::last_write_time(dir_ / "test.txt", time);
    Click(Form1->Button1);
    ExpectNoBox();
    EXPECT_EQ(PanelLines(Form1->Memo1), c.lines);
    Click(Form1->Button2);
    if (c.lines.size() >= 5) {
      ExpectNoBox();
      EXPECT_EQ(PanelLines(Form1->Memo2), Lines{c.lines[4]});
    } else {
      ExpectLineCount(static_cast<int>(c.lines.size()));
    }
  }
}

// The file changes after its size has been taken and before it is read: the lines are those of
// as many bytes as the size said, or of as many as were left, never bytes of an earlier reading.
TEST_F(BadInputFile, AFileCutOrGrownWhileItIsReadGivesTheBytesThatWereRead) {
  const std::string before = "old1\r\nold2\r\nold3\r\nold4\r\n";
  const std::string now = "new1\r\nnew2\r\nnew3\r\nnew4\r\n";
  const struct {
    const char* what;
    bool readBefore;  // a first command has read a file of the same size
    std::string content;
    std::function<void(const fs::path&)> change;
    Lines lines, next;
  } cases[] = {
      {"cut to half",
       true,
       now,
       [](const fs::path& p) { fs::resize_file(p, 12); },
       {"new1", "new2"},
       {"new1", "new2"}},
      {"cut to half, first reading",
       false,
       now,
       [](const fs::path& p) { fs::resize_file(p, 12); },
       {"new1", "new2"},
       {"new1", "new2"}},
      {"cut inside a line",
       true,
       now,
       [](const fs::path& p) { fs::resize_file(p, 15); },
       {"new1", "new2", "new"},
       {"new1", "new2", "new"}},
      {"cut to nothing", true, now, [](const fs::path& p) { fs::resize_file(p, 0); }, {}, {}},
      {"the text shown, cut to half",
       true,
       before,
       [](const fs::path& p) { fs::resize_file(p, 12); },
       {"old1", "old2"},
       {"old1", "old2"}},
      {"grown",
       true,
       now,
       [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "new5\r\n"; },
       {"new1", "new2", "new3", "new4"},
       {"new1", "new2", "new3", "new4", "new5"}},
      {"grown by a line break",
       true,
       "new1\r\nnew2\r",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "\nnew3"; },
       {"new1", "new2"},
       {"new1", "new2", "new3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Name("other.txt");  // a fresh window would do as well; this empties the panels
    WriteFile("test.txt", c.readBefore ? before : "");
    Name("test.txt");
    Click(Form1->Button1);

    WriteFile("test.txt", c.content);
    struct stat info {};
    ASSERT_EQ(::stat(Path("test.txt").c_str(), &info), 0);
    Plan({info.st_dev, info.st_ino, [&] { c.change(dir_ / "test.txt"); }});
    Click(Form1->Button1);
    EXPECT_TRUE(Unplan()) << "no fstat of the file: the change was not made in the gap";
    ExpectNoBox();
    EXPECT_EQ(PanelLines(Form1->Memo1), c.lines);

    Click(Form1->Button1);
    EXPECT_EQ(PanelLines(Form1->Memo1), c.next);
  }
}

// The file is read into a new block, into the last one's, or beside the text that the panels
// show, which an unchanged file is only compared with; a large file is read in chunks at once,
// and fails in the middle.
TEST_F(BadInputFile, AReadErrorIsToldAndChangesNothing) {
  const std::string large = Repeat(std::string(998, 'a') + "\r\n", 48 << 10);
  const std::string larger = Repeat(std::string(998, 'b') + "\r\n", 48 << 10);
  const struct {
    const char* what;
    std::string before, now;
    int readsBefore;
    std::string second;  // the new file's second line
  } cases[] = {
      {"first reading", "", "new1\r\nnew2\r\n", 0, "new2"},
      {"same size as before", "old1\r\nold2\r\n", "new1\r\nnew2\r\n", 0, "new2"},
      {"unchanged", "new1\r\nnew2\r\n", "new1\r\nnew2\r\n", 0, "new2"},
      {"changed, in the middle", large, larger, 100, std::string(998, 'b')},
      {"unchanged, in the middle", larger, larger, 100, std::string(998, 'b')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Name("other.txt");
    WriteFile("test.txt", c.before);
    Name("test.txt");
    Run(Form1->Button1, "2");
    Run(Form1->Button2, "2");
    boxes_.shown.clear();

    WriteFile("test.txt", c.now);
    struct stat info {};
    ASSERT_EQ(::stat(Path("test.txt").c_str(), &info), 0);
    for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4}) {
      const TState before = State();
      Plan({info.st_dev, info.st_ino, nullptr, true, c.readsBefore});
      Click(button);
      EXPECT_TRUE(Unplan()) << "no fstat of the file";
      EXPECT_EQ(failingFd.exchange(-1), -1) << "the file was not read";
      ExpectBox(TShownBox::Error, "Stream read error.");
      EXPECT_EQ(State(), before);
    }
    Run(Form1->Button2, "2");
    ExpectNoBox();
    EXPECT_EQ(PanelLines(Form1->Memo2), Lines{c.second});
  }
}

// ---- File names

using BadInputName = BadInputTest;

TEST_F(BadInputName, NamesAreTakenAsTypedWithEveryCharacter) {
  const struct {
    std::string file, typed;
  } cases[] = {
      {"текст.txt", "текст.txt"},                 // Cyrillic letters
      {"日本語.txt", "日本語.txt"},               // letters Windows-1251 cannot hold
      {" a b ", " a b "},                         // blanks before, inside and after
      {"test.txt", "./sub/../test.txt"},          // a folder part, resolved
      {"test.txt", dir_.string() + "/test.txt"},  // a full path
  };
  fs::create_directory(dir_ / "sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::ofstream(dir_ / fs::u8path(c.file), std::ios::binary) << "found\r\n";
    Name(c.typed);
    Run(Form1->Button2, "1");
    ExpectNoBox();
    EXPECT_EQ(PanelLines(Form1->Memo2), Lines{"found"});
    fs::remove(dir_ / fs::u8path(c.file));
  }
}

TEST_F(BadInputName, AMissingNameIsShownWhole) {
  WriteFile("test.txt", "x\r\n");
  const std::string folders = Repeat(std::string(49, 'd') + "/", 5);  // 250 characters
  fs::create_directories(dir_ / folders);
  std::ofstream(dir_ / folders / std::string(50, 'f'), std::ios::binary) << "deep\r\n";
  const struct {
    std::string typed;
    const char* reason;      // none: the file opens
    std::string shown = "";  // the name in the box, when Windows-1251 cannot hold it as typed
  } cases[] = {
      {" test.txt", "No such file or directory"},
      {"test.txt ", "No such file or directory"},
      {" test.txt ", "No such file or directory"},
      {"нет.txt", "No such file or directory"},
      {"%1 %s \"q\".txt", "No such file or directory"},  // signs that a format would take
      // Characters outside the code page show as "?", one for each.
      {"日本語.txt", "No such file or directory", "???.txt"},
      {"😀.txt", "No such file or directory", "?.txt"},
      {folders + std::string(50, 'f'), nullptr},  // 300 characters in six parts
      {std::string(300, 'n'), "File name too long"},
      {std::string(5000, 'n'), "File name too long"},
      {Repeat("d/", 2500), "File name too long"},
      {std::string(40'000, 'n'), "File name too long"},  // longer than Qt's default limit
      // A NUL names no file, and the box shows it as the field does, as a blank.
      {std::string("test.txt\0junk", 13), "Invalid argument", "test.txt junk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.substr(0, 80));
    Name(c.typed);
    Run(Form1->Button2, "1");
    if (!c.reason) {
      ExpectNoBox();
      EXPECT_EQ(PanelLines(Form1->Memo2), Lines{"deep"});
      continue;
    }
    ExpectOpenError(Path(c.shown.empty() ? c.typed : c.shown), c.reason);
    EXPECT_EQ(Form1->Edit1->text(), U(c.typed));
  }
  ExpectTheNextCommandAnswers();
}

// ---- Texts pasted into the line-number field

using BadInputNumber = BadInputTest;

TEST_F(BadInputNumber, PastedTextsSelectRejectOrAreNoNumber) {
  std::string file;
  for (int i = 1; i <= 12; ++i) file += "line" + std::to_string(i) + "\r\n";
  WriteFile("test.txt", file);

  enum { Select, Reject, NoNumber };
  const struct {
    QString text;
    int outcome;
    int line = 0;     // the line selected
    QString shown{};  // the text in the error box when it is not the field's own
  } cases[] = {
      {"   7", Select, 7},
      {"+7", Select, 7},
      {"-7", Reject},
      {"-0", Reject},
      {"+0", Reject},
      {"00000000000000000012", Select, 12},   // 20 digits, most of them leading zeros
      {QString(9999, '0') + "7", Select, 7},  // 10,000 characters
      {QString(9999, ' ') + "7", Select, 7},
      {"\t7", NoNumber},
      {"7 ", NoNumber},
      {" ", NoNumber},
      {"   ", NoNumber},
      {"+", NoNumber},
      {"-", NoNumber},
      {"+-7", NoNumber},
      {"- 7", NoNumber},
      {"7-", NoNumber},
      {"1e1", NoNumber},
      {"1.0", NoNumber},
      {"1,0", NoNumber},
      {"$A", Select, 10},
      {"$a", Select, 10},
      {"0x0A", Select, 10},
      {"0XA", Select, 10},
      {"xA", Select, 10},
      {"X0a", Select, 10},
      {"+$C", Select, 12},
      {"$000000000C", Select, 12},  // leading zeros are not significant
      {"-$1", Reject},
      {"$FFFFFFFF", Reject},  // -1
      {"$7FFFFFFF", Reject},
      {"$80000000", Reject},
      {"$100000000", NoNumber},  // nine significant digits
      {"$", NoNumber},
      {"0x", NoNumber},
      {"$G", NoNumber},
      {"0x 1", NoNumber},
      {"0x-1", NoNumber},
      {"00x1", NoNumber},
      {"2147483647", Reject},
      {"-2147483648", Reject},
      {"2147483648", NoNumber},
      {"-2147483649", NoNumber},
      {"12345678901234567890", NoNumber},
      {QString(10000, '7'), NoNumber},
      {QString(40'000, '7'), NoNumber},  // longer than Qt's default limit
      {QString::fromUtf8("семь"), NoNumber},
      {QString::fromUtf8("№7"), NoNumber},
      // Characters that Windows-1251 cannot hold reach the program as "?", one for each.
      {QString::fromUtf8("７"), NoNumber, 0, "?"},  // a full-width digit
      {QString::fromUtf8("٣"), NoNumber, 0, "?"},   // an Arabic-Indic digit
      {QString::fromUtf8("7😀"), NoNumber, 0, "7?"},
  };
  for (QPushButton* button : {Form1->Button2, Form1->Button3, Form1->Button4}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(button->text().toStdString() + ": " + c.text.left(40).toStdString());
      Name("test.txt");
      Run(Form1->Button1, "1");
      Form1->Edit2->setText(c.text);
      const TState before = State();
      Click(button);
      TMemo* panel = button == Form1->Button2 ? Form1->Memo2 : Form1->Memo3;
      const std::vector<bool> commandPanel = {false, panel == Form1->Memo2, panel == Form1->Memo3};
      switch (c.outcome) {
        case Select: {
          ExpectNoBox();
          EXPECT_EQ(VisiblePanels(), commandPanel);
          EXPECT_EQ(Form1->Edit2->text(), c.text);
          const std::string line = "line" + std::to_string(c.line);
          if (button == Form1->Button2)
            EXPECT_EQ(PanelLines(panel), Lines{line});
          else
            EXPECT_EQ(
                PanelLines(panel).at(2),
                Cp("в строке № ") + std::to_string(c.line) +
                    Cp(button == Form1->Button3 ? " - всего слов  1" : " - всего предложений  1"));
          break;
        }
        case Reject:
          ExpectLineCount(12);
          EXPECT_EQ(VisiblePanels(), commandPanel);
          EXPECT_EQ(PanelLines(panel), Lines{});
          EXPECT_EQ(Form1->Edit2->text(), "");
          EXPECT_EQ(QApplication::focusWidget(), Form1->Edit2);
          break;
        case NoNumber:
          ExpectBox(TShownBox::Error, QString("'%1' is not a valid integer value.")
                                          .arg(c.shown.isEmpty() ? c.text : c.shown));
          EXPECT_EQ(State(), before);
          EXPECT_EQ(QApplication::focusWidget(), button);  // where the click put it
          break;
      }
    }
  }
  ExpectTheNextCommandAnswers();
}

// ---- Many words and sentences on one line

using BadInputLongLine = BadInputTest;

// The last word is the longest and the last sentence has the most words, so a table that stops
// early names the wrong one.
TEST_F(BadInputLongLine, EveryWordAndSentenceCountsUpToAMillion) {
  for (const int n : {1, 1000, 1001, 1'000'000}) {
    SCOPED_TRACE(n);
    const std::string count = std::to_string(n);
    WriteFile("test.txt", Repeat("a ", n - 1) + "bb\r\n" + Repeat("a.", n - 1) + "b b.\r\n");
    Run(Form1->Button3, "1");
    ExpectNoBox();
    EXPECT_EQ(VisiblePanels(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(PanelLines(Form1->Memo3),
              (Lines{"bb", "", Cp("в строке № 1 - всего слов  ") + count,
                     Cp("Самое длинное слово № ") + count + Cp(" содержит символов  2")}));
    Run(Form1->Button4, "2");
    ExpectNoBox();
    EXPECT_EQ(PanelLines(Form1->Memo3),
              (Lines{"b b.", "", Cp("в строке № 2 - всего предложений  ") + count,
                     Cp("Самое длинное предложение № ") + count + Cp(" содержит слов  2")}));
  }
  // Of equals the first wins, however many there are.
  WriteFile("test.txt", Repeat("ab ", 1'000'000) + "\r\n" + Repeat("a b. ", 1'000'000) + "\r\n");
  Run(Form1->Button3, "1");
  EXPECT_EQ(PanelLines(Form1->Memo3), (Lines{"ab", "", Cp("в строке № 1 - всего слов  1000000"),
                                             Cp("Самое длинное слово № 1 содержит символов  2")}));
  Run(Form1->Button4, "2");
  EXPECT_EQ(PanelLines(Form1->Memo3),
            (Lines{"a b.", "", Cp("в строке № 2 - всего предложений  1000001"),
                   Cp("Самое длинное предложение № 1 содержит слов  2")}));
}

// ---- No command writes

using BadInputNoWrite = BadInputTest;

// Every entry of a folder, whole: its kind, its bytes and its times.
std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> listing;
  const auto describe = [](const fs::path& p) {
    struct stat info {};
    ::lstat(p.c_str(), &info);
    std::ostringstream out;
    out << std::oct << info.st_mode << std::dec << " " << info.st_size << " " << info.st_mtim.tv_sec
        << "." << info.st_mtim.tv_nsec << " " << info.st_ctim.tv_sec << "." << info.st_ctim.tv_nsec;
    if (S_ISREG(info.st_mode)) out << " " << std::ifstream(p, std::ios::binary).rdbuf();
    return out.str();
  };
  listing["."] = describe(dir);
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    listing[fs::relative(entry.path(), dir).string()] = describe(entry.path());
  return listing;
}

TEST_F(BadInputNoWrite, NoCommandCreatesOrChangesAFile) {
  WriteFile("test.txt", Cp("Раз два.\r\nТри\r\n"));
  WriteFile("empty.txt", "");
  fs::create_directory(dir_ / "sub");
  // Times far in the past, so that any write would show even on a coarse clock.
  for (const char* name : {"test.txt", "empty.txt", "sub", "."}) {
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, name, times, 0), 0);
  }
  const auto before = Listing(dir_);

  for (const char* name : {"test.txt", "empty.txt", "missing.txt", "sub", ""}) {
    Name(name);
    for (QPushButton* button : {Form1->Button1, Form1->Button2, Form1->Button3, Form1->Button4})
      for (const char* number : {"", "1", "2", "0", "3", "x"}) Run(button, number);
  }
  Form1->Edit2->clear();
  Type(Form1->Edit2, "12a\b");
  Name("test.txt");
  Type(Form1->Edit1, "x\b");
  Click(Form1->Button1);
  EXPECT_EQ(PanelLines(Form1->Memo1), (Lines{Cp("Раз два."), Cp("Три")}));

  EXPECT_EQ(Listing(dir_), before);
}

}  // namespace

// The line split and the loading of a named file into the line store.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "line_split.h"
#include "memory.h"
#include "reference.h"
#include "scan_paths.h"
#include "string_list.h"

namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const TLineIndex& index) {
  Lines lines;
  for (std::size_t i = 0; i < index.Count(); ++i) lines.emplace_back(index.Line(i));
  return lines;
}

Lines LinesOf(const TStringList& store) {
  Lines lines;
  for (int i = 0; i < store.Count(); ++i) lines.emplace_back(store.Strings(i));
  return lines;
}

Lines Split(const std::string& text) { return LinesOf(TLineIndex(text)); }

Lines ReferenceLines(const std::string& text) {
  const std::vector<std::string_view> lines = reference::Lines(text);
  return {lines.begin(), lines.end()};
}

TEST(LineSplitTest, BreaksAreCrLfOrCrLfAndNulEndsTheText) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {std::string("\0abc", 4), {}},
      {"\r\n", {""}},
      {"\n", {""}},
      {"\r", {""}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\n\n", {"", ""}},
      {"\r\r", {"", ""}},
      {std::string("abcd\0efg\nh", 10), {"abcd"}},
      {std::string("ab\r\0\n", 5), {"ab"}},
      // A little-endian UTF-16 text: mark, letter, then the NUL of its high byte ends it.
      {std::string("\xFF\xFE\x41\0B\0", 6), {"\xFF\xFE\x41"}},
      {"\xEF\xBB\xBFtext", {"\xEF\xBB\xBFtext"}},
      {"tab\tff\f\x1A\x80\xFF", {"tab\tff\f\x1A\x80\xFF"}},
  };
  for (const auto& [text, lines] : cases)
    EXPECT_EQ(Split(text), lines) << testing::PrintToString(text);
}

TEST(LineSplitTest, LongTextsSplitAlikeAcrossEveryBlockBoundary) {
  OnEveryScanPath([&] {
    // The scan takes 64 bytes at a time: put each kind of break at every offset around a block end.
    for (const std::string brk : {"\r\n", "\n", "\r", "\n\r", "\r\r\n"}) {
      for (std::size_t at = 55; at < 140; ++at) {
        std::string text(at, 'x');
        text += brk;
        text += std::string(70, 'y');
        Lines expected = {std::string(at, 'x')};
        if (brk == "\n\r" || brk == "\r\r\n") expected.push_back("");
        expected.push_back(std::string(70, 'y'));
        ASSERT_EQ(Split(text), expected) << at << testing::PrintToString(brk);
      }
    }
  });
}

// The text as the store reads a file: in chunks from the given starts, each scanned in reads of
// `readSize` bytes as they arrive; the chunk numbered `shortOne` gets only `got` bytes, as when the
// file is cut while it is read.
Lines SplitInChunks(const std::string& text, const std::vector<std::size_t>& starts,
                    std::size_t readSize, std::size_t shortOne = SIZE_MAX, std::size_t got = 0) {
  std::vector<TChunk> chunks;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
    TChunk& c = chunks.emplace_back(text.data(), starts[k], end - starts[k]);
    const std::size_t size = k == shortOne ? got : c.Size();
    std::size_t have = 0;
    while (have < size) {
      have = std::min(size, have + readSize);
      if (!c.Scan(have)) break;  // a NUL has ended the text
    }
    c.Finish(have);
  }
  TLineIndex index;
  const std::size_t segments = index.Join(chunks);
  index.Reserve();
  for (std::size_t k = 0; k < segments; ++k) index.Write(k);
  return LinesOf(index);
}

TEST(LineSplitTest, ATextReadInChunksSplitsAsAWhole) {
  OnEveryScanPath([&] {
    std::string text;
    for (int i = 0; i < 40; ++i)
      text += std::string(i % 7, 'x') + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n");
    text += "\n\r\r\n";
    const std::string tail = std::string("tail\0after\n", 11);
    for (const std::string& t : {text, text + tail}) {
      const Lines whole = ReferenceLines(t);
      for (std::size_t readSize : {1, 5, 64, 1000}) {
        // Two chunks cut at every place, and three with one byte in the middle.
        for (std::size_t cut = 0; cut <= t.size(); ++cut) {
          ASSERT_EQ(SplitInChunks(t, {0, cut}, readSize), whole) << readSize << " " << cut;
          if (cut < t.size()) {
            ASSERT_EQ(SplitInChunks(t, {0, cut, cut + 1}, readSize), whole)
                << readSize << " " << cut;
          }
        }
      }
    }
  });
}

TEST(LineSplitTest, TheTextEndsWhereAChunkCameShort) {
  const std::string text = "one\r\ntwo\r\nthree\r\nfour\r\n";
  const std::vector<std::size_t> starts = {0, 5, 12, 20};
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t size = (k + 1 < starts.size() ? starts[k + 1] : text.size()) - starts[k];
    for (std::size_t got = 0; got < size; ++got)
      ASSERT_EQ(SplitInChunks(text, starts, 3, k, got),
                ReferenceLines(text.substr(0, starts[k] + got)))
          << k << " " << got;
  }
}

TEST(LineSplitTest, MoreLinesThanTheStoreCanCountIsAnInsertionError) {
  for (const std::string text : {"a\nb\nc\n", "a\nb\nc"}) {
    EXPECT_EQ(TLineIndex(text, 3).Count(), 3u);
    try {
      const TLineIndex index(text, 2);
      ADD_FAILURE() << "no error for " << testing::PrintToString(text);
    } catch (const EOutOfResources& error) {
      EXPECT_EQ(error.Message(), "Unable to insert a line");
    }
  }
}

class LineStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/slovomer-store-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  // The message of the error that loading the name raises; empty when it loads.
  static std::string LoadError(TStringList& store, const std::string& name) {
    try {
      store.LoadFromFile(name);
      return "";
    } catch (const EFOpenError& error) {
      return error.Message();
    }
  }

  std::filesystem::path dir_;
};

TEST_F(LineStoreTest, FailedOpensNameTheFullPathAndTheSystemsReason) {
  TStringList store;
  store.LoadFromFile(Write("kept.txt", "one\ntwo\n"));
  const std::string missing = (dir_ / "missing.txt").string();
  const std::pair<std::string, std::string> cases[] = {
      {missing, "Cannot open file \"" + missing + "\". No such file or directory"},
      {dir_.string(), "Cannot open file \"" + dir_.string() + "\". Is a directory"},
      {"", "Cannot open file \"\". No such file or directory"},
      // The system would take the name up to the NUL and open kept.txt.
      {(dir_ / "kept.txt").string() + std::string("\0junk", 5),
       "Cannot open file \"" + (dir_ / "kept.txt junk").string() + "\". Invalid argument"},
  };
  for (const auto& [name, message] : cases) EXPECT_EQ(LoadError(store, name), message);
  // The store keeps the lines of the last file that loaded.
  ASSERT_EQ(store.Count(), 2);
  EXPECT_EQ(store.Strings(1), "two");
}

TEST_F(LineStoreTest, AFileWithoutTheRightToReadFailsWithItsReason) {
  const std::string name = Write("secret.txt", "hidden\n");
  chmod(name.c_str(), 0);
  chmod(dir_.c_str(), 0755);
  // The super-user reads any file: try as an ordinary user in a child process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    TStringList store;
    _exit(LoadError(store, name) == "Cannot open file \"" + name + "\". Permission denied" ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LineStoreTest, NamesAreUsedExactlyAsTyped) {
  TStringList store;
  const std::pair<std::string, std::string> files[] = {
      {"\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82.txt", "cyrillic"},  // текст.txt in UTF-8
      {" padded.txt ", "blanks"},
  };
  for (const auto& [name, content] : files) {
    Write(name, content);
    store.LoadFromFile((dir_ / name).string());
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(store.Strings(0), content);
  }
  EXPECT_NE(LoadError(store, (dir_ / "padded.txt").string()), "");
}

TEST_F(LineStoreTest, AFifoOrADeviceReadsAsEmptyWithoutWaiting) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TStringList store;
  store.LoadFromFile(Write("a.txt", "a\n"));
  store.LoadFromFile(fifo);
  EXPECT_EQ(store.Count(), 0);
  store.LoadFromFile("/dev/null");
  EXPECT_EQ(store.Count(), 0);
}

// The system's own files tell the size 0 and still have content; each is read to its end. The
// environment of a child is one such file whose content the test chooses: a variable of many
// lines, longer than the first block the store reads into.
TEST_F(LineStoreTest, AFileThatTellsTheSizeZeroIsReadToItsEnd) {
  std::string variable = "LINES=";
  for (int i = 0; variable.size() < 120'000; ++i)
    variable += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
  char* const envp[] = {variable.data(), const_cast<char*>("SECOND=1"), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/bin/sleep", nullptr, nullptr, argv, envp), 0);
  const std::string childEnviron = "/proc/" + std::to_string(child) + "/environ";
  const auto contentOf = [](const std::string& name) {
    std::ostringstream content;
    content << std::ifstream(name, std::ios::binary).rdbuf();
    return content.str();
  };
  // posix_spawn returns while the child's exec is under way, a moment before the system shows
  // the child's environment.
  for (int i = 0; i < 500 && contentOf(childEnviron).empty(); ++i) usleep(10'000);

  TStringList store;
  store.LoadFromFile(Write("before.txt", "before\n"));
  for (const std::string name : {"/proc/version", "/proc/self/comm", "/proc/self/cmdline",
                                 "/proc/filesystems", childEnviron.c_str()}) {
    SCOPED_TRACE(name);
    struct stat info {};
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    ASSERT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(info.st_size, 0);
    const Lines expected = ReferenceLines(contentOf(name));
    ASSERT_FALSE(expected.empty());
    store.LoadFromFile(name);
    EXPECT_EQ(LinesOf(store), expected);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // An empty file is still read as empty.
  store.LoadFromFile(Write("empty.txt", ""));
  EXPECT_EQ(store.Count(), 0);
}

// A large file is read in chunks at once; a chunk starts at a multiple of 2 MiB. Here a
// CR LF is cut at every such place, and a second file ends its text with a NUL far inside.
TEST_F(LineStoreTest, ALargeFileGivesTheLinesOfItsWholeText) {
  constexpr std::size_t kMiB = 1 << 20;
  std::string text;
  const char* const breaks[] = {"\r\n", "\n", "\r\n", "\r", "\r\n"};
  for (std::size_t i = 0; text.size() < 48 * kMiB; ++i)
    text += std::string(i % 77, static_cast<char>('a' + i % 26)) + breaks[i % 5];
  for (std::size_t at = 2 * kMiB; at < text.size(); at += 2 * kMiB) {
    text[at - 1] = '\r';
    text[at] = '\n';
  }
  std::string withNul = text;
  withNul[30 * kMiB + 7] = '\0';
  TStringList store;
  for (const std::string* bytes : {&text, &withNul}) {
    store.LoadFromFile(Write("large.txt", *bytes));
    const Lines expected = ReferenceLines(*bytes);
    ASSERT_EQ(store.Count(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(store.Strings(static_cast<int>(i)), expected[i]) << i;
  }
}

TEST_F(LineStoreTest, LinesSharedWithAViewStayAsTheyWereAcrossReloads) {
  TStringList store;
  // The same size each time: the store would read it into its own block again.
  const std::string first = Write("a.txt", "one\ntwo\n"), second = Write("b.txt", "six\nten\n");
  store.LoadFromFile(first);
  const TSharedLine two = store.Strings(1);
  EXPECT_EQ(two.Number(), 1u);
  std::shared_ptr<const TLineIndex> shown;  // a view that holds the text
  ASSERT_TRUE(two.Index());
  shown = *two.Index();
  EXPECT_EQ(shown->Line(1).data(), two.data());
  store.LoadFromFile(second);
  EXPECT_EQ(LinesOf(*shown), (Lines{"one", "two"}));
  EXPECT_EQ(LinesOf(store), (Lines{"six", "ten"}));
  // The old text is no longer the store's: a line handed out from it is not taken for one of the
  // store's lines, while a line handed out now is.
  EXPECT_EQ(two, "two");
  EXPECT_FALSE(two.Index());
  ASSERT_TRUE(store.Strings(1).Index());
  EXPECT_EQ(store.Strings(1).Index()->get(), &store.Index());
}

// While a view holds a text, the store reads the next file beside it, into the memory of the
// text that the view let go before, when the file fits it. Here files of one size: the second
// takes new memory, the third the memory of the first, with ten times its lines, and the fourth
// that of the second, with a tenth of them. Each time the store has the new file's lines and the
// view the lines that it holds.
TEST_F(LineStoreTest, AReloadBesideAViewIntoTheTextThatTheViewLetGoHasTheNewLines) {
  GiveBackSpare();
  // 72 MiB, more than the memory question is asked for, in lines of `length` bytes.
  const auto text = [](std::size_t length, char letter, const char* lineBreak) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (std::size_t{72} << 20); ++i)
      bytes += std::string(length - 1 - i % 2, static_cast<char>(letter + i % 3)) + lineBreak;
    bytes.resize(std::size_t{72} << 20, 'z');
    return bytes;
  };
  const std::string files[] = {text(1000, 'a', "\r\n"), text(1000, 'd', "\n"), text(100, 'g', "\r"),
                               text(10000, 'm', "\r\n")};
  TStringList store;
  store.LoadFromFile(Write("0.txt", files[0]));
  std::shared_ptr<const TLineIndex> view = *store.Strings(0).Index();
  for (std::size_t k = 1; k < std::size(files); ++k) {
    SCOPED_TRACE(k);
    store.LoadFromFile(Write(std::to_string(k) + ".txt", files[k]));
    EXPECT_EQ(LinesOf(store), ReferenceLines(files[k]));
    EXPECT_EQ(LinesOf(*view), ReferenceLines(files[k - 1]));
    view = *store.Strings(0).Index();
  }
}

// A text of about 50 MiB, read in chunks at once, in lines of up to 99 bytes ended by CR LF, LF
// and CR in turn, without a break at its end.
std::string ChunkedText() {
  const char* const breaks[] = {"\r\n", "\n", "\r"};
  std::string text;
  for (std::size_t i = 0; text.size() < (std::size_t{50} << 20); ++i)
    text += std::string(i % 97 + 2, static_cast<char>('a' + i % 26)) + breaks[i % 3];
  text += "end";
  return text;
}

// A file read again while a view holds the store's text, as each command reads it: unchanged,
// the store keeps that text, which the view shows, with its lines; and still tells that its lines
// were replaced, so that a list of them is drawn again.
TEST_F(LineStoreTest, AReloadOfAnUnchangedFileBesideAViewKeepsTheTextShown) {
  for (const std::string& bytes : {std::string("one\ntwo\r\nthree"), ChunkedText()}) {
    SCOPED_TRACE(bytes.size());
    const std::string name = Write("same.txt", bytes);
    TStringList store;
    store.LoadFromFile(name);
    const std::shared_ptr<const TLineIndex> view = *store.Strings(0).Index();
    int changing = 0, changed = 0;
    store.OnChanging = [&] { ++changing; };
    store.OnChanged = [&] { ++changed; };
    store.LoadFromFile(name);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(LinesOf(store), ReferenceLines(bytes));
    EXPECT_EQ(&store.Index(), view.get());
    ASSERT_TRUE(store.Strings(0).Index());
    EXPECT_EQ(store.Strings(0).Index()->get(), view.get());
  }
}

// A file changed while a view holds the store's text, by one byte at its start, in its middle or
// at its very end, or to another size: the store has the new lines, and the view still those it
// holds.
TEST_F(LineStoreTest, AFileChangedWhileAViewHoldsTheTextGivesTheNewLines) {
  const std::string shown = ChunkedText();
  const std::string middle = "mid\ndle";
  const struct {
    const char* what;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"first byte", [](std::string& t) { t[0] = 'z'; }},
      {"a byte in the middle", [](std::string& t) { t[t.size() / 2] = '\n'; }},
      {"last byte", [](std::string& t) { t.back() = 'x'; }},
      {"a line break at the end", [](std::string& t) { t.back() = '\n'; }},
      {"longer", [](std::string& t) { t += "\nmore"; }},
      {"shorter", [](std::string& t) { t.pop_back(); }},
      {"a small file", [&](std::string& t) { t = middle; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string now = shown;
    c.change(now);
    ASSERT_NE(ReferenceLines(now), ReferenceLines(shown));
    TStringList store;
    store.LoadFromFile(Write("file.txt", shown));
    const std::shared_ptr<const TLineIndex> view = *store.Strings(0).Index();
    store.LoadFromFile(Write("file.txt", now));
    EXPECT_EQ(LinesOf(store), ReferenceLines(now));
    EXPECT_EQ(LinesOf(*view), ReferenceLines(shown));
  }
}

}  // namespace

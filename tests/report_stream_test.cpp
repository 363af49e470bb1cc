// slovomer-report's reading a run of lines at a time gives what reading the whole text gives:
// the same lines with the same numbers, and line N as the whole text has it, whatever the block
// and however the runs cut the text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "cp1251.h"
#include "every_line.h"
#include "line_split.h"
#include "stream.h"

namespace {

struct TCase {
  const char* name;
  std::string text;
  TFrom from = TFrom::Cp1251;
};

// The lines that the whole-file path reads: of the text as it is, or of its Windows-1251 twin.
std::string WholeText(const TCase& c) {
  if (c.from == TFrom::Cp1251) return std::string(TLineIndex(c.text).Text());
  std::string_view text = TLineIndex(c.text).Text();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return cp1251::FromUtf8(text);
}

// Each line with its number and its end marked, so that a line moved, cut or joined shows.
void Mark(std::size_t index, std::string_view line, std::string& out, TOutput* = nullptr) {
  out.append(std::to_string(index)).append(":").append(line).append("|\n");
}

// A temporary file holding `bytes`, open for reading from its start; closed at the end.
struct TTempFile {
  explicit TTempFile(std::string_view bytes = {}) : file(std::tmpfile()) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    std::rewind(file);
  }
  ~TTempFile() { std::fclose(file); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  int Fd() const { return fileno(file); }
  std::string Read() const {
    std::string bytes;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      bytes.append(buffer, n);
    return bytes;
  }
  std::FILE* file;
};

const std::string kLong(300, 'x');  // longer than every block below

const TCase kCases[] = {
    {"Empty", ""},
    {"LfWithoutBreakAtTheEnd", "one\ntwo\n\nthree"},
    {"LfWithBreakAtTheEnd", "one\ntwo\n\nthree\n"},
    {"CrWithoutBreakAtTheEnd", "one\rtwo\r\rthree"},
    {"CrWithBreakAtTheEnd", "one\rtwo\r\rthree\r"},
    {"CrLfWithoutBreakAtTheEnd", "one\r\ntwo\r\n\r\nthree"},
    {"CrLfWithBreakAtTheEnd", "one\r\ntwo\r\n\r\nthree\r\n"},
    {"MixedBreaks", "a\r\rb\n\nc\r\n\r\nd\n\re\r\n"},
    {"OnlyBreaks", "\r\n\r\n\n\r\r"},
    {"LineLongerThanTheBlock", "a\r\n" + kLong + "\r\nb\r\n" + kLong},
    {"LongLineAlone", kLong},
    {"NulEndsTheText", std::string("one\r\ntwo\0three\r\nfour", 20)},
    {"Utf8WithByteOrderMark",
     "\xEF\xBB\xBF\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE\r\n\xE2\x82\xAC\n"
     "\xD0\r\xF0\x9F\x98\x80\xD0\xB0",
     TFrom::Utf8},
    {"Utf8LongLine", "\xD0\xB0\n" + kLong + "\xD0\xB1\xD0", TFrom::Utf8},
};

class ReportStreamTest : public testing::TestWithParam<TCase> {};

TEST_P(ReportStreamTest, EveryLineAsTheWholeTextGivesIt) {
  const TCase& c = GetParam();
  const std::string whole = WholeText(c);
  const TLineIndex lines(whole);
  std::string expected;
  for (std::size_t i = 0; i < lines.Count(); ++i) Mark(i, lines.Line(i), expected);
  for (const std::size_t block : {1, 2, 3, 5, 64, 1 << 16}) {
    for (const std::size_t maxLines : {1, 2, 1000}) {
      for (const std::size_t threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "block " << block << ", at most " << maxLines
                                        << " lines, " << threads << " threads");
        const TTempFile in(c.text), out;
        TLineStream stream(in.Fd(), c.from, 0, block, maxLines);
        TOutput output(out.Fd());
        StreamEveryLine(stream, c.from, threads, Mark, output);
        output.Flush();
        EXPECT_EQ(out.Read(), expected);
      }
    }
  }
}

TEST_P(ReportStreamTest, LineNIsTheWholeTextsAndLineNBeyondTheEndCountsTheLines) {
  const TCase& c = GetParam();
  const std::string whole = WholeText(c);
  const TLineIndex lines(whole);
  for (const std::size_t block : {1, 3, 64}) {
    // The regular file's size is told, as the program tells it.
    for (std::size_t N = 0; N <= lines.Count() + 1; ++N) {
      SCOPED_TRACE(testing::Message() << "block " << block << ", line " << N);
      const TTempFile in(c.text);
      TLineStream stream(in.Fd(), c.from, c.text.size(), block, 2);
      TBytes run;
      std::string_view line;
      std::size_t count = 0;
      const bool found = FindLine(stream, c.from, static_cast<std::int64_t>(N), run, line, count);
      EXPECT_EQ(found, N >= 1 && N <= lines.Count());
      if (found)
        EXPECT_EQ(line, lines.Line(N - 1));
      else
        EXPECT_EQ(count, lines.Count());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, ReportStreamTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Line 1 is read without the rest of the text: a read past it would fail here.
TEST(ReportStreamLineTest, LineOneIsReadWithoutTheRest) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "first\r\nsecond", 13), 13);  // the writer stays open: no end yet
  TLineStream stream(ends[0], TFrom::Cp1251, 0, 4, 1);
  TBytes run;
  std::string_view line;
  std::size_t count = 0;
  ASSERT_TRUE(FindLine(stream, TFrom::Cp1251, 1, run, line, count));
  EXPECT_EQ(line, "first");
  close(ends[0]);
  close(ends[1]);
}

// Millions of short lines, from a file and through a pipe: the most that the stream holds at
// once follows its block and the longest line, not the text; every line comes, and line N is
// found, the last one too.
TEST(ReportStreamMemoryTest, AStreamHoldsABlockAndTheLongestLineWhateverTheText) {
  const std::string cyrillic = "\xEA\xEE\xF2";  // «кот» in Windows-1251
  struct TShape {
    const char* what;
    std::string line;  // repeated
    std::size_t times;
  };
  const TShape shapes[] = {
      {"empty lines", "\n", 3'000'000},
      {"lines of 10 bytes", cyrillic + " " + cyrillic + " ab\r\n", 2'000'000},
      {"lines of 50 bytes", std::string(48, 'x') + "\r\n", 400'000},
      {"a line of 1 MiB among short ones", std::string(1 << 20, 'x') + "\r\n" + cyrillic + "\n",
       20},
  };
  for (const TShape& shape : shapes) {
    for (const TFrom from : {TFrom::Cp1251, TFrom::Utf8}) {
      std::string text;
      for (std::size_t i = 0; i < shape.times; ++i) text += shape.line;
      if (from == TFrom::Utf8) text = cp1251::ToUtf8(text);
      const TLineIndex lines(text, TLineIndex::kNoLimit);
      std::size_t longest = 0;
      for (std::size_t i = 0; i < lines.Count(); ++i)
        longest = std::max(longest, lines.Line(i).size());
      const std::size_t bound = 2 * kStreamBlock + 2 * longest;
      for (const bool pipe : {false, true}) {
        for (const bool everyLine : {true, false}) {
          SCOPED_TRACE(testing::Message() << shape.what << (from == TFrom::Utf8 ? ", UTF-8" : "")
                                          << (pipe ? ", through a pipe" : ", from a file")
                                          << (everyLine ? ", every line" : ", the last line"));
          std::optional<TTempFile> file;
          int ends[2] = {-1, -1};
          std::jthread writer;
          if (pipe) {
            ASSERT_EQ(::pipe(ends), 0);
            writer = std::jthread([&] {
              for (std::size_t at = 0; at < text.size();) {
                const ssize_t n = write(ends[1], text.data() + at, text.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
              }
              close(ends[1]);
            });
          } else {
            file.emplace(text);
          }
          TLineStream stream(pipe ? ends[0] : file->Fd(), from, pipe ? 0 : text.size());
          if (everyLine) {
            std::atomic<std::size_t> seen = 0;
            const TTempFile out;
            TOutput output(out.Fd());
            StreamEveryLine(
                stream, from, 4,
                [&](std::size_t, std::string_view, std::string&, TOutput*) { ++seen; }, output);
            EXPECT_EQ(seen.load(), lines.Count());
          } else {
            TBytes run;
            std::string_view line;
            std::size_t count = 0;
            EXPECT_TRUE(
                FindLine(stream, from, static_cast<std::int64_t>(lines.Count()), run, line, count));
            EXPECT_EQ(count, lines.Count());
          }
          EXPECT_LE(stream.MostHeld(), bound);
          if (writer.joinable()) writer.join();
          if (pipe) close(ends[0]);
        }
      }
    }
  }
}

}  // namespace

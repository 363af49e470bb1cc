// slovomer-report's reading a run of lines at a time gives what reading the whole text gives:
// the same lines with the same numbers, and line N as the whole text has it, whatever the block
// and however the runs cut the text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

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
void Mark(std::size_t index, std::string_view line, std::string& out) {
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

}  // namespace

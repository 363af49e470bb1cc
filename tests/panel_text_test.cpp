// The text of a panel: its lines shared or copied, edits, undo and redo, each against a plain
// UTF-16 string with the same edits applied.
#include "panel_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "line_split.h"

namespace {

// A text whose lines the panel shares, kept alive by the panel alone.
std::shared_ptr<const TLineIndex> SharedLines(const std::string& text) {
  struct THeld {
    std::string text;
    TLineIndex index;
  };
  auto held = std::make_shared<THeld>();
  held->text = text;
  held->index = TLineIndex(held->text);
  return {held, &held->index};
}

// The whole text and the place of every line, as the plain string has them.
void ExpectText(const TPanelText& panel, const std::u16string& expected) {
  ASSERT_EQ(panel.Text(0, panel.Size()), expected);
  std::size_t line = 0, start = 0;
  for (std::size_t i = 0; i <= expected.size(); ++i) {
    if (i < expected.size() && expected[i] != u'\n') continue;
    EXPECT_EQ(panel.LineStart(line), start) << "line " << line;
    EXPECT_EQ(panel.LineEnd(line), i) << "line " << line;
    for (std::size_t offset = start; offset <= i; ++offset)
      EXPECT_EQ(panel.LineOf(offset), line) << "offset " << offset;
    ++line, start = i + 1;
  }
  EXPECT_EQ(panel.LineCount(), line);
  EXPECT_EQ(panel.CheckInvariants(), "");
}

void AddAll(TPanelText& panel, const std::shared_ptr<const TLineIndex>& lines) {
  for (std::size_t i = 0; i < lines->Count(); ++i)
    ASSERT_TRUE(panel.AddLine(TSharedLine(lines, i)));
}

TEST(PanelTextTest, LinesAreSharedOrCopiedAndEachIsFollowedByABreak) {
  // Windows-1251: "Ёж" is A8 E6.
  const auto lines = SharedLines("one\r\n\xA8\xE6\n\nlast");
  TPanelText panel(2);  // a checkpoint every two lines, so that the search between them counts
  AddAll(panel, lines);
  panel.AddLine("copied\r\nin two\rand three");
  ASSERT_TRUE(panel.AddLine(TSharedLine(lines, 1)));  // shared again, out of order
  // A line whose holder has gone on to another text is no longer one of its lines.
  std::shared_ptr<const TLineIndex> holder = SharedLines("not one of its lines");
  const TSharedLine gone(holder, 0);
  const std::shared_ptr<const TLineIndex> bytes = holder;
  holder = lines;
  EXPECT_FALSE(panel.AddLine(gone));
  panel.AddLine(std::string_view(gone));
  ExpectText(panel, u"one\nЁж\n\nlast\ncopied\nin two\nand three\nЁж\nnot one of its lines\n");
}

// Runs of lines and parts of lines, added at once, make the text that the same lines added one
// by one and copied make; an edit then finds every line where the copy has it.
TEST(PanelTextTest, LinesAddedAtOnceAndPartsOfLinesReadAsTheSameLinesCopied) {
  // Windows-1251: "Ёж" is A8 E6.
  const auto lines = SharedLines("one\r\n\xA8\xE6\n\nfour five\rsix\nlast");
  struct TAdd {
    bool part;  // a part of line `first`: [a, a + b); else `a` lines from `first` on
    std::size_t first, a, b = 0;
  };
  struct TCase {
    const char* name;
    std::vector<TAdd> adds;
  };
  const TCase cases[] = {
      {"every line at once", {{false, 0, 6}}},
      {"runs that go on from each other", {{false, 0, 2}, {false, 2, 1}, {false, 3, 3}}},
      {"a run after a line of its own", {{false, 1, 1}, {false, 0, 6}}},
      {"a part, then the lines it comes from", {{true, 3, 5, 4}, {false, 3, 2}}},
      {"a whole line as a part, and an empty part",
       {{true, 5, 0, 4}, {true, 0, 2, 0}, {false, 4, 1}}},
      {"no lines", {{false, 2, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPanelText panel(2), copied;
    for (const TAdd& add : c.adds) {
      const TSharedLine first(lines, add.first);
      if (add.part) {
        ASSERT_TRUE(panel.AddPart(first, add.a, add.b));
        copied.AddLine(first.substr(add.a, add.b));
        continue;
      }
      ASSERT_TRUE(panel.AddLines(first, add.a));
      for (std::size_t i = add.first; i < add.first + add.a; ++i) copied.AddLine(lines->Line(i));
    }
    const std::size_t middle = copied.Size() / 2;
    ExpectText(panel, copied.Text(0, copied.Size()));
    for (TPanelText* text : {&panel, &copied}) text->Replace(middle, middle + 3, u"\n");
    ExpectText(panel, copied.Text(0, copied.Size()));
  }
  // A whole index at once, as its text ends with each kind of break or none.
  for (const char* ending : {"", "\r\n", "\r", "\n", "\r\n\r\n", "\n\r"}) {
    SCOPED_TRACE(testing::PrintToString(ending));
    const auto whole = SharedLines(std::string("a\r\n\r\nbc\rd\n") + ending);
    TPanelText panel(2), copied;
    ASSERT_TRUE(panel.AddLines(TSharedLine(whole, 0), whole->Count()));
    for (std::size_t i = 0; i < whole->Count(); ++i) copied.AddLine(whole->Line(i));
    // The end first, as a panel asks for its last page before the lines above it.
    const std::size_t last = copied.LineCount() - 2;
    EXPECT_EQ(panel.LineOf(copied.Size() - 1), last);
    EXPECT_EQ(panel.LineStart(last), copied.LineStart(last));
    ExpectText(panel, copied.Text(0, copied.Size()));
  }
  // More lines than the index holds, or a part beyond its line, add nothing.
  TPanelText panel;
  EXPECT_FALSE(panel.AddLines(TSharedLine(lines, 4), 3));
  EXPECT_FALSE(panel.AddPart(TSharedLine(lines, 0), 2, 2));
  EXPECT_EQ(panel.Size(), 0u);
}

TEST(PanelTextTest, EditsMatchTheSameEditsOnAString) {
  struct TEdit {
    std::size_t from, to;
    std::u16string text;
  };
  struct TCase {
    const char* name;
    std::vector<TEdit> edits;
  };
  const TCase cases[] = {
      {"typing into a shared line", {{1, 1, u"x"}, {2, 2, u"y"}}},
      {"a break splits a line", {{2, 2, u"\n"}}},
      {"deleting a break joins lines", {{3, 4, u""}}},
      {"across several lines and pieces", {{2, 2, u"AB"}, {1, 12, u"-"}}},
      {"everything, then new text", {{0, 100, u""}, {0, 0, u"new\ntext"}}},
      {"at the very end", {{19, 19, u"tail"}}},
      {"a replacement holding breaks", {{4, 7, u"a\nb\nc"}, {0, 1, u""}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = SharedLines("one\ntwo\r\nthree\n");
    TPanelText panel(1);
    AddAll(panel, lines);
    panel.AddLine("four");
    std::u16string reference = u"one\ntwo\nthree\nfour\n";
    for (const TEdit& e : c.edits) {
      const std::size_t to = std::min(e.to, reference.size());
      const TPanelText::TChange change = panel.Replace(e.from, e.to, e.text);
      EXPECT_EQ(change, (TPanelText::TChange{e.from, to - e.from, e.text.size()}));
      reference.replace(e.from, to - e.from, e.text);
      ExpectText(panel, reference);
    }
    // Undone one by one back to the start, and redone to the end.
    for (std::size_t i = c.edits.size(); i-- > 0;) ASSERT_TRUE(panel.Undo());
    EXPECT_FALSE(panel.CanUndo());
    ExpectText(panel, u"one\ntwo\nthree\nfour\n");
    while (panel.CanRedo()) panel.Redo();
    ExpectText(panel, reference);
  }
}

TEST(PanelTextTest, TypingGoesBackInOneStepUntilItMovesElsewhere) {
  struct TCase {
    const char* name;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // replaced when typed
    std::vector<std::u16string> texts;                        // by these; deleted by ""
    std::u16string afterOneUndo;
  };
  const TCase cases[] = {
      // "abc" typed one after another: undone together.
      {"characters in a row", {{0, 0}, {1, 1}, {2, 2}}, {u"x", u"x", u"x"}, u"line\n"},
      // Typed at the start, then elsewhere: the second run alone.
      {"a jump", {{0, 0}, {1, 1}, {5, 5}}, {u"x", u"x", u"x"}, u"xxline\n"},
      // Backspace three times from the end of "line": undone together.
      {"backspaces", {{3, 4}, {2, 3}, {1, 2}}, {u"", u"", u""}, u"line\n"},
      // Delete three times at the start.
      {"deletes", {{0, 1}, {0, 1}, {0, 1}}, {u"", u"", u""}, u"line\n"},
      // Typing after deleting is a step of its own, and so is deleting after typing.
      {"deleting then typing", {{3, 4}, {3, 3}}, {u"", u"x"}, u"lin\n"},
      {"typing then deleting", {{4, 4}, {4, 5}, {3, 4}}, {u"x", u"", u""}, u"linex\n"},
      // A line break typed or deleted is a step of its own.
      {"typing across a break", {{0, 0}, {1, 1}, {2, 2}}, {u"x", u"\n", u"y"}, u"x\nline\n"},
      {"deleting across a break", {{4, 5}, {3, 4}, {2, 3}}, {u"", u"", u""}, u"line"},
      // Typing over a selection goes on with the typing after it.
      {"typing over a selection", {{0, 5}, {1, 1}}, {u"x", u"y"}, u"line\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPanelText panel;
    panel.AddLine("line");
    for (std::size_t i = 0; i < c.ranges.size(); ++i)
      panel.Replace(c.ranges[i].first, c.ranges[i].second, c.texts[i], true);
    panel.Undo();
    EXPECT_EQ(panel.Text(0, panel.Size()), c.afterOneUndo);
  }
  // Steps that are not typed stay apart, and a new line starts the history afresh.
  TPanelText panel;
  panel.AddLine("ab");
  panel.Replace(0, 0, u"x");
  panel.Replace(1, 1, u"y");
  panel.Undo();
  EXPECT_EQ(panel.Text(0, panel.Size()), u"xab\n");
  panel.AddLine("c");
  EXPECT_FALSE(panel.CanUndo());
  EXPECT_FALSE(panel.CanRedo());
}

TEST(PanelTextTest, AFewLinesOfALargeTextAreCopiedAndTheTextIsLetGo) {
  const std::string big = "first\n" + std::string(1000, 'x') + "\n";
  struct TCase {
    const char* name;
    std::vector<std::size_t> lines;
    bool held;
  };
  const TCase cases[] = {
      {"one short line", {0}, false},
      {"the long line", {1}, true},
      {"every line", {0, 1}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = SharedLines(big);
    const std::weak_ptr<const TLineIndex> watched = lines;
    TPanelText panel;
    std::u16string expected;
    for (const std::size_t i : c.lines) {
      ASSERT_TRUE(panel.AddLine(TSharedLine(lines, i)));
      expected += std::u16string(lines->Line(i).begin(), lines->Line(i).end()) + u'\n';
    }
    // What the copy will take is told before it is made: the short line, or nothing.
    EXPECT_EQ(panel.FewLinesSize(), c.held ? 0u : lines->Line(0).size());
    panel.CopyFewLines();
    EXPECT_EQ(panel.FewLinesSize(), 0u);
    EXPECT_EQ(panel.CheckInvariants(), "");
    lines.reset();
    EXPECT_EQ(!watched.expired(), c.held);
    EXPECT_EQ(panel.Text(0, panel.Size()), expected);
    panel.Clear();
    EXPECT_TRUE(watched.expired());
  }
}

TEST(PanelTextTest, UndoAndRedoTellWhatTheyTakeOut) {
  TPanelText panel;
  panel.AddLine("abc");
  panel.Replace(1, 2, u"XYZ");
  std::u16string removed = u"stale";
  EXPECT_EQ(panel.Undo(&removed), (TPanelText::TChange{1, 3, 1}));
  EXPECT_EQ(removed, u"XYZ");
  EXPECT_EQ(panel.Redo(&removed, 0), (TPanelText::TChange{1, 1, 3}));
  EXPECT_EQ(removed, u"");
  EXPECT_EQ(panel.Undo(&removed, 2), (TPanelText::TChange{1, 3, 1}));
  EXPECT_EQ(removed, u"XY");
  EXPECT_EQ(panel.Text(0, panel.Size()), u"abc\n");
  EXPECT_TRUE(panel.Redo());
  EXPECT_FALSE(panel.Redo(&removed));
  EXPECT_EQ(removed, u"XY");  // nothing redone, nothing told
}

TEST(PanelTextTest, ATextThatOnlyTheForgottenHistoryShowedIsLetGo) {
  auto lines = SharedLines("one\ntwo\n");
  const std::weak_ptr<const TLineIndex> watched = lines;
  TPanelText panel;
  AddAll(panel, lines);
  lines.reset();
  panel.Replace(0, panel.Size(), u"typed");
  EXPECT_FALSE(watched.expired());  // the deletion can still be undone
  panel.AddLine("more");
  EXPECT_TRUE(watched.expired());
  ExpectText(panel, u"typedmore\n");
}

}  // namespace

// Where the keys put the caret over texts beyond the code page: characters beyond the basic
// plane, combining marks, flags and sequences joined by ZWJ, in rows cut inside a word and across
// the places where a long line is laid out in parts. The reference is the line's character
// clusters found over the whole line at once.
#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "memo_fixture.h"

namespace {

// The places between the character clusters of a text, found over the whole of it.
std::set<int> ClusterEdges(const QString& text) {
  std::set<int> edges;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) edges.insert(static_cast<int>(at));
  return edges;
}

QString Repeated(const char* utf8, int times) { return QString::fromUtf8(utf8).repeated(times); }

// A line of a kind, with the place in it where the clusters are to be looked at.
struct TLine {
  const char* name;
  QString text;
  int near;
};

std::vector<TLine> Lines() {
  constexpr int kEdge = 4096;  // where a long line's first part ends when no blank is near
  const QString x = QString(kEdge, u'x');
  return {
      {"characters beyond the basic plane in rows cut inside a word", Repeated("😀", 300), 0},
      {"letters beyond the basic plane across the edge of a part",
       x.left(kEdge - 1) + Repeated("𝔸", 4) + Repeated("y", 40), kEdge - 1},
      {"a combining mark across the edge of a part",
       x.left(kEdge - 1) + QString::fromUtf8("e\u0301z\u0301\u0302") + Repeated("y", 40),
       kEdge - 1},
      {"a mark after a blank at the edge of a part",
       x.left(kEdge - 2) + QString::fromUtf8(" \u0301") + Repeated("y", 40), kEdge - 2},
      {"flags across the edge of a part", x.left(kEdge - 3) + Repeated("🇷🇺", 3) + Repeated("y", 40),
       kEdge - 3},
      {"a run of 200 flags, one of them across the edge of a part",
       x.left(kEdge - 2 * 201) + Repeated("🇷🇺", 200) + Repeated("y", 40), kEdge - 2},
      {"a family joined by ZWJ across the edge of a part",
       x.left(kEdge - 5) + QString::fromUtf8("👩‍👩‍👧‍👦") + Repeated("y", 40),
       kEdge - 5},
      {"marks, flags and ZWJ among words",
       Repeated("a\u0301b\u0308 🇫🇷🇩🇪 👨‍👩‍👧 ", 40), 0},
  };
}

class MemoCaretTest : public BareMemoTest {
 protected:
  // A memo narrow enough that the line wraps, holding `text` and a line after it.
  TMemo* With(const QString& text) {
    TMemo* memo = Memo({}, {160, 120});
    QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(
        0, text + QStringLiteral("\nnext\n"));
    QApplication::processEvents();
    return memo;
  }
  static int Caret(TMemo* memo) { return TextOf(memo)->cursorPosition(); }
  static void At(TMemo* memo, int offset) { TextOf(memo)->setCursorPosition(offset); }
  // The row on the screen that holds offset, as [start, end), with the line's break after its
  // last row.
  static std::pair<int, int> RowOf(TMemo* memo, int offset) {
    int start = 0, end = 0;
    TextOf(memo)->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
    return {start, end};
  }
};

TEST_F(MemoCaretTest, KeysMoveAndSelectByCharacterClusters) {
  for (const TLine& line : Lines()) {
    SCOPED_TRACE(line.name);
    TMemo* memo = With(line.text);
    const std::set<int> edges = ClusterEdges(line.text);
    const int end = static_cast<int>(line.text.size());
    // The clusters near the place, and the ends of the rows there.
    std::set<int> starts;
    for (const int edge : edges)
      if (edge >= line.near - 12 && edge <= line.near + 24) starts.insert(edge);
    for (int at = std::max(0, line.near - 200); at < std::min(end, line.near + 400);) {
      const auto [from, to] = RowOf(memo, at);
      for (const int edge : {from, to}) {
        const auto next = edges.lower_bound(edge);
        for (auto e = next == edges.begin() ? next : std::prev(next);
             e != edges.end() && *e <= edge + 8; ++e)
          starts.insert(*e);
      }
      if (to <= at) break;
      at = to;
    }
    for (const int start : starts) {
      SCOPED_TRACE("from " + std::to_string(start));
      At(memo, start);
      ASSERT_EQ(Caret(memo), start);

      if (start < end) {
        QTest::keyClick(memo, Qt::Key_Right);
        EXPECT_EQ(Caret(memo), *edges.upper_bound(start)) << "Right";
      }
      if (start > 0) {
        At(memo, start);
        QTest::keyClick(memo, Qt::Key_Left);
        EXPECT_EQ(Caret(memo), *std::prev(edges.lower_bound(start))) << "Left";
      }

      // End: the row's end, before the blank where a row wraps; Shift+End selects to it.
      const auto [rowStart, rowEnd] = RowOf(memo, start);
      int expected = rowEnd;
      if (rowEnd > end)
        expected = end;  // the line's last row: before its break
      else if (line.text[rowEnd - 1].isSpace())
        expected = rowEnd - 1;
      At(memo, start);
      QTest::keyClick(memo, Qt::Key_End);
      EXPECT_EQ(Caret(memo), expected) << "End in the row " << rowStart << ".." << rowEnd;
      EXPECT_TRUE(edges.contains(Caret(memo))) << "End";
      At(memo, start);
      QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
      EXPECT_EQ(Selection(memo), std::make_pair(start, std::max(start, expected))) << "Shift+End";

      // Up and Down keep the column, each landing between two clusters.
      At(memo, start);
      for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}) {
        QTest::keyClick(memo, key);
        EXPECT_TRUE(edges.contains(Caret(memo)) || Caret(memo) > end)
            << (key == Qt::Key_Up ? "Up" : "Down") << " to " << Caret(memo);
      }

      // What is typed comes between two clusters, the caret after it.
      At(memo, start);
      QTest::keyClick(memo, Qt::Key_End);
      const int typedAt = Caret(memo);
      QTest::keyClick(memo, Qt::Key_Z);
      EXPECT_EQ(TextOf(memo)->text(0, end + 1),
                line.text.left(typedAt) + u'z' + line.text.mid(typedAt));
      EXPECT_EQ(Caret(memo), typedAt + 1);
      QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
      ASSERT_EQ(TextOf(memo)->text(0, end), line.text);
    }
  }
}

TEST_F(MemoCaretTest, AClickOrAReaderInsideAClusterPutsTheCaretBeforeIt) {
  for (const TLine& line : Lines()) {
    SCOPED_TRACE(line.name);
    TMemo* memo = With(line.text);
    const std::set<int> edges = ClusterEdges(line.text);
    for (int at = std::max(0, line.near - 8); at < line.near + 16; ++at) {
      At(memo, at);
      EXPECT_EQ(Caret(memo), *std::prev(edges.upper_bound(at))) << "placed at " << at;
      TextOf(memo)->setSelection(0, at, line.near + 20);
      EXPECT_EQ(Selection(memo).first, *std::prev(edges.upper_bound(at))) << "selected from " << at;
    }
    // A click past the end of each row on the screen.
    const QRect area = memo->viewport()->rect();
    for (int y = 6; y < area.height(); y += 6) {
      QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(area.width() - 2, y));
      EXPECT_TRUE(edges.contains(Caret(memo)) || Caret(memo) > line.text.size())
          << "clicked at y " << y << ": " << Caret(memo);
    }
  }
}

// A line without blanks is cut into rows at the panel's width alone: every row but its last holds
// as many of its characters as the first, across the places where it is laid out in parts, and
// so also near its end when the caret goes there at once, and after typing in it.
TEST_F(MemoCaretTest, ALineWithoutBlanksWrapsAtTheWidthOnly) {
  const auto rowsBack = [](TMemo* memo, int from, int count) {
    std::vector<int> lengths;
    for (int at = from; count-- > 0 && at > 0;) {
      const auto [start, end] = RowOf(memo, at - 1);
      lengths.insert(lengths.begin(), end - start);
      at = start;
    }
    return lengths;
  };
  {
    TMemo* memo = With(QString(10000, u'x'));
    const std::vector<std::string> rows = Rows(memo);
    ASSERT_GT(rows.size(), 40u);
    for (std::size_t i = 1; i + 2 < rows.size(); ++i)
      EXPECT_EQ(rows[i].size(), rows[0].size()) << "row " << i;
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Right);
    QTest::keyClick(memo, Qt::Key_X);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    const std::vector<int> lengths = rowsBack(memo, 10001, 60);
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i)
      EXPECT_EQ(lengths[i], static_cast<int>(rows[0].size())) << "after typing, row " << i;
  }
  TMemo* memo = With(QString(200000, u'x'));
  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  const std::vector<int> lengths = rowsBack(memo, 200000, 120);
  ASSERT_EQ(lengths.size(), 120u);
  for (std::size_t i = 0; i + 1 < lengths.size(); ++i)
    EXPECT_EQ(lengths[i], lengths[0]) << "near the end, row " << i;
}

// A line without blanks that the user jumps far into, within the reach that the panel lays out
// from the line's start or a known part: its rows are those it has when laid out from the line's
// start row after row, as scrolling down from there lays them out, with no short row anywhere.
TEST_F(MemoCaretTest, AJumpWithinTheReachFindsTheRowsOfTheLineFromItsStart) {
  constexpr int kReach = static_cast<int>(TMemoLayout::kReach);
  const QString cyrillic(100000, u'ж');
  const QString longer(3 * qsizetype{kReach}, u'ж');
  const auto bar = [](TMemo* memo, int value) { memo->verticalScrollBar()->setValue(value); };
  struct TCase {
    const char* name;
    QString text;
    std::function<void(TMemo*)> jump;
  };
  const TCase cases[] = {
      {"Ctrl+End", cyrillic,
       [](TMemo* memo) { QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier); }},
      {"Ctrl+End on a line as long as the reach", QString(kReach, u'x'),
       [](TMemo* memo) { QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier); }},
      {"the scroll bar dragged three quarters down", cyrillic,
       [&](TMemo* memo) { bar(memo, memo->verticalScrollBar()->maximum() * 3 / 4); }},
      {"a click after the scroll bar's jump", cyrillic,
       [&](TMemo* memo) {
         bar(memo, memo->verticalScrollBar()->maximum() / 2);
         QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier,
                           memo->viewport()->rect().center());
       }},
      {"a reader's caret put within the reach of a longer line", longer,
       [](TMemo* memo) { TextOf(memo)->setCursorPosition(kReach - 100); }},
      {"the scroll bar dragged to within the reach of a longer line", longer,
       [&](TMemo* memo) { bar(memo, kReach - 5000); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemo* jumped = With(c.text);
    c.jump(jumped);
    QApplication::processEvents();
    ASSERT_GT(TextOf(jumped)->cursorPosition() + jumped->verticalScrollBar()->value(), 30000);
    const std::vector<std::string> rows = Rows(jumped);
    const std::vector<std::string> fromTheStart = Rows(With(c.text));
    ASSERT_GT(rows.size(), 1000u);
    EXPECT_EQ(rows.size(), fromTheStart.size());
    const auto differs = std::ranges::mismatch(rows, fromTheStart);
    EXPECT_TRUE(differs.in1 == rows.end())
        << "row " << differs.in1 - rows.begin() << " has " << differs.in1->size() << " bytes";
  }
}

// Typing in a line without blanks within the reach, or a new size of its panel, lays out only
// the rows shown: the rows and, after typing, the view are those of a panel given the text as it
// is then, and the scroll bar's end, moved by what was typed or in proportion to the size, is
// that panel's within a few rows until the view goes to the end, which measures it: the last row
// then is at the bottom, and the bar at its end is that panel's. What is typed leaves the line's
// rows as many as they were, which puts the bar's end beyond the last page, or adds a row, which
// puts it short of it.
TEST_F(MemoCaretTest, TypingOrANewSizeInALineWithoutBlanksShowsTheRowsAndTheEndOfAFreshPanel) {
  const QString line(100000, u'x');
  QScrollBar* (*bar)(TMemo*) = [](TMemo* memo) { return memo->verticalScrollBar(); };
  // The offset at the top row's start, the length of the first row, and the bottom of the
  // caret's box in the viewport.
  const auto top = [](TMemo* memo) {
    return TextOf(memo)->offsetAtPoint(memo->viewport()->mapToGlobal(QPoint(6, 6)));
  };
  const auto rowLength = [](TMemo* memo) { return RowOf(memo, 0).second - RowOf(memo, 0).first; };
  const auto caretBottom = [](TMemo* memo) {
    return memo->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottom() + 1 -
           memo->viewport()->y();
  };
  TMemo* probe = With(line);
  const int length = static_cast<int>(line.size());
  const int lastRow = length - RowOf(probe, length - 1).first;
  ASSERT_LT(lastRow, rowLength(probe));
  const auto typing = [](int at, int count) {
    return [at, count](TMemo* memo) {
      At(memo, at);
      QTest::keyClicks(memo, QString(count + 1, u'x'));
      QTest::keyClick(memo, Qt::Key_Backspace);
    };
  };
  const auto resized = [](int at, QSize by) {
    return [at, by](TMemo* memo) {
      At(memo, at);
      memo->resize(memo->size() + by);
    };
  };
  struct TChange {
    std::string name;
    std::function<void(TMemo*)> change;
    bool typed;
  };
  const int grows = rowLength(probe) - lastRow + 1;
  const TChange changes[] = {
      {"2 typed near the start", typing(5, 2), true},
      {"2 typed far in", typing(30000, 2), true},
      {std::to_string(grows) + " typed near the start", typing(5, grows), true},
      {std::to_string(grows) + " typed far in", typing(30000, grows), true},
      {"a narrower panel", resized(5, {-37, 0}), false},
      {"a wider panel", resized(5, {61, 0}), false},
      {"a taller panel", resized(5, {0, 45}), false},
      {"a wider and lower panel", resized(5, {80, -30}), false},
  };
  // Ctrl+End scrolls to the caret, whose row comes to the panel's foot; the scroll bar and the
  // pages go to the end of the scroll bar, which leaves more than the margin below the text's
  // last row, as the toolkit's editor has it.
  struct TWay {
    const char* name;
    std::function<void(TMemo*)> go;
    bool barsEnd;
  };
  const TWay ways[] = {
      {"Ctrl+End", [](TMemo* memo) { QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier); },
       false},
      {"the scroll bar dragged to its end",
       [bar](TMemo* memo) { bar(memo)->setValue(bar(memo)->maximum()); }, true},
      {"the scroll bar sent to its end",
       [bar](TMemo* memo) { bar(memo)->triggerAction(QAbstractSlider::SliderToMaximum); }, true},
      {"Page Down to the end",
       [](TMemo* memo) {
         for (int i = 0; i < 2000 && Caret(memo) < TextOf(memo)->characterCount(); ++i)
           QTest::keyClick(memo, Qt::Key_PageDown);
       },
       true},
  };
  for (const TChange& change : changes) {
    for (const TWay& way : ways) {
      SCOPED_TRACE(std::string(way.name) + " after " + change.name);
      TMemo* memo = With(line);
      QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
      change.change(memo);
      QApplication::processEvents();
      TMemo* fresh = Fresh(memo);
      At(fresh, Caret(memo));
      QApplication::processEvents();
      if (change.typed) {
        EXPECT_EQ(top(memo), top(fresh));
      }
      EXPECT_NEAR(bar(memo)->maximum(), bar(fresh)->maximum(), 3 * rowLength(fresh));
      EXPECT_EQ(Rows(memo), Rows(fresh));

      way.go(memo);
      way.go(fresh);
      QApplication::processEvents();
      EXPECT_EQ(top(memo), top(fresh));
      EXPECT_EQ(bar(memo)->maximum(), bar(fresh)->maximum());
      if (way.barsEnd) {
        EXPECT_EQ(bar(memo)->value(), bar(memo)->maximum());
      }
      // The text's last row, the empty one after the last break, is whole at the bottom of the
      // room that the way leaves it.
      At(memo, TextOf(memo)->characterCount());
      const int margins = way.barsEnd ? 2 * static_cast<int>(TMemoLayout::kMargin) + 1 : 0;
      const int room = memo->viewport()->height() - margins;
      const int bottom = caretBottom(memo);
      EXPECT_LE(bottom, room);
      EXPECT_GT(bottom + memo->fontMetrics().height(), room);
      EXPECT_EQ(top(memo), top(fresh));
    }
  }
}

// Far into a line longer than the reach, the rows start afresh shortly before the place the user
// goes to; inside a long run of flags, whose regional indicators pair from the run's start, that
// is at a flag's start, whichever half of a pair the run puts at the place.
TEST_F(MemoCaretTest, RowsThatStartAfreshInALongRunOfFlagsSplitNoFlag) {
  constexpr int kReach = static_cast<int>(TMemoLayout::kReach);
  for (const int shift : {0, 1, 2, 3}) {
    SCOPED_TRACE("the run starts " + std::to_string(shift) + " after a multiple of 4");
    const QString text = QString(kReach + 4 * 4096 + shift, u'x') + Repeated("🇷🇺", 5000);
    const std::set<int> edges = ClusterEdges(text);
    TMemo* memo = With(text);
    At(memo, static_cast<int>(text.size()));
    // The rows from the end back past the first place where they start afresh, and the caret
    // moved by characters there.
    int at = static_cast<int>(text.size());
    for (int rows = 0; rows < 600 && at > 0; ++rows) {
      const auto [start, end] = RowOf(memo, at - 1);
      ASSERT_TRUE(edges.contains(start)) << "a row starts at " << start << ", inside a flag";
      at = start;
    }
    EXPECT_LT(at, static_cast<int>(text.size()) - 4 * 4096);
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(memo, Qt::Key_Left);
      EXPECT_TRUE(edges.contains(Caret(memo))) << "Left to " << Caret(memo);
    }
  }
}

// Random keys and edits over the lines, with characters of every kind typed in: the caret and
// the anchor always lie between two clusters of the text as it is then.
TEST_F(MemoCaretTest, RandomKeysAndEditsNeverLeaveTheCaretInsideACluster) {
  const char* typed[] = {"😀", "e", "\u0301", "🇷", "🇺", "\u200d", "👩", " ", "\u200c", "𝔸"};
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Right, Qt::NoModifier},     {Qt::Key_Left, Qt::NoModifier},
      {Qt::Key_Right, Qt::ShiftModifier},  {Qt::Key_Left, Qt::ControlModifier},
      {Qt::Key_Up, Qt::NoModifier},        {Qt::Key_Down, Qt::ShiftModifier},
      {Qt::Key_End, Qt::NoModifier},       {Qt::Key_Home, Qt::ShiftModifier},
      {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
      {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_Y, Qt::ControlModifier},
      {Qt::Key_K, Qt::ControlModifier},    {Qt::Key_U, Qt::ControlModifier},
  };
  std::mt19937 random(23);
  for (const TLine& line : Lines()) {
    SCOPED_TRACE(line.name);
    TMemo* memo = With(line.text);
    At(memo, line.near);
    for (int step = 0; step < 300; ++step) {
      std::string done;
      if (random() % 3 == 0) {
        const char* text = typed[random() % std::size(typed)];
        QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString::fromUtf8(text),
                            Qt::NoModifier);
        done = std::string("typing ") + text;
      } else {
        const auto& [key, modifiers] = keys[random() % std::size(keys)];
        QTest::keyClick(memo, key, modifiers);
        done = QKeySequence(key | modifiers).toString().toStdString();
      }
      const QString text = TextOf(memo)->text(0, TextOf(memo)->characterCount());
      const std::set<int> edges = ClusterEdges(text);
      const auto [from, to] = Selection(memo);
      ASSERT_TRUE(edges.contains(Caret(memo)) && edges.contains(from) && edges.contains(to))
          << "after " << done << " at step " << step << ": caret " << Caret(memo) << ", selection "
          << from << ".." << to;
    }
  }
}

}  // namespace

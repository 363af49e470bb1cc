// The rows of a memo: its text cut into chunks, each wrapped at the panel's width when a row of it
// is first asked for, and the rows on the screen from the top row down. What is laid out is kept
// until what it depends on changes, and Changed() is the one place that lets it go for that; past
// a few hundred chunks, those off the screen go too.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "panel_text.h"

// The characters in [from, to) of a panel's text, cut at its end.
QString Read(const TPanelText& text, std::size_t from, std::size_t to);

class TMemoLayout {
 public:
  static constexpr qreal kMargin = 4;          // around the text, as the toolkit's widgets have it
  static constexpr std::size_t kChunk = 4096;  // characters of a long line laid out at a time
  // The most characters laid out to reach a place from the line's start or a known part, and
  // again after an edit. A line of Cyrillic letters without blanks, in the window's font, is laid
  // out at 3 000 to 6 000 of them a millisecond (large_text_bench), so that a jump into such a
  // line costs some 20 to 45 ms. A key typed near its start, or a new size, lays out the rows
  // shown alone (2 to 3 ms), since the last top row is then known about until the view goes to
  // the end.
  static constexpr std::size_t kReach = 32 * kChunk;

  explicit TMemoLayout(const TPanelText& text) : text_(text) {}

  // The area the rows fill and the font they are laid out in. What is laid out already keeps its
  // size and font until Changed() tells of the change.
  void SetView(int width, int height, const QFont& font) {
    view_ = {width, height};
    font_ = font;
  }
  int ViewHeight() const { return view_.height; }

  // What changed, and so what is laid out again: the text, at `edit` (the lines before it keep
  // their layouts, and the top row stays on the text it showed), the panel's size (its width
  // wraps the rows), or its font or style. The rows on the screen are found again after any of
  // them, and the last top row too, but for an edit before it, which moves it by the edit's
  // length, and a new size when it lies in a long line, which moves it in proportion: then it is
  // known only about (LastTopAbout) until it is measured.
  enum class TCause { Text, Size, Font };
  void Changed(TCause cause, const TPanelText::TChange& edit = {});

  const TPanelText& Text() const { return text_; }

  // A segment of a line that is laid out on its own: a short line whole, a long one in parts of
  // about a chunk's length, each starting where the rows of the one before it end, so that the
  // rows wrap at the panel's width across them. A part is laid out with the row after its own,
  // which it cuts its end at. Within kReach of the line's start or of a known part, the parts are
  // laid out up to the place the user goes to, so that its rows are those laid out from the
  // line's start. Farther into a longer line, or as far from an edit, the rows start afresh a few
  // chunks before the place, after a blank where there is one near and always between two
  // character clusters: only there, beyond kReach, a row may end short.
  struct TChunk {
    std::size_t line, start, end;  // the line, and its columns [start, end)
    std::size_t laid;              // the end of the text laid out, from start
  };
  // A row: one line of a chunk's layout.
  struct TRow {
    TChunk chunk;
    int row;
  };
  // A row on the screen: where it is and the offsets of the text it holds.
  struct TScreenRow {
    TRow row;
    qreal y, height;
    std::size_t from, to;
  };

  TChunk ChunkAt(std::size_t line, std::size_t column) const;
  // The offset where a chunk starts.
  std::size_t ChunkStart(const TChunk& chunk) const;
  // The chunk's layout, wrapped at the panel's width, and how many of its rows are its own.
  std::shared_ptr<QTextLayout> Layout(const TChunk& chunk) const;
  int RowCount(const TChunk& chunk) const;

  TRow RowAt(std::size_t offset) const;
  std::size_t RowStart(const TRow& row) const;
  std::size_t RowEnd(const TRow& row) const;
  qreal RowHeight(const TRow& row) const;
  bool IsLastOfLine(const TRow& row) const;
  bool Next(TRow& row) const;
  bool Previous(TRow& row) const;
  // The offset in a row nearest to x, and the x of an offset in its row.
  std::size_t OffsetIn(const TRow& row, qreal x) const;
  qreal XOf(std::size_t offset) const;
  // The start of the character cluster that holds offset: offset itself when a cluster starts
  // there, never a place inside a surrogate pair, a character with its marks or a flag.
  std::size_t ClusterEdge(std::size_t offset) const;

  // The rows on the screen, from the top row down to the panel's bottom; never empty.
  const std::vector<TScreenRow>& ScreenRows() const;
  // The screen row that holds offset, or null when it is off the screen.
  const TScreenRow* ScreenRowAt(std::size_t offset) const;
  // The offset nearest to a point of the viewport.
  std::size_t OffsetAt(QPointF point) const;
  // The box of the character at offset on the screen, or that of the caret before it; empty
  // when it is off the screen.
  QRectF BoxAt(std::size_t offset, bool character = false) const;
  // The rows that fit on the screen whole; at least 1.
  int WholeRowsOnScreen() const;

  // The offset where the top row starts.
  std::size_t Top() const { return top_; }
  // Puts the top row at the row that holds offset, no lower than LastTop(), which is measured
  // only when the rows from there reach the text's end on the screen. True when the screen shows
  // other rows.
  bool SetTop(std::size_t offset);
  // The top row of the panel when `row` is its last.
  TRow TopFor(TRow row) const;
  // The top row when the text's last row is at the bottom of the panel, measured: in a long line
  // that takes laying out the rows up to its end.
  std::size_t LastTop() const;
  // LastTop() as last measured and moved by the edits before it since, each of which may wrap
  // the rows after it anew by about a row; measured when nothing is known of it.
  std::size_t LastTopAbout() const;

 private:
  struct TKey {
    std::size_t line, start;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    std::size_t operator()(const TKey& k) const { return k.line * 1000003u ^ k.start; }
  };

  // The parts of long lines that are known, by the offset where each starts.
  struct TPart {
    std::size_t end, laid;  // offsets
  };
  static constexpr std::size_t kBack = 2;  // chunks before the place of a restart

  std::size_t LineLength(std::size_t line) const;
  // The highest row above `row`, or row itself, from which the rows down to it fit in `room`.
  TRow TopWithin(TRow row, qreal room) const;
  // Where the last top row `top` of a long line moves, about, from a viewport of the size given.
  std::size_t Rescaled(std::size_t top, int widthWas, int heightWas) const;
  void KeepParts(const TPanelText::TChange& edit);
  std::size_t Restart(std::size_t line, std::size_t column) const;
  std::size_t ClusterEdgeNear(std::size_t line, std::size_t column) const;
  std::size_t WindowStart(std::size_t lineStart, std::size_t offset) const;
  std::size_t RegionalIndicatorsBefore(std::size_t lineStart, std::size_t offset) const;
  TChunk Cut(std::size_t line, std::size_t start, std::size_t limit,
             std::shared_ptr<QTextLayout>& layout) const;
  // A chunk laid out, and kept as its layout.
  std::shared_ptr<QTextLayout> Lay(const TChunk& chunk) const;
  std::shared_ptr<QTextLayout> Keep(const TChunk& chunk, std::shared_ptr<QTextLayout> layout) const;

  const TPanelText& text_;
  struct {
    int width = 0, height = 0;
  } view_;
  QFont font_;
  int width_ = -1;   // the view's width that the layouts wrap at
  int height_ = -1;  // and its height
  std::size_t top_ = 0;
  mutable std::unordered_map<TKey, std::shared_ptr<QTextLayout>, THash> layouts_;
  mutable std::map<std::size_t, TPart> parts_;
  mutable std::vector<TScreenRow> screenRows_;  // empty until asked for
  mutable std::size_t lastTop_ = 0;
  enum class TKnown { Nothing, About, Measured };
  mutable TKnown lastTopKnown_ = TKnown::Nothing;
  // A run of regional indicators, all of them from its start to its end as far as it is known.
  struct TRun {
    std::size_t start = SIZE_MAX, end = 0;
  };
  mutable TRun run_;
};

// The text of a panel, in UTF-16: lines shown straight from the text they come from, lines of
// its own, and the user's edits, with their history. Nothing is copied or converted until it is
// read, so filling a panel costs what its lines' places cost, not what their characters do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_split.h"

// A piece table. The text is a list of pieces, each a span of one source: a run of lines of a
// shared line index, the panel's own copied lines (Windows-1251 bytes), or the characters that
// edits brought in (UTF-16). Sources only grow, so a piece that an edit took out stays valid, and
// the history holds pieces, not characters.
//
// A line break in the text is '\n', one character; every added line is followed by one. Offsets
// count UTF-16 code units; a Windows-1251 byte is one of them.
class TPanelText {
 public:
  // Lines of a shared index are found by their place: every `checkpointSpacing` lines of a run
  // the number of characters before it is kept.
  explicit TPanelText(std::size_t checkpointSpacing = 1024);

  // Appends a line and a line break after it. A line of `shared`, which must be one of its lines
  // as Line() gives it, is kept as a reference into it, and `shared` is held for as long as any
  // part of it is in the text or its history; another line is copied. Line breaks inside a
  // copied line (CR, LF, CR LF) become line breaks of the text. Starts the history afresh.
  void AddLine(std::string_view line);
  void AddLine(std::string_view line, const std::shared_ptr<const TLineIndex>& shared);
  // Empties the text and its history, and lets go of every shared index.
  void Clear();

  std::size_t Size() const { return sizes_.empty() ? 0 : sizes_.back(); }
  // Line breaks plus one: a text that ends with a break has an empty last line.
  std::size_t LineCount() const { return (breaks_.empty() ? 0 : breaks_.back()) + 1; }
  // Where line `line` (< LineCount()) starts and where it ends: at its break, or at the end.
  std::size_t LineStart(std::size_t line) const;
  std::size_t LineEnd(std::size_t line) const;
  // The line that holds offset (<= Size()).
  std::size_t LineOf(std::size_t offset) const;
  // Writes the characters in [from, to) to out.
  void Read(std::size_t from, std::size_t to, char16_t* out) const;
  std::u16string Text(std::size_t from, std::size_t to) const;

  // What an edit, an undo or a redo did: at `at`, `removed` characters went and `inserted` came.
  struct TChange {
    std::size_t at, removed, inserted;
    bool operator==(const TChange&) const = default;
  };
  // Replaces [from, to) with text, as one step of the history; '\n' in text breaks the line.
  // A typed step joins the typed step before it when it goes on where that one ended: characters
  // typed one after another, or deleted one after another, are undone together.
  TChange Replace(std::size_t from, std::size_t to, std::u16string_view text, bool typed = false);
  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < history_.size(); }
  std::optional<TChange> Undo();
  std::optional<TChange> Redo();
  // What Undo or Redo would do, when it can.
  TChange UndoChange() const;
  TChange RedoChange() const;

  // Copies the lines taken from a shared index that are less than half of its text, and lets go
  // of it: a panel that shows a few lines of a large text does not keep the whole of it.
  void CopySmallShares();
  // The bytes that CopySmallShares would copy.
  std::size_t SmallSharesSize() const;

 private:
  enum : std::uint32_t { kBytes = 0, kUnits = 1, kFirstRun = 2 };
  struct TPiece {
    std::uint32_t source;
    std::size_t start, end;  // in the source's own offsets
    std::size_t breaks;      // line breaks in [start, end)
    std::size_t Size() const { return end - start; }
  };
  // Consecutive lines [first, first + count) of a shared index, each followed by a break.
  struct TRun {
    std::shared_ptr<const TLineIndex> lines;
    std::size_t first = 0, count = 0;
    std::size_t size = 0;                     // characters, breaks included
    std::vector<std::size_t> checkpoints{0};  // characters before line k * spacing
  };
  struct TStep {
    std::size_t at = 0;
    std::vector<TPiece> removed, inserted;
    std::size_t removedSize = 0, insertedSize = 0;
    bool typed = false;
  };

  // Of a source: its line breaks before `offset`, where its k-th break lies, and its characters.
  std::size_t BreaksBefore(std::uint32_t source, std::size_t offset) const;
  std::size_t BreakAt(std::uint32_t source, std::size_t k) const;
  void ReadSource(std::uint32_t source, std::size_t from, std::size_t to, char16_t* out) const;
  // Of a run: the characters before its line i, and the line that holds offset (< size) with
  // the characters before it.
  std::size_t RunOffset(const TRun& run, std::size_t line) const;
  std::pair<std::size_t, std::size_t> RunLineAt(const TRun& run, std::size_t offset) const;

  TPiece Part(const TPiece& piece, std::size_t from, std::size_t to) const;
  // The piece that holds offset (< Size()), and the text's offset where it starts.
  std::pair<std::size_t, std::size_t> PieceAt(std::size_t offset) const;
  // Takes [from, to) out of the text and returns its pieces; the gap is at the returned index.
  std::size_t Cut(std::size_t from, std::size_t to, std::vector<TPiece>* removed);
  void Insert(std::size_t index, const std::vector<TPiece>& pieces);
  void Append(const TPiece& piece);
  void Recount();
  // The bytes of a run's lines when they are less than half of its index's text, else 0.
  std::size_t SmallShare(const TRun& run) const;
  // Brings text into the source of edits and returns it as one piece.
  TPiece Bring(std::u16string_view text);
  void ForgetHistory();

  std::size_t spacing_;
  std::vector<TPiece> pieces_;
  std::vector<std::size_t> sizes_, breaks_;  // totals up to and with each piece
  std::string bytes_;                        // copied lines, Windows-1251
  std::vector<std::size_t> byteBreaks_;
  std::u16string units_;  // characters that edits brought in
  std::vector<std::size_t> unitBreaks_;
  std::vector<std::unique_ptr<TRun>> runs_;
  std::vector<TStep> history_;
  std::size_t done_ = 0;  // steps of the history in effect; the rest can be redone
};

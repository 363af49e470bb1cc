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
// edits typed in (UTF-16). Sources only grow, so a piece that an edit took out stays valid, and
// the history holds pieces, not characters.
//
// A line break in the text is '\n', one character; every added line is followed by one. Offsets
// count UTF-16 code units; a Windows-1251 byte is one of them.
//
// What holds after every call (CheckInvariants tells the first that does not):
// - no piece is empty, and each lies within its source;
// - no piece goes on in its source where the piece before it ends: such neighbours are one piece;
// - each piece's count of line breaks is its source's in its span;
// - sizes_[i] and breaks_[i] are the characters and the breaks of pieces 0 ... i;
// - every source that a piece of the text or of its history names is one of the panel's, and
//   every run is named by one of them: a run that nothing shows or can bring back is let go.
class TPanelText {
 public:
  // Lines of a shared index are found by their place: every `checkpointSpacing` lines of a run
  // the number of characters before it is kept.
  explicit TPanelText(std::size_t checkpointSpacing = 1024);
  ~TPanelText();
  TPanelText(const TPanelText&) = delete;
  TPanelText& operator=(const TPanelText&) = delete;

  // Appends a line and a line break after it, and starts the history afresh. A line is copied:
  // line breaks inside it (CR, LF, CR LF) become line breaks of the text. A shared line is kept
  // as a reference into its index, which is held for as long as any part of it is in the text
  // or its history; false, with nothing added, when its holder no longer holds it.
  void AddLine(std::string_view line);
  bool AddLine(const TSharedLine& line) { return AddLines(line, 1); }
  // Appends `count` lines of a shared index from `first` on, in one run, each with a line break;
  // false, with nothing added, when the holder no longer holds `first` or has fewer lines.
  bool AddLines(const TSharedLine& first, std::size_t count);
  // Appends the part [start, start + size) of a shared line, and a line break after it, shown
  // from the index as the line is; false, with nothing added, as for AddLine.
  bool AddPart(const TSharedLine& line, std::size_t start, std::size_t size);
  // Empties the text and its history, and lets go of every shared index.
  void Clear();
  // Whether the text or its history holds a shared index.
  bool SharesLines() const { return !runs_.empty(); }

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
  // typed one after another (with nothing typed elsewhere between), or deleted one after
  // another, are undone together. Typing never
  // joins a deletion, and neither a line break typed nor one deleted joins a step: a Return ends
  // the step.
  TChange Replace(std::size_t from, std::size_t to, std::u16string_view text, bool typed = false);
  // The most memory, in bytes, that Replace with text takes beyond what the panel holds.
  std::size_t ReplaceCost(std::u16string_view text) const;
  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < history_.size(); }
  // Undoes the last step in effect, or redoes the first one undone; nothing when there is none.
  // When `removed` is given, it receives the first `most` characters that the step takes out.
  std::optional<TChange> Undo(std::u16string* removed = nullptr,
                              std::size_t most = std::u16string::npos);
  std::optional<TChange> Redo(std::u16string* removed = nullptr,
                              std::size_t most = std::u16string::npos);

  // Copies the lines taken from a shared index that are less than half of its text, and lets go
  // of it: a panel that shows a few lines of a large text does not keep the whole of it.
  void CopyFewLines();
  // The bytes that CopyFewLines would copy.
  std::size_t FewLinesSize() const;

  // Empty when the invariants above hold; else the first that does not, with where.
  std::string CheckInvariants() const;

 private:
  // Where the characters of pieces come from: its offsets are its own, from 0 to Size().
  class TSource {
   public:
    virtual ~TSource() = default;
    virtual std::size_t Size() const = 0;
    // Its line breaks before offset, and where its k-th break lies.
    virtual std::size_t BreaksBefore(std::size_t offset) const = 0;
    virtual std::size_t BreakAt(std::size_t k) const = 0;
    // Writes its characters in [from, to) to out.
    virtual void Read(std::size_t from, std::size_t to, char16_t* out) const = 0;
  };
  // The panel's own characters: copied lines (char, Windows-1251) or typed text (char16_t).
  template <class Char>
  class TOwnText;
  // Consecutive lines of a shared index, each followed by a break.
  class TRun;

  struct TPiece {
    const TSource* source;
    std::size_t start, end;  // in the source's own offsets
    std::size_t breaks;      // line breaks in [start, end)
    std::size_t Size() const { return end - start; }
  };
  struct TStep {
    std::size_t at = 0;
    std::vector<TPiece> removed, inserted;
    std::size_t removedSize = 0, insertedSize = 0;
    bool typed = false;
  };

  // Puts piece after the last of pieces, as a part of it when it goes on from there in one
  // source. The one place where pieces are joined.
  static void Join(std::vector<TPiece>& pieces, const TPiece& piece);
  // The part [from, to) of a piece, in the piece's own offsets.
  static TPiece Part(const TPiece& piece, std::size_t from, std::size_t to);
  // The piece that holds offset, and the text's offset where it starts; past the last piece at
  // Size().
  std::pair<std::size_t, std::size_t> PieceAt(std::size_t offset) const;
  // Puts the pieces `with` in place of [from, to), and the pieces taken out into `removed`.
  void Splice(std::size_t from, std::size_t to, const std::vector<TPiece>& with,
              std::vector<TPiece>* removed);
  // Puts a piece after the last one, joined to it where it goes on from there.
  void Append(const TPiece& piece);
  // Counts the totals afresh from piece `from` on.
  void Retotal(std::size_t from);
  // Puts a step into the history, joined with the one before when it goes on from there.
  void Record(TStep step);
  // Puts `pieces`, `size` characters, in place of [at, at + taken): an undo or a redo.
  TChange Put(std::size_t at, std::size_t taken, const std::vector<TPiece>& pieces,
              std::size_t size, std::u16string* removed, std::size_t most);
  // Forgets the history, and the runs that only it showed.
  void ForgetHistory() {
    if (!history_.empty()) DropHistory();
  }
  void DropHistory();

  std::size_t spacing_;
  std::vector<TPiece> pieces_;
  std::vector<std::size_t> sizes_, breaks_;  // totals up to and with each piece
  std::unique_ptr<TOwnText<char>> copied_;
  std::unique_ptr<TOwnText<char16_t>> typed_;
  std::vector<std::unique_ptr<TRun>> runs_;
  std::vector<TStep> history_;
  std::size_t done_ = 0;  // steps of the history in effect; the rest can be redone
};

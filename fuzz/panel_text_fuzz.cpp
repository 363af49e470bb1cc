// The text of a panel against a plain UTF-16 string with the same edits applied: lines shared with
// a line index and lines copied, then edits, undo and redo and copies of a few shared lines in any
// order, each followed by a check of the panel's invariants and a look at the whole text, every
// line's place and stretches read anywhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.h"
#include "line_split.h"
#include "mismatch.h"
#include "panel_text.h"

namespace {

std::string Units(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "<%04X>", c);
    out += hex;
  }
  return out;
}

// The input read as a stream of choices; past its end every choice is 0.
class TChoices {
 public:
  explicit TChoices(std::string_view input) : input_(input) {}
  bool More() const { return at_ < input_.size(); }
  std::uint8_t Byte() { return More() ? static_cast<std::uint8_t>(input_[at_++]) : 0; }
  std::size_t Below(std::size_t bound) {
    const std::size_t n = std::size_t{Byte()} << 8 | Byte();
    return bound ? n % bound : 0;
  }
  std::string_view Bytes(std::size_t n) {
    n = std::min(n, input_.size() - at_);
    const std::string_view bytes = input_.substr(at_, n);
    at_ += n;
    return bytes;
  }

 private:
  std::string_view input_;
  std::size_t at_ = 0;
};

std::u16string Unicode(std::string_view bytes) {
  std::u16string out;
  for (const char c : bytes) out += cp1251::kToUnicode[static_cast<unsigned char>(c)];
  return out;
}

// A copied line as the panel shows it: CR, LF and CR LF inside it break it.
std::u16string CopiedLine(std::string_view bytes) {
  std::u16string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i] == '\r' ? u'\n' : cp1251::kToUnicode[static_cast<unsigned char>(bytes[i])];
  }
  return out + u'\n';
}

// The reference: the text as one string, and its history as the texts before and after each
// step. A typed step joins the typed step before it when it goes on where that one ended:
// typing joins typing, deleting joins deleting, and a line break typed or deleted joins nothing.
struct TReference {
  struct TStep {
    std::u16string before, after;
    std::size_t at, removed, inserted;
    bool typed;
    std::u16string with, took;  // what it typed first, and what it took out
    std::size_t typedEnd;       // the characters typed into the panel up to its last
  };
  std::u16string text;
  std::vector<TStep> steps;
  std::size_t done = 0;
  std::size_t typedSize = 0;  // the characters every Replace has typed in, one after another

  void Forget() {
    steps.clear();
    done = 0;
  }
  void Replace(std::size_t from, std::size_t to, std::u16string_view with, bool typed) {
    to = std::min(to, text.size());
    from = std::min(from, to);
    const std::u16string before = text;
    text.replace(from, to - from, with);
    steps.resize(done);
    TStep* last = steps.empty() ? nullptr : &steps.back();
    const auto breaks = [](std::u16string_view t) { return t.find(u'\n') != t.npos; };
    const std::u16string_view removed = std::u16string_view(before).substr(from, to - from);
    const bool joins = typed && last && last->typed && !breaks(with) && !breaks(last->with);
    const std::size_t typedBefore = typedSize;
    typedSize += with.size();
    if (joins && from == to && !with.empty() && last->inserted &&
        from == last->at + last->inserted && last->typedEnd == typedBefore) {
      last->inserted += with.size();
      last->typedEnd = typedSize;
    } else if (joins && with.empty() && last->inserted == 0 && !breaks(removed) &&
               !breaks(last->took) && (to == last->at || from == last->at)) {
      last->took = to == last->at ? std::u16string(removed) + last->took
                                  : last->took + std::u16string(removed);
      last->at = from;
      last->removed += to - from;
    } else if (to > from || !with.empty()) {
      steps.push_back({before, text, from, to - from, with.size(), typed, std::u16string(with),
                       std::u16string(removed), typedSize});
    }
    if (!steps.empty()) steps.back().after = text;
    done = steps.size();
  }
};

struct TShared {
  std::string text;
  TLineIndex index;
};

void Compare(std::string_view input, const TPanelText& panel, const TReference& ref,
             TChoices& choices, const std::string& after) {
  const std::u16string& text = ref.text;
  if (panel.Size() != text.size() || panel.Text(0, panel.Size()) != text)
    Mismatch(input, "text after " + after, Units(text), Units(panel.Text(0, panel.Size())));
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n') starts.push_back(i + 1);
  if (panel.LineCount() != starts.size())
    Mismatch(input, "line count after " + after, std::to_string(starts.size()),
             std::to_string(panel.LineCount()));
  for (std::size_t line = 0; line < starts.size(); ++line) {
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
    if (panel.LineStart(line) != starts[line] || panel.LineEnd(line) != end)
      Mismatch(input, "line " + std::to_string(line) + " after " + after,
               std::to_string(starts[line]) + ".." + std::to_string(end),
               std::to_string(panel.LineStart(line)) + ".." + std::to_string(panel.LineEnd(line)));
  }
  for (std::size_t offset = 0; offset <= text.size(); ++offset) {
    const std::size_t line =
        static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                 starts.begin()) -
        1;
    if (panel.LineOf(offset) != line)
      Mismatch(input, "line of " + std::to_string(offset) + " after " + after, std::to_string(line),
               std::to_string(panel.LineOf(offset)));
  }
  const std::size_t from = choices.Below(text.size() + 1);
  const std::size_t to = from + choices.Below(text.size() - from + 1);
  if (panel.Text(from, to) != text.substr(from, to - from))
    Mismatch(input,
             "stretch " + std::to_string(from) + ".." + std::to_string(to) + " after " + after,
             Units(text.substr(from, to - from)), Units(panel.Text(from, to)));
  if (panel.CanUndo() != (ref.done > 0) || panel.CanRedo() != (ref.done < ref.steps.size()))
    Mismatch(input, "undo and redo after " + after,
             std::to_string(ref.done > 0) + std::to_string(ref.done < ref.steps.size()),
             std::to_string(panel.CanUndo()) + std::to_string(panel.CanRedo()));
}

// What an edit brings in: characters of the code page, line breaks, and now and then a
// character beyond it: an emoji or a regional indicator beyond the basic plane, a combining mark,
// a ZWJ or a CJK character. The text counts code units, so edits elsewhere may cut between the
// halves of a pair, which the text must keep as they are.
std::u16string Typed(TChoices& choices) {
  std::u16string text;
  for (std::size_t n = choices.Byte() % 6; n > 0; --n) {
    const std::uint8_t b = choices.Byte();
    if (b >= 0x20) {
      text += cp1251::kToUnicode[b];
      continue;
    }
    switch (b % 8) {
      case 0:
        text += u'\n';
        break;
      case 1:  // an emoji, beyond the basic plane
        text += {char16_t{0xD83D}, static_cast<char16_t>(0xDE00 + b)};
        break;
      case 2:  // a regional indicator, half a flag
        text += {char16_t{0xD83C}, static_cast<char16_t>(0xDDE6 + b % 26)};
        break;
      case 3:  // a combining mark
        text += static_cast<char16_t>(0x0300 + b);
        break;
      case 4:
        text += u'\u200D';  // ZWJ
        break;
      default:
        text += static_cast<char16_t>(0x3000 + b);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TChoices choices(input);
  TPanelText panel(1 + choices.Byte() % 4);
  // The shared lines stay alive only for as long as the panel holds them: between two additions
  // nothing else does, and the sanitizer sees any read after they have gone.
  const std::string_view sharedText = choices.Bytes(choices.Byte() % 96);
  std::weak_ptr<const TLineIndex> held;
  const auto lines = [&] {
    std::shared_ptr<const TLineIndex> l = held.lock();
    if (!l) {
      auto shared = std::make_shared<TShared>();
      shared->text = sharedText;
      shared->index = TLineIndex(shared->text);
      l = std::shared_ptr<const TLineIndex>(shared, &shared->index);
      held = l;
    }
    return l;
  };
  const std::size_t count = lines()->Count();
  std::size_t next = 0;

  TReference ref;
  while (choices.More()) {
    const std::uint8_t op = choices.Byte() % 10;
    std::string done;
    if (op <= 1 && count > 0) {  // a shared line: the next one, or any
      const std::size_t k = op == 0 ? next % count : choices.Below(count);
      const auto shared = lines();
      if (!panel.AddLine(TSharedLine(shared, k))) Mismatch(input, "sharing", "shared", "not");
      ref.text += Unicode(shared->Line(k)) + u'\n';
      ref.Forget();
      next = k + 1;
      done = "adding shared line " + std::to_string(k);
    } else if (op <= 2) {  // a copied line
      const std::string_view line = choices.Bytes(choices.Byte() % 12);
      panel.AddLine(line);
      ref.text += CopiedLine(line);
      ref.Forget();
      done = "adding " + Escaped(line);
    } else if (op <= 5) {
      const std::size_t from = choices.Below(ref.text.size() + 1);
      const std::size_t to = from + choices.Below(ref.text.size() - from + 1) % 8;
      const std::u16string with = op == 3 ? u"" : Typed(choices);
      const bool typed = op != 5;
      const TPanelText::TChange change = panel.Replace(from, to, with, typed);
      const TPanelText::TChange expected{from, std::min(to, ref.text.size()) - from, with.size()};
      ref.Replace(from, to, with, typed);
      done = "replacing " + std::to_string(from) + ".." + std::to_string(to) + " with " +
             Units(with) + (typed ? " typed" : "");
      if (change != expected)
        Mismatch(input, done, std::to_string(expected.removed), std::to_string(change.removed));
    } else if (op == 6 || op == 7) {
      const bool undo = op == 6;
      const std::size_t most = choices.Byte() % 8;
      std::u16string removed;
      const auto change = undo ? panel.Undo(&removed, most) : panel.Redo(&removed, most);
      done = undo ? "undo" : "redo";
      const bool can = undo ? ref.done > 0 : ref.done < ref.steps.size();
      if (change.has_value() != can) Mismatch(input, done, std::to_string(can), "other");
      if (can) {
        const TReference::TStep& step = ref.steps[undo ? --ref.done : ref.done++];
        ref.text = undo ? step.before : step.after;
        const TPanelText::TChange expected =
            undo ? TPanelText::TChange{step.at, step.inserted, step.removed}
                 : TPanelText::TChange{step.at, step.removed, step.inserted};
        const auto shown = [](const TPanelText::TChange& c) {
          return std::to_string(c.at) + " -" + std::to_string(c.removed) + " +" +
                 std::to_string(c.inserted);
        };
        if (*change != expected) Mismatch(input, done + " change", shown(expected), shown(*change));
        const std::u16string& before = undo ? step.after : step.before;
        const std::u16string told = before.substr(step.at, std::min(expected.removed, most));
        if (removed != told) Mismatch(input, done + " removed text", Units(told), Units(removed));
      }
    } else if (op == 8) {
      panel.CopyFewLines();
      done = "copying a few shared lines";
    } else {
      panel.Clear();
      ref.text.clear();
      ref.Forget();
      ref.typedSize = 0;
      next = 0;
      done = "clearing";
    }
    if (const std::string broken = panel.CheckInvariants(); !broken.empty())
      Mismatch(input, "invariants after " + done, "all hold", broken);
    Compare(input, panel, ref, choices, done);
  }
  return 0;
}

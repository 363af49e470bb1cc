// The line split of the line store against its definition, walked one character at a time:
// the text split whole, and split as the store reads a file, piece by piece.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/mismatch.h"
#include "platform/line_split.h"
#include "platform/sysutils.h"

namespace {

// A position p on the text. Stop at a NUL or at the end. Otherwise the characters from p up to
// the first CR, LF or NUL are the next line; step over a CR, then over an LF, and go on.
std::vector<std::string_view> ReferenceSplit(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t p = 0;
  while (p < text.size() && text[p] != '\0') {
    std::size_t q = p;
    while (q < text.size() && text[q] != '\r' && text[q] != '\n' && text[q] != '\0') ++q;
    lines.push_back(text.substr(p, q - p));
    p = q;
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
  return lines;
}

void Compare(std::string_view input, const char* how, const std::vector<std::string_view>& expected,
             const TLineIndex& index, const char* text) {
  if (index.Count() != expected.size())
    Mismatch(input, std::string(how) + ": line count", std::to_string(expected.size()),
             std::to_string(index.Count()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string_view line = index.Line(text, i);
    if (line != expected[i])
      Mismatch(input, std::string(how) + ": line " + std::to_string(i + 1), Escaped(expected[i]),
               Escaped(line));
  }
}

// FNV-1a of the input: choices drawn from it replay with the finding.
std::uint64_t Hash(std::string_view input) {
  std::uint64_t hash = 1469598103934665603u;
  for (const char c : input) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

// The store reads a file in pieces and indexes each one as it arrives. Here the pieces have
// sizes from 1 to 200 bytes, drawn from the input; the bytes not yet arrived are poisoned, so
// that looking at them is reported.
void SplitInPieces(std::string_view input, const std::vector<std::string_view>& expected,
                   TLineIndex& index) {
  std::uint64_t state = Hash(input);

  const std::size_t size = input.size();
  const auto buffer = std::make_unique<char[]>(size + 1);
  char* text = buffer.get();
  std::memcpy(text, input.data(), size);
  ASAN_POISON_MEMORY_REGION(text, size + 1);

  index.Restart();
  std::size_t got = 0;
  while (got < size) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    got = std::min(size, got + 1 + static_cast<std::size_t>((state >> 33) % 200));
    ASAN_UNPOISON_MEMORY_REGION(text, got);
    if (!index.Scan(text, got)) break;  // a NUL has ended the text
  }
  index.Finish(text, got);
  ASAN_UNPOISON_MEMORY_REGION(text, size);
  Compare(input, "in pieces", expected, index, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer's buffer is exactly `size` bytes long, so a read past the text is reported.
  const char* text = reinterpret_cast<const char*>(data);
  const std::string_view input(text, size);
  const std::vector<std::string_view> expected = ReferenceSplit(input);

  Compare(input, "whole", expected, TLineIndex(text, size), text);

  // The split takes a long text in stretches of 64 KiB. For one input in 16, the input also
  // goes after a first line of about 64 KiB, so that it crosses the end of the first stretch.
  // Its lines are the input's, with the long line joined to the first.
  if (const std::uint64_t hash = Hash(input); hash % 16 == 0) {
    const std::size_t lead = 65536 - hash / 16 % 160;
    const std::size_t longSize = lead + size;
    const auto longText = std::make_unique<char[]>(longSize);  // exactly as long as the text
    std::memset(longText.get(), 'x', lead);
    std::memcpy(longText.get() + lead, text, size);
    const std::string first =
        std::string(lead, 'x') + std::string(expected.empty() ? "" : expected.front());
    std::vector<std::string_view> longExpected = {first};
    if (!expected.empty())
      longExpected.insert(longExpected.end(), expected.begin() + 1, expected.end());
    Compare(input, ("after a line of " + std::to_string(lead) + " x").c_str(), longExpected,
            TLineIndex(longText.get(), longSize), longText.get());
  }

  // An index that has held another text, as the store's own does at its next reload.
  TLineIndex reused(text, size / 2);
  SplitInPieces(input, expected, reused);

  // The limit on the number of lines: as many as the text has pass, one fewer raises.
  TLineIndex atLimit(text, size, expected.size());
  if (!expected.empty()) {
    try {
      TLineIndex overLimit(text, size, expected.size() - 1);
      Mismatch(input, "limit of " + std::to_string(expected.size() - 1) + " lines",
               "EOutOfResources", "no error");
    } catch (const EOutOfResources& error) {
      if (error.Message() != "Unable to insert a line")
        Mismatch(input, "limit error", "Unable to insert a line", error.Message());
    }
  }
  return 0;
}

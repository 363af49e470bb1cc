// The line split of the line store against its definition, walked one character at a time:
// the text split whole, and split as the store reads a file, in chunks that arrive in reads.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "line_split.h"
#include "mismatch.h"
#include "reference.h"
#include "scan_path_choice.h"
#include "sysutils.h"

namespace {

void Compare(std::string_view input, const char* how, const std::vector<std::string_view>& expected,
             const TLineIndex& index) {
  if (index.Count() != expected.size())
    Mismatch(input, std::string(how) + ": line count", std::to_string(expected.size()),
             std::to_string(index.Count()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string_view line = index.Line(i);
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

// The store reads a large file in chunks at once, each in several reads, and joins what they
// found. Here the input is cut into one to four chunks and each chunk arrives in reads of 1 to
// 200 bytes, as drawn from the input. While a chunk is scanned, only its own bytes that have
// arrived are unpoisoned, so that a look at any other is reported. For one input in eight, one
// chunk comes short, as when the file is cut while it is read: the text then ends there.
void SplitInChunks(std::string_view input, TLineIndex& index) {
  std::uint64_t state = Hash(input);
  const auto draw = [&](std::size_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>((state >> 33) % bound);
  };

  const std::size_t size = input.size();
  const auto buffer = std::make_unique<char[]>(size + 1);
  char* text = buffer.get();
  std::memcpy(text, input.data(), size);
  ASAN_POISON_MEMORY_REGION(text, size + 1);

  const std::size_t count = 1 + draw(4);
  std::vector<std::size_t> starts = {0};
  // At multiples of 8, as the program's are (of 2 MiB): the sanitizer poisons 8 bytes at a time,
  // so only there does a look at the byte before a chunk show.
  for (std::size_t k = 1; k < count; ++k) starts.push_back(draw(size / 8 + 1) * 8);
  std::sort(starts.begin(), starts.end());
  const std::size_t shortOne = draw(8) == 0 ? draw(count) : count;

  std::vector<TChunk> chunks;
  std::vector<std::size_t> got(count);
  std::size_t end = size;  // where the bytes that arrived end
  for (std::size_t k = 0; k < count; ++k) {
    TChunk& c =
        chunks.emplace_back(text, starts[k], (k + 1 < count ? starts[k + 1] : size) - starts[k]);
    const std::size_t coming = k == shortOne ? draw(c.Size() + 1) : c.Size();
    if (coming < c.Size()) end = c.Start() + coming;
    while (got[k] < coming) {
      got[k] = std::min(coming, got[k] + 1 + draw(200));
      ASAN_UNPOISON_MEMORY_REGION(text + c.Start(), got[k]);
      if (!c.Scan(got[k])) break;  // a NUL has ended the text
    }
    c.Finish(got[k]);
    ASAN_POISON_MEMORY_REGION(text + c.Start(), got[k]);
  }
  // The join looks at what has arrived, of any chunk. The segments of the index are written last
  // one first, so that a segment writing into the next one's range is seen.
  for (std::size_t k = 0; k < count; ++k) ASAN_UNPOISON_MEMORY_REGION(text + starts[k], got[k]);
  const std::size_t segments = index.Join(chunks);
  index.Reserve();
  for (std::size_t k = segments; k-- > 0;) index.Write(k);

  std::string how = std::to_string(count) + " chunks";
  if (end < size) how += ", cut short after " + std::to_string(end) + " bytes";
  Compare(input, how.c_str(), reference::Lines(input.substr(0, end)), index);
  ASAN_UNPOISON_MEMORY_REGION(text, size + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UseTheFuzzedScanPath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer's buffer is exactly `size` bytes long, so a read past the text is reported.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> expected = reference::Lines(input);

  Compare(input, "whole", expected, TLineIndex(input));

  // An index that has held another text, as the store's own does at its next reload.
  TLineIndex reused(input.substr(0, size / 2));
  SplitInChunks(input, reused);

  // The limit on the number of lines: as many as the text has pass, one fewer raises.
  TLineIndex atLimit(input, expected.size());
  if (!expected.empty()) {
    try {
      TLineIndex overLimit(input, expected.size() - 1);
      Mismatch(input, "limit of " + std::to_string(expected.size() - 1) + " lines",
               "EOutOfResources", "no error");
    } catch (const EOutOfResources& error) {
      if (error.Message() != "Unable to insert a line")
        Mismatch(input, "limit error", "Unable to insert a line", error.Message());
    }
  }
  return 0;
}

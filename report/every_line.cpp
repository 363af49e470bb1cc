#include "every_line.h"

#include <functional>
#include <vector>

namespace {

// A run of the stream and where its lines stand in the text.
struct TRun {
  TBytes bytes;
  std::size_t first = 0, count = 0;
  bool inTurn = false;  // a long line's run, formatted by the writer in its turn
};

// What a run's memory or a piece's may keep for the next one, and the runs longer than that,
// whose answer goes out as it is formatted.
constexpr std::size_t kKept = std::size_t{4} << 20;

}  // namespace

void StreamEveryLine(TLineStream& stream, TFrom from, std::size_t threads, const TFormat& format,
                     TOutput& output) {
  // Piece k formats run k, in a place that the piece PiecesInFlight before it has left.
  std::vector<TRun> runs(PiecesInFlight(threads));
  const auto formatRun = [&](TRun& run, std::string& out, TOutput* to) {
    const TLineIndex lines(TakeRun(run.bytes, from), kUntilDone);
    for (std::size_t i = 0; i < lines.Count(); ++i) {
      format(run.first + i, lines.Line(i), out, to);
      if (to) to->Write(out), out.clear();
    }
    run.bytes.Trim(kKept);
  };
  const bool mayWait = stream.MayWait();
  WriteInOrder(
      kUntilDone, threads,
      [&](std::size_t k, std::string& out) {
        TRun& run = runs[k % runs.size()];
        run.inTurn = run.bytes.Size() > kKept;
        if (!run.inTurn) formatRun(run, out, nullptr);
        return true;
      },
      [&](std::size_t k, std::string& out) {
        if (TRun& run = runs[k % runs.size()]; run.inTurn) formatRun(run, out, &output);
        output.Write(out);
        if (out.capacity() > kKept) out = std::string();
      },
      [&](std::size_t k) {
        TRun& run = runs[k % runs.size()];
        return stream.Next(run.bytes, run.first, run.count);
      },
      mayWait ? std::function<void()>([&] { output.Flush(); }) : nullptr);
}

bool FindLine(TLineStream& stream, TFrom from, std::int64_t N, TBytes& run, std::string_view& line,
              std::size_t& count) {
  std::size_t first = 0, lines = 0;
  count = 0;
  while (stream.Next(run, first, lines)) {
    count = first + lines;
    if (N < 1 || count < static_cast<std::size_t>(N)) continue;
    line = TLineIndex(TakeRun(run, from), kUntilDone).Line(static_cast<std::size_t>(N) - 1 - first);
    return true;
  }
  return false;
}

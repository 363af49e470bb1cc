#include "every_line.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Pieces in flight between the threads that make them and the one that writes them.
class TPipeline {
 public:
  TPipeline(std::size_t count, const TMake& make, std::size_t threads)
      : count_(count), make_(make), slots_(PiecesInFlight(threads)) {}

  // Makes pieces until all are taken, or until the pipeline stops.
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // A piece goes into the slot of the piece slots_.size() before it, once that is written.
      changed_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < Free(); });
      if (stop_ || next_ >= count_) return;
      const std::size_t piece = next_++;
      TSlot& slot = slots_[piece % slots_.size()];
      lock.unlock();
      bool made = false;
      try {
        slot.out.clear();
        made = make_(piece, slot.out);
      } catch (...) {
        lock.lock();
        if (!failure_) failure_ = std::current_exception();
        stop_ = true;
        changed_.notify_all();
        return;
      }
      lock.lock();
      if (made)
        slot.piece = piece;
      else
        count_ = std::min(count_, piece);  // the pieces end here
      changed_.notify_all();
    }
  }

  // Hands the pieces in order to `write` as they become ready; rethrows what a worker raised.
  void Write(const TPiece& write) {
    for (std::size_t piece = 0;; ++piece) {
      TSlot& slot = slots_[piece % slots_.size()];
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || slot.piece == piece || piece >= count_; });
      if (stop_ || slot.piece != piece) break;
      lock.unlock();
      write(piece, slot.out);
      lock.lock();
      ++written_;
      changed_.notify_all();
    }
    const std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

  // Makes the workers end once their piece is made.
  void Cancel() {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

 private:
  struct TSlot {
    std::string out;
    std::size_t piece = std::numeric_limits<std::size_t>::max();  // the piece that out holds
  };
  std::size_t Free() const { return written_ + slots_.size(); }

  std::size_t count_;  // the pieces, once they are known to end
  const TMake& make_;
  std::vector<TSlot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;     // the next piece to make
  std::size_t written_ = 0;  // the pieces written
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void WriteInOrder(std::size_t count, std::size_t threads, const TMake& make, const TPiece& write) {
  threads = std::min(threads, count);
  TPipeline pipeline(count, make, std::max<std::size_t>(threads, 1));
  std::vector<std::jthread> workers;
  for (std::size_t k = 0; threads > 1 && k < threads; ++k) {
    try {
      workers.emplace_back([&] { pipeline.Work(); });
    } catch (const std::system_error&) {
      break;  // as many as the system gives
    }
  }
  if (workers.empty()) {
    std::string out;
    for (std::size_t piece = 0; piece < count; ++piece) {
      out.clear();
      if (!make(piece, out)) break;
      write(piece, out);
    }
    return;
  }
  try {
    pipeline.Write(write);
  } catch (...) {
    pipeline.Cancel();
    throw;  // the workers end before they are joined
  }
}

namespace {

// A run of the stream and where its lines stand in the text.
struct TRun {
  TBytes bytes;
  std::size_t first = 0, count = 0;
};

// The stream's runs, taken by the threads in the order of their pieces.
class TTurns {
 public:
  explicit TTurns(TLineStream& stream) : stream_(stream) {}

  // Waits for the turn of piece k, then reads its run. False once the text has ended, or when
  // reading it failed for another piece.
  bool Take(std::size_t k, TRun& run) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return over_ || next_ == k; });
    if (over_) return false;
    try {
      over_ = !stream_.Next(run.bytes, run.first, run.count);
    } catch (...) {
      over_ = true;
      changed_.notify_all();
      throw;
    }
    ++next_;
    changed_.notify_all();
    return !over_;
  }

 private:
  TLineStream& stream_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;  // the piece whose run is read next
  bool over_ = false;
};

// What a run's memory or a piece's may keep for the next one.
constexpr std::size_t kKept = std::size_t{4} << 20;

}  // namespace

void StreamEveryLine(TLineStream& stream, TFrom from, std::size_t threads, const TFormat& format,
                     TOutput& output) {
  // Piece k formats run k, in a place that the piece PiecesInFlight before it has left.
  std::vector<TRun> runs(PiecesInFlight(threads));
  TTurns turns(stream);
  WriteInOrder(
      kUntilDone, threads,
      [&](std::size_t k, std::string& out) {
        TRun& run = runs[k % runs.size()];
        if (!turns.Take(k, run)) return false;
        const TLineIndex lines(TakeRun(run.bytes, from), kUntilDone);
        for (std::size_t i = 0; i < lines.Count(); ++i) format(run.first + i, lines.Line(i), out);
        run.bytes.Trim(kKept);
        return true;
      },
      [&](std::size_t, std::string& out) {
        output.Write(out);
        if (out.capacity() > kKept) out = std::string();
      });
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

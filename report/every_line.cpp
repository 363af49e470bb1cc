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

// Small enough that the batches in flight take little memory, large enough that handing them
// over costs nothing beside formatting them.
constexpr std::size_t kBatchBytes = 256 << 10;

// The lines of a text in batches: batch b holds the lines that start in its kBatchBytes of the
// text, so a long line makes a large batch and the batches after it empty.
class TBatches {
 public:
  explicit TBatches(const TLineIndex& lines)
      : lines_(lines),
        count_(lines.Count() ? (lines.Text().size() + kBatchBytes - 1) / kBatchBytes : 0) {}

  std::size_t Count() const { return count_; }

  void Format(std::size_t batch, const TFormat& format, std::string& out) const {
    for (std::size_t i = First(batch), end = First(batch + 1); i < end; ++i)
      format(i, lines_.Line(i), out);
  }

 private:
  // The first line that starts in batch b or after it.
  std::size_t First(std::size_t batch) const {
    if (batch == 0) return 0;
    // Empty lines at the very end start where the text ends: the last batch holds them.
    if (batch >= count_) return lines_.Count();
    const char* from = lines_.Text().data() + batch * kBatchBytes;
    // The lines start in order: a binary search for the first that starts at `from` or after.
    std::size_t low = 0, high = lines_.Count();
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (lines_.Line(middle).data() < from)
        low = middle + 1;
      else
        high = middle;
    }
    return low;
  }

  const TLineIndex& lines_;
  std::size_t count_;
};

// Pieces in flight between the threads that make them and the one that writes them.
class TPipeline {
 public:
  TPipeline(std::size_t count, const TPiece& make, std::size_t threads)
      : count_(count), make_(make), slots_(2 * threads) {}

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
      try {
        slot.out.clear();
        make_(piece, slot.out);
      } catch (...) {
        lock.lock();
        if (!failure_) failure_ = std::current_exception();
        stop_ = true;
        changed_.notify_all();
        return;
      }
      lock.lock();
      slot.piece = piece;
      changed_.notify_all();
    }
  }

  // Hands the pieces in order to `write` as they become ready; rethrows what a worker raised.
  void Write(const TPiece& write) {
    for (std::size_t piece = 0; piece < count_; ++piece) {
      TSlot& slot = slots_[piece % slots_.size()];
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || slot.piece == piece; });
      if (stop_) break;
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

  std::size_t count_;
  const TPiece& make_;
  std::vector<TSlot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;     // the next piece to make
  std::size_t written_ = 0;  // the pieces written
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void WriteInOrder(std::size_t count, std::size_t threads, const TPiece& make, const TPiece& write) {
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
      make(piece, out);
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

void WriteEveryLine(const TLineIndex& lines, std::size_t threads, const TFormat& format,
                    TOutput& output) {
  const TBatches batches(lines);
  WriteInOrder(
      batches.Count(), threads,
      [&](std::size_t batch, std::string& out) { batches.Format(batch, format, out); },
      [&](std::size_t, std::string& out) { output.Write(out); });
}

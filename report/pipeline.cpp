#include "pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Pieces in flight between the threads that make them and the one that writes them.
class TPipeline {
 public:
  TPipeline(std::size_t count, const TTake& take, const TMake& make, std::size_t threads)
      : count_(count), take_(take), make_(make), slots_(PiecesInFlight(threads)) {}

  // Makes pieces until all are taken, or until the pipeline stops.
  void Work() {
    for (;;) {
      // The turn to take is held while the next piece is given out and taken, so pieces are
      // taken in order, by whichever worker comes first; a take that waits for its input holds
      // back none of the work that is already taken.
      std::unique_lock turn(turn_);
      std::unique_lock lock(mutex_);
      // A piece goes into the slot of the piece slots_.size() before it, once that is written.
      workers_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < Free(); });
      if (stop_ || next_ >= count_) return;
      const std::size_t piece = next_++;
      TSlot& slot = slots_[piece % slots_.size()];
      lock.unlock();
      bool made = false;
      try {
        made = !takesEnded_ && (!take_ || take_(piece));
        takesEnded_ = !made;
        turn.unlock();
        slot.out.clear();
        made = made && make_(piece, slot.out);
      } catch (...) {
        if (turn.owns_lock()) {
          takesEnded_ = true;
          turn.unlock();
        }
        lock.lock();
        if (!failure_) failure_ = std::current_exception();
        Stop();
        return;
      }
      lock.lock();
      if (made) {
        slot.piece = piece;
        if (piece == written_) writer_.notify_one();  // the piece that the writer waits for
      } else if (piece < count_) {
        count_ = piece;  // the pieces end here
        workers_.notify_all();
        writer_.notify_one();
      }
    }
  }

  // Hands the pieces in order to `write` as they become ready; rethrows what a worker raised.
  void Write(const TPiece& write, const std::function<void()>& idle) {
    for (std::size_t piece = 0;; ++piece) {
      TSlot& slot = slots_[piece % slots_.size()];
      std::unique_lock lock(mutex_);
      const auto ready = [&] { return stop_ || slot.piece == piece || piece >= count_; };
      if (idle && !ready()) {
        lock.unlock();
        idle();
        lock.lock();
      }
      writer_.wait(lock, ready);
      if (stop_ || slot.piece != piece) break;
      lock.unlock();
      write(piece, slot.out);
      lock.lock();
      ++written_;
      workers_.notify_one();  // its slot is free
    }
    const std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

  // Makes the workers end once their piece is made.
  void Cancel() {
    const std::lock_guard lock(mutex_);
    Stop();
  }

 private:
  struct TSlot {
    std::string out;
    std::size_t piece = std::numeric_limits<std::size_t>::max();  // the piece that out holds
  };
  std::size_t Free() const { return written_ + slots_.size(); }
  // With the mutex held.
  void Stop() {
    stop_ = true;
    workers_.notify_all();
    writer_.notify_one();
  }

  std::size_t count_;  // the pieces, once they are known to end
  const TTake& take_;
  const TMake& make_;
  std::mutex turn_;          // held while a piece is given out and taken
  bool takesEnded_ = false;  // with turn_: a take gave nothing or failed, the rest are not taken
  std::vector<TSlot> slots_;
  std::mutex mutex_;
  // Each waits for its own change, so that a piece made or written wakes no more than one thread.
  std::condition_variable workers_, writer_;
  std::size_t next_ = 0;     // the next piece to make
  std::size_t written_ = 0;  // the pieces written
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void WriteInOrder(std::size_t count, std::size_t threads, const TMake& make, const TPiece& write,
                  const TTake& take, const std::function<void()>& idle) {
  threads = std::min(threads, count);
  TPipeline pipeline(count, take, make, std::max<std::size_t>(threads, 1));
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
      if (idle) idle();
      if ((take && !take(piece)) || !make(piece, out)) break;
      write(piece, out);
    }
    return;
  }
  try {
    pipeline.Write(write, idle);
  } catch (...) {
    pipeline.Cancel();
    throw;  // the workers end before they are joined
  }
}

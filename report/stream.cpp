#include "stream.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "cp1251.h"
#include "memory.h"
#include "sysutils.h"

namespace {

constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where a run may end in text: just after its last line break at or past `from` whose line is
// sure to be over. A CR at the very end may be the first half of a CR LF, unless the text has
// ended. kEnd for no such break.
std::size_t LastCut(std::string_view text, std::size_t from, bool ended) {
  if (!ended && text.ends_with('\r')) text.remove_suffix(1);
  std::size_t cut = kEnd;
  if (from >= text.size()) return cut;
  for (const char c : {'\n', '\r'}) {
    if (const void* found = ::memrchr(text.data() + from, c, text.size() - from)) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
      if (cut == kEnd || at > cut) cut = at;
    }
  }
  return cut;
}

// The line breaks in text, a CR LF counted once.
std::size_t BreaksIn(std::string_view text) {
  TChunk chunk(text.data(), 0, text.size());
  chunk.Finish(text.size());
  return chunk.Breaks();
}

}  // namespace

void TBytes::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  NeedMemory(capacity - capacity_);
  // A large block is a mapping of its own, which the system enlarges where it lies or moves
  // without copying its pages.
  char* larger = static_cast<char*>(std::realloc(data_.get(), capacity));
  if (!larger) throw EOutOfMemory();
  (void)data_.release();
  data_.reset(larger);
  capacity_ = capacity;
}

void TBytes::Assign(std::string_view bytes) {
  Reserve(bytes.size());
  if (!bytes.empty()) std::memmove(data_.get(), bytes.data(), bytes.size());
  size_ = bytes.size();
}

void TBytes::Trim(std::size_t most) {
  if (capacity_ <= most) return;
  data_.reset();
  size_ = capacity_ = 0;
}

void TBytes::Swap(TBytes& other) noexcept {
  data_.swap(other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

TLineStream::TLineStream(int fd, TFrom from, std::size_t size, std::size_t block,
                         std::size_t maxLines)
    : fd_(fd),
      from_(from),
      size_(size),
      left_(size ? size : kEnd),
      block_(std::max<std::size_t>(block, 1)),
      maxLines_(std::max<std::size_t>(maxLines, 1)),
      window_(block_) {}

bool TLineStream::Read(std::size_t want) {
  want = std::min(want, left_);
  if (ended_ || want == 0) {
    ended_ = ended_ || left_ == 0;
    return false;
  }
  if (pos_ + held_ + want > buffer_.Capacity()) {
    // What is held is less than a run: it moves to the buffer's start, and a long line's buffer
    // grows by a quarter, but never past what the file can still give.
    if (pos_ > 0 && held_ > 0) std::memmove(buffer_.Data(), buffer_.Data() + pos_, held_);
    pos_ = 0;
    if (held_ + want > buffer_.Capacity()) {
      const std::size_t most = left_ == kEnd ? kEnd : held_ + left_;
      const std::size_t grown = buffer_.Capacity() + buffer_.Capacity() / 4;
      buffer_.Reserve(std::max(held_ + want, std::min(grown, most)));
      mostHeld_ = std::max(mostHeld_, buffer_.Capacity());
    }
  }
  char* const to = buffer_.Data() + pos_ + held_;
  // One read: what a pipe has given so far is enough for a run that it completes.
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, to, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error");
    got = static_cast<std::size_t>(n);
    break;
  }
  if (got == 0) ended_ = true;
  left_ -= left_ == kEnd ? 0 : got;
  // A NUL ends the text.
  if (const void* nul = std::memchr(to, '\0', got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(nul) - to);
    ended_ = true;
  }
  if (left_ == 0) ended_ = true;
  held_ += got;
  buffer_.Resize(pos_ + held_);
  return got > 0;
}

std::string_view TLineStream::Head() {
  // A pipe's first read may wait; what has come at once after it is taken too.
  const auto ready = [&] {
    pollfd wait{fd_, POLLIN, 0};
    return size_ != 0 || held_ == 0 || ::poll(&wait, 1, 0) > 0;
  };
  while (held_ < kHead && ready() && Read(kHead - held_)) {
  }
  return Held().substr(0, kHead);
}

std::size_t TLineStream::Cut(std::size_t& count) {
  const std::string_view held = Held();
  if (held.empty()) return ended_ ? 0 : kEnd;
  // Short lines: the last break in a window that holds no more than maxLines_ lines. The window
  // follows the lines' length from run to run, so that each byte is counted about once.
  std::size_t size = std::min(held.size(), window_);
  bool whole = ended_ && size == held.size();  // the window holds the text's end
  for (;;) {
    const std::size_t cut = whole ? size : LastCut(held.substr(0, size), 0, false);
    if (cut == kEnd) break;
    const std::string_view text = held.substr(0, cut);
    count = BreaksIn(text) + (text.back() != '\n' && text.back() != '\r');
    if (count <= maxLines_) {
      if (2 * count < maxLines_ && size == window_) window_ = std::min(block_, 2 * window_);
      return cut;
    }
    size = std::max<std::size_t>(1, size * maxLines_ / count * 7 / 8);
    window_ = size;
    whole = false;
  }
  // The first line is longer than the window, or has not come whole yet.
  count = 1;
  const char* const text = held.data();
  const void* lf = std::memchr(text + searched_, '\n', held.size() - searched_);
  const std::size_t end =
      lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : held.size();
  if (const void* cr = std::memchr(text + searched_, '\r', end - searched_)) {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - text);
    if (at + 1 < held.size()) return at + 1 + (text[at + 1] == '\n');
    if (ended_) return at + 1;
    searched_ = at;  // a CR at the end may be the first half of a CR LF
    return kEnd;
  }
  if (lf) return end + 1;
  if (ended_) return held.size();
  searched_ = held.size();
  return kEnd;
}

bool TLineStream::Next(TBytes& run, std::size_t& first, std::size_t& count) {
  if (!started_) {
    started_ = true;
    while (held_ < kByteOrderMark.size() && Read(kByteOrderMark.size() - held_)) {
    }
    if (from_ == TFrom::Utf8 && Held().starts_with(kByteOrderMark)) {
      pos_ += kByteOrderMark.size();
      held_ -= kByteOrderMark.size();
    }
  }
  // What is held is read on only while it makes no run; a long line in reads of a quarter of
  // what it has so far.
  std::size_t cut = kEnd;
  while ((cut = Cut(count)) == kEnd) Read(std::max(block_, held_ / 4));
  if (cut == 0) return false;
  if (cut > block_) {
    // A run longer than the block takes the buffer's memory, and what is left over the run's.
    run.Assign(Held().substr(cut));
    run.Swap(buffer_);
    if (pos_ > 0) std::memmove(run.Data(), run.Data() + pos_, cut);
    run.Resize(cut);
    pos_ = 0;
    held_ = buffer_.Size();
    mostHeld_ = std::max(mostHeld_, buffer_.Capacity());
  } else {
    run.Assign(Held().substr(0, cut));
    pos_ += cut;
    held_ -= cut;
  }
  searched_ = 0;
  first = lines_;
  lines_ += count;
  if (lines_ > TLineIndex::kMaxLines) throw EOutOfResources("Unable to insert a line");
  return true;
}

std::string_view TakeRun(TBytes& run, TFrom from) {
  if (from == TFrom::Utf8) run.Resize(cp1251::FromUtf8(run.View(), run.Data()));
  return run.View();
}

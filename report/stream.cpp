#include "stream.h"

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
  if (capacity > kAskAbove && capacity - capacity_ > AvailableMemory()) throw EOutOfMemory();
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

TLineStream::TLineStream(int fd, TFrom from, std::size_t size, std::size_t block,
                         std::size_t maxLines)
    : fd_(fd),
      from_(from),
      left_(size ? size : kEnd),
      block_(std::max<std::size_t>(block, 1)),
      maxLines_(std::max<std::size_t>(maxLines, 1)) {}

bool TLineStream::Read(TBytes& buffer, std::size_t want) {
  want = std::min(want, left_);
  if (ended_ || want == 0) {
    ended_ = ended_ || left_ == 0;
    return false;
  }
  // A long line's buffer doubles, but never past what the file can still give.
  const std::size_t have = buffer.Size();
  if (have + want > buffer.Capacity()) {
    const std::size_t most = left_ == kEnd ? kEnd : have + left_;
    buffer.Reserve(std::max(have + want, std::min(2 * buffer.Capacity(), most)));
  }
  // One read: what a pipe has given so far is enough for a run that it completes.
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.Data() + have, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error");
    got = static_cast<std::size_t>(n);
    break;
  }
  if (got == 0) ended_ = true;
  left_ -= left_ == kEnd ? 0 : got;
  // A NUL ends the text.
  if (const void* nul = std::memchr(buffer.Data() + have, '\0', got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(nul) - (buffer.Data() + have));
    ended_ = true;
  }
  if (left_ == 0) ended_ = true;
  buffer.Resize(have + got);
  return got > 0;
}

std::string_view TLineStream::Head() {
  constexpr std::size_t kHead = (64 << 10) + 1;
  while (carry_.Size() < kHead && Read(carry_, kHead - carry_.Size())) {
  }
  return carry_.View().substr(0, kHead);
}

bool TLineStream::Next(TBytes& run, std::size_t& first, std::size_t& count) {
  if (!started_) {
    started_ = true;
    while (carry_.Size() < kByteOrderMark.size() &&
           Read(carry_, kByteOrderMark.size() - carry_.Size())) {
    }
    if (from_ == TFrom::Utf8 && carry_.View().starts_with(kByteOrderMark))
      carry_.Assign(carry_.View().substr(kByteOrderMark.size()));
  }
  run.Assign(carry_.View());
  carry_.Resize(0);
  std::size_t cut = kEnd;
  for (std::size_t from = 0;;) {
    // A line longer than the block is read in reads as long as what it has so far.
    Read(run, std::max(block_, from));
    cut = LastCut(run.View(), from, ended_);
    if (cut != kEnd || ended_) break;
    from = run.Size() ? run.Size() - 1 : 0;  // a CR at the end is looked at again
  }
  if (cut == kEnd) cut = run.Size();
  if (cut == 0) return false;
  const std::string_view text = run.View().substr(0, cut);
  count = BreaksIn(text);
  if (count > maxLines_) {
    // Many short lines: the run ends after the first maxLines_ of them.
    const TLineIndex lines(text, kEnd);
    const std::string_view last = lines.Line(maxLines_ - 1);
    cut = static_cast<std::size_t>(last.data() + last.size() - run.Data());
    cut += text.substr(cut).starts_with("\r\n") ? 2 : 1;
    count = maxLines_;
  } else if (text.back() != '\n' && text.back() != '\r') {
    ++count;  // the text ends without a break
  }
  carry_.Assign(run.View().substr(cut));
  run.Resize(cut);
  first = lines_;
  lines_ += count;
  if (lines_ > TLineIndex::kMaxLines) throw EOutOfResources("Unable to insert a line");
  return true;
}

std::string_view TakeRun(TBytes& run, TFrom from) {
  if (from == TFrom::Utf8) run.Resize(cp1251::FromUtf8(run.View(), run.Data()));
  return run.View();
}

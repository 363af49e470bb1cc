#include "output.h"

#include <unistd.h>

#include <cerrno>

#include "os.h"

namespace {

constexpr std::size_t kBufferSize = 256 << 10;

}  // namespace

void TOutput::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) Flush();
  if (bytes.size() >= kBufferSize) return Send(bytes);
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  buffer_ += bytes;
}

void TOutput::Flush() {
  Send(buffer_);
  buffer_.clear();
}

void TOutput::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) throw TBrokenPipe();
    if (n < 0) throw EWriteError("Cannot write the output. " + SysErrorMessage(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void WriteError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

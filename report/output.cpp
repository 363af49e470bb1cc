#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "messages.h"

namespace {

constexpr std::size_t kBufferSize = 256 << 10;

// Writes all of `bytes`, again after an interrupted call. 0, or the system's error code.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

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
  if (const int error = WriteAll(fd_, bytes); error != 0) {
    // The program's own message, in the user's language; the system's reason after it.
    throw EWriteError(Format(Tr("write error: %s"), {std::strerror(error)}));
  }
}

void WriteError(std::string_view text) { WriteAll(STDERR_FILENO, text); }

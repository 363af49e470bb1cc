#include "platform/classes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

namespace {

[[noreturn]] void OpenFailed(const TFileName& name, int error) {
  throw EFOpenError("Cannot open file \"" +
                    cp1251::FromUnicode(QString::fromStdString(ExpandFileName(name))) + "\". " +
                    SysErrorMessage(error));
}

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

void TListBoxStrings::Release::operator()(char* block) const { ::munmap(block, size); }

// A block of its own mapping, so that a large file's pages come in huge pages where the system
// offers them, and return to the system as soon as the lines are replaced.
TListBoxStrings::Block TListBoxStrings::Allocate(std::size_t size) {
  const std::size_t length = std::max<std::size_t>(size, 1);
  void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw EOutOfMemory();
#ifdef MADV_HUGEPAGE
  ::madvise(block, length, MADV_HUGEPAGE);
#endif
  return Block(static_cast<char*>(block), Release{length});
}

// Reads the file in pieces on a helper thread while this one splits what has arrived, close
// behind it and while it is still in the cache: the split costs next to nothing beside the read.
// The helper is done before Read returns, whichever way it returns.
void TListBoxStrings::Read(int fd, char* text, std::size_t size, TLineIndex& index) {
  constexpr std::size_t kPiece = 1 << 20;
  // How many bytes have arrived, with the top bit set once the reader is done.
  constexpr std::uint64_t kDone = std::uint64_t{1} << 63;
  std::atomic<std::uint64_t> arrived{0};
  int error = 0;
  {
    const std::jthread reader([&](std::stop_token stop) {
      std::size_t have = 0;
      while (have < size && !stop.stop_requested()) {
        const ssize_t n = ::read(fd, text + have, std::min(size - have, kPiece));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // an error, or the file was cut short while it was read
          error = n < 0 ? errno : 0;
          break;
        }
        have += static_cast<std::size_t>(n);
        arrived.store(have, std::memory_order_release);
        arrived.notify_one();
      }
      arrived.store(have | kDone, std::memory_order_release);
      arrived.notify_one();
    });
    index.Restart();
    for (std::size_t seen = 0;;) {
      const std::uint64_t state = arrived.load(std::memory_order_acquire);
      const std::size_t have = state & ~kDone;
      if (have > seen && !index.Scan(text, seen = have)) break;  // a NUL ends the text
      if (have == seen) {
        if (state & kDone) break;
        arrived.wait(state, std::memory_order_acquire);
      }
    }
  }  // the reader is stopped and joined here, also when the split raised an error
  if (error) throw EReadError("Stream read error");
  index.Finish(text, arrived.load() & ~kDone);
}

void TListBoxStrings::Replace(const std::function<void()>& change) {
  if (OnChanging) OnChanging();
  try {
    change();
  } catch (...) {
    // What was read in place is not a whole file: the store is left empty.
    index_ = TLineIndex(text_.get(), 0);
    if (OnChanged) OnChanged();
    throw;
  }
  if (OnChanged) OnChanged();
}

void TListBoxStrings::LoadFromFile(const TFileName& name) {
  // Non-blocking, so that a FIFO without a writer opens at once instead of hanging the window.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) OpenFailed(name, errno);
  const FileCloser closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) OpenFailed(name, errno);
  // Linux opens a folder for reading; the program, like the user, takes it for no file.
  if (S_ISDIR(info.st_mode)) OpenFailed(name, EISDIR);

  // As many bytes as the file's size: a FIFO or a device has none to give.
  const std::size_t size = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;

  try {
    // Every command reads the file again. A file about the size of the last one is read into
    // the same block, whose pages are already in memory; so the store never holds two copies.
    const std::size_t room = text_ ? text_.get_deleter().size : 0;
    if (size <= room && size >= room / 2) {
      Replace([&] { Read(fd, text_.get(), size, index_); });
      return;
    }
    if (size > AvailableMemory()) throw EOutOfMemory();
    Block text = Allocate(size);
    TLineIndex index;
    Read(fd, text.get(), size, index);
    Replace([&] {
      text_ = std::move(text);
      index_ = std::move(index);
    });
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

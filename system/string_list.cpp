#include "string_list.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "memory.h"

void OpenFailed(const TFileName& name, int error) {
  // The name as the field shows it: a NUL as a blank, so that it does not cut the message short.
  AnsiString shown = cp1251::FromUtf8(ExpandFileName(name));
  std::ranges::replace(shown, '\0', ' ');
  throw EFOpenError("Cannot open file \"" + shown + "\". " + SysErrorMessage(error));
}

namespace {

struct TFileCloser {
  int fd;
  ~TFileCloser() { ::close(fd); }
};

}  // namespace

void TStringList::TUnmap::operator()(char* block) const { ::munmap(block, size); }

TStringList::TStringList() { Take(std::make_unique<TText>(TBlock(nullptr, TUnmap{0}))); }

TStringList::TStringList(TStringList&& other) noexcept : TStringList() { *this = std::move(other); }

TStringList& TStringList::operator=(TStringList&& other) noexcept {
  std::swap(text_, other.text_);
  lines_.swap(other.lines_);
  OnChanging = std::move(other.OnChanging);
  OnChanged = std::move(other.OnChanged);
  other.OnChanging = nullptr;
  other.OnChanged = nullptr;
  return *this;
}

// A block of its own mapping, so that a large file's pages come in huge pages where the system
// offers them, and return to the system once no one holds its text (or with the spare memory).
TStringList::TBlock TStringList::Allocate(std::size_t size) {
  const std::size_t length = std::max<std::size_t>(size, 1);
  void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw EOutOfMemory();
#ifdef MADV_HUGEPAGE
  ::madvise(block, length, MADV_HUGEPAGE);
#endif
  return TBlock(static_cast<char*>(block), TUnmap{length});
}

namespace {

// Runs work(0) ... work(n - 1) at the same time: the first on this thread, the others on threads
// of their own, or here as well when the system has no thread to give. Returns when all are done.
void RunSideBySide(std::size_t n, const std::function<void(std::size_t)>& work) {
  std::vector<std::jthread> helpers;
  helpers.reserve(n);
  for (std::size_t k = 1; k < n; ++k) {
    try {
      helpers.emplace_back(work, k);
    } catch (const std::system_error&) {
      work(k);
    }
  }
  work(0);
}

// A large file is read in chunks at once, one a thread, so that copying it from the system and
// scanning it are shared among the processor's cores; past eight, memory is the limit.
std::vector<TChunk> ChunksOf(const char* text, std::size_t size) {
  constexpr std::size_t kLeast = 16 << 20;
  constexpr std::size_t kAlign = 2 << 20;  // a huge page
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  const std::size_t n = std::clamp<std::size_t>(size / kLeast, 1, threads);
  const std::size_t each = n == 1 ? size : (size / n + kAlign - 1) / kAlign * kAlign;
  std::vector<TChunk> chunks;
  for (std::size_t k = 0; k < n; ++k)
    chunks.emplace_back(text, k * each, k + 1 < n ? each : size - k * each);
  return chunks;
}

// A chunk is read a piece of this size at a time, which stays in the cache while it is scanned or
// compared.
constexpr std::size_t kReadSize = 256 << 10;

// Reads a chunk of the file into its place in the text, and scans each read as it arrives.
// Returns the system's error code, or 0.
int ReadChunk(int fd, char* text, TChunk& chunk) noexcept {
  std::size_t have = 0;
  while (have < chunk.Size()) {
    const std::size_t at = chunk.Start() + have;
    const ssize_t n =
        ::pread(fd, text + at, std::min(chunk.Size() - have, kReadSize), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;  // the file was cut short while it was read
    have += static_cast<std::size_t>(n);
    if (!chunk.Scan(have)) break;  // a NUL has ended the text
  }
  chunk.Finish(have);
  return 0;
}

// Reads a chunk of the file into `piece`, a buffer of kReadSize bytes, and compares each read
// with the text at the same place, until one differs, the file comes short, or another chunk sets
// `stop`. Returns the system's error code, -1 for a difference, or 0 when the chunk is the same as
// the text.
int CompareChunk(int fd, const char* text, const TChunk& chunk, char* piece,
                 std::atomic<bool>& stop) noexcept {
  for (std::size_t have = 0; have < chunk.Size();) {
    if (stop.load(std::memory_order_relaxed)) return -1;
    const std::size_t at = chunk.Start() + have;
    const ssize_t n =
        ::pread(fd, piece, std::min(chunk.Size() - have, kReadSize), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0 || std::memcmp(piece, text + at, static_cast<std::size_t>(n)) != 0) return -1;
    have += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

bool TStringList::Holds(int fd, std::size_t size) const {
  const std::string_view text = text_->index.Text();
  if (text.size() != size) return false;
  std::vector<TChunk> chunks = ChunksOf(text.data(), size);
  // The chunks' buffers in one block of its own, taken here: memory that a thread takes from the
  // allocator could give it an arena of its own, which holds address space that the memory
  // question has already counted as free.
  const TBlock pieces = Allocate(chunks.size() * kReadSize);
  std::vector<int> results(chunks.size());
  std::atomic<bool> stop{false};
  RunSideBySide(chunks.size(), [&](std::size_t k) {
    results[k] = CompareChunk(fd, text.data(), chunks[k], pieces.get() + k * kReadSize, stop);
    if (results[k] != 0) stop = true;
  });
  if (std::ranges::any_of(results, [](int result) { return result > 0; }))
    throw EReadError("Stream read error");
  return std::ranges::all_of(results, [](int result) { return result == 0; });
}

void TStringList::Read(int fd, char* text, std::size_t size, TLineIndex& index) {
  std::vector<TChunk> chunks = ChunksOf(text, size);
  std::vector<int> errors(chunks.size());
  RunSideBySide(chunks.size(), [&](std::size_t k) { errors[k] = ReadChunk(fd, text, chunks[k]); });
  if (std::ranges::any_of(errors, [](int error) { return error != 0; }))
    throw EReadError("Stream read error");
  const std::size_t segments = index.Join(chunks);
  NeedMemory(index.Shortfall());
  index.Reserve();
  RunSideBySide(segments, [&](std::size_t k) { index.Write(k); });
}

void TStringList::Replace(const std::function<void()>& change) {
  if (OnChanging) OnChanging();
  try {
    change();
  } catch (...) {
    // What was read in place is not a whole file: the store is left empty.
    text_->index = TLineIndex();
    if (OnChanged) OnChanged();
    throw;
  }
  if (OnChanged) OnChanged();
}

// A file of the system's own, such as /proc/cpuinfo, tells the size 0 and still has content: it
// is read until it ends, into a block that doubles whenever it is full. A NUL ends the text, so
// the reading stops there as well.
TStringList::TBlock TStringList::ReadToEnd(int fd, std::size_t& size) {
  TBlock text = Allocate(64 << 10);
  size = 0;
  for (;;) {
    const std::size_t capacity = text.get_deleter().size;
    if (size == capacity) {
      NeedMemory(2 * capacity);
      TBlock larger = Allocate(2 * capacity);
      std::memcpy(larger.get(), text.get(), size);
      text = std::move(larger);
      continue;
    }
    const ssize_t n = ::read(fd, text.get() + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error");
    const char* arrived = text.get() + size;
    size += static_cast<std::size_t>(n);
    if (n == 0 || std::memchr(arrived, '\0', static_cast<std::size_t>(n))) return text;
  }
}

bool TStringList::TText::Fits(std::size_t size) const {
  const std::size_t capacity = block ? block.get_deleter().size : 0;
  return size <= capacity && size >= capacity / 2;
}

void TStringList::Take(std::unique_ptr<TText> read) {
  // The block of a text let go by its last holder, store or view, is kept as the spare while
  // it is one that the memory question is asked for.
  std::shared_ptr<TText> text(read.release(), [](TText* gone) {
    std::unique_ptr<TText> owned(gone);
    if (owned->block && AsksFirst(owned->block.get_deleter().size)) KeepSpare(std::move(owned));
  });
  const auto change = [&] {
    text_ = text.get();
    lines_ = std::shared_ptr<const TLineIndex>(std::move(text), &text_->index);
  };
  if (lines_)
    Replace(change);
  else
    change();
}

std::unique_ptr<TStringList::TText> TStringList::SpareFor(std::size_t size) {
  std::unique_ptr<TSpareMemory> spare = TakeSpare();
  const auto* text = dynamic_cast<const TText*>(spare.get());
  if (!text || !text->Fits(size)) return nullptr;
  return std::unique_ptr<TText>(static_cast<TText*>(spare.release()));
}

void TStringList::LoadFromFile(const TFileName& name) {
  // The system takes a name only up to a NUL; a name that holds one names no file at all.
  if (name.find('\0') != TFileName::npos) OpenFailed(name, EINVAL);
  // Non-blocking, so that a FIFO without a writer opens at once instead of hanging the window.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) OpenFailed(name, errno);
  const TFileCloser closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) OpenFailed(name, errno);
  // Linux opens a folder for reading; the program, like the user, takes it for no file.
  if (S_ISDIR(info.st_mode)) OpenFailed(name, EISDIR);

  // As many bytes as the file's size: a FIFO or a device has none to give.
  const std::size_t size = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;

  try {
    if (S_ISREG(info.st_mode) && info.st_size == 0) {
      std::size_t got = 0;
      TBlock text = ReadToEnd(fd, got);
      TLineIndex index(std::string_view(text.get(), got));
      return Take(std::make_unique<TText>(std::move(text), std::move(index)));
    }
    // Every command reads the file again. A file about the size of the last one is read into
    // the same block, whose pages are already in memory; so the store never holds two copies.
    // Not while a view still shows the last text: that stays as it is. The file is then most
    // often the same as when it was read: it is read only to be compared with that text, which
    // the store keeps, with its lines. A file changed since is read beside the text shown, into
    // the spare block when it fits, whose pages are in memory as well, or else into a new block,
    // which the memory question counts beside the text shown.
    if (text_->Fits(size) && lines_.use_count() == 1) {
      Replace([&] { Read(fd, text_->block.get(), size, text_->index); });
      return;
    }
    if (Holds(fd, size)) {
      Replace([] {});
      return;
    }
    std::unique_ptr<TText> text = SpareFor(size);
    if (!text) {
      if (size > AvailableMemory()) throw EOutOfMemory();
      text = std::make_unique<TText>(Allocate(size));
    }
    Read(fd, text->block.get(), size, text->index);
    Take(std::move(text));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

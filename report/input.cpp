#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cp1251.h"
#include "memory.h"
#include "string_list.h"

namespace {

// Reads the file's Size() bytes, or to its end when that is 0. A NUL ends a text, so the reading
// stops there.
void ReadAll(const TOpenFile& file, std::string& text) {
  const int fd = file.Fd();
  const std::size_t size = file.Size();
  text.clear();
  text.resize(size ? size : 64 << 10);
  std::size_t have = 0;
  for (;;) {
    if (have == text.size()) {
      if (size) break;
      NeedMemory(2 * have);
      text.resize(2 * have);
    }
    const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error");
    if (n == 0) break;
    const char* arrived = text.data() + have;
    have += static_cast<std::size_t>(n);
    if (std::memchr(arrived, '\0', static_cast<std::size_t>(n))) break;
  }
  text.resize(have);
}

// A folder is opened to look names up in, not to be read, where the system can tell so.
#ifdef O_PATH
constexpr int kFolder = O_PATH;
#else
constexpr int kFolder = O_RDONLY;
#endif

}  // namespace

TOpenFile::TOpenFile(const std::string& name, bool input) {
  if (!input) {
    if (name.find('\0') != std::string::npos) OpenFailed(name, EINVAL);
    fd_ = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) OpenFailed(name, errno);
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) info = {};
  if (S_ISDIR(info.st_mode)) {
    if (!input) ::close(fd_);
    OpenFailed(name, EISDIR);
  }
  if (S_ISREG(info.st_mode)) size_ = static_cast<std::size_t>(info.st_size);
}

TOpenFile::~TOpenFile() {
  if (fd_ != STDIN_FILENO) ::close(fd_);
}

TOpenFile::TOpenFile(const std::string& name, const TFound& found) {
  if (found.folder) OpenFailed(name, EISDIR);
  fd_ = ::openat(found.at, found.base, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) OpenFailed(name, errno);
  size_ = found.size;
}

TFolders::~TFolders() {
  if (fd_ >= 0) ::close(fd_);
}

TFound TFolders::Find(const std::string& name, std::string_view next) {
  TFound found{.base = name.c_str()};
  // The folder is the part before the last slash; a name that ends in one is a folder's.
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash > 0 && slash + 1 < name.size()) {
    const std::string_view path(name.data(), slash);
    const bool held = fd_ >= 0 && path == path_;
    if (!held && next.substr(0, next.rfind('/')) == path) {
      if (fd_ >= 0) ::close(fd_);
      path_ = path;
      fd_ = ::open(path_.c_str(), kFolder | O_DIRECTORY | O_CLOEXEC);
    }
    // A folder that cannot be opened leaves its names to tell why on their own.
    if (fd_ >= 0 && path == path_) found = {.at = fd_, .base = name.c_str() + slash + 1};
  }
  struct stat info {};
  if (::fstatat(found.at, found.base, &info, 0) != 0) return found;
  found.folder = S_ISDIR(info.st_mode);
  if (S_ISREG(info.st_mode)) {
    found.size = static_cast<std::size_t>(info.st_size);
    if (found.size > kLargeFile) found.kind = TKind::Large;
  } else if (!found.folder) {
    found.kind = TKind::Stream;
  }
  return found;
}

TNameList::TNameList(const std::string& list) : file_(list, list == kStandardInput) {}

bool TNameList::Next(std::string& name) {
  constexpr std::size_t kBlock = 64 << 10;
  for (;;) {
    const std::size_t end = buffer_.find('\0', pos_ + searched_);
    if (end != std::string::npos) {
      name.assign(buffer_, pos_, end - pos_);
      pos_ = end + 1;
      searched_ = 0;
      return true;
    }
    searched_ = buffer_.size() - pos_;
    if (ended_) {
      if (pos_ == buffer_.size()) return false;
      name.assign(buffer_, pos_);  // the last name, without its NUL
      pos_ = buffer_.size();
      return true;
    }
    // What is left is part of one name: it moves to the start, and a block is read after it.
    buffer_.erase(0, pos_);
    pos_ = 0;
    NeedMemory(buffer_.size() + kBlock);
    const std::size_t have = buffer_.size();
    buffer_.resize(have + kBlock);
    ssize_t n = 0;
    do {
      n = ::read(file_.Fd(), buffer_.data() + have, kBlock);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw EReadError("Stream read error");
    buffer_.resize(have + static_cast<std::size_t>(n));
    ended_ = n == 0;
  }
}

void TText::Read(const std::string& name, const TFound& found, TFrom from) {
  const TOpenFile file(name, found);
  try {
    ReadAll(file, bytes_);
    lines_ = TLineIndex(bytes_);
    if (from != TFrom::Utf8) return;
    // The twin takes the place of what was read: it is never longer.
    std::string_view text = lines_.Text();
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // the byte-order mark
    bytes_.resize(cp1251::FromUtf8(text, bytes_.data()));
    lines_ = TLineIndex(bytes_);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

bool LooksLikeUtf8(std::string_view text, bool goesOn) {
  constexpr std::size_t kHead = 64 << 10;
  const bool cut = goesOn || text.size() > kHead;
  text = text.substr(0, kHead);
  bool cyrillic = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The sequence's length and the least value it may hold, which rules out overlong forms.
    const std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                               : b >= 0xE0 && b <= 0xEF ? 3
                               : b >= 0xF0 && b <= 0xF4 ? 4
                                                        : 0;
    if (length == 0) return false;
    if (i + length > text.size()) {
      if (!cut) return false;
      break;  // a character cut in two where the 64 KiB end
    }
    char32_t c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    cyrillic = cyrillic || (c >= 0x400 && c <= 0x4FF);
    i += length;
  }
  return cyrillic;
}

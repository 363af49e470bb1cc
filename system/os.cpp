#include "os.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "cp1251.h"

TFileName ExpandFileName(const TFileName& name) {
  if (name.empty()) return name;
  std::filesystem::path path(name);
  if (path.is_relative()) {
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    if (!error) path = cwd / path;
  }
  std::string full = path.lexically_normal().string();
  // "." and ".." name the folder itself, not a place inside it.
  if (full.size() > 1 && full.back() == '/' && name.back() != '/') full.pop_back();
  return full;
}

namespace {

// The blanks of Unicode: the ASCII ones, the next-line control, the no-break spaces and the
// separators.
bool IsBlank(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

AnsiString SysErrorMessage(int code) {
  // strerror speaks the language of the program's locale, which the program sets at start; the
  // locale's texts are UTF-8.
  std::u32string text = cp1251::DecodeUtf8(std::strerror(code));
  while (!text.empty() && (text.back() <= ' ' || text.back() == '.' || IsBlank(text.back())))
    text.pop_back();
  AnsiString out;
  for (const char32_t c : text) out += cp1251::ByteOf(c);
  return out;
}

std::size_t ProcessorCount() {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    return static_cast<std::size_t>(CPU_COUNT(&allowed));
  return std::max(1u, std::thread::hardware_concurrency());
}

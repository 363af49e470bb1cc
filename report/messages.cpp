#include "messages.h"

#include <libintl.h>

#include <filesystem>

namespace {

constexpr const char* kDomain = "slovomer-report";

}  // namespace

void BindMessages() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path locale = program.parent_path().parent_path() / "share" / "locale";
    bindtextdomain(kDomain, locale.c_str());
  }
  bind_textdomain_codeset(kDomain, "UTF-8");
  textdomain(kDomain);
}

const char* Tr(const char* english) { return gettext(english); }

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  const auto* value = values.begin();
  for (std::size_t at = 0;;) {
    const std::size_t mark = pattern.find("%s", at);
    if (mark == std::string_view::npos || value == values.end()) {
      out += pattern.substr(at);
      return out;
    }
    out.append(pattern.substr(at, mark - at)).append(*value++);
    at = mark + 2;
  }
}

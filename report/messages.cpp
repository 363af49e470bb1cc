#include "messages.h"

#include <langinfo.h>
#include <libintl.h>

#include <clocale>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kDomain = "slovomer-report";

}  // namespace

void BindMessages() {
  // Everything the program writes is UTF-8, as its answers are: under a locale of another
  // encoding (KOI8-R, CP1251) the characters are still taken as UTF-8, so that the system's
  // reasons and the option parser's messages come in the locale's language, as UTF-8.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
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

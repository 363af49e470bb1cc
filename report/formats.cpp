#include "formats.h"

#include <charconv>

#include "cp1251.h"

void AppendPanelLine(std::string& out, std::string_view line) {
  cp1251::AppendUtf8(out, line);
  out += '\n';
}

void AppendPanelReport(std::string& out, const TReport& report, std::int64_t N,
                       std::string_view line) {
  for (const AnsiString& text : ReportLines(report, N, report.Find(line)))
    AppendPanelLine(out, text);
}

namespace {

void AppendNumber(std::string& out, std::int64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A JSON string of Windows-1251 text: in quotation marks, with the quotation mark and the
// backslash escaped, and the control characters as \u00XX.
void AppendJsonString(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t start = out.size();
  out.resize(start + 6 * text.size() + 2);  // \u00XX is the longest form of a byte
  char* dst = out.data() + start;
  *dst++ = '"';
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20) {
      *dst++ = '\\', *dst++ = 'u', *dst++ = '0', *dst++ = '0';
      *dst++ = kHex[b >> 4], *dst++ = kHex[b & 15];
    } else if (c == '"' || c == '\\') {
      *dst++ = '\\', *dst++ = c;
    } else {
      const cp1251::TUtf8& u = cp1251::kToUtf8[b];
      dst[0] = u.bytes[0], dst[1] = u.bytes[1], dst[2] = u.bytes[2];
      dst += u.size;
    }
  }
  *dst++ = '"';
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

}  // namespace

void AppendJsonReport(std::string& out, const TReport& report, std::int64_t N,
                      std::string_view line) {
  const TLongest found = report.Find(line);
  out += "{\"line\": ";
  AppendNumber(out, N);
  out += ", \"count\": ";
  AppendNumber(out, found.n);
  out += ", \"number\": ";
  AppendNumber(out, found.k);
  out += ", \"text\": ";
  AppendJsonString(out, found.Entry.Text);
  out += ", \"size\": ";
  AppendNumber(out, found.Entry.Count);
  out += "}\n";
}

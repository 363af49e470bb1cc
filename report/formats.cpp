#include "formats.h"

#include <array>
#include <charconv>
#include <cstring>

#include "cp1251.h"
#include "memory.h"
#include "os.h"
#include "pipeline.h"

namespace {

// The bytes of a long text that are formatted before they go out.
constexpr std::size_t kPart = std::size_t{256} << 10;

// Appends what put gives for text, which takes up to `most` bytes a byte. With an output, a long
// text is cut into parts of kPart bytes, which the processors format at once and which go out in
// order as they are formatted; what out held goes first. Without one, a long text's answer is
// held whole, and the memory question is asked first.
template <class Put>
void AppendInParts(std::string& out, std::string_view text, TOutput* output, std::size_t most,
                   Put put) {
  if (!output) NeedMemory(most * text.size());
  if (!output || text.size() <= kPart) return put(out, text);
  output->Write(out);
  out.clear();
  WriteInOrder((text.size() + kPart - 1) / kPart, ProcessorCount(),
               [&](std::size_t k, std::string& part) {
                 put(part, text.substr(k * kPart, kPart));
                 return true;
               },
               [&](std::size_t, std::string& part) { output->Write(part); });
}

}  // namespace

void AppendPanelLine(std::string& out, std::string_view line, TOutput* output) {
  AppendInParts(out, line, output, 3, cp1251::AppendUtf8);
  out += '\n';
}

void AppendPanelReport(std::string& out, const TReport& report, std::int64_t N,
                       std::string_view line, TOutput* output) {
  const TLongestPlace found = report.Place(line);
  AppendPanelLine(out, line.substr(found.start, found.size), output);
  out += '\n';
  for (const AnsiString& text : ReportCounts(report, N, found)) AppendPanelLine(out, text);
}

namespace {

// The writers below put their text at dst, which has room for it, and return its end.
char* Put(char* dst, std::string_view text) {
  std::memcpy(dst, text.data(), text.size());
  return dst + text.size();
}

constexpr std::size_t kNumberSize = 20;  // the digits and sign of any 64-bit value
char* PutNumber(char* dst, std::int64_t value) {
  return std::to_chars(dst, dst + kNumberSize, value).ptr;
}

// Whether a character is written as \u00XX: the control characters, DEL and the C1 range.
constexpr bool IsEscaped(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// What a JSON string writes for a character as \u00XX, at dst; returns the end.
char* Escape(char* dst, char32_t c) {
  constexpr char kHex[] = "0123456789ABCDEF";
  *dst++ = '\\', *dst++ = 'u', *dst++ = '0', *dst++ = '0';
  *dst++ = kHex[c >> 4 & 15], *dst++ = kHex[c & 15];
  return dst;
}

// The characters of a JSON string of Windows-1251 text: the quotation mark and the backslash
// escaped, and the control characters, DEL and U+0098 as \u00XX. They take no more than 6 bytes
// a byte, \u00XX being the longest form.
char* PutJsonChars(char* dst, std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (IsEscaped(cp1251::kToUnicode[b])) {
      dst = Escape(dst, cp1251::kToUnicode[b]);
    } else if (c == '"' || c == '\\') {
      *dst++ = '\\', *dst++ = c;
    } else {
      const cp1251::TUtf8& u = cp1251::kToUtf8[b];
      dst[0] = u.bytes[0], dst[1] = u.bytes[1], dst[2] = u.bytes[2];
      dst += u.size;
    }
  }
  return dst;
}

// The bytes that PutJsonChars writes for each byte.
constexpr auto kJsonSize = [] {
  std::array<unsigned char, 256> sizes{};
  for (std::size_t b = 0; b < sizes.size(); ++b) {
    sizes[b] = IsEscaped(cp1251::kToUnicode[b]) ? 6
               : b == '"' || b == '\\'          ? 2
                                                : cp1251::kToUtf8[b].size;
  }
  return sizes;
}();

// Takes no more memory than the text's JSON, and the two bytes that a character's last write
// may put beyond it.
void AppendJsonChars(std::string& out, std::string_view text) {
  std::size_t size = 0;
  for (const char c : text) size += kJsonSize[static_cast<unsigned char>(c)];
  const std::size_t start = out.size();
  out.resize(start + size + 2);
  out.resize(static_cast<std::size_t>(PutJsonChars(out.data() + start, text) - out.data()));
}

}  // namespace

std::string JsonFileMember(std::string_view name) {
  std::string out = R"("file": ")";
  char bytes[6];
  for (const char32_t c : cp1251::DecodeUtf8(name)) {
    char* end = bytes;
    if (IsEscaped(c)) {
      out.append(bytes, Escape(bytes, c));
      continue;
    }
    if (c == '"' || c == '\\') *end++ = '\\';
    if (c < 0x80) {
      *end++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *end++ = static_cast<char>(0xC0 | c >> 6);
      *end++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *end++ = static_cast<char>(0xE0 | c >> 12);
      *end++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *end++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *end++ = static_cast<char>(0xF0 | c >> 18);
      *end++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
      *end++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *end++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.append(bytes, end);
  }
  out += '"';
  return out;
}

void AppendJsonReport(std::string& out, std::string_view file, const TReport& report,
                      std::int64_t N, std::string_view line, TOutput* output) {
  const TLongestPlace found = report.Place(line);
  constexpr std::string_view kLine = ", \"line\": ", kCount = ", \"count\": ",
                             kNumber = ", \"number\": ", kText = R"(, "text": ")",
                             kSize = R"(", "size": )";
  std::size_t start = out.size();
  out.resize(start + file.size() + 3 * kNumberSize + 80);
  char* dst = out.data() + start;
  *dst++ = '{';
  dst = Put(dst, file);
  dst = PutNumber(Put(dst, kLine), N);
  dst = PutNumber(Put(dst, kCount), found.n);
  dst = PutNumber(Put(dst, kNumber), found.k);
  dst = Put(dst, kText);
  out.resize(static_cast<std::size_t>(dst - out.data()));
  AppendInParts(out, line.substr(found.start, found.size), output, 6, AppendJsonChars);
  start = out.size();
  out.resize(start + kNumberSize + 16);
  dst = PutNumber(Put(out.data() + start, kSize), found.Count);
  dst = Put(dst, "}\n");
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

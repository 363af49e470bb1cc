// The word characters as their table gives them, range by range, for the references of the
// two reports.
#pragma once

inline bool ReferenceIsWordChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == 0x2D                    // hyphen-minus
         || (b >= 0x30 && b <= 0x39)  // 0 to 9
         || (b >= 0x41 && b <= 0x5A)  // A to Z
         || (b >= 0x61 && b <= 0x7A)  // a to z
         || b == 0xA8 || b == 0xB8    // Ё, ё
         || b >= 0xC0;                // А to я
}

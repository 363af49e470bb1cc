// The program's own messages in the user's language: English in the source, translated through
// gettext from the catalogue that is installed beside the program. The window's texts, the
// reports and the window's messages are not among them: they stay as the window has them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Finds the catalogue in share/locale beside the program's folder, as the package and the build
// lay them out, and reads its texts, the system's reasons and the option parser's messages as
// UTF-8 whatever the locale's own encoding. After setlocale.
void BindMessages();

// The user's translation of an English message.
const char* Tr(const char* english);

// The pattern with each "%s" replaced by the next of the values.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values);

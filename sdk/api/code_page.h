// Code-page conversions of paths that cross the C interface. Paths come in narrow, in the
// system's "ANSI" code page or in UTF-8 when the caller says so; the dialogs hand back UTF-16.
// On this platform the ANSI code page is UTF-8 by default; it is a setting (an iconv character
// set name) so the conversions behave as on a system whose code page is, for example, GBK.
// Characters that the ANSI code page lacks become '?', its default character.
#pragma once

#include <string>
#include <string_view>

namespace kinolyt {

void setAnsiCodePage(std::string_view charset);  // for example "GBK"; "UTF-8" by default
std::string ansiCodePage();

// UTF-8 (up to its NUL) to the ANSI code page; the result ends at its first NUL.
std::string utf8ToAnsi(const char* utf8);

// An ANSI text of n bytes to UTF-16 (at most n units; double-byte characters give fewer).
std::u16string ansiToWide(std::string ansi);

// UTF-16 (up to its first NUL) to the ANSI code page, as applied to paths chosen in a dialog.
std::string wideToAnsi(std::u16string_view wide);

}  // namespace kinolyt

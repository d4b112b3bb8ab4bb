// The console message writer: every user message and diagnostic of the SDK goes through here.
// Texts are UTF-8 in the source; they reach standard output in UTF-8, or in GBK when the
// environment's locale (LC_ALL, then LC_CTYPE, then LANG) names a GB character set. Tests can
// replace the sink to see what was written.
#pragma once

#include <string_view>

namespace kinolyt::os {

// Writes `utf8Text` as it is (no line end is added). Whole messages are never interleaved.
void consoleWrite(std::string_view utf8Text);

// printf-style formatting, then consoleWrite.
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A replacement sink receives the UTF-8 text of every message. nullptr restores standard output.
using ConsoleSink = void (*)(void* context, std::string_view utf8Text);
void setConsoleSink(ConsoleSink sink, void* context);

// True when console output is converted to GBK. The environment is read on first use and again
// after refreshConsoleEncoding().
bool consoleUsesGbk();
void refreshConsoleEncoding();

// Whether a locale name ("zh_CN.GBK", "zh_CN.gb18030", ...) names a GB character set.
bool localeNamesGbCharset(std::string_view locale);

}  // namespace kinolyt::os

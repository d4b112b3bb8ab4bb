// Reads a text that a shared object exports as data (e.g. a plug-in's MApiVersion) from the file,
// without loading it: the host checks a plug-in's release before it lets the dynamic loader pull in
// the plug-in's dependencies. 64-bit little-endian ELF files only; every offset and size read from
// the file is checked against the file.
#pragma once

#include <string>

#include "platform/maya/maya_export.h"

namespace kinolyt::maya {

enum class ElfTextResult { Found, NoSuchSymbol, NotElf, Unreadable };

// At most maxLength bytes, up to the first NUL.
KINOLYT_MAYA_EXPORT ElfTextResult readExportedText(const std::string& path, const char* symbol, std::size_t maxLength, std::string& text);

}  // namespace kinolyt::maya

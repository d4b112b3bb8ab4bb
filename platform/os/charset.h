// Character-set conversion on iconv, with the replacement rules of the platform's own calls:
// bytes that do not decode become U+FFFD, characters the target set lacks become a default
// character chosen by the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kinolyt::os {

// Decodes `bytes` in the iconv character set `charset` into code points. A sequence that does not
// decode (or is cut off at the end) becomes U+FFFD. Empty when iconv does not know the set.
std::optional<std::u32string> decodeText(std::string_view bytes, const char* charset);

// Encodes code points into `charset`; a code point the set cannot hold is written as
// `defaultChar` (already encoded in that set). Empty when iconv does not know the set.
std::optional<std::string> encodeText(std::u32string_view text, const char* charset,
                                      std::string_view defaultChar);

// The same for UTF-16 (host byte order), the wide form of this system's interfaces.
std::u16string toUtf16(std::u32string_view text);
std::u32string fromUtf16(std::u16string_view text);  // unpaired surrogates become U+FFFD

// UTF-8 <-> UTF-16 shortcuts for texts that are known to be UTF-8.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace kinolyt::os

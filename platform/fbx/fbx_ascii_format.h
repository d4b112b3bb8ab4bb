// Shared pieces of the ASCII FBX reader and writer: the text forms of object names, the escapes
// used inside quoted strings, and base64 for raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kinolyt::fbx::ascii {

// Binary files separate an object's name and class with the bytes 0x00 0x01 ("Hips\0\1Model");
// ASCII files write "Model::Hips".
inline constexpr std::string_view kNameSeparator{"\0\1", 2};

std::string escapeString(std::string_view s);    // for writing between double quotes
std::string unescapeString(std::string_view s);  // the reverse

std::string base64Encode(std::string_view bytes);
// Decodes; returns false on characters outside the alphabet.
bool base64Decode(std::string_view text, std::string& out);

}  // namespace kinolyt::fbx::ascii

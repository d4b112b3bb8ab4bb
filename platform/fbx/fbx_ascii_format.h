// Shared pieces of the ASCII FBX reader and writer: the text forms of object names, the escapes
// used inside quoted strings, base64 for raw bytes, and the value types that exporters give known
// elements and property types in binary files (ASCII text carries no types).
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

// The element type of an array of this element name in binary files (Unknown: typed from how its
// numbers look).
enum class ArrayKind { Unknown, Int32, Int64, Float32, Float64 };
ArrayKind knownArrayKind(std::string_view elementName);
// Elements whose single numbers are doubles in binary files even when they look like integers.
bool isDoubleElement(std::string_view elementName);

// How a number of a property ("P") of this property type is stored in binary files.
enum class PropertyNumber { Int32, Int64, Float32, Float64 };
PropertyNumber propertyNumberType(std::string_view propertyType);

// Key attribute data: from version 7200 on, ASCII files write each of these floats as the integer
// of its bit pattern; before, as float text.
inline constexpr std::string_view kKeyAttrDataFloat = "KeyAttrDataFloat";
inline bool keyAttrDataAsBits(uint32_t version) { return version >= 7200; }

}  // namespace kinolyt::fbx::ascii

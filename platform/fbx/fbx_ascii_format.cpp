/*
 * Implements the helpers that the ASCII FBX reader and writer share. The text escapes and base64
 * functions are pairs, each undoing the other. The lookup tables give a binary-file value type to
 * an element name or property type, so that untyped ASCII numbers can be stored as exporters store
 * them. Unrecognised names map to Unknown or Float64.
 */
#include "platform/fbx/fbx_ascii_format.h"

#include <array>

namespace kinolyt::fbx::ascii {

// Only these four characters are replaced by entities; every other byte is copied unchanged. For
// example, the input a"b becomes a&quot;b, and unescapeString turns it back.
std::string escapeString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '\n': out += "&lf;"; break;
      case '\r': out += "&cr;"; break;
      case '\0': out += "&#0;"; break;  // readers take a NUL for the end of the text
      default: out += c;
    }
  }
  return out;
}

// Text with no '&' is returned as is. Otherwise each recognised entity yields one character, and i
// skips the rest of it: i += 5 for the six-character "&quot;", because the loop's ++i passes the
// sixth. An '&' that starts no known entity is copied as a plain character.
std::string unescapeString(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      std::string_view rest = s.substr(i);
      if (rest.starts_with("&quot;")) { out += '"'; i += 5; continue; }
      if (rest.starts_with("&lf;")) { out += '\n'; i += 3; continue; }
      if (rest.starts_with("&cr;")) { out += '\r'; i += 3; continue; }
      if (rest.starts_with("&#0;")) { out += '\0'; i += 3; continue; }
    }
    out += s[i];
  }
  return out;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int decodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

// Each three bytes become four alphabet characters. A tail of one or two bytes is padded with '='
// to four characters. For example, the single byte 'M' (0x4D) gives v = 0x4D0000, with indices 19
// and 16, producing "TQ==".
std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += (i + 1 < bytes.size()) ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Characters add six bits each to acc. Whenever eight or more bits are held, the top eight are
// emitted and the leftover bits stay for the next character. Bits left over at the end are
// dropped. Decoding stops at the first '=', ignoring anything after it, and empty text yields
// empty output and true.
bool base64Decode(std::string_view text, std::string& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    int d = decodeChar(c);
    if (d < 0) return false;
    acc = (acc << 6) | uint32_t(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return true;
}

namespace {
template <size_t N>
bool oneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}
}  // namespace

ArrayKind knownArrayKind(std::string_view name) {
  // Geometry (meshes, shapes, lines, NURBS), deformers (skins, clusters, blend-shape channels),
  // poses and animation curves, as the FBX exporters write them in binary files.
  static constexpr std::array<std::string_view, 21> kDoubles = {
      "Vertices", "Normals", "NormalsW", "Binormals", "BinormalsW", "Tangents", "TangentsW", "UV",
      "Colors", "Weights", "Transform", "TransformLink", "TransformAssociateModel", "Matrix",
      "FullWeights", "EdgeCrease", "VertexCrease", "Points", "KnotVector", "KnotVectorU", "KnotVectorV"};
  static constexpr std::array<std::string_view, 14> kInts = {
      "PolygonVertexIndex", "Edges", "Indexes", "NormalsIndex", "BinormalsIndex", "TangentsIndex",
      "UVIndex", "ColorIndex", "Materials", "Smoothing", "PolygonGroup", "KeyAttrFlags", "KeyAttrRefCount",
      "PointsIndex"};
  // KeyTime is checked first. Names ending in "Float", such as KeyAttrDataFloat, are then classed
  // as 32-bit floats before either table is searched.
  if (name == "KeyTime") return ArrayKind::Int64;
  if (name.ends_with("Float")) return ArrayKind::Float32;
  if (oneOf(name, kDoubles)) return ArrayKind::Float64;
  if (oneOf(name, kInts)) return ArrayKind::Int32;
  return ArrayKind::Unknown;
}

bool isDoubleElement(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kNames = {"Default", "DeformPercent", "Link_DeformAcuracy",
                                                             "CameraOrthoZoom"};
  return oneOf(name, kNames);
}

PropertyNumber propertyNumberType(std::string_view t) {
  static constexpr std::array<std::string_view, 11> kInt32 = {
      "int", "Integer", "enum", "Enum", "bool", "Bool", "Visibility Inheritance", "Short", "short", "UInteger", "Char"};
  static constexpr std::array<std::string_view, 5> kInt64 = {"KTime", "ULongLong", "LongLong", "Long", "ULong"};
  static constexpr std::array<std::string_view, 2> kFloat32 = {"float", "Float"};
  if (oneOf(t, kInt32)) return PropertyNumber::Int32;
  if (oneOf(t, kInt64)) return PropertyNumber::Int64;
  if (oneOf(t, kFloat32)) return PropertyNumber::Float32;
  // A property type found in none of the lists is stored as a double.
  return PropertyNumber::Float64;
}

}  // namespace kinolyt::fbx::ascii

/*
 * Implements the helpers of the document tree and the calls that read or write a whole file.
 * Reading looks at the leading bytes and hands them to the binary or the ASCII reader. Writing
 * first settles the version: the option, then the document's own, then 7400. It then streams a
 * binary file into a descriptor, or builds an ASCII file in memory and puts it into the file. The
 * path-based calls map or open the file themselves and prefix every error with the path.
 */
#include "platform/fbx/fbx_document.h"

#include "platform/fbx/fbx_mapped_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace kinolyt::fbx {

bool isArrayType(ValueType t) {
  switch (t) {
    case ValueType::BoolArray:
    case ValueType::Int32Array:
    case ValueType::Int64Array:
    case ValueType::Float32Array:
    case ValueType::Float64Array:
    case ValueType::Int8Array:
      return true;
    default:
      return false;
  }
}

bool isIntegerType(ValueType t) {
  switch (t) {
    case ValueType::Bool:
    case ValueType::Int8:
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Int64:
    case ValueType::BoolArray:
    case ValueType::Int32Array:
    case ValueType::Int64Array:
    case ValueType::Int8Array:
      return true;
    default:
      return false;
  }
}

bool isFloatType(ValueType t) {
  return t == ValueType::Float32 || t == ValueType::Float64 || t == ValueType::Float32Array ||
         t == ValueType::Float64Array;
}

ValueType Value::type() const {
  // The table is indexed by the variant's alternative index, so its order must follow Storage
  // exactly: index 0 (uint8_t) is Bool, 13 is Int8 and 14 is Int8Array. The static_assert checks
  // only the count, so a reordered Storage would still compile and give wrong codes.
  static constexpr ValueType kTypes[] = {
      ValueType::Bool,      ValueType::Int16,      ValueType::Int32,      ValueType::Int64,
      ValueType::Float32,   ValueType::Float64,    ValueType::String,     ValueType::Raw,
      ValueType::BoolArray, ValueType::Int32Array, ValueType::Int64Array, ValueType::Float32Array,
      ValueType::Float64Array, ValueType::Int8,      ValueType::Int8Array};
  static_assert(std::size(kTypes) == std::variant_size_v<Storage>);
  return kTypes[data_.index()];
}

// Indices 0 to 5 are the scalar numbers from uint8_t to double; int8_t sits at index 13, after the
// arrays, so it needs its own test.
bool Value::isNumber() const { return data_.index() <= 5 || std::holds_alternative<int8_t>(data_); }

int64_t Value::toInt64(int64_t fallback) const {
  switch (data_.index()) {
    case 0: return std::get<uint8_t>(data_);
    case 1: return std::get<int16_t>(data_);
    case 2: return std::get<int32_t>(data_);
    case 3: return std::get<int64_t>(data_);
    case 13: return std::get<int8_t>(data_);
    // The range test keeps the cast inside int64, whose limit is about 9.22e18, and NaN fails both
    // comparisons and gives the fallback. Inside the range the cast truncates toward zero, so 2.9f
    // gives 2 and -2.9f gives -2.
    case 4: {
      float f = std::get<float>(data_);
      return (f >= -9.2e18f && f <= 9.2e18f) ? static_cast<int64_t>(f) : fallback;
    }
    case 5: {
      double d = std::get<double>(data_);
      return (d >= -9.2e18 && d <= 9.2e18) ? static_cast<int64_t>(d) : fallback;
    }
    default: return fallback;
  }
}

double Value::toDouble(double fallback) const {
  switch (data_.index()) {
    case 0: return std::get<uint8_t>(data_);
    case 1: return std::get<int16_t>(data_);
    case 2: return std::get<int32_t>(data_);
    // Values above 2^53 may round to the nearest double, so 2^53 + 1 comes back as 2^53.
    case 3: return static_cast<double>(std::get<int64_t>(data_));
    case 4: return std::get<float>(data_);
    case 5: return std::get<double>(data_);
    case 13: return std::get<int8_t>(data_);
    default: return fallback;
  }
}

// The view points into this Value's own string, so it is usable only while the Value lives
// unchanged.
std::string_view Value::text() const {
  if (auto* s = std::get_if<std::string>(&data_)) return *s;
  if (auto* r = std::get_if<RawBytes>(&data_)) return r->bytes;
  return {};
}

namespace {
// Only the six numeric vector alternatives count; strings and RawBytes are excluded, so arraySize
// and the conversions give 0 or empty for them.
template <typename T>
constexpr bool isNumberArray = std::is_same_v<T, std::vector<uint8_t>> || std::is_same_v<T, std::vector<int8_t>> ||
                               std::is_same_v<T, std::vector<int32_t>> || std::is_same_v<T, std::vector<int64_t>> ||
                               std::is_same_v<T, std::vector<float>> || std::is_same_v<T, std::vector<double>>;
}  // namespace

size_t Value::arraySize() const {
  return std::visit(
      [](const auto& v) -> size_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (isNumberArray<T>) {
          return v.size();
        } else {
          return 0;
        }
      },
      data_);
}

namespace {
// Conversions that stay defined for every input: floating-point values outside an integer type
// saturate (not-a-number gives 0), doubles beyond float range become infinities.
template <typename Out, typename In>
Out safeCast(In v) {
  if constexpr (std::is_floating_point_v<In> && std::is_integral_v<Out>) {
    // v == v is false only for NaN.
    if (!(v == v)) return 0;
    // The bounds are compared in the source type. For int64 the limit 2^63 - 1 becomes 2^63 as a
    // double, so the >= test also catches values that would overflow. A double 3e9 converted to
    // int32 gives 2147483647.
    if (v <= static_cast<In>(std::numeric_limits<Out>::min())) return std::numeric_limits<Out>::min();
    if (v >= static_cast<In>(std::numeric_limits<Out>::max())) return std::numeric_limits<Out>::max();
    return static_cast<Out>(v);
  } else if constexpr (std::is_same_v<In, double> && std::is_same_v<Out, float>) {
    // Doubles beyond the largest float become infinities, so 1e39 gives +inf; smaller values round
    // to the nearest float.
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
  } else {
    // Other pairs use a plain cast. Integer to integer keeps the low bits, so an int64 5000000000
    // becomes 705032704 as int32, and integer to floating point rounds.
    return static_cast<Out>(v);
  }
}

template <typename Out>
std::vector<Out> convertArray(const Value::Storage& data) {
  return std::visit(
      [](const auto& v) -> std::vector<Out> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (isNumberArray<T>) {
          if constexpr (std::is_same_v<T, std::vector<Out>>) {
            // The same element type is copied as it is, with no per-element conversion.
            return v;
          } else {
            std::vector<Out> out(v.size());
            for (size_t i = 0; i < v.size(); ++i) out[i] = safeCast<Out>(v[i]);
            return out;
          }
        } else {
          return {};
        }
      },
      data);
}
}  // namespace

std::vector<double> Value::toDoubles() const { return convertArray<double>(data_); }
std::vector<float> Value::toFloats() const { return convertArray<float>(data_); }
std::vector<int64_t> Value::toInt64s() const { return convertArray<int64_t>(data_); }
std::vector<int32_t> Value::toInt32s() const { return convertArray<int32_t>(data_); }

// A linear scan; when several children share a name, only the first is found.
const Element* Element::find(std::string_view childName) const {
  for (const auto& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

Element* Element::find(std::string_view childName) {
  for (auto& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

Element& Element::add(std::string childName, std::vector<Value> v) {
  // emplace_back may reallocate children, so pointers or references from earlier find or add calls
  // on this element become invalid.
  children.emplace_back(std::move(childName), std::move(v));
  return children.back();
}

const Value* Element::firstValueOf(std::string_view childName) const {
  const Element* e = find(childName);
  // Null both when no child of that name exists and when the first such child holds no values.
  return (e && !e->values.empty()) ? &e->values[0] : nullptr;
}

// Only top-level elements are searched, and the first match wins.
const Element* Document::find(std::string_view name) const {
  for (const auto& e : roots)
    if (e.name == name) return &e;
  return nullptr;
}

Element* Document::find(std::string_view name) {
  for (auto& e : roots)
    if (e.name == name) return &e;
  return nullptr;
}

bool isBinaryFbx(std::span<const uint8_t> bytes) {
  static constexpr char kMagic[] = "Kaydara FBX Binary  ";
  // sizeof counts the terminating zero, so 21 bytes are compared: the 20 characters with their two
  // trailing spaces, then a zero byte, as the binary writer puts them.
  return bytes.size() >= sizeof(kMagic) && std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) == 0;
}

ReadResult readDocument(std::span<const uint8_t> bytes, Document& out, const ReadLimits& limits) {
  // The document is reset before either reader runs, so nothing from an earlier read stays in it.
  out = Document{};
  if (isBinaryFbx(bytes)) return readBinaryDocument(bytes, out, limits);
  // A file that begins with the signature but lacks its exact 21 bytes is refused here rather than
  // handed to the ASCII reader.
  if (bytes.size() >= 18 && std::memcmp(bytes.data(), "Kaydara FBX Binary", 18) == 0)
    return {false, "bad binary FBX magic: the signature is not followed by its two spaces and a zero"};
  return readAsciiDocument(bytes, out, limits);
}

ReadResult readDocumentFile(const std::string& path, Document& out, const ReadLimits& limits) {
  MappedFile file;
  std::string error;
  if (!file.open(path, error)) return {false, error};
  // The mapped bytes are valid only while file is in scope, so the whole read happens inside this
  // call.
  ReadResult r = readDocument(file.bytes(), out, limits);
  if (!r.ok) r.error = path + ": " + r.error;
  return r;
}

std::string versionChangeProblem(const Document& doc, uint32_t fromVersion, uint32_t version) {
  // Only a change that crosses 7200 in either direction matters. 7100 to 7400 is checked, while
  // 7300 to 7500 returns empty at once.
  if ((fromVersion < 7200) == (version < 7200)) return {};
  const Element* objects = doc.find("Objects");
  if (!objects) return {};
  // Only direct children of Objects named Geometry are examined, and a single Shape child among
  // them is enough to refuse.
  for (const Element& o : objects->children)
    if (o.name == "Geometry" && o.find("Shape"))
      return "the file of version " + std::to_string(fromVersion) +
             " holds blend shapes in its geometry, which files of version " + std::to_string(version) +
             " cannot hold; write it in version " + std::to_string(fromVersion);
  return {};
}

std::string writeDocument(const Document& doc, const WriteOptions& options) {
  uint32_t version = options.version ? options.version : (doc.version ? doc.version : 7400);
  if (options.format == FileFormat::Ascii) return writeAsciiDocument(doc, version);
  return writeBinaryDocument(doc, version, options);
}

ReadResult writeDocumentFile(const Document& doc, int fd, const WriteOptions& options) {
  int error = 0;
  // A binary file is streamed into the descriptor. An ASCII file is built whole in memory and then
  // replaces the file content. Either way an errno value comes back and is turned into text below.
  if (options.format == FileFormat::Binary) {
    const uint32_t version = options.version ? options.version : (doc.version ? doc.version : 7400);
    error = writeBinaryDocumentFile(doc, fd, version, options);
  } else {
    error = replaceFileContent(fd, writeDocument(doc, options));
  }
  if (error != 0) return {false, std::string("cannot write the file: ") + std::strerror(error)};
  return {true, {}};
}

ReadResult writeDocumentFile(const Document& doc, const std::string& path, const WriteOptions& options) {
  // O_TRUNC empties an existing file, and the 0666 mode is narrowed by the process umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {false, "cannot create " + path + ": " + std::strerror(errno)};
  ReadResult r = writeDocumentFile(doc, fd, options);
  // The descriptor is closed even after a failed write. A close failure is reported only when the
  // write succeeded, so the first error is the one returned.
  if (::close(fd) != 0 && r.ok) r = {false, std::string("cannot finish the file: ") + std::strerror(errno)};
  if (!r.ok) r.error = path + ": " + r.error;
  return r;
}

}  // namespace kinolyt::fbx

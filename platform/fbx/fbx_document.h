// The FBX document layer: a file as a tree of named elements, each holding a list of typed
// property values and child elements. Binary and ASCII files both load into this tree and are
// written from it; nothing in a file is interpreted here, so a document read and written back
// keeps every element, value and array.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kinolyt::fbx {

// The binary type codes of FBX property values.
enum class ValueType : char {
  Bool = 'C',
  Int8 = 'Z',
  Int16 = 'Y',
  Int32 = 'I',
  Int64 = 'L',
  Float32 = 'F',
  Float64 = 'D',
  String = 'S',
  Raw = 'R',
  BoolArray = 'b',
  Int32Array = 'i',
  Int64Array = 'l',
  Float32Array = 'f',
  Float64Array = 'd',
  Int8Array = 'c',
};

bool isArrayType(ValueType t);
bool isIntegerType(ValueType t);  // Bool, Int8, Int16, Int32, Int64 and their arrays
bool isFloatType(ValueType t);    // Float32, Float64 and their arrays

// Raw bytes ('R'), kept apart from text so that both survive a round trip.
struct RawBytes {
  std::string bytes;
  bool operator==(const RawBytes&) const = default;
};

// One property value of an element.
class Value {
 public:
  using Storage = std::variant<uint8_t, int16_t, int32_t, int64_t, float, double, std::string, RawBytes,
                               std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                               std::vector<float>, std::vector<double>, int8_t, std::vector<int8_t>>;

  Value() : data_(int32_t{0}) {}
  // A 'C' value: a byte, 0 or 1 for booleans, but some writers store a letter such as 'T' or 'Y'.
  static Value boolean(bool v) { return Value(Storage(std::in_place_index<0>, uint8_t(v ? 1 : 0))); }
  static Value byte(uint8_t v) { return Value(Storage(std::in_place_index<0>, v)); }
  static Value int8(int8_t v) { return Value(Storage(v)); }
  static Value int16(int16_t v) { return Value(Storage(std::in_place_index<1>, v)); }
  static Value int32(int32_t v) { return Value(Storage(v)); }
  static Value int64(int64_t v) { return Value(Storage(v)); }
  static Value float32(float v) { return Value(Storage(v)); }
  static Value float64(double v) { return Value(Storage(v)); }
  static Value string(std::string v) { return Value(Storage(std::move(v))); }
  static Value raw(std::string bytes) { return Value(Storage(RawBytes{std::move(bytes)})); }
  static Value boolArray(std::vector<uint8_t> v) { return Value(Storage(std::move(v))); }
  static Value int8Array(std::vector<int8_t> v) { return Value(Storage(std::move(v))); }
  static Value int32Array(std::vector<int32_t> v) { return Value(Storage(std::move(v))); }
  static Value int64Array(std::vector<int64_t> v) { return Value(Storage(std::move(v))); }
  static Value float32Array(std::vector<float> v) { return Value(Storage(std::move(v))); }
  static Value float64Array(std::vector<double> v) { return Value(Storage(std::move(v))); }

  ValueType type() const;
  bool isArray() const { return isArrayType(type()); }
  bool isNumber() const;  // a scalar bool, integer or floating-point value
  bool isString() const { return std::holds_alternative<std::string>(data_); }

  // Scalar conversions: numbers convert between each other; any other kind gives the fallback.
  int64_t toInt64(int64_t fallback = 0) const;
  double toDouble(double fallback = 0.0) const;
  // Text of a string or raw value; empty for anything else.
  std::string_view text() const;

  // Number of elements of an array (0 for scalars).
  size_t arraySize() const;
  // Array elements converted to the wanted element type (empty when not a numeric array).
  std::vector<double> toDoubles() const;
  std::vector<float> toFloats() const;
  std::vector<int64_t> toInt64s() const;
  std::vector<int32_t> toInt32s() const;

  // Direct access to an array of exactly this element type, or nullptr.
  template <typename T>
  const std::vector<T>* arrayIf() const {
    return std::get_if<std::vector<T>>(&data_);
  }
  template <typename T>
  std::vector<T>* arrayIf() {
    return std::get_if<std::vector<T>>(&data_);
  }

  // How an array is stored in a binary file: as read (so that a file written back compresses the
  // same arrays), or Auto for new arrays, which are compressed when they are large enough.
  enum class Encoding : uint8_t { Auto, Plain, Deflate };
  Encoding encoding() const { return encoding_; }
  void setEncoding(Encoding e) { encoding_ = e; }

  const Storage& storage() const { return data_; }
  Storage& storage() { return data_; }

  bool operator==(const Value& o) const { return data_ == o.data_; }

 private:
  explicit Value(Storage s) : data_(std::move(s)) {}
  Storage data_;
  Encoding encoding_ = Encoding::Auto;
};

// One element: a name, its values and its children.
struct Element {
  std::string name;
  std::vector<Value> values;
  std::vector<Element> children;
  // Whether the element has a block of children even when it has none (in a binary file, a
  // closing null record; in ASCII, braces). Auto follows the usual rule: a block when there are
  // children or no values. Some readers require a block on every object.
  enum class Block : uint8_t { Auto, Yes, No };
  Block block = Block::Auto;
  bool hasBlock() const { return block == Block::Auto ? (!children.empty() || values.empty()) : block == Block::Yes; }

  Element() = default;
  explicit Element(std::string n) : name(std::move(n)) {}
  Element(std::string n, std::vector<Value> v) : name(std::move(n)), values(std::move(v)) {}

  // The first child of this name, or nullptr.
  const Element* find(std::string_view childName) const;
  Element* find(std::string_view childName);
  // Adds a child and returns it.
  Element& add(std::string childName, std::vector<Value> v = {});
  // The first value of the first child of this name, or nullptr.
  const Value* firstValueOf(std::string_view childName) const;
};

enum class FileFormat { Binary, Ascii };

// The "Creator" text of the files this kit makes.
inline constexpr const char* kKitCreator = "Kinolyt FBX kit 1.0";

// A whole file.
struct Document {
  uint32_t version = 7400;  // e.g. 7400 for FBX 7.4
  FileFormat format = FileFormat::Binary;
  std::vector<Element> roots;
  // The 16-byte footer code of a binary file as read (kept for a faithful write-back); empty
  // means the writer uses its own.
  std::string footerId;

  const Element* find(std::string_view name) const;
  Element* find(std::string_view name);
};

// Limits applied to every file read. A file that exceeds one is refused with a reason.
struct ReadLimits {
  uint32_t maxDepth = 64;                        // element nesting
  uint64_t maxArrayBytes = 1ull << 30;           // decoded size of one array
  uint64_t maxTotalArrayBytes = 4ull << 30;      // decoded size of all arrays of a file
  uint64_t maxElements = 50'000'000;             // elements of a file
};

struct ReadResult {
  bool ok = false;
  std::string error;  // the reason when not ok, with the byte offset or line where it applies
};

// Reads a document from memory; binary or ASCII is detected from the first bytes.
ReadResult readDocument(std::span<const uint8_t> bytes, Document& out, const ReadLimits& limits = {});
ReadResult readDocumentFile(const std::string& path, Document& out, const ReadLimits& limits = {});
ReadResult readBinaryDocument(std::span<const uint8_t> bytes, Document& out, const ReadLimits& limits);
ReadResult readAsciiDocument(std::span<const uint8_t> bytes, Document& out, const ReadLimits& limits);

// True when the bytes start with the binary FBX magic.
bool isBinaryFbx(std::span<const uint8_t> bytes);

struct WriteOptions {
  FileFormat format = FileFormat::Binary;
  uint32_t version = 0;          // 0: the document's own version (7400 when it has none)
  uint32_t compressMinBytes = 128;  // new arrays at least this large are compressed (binary; zlib streams)
  int compressionLevel = 1;      // deflate level (1 to 9) of compressed arrays
};

// Why a document read in one version cannot be written under another version label without a
// conversion the kit does not make, or empty when it can: files before 7200 keep blend shapes in
// their geometry ("Shape" children of a Geometry object), which readers of 7200 and later files
// do not look for.
std::string versionChangeProblem(const Document& doc, uint32_t fromVersion, uint32_t toVersion);

// Writes a document to bytes or to a file. Writing a file fails with a reason when the file cannot
// be created or written.
std::string writeDocument(const Document& doc, const WriteOptions& options = {});
ReadResult writeDocumentFile(const Document& doc, const std::string& path, const WriteOptions& options = {});
// The same into a file the caller has opened for writing (a descriptor): every byte goes through
// the descriptor, from the start of the file, and what the file held before is replaced. The file
// is never opened by name, and the descriptor stays open: the caller closes it.
ReadResult writeDocumentFile(const Document& doc, int fd, const WriteOptions& options = {});
std::string writeBinaryDocument(const Document& doc, uint32_t version, const WriteOptions& options);
// A binary file written straight into an open file, as writeDocumentFile does, never held in
// memory whole. 0, or the errno value of the first failure.
int writeBinaryDocumentFile(const Document& doc, int fd, uint32_t version, const WriteOptions& options);
// Bytes put into an open file in place of what it held. 0, or the errno value of the failure.
int replaceFileContent(int fd, std::string_view bytes);
std::string writeAsciiDocument(const Document& doc, uint32_t version);

}  // namespace kinolyt::fbx

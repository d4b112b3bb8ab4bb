// The document layer: files read and written back keep every element, value and array; the
// binary layout has the header, null records, footer and padding that strict readers check; and
// hostile files are refused with their reason, never read past their end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/fbx/fbx_document.h"
#include "tests/platform/fbx/kit_character.h"

namespace kinolyt::fbx {
namespace {

using test::fixturePath;

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Exact equality of two trees: names, value types, values and arrays, children in order.
void expectSameTree(const Element& a, const Element& b, const std::string& path) {
  ASSERT_EQ(a.name, b.name) << path;
  std::string here = path + "/" + a.name;
  ASSERT_EQ(a.values.size(), b.values.size()) << here;
  for (size_t i = 0; i < a.values.size(); ++i) EXPECT_TRUE(a.values[i] == b.values[i]) << here << " value " << i;
  ASSERT_EQ(a.children.size(), b.children.size()) << here;
  for (size_t i = 0; i < a.children.size(); ++i) expectSameTree(a.children[i], b.children[i], here);
}

void expectSameDocument(const Document& a, const Document& b) {
  ASSERT_EQ(a.roots.size(), b.roots.size());
  for (size_t i = 0; i < a.roots.size(); ++i) expectSameTree(a.roots[i], b.roots[i], "");
}

// Equality after a trip through ASCII, which has no value types: numbers compare as numbers (a
// float array at float precision), raw bytes and strings as text.
void expectSameValuesLoosely(const Element& a, const Element& b, const std::string& path) {
  ASSERT_EQ(a.name, b.name) << path;
  std::string here = path + "/" + a.name;
  ASSERT_EQ(a.values.size(), b.values.size()) << here;
  for (size_t i = 0; i < a.values.size(); ++i) {
    const Value &x = a.values[i], &y = b.values[i];
    if (x.isArray()) {
      ASSERT_TRUE(y.isArray()) << here;
      std::vector<double> dx = x.toDoubles(), dy = y.toDoubles();
      ASSERT_EQ(dx.size(), dy.size()) << here;
      for (size_t k = 0; k < dx.size(); ++k)
        if (x.type() == ValueType::Float32Array)
          EXPECT_EQ(static_cast<float>(dx[k]), static_cast<float>(dy[k])) << here << "[" << k << "]";
        else
          EXPECT_EQ(dx[k], dy[k]) << here << "[" << k << "]";
    } else if (x.isNumber()) {
      ASSERT_TRUE(y.isNumber()) << here;
      if (x.type() == ValueType::Float32)
        EXPECT_EQ(static_cast<float>(x.toDouble()), static_cast<float>(y.toDouble())) << here;
      else
        EXPECT_EQ(x.toDouble(), y.toDouble()) << here;
    } else {
      EXPECT_EQ(x.text(), y.text()) << here;
    }
  }
  ASSERT_EQ(a.children.size(), b.children.size()) << here;
  for (size_t i = 0; i < a.children.size(); ++i) expectSameValuesLoosely(a.children[i], b.children[i], here);
}

Document blenderDocument() {
  Document doc;
  ReadResult r = readDocumentFile(fixturePath("blender_3.4_character_anim_binary.fbx"), doc);
  EXPECT_TRUE(r.ok) << r.error;
  return doc;
}

TEST(FbxDocument, BlenderFileWrittenBackIsByteForByteTheSame) {
  std::vector<uint8_t> original = readBytes(fixturePath("blender_3.4_character_anim_binary.fbx"));
  Document doc;
  ASSERT_TRUE(readDocument(original, doc).ok);
  EXPECT_EQ(doc.version, 7400u);
  EXPECT_EQ(doc.format, FileFormat::Binary);
  std::string written = writeDocument(doc);
  // Element records, null records, array encodings, footer code, padding and magic all as Blender
  // wrote them (the arrays it compressed are compressed again, by the same zlib).
  EXPECT_TRUE(written == std::string(original.begin(), original.end()));
  Document again;
  ASSERT_TRUE(readDocument(bytesOf(written), again).ok);
  expectSameDocument(doc, again);
}

TEST(FbxDocument, RoundTripsThroughEveryFormatKeepEveryElementAndArray) {
  Document doc = blenderDocument();
  struct Form {
    const char* name;
    WriteOptions options;
    bool exact;
  };
  const Form forms[] = {
      {"binary 7400", {FileFormat::Binary, 7400}, true},
      {"binary 7500 (64-bit records)", {FileFormat::Binary, 7500}, true},
      {"binary 7700", {FileFormat::Binary, 7700}, true},
      {"binary uncompressed", {FileFormat::Binary, 7400, UINT32_MAX}, true},
      {"ascii", {FileFormat::Ascii}, false},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    std::string bytes = writeDocument(doc, f.options);
    Document back;
    ReadResult r = readDocument(bytesOf(bytes), back);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(back.roots.size(), doc.roots.size());
    if (f.exact) {
      expectSameDocument(doc, back);
      EXPECT_EQ(back.version, f.options.version);
    } else {
      for (size_t i = 0; i < doc.roots.size(); ++i) expectSameValuesLoosely(doc.roots[i], back.roots[i], "");
      // ASCII back to binary gives a file that a binary reader takes, ids still 64-bit.
      Document again;
      ASSERT_TRUE(readDocument(bytesOf(writeDocument(back)), again).ok);
      const Element* objects = again.find("Objects");
      ASSERT_NE(objects, nullptr);
      for (const Element& o : objects->children) EXPECT_EQ(o.values[0].type(), ValueType::Int64) << o.name;
    }
  }
}

TEST(FbxDocument, EveryValueTypeSurvivesBinaryAndAsciiWithExtremes) {
  Document doc;
  Element& e = doc.roots.emplace_back("Values");
  e.values = {Value::boolean(true),
              Value::byte('W'),
              Value::int16(-32768),
              Value::int32(INT32_MIN),
              Value::int64(INT64_MAX),
              Value::float32(3.4028235e38f),
              Value::float64(-1e-308),
              Value::float64(0.1),
              Value::string("quote \" newline \n end"),
              Value::raw(std::string("\0\1\2\xff", 4)),
              Value::boolArray({0, 1, 1}),
              Value::int32Array({INT32_MIN, 0, INT32_MAX}),
              Value::int64Array({INT64_MIN, 0}),
              Value::float32Array({1.5f, -0.1f, 1e-38f}),
              Value::float64Array({}),
              Value::float64Array(std::vector<double>(1000, 0.25))};
  e.add("Child", {Value::int32(1)}).add("GrandChild");
  std::string binary = writeDocument(doc);
  Document back;
  ASSERT_TRUE(readDocument(bytesOf(binary), back).ok);
  expectSameDocument(doc, back);
  // The large array was compressed, the small ones were not.
  EXPECT_LT(binary.size(), 8000u);

  WriteOptions ascii;
  ascii.format = FileFormat::Ascii;
  Document fromAscii;
  ReadResult r = readDocument(bytesOf(writeDocument(doc, ascii)), fromAscii);
  ASSERT_TRUE(r.ok) << r.error;
  const Element& v = fromAscii.roots[0];
  ASSERT_EQ(v.values.size(), e.values.size());
  EXPECT_EQ(v.values[0].toInt64(), 1);
  EXPECT_EQ(v.values[1].toInt64(), 'W');
  EXPECT_EQ(v.values[4].toInt64(), INT64_MAX);
  EXPECT_EQ(static_cast<float>(v.values[5].toDouble()), 3.4028235e38f);
  EXPECT_EQ(v.values[6].toDouble(), -1e-308);
  EXPECT_EQ(v.values[7].toDouble(), 0.1);
  EXPECT_EQ(v.values[8].text(), "quote \" newline \n end");
  EXPECT_EQ(v.values[12].toInt64s(), (std::vector<int64_t>{INT64_MIN, 0}));
  EXPECT_EQ(v.values[13].toFloats()[1], -0.1f);
  EXPECT_EQ(v.values[14].arraySize(), 0u);
  EXPECT_EQ(fromAscii.roots[0].children[0].children[0].name, "GrandChild");
}

TEST(FbxDocument, BinaryLayoutHasTheHeaderNullRecordsFooterAndPadding) {
  for (uint32_t version : {7400u, 7500u}) {
    SCOPED_TRACE(version);
    Document doc;
    doc.roots.emplace_back("A", std::vector<Value>{Value::int32(7)}).add("B");
    WriteOptions o;
    o.version = version;
    std::string f = writeDocument(doc, o);
    ASSERT_GE(f.size(), 27u + 160u);
    EXPECT_EQ(std::memcmp(f.data(), "Kaydara FBX Binary  \0\x1a\0", 23), 0);
    uint32_t v;
    std::memcpy(&v, f.data() + 23, 4);
    EXPECT_EQ(v, version);
    size_t record = version >= 7500 ? 25 : 13;
    // A: header, name, one int32 value; child B: header, name, closing null record; A's null record;
    // the top level's null record.
    size_t a = record + 1 + 5;
    size_t b = record + 1 + record;
    size_t topEnd = 27 + a + b + record + record;
    EXPECT_EQ(std::string(f.data() + topEnd - record, record), std::string(record, '\0'));
    // Footer: 16-byte code, 4 zero bytes, padding to 16 (1 to 16 bytes), version, 120 zeros, magic.
    size_t afterCode = topEnd + 16 + 4;
    size_t pad = 16 - afterCode % 16;
    ASSERT_EQ(f.size(), afterCode + pad + 4 + 120 + 16);
    std::memcpy(&v, f.data() + afterCode + pad, 4);
    EXPECT_EQ(v, version);
    EXPECT_EQ(static_cast<unsigned char>(f[f.size() - 16]), 0xf8);
    EXPECT_EQ(static_cast<unsigned char>(f.back()), 0x0b);
  }
}

// --- Hostile input -----------------------------------------------------------------------------

std::string header(uint32_t version = 7400) {
  std::string h("Kaydara FBX Binary  \0\x1a\0", 23);
  h.append(reinterpret_cast<const char*>(&version), 4);
  return h;
}
template <typename T>
void put(std::string& s, T v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof(T));
}
// A 32-bit element record with the given fields, name and value bytes, children excluded.
std::string record(uint32_t end, uint32_t count, uint32_t length, const std::string& name, const std::string& values) {
  std::string r;
  put(r, end);
  put(r, count);
  put(r, length);
  r.push_back(static_cast<char>(name.size()));
  return r + name + values;
}
// A file with one element holding one value given as raw bytes.
std::string oneValueFile(const std::string& valueBytes, uint32_t count = 1, int64_t lengthDelta = 0,
                         int64_t endDelta = 0) {
  std::string f = header();
  uint32_t start = static_cast<uint32_t>(f.size());
  uint32_t end = start + 13 + 1 + static_cast<uint32_t>(valueBytes.size());
  f += record(static_cast<uint32_t>(end + endDelta), count, static_cast<uint32_t>(valueBytes.size() + lengthDelta),
              "X", valueBytes);
  f.append(13, '\0');
  return f;
}
std::string arrayValue(char type, uint32_t count, uint32_t encoding, const std::string& data, int64_t lengthDelta = 0) {
  std::string v(1, type);
  put(v, count);
  put(v, encoding);
  put(v, static_cast<uint32_t>(data.size() + lengthDelta));
  return v + data;
}
std::string deflate(const std::string& data) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(n);
  return out;
}

struct Hostile {
  const char* name;
  std::string bytes;
  const char* reason;  // part of the error text
};

std::vector<Hostile> hostileBinaryFiles() {
  std::string valid = writeDocument(blenderDocument());
  std::string four(16, '\x01');
  // 100 elements, each the only child of the one before; element i ends after the null records
  // that close the elements nested in it.
  std::string deep = header();
  for (int i = 0; i < 100; ++i) deep += record(27 + 100 * 14 + 13 * (99 - i), 0, 0, "N", "");
  deep.append(99 * 13 + 13, '\0');
  std::vector<Hostile> t = {
      {"empty", "", "not an FBX file"},
      {"wrong magic", "Kaydara FBX Binary  \0\x1b\0" + std::string(200, '\0'), "bad binary FBX magic"},
      {"magic without its padding", "Kaydara FBX Binary\0\0\x1a\0" + std::string(200, '\0'), "magic"},
      {"header only", header(), "without the closing null record"},
      {"old version", header(6100) + std::string(13, '\0'), "unsupported FBX version 6100"},
      {"future version", header(7800) + std::string(13, '\0'), "unsupported FBX version 7800"},
      {"truncated in the middle", valid.substr(0, valid.size() / 2), ""},
      {"truncated element header", header() + std::string(7, '\x05'), "truncated element header"},
      {"end offset past the file", oneValueFile("I\1\0\0\0", 1, 0, 1000), "outside its parent"},
      {"end offset before the element", oneValueFile("I\1\0\0\0", 1, 0, -10), "outside its parent"},
      {"value list longer than the element", oneValueFile("I\1\0\0\0", 1, 100), "runs past the element's end"},
      {"value count larger than the list", oneValueFile("I\1\0\0\0", 50), "value count 50"},
      {"value list shorter than its values", oneValueFile("I\1\0\0\0I\2\0\0\0", 2, -5), ""},
      {"unknown value type", oneValueFile("Z\1\0\0\0"), "unknown value type"},
      {"truncated scalar", oneValueFile("D\1\0\0"), "truncated double"},
      {"string length past the list", oneValueFile(std::string("S\xff\0\0\0", 5) + "abc"), "string length"},
      {"array count past the data", oneValueFile(arrayValue('d', 1000, 0, std::string(16, '\0'))), "stored in 16 bytes"},
      {"array data past the list", oneValueFile(arrayValue('i', 4, 0, four, 64)), "runs past the value list"},
      {"array over the size limit", oneValueFile(arrayValue('d', 0xffffffffu, 1, std::string(16, 'x'))),
       "exceeds the array size limit"},
      {"compressed array claiming too much", oneValueFile(arrayValue('d', 10'000'000, 1, deflate(std::string(64, 'a')))),
       "claims"},
      {"compressed array holding less", oneValueFile(arrayValue('i', 8, 1, deflate(std::string(16, 'a')))), "holds 16 bytes"},
      {"compressed array holding more", oneValueFile(arrayValue('i', 2, 1, deflate(std::string(16, 'a')))), "more than"},
      {"corrupt zlib stream", oneValueFile(arrayValue('i', 4, 1, std::string("\x78\x9c\xff\xff\xff\xff", 6))),
       "bad compressed array"},
      {"truncated zlib stream", oneValueFile(arrayValue('f', 64, 1, deflate(std::string(256, 'q')).substr(0, 6))),
       "bad compressed array"},
      {"unknown array encoding", oneValueFile(arrayValue('i', 4, 7, four)), "unknown array encoding 7"},
      {"nesting deeper than the limit", deep, "nested deeper than 64"},
  };
  return t;
}

TEST(FbxDocument, HostileBinaryFilesAreRefusedWithTheirReason) {
  for (const Hostile& h : hostileBinaryFiles()) {
    SCOPED_TRACE(h.name);
    Document doc;
    ReadResult r = readDocument(bytesOf(h.bytes), doc);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_NE(r.error.find(h.reason), std::string::npos) << r.error;
    EXPECT_TRUE(doc.roots.empty());
  }
}

TEST(FbxDocument, EveryTruncationOfABinaryFileIsRefused) {
  // A small file cut at every length before its footer: each prefix is refused, none is read past
  // its end (the sanitizer builds check the reads).
  Document small;
  Element& e = small.roots.emplace_back("Objects");
  e.add("Model", {Value::int64(5), Value::string("Hips\0\1Model"), Value::string("LimbNode")})
      .add("Values", {Value::float64Array(std::vector<double>(64, 1.0)), Value::int32Array({1, 2, 3})});
  std::string full = writeDocument(small);
  for (size_t n = 0; n + 176 < full.size(); ++n) {  // the footer (at most 176 bytes) holds no data
    Document doc;
    EXPECT_FALSE(readDocument(bytesOf(full.substr(0, n)), doc).ok) << n;
  }
}

TEST(FbxDocument, HostileAsciiFilesAreRefusedWithTheirReason) {
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "N: {\n";
  for (int i = 0; i < 100; ++i) deep += "}\n";
  const Hostile cases[] = {
      {"no elements", "; only a comment\n", "no elements"},
      {"unclosed block", "A: 1 {\n B: 2\n", "missing '}'"},
      {"stray closing brace", "A: 1\n}\n", "unexpected '}'"},
      {"missing colon", "A 1\n", "expected ':'"},
      {"unterminated string", "A: \"abc\n", "unterminated string"},
      {"array longer than declared", "A: *2 {\n a: 1,2,3\n}\n", "declares 2 values but holds more"},
      {"array shorter than declared", "A: *4 {\n a: 1,2\n}\n", "declares 4 values but holds 2"},
      {"array over the size limit", "A: *99999999999 {\n a: 1\n}\n", "exceeds the array size limit"},
      {"unterminated array", "A: *2 {\n a: 1,2\n", "unterminated array"},
      {"array without a:", "A: *1 {\n 1\n}\n", "expected 'a:'"},
      {"bad number", "A: 1.2.3e\n", "bad number"},
      {"nesting deeper than the limit", deep, "nested deeper than 64"},
      {"binary control bytes", std::string("A: \x01\x02", 5), "unexpected character"},
  };
  for (const Hostile& h : cases) {
    SCOPED_TRACE(h.name);
    Document doc;
    ReadResult r = readDocument(bytesOf(h.bytes), doc);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(h.reason), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("line"), std::string::npos) << r.error;
  }
}

TEST(FbxDocument, LimitsAreAdjustable) {
  Document doc = blenderDocument();
  std::string bytes = writeDocument(doc);
  ReadLimits tight;
  tight.maxArrayBytes = 64;
  Document out;
  EXPECT_NE(readDocument(bytesOf(bytes), out, tight).error.find("array size limit"), std::string::npos);
  tight = {};
  tight.maxElements = 100;
  EXPECT_NE(readDocument(bytesOf(bytes), out, tight).error.find("more than 100 elements"), std::string::npos);
  tight = {};
  tight.maxTotalArrayBytes = 1000;
  EXPECT_NE(readDocument(bytesOf(bytes), out, tight).error.find("total size limit"), std::string::npos);
}

TEST(FbxDocument, MissingFileAndUnwritablePathGiveReasons) {
  Document doc;
  ReadResult r = readDocumentFile("/nonexistent/model.fbx", doc);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cannot open"), std::string::npos);
  r = writeDocumentFile(blenderDocument(), "/nonexistent/out.fbx");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cannot create"), std::string::npos);
}

}  // namespace
}  // namespace kinolyt::fbx

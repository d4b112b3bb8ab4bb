// The document layer: files read and written back keep every element, value and array; the
// binary layout has the header, null records, footer and padding that strict readers check; and
// hostile files are refused with their reason, never read past their end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/fbx/fbx_document.h"
#include "tests/platform/fbx/kit_character.h"

namespace kinolyt::fbx {
namespace {

using test::fixturePath;

// A missing or unreadable file gives an empty vector, which the tests then see as a refused read
// or a mismatch rather than as an exception.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The span only views the string's bytes, so the string must outlive it. Calls such as
// bytesOf(writeDocument(...)) inside readDocument's arguments hold because the temporary lives to
// the end of the full expression.
std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Exact equality of two trees: names, value types, values and arrays, children in order.
void expectSameTree(const Element& a, const Element& b, const std::string& path) {
  // The ASSERTs here return only from this call, so a mismatch stops its own subtree while the
  // caller goes on with the siblings. path grows as "/Objects/Model" and so on, to show where a
  // failure sits.
  ASSERT_EQ(a.name, b.name) << path;
  std::string here = path + "/" + a.name;
  ASSERT_EQ(a.values.size(), b.values.size()) << here;
  // Value equality is exact, so a value that changed type, such as int32 turned into int64, fails
  // even when the numbers agree.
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
    // Arrays compare as doubles. Float32 arrays are cut back to float on both sides, so -0.1f,
    // whose double is -0.100000001..., matches whatever precision the text was read back at.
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
      // Scalars follow the same rule: a Float32 compares at float precision and any other number
      // as a double, so booleans and bytes compare by their numeric value.
      ASSERT_TRUE(y.isNumber()) << here;
      if (x.type() == ValueType::Float32)
        EXPECT_EQ(static_cast<float>(x.toDouble()), static_cast<float>(y.toDouble())) << here;
      else
        EXPECT_EQ(x.toDouble(), y.toDouble()) << here;
    } else {
      // Strings and raw bytes are compared by their text, since ASCII writes both as text.
      EXPECT_EQ(x.text(), y.text()) << here;
    }
  }
  ASSERT_EQ(a.children.size(), b.children.size()) << here;
  for (size_t i = 0; i < a.children.size(); ++i) expectSameValuesLoosely(a.children[i], b.children[i], here);
}

// A failed read is reported but still returns the empty document, so callers carry on and fail in
// their own checks.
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
  // Reading the rewritten bytes closes the loop: the tree must equal the first one exactly, value
  // types included.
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
  // Binary forms keep each value type, so their trees must come back exactly, with the version
  // that was asked for. ASCII drops types and is compared loosely.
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
      // The document read from ASCII is written as binary again with default options and read
      // back. The first value of each Objects child is its id, and it must be Int64 even though
      // ASCII gave it no type.
      ASSERT_TRUE(readDocument(bytesOf(writeDocument(back)), again).ok);
      const Element* objects = again.find("Objects");
      ASSERT_NE(objects, nullptr);
      for (const Element& o : objects->children) EXPECT_EQ(o.values[0].type(), ValueType::Int64) << o.name;
    }
  }
}

// Builds one element holding each value type at its boundary values, plus an empty array and a
// 1000-element array. It must round-trip exactly through binary and by number through ASCII.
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
  // add returns the new child, so the chained calls build Values/Child/GrandChild.
  e.add("Child", {Value::int32(1)}).add("GrandChild");
  // Stored plainly, the 1000 doubles alone would take 8000 bytes, so a whole file under that size
  // shows that the large array went out compressed.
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
  // Indices follow the list above. ASCII has no types, so the boolean reads back as 1 and the byte
  // as the code of 'W'.
  EXPECT_EQ(v.values[0].toInt64(), 1);
  EXPECT_EQ(v.values[1].toInt64(), 'W');
  // INT64_MAX must come back exactly; a reader that turned each number into a double could not
  // manage that, since doubles hold integers exactly only up to 2^53.
  EXPECT_EQ(v.values[4].toInt64(), INT64_MAX);
  // The largest float and the subnormal -1e-308, which lies below the smallest normal double of
  // about 2.2e-308, must survive the trip through text unrounded.
  EXPECT_EQ(static_cast<float>(v.values[5].toDouble()), 3.4028235e38f);
  EXPECT_EQ(v.values[6].toDouble(), -1e-308);
  EXPECT_EQ(v.values[7].toDouble(), 0.1);
  EXPECT_EQ(v.values[8].text(), "quote \" newline \n end");
  EXPECT_EQ(v.values[12].toInt64s(), (std::vector<int64_t>{INT64_MIN, 0}));
  EXPECT_EQ(v.values[13].toFloats()[1], -0.1f);
  // Index 14 is the empty float64 array, which must still read back as an array of size 0.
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
    // A lower bound checked first so that the reads below stay inside the string. It is the
    // 27-byte header plus 160 bytes, below the footer's smallest size of 16 + 4 + 1 + 4 + 120 + 16
    // = 161.
    ASSERT_GE(f.size(), 27u + 160u);
    // The 23-byte magic is followed at offset 23 by the version as a 4-byte integer; together they
    // make the 27-byte header.
    EXPECT_EQ(std::memcmp(f.data(), "Kaydara FBX Binary  \0\x1a\0", 23), 0);
    uint32_t v;
    std::memcpy(&v, f.data() + 23, 4);
    EXPECT_EQ(v, version);
    // A record header holds three offsets or counts plus a one-byte name length: 3 x 4 + 1 = 13
    // bytes in 7400 and 3 x 8 + 1 = 25 in 7500. A null record is a zeroed header of the same size.
    size_t record = version >= 7500 ? 25 : 13;
    // A: header, name, one int32 value; child B: header, name, closing null record; A's null record;
    // the top level's null record.
    size_t a = record + 1 + 5;
    size_t b = record + 1 + record;
    // For 7400, A takes 13 + 1 + 5 = 19 bytes (the int32 value is a type byte and four bytes) and
    // B takes 13 + 1 + 13 = 27, so topEnd = 27 + 19 + 27 + 13 + 13 = 99.
    size_t topEnd = 27 + a + b + record + record;
    EXPECT_EQ(std::string(f.data() + topEnd - record, record), std::string(record, '\0'));
    // Footer: 16-byte code, 4 zero bytes, padding to 16 (1 to 16 bytes), version, 120 zeros, magic.
    size_t afterCode = topEnd + 16 + 4;
    // The pad is 16 - afterCode % 16, so an offset that is already aligned gets 16 bytes, not 0.
    // For 7400, afterCode is 119 and the pad 9, giving a file of 119 + 9 + 4 + 120 + 16 = 268
    // bytes; for 7500, topEnd is 159 and the file 332 bytes.
    size_t pad = 16 - afterCode % 16;
    ASSERT_EQ(f.size(), afterCode + pad + 4 + 120 + 16);
    std::memcpy(&v, f.data() + afterCode + pad, 4);
    EXPECT_EQ(v, version);
    // The last 16 bytes are the closing magic; only its first and last byte are checked.
    EXPECT_EQ(static_cast<unsigned char>(f[f.size() - 16]), 0xf8);
    EXPECT_EQ(static_cast<unsigned char>(f.back()), 0x0b);
  }
}

// --- What other exporters write ------------------------------------------------------------------

Document fixtureDocument(const std::string& name) {
  Document doc;
  ReadResult r = readDocumentFile(fixturePath(name), doc);
  EXPECT_TRUE(r.ok) << r.error;
  return doc;
}

// The first object of this element name and class ("Mesh", "Cluster", ...), or the first of the
// element name when the class is empty.
const Element* object(const Document& doc, std::string_view element, std::string_view subClass = {}) {
  const Element* objects = doc.find("Objects");
  if (!objects) return nullptr;
  for (const Element& o : objects->children)
    if (o.name == element && (subClass.empty() || (o.values.size() > 2 && o.values[2].text() == subClass))) return &o;
  return nullptr;
}

// Each property element holds its name and three descriptive strings before its values, so
// values[4] is the first value. For a "Lcl Translation" of (0, 90, 0), this returns the X
// component, 0.
const Value* propertyValue(const Element& object, std::string_view name) {
  const Element* list = object.find("Properties70");
  if (!list) return nullptr;
  for (const Element& p : list->children)
    if (p.values.size() > 4 && p.values[0].text() == name) return &p.values[4];
  return nullptr;
}

// Writes the document as ASCII text of the given version, which is the form the key-attribute test
// searches.
std::string asciiText(const Document& doc, uint32_t version) {
  WriteOptions o;
  o.format = FileFormat::Ascii;
  o.version = version;
  return writeDocument(doc, o);
}

TEST(FbxDocument, AsciiKeyAttributeDataAreFloatBitPatternsFrom7200) {
  // User tangents 0.5 and -2.25 and the default tangent weights: written as the integers of their
  // bit patterns in 7400, as float text in 7100.
  const std::vector<float> expected = {0.5f, -2.25f, std::bit_cast<float>(0x0D050D05u), 0.0f};
  // -1072693248 is the signed reading of 3222274048: 3222274048 - 2^32 = -1072693248, the same 32
  // bits. That is why both forms read back as -2.25f further down.
  const std::string bitsText = "a: 1056964608,-1072693248,218434821,0";
  for (const char* name : {"synthetic_7400_key_attr_data_ascii.fbx", "synthetic_7100_key_attr_data_ascii.fbx"}) {
    SCOPED_TRACE(name);
    Document doc = fixtureDocument(name);
    const Element* curve = object(doc, "AnimationCurve");
    ASSERT_NE(curve, nullptr);
    const Value* data = curve->firstValueOf("KeyAttrDataFloat");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->type(), ValueType::Float32Array);
    EXPECT_EQ(data->toFloats(), expected);
    // Written in either version and read back: the same floats, in the form of that version.
    for (uint32_t version : {7100u, 7400u, 7700u}) {
      std::string text = asciiText(doc, version);
      // The bit-pattern integers appear only from version 7200 on, so they are found in the 7400
      // and 7700 texts and not in the 7100 one, which writes float text.
      EXPECT_EQ(text.find(bitsText) != std::string::npos, version >= 7200) << version;
      Document back;
      ASSERT_TRUE(readDocument(bytesOf(text), back).ok);
      EXPECT_EQ(back.version, version);
      // Whatever form the text took, reading it must give back identical floats and report the
      // version that was written.
      EXPECT_EQ(object(back, "AnimationCurve")->firstValueOf("KeyAttrDataFloat")->toFloats(), expected) << version;
    }
    // In binary, a float array.
    Document binary;
    ASSERT_TRUE(readDocument(bytesOf(writeDocument(doc)), binary).ok);
    // Binary needs no special form: the array must come back as a Float32Array equal in type and
    // bits to the expected values.
    EXPECT_TRUE(*object(binary, "AnimationCurve")->firstValueOf("KeyAttrDataFloat") == Value::float32Array(expected));
  }
  // Bit patterns written unsigned read the same; float text (as the kit wrote 7400 files before)
  // reads as the floats it names.
  Document doc;
  // roots[0] is the header that sets version 7400, roots[1] holds the unsigned and the signed form
  // of one pattern, and roots[2] holds the floats as decimal text.
  ASSERT_TRUE(readDocument(bytesOf("FBXHeaderExtension: {\n FBXVersion: 7400\n}\n"
                                   "KeyAttrDataFloat: *2 {\n a: 3222274048,-1072693248\n}\n"
                                   "KeyAttrDataFloat: *4 {\n a: 0.5,-2.25,4.099946e-31,0.0\n}\n"),
                           doc).ok);
  EXPECT_EQ(doc.roots[1].values[0].toFloats(), (std::vector<float>{-2.25f, -2.25f}));
  EXPECT_EQ(doc.roots[2].values[0].toFloats(), expected);
}

// The fixture writes each number as an integer, yet each listed value must take the type that
// binary files give it: Float64 for vertices, Int32 for indices, Int64 for ids and times.
TEST(FbxDocument, AsciiNumbersTakeTheTypesExportersGiveThemInBinary) {
  // Every number of this file is written as an integer; binary files of the same exporters hold
  // them as the types below.
  Document doc = fixtureDocument("synthetic_7400_mesh_skin_blend_shape_ascii.fbx");
  const Element* mesh = object(doc, "Geometry", "Mesh");
  const Element* cluster = object(doc, "Deformer", "Cluster");
  const Element* channel = object(doc, "Deformer", "BlendShapeChannel");
  const Element* shape = object(doc, "Geometry", "Shape");
  const Element* pose = object(doc, "Pose");
  const Element* curve = object(doc, "AnimationCurve");
  const Element* box = object(doc, "Model", "Mesh");
  const Element* skin = object(doc, "Deformer", "Skin");
  // All eight objects are checked for null before the table below dereferences them.
  for (const Element* e : {mesh, cluster, channel, shape, pose, curve, box, skin}) ASSERT_NE(e, nullptr);
  struct Case {
    const char* what;
    const Value* value;
    ValueType type;
  };
  const Case cases[] = {
      {"mesh Vertices", mesh->firstValueOf("Vertices"), ValueType::Float64Array},
      {"mesh PolygonVertexIndex", mesh->firstValueOf("PolygonVertexIndex"), ValueType::Int32Array},
      {"Normals", mesh->find("LayerElementNormal")->firstValueOf("Normals"), ValueType::Float64Array},
      {"UV", mesh->find("LayerElementUV")->firstValueOf("UV"), ValueType::Float64Array},
      {"UVIndex", mesh->find("LayerElementUV")->firstValueOf("UVIndex"), ValueType::Int32Array},
      {"layer element index", &mesh->find("LayerElementUV")->values[0], ValueType::Int32},
      {"cluster Indexes", cluster->firstValueOf("Indexes"), ValueType::Int32Array},
      {"cluster Weights", cluster->firstValueOf("Weights"), ValueType::Float64Array},
      {"cluster Transform", cluster->firstValueOf("Transform"), ValueType::Float64Array},
      {"cluster TransformLink", cluster->firstValueOf("TransformLink"), ValueType::Float64Array},
      {"skin Link_DeformAcuracy", skin->firstValueOf("Link_DeformAcuracy"), ValueType::Float64},
      {"channel DeformPercent", channel->firstValueOf("DeformPercent"), ValueType::Float64},
      {"channel FullWeights", channel->firstValueOf("FullWeights"), ValueType::Float64Array},
      {"shape Vertices", shape->firstValueOf("Vertices"), ValueType::Float64Array},
      {"shape Normals", shape->firstValueOf("Normals"), ValueType::Float64Array},
      {"pose Matrix", pose->find("PoseNode")->firstValueOf("Matrix"), ValueType::Float64Array},
      {"pose node id", pose->find("PoseNode")->firstValueOf("Node"), ValueType::Int64},
      {"curve Default", curve->firstValueOf("Default"), ValueType::Float64},
      {"curve KeyVer", curve->firstValueOf("KeyVer"), ValueType::Int32},
      {"curve KeyTime", curve->firstValueOf("KeyTime"), ValueType::Int64Array},
      {"curve KeyValueFloat", curve->firstValueOf("KeyValueFloat"), ValueType::Float32Array},
      {"curve KeyAttrFlags", curve->firstValueOf("KeyAttrFlags"), ValueType::Int32Array},
      {"curve KeyAttrRefCount", curve->firstValueOf("KeyAttrRefCount"), ValueType::Int32Array},
      {"object id", &box->values[0], ValueType::Int64},
      {"float property", propertyValue(*box, "Fade"), ValueType::Float32},
      {"KTime property", propertyValue(*object(doc, "AnimationStack"), "LocalStop"), ValueType::Int64},
      {"Number property", propertyValue(*object(doc, "AnimationCurveNode"), "d|X"), ValueType::Float64},
      {"translation", propertyValue(*object(doc, "Model", "LimbNode"), "Lcl Translation"), ValueType::Float64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.value, nullptr);
    EXPECT_EQ(static_cast<char>(c.value->type()), static_cast<char>(c.type));
  }
  // Typing does not change the value: the integer text -1 becomes the double -1.0, and the Fade
  // property 1 becomes the float 1.0.
  EXPECT_EQ(mesh->firstValueOf("Vertices")->toDoubles()[0], -1.0);
  EXPECT_EQ(propertyValue(*box, "Fade")->toDouble(), 1.0);
  // Whole numbers with a point in an integer array are integers; other fractions stay as written.
  Document odd;
  // 1.0 in Indexes becomes the int32 1, while 1.5 in Edges keeps that whole array as float64, so
  // its 2 becomes 2.0.
  ASSERT_TRUE(readDocument(bytesOf("Indexes: *2 {\n a: 1.0,2\n}\nEdges: *2 {\n a: 1.5,2\n}\n"), odd).ok);
  EXPECT_TRUE(odd.roots[0].values[0] == Value::int32Array({1, 2}));
  EXPECT_TRUE(odd.roots[1].values[0] == Value::float64Array({1.5, 2}));
}

// The cases accept 7100, 7400 and 7700 and refuse 6100, 7800 and a negative number; a refusal must
// name the version and leave no roots. With neither a header version nor a first-line version, the
// document reads as 7400.
TEST(FbxDocument, AsciiFilesOfVersionsTheKitCannotReadAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    int version;  // 0: refused
  };
  // When the header has no FBXVersion, the first-line comment decides: "6.1.0" there refuses the
  // file, while "7.7.0" gives 7700.
  const Case cases[] = {
      {"6100 in the header", "; FBX 6.1.0 project file\nFBXHeaderExtension: {\n FBXVersion: 6100\n}\nObjects: {\n}\n", 0},
      {"6100 in the first line only", "; FBX 6.1.0 project file\nObjects: {\n}\n", 0},
      {"7800", "FBXHeaderExtension: {\n FBXVersion: 7800\n}\n", 0},
      {"a negative version", "FBXHeaderExtension: {\n FBXVersion: -7400\n}\n", 0},
      {"7100", "FBXHeaderExtension: {\n FBXVersion: 7100\n}\n", 7100},
      {"7700 in the first line only", "; FBX 7.7.0 project file\nObjects: {\n}\n", 7700},
      {"no version at all", "Objects: {\n}\n", 7400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    ReadResult r = readDocument(bytesOf(c.text), doc);
    EXPECT_EQ(r.ok, c.version != 0) << r.error;
    if (c.version) {
      EXPECT_EQ(doc.version, static_cast<uint32_t>(c.version));
    } else {
      EXPECT_NE(r.error.find("unsupported FBX version"), std::string::npos) << r.error;
      EXPECT_TRUE(doc.roots.empty());
    }
  }
  Document doc;
  // The fixture on disk goes through readDocumentFile, and the message must carry its number,
  // 6100.
  ReadResult r = readDocumentFile(fixturePath("synthetic_6100_old_version_ascii.fbx"), doc);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("unsupported FBX version 6100"), std::string::npos) << r.error;
}

TEST(FbxDocument, BinaryFilesOfOtherWritersReadWithEveryValueType) {
  // Written by the fixtures' own small writer, little-endian and big-endian: the one-byte integer
  // 'Z', the byte array 'c' and an element whose end offset is 0 among the rest.
  Document little = fixtureDocument("synthetic_7400_value_types_binary.fbx");
  Document big = fixtureDocument("synthetic_7400_value_types_big_endian_binary.fbx");
  ASSERT_EQ(little.roots.size(), 2u);
  // The big-endian file must give the same tree as the little-endian one, types included.
  expectSameDocument(little, big);
  const Element& v = little.roots[1];
  const std::vector<Value> scalars = {Value::byte(1),      Value::int8(-5),       Value::int16(-300),
                                      Value::int32(123456), Value::int64(-1234567890123),
                                      Value::float32(1.5f), Value::float64(-2.25), Value::string("text"),
                                      Value::raw(std::string("\0\1\xff", 3))};
  ASSERT_EQ(v.values.size(), scalars.size());
  for (size_t i = 0; i < scalars.size(); ++i) EXPECT_TRUE(v.values[i] == scalars[i]) << i;
  const std::vector<Value> arrays = {Value::boolArray({0, 1, 1}),        Value::int8Array({-1, 2, 127}),
                                     Value::int32Array({1, -2, 3}),      Value::int64Array({int64_t{1} << 40, -1}),
                                     Value::float32Array({0.5f, -1.5f}), Value::float64Array({1e-300, 2.0})};
  ASSERT_EQ(v.children.size(), 4u);
  ASSERT_EQ(v.children[0].values.size(), arrays.size());
  for (size_t i = 0; i < arrays.size(); ++i) EXPECT_TRUE(v.children[0].values[i] == arrays[i]) << i;
  // Longer arrays are spot-checked: entry 63 of the first is 63 x 0.25 = 15.75, and entry 199 of
  // the second is 199 % 100 - 50 = 49.
  EXPECT_EQ(v.children[1].values[0].toDoubles()[63], 63 * 0.25);
  EXPECT_EQ(v.children[1].values[1].toInt64s()[199], 199 % 100 - 50);
  // NoEnd, whose end offset is 0, must read with no children, and its next sibling, After, must
  // still be found with its value 8.
  EXPECT_EQ(v.children[2].name, "NoEnd");
  EXPECT_TRUE(v.children[2].children.empty());
  EXPECT_EQ(v.children[3].name, "After");
  EXPECT_EQ(v.children[3].values[0].toInt64(), 8);
  // Written back by the kit (little-endian): the same values with the same type codes.
  Document back;
  // The kit writes the big-endian document out little-endian, and reading that must give the
  // little-endian tree again.
  ASSERT_TRUE(readDocument(bytesOf(writeDocument(big)), back).ok);
  expectSameDocument(little, back);
  // Every truncation of the big-endian file is refused.
  std::vector<uint8_t> bytes = readBytes(fixturePath("synthetic_7400_value_types_big_endian_binary.fbx"));
  // Cuts stop 176 bytes before the end, the size of the largest footer, since a cut inside the
  // footer can leave each element whole. For a 1000-byte file, n runs up to 823.
  for (size_t n = 0; n + 176 < bytes.size(); ++n) {
    Document cut;
    EXPECT_FALSE(readDocument(std::span<const uint8_t>(bytes.data(), n), cut).ok) << n;
  }
}

TEST(FbxDocument, AsciiReadsWindowsNumbersAndJoinsSplitContent) {
  Document numbers = fixtureDocument("synthetic_7400_windows_numbers_ascii.fbx");
  const Element* camera = object(numbers, "Model");
  ASSERT_NE(camera, nullptr);
  // FarPlane and NearPlane give signed infinities, and Roll, Sharpness and Focus give NaN; Focus
  // must also keep its Float32 type while being NaN.
  EXPECT_EQ(propertyValue(*camera, "FarPlane")->toDouble(), INFINITY);
  EXPECT_EQ(propertyValue(*camera, "NearPlane")->toDouble(), -INFINITY);
  EXPECT_TRUE(std::isnan(propertyValue(*camera, "Roll")->toDouble()));
  EXPECT_TRUE(std::isnan(propertyValue(*camera, "Sharpness")->toDouble()));
  EXPECT_EQ(propertyValue(*camera, "Focus")->type(), ValueType::Float32);
  EXPECT_TRUE(std::isnan(propertyValue(*camera, "Focus")->toDouble()));
  Document odd;
  // Inline, "1.#INF" reads as infinity and "-1.#IND" and "1.#QNAN0" as NaN, both in an array and
  // as a scalar.
  ASSERT_TRUE(readDocument(bytesOf("V: *3 {\n a: 1.#INF,-1.#IND,2\n}\nW: 1.#QNAN0\n"), odd).ok);
  std::vector<double> v = odd.roots[0].values[0].toDoubles();
  EXPECT_EQ(v[0], INFINITY);
  EXPECT_TRUE(std::isnan(v[1]));
  EXPECT_TRUE(std::isnan(odd.roots[1].values[0].toDouble()));
  // Near misses are refused: an unknown word after '#', a '#' with no digits before it, and a '#'
  // with nothing after it.
  for (const char* bad : {"W: 1.#WHAT\n", "W: #INF\n", "W: 1.#\n"}) {
    Document d;
    EXPECT_FALSE(readDocument(bytesOf(bad), d).ok) << bad;
  }

  // Embedded media split over eleven strings: one value of the bytes they encode together, in
  // ASCII and in binary.
  std::string content;
  // The expected content is the bytes 0 to 255 three times over, 768 bytes in all, so each byte
  // value, NUL included, must survive the joining.
  for (int r = 0; r < 3; ++r)
    for (int b = 0; b < 256; ++b) content += static_cast<char>(b);
  Document media = fixtureDocument("synthetic_7400_split_content_ascii.fbx");
  // Checks both the ASCII document and its binary round trip; the round trip is built by a lambda
  // called in place, and both Documents are copied into the initializer list.
  for (const Document& d : {media, [&] {
                              Document b;
                              EXPECT_TRUE(readDocument(bytesOf(writeDocument(media)), b).ok);
                              return b;
                            }()}) {
    const Value* c = object(d, "Video")->firstValueOf("Content");
    // After joining, the Content element holds a single value, a Raw one, rather than eleven
    // strings.
    ASSERT_EQ(object(d, "Video")->find("Content")->values.size(), 1u);
    EXPECT_EQ(c->type(), ValueType::Raw);
    EXPECT_EQ(c->text(), content);
  }
}

TEST(FbxDocument, NulInsideAStringIsNotWrittenRawIntoAscii) {
  Document doc;
  doc.roots.emplace_back("Objects").add("Model", {Value::int64(1), Value::string(std::string("Hips\0\1Model", 11)),
                                                  Value::string(std::string("odd\0name", 8))});
  WriteOptions ascii;
  ascii.format = FileFormat::Ascii;
  std::string text = writeDocument(doc, ascii);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  // The 11-byte string is "Hips", two separator bytes and "Model", and ASCII writes it as
  // "Model::Hips", class first.
  EXPECT_NE(text.find("\"Model::Hips\""), std::string::npos);
  Document back;
  ASSERT_TRUE(readDocument(bytesOf(text), back).ok);
  // expectSameDocument requires both strings back with their NUL bytes, even though the text holds
  // none.
  expectSameDocument(doc, back);
}

// --- Hostile input -----------------------------------------------------------------------------

std::string header(uint32_t version = 7400) {
  // 23 magic bytes plus the version in host byte order, 27 bytes in all. Byte 22 is the byte-order
  // flag that the hostile cases overwrite.
  std::string h("Kaydara FBX Binary  \0\x1a\0", 23);
  h.append(reinterpret_cast<const char*>(&version), 4);
  return h;
}
template <typename T>
void put(std::string& s, T v) {
  // Appends v's bytes in host order, so these files come out little-endian only on a little-endian
  // host.
  s.append(reinterpret_cast<const char*>(&v), sizeof(T));
}
// A 32-bit element record with the given fields, name and value bytes, children excluded.
std::string record(uint32_t end, uint32_t count, uint32_t length, const std::string& name, const std::string& values) {
  // The fields are the end offset, the value count and the value-list length, 4 bytes each, then
  // one byte of name length, as in the 13-byte records of 7400.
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
  // end = start + 13-byte header + 1-byte name + values. With start 27 and a 5-byte int32 value,
  // end is 46, so an endDelta of -46 gives an end offset of 0.
  uint32_t end = start + 13 + 1 + static_cast<uint32_t>(valueBytes.size());
  f += record(static_cast<uint32_t>(end + endDelta), count, static_cast<uint32_t>(valueBytes.size() + lengthDelta),
              "X", valueBytes);
  // The top-level list closes with one 13-byte null record, and no footer follows.
  f.append(13, '\0');
  return f;
}
std::string arrayValue(char type, uint32_t count, uint32_t encoding, const std::string& data, int64_t lengthDelta = 0) {
  std::string v(1, type);
  put(v, count);
  put(v, encoding);
  // The declared byte length is the data's size plus lengthDelta, so a case can declare more or
  // fewer bytes than it supplies.
  put(v, static_cast<uint32_t>(data.size() + lengthDelta));
  return v + data;
}
std::string deflate(const std::string& data) {
  // compressBound gives a buffer large enough for any input, and compress then lowers n to the
  // stream's real size before the resize.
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
  // Sixteen bytes: the data of four int32 values, for arrays of count 4.
  std::string four(16, '\x01');
  // 100 elements, each the only child of the one before; element i ends after the null records
  // that close the elements nested in it.
  std::string deep = header();
  // Element i starts at 27 + 14 i, and all 100 headers come first (up to offset 1427), followed by
  // the null records. Element i therefore ends 13 (99 - i) bytes past offset 1427: element 99 at
  // 1427 and element 0 at 2714. The extra 13 zeros close the top level, and 100 levels pass the
  // limit of 64.
  for (int i = 0; i < 100; ++i) deep += record(27 + 100 * 14 + 13 * (99 - i), 0, 0, "N", "");
  deep.append(99 * 13 + 13, '\0');
  // Each case damages one thing. A 64-byte deflated stream faces a claim of 10,000,000 doubles
  // (80,000,000 bytes). For 8 int32 values (32 bytes) a 16-byte stream is too little, for 2 values
  // (8 bytes) too much. The little-endian version bytes, read in big-endian order, give a number
  // far above any accepted version.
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
      {"unknown value type", oneValueFile("X\1\0\0\0"), "unknown value type"},
      {"element without an end offset running past the file", oneValueFile(std::string("I\1\0\0\0", 5), 1, 1000, -46),
       "without an end offset runs past"},
      {"element without an end offset whose values run short", oneValueFile(std::string("I\1\0\0\0", 5), 1, -2, -46),
       "truncated int32 value"},
      {"big-endian file with a little-endian version", header().replace(22, 1, 1, '\x01') + std::string(13, '\0'),
       "unsupported FBX version"},
      {"byte order flag 2", header().replace(22, 1, 1, '\x02') + std::string(200, '\0'), "bad binary FBX magic"},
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
  // An empty reason, as in the truncation cases, is found at position 0 of any message. Those
  // cases therefore check only that the file is refused with some error and leaves no roots.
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
  // The nested Values element holds a 64-double array and an int32 array, so the cuts fall inside
  // record headers, names and array data.
  e.add("Model", {Value::int64(5), Value::string("Hips\0\1Model"), Value::string("LimbNode")})
      .add("Values", {Value::float64Array(std::vector<double>(64, 1.0)), Value::int32Array({1, 2, 3})});
  std::string full = writeDocument(small);
  for (size_t n = 0; n + 176 < full.size(); ++n) {  // the footer (at most 176 bytes) holds no data
    Document doc;
    EXPECT_FALSE(readDocument(bytesOf(full.substr(0, n)), doc).ok) << n;
  }
}

// Each refusal must carry its reason fragment and the word "line", which gives the position where
// reading stopped.
TEST(FbxDocument, HostileAsciiFilesAreRefusedWithTheirReason) {
  std::string deep;
  // 100 nested blocks, past the nesting limit of 64.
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
      // Cut short: every value and name is whole, and the last element's line has ended.
      {"cut inside the name after an element", "Creator: \"x\"\n\nGlobalSett", "file ends inside the name or value 'GlobalSett'"},
      {"cut inside a name after a block", "A: {\n}\nGlob", "file ends inside the element name 'Glob'"},
      {"cut inside a number", "A: 1,23", "file ends inside the number '23'"},
      {"cut inside a word", "A: 1, Tr", "file ends inside the name or value 'Tr'"},
      {"cut after a ','", "A: 1,\n", "file ends inside the element 'A': its values end with a ','"},
      {"cut before the line end", "A: \"x\"", "file ends inside the element 'A': its values are not followed by a line end"},
      {"cut after the colon", "Creator: ", "not followed by a line end"},
      {"cut inside a block's line", "A: {\n B: 1,", "missing '}' closing 'A'"},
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

// Every cut of an ASCII file is refused with a reason and a line, or reads as the whole file's
// leading top-level elements: all of them when the cut falls in the blank lines and comments after
// the last one, fewer when it falls between two top-level elements, which syntax alone cannot
// tell from the end of a whole file. A value or name cut short is never read as a whole one.
TEST(FbxDocument, EveryTruncationOfAnAsciiFileIsRefusedOrReadsAsTheWholeFilesLeadingElements) {
  struct Case {
    const char* name;
    std::string text;
    const char* tail;  // what follows the last top-level element
  };
  // The kit's own file without its objects and connections (a shorter text to cut at every byte).
  const std::vector<uint8_t> bytes = readBytes(fixturePath("kinolyt_kit_one_frame_take_ascii.fbx"));
  // The fixture keeps its text up to and including the newline before Objects, then resumes at
  // Takes, dropping the objects and connections in between.
  const std::string kit(bytes.begin(), bytes.end());
  ASSERT_NE(kit.find("\nObjects:"), std::string::npos);
  ASSERT_NE(kit.find("\nTakes:"), std::string::npos);
  const Case cases[] = {
      {"written by the kit", kit.substr(0, kit.find("\nObjects:") + 1) + kit.substr(kit.find("\nTakes:") + 1), "\n\n"},
      {"comments, words, numbers and a value list continued after a ','",
       "; FBX 7.4.0 project file\n"
       "FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\n"
       "; between top-level elements\n"
       "FileId: \"KLMq67YkzMK/yLAqqSv88Q==\"\n"
       "Creator: \"FBX SDK/FBX Plugins version 2019.2\", \"x\" ; on the element's line\n"
       "Sizes: 7400, -12.5e3,\n\t46186158000\n"
       "Flags: T, Y, Word\n"
       "Objects:  {\n"
       "\tModel: 1000, \"Model::Hips\", \"LimbNode\" {\n"
       "\t\tKeyTime: *2 {\n\t\t\ta: 0,46186158000\n\t\t}\n"
       "\t\tShading: T\n"
       "\t}\n"
       "}\n"
       "Takes:  {\n\tCurrent: \"\"\n}\n"
       "\n; the end ; of the file\n\n",
       "\n\n; the end ; of the file\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.text.ends_with(c.tail));
    // lastEnd is the offset where the tail after the last top-level element begins; any cut at or
    // past it must read all the elements.
    const size_t lastEnd = c.text.size() - std::strlen(c.tail);
    Document whole;
    ReadResult r = readDocument(bytesOf(c.text), whole);
    ASSERT_TRUE(r.ok) << r.error;
    size_t refused = 0;
    for (size_t n = 0; n < c.text.size(); ++n) {
      // The trace shows up to 24 bytes before the cut, so a failure names where the text was cut.
      SCOPED_TRACE("cut at byte " + std::to_string(n) + " after \"" +
                   c.text.substr(n >= 24 ? n - 24 : 0, n >= 24 ? 24 : n) + "\"");
      Document cut;
      r = readDocument(bytesOf(c.text.substr(0, n)), cut);
      if (!r.ok) {
        ++refused;
        EXPECT_NE(r.error.find("(line "), std::string::npos) << r.error;
        EXPECT_TRUE(cut.roots.empty());
        // A refused cut must lie before lastEnd, because blank lines and comments after the last
        // element cannot make a shorter text fail.
        ASSERT_LT(n, lastEnd) << "the whole file's elements are all there";
        continue;
      }
      // A cut that reads must give a prefix of the whole file's roots, each identical to its
      // counterpart.
      ASSERT_LE(cut.roots.size(), whole.roots.size());
      if (n >= lastEnd) {
        ASSERT_EQ(cut.roots.size(), whole.roots.size());
      }
      for (size_t k = 0; k < cut.roots.size(); ++k) expectSameTree(whole.roots[k], cut.roots[k], "");
      // Returns at the first failing cut, so one problem is reported once instead of at each later
      // byte.
      if (::testing::Test::HasFailure()) return;
    }
    // More than half of the cuts before lastEnd must be refused: with a lastEnd of 400, that means
    // over 200 refusals.
    EXPECT_GT(refused, lastEnd / 2);
  }
}

// Each limit is tightened alone, with the others reset to their defaults by assigning {}. The
// message must name that limit: arrays of at most 64 bytes, 100 elements, or 1000 array bytes in
// total.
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

// Both paths lie under a folder that does not exist: the read fails with "cannot open" and the
// write with "cannot create".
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

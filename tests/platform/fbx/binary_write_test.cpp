// Writing large binary files: a file written straight to disk has the bytes of the same document
// written to memory (record offsets filled in after the buffer has moved on), equal arrays are
// compressed once and alike, zlib (the reader no one here wrote) inflates every compressed array
// back to its values, and a scene written to a file lends its arrays to the write and has them
// back afterwards.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>

#include "platform/fbx/fbx_kit.h"
#include "tests/platform/fbx/kit_character.h"

namespace kinolyt::fbx {
namespace {

using test::scratchDir;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A document of `arrays` elements "A" each holding one array of `count` doubles: every third
// array equal to the first, the others distinct; all arrays of the given encoding.
Document bigDocument(int arrays, size_t count, Value::Encoding encoding) {
  Document doc;
  Element& root = doc.roots.emplace_back("Big");
  for (int a = 0; a < arrays; ++a) {
    std::vector<double> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = (a % 3 == 0) ? 0.25 * static_cast<double>(i) : std::sin(a + 0.001 * i);
    Element& e = root.add("A", {Value::float64Array(std::move(v))});
    e.values[0].setEncoding(encoding);
  }
  doc.roots.emplace_back("After", std::vector<Value>{Value::int32(7)});
  return doc;
}

// The arrays of the "A" elements of a binary file, as zlib inflates them (or as stored).
std::vector<std::vector<double>> arraysOfFile(const std::string& bytes, std::vector<std::string>* streams = nullptr) {
  Document doc;
  std::vector<std::vector<double>> out;
  EXPECT_TRUE(readDocument(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), doc).ok);
  const Element* big = doc.find("Big");
  if (big == nullptr) return out;
  for (const Element& a : big->children) out.push_back(a.values[0].toDoubles());
  // The raw streams, found by walking the bytes: each array's header follows its 'd' code.
  if (streams != nullptr) {
    for (size_t at = bytes.find("\x01" "A" "d"); at != std::string::npos; at = bytes.find("\x01" "A" "d", at + 1)) {
      uint32_t count, encoding, length;
      std::memcpy(&count, bytes.data() + at + 3, 4);
      std::memcpy(&encoding, bytes.data() + at + 7, 4);
      std::memcpy(&length, bytes.data() + at + 11, 4);
      streams->push_back(bytes.substr(at + 15, length));
      if (encoding == 1) {
        std::vector<double> inflated(count);
        uLongf size = static_cast<uLongf>(count * sizeof(double));
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                             reinterpret_cast<const Bytef*>(bytes.data() + at + 15), length),
                  Z_OK);
        EXPECT_EQ(inflated, out[streams->size() - 1]);
      }
    }
  }
  return out;
}

TEST(FbxBinaryWrite, AFileWrittenStraightToDiskHasTheBytesOfTheDocument) {
  // Plain arrays: 16 x 1 MB, so the record offsets of "Big" are filled in long after its header
  // has left the buffer.
  const Document plain = bigDocument(16, 131072, Value::Encoding::Plain);
  const std::string path = scratchDir() + "big_plain.fbx";
  WriteOptions options;
  ASSERT_TRUE(writeDocumentFile(plain, path, options).ok);
  const std::string file = readFile(path);
  EXPECT_EQ(file, writeDocument(plain, options));
  EXPECT_GT(file.size(), size_t{16} << 20);
  Document back;
  ASSERT_TRUE(readDocument(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), back).ok);
  ASSERT_NE(back.find("After"), nullptr);
  EXPECT_EQ(back.find("After")->values[0].toInt64(), 7);
}

TEST(FbxBinaryWrite, EqualArraysAreCompressedOnceAndAlikeAndInflateToTheirValues) {
  const Document doc = bigDocument(24, 100000, Value::Encoding::Auto);
  const std::string path = scratchDir() + "big_compressed.fbx";
  ASSERT_TRUE(writeDocumentFile(doc, path, WriteOptions{}).ok);
  const std::string file = readFile(path);
  // Written on several threads, the bytes do not depend on which thread took which array.
  EXPECT_EQ(file, writeDocument(doc));
  std::vector<std::string> streams;
  const std::vector<std::vector<double>> arrays = arraysOfFile(file, &streams);
  ASSERT_EQ(arrays.size(), 24u);
  ASSERT_EQ(streams.size(), 24u);
  for (int a = 0; a < 24; ++a) {
    EXPECT_EQ(arrays[a], doc.roots[0].children[a].values[0].toDoubles()) << a;
    if (a % 3 == 0) {
      EXPECT_EQ(streams[a], streams[0]) << a;
    }
    EXPECT_LT(streams[a].size(), 800000u) << a;  // compressed, not stored
  }
}

TEST(FbxBinaryWrite, ASceneWrittenToAFileHasItsKeysBackAfterwards) {
  test::KitCharacter kit = test::buildKitCharacter();
  // A long curve whose arrays are lent to the write, and a mesh with many control points.
  FbxNode* hips = kit.scene->GetRootNode()->FindChild("Hips");
  FbxAnimCurve* curve = hips->LclRotation.GetCurve(kit.layer, "Y", true);
  curve->KeyModifyBegin();
  for (int k = 0; k < 5000; ++k) {
    FbxTime t;
    t.SetSecondDouble(k / 100.0);
    curve->KeySetValue(curve->KeyAdd(t), static_cast<float>(k % 360));
  }
  curve->KeyModifyEnd();
  FbxMesh* mesh = FbxMesh::Create(kit.scene, "Cloud");
  mesh->InitControlPoints(3000);
  for (int i = 0; i < 3000; ++i) mesh->SetControlPointAt(FbxVector4(i, 2 * i, 3 * i), i);
  FbxNode* holder = FbxNode::Create(kit.scene, "CloudNode");
  holder->SetNodeAttribute(mesh);
  kit.scene->GetRootNode()->AddChild(holder);

  WriteOptions options;
  const std::string first = scratchDir() + "lent_first.fbx", second = scratchDir() + "lent_second.fbx";
  ASSERT_TRUE(writeSceneFile(*kit.scene, first, options).ok);
  ASSERT_EQ(curve->KeyGetCount(), 5000);
  EXPECT_EQ(curve->KeyGetValue(4999), static_cast<float>(4999 % 360));
  EXPECT_EQ(mesh->GetControlPointsCount(), 3000);
  EXPECT_EQ(mesh->GetControlPointAt(2999)[2], 3.0 * 2999);
  ASSERT_TRUE(writeSceneFile(*kit.scene, second, options).ok);
  EXPECT_EQ(readFile(first), readFile(second));
  // The document built without lending is the same file.
  EXPECT_EQ(readFile(first), writeDocument(writeScene(*kit.scene)));
  kit.manager->Destroy();
}

}  // namespace
}  // namespace kinolyt::fbx

// Every fixture read and written back, through the document layer and through the scene layer, in
// binary and in ASCII: the kit finds the same keys in the written file, Assimp (a reader no one here
// wrote) the same meshes, skins, blend shapes and animation channels as in the original, and the
// world positions of the nodes at rest and at every key time, evaluated by the kit, are Assimp's.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/fbx/assimp_positions.h"
#include "tests/platform/fbx/curve_keys.h"
#include "tests/platform/fbx/kit_character.h"

namespace kinolyt::fbx {
namespace {

using test::fixturePath;
using test::scratchDir;

struct Fixture {
  const char* file;
  bool assimp;     // Assimp reads it
  bool positions;  // the kit and Assimp evaluate it alike
};

// Assimp ignores RotationActive (it applies order and pre-rotation always), so the nodes of the
// RotationActive fixtures stand elsewhere in Assimp; the binary value-type files are no scenes.
const Fixture kFixtures[] = {
    {"blender_3.4_character_anim_binary.fbx", true, true},
    {"kinolyt_kit_character_binary.fbx", true, true},
    {"kinolyt_kit_character_ascii.fbx", true, true},
    {"kinolyt_kit_one_frame_take_binary.fbx", true, true},
    {"kinolyt_kit_one_frame_take_ascii.fbx", true, true},
    {"synthetic_7400_rotation_active_ascii.fbx", true, false},
    {"synthetic_7400_rotation_active_template_ascii.fbx", true, false},
    {"synthetic_7400_key_attr_data_ascii.fbx", true, true},
    {"synthetic_7100_key_attr_data_ascii.fbx", true, true},
    {"synthetic_7400_mesh_skin_blend_shape_ascii.fbx", true, true},
    {"synthetic_7100_legacy_blend_shape_ascii.fbx", true, true},
    {"synthetic_7400_windows_numbers_ascii.fbx", true, true},
    {"synthetic_7400_split_content_ascii.fbx", true, true},
    {"synthetic_7400_unconnected_nodes_ascii.fbx", true, true},
    {"synthetic_7400_value_types_binary.fbx", false, false},
    {"synthetic_7400_value_types_big_endian_binary.fbx", false, false},
};

struct Path {
  const char* name;
  bool scene;
  FileFormat format;
};
const Path kPaths[] = {
    {"document binary", false, FileFormat::Binary},
    {"document ascii", false, FileFormat::Ascii},
    {"scene binary", true, FileFormat::Binary},
    {"scene ascii", true, FileFormat::Ascii},
};

bool writeBack(const std::string& in, const std::string& out, const Path& path, std::string& error) {
  if (!path.scene) {
    Document doc;
    ReadResult r = readDocumentFile(in, doc);
    if (r.ok) {
      WriteOptions options;
      options.format = path.format;
      r = writeDocumentFile(doc, out, options);
    }
    error = r.error;
    return r.ok;
  }
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  FbxImporter* importer = FbxImporter::Create(manager, "");
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  bool ok = importer->Initialize(in.c_str()) && importer->Import(scene);
  if (!ok) error = importer->GetStatus().GetErrorString();
  ok = ok && exporter->Initialize(out.c_str(), path.format == FileFormat::Ascii ? 1 : 0) && exporter->Export(scene);
  if (!ok && error.empty()) error = exporter->GetStatus().GetErrorString();
  manager->Destroy();
  return ok;
}

// What Assimp makes of a file: meshes (vertices, bones, blend shapes) and animation channels
// (key counts), as text to compare.
std::string assimpSummary(const aiScene* s) {
  std::string out = "meshes " + std::to_string(s->mNumMeshes);
  for (unsigned m = 0; m < s->mNumMeshes; ++m) {
    const aiMesh* mesh = s->mMeshes[m];
    out += " [" + std::string(mesh->mName.C_Str()) + ": " + std::to_string(mesh->mNumVertices) + " vertices, " +
           std::to_string(mesh->mNumBones) + " bones, " + std::to_string(mesh->mNumAnimMeshes) + " shapes]";
  }
  out += "; animations " + std::to_string(s->mNumAnimations);
  for (unsigned a = 0; a < s->mNumAnimations; ++a) {
    const aiAnimation* anim = s->mAnimations[a];
    for (unsigned c = 0; c < anim->mNumChannels; ++c) {
      const aiNodeAnim* ch = anim->mChannels[c];
      out += " [" + std::string(ch->mNodeName.C_Str()) + ": " + std::to_string(ch->mNumPositionKeys) + "/" +
             std::to_string(ch->mNumRotationKeys) + "/" + std::to_string(ch->mNumScalingKeys) + "]";
    }
    for (unsigned c = 0; c < anim->mNumMorphMeshChannels; ++c)
      out += " [morph " + std::string(anim->mMorphMeshChannels[c]->mName.C_Str()) + ": " +
             std::to_string(anim->mMorphMeshChannels[c]->mNumKeys) + "]";
  }
  return out;
}

struct KitScene {
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  ~KitScene() { manager->Destroy(); }
};

// The world positions of every node the kit and Assimp both have, at rest and at each time at
// which the first layer of the first stack keys every animated transform channel. Assimp counts
// key times from the start of the stack (from the first key when the stack has no time span).
void expectKitPositionsAreAssimps(const std::string& path) {
  KitScene kit;
  FbxImporter* importer = FbxImporter::Create(kit.manager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(kit.scene));
  Assimp::Importer assimp;
  const aiScene* ref = test::readWithAssimp(assimp, path);
  ASSERT_NE(ref, nullptr) << assimp.GetErrorString();
  FbxAnimStack* stack = kit.scene->GetSrcObject<FbxAnimStack>(0);
  FbxAnimLayer* layer = stack ? stack->GetMember<FbxAnimLayer>(0) : nullptr;
  std::vector<int64_t> times = test::fullKeyTimes(kit.scene, layer);
  int64_t start = times.empty() ? 0 : times.front();
  if (stack && (stack->GetLocalTimeSpan().GetStart().Get() || stack->GetLocalTimeSpan().GetStop().Get()))
    start = stack->GetLocalTimeSpan().GetStart().Get();
  times.insert(times.begin(), -1);  // the rest pose
  size_t compared = 0;
  for (int64_t t : times) {
    SCOPED_TRACE(t < 0 ? std::string("rest") : "key time " + std::to_string(t));
    std::optional<test::Positions> mine = test::kitWorldPositions(kit.scene, t < 0 ? nullptr : layer, t < 0 ? 0 : t);
    std::optional<test::Positions> theirs =
        test::assimpWorldPositions(ref, t < 0 ? -1.0 : static_cast<double>(t - start) / FbxTime::kTicksPerSecond);
    ASSERT_TRUE(mine && theirs);
    for (const auto& [name, p] : *mine) {
      auto it = theirs->find(name);
      if (it == theirs->end()) continue;  // Assimp drops nodes connected to nothing
      ++compared;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], it->second[i], 1e-3 * (1 + std::fabs(p[i]))) << name << " axis " << i;
    }
  }
  EXPECT_GT(compared, 0u);
}

class FbxRoundTrip : public ::testing::TestWithParam<Fixture> {};

TEST_P(FbxRoundTrip, KeysMeshesSkinsBlendShapesAndPositionsSurvive) {
  const Fixture& f = GetParam();
  std::string original = fixturePath(f.file);
  Document doc;
  ReadResult r = readDocumentFile(original, doc);
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<test::CurveKeys> keys = test::curveKeys(doc);
  std::string summary;
  if (f.assimp) {
    Assimp::Importer assimp;
    const aiScene* ref = test::readWithAssimp(assimp, original);
    ASSERT_NE(ref, nullptr) << assimp.GetErrorString();
    summary = assimpSummary(ref);
  }
  if (f.positions) {
    SCOPED_TRACE("original");
    expectKitPositionsAreAssimps(original);
  }
  for (const Path& p : kPaths) {
    SCOPED_TRACE(p.name);
    std::string out = scratchDir() + "roundtrip_" + std::to_string(&p - kPaths) + ".fbx";
    std::string error;
    ASSERT_TRUE(writeBack(original, out, p, error)) << error;
    Document back;
    r = readDocumentFile(out, back);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(back.version, doc.version);
    EXPECT_EQ(test::keysDifference(keys, test::curveKeys(back)), "");
    if (f.assimp) {
      Assimp::Importer assimp;
      const aiScene* ref = test::readWithAssimp(assimp, out);
      ASSERT_NE(ref, nullptr) << assimp.GetErrorString();
      EXPECT_EQ(assimpSummary(ref), summary);
    }
    if (f.positions) expectKitPositionsAreAssimps(out);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FbxRoundTrip, ::testing::ValuesIn(kFixtures), [](const auto& info) {
  std::string name = info.param.file;
  name = name.substr(0, name.size() - 4);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
}  // namespace kinolyt::fbx

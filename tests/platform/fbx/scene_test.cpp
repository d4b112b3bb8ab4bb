// The scene layer: files read into a scene and written back keep everything; the building calls of
// the FBX export give the nodes, attributes, properties, poses and keys they ask for; transforms
// follow the FBX transform chain; the importer reports why it fails (5 for a protected file), the
// scene check finds broken data, and the exporter writes both formats, to a path or into a file
// handed to it open.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/fbx/fbx_kit.h"
#include "tests/platform/fbx/curve_keys.h"
#include "tests/platform/fbx/kit_character.h"

namespace kinolyt::fbx {
namespace {

using test::buildKitCharacter;
using test::fixturePath;
using test::scratchDir;
using test::CurveKeys;
using test::curveKeys;

// The Blender-exported fixture used by the round trip, the blend-shape test, the importer-status
// cases, the password retry and the scene check.
const std::string kBlender = "blender_3.4_character_anim_binary.fbx";

// Holds what a test imports into: the manager and the scene made from it. The tests clean up only
// by destroying the manager, so the scene goes with it.
struct Loaded {
  FbxManager* manager = nullptr;
  FbxScene* scene = nullptr;
  // A Loaded that never got a manager (a failed or skipped load) destroys nothing. When a test
  // hands a manager made elsewhere to a Loaded, as the version test does with the kit's, this
  // destructor destroys that manager.
  ~Loaded() {
    if (manager) manager->Destroy();
  }
};

// Imports a file through the importer, as the model loading does.
bool load(Loaded& l, const std::string& path, FbxStatus::EStatusCode* code = nullptr) {
  // The IO settings are attached before the importer is made, because Initialize below reads them
  // back through the manager.
  l.manager = FbxManager::Create();
  l.manager->SetIOSettings(FbxIOSettings::Create(l.manager, IOSROOT));
  l.scene = FbxScene::Create(l.manager, "My Scene");
  FbxImporter* importer = FbxImporter::Create(l.manager, "");
  // Format -1 leaves the importer to detect the file's format. Import runs only when Initialize
  // succeeded, so a file that cannot be opened is never imported.
  bool ok = importer->Initialize(path.c_str(), -1, l.manager->GetIOSettings()) && importer->Import(l.scene);
  // The status is read before the importer is destroyed, because it belongs to the importer.
  // Callers that pass a code see why Initialize or Import failed.
  if (code) *code = importer->GetStatus().GetCode();
  importer->Destroy();
  return ok;
}

// Format 0 writes binary and 1 writes ASCII, as the writer-registry test checks. The result is
// false when either Initialize or Export fails.
bool save(FbxManager* manager, FbxScene* scene, const std::string& path, int format) {
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  bool ok = exporter->Initialize(path.c_str(), format, manager->GetIOSettings()) && exporter->Export(scene);
  exporter->Destroy();
  return ok;
}

// Compares two element trees recursively: the name, then each value by == and its index, then the
// children in order. The path grows by "/name" at each level, so a failure reads like
// "/Objects/Model value 2". An ASSERT failure only leaves the current call, so sibling subtrees
// are still compared.
void expectSameTree(const Element& a, const Element& b, const std::string& path) {
  ASSERT_EQ(a.name, b.name) << path;
  std::string here = path + "/" + a.name;
  ASSERT_EQ(a.values.size(), b.values.size()) << here;
  for (size_t i = 0; i < a.values.size(); ++i) EXPECT_TRUE(a.values[i] == b.values[i]) << here << " value " << i;
  ASSERT_EQ(a.children.size(), b.children.size()) << here;
  for (size_t i = 0; i < a.children.size(); ++i) expectSameTree(a.children[i], b.children[i], here);
}

// A read failure is recorded as a test failure with its error, but the document is still returned.
// The caller goes on with whatever was filled in.
Document readDoc(const std::string& path) {
  Document d;
  ReadResult r = readDocumentFile(path, d);
  EXPECT_TRUE(r.ok) << r.error;
  return d;
}

// Looks up a node anywhere below the root, since tests find nested joints such as Head this way.
// Callers treat a null result as "no such node".
FbxNode* nodeNamed(FbxScene* scene, const char* name) { return scene->GetRootNode()->FindChild(name); }

// --- Round trips ---------------------------------------------------------------------------------

TEST(FbxScene, BlenderModelReadAndWrittenBackKeepsEveryElementValueAndArray) {
  Loaded l;
  ASSERT_TRUE(load(l, fixturePath(kBlender)));
  Document original = readDoc(fixturePath(kBlender));
  // Binary output is checked element by element against the original. ASCII output cannot be
  // compared that way, so it is read in again, written as binary, and compared by root names and
  // by the child counts of Objects and Connections.
  for (int format : {0, 1}) {
    SCOPED_TRACE(format == 0 ? "binary" : "ascii");
    std::string path = scratchDir() + "blender_back" + std::to_string(format) + ".fbx";
    ASSERT_TRUE(save(l.manager, l.scene, path, format));
    Document back = readDoc(path);
    // The element-by-element comparison is only for the binary write. `continue` skips the ASCII
    // re-import below.
    if (format == 0) {
      ASSERT_EQ(back.roots.size(), original.roots.size());
      for (size_t i = 0; i < original.roots.size(); ++i) expectSameTree(original.roots[i], back.roots[i], "");
      continue;
    }
    // Through ASCII and the scene again, back to binary: the same tree as the original.
    Loaded again;
    ASSERT_TRUE(load(again, path));
    std::string binary = scratchDir() + "blender_back_from_ascii.fbx";
    ASSERT_TRUE(save(again.manager, again.scene, binary, 0));
    Document twice = readDoc(binary);
    ASSERT_EQ(twice.roots.size(), original.roots.size());
    for (size_t i = 0; i < original.roots.size(); ++i) EXPECT_EQ(twice.roots[i].name, original.roots[i].name);
    const Element* objects = twice.find("Objects");
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->children.size(), original.find("Objects")->children.size());
    EXPECT_EQ(twice.find("Connections")->children.size(), original.find("Connections")->children.size());
  }
}

// The builder's scene is written, read back, and written again. Byte equality means reading and
// writing lose and reorder nothing, and that writing gives the same output each time.
TEST(FbxScene, KitModelWrittenTwiceGivesTheSameBytes) {
  test::KitCharacter kit = buildKitCharacter();
  std::string first = scratchDir() + "kit_first.fbx", second = scratchDir() + "kit_second.fbx";
  ASSERT_TRUE(save(kit.manager, kit.scene, first, 0));
  // The kit's scene is no longer needed once it is on disk. Everything after this line works on
  // the reloaded copy.
  kit.manager->Destroy();
  Loaded l;
  ASSERT_TRUE(load(l, first));
  ASSERT_TRUE(save(l.manager, l.scene, second, 0));
  std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
  std::string sa((std::istreambuf_iterator<char>(a)), {}), sb((std::istreambuf_iterator<char>(b)), {});
  // Without this check, two empty files would pass the equality below.
  EXPECT_FALSE(sa.empty());
  EXPECT_TRUE(sa == sb);
}

TEST(FbxScene, CommittedKitFixturesStillReadAsTheBuilderMakesThem) {
  // The fixtures written by the kit (binary and ASCII) read back to the character the builder
  // makes today: a change of the written form shows here.
  test::KitCharacter kit = buildKitCharacter();
  // The reference is the builder's current output, written as binary and read as a document. Each
  // committed fixture must reload and write back to the same Objects and Connections as this
  // reference.
  std::string fresh = scratchDir() + "kit_fresh.fbx";
  ASSERT_TRUE(save(kit.manager, kit.scene, fresh, 0));
  kit.manager->Destroy();
  Document expected = readDoc(fresh);
  for (const char* name : {"kinolyt_kit_character_binary.fbx", "kinolyt_kit_character_ascii.fbx"}) {
    SCOPED_TRACE(name);
    Loaded l;
    ASSERT_TRUE(load(l, fixturePath(name)));
    std::string back = scratchDir() + "kit_fixture_back.fbx";
    ASSERT_TRUE(save(l.manager, l.scene, back, 0));
    Document got = readDoc(back);
    ASSERT_EQ(got.roots.size(), expected.roots.size());
    // Only the Objects and Connections roots are compared tree by tree. The other roots must only
    // match in number.
    for (size_t i = 0; i < got.roots.size(); ++i)
      if (got.roots[i].name == "Objects" || got.roots[i].name == "Connections")
        expectSameTree(expected.roots[i], got.roots[i], "");
  }
}

TEST(FbxScene, OneFrameTakeWrittenBackKeepsItsKeys) {
  // A take of one frame (every key at time 0, the stack spanning 0..0), as the kit writes it.
  // Written back, the key range of the stack is looked up after the file was read, which decodes
  // the curves; whatever order that happens in, every curve keeps its key.
  for (const char* name : {"kinolyt_kit_one_frame_take_binary.fbx", "kinolyt_kit_one_frame_take_ascii.fbx"}) {
    std::vector<CurveKeys> original = curveKeys(readDoc(fixturePath(name)));
    // The one-frame fixtures hold 13 curves, each with a single key at tick 0. Every later
    // difference is measured against this list.
    ASSERT_EQ(original.size(), 13u);
    for (const CurveKeys& k : original) ASSERT_EQ(k.times, std::vector<int64_t>{0});
    for (int format : {0, 1}) {
      SCOPED_TRACE(std::string(name) + (format ? " to ascii" : " to binary"));
      Loaded l;
      ASSERT_TRUE(load(l, fixturePath(name)));
      std::string path = scratchDir() + "one_frame_back.fbx";
      ASSERT_TRUE(save(l.manager, l.scene, path, format));
      EXPECT_EQ(test::keysDifference(original, curveKeys(readDoc(path))), "");
      // Keys asked for between two writes, and a second write: still the same keys.
      FbxAnimCurve* curve = l.scene->GetSrcObject<FbxAnimCurve>(0);
      EXPECT_EQ(curve->KeyGetCount(), 1);
      ASSERT_TRUE(save(l.manager, l.scene, path, format));
      EXPECT_EQ(test::keysDifference(original, curveKeys(readDoc(path))), "");
    }
    // Keys read before the first write.
    Loaded l;
    ASSERT_TRUE(load(l, fixturePath(name)));
    // Here the keys are read before any write. The scene then goes straight to a Document through
    // writeScene rather than to a file.
    EXPECT_EQ(l.scene->GetSrcObject<FbxAnimCurve>(3)->KeyGetCount(), 1);
    EXPECT_EQ(test::keysDifference(original, curveKeys(writeScene(*l.scene))), "");
  }
}

TEST(FbxScene, WrittenBackInTheVersionItWasReadIn) {
  // A file is written back in its own version unless another is asked for; a version whose files
  // cannot hold what the scene holds (blend shapes kept in the geometry, before 7200) is refused.
  const std::string legacy = "synthetic_7100_legacy_blend_shape_ascii.fbx";
  // One row per run. Each file is written in both formats, with or without a version asked of the
  // exporter.
  struct Case {
    std::string file;  // empty: a scene built by the kit
    int asked;         // 0: none
    uint32_t written;  // 0: refused
  };
  // The legacy file keeps 7100 unless 7400 is asked for, which is refused. The key-attribute file
  // at 7100 can be raised to 7400. A kit-built scene, with nothing asked, is written at 7400.
  const Case cases[] = {
      {legacy, 0, 7100},
      {legacy, 7100, 7100},
      {legacy, 7400, 0},
      {"synthetic_7100_key_attr_data_ascii.fbx", 0, 7100},
      {"synthetic_7100_key_attr_data_ascii.fbx", 7400, 7400},
      {"synthetic_7400_key_attr_data_ascii.fbx", 0, 7400},
      {kBlender, 7500, 7500},
      {"", 0, 7400},
  };
  for (const Case& c : cases) {
    for (int format : {0, 1}) {
      SCOPED_TRACE(c.file + " asked " + std::to_string(c.asked) + (format ? " ascii" : " binary"));
      Loaded l;
      // Declared outside the branch so the kit's scene lives for the whole iteration.
      test::KitCharacter kit;
      if (c.file.empty()) {
        kit = buildKitCharacter();
        // The Loaded takes the kit's manager, so its destructor destroys the kit's manager at the
        // end of the iteration.
        l.manager = kit.manager;
        l.scene = kit.scene;
      } else {
        ASSERT_TRUE(load(l, fixturePath(c.file)));
      }
      std::string path = scratchDir() + "versioned.fbx";
      FbxExporter* exporter = FbxExporter::Create(l.manager, "");
      if (c.asked) {
        // The version is set before Initialize, and a version the exporter does not accept fails
        // the test here.
        ASSERT_TRUE(exporter->SetFileExportVersion(c.asked));
      }
      ASSERT_TRUE(exporter->Initialize(path.c_str(), format, l.manager->GetIOSettings()));
      bool ok = exporter->Export(l.scene);
      // Export succeeds exactly when a written version is expected. On a mismatch, the exporter's
      // error text is shown.
      ASSERT_EQ(ok, c.written != 0) << exporter->GetStatus().GetErrorString();
      if (!ok) {
        EXPECT_EQ(exporter->GetStatus().GetCode(), FbxStatus::eInvalidParameter);
        EXPECT_NE(std::string(exporter->GetStatus().GetErrorString()).find("blend shapes in its geometry"),
                  std::string::npos);
        // A refused write leaves nothing to read, so the checks on the file are skipped.
        continue;
      }
      Document doc = readDoc(path);
      // The version must match in two places: in the document's header and in FBXVersion inside
      // FBXHeaderExtension.
      EXPECT_EQ(doc.version, c.written);
      EXPECT_EQ(doc.find("FBXHeaderExtension")->firstValueOf("FBXVersion")->toInt64(), c.written);
      // For the legacy file, the blend shape must still sit inside the Geometry element as a Shape
      // named Smile, with its vertex offsets.
      if (c.file == legacy) {
        const Element* geometry = doc.find("Objects")->find("Geometry");
        ASSERT_NE(geometry, nullptr);
        const Element* shape = geometry->find("Shape");
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->values[0].text(), "Smile");
        EXPECT_EQ(shape->firstValueOf("Vertices")->toDoubles(), (std::vector<double>{0, 0.5, 0, 0, 0.5, 0}));
      }
    }
  }
}

TEST(FbxScene, NodesWithoutAParentConnectionHangUnderTheRoot) {
  Loaded l;
  ASSERT_TRUE(load(l, fixturePath("synthetic_7400_unconnected_nodes_ascii.fbx")));
  FbxNode* root = l.scene->GetRootNode();
  // The three unparented models hang under the root in the order the file lists them.
  ASSERT_EQ(root->GetChildCount(), 3);
  EXPECT_STREQ(root->GetChild(0)->GetName(), "Hips");
  EXPECT_STREQ(root->GetChild(1)->GetName(), "Producer Perspective");
  EXPECT_STREQ(root->GetChild(2)->GetName(), "Producer Top");
  FbxNode* camera = nodeNamed(l.scene, "Producer Perspective");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetParent(), root);
  // With the root as parent, the camera's global translation comes from its own properties alone.
  FbxVector4 t = camera->EvaluateGlobalTransform().GetT();
  EXPECT_EQ(t[1], 71.0);
  EXPECT_EQ(t[2], 287.0);
  EXPECT_EQ(nodeNamed(l.scene, "Spine")->GetParent(), nodeNamed(l.scene, "Hips"));
  // Written back, the file gains no connection.
  Document doc = writeScene(*l.scene);
  // Attaching unparented nodes to the root adds no connections to the written file. The counts are
  // the fixture's own.
  EXPECT_EQ(doc.find("Connections")->children.size(), 2u);
  EXPECT_EQ(doc.find("Objects")->children.size(), 4u);
}

// --- Building and reading back ------------------------------------------------------------------

TEST(FbxScene, NodesAttributesAndPropertiesSurviveAFile) {
  test::KitCharacter kit = buildKitCharacter();
  std::string path = scratchDir() + "kit_nodes.fbx";
  ASSERT_TRUE(save(kit.manager, kit.scene, path, 0));
  kit.manager->Destroy();
  Loaded l;
  ASSERT_TRUE(load(l, path));
  FbxNode* spine = nodeNamed(l.scene, "Spine");
  ASSERT_NE(spine, nullptr);
  // Children in the order they were added.
  ASSERT_EQ(spine->GetChildCount(), 3);
  EXPECT_STREQ(spine->GetChild(0)->GetName(), "Head");
  EXPECT_STREQ(spine->GetChild(1)->GetName(), "RightUpperArm");
  EXPECT_STREQ(spine->GetChild(2)->GetName(), "LeftUpperArm");
  EXPECT_STREQ(spine->GetParent()->GetName(), "Hips");
  EXPECT_EQ(nodeNamed(l.scene, "Reference")->GetParent(), l.scene->GetRootNode());

  // skeletonType -1 marks a row that is not a skeleton. For such a row, the skeleton type, size
  // and attribute name are not checked.
  struct Expect {
    const char* node;
    FbxNodeAttribute::EType attribute;
    int skeletonType;
    double size;
    FbxDouble3 translation;
    EFbxRotationOrder order;
  };
  const Expect expects[] = {
      {"Hips", FbxNodeAttribute::eSkeleton, FbxSkeleton::eRoot, 100.0, {0, 95, 0}, eEulerXYZ},
      {"Spine", FbxNodeAttribute::eSkeleton, FbxSkeleton::eLimbNode, 100.0, {0, 12, 1}, eEulerXYZ},
      {"Head", FbxNodeAttribute::eSkeleton, FbxSkeleton::eLimbNode, 30.0, {0, 40, -2}, eEulerXYZ},
      {"LeftUpperArm", FbxNodeAttribute::eSkeleton, FbxSkeleton::eLimbNode, 30.0, {18, 30, 0}, eEulerZYX},
      {"Body", FbxNodeAttribute::eMesh, -1, 0, {0, 0, 0}, eEulerXYZ},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.node);
    FbxNode* n = nodeNamed(l.scene, e.node);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->GetNodeAttribute(), nullptr);
    EXPECT_EQ(n->GetNodeAttribute()->GetAttributeType(), e.attribute);
    if (e.skeletonType >= 0) {
      // The cast is sound because the attribute type was checked just above.
      auto* s = static_cast<FbxSkeleton*>(n->GetNodeAttribute());
      EXPECT_EQ(s->GetSkeletonType(), e.skeletonType);
      EXPECT_EQ(s->Size.Get(), e.size);
      // The builder names each skeleton attribute after its node, and the name survives the file.
      EXPECT_STREQ(s->GetName(), e.node);
    }
    EXPECT_EQ(n->LclTranslation.Get(), e.translation);
    // LeftUpperArm carries ZYX while the others keep the default XYZ, so both a set order and the
    // default are checked after the round trip.
    EXPECT_EQ(n->GetRotationOrder(FbxNode::eSourcePivot), e.order);
  }
  // Global settings are written out: Y up, centimetres, the time mode of the keys' rate (they are
  // 0.04 s apart: 25 frames per second) and the span of the keys.
  const FbxGlobalSettings& gs = l.scene->GetGlobalSettings();
  // Axis 1 is Y, and sign 1 is positive Y up.
  EXPECT_EQ(gs.GetUpAxis(), 1);
  EXPECT_EQ(gs.GetUpAxisSign(), 1);
  EXPECT_EQ(gs.GetUnitScaleFactor(), 1.0);
  EXPECT_EQ(gs.GetTimeMode(), FbxTime::ePAL);
  FbxTimeSpan span;
  gs.GetTimelineDefaultTimeSpan(span);
  FbxTime last;
  // The span stops at the last key, not one step beyond it. With N keys 0.04 s apart, it stops at
  // (N−1)·0.04 s.
  last.SetSecondDouble((test::kCharacterKeys - 1) * test::kCharacterKeyStep);
  EXPECT_EQ(span.GetStop(), last);
}

TEST(FbxScene, StacksFoundByIndexAndByNameLayersAndCurves) {
  test::KitCharacter kit = buildKitCharacter();
  // A second stack with one layer and no curves. It must survive the file under its own name and
  // be found by that name.
  FbxAnimStack* second = FbxAnimStack::Create(kit.scene, "KYAnimStack");
  FbxAnimLayer* layer2 = FbxAnimLayer::Create(kit.scene, "KYAnimLayer");
  second->AddMember(layer2);
  std::string path = scratchDir() + "kit_stacks.fbx";
  // Written as ASCII, while most other building tests write binary.
  ASSERT_TRUE(save(kit.manager, kit.scene, path, 1));
  kit.manager->Destroy();
  Loaded l;
  ASSERT_TRUE(load(l, path));
  // The stacks come back in order: the kit's own take first, then the added one.
  ASSERT_EQ(l.scene->GetSrcObjectCount<FbxAnimStack>(), 2);
  EXPECT_STREQ(l.scene->GetSrcObject<FbxAnimStack>(0)->GetName(), "Take 001");
  FbxAnimStack* named = l.scene->FindSrcObject<FbxAnimStack>("KYAnimStack");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(l.scene->FindSrcObject<FbxAnimStack>("NoSuchStack"), nullptr);
  ASSERT_EQ(named->GetMemberCount<FbxAnimLayer>(), 1);
  EXPECT_STREQ(named->GetMember<FbxAnimLayer>(0)->GetName(), "KYAnimLayer");
  FbxAnimLayer* layer = l.scene->GetSrcObject<FbxAnimStack>(0)->GetMember<FbxAnimLayer>(0);
  FbxNode* hips = nodeNamed(l.scene, "Hips");
  // Existing curves are found, missing ones are created only on request, unknown channels are null.
  FbxAnimCurve* y = hips->LclTranslation.GetCurve(layer, "Y");
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(y->KeyGetCount(), test::kCharacterKeys);
  EXPECT_EQ(y->KeyGetValue(2), 99.0f);
  EXPECT_EQ(y->KeyGetInterpolation(2), FbxAnimCurveDef::eInterpolationCubic);
  // A property with no curve in the layer gives null, and no curve is made without the create
  // flag.
  EXPECT_EQ(hips->LclScaling.GetCurve(layer, "X"), nullptr);
  // "W" is not a channel of a translation, so even with create set there is nothing to return.
  EXPECT_EQ(hips->LclTranslation.GetCurve(layer, "W", true), nullptr);
  EXPECT_EQ(nodeNamed(l.scene, "Head")->LclRotation.GetCurve(layer, "X"), nullptr);
  FbxAnimLayer* namedLayer = named->GetMember<FbxAnimLayer>(0);
  // Created on the second stack's layer. Asking again with create must return the same curve and
  // not add a second one.
  FbxAnimCurve* created = nodeNamed(l.scene, "Head")->LclRotation.GetCurve(namedLayer, "X", true);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(nodeNamed(l.scene, "Head")->LclRotation.GetCurve(namedLayer, "X", true), created);
  EXPECT_EQ(created->KeyGetCount(), 0);
}

TEST(FbxScene, CurveKeysStayInTimeOrderWithTheirInterpolation) {
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "s");
  FbxAnimCurve* c = FbxAnimCurve::Create(s, "");
  // Builds an FbxTime from seconds, so the expected times below can be written as plain seconds.
  auto at = [](double sec) {
    FbxTime t;
    t.SetSecondDouble(sec);
    return t;
  };
  c->KeyModifyBegin();
  // Appending in rising time gives the next index each time: 0, 1 and 2.
  EXPECT_EQ(c->KeyAdd(at(1.0)), 0);
  EXPECT_EQ(c->KeyAdd(at(2.0)), 1);
  EXPECT_EQ(c->KeyAdd(at(3.0)), 2);
  // Key 1 (at 2.0 s) is given value 20 and constant interpolation. The later checks follow this
  // key as its index moves.
  c->KeySetValue(1, 20.0f);
  c->KeySetInterpolation(1, FbxAnimCurveDef::eInterpolationConstant);
  // Adding at 2.0 s again returns the existing key 1 and keeps its value and interpolation.
  EXPECT_EQ(c->KeyAdd(at(2.0)), 1) << "a key at an existing time is that key";
  // A key at 0.5 s goes first and shifts the others up by one, so the 2.0 s key becomes index 2.
  // The 2.5 s key then lands between it and 3.0 s, at index 3.
  EXPECT_EQ(c->KeyAdd(at(0.5)), 0) << "an earlier key goes first";
  EXPECT_EQ(c->KeyAdd(at(2.5)), 3);
  c->KeySetInterpolation(3, FbxAnimCurveDef::eInterpolationLinear);
  c->KeyModifyEnd();
  const double times[] = {0.5, 1.0, 2.0, 2.5, 3.0};
  // Keys whose interpolation was never set read back as cubic, both here and after the file.
  const FbxAnimCurveDef::EInterpolationType interp[] = {
      FbxAnimCurveDef::eInterpolationCubic, FbxAnimCurveDef::eInterpolationCubic,
      FbxAnimCurveDef::eInterpolationConstant, FbxAnimCurveDef::eInterpolationLinear,
      FbxAnimCurveDef::eInterpolationCubic};
  ASSERT_EQ(c->KeyGetCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(c->KeyGetTime(i), at(times[i])) << i;
    EXPECT_EQ(c->KeyGetInterpolation(i), interp[i]) << i;
  }
  // The value 20 moved with its key from index 1 to index 2.
  EXPECT_EQ(c->KeyGetValue(2), 20.0f);
  // Tick arithmetic: one second is 46,186,158,000 ticks.
  EXPECT_EQ(at(1.0).Get(), 46186158000LL);
  EXPECT_EQ(at(1.0 / 30).Get(), 1539538600LL);

  // The same keys after a trip through a file.
  FbxAnimStack* stack = FbxAnimStack::Create(s, "Take");
  FbxAnimLayer* layer = FbxAnimLayer::Create(s, "Layer");
  stack->AddMember(layer);
  FbxNode* node = FbxNode::Create(s, "N");
  s->GetRootNode()->AddChild(node);
  // The free-standing curve is connected to channel 0 of the node's rotation curve node. Only then
  // is it part of the scene that gets written, and it comes back as the X curve.
  FbxAnimCurveNode* cn = node->LclRotation.GetCurveNode(layer, true);
  cn->ConnectToChannel(c, 0);
  std::string path = scratchDir() + "curve.fbx";
  ASSERT_TRUE(save(m, s, path, 0));
  m->Destroy();
  Loaded l;
  ASSERT_TRUE(load(l, path));
  FbxAnimLayer* back = l.scene->GetSrcObject<FbxAnimStack>(0)->GetMember<FbxAnimLayer>(0);
  FbxAnimCurve* rc = nodeNamed(l.scene, "N")->LclRotation.GetCurve(back, "X");
  ASSERT_NE(rc, nullptr);
  ASSERT_EQ(rc->KeyGetCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rc->KeyGetTime(i), at(times[i])) << i;
    EXPECT_EQ(rc->KeyGetInterpolation(i), interp[i]) << i;
  }
  // Clearing removes every key but leaves the curve itself.
  rc->KeyClear();
  EXPECT_EQ(rc->KeyGetCount(), 0);
}

TEST(FbxScene, ManyAppendedKeysShareOneAttributeRun) {
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "s");
  FbxAnimCurve* c = FbxAnimCurve::Create(s, "");
  FbxTime t;
  // Each key has its own modify bracket, the same value-independent interpolation, and a rising
  // time.
  for (int k = 0; k < 100000; ++k) {
    c->KeyModifyBegin();
    t.SetSecondDouble(k / 100.0);
    int i = c->KeyAdd(t);
    c->KeySetValue(i, static_cast<float>(k));
    c->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationCubic);
    c->KeyModifyEnd();
  }
  // prepareForWrite fills the element arrays that a write would emit, and extraElements exposes
  // them for inspection.
  c->prepareForWrite();
  for (const Element& e : c->extraElements()) {
    if (e.name == "KeyAttrRefCount") {
      // One reference count of 100000 means all the keys fall in a single attribute run and are
      // not split per key.
      EXPECT_EQ(e.values[0].toInt32s(), (std::vector<int32_t>{100000}));
    }
    if (e.name == "KeyTime") {
      EXPECT_EQ(e.values[0].arraySize(), 100000u);
    }
  }
  m->Destroy();
}

TEST(FbxScene, KeysAppendedTogetherAreTheKeysAddedOneByOne) {
  using Interp = FbxAnimCurveDef::EInterpolationType;
  constexpr Interp kCubic = FbxAnimCurveDef::eInterpolationCubic;
  constexpr Interp kConstant = FbxAnimCurveDef::eInterpolationConstant;
  constexpr Interp kLinear = FbxAnimCurveDef::eInterpolationLinear;
  // Keys already on the curve (tick, value, interpolation), then the keys appended at once.
  struct Key {
    int64_t ticks;
    float value;
  };
  const struct {
    const char* what;
    std::vector<std::pair<Key, Interp>> before;
    std::vector<Key> appended;
    Interp interpolation;
  } cases[] = {
      {"an empty curve, times rising", {}, {{0, 1.0f}, {10, 2.0f}, {20, -3.0f}}, kCubic},
      {"an empty curve, constant keys", {}, {{-5, 1.0f}, {10, 2.0f}}, kConstant},
      {"after keys of other interpolations", {{{0, 7.0f}, kConstant}, {{4, 8.0f}, kLinear}}, {{5, 1.0f}, {9, 2.0f}}, kCubic},
      {"after cubic keys, linear ones", {{{0, 7.0f}, kCubic}}, {{1, 1.0f}, {2, 2.0f}, {3, 3.0f}}, kLinear},
      {"times before, between and on existing keys", {{{10, 1.0f}, kCubic}, {{20, 2.0f}, kConstant}},
       {{15, 3.0f}, {20, 4.0f}, {5, 5.0f}, {30, 6.0f}}, kLinear},
      {"times falling and repeated within the call", {}, {{30, 1.0f}, {20, 2.0f}, {20, 3.0f}, {40, 4.0f}, {35, 5.0f}}, kCubic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FbxManager* m = FbxManager::Create();
    FbxScene* s = FbxScene::Create(m, "s");
    FbxAnimCurve* oneByOne = FbxAnimCurve::Create(s, "");
    FbxAnimCurve* together = FbxAnimCurve::Create(s, "");
    for (FbxAnimCurve* curve : {oneByOne, together}) {
      // Both curves get the same default and the same earlier keys. Any difference in the compared
      // elements can then only come from how the appended keys were added.
      curve->SetDefaultValue(0.25);
      for (const auto& [key, interpolation] : c.before) {
        const int i = curve->KeyAdd(FbxTime(key.ticks));
        curve->KeySetValue(i, key.value);
        curve->KeySetInterpolation(i, interpolation);
      }
    }
    // One by one, a repeated time reuses the existing key and takes the later value. In the last
    // case, the key at tick 20 ends with 3.0, and KeyAppend must give the same.
    for (const Key& key : c.appended) {
      const int i = oneByOne->KeyAdd(FbxTime(key.ticks));
      oneByOne->KeySetValue(i, key.value);
      oneByOne->KeySetInterpolation(i, c.interpolation);
    }
    std::vector<FbxTime> times;
    std::vector<float> values;
    for (const Key& key : c.appended) {
      times.emplace_back(key.ticks);
      values.push_back(key.value);
    }
    // KeyAppend takes parallel arrays of times and values, their count, and one interpolation for
    // all of them.
    together->KeyAppend(times.data(), values.data(), times.size(), c.interpolation);
    // The written key arrays (times, values, attribute runs) are the same.
    oneByOne->prepareForWrite();
    together->prepareForWrite();
    // Both element lists are wrapped in same-named parents, so expectSameTree compares them as two
    // trees.
    Element expected("AnimationCurve"), got("AnimationCurve");
    expected.children = oneByOne->extraElements();
    got.children = together->extraElements();
    expectSameTree(expected, got, "");
    m->Destroy();
  }
}

TEST(FbxScene, KeysReservedForALongTakeKeepWhatTheCurveHeld) {
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "s");
  FbxAnimCurve* c = FbxAnimCurve::Create(s, "");
  FbxTime t;
  // Key k sits at k/60 s with value k·0.5. For example, key 3 is at 0.05 s with value 1.5.
  auto add = [&](int k) {
    t.SetSecondDouble(k / 60.0);
    const int i = c->KeyAdd(t);
    c->KeySetValue(i, static_cast<float>(k) * 0.5f);
  };
  for (int k = 0; k < 3; ++k) add(k);
  // The reservation comes after three keys, so keys 0 to 2 must survive it.
  c->KeyReserve(1000000);  // room for an hour and more at 60 frames per second, made resident
  for (int k = 3; k < 250000; ++k) add(k);
  ASSERT_EQ(c->KeyGetCount(), 250000);
  // The checks cover keys held before the reservation (0 and 2), the first key added after it (3),
  // and the last key (249999).
  for (int k : {0, 2, 3, 249999}) {
    EXPECT_EQ(c->KeyGetValue(k), static_cast<float>(k) * 0.5f);
    // Times are stored in ticks, so seconds come back only to within rounding. Hence the 1e-9 s
    // tolerance.
    EXPECT_NEAR(c->KeyGetTime(k).GetSecondDouble(), k / 60.0, 1e-9);
  }
  // A reservation smaller than the current count leaves the keys as they are.
  c->KeyReserve(10);  // never shrinks
  EXPECT_EQ(c->KeyGetCount(), 250000);
  m->Destroy();
}

TEST(FbxScene, BlendShapeChannelsOfABlenderModelAreFoundAndKeyed) {
  Loaded l;
  ASSERT_TRUE(load(l, fixturePath(kBlender)));
  FbxNode* body = nodeNamed(l.scene, "Body");
  ASSERT_NE(body, nullptr);
  FbxNodeAttribute* attr = body->GetNodeAttribute();
  ASSERT_NE(attr, nullptr);
  ASSERT_EQ(attr->GetAttributeType(), FbxNodeAttribute::eMesh);
  auto* geometry = static_cast<FbxGeometry*>(attr);
  // The mesh carries exactly one blend-shape deformer and also one skin.
  ASSERT_EQ(geometry->GetDeformerCount(FbxDeformer::eBlendShape), 1);
  EXPECT_EQ(geometry->GetDeformerCount(FbxDeformer::eSkin), 1);
  auto* blendShape = static_cast<FbxBlendShape*>(geometry->GetDeformer(0, FbxDeformer::eBlendShape));
  ASSERT_EQ(blendShape->GetBlendShapeChannelCount(), 3);
  const char* names[] = {"JawOpen", "EyeBlinkLeft", "MouthSmileRight"};
  // The file's weights as read, compared to within a few ulps.
  const double weights[] = {33.33333432674408, 66.666668653488159, 100.0};
  for (int j = 0; j < 3; ++j) {
    EXPECT_STREQ(blendShape->GetBlendShapeChannel(j)->GetName(), names[j]);
    EXPECT_DOUBLE_EQ(blendShape->GetBlendShapeChannel(j)->DeformPercent.Get(), weights[j]);
  }
  EXPECT_EQ(geometry->GetControlPointsCount(), 8);
  // Keys on a new stack for each channel, 0 to 100.
  FbxAnimStack* stack = FbxAnimStack::Create(l.scene, "KYAnimStack");
  FbxAnimLayer* layer = FbxAnimLayer::Create(l.scene, "KYAnimLayer");
  stack->AddMember(layer);
  for (int j = 0; j < 3; ++j) {
    // The arguments are blend shape 0, channel j and the new layer. Create is set, because the new
    // layer has no shape curves yet.
    FbxAnimCurve* c = geometry->GetShapeChannel(0, j, layer, true);
    ASSERT_NE(c, nullptr);
    c->KeyClear();
    c->KeyModifyBegin();
    // Five keys, k/30 s apart, with values 0, 25, 50, 75 and 100.
    for (int k = 0; k <= 4; ++k) {
      FbxTime t;
      t.SetSecondDouble(k / 30.0);
      int i = c->KeyAdd(t);
      c->KeySetValue(i, static_cast<float>(25 * k));
      c->KeySetInterpolation(i, 8);
    }
    c->KeyModifyEnd();
  }
  // With three channels, channel index 3 does not exist. With one blend shape, blend-shape index 1
  // does not exist. Even with create, both give null.
  EXPECT_EQ(geometry->GetShapeChannel(0, 3, layer, true), nullptr);
  EXPECT_EQ(geometry->GetShapeChannel(1, 0, layer, true), nullptr);
  std::string path = scratchDir() + "blender_with_face_keys.fbx";
  ASSERT_TRUE(save(l.manager, l.scene, path, 0));
  Loaded back;
  ASSERT_TRUE(load(back, path));
  auto* g = static_cast<FbxGeometry*>(nodeNamed(back.scene, "Body")->GetNodeAttribute());
  // GetMember with no index takes the stack's first layer.
  FbxAnimLayer* backLayer = back.scene->FindSrcObject<FbxAnimStack>("KYAnimStack")->GetMember<FbxAnimLayer>();
  for (int j = 0; j < 3; ++j) {
    FbxAnimCurve* c = g->GetShapeChannel(0, j, backLayer);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->KeyGetCount(), 5);
    // The last key holds 25·4 = 100 after the file.
    EXPECT_EQ(c->KeyGetValue(4), 100.0f);
  }
  // The model's own stack and its keys are untouched.
  EXPECT_STREQ(back.scene->GetSrcObject<FbxAnimStack>(0)->GetName(), "Scene");
  FbxScene* scene = back.scene;
  FbxSceneCheckUtility check(scene);
  EXPECT_TRUE(check.Validate(FbxSceneCheckUtility::eCkeckData));
}

TEST(FbxScene, BindPoseEntriesAndFlags) {
  test::KitCharacter kit = buildKitCharacter();
  FbxPose* pose = FbxPose::Create(kit.scene, "A Bind Tpose");
  pose->SetIsBindPose(true);
  // A matrix with zero translation and rotation and unit scale, which is the identity.
  FbxMatrix identity(FbxVector4(0, 0, 0), FbxVector4(0, 0, 0), FbxVector4(1, 1, 1));
  FbxNode* hips = nodeNamed(kit.scene, "Hips");
  FbxNode* head = nodeNamed(kit.scene, "Head");
  // Add returns the entry's index. The third argument marks the matrix as local: Hips is global
  // and Head is local. A null node is refused with -1.
  EXPECT_EQ(pose->Add(hips, identity, false, true), 0);
  EXPECT_EQ(pose->Add(head, identity, true, true), 1);
  EXPECT_EQ(pose->Add(nullptr, identity), -1);
  EXPECT_TRUE(kit.scene->AddPose(pose));
  EXPECT_FALSE(pose->IsLocalMatrix(0));
  EXPECT_TRUE(pose->IsLocalMatrix(1));
  EXPECT_TRUE(pose->GetMatrix(1) == identity);
  // The kit's own pose plus the new one.
  EXPECT_EQ(kit.scene->GetPoseCount(), 2);
  std::string path = scratchDir() + "kit_pose.fbx";
  ASSERT_TRUE(save(kit.manager, kit.scene, path, 0));
  kit.manager->Destroy();
  Loaded l;
  ASSERT_TRUE(load(l, path));
  ASSERT_EQ(l.scene->GetPoseCount(), 2);
  // After the file, the poses keep their order, so the added pose is still at index 1.
  FbxPose* back = l.scene->GetPose(1);
  EXPECT_STREQ(back->GetName(), "A Bind Tpose");
  EXPECT_TRUE(back->IsBindPose());
  ASSERT_EQ(back->GetCount(), 2);
  EXPECT_STREQ(back->GetNode(0)->GetName(), "Hips");
  EXPECT_STREQ(back->GetNode(1)->GetName(), "Head");
  EXPECT_TRUE(back->GetMatrix(0) == identity);
  // The character's own pose holds each joint's global rest matrix.
  FbxPose* rest = l.scene->GetPose(0);
  FbxNode* spine = nodeNamed(l.scene, "Spine");
  // Find returns a negative index when the node has no entry in the pose.
  int i = rest->Find(spine);
  ASSERT_GE(i, 0);
  FbxAMatrix g = spine->EvaluateGlobalTransform();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(rest->GetMatrix(i).Get(r, c), g.Get(r, c), 1e-12);
}

// --- Transforms -------------------------------------------------------------------------------

FbxQuaternion axisQuat(int axis, double degrees) {
  // Unit quaternion for a rotation about one axis, laid out as x, y, z, w with w at index 3. The
  // half angle in radians is degrees·π/360. For example, 90° about Z gives h = π/4 and q = (0, 0,
  // 0.7071, 0.7071).
  double h = degrees * 3.141592653589793 / 360.0;
  FbxQuaternion q(0, 0, 0, std::cos(h));
  q[axis] = std::sin(h);
  return q;
}

double quatDistance(const FbxQuaternion& a, const FbxQuaternion& b) {
  // q and −q give the same rotation, so the distance uses |dot|. It is 0 for the same rotation and
  // grows as they part.
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  return 1.0 - std::fabs(dot);
}

TEST(FbxScene, RotationOrdersComposeAxisRotationsInTheirOrder) {
  FbxManager* m = FbxManager::Create();
  FbxNode* n = FbxNode::Create(m, "n");
  const double a[3] = {31, -47, 112};
  // The first axis of the order is applied first: q = q_last * q_middle * q_first.
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
  for (int o = 0; o < 6; ++o) {
    n->SetRotationOrder(FbxNode::eSourcePivot, static_cast<EFbxRotationOrder>(o));
    n->LclRotation.Set(FbxDouble3(a[0], a[1], a[2]));
    const int* ax = orders[o];
    // For XYZ (row 0), this gives qZ·qY·qX, so X acts on a vector first.
    FbxQuaternion expected = axisQuat(ax[2], a[ax[2]]) * axisQuat(ax[1], a[ax[1]]) * axisQuat(ax[0], a[ax[0]]);
    EXPECT_LT(quatDistance(n->EvaluateLocalTransform().GetQ(), expected), 1e-12) << "order " << o;
  }
  m->Destroy();
}

TEST(FbxScene, TransformChainPivotsOffsetsPreAndPostRotation) {
  FbxManager* m = FbxManager::Create();
  FbxNode* n = FbxNode::Create(m, "n");
  n->LclTranslation.Set(FbxDouble3(1, 2, 3));
  n->RotationOffset.Set(FbxDouble3(0.5, 0, 0));
  n->RotationPivot.Set(FbxDouble3(4, 5, 6));
  n->PreRotation.Set(FbxDouble3(10, 20, 30));
  n->LclRotation.Set(FbxDouble3(-15, 25, 40));
  n->PostRotation.Set(FbxDouble3(5, -5, 15));
  n->ScalingOffset.Set(FbxDouble3(0, 0.25, 0));
  n->ScalingPivot.Set(FbxDouble3(-1, 0, 2));
  n->LclScaling.Set(FbxDouble3(2, 3, 0.5));
  FbxAMatrix local = n->EvaluateLocalTransform();
  // A point through the chain step by step, rightmost first.
  auto rotate = [](const FbxDouble3& deg, const FbxVector4& p, bool inverse) {
    // The expected steps use XYZ Euler matrices, because the node keeps the default order.
    FbxAMatrix r = rotationMatrix(deg, eEulerXYZ);
    return (inverse ? r.Inverse() : r).MultT(p);
  };
  // The point goes through the chain from the rightmost step: minus the scaling pivot, scale, plus
  // the scaling pivot and offset, minus the rotation pivot, inverse post-rotation, rotation,
  // pre-rotation, then plus the rotation pivot, offset and translation.
  FbxVector4 p(0.3, -0.7, 1.1);
  FbxVector4 q = p;
  for (int i = 0; i < 3; ++i) q[i] -= n->ScalingPivot.Get()[i];
  for (int i = 0; i < 3; ++i) q[i] *= n->LclScaling.Get()[i];
  for (int i = 0; i < 3; ++i) q[i] += n->ScalingPivot.Get()[i] + n->ScalingOffset.Get()[i] - n->RotationPivot.Get()[i];
  // The post-rotation enters inverted, while the rotation and pre-rotation enter as they are.
  q = rotate(n->PostRotation.Get(), q, true);
  q = rotate(n->LclRotation.Get(), q, false);
  q = rotate(n->PreRotation.Get(), q, false);
  for (int i = 0; i < 3; ++i)
    q[i] += n->RotationPivot.Get()[i] + n->RotationOffset.Get()[i] + n->LclTranslation.Get()[i];
  FbxVector4 got = local.MultT(p);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], q[i], 1e-12) << i;

  // The rotation part beyond the Lcl Rotation value (used by model lookup) is the pre-rotation
  // when there is no post-rotation.
  n->PostRotation.Set(FbxDouble3(0, 0, 0));
  FbxAMatrix lcl;
  lcl.SetR(FbxVector4(-15, 25, 40));
  FbxQuaternion offset = n->EvaluateLocalTransform().GetQ() * lcl.GetQ().Inverse();
  FbxAMatrix pre;
  pre.SetR(FbxVector4(10, 20, 30));
  EXPECT_LT(quatDistance(offset, pre.GetQ()), 1e-12);
  m->Destroy();
}

FbxVector4 rotateByQuat(const FbxQuaternion& q, const FbxVector4& v) {
  // Rotates v as q·v·q*, with v as a pure quaternion (w = 0). This holds for the unit quaternions
  // used here.
  FbxQuaternion r = q * FbxQuaternion(v[0], v[1], v[2], 0) * q.Conjugate();
  return FbxVector4(r[0], r[1], r[2]);
}

TEST(FbxScene, RotationActiveDecidesWhetherOrderAndPreRotationCount) {
  // Each node has rotation order ZYX, a pre-rotation of -30 degrees about Z and a rotation of
  // (20, 40, 60); its child sits 10 units along its Y axis. RotationActive 1 applies order and
  // pre-rotation; 0 and a missing value (no template) leave an XYZ rotation; a template whose
  // default is 1 makes a missing value active.
  const FbxQuaternion zyx = axisQuat(0, 20) * axisQuat(1, 40) * axisQuat(2, 60);
  // The pre-rotation multiplies on the left, after the local rotation.
  const FbxQuaternion active = axisQuat(2, -30) * zyx;
  // An inactive rotation is taken as XYZ: X first, so Z·Y·X.
  const FbxQuaternion inactive = axisQuat(2, 60) * axisQuat(1, 40) * axisQuat(0, 20);
  struct Case {
    const char* file;
    const char* node;
    double x;  // the node's translation along X
    bool active;
  };
  // Each fixture holds nodes named Active, Inactive and Missing, each with a child named after it
  // plus "Tip".
  const std::string plain = "synthetic_7400_rotation_active_ascii.fbx";
  const std::string templated = "synthetic_7400_rotation_active_template_ascii.fbx";
  // The only difference between the two fixtures is the Missing node. Without a template it reads
  // as inactive. With the template's default of 1, it reads as active.
  const Case cases[] = {
      {plain.c_str(), "Active", 0, true},       {plain.c_str(), "Inactive", 20, false},
      {plain.c_str(), "Missing", 40, false},    {templated.c_str(), "Active", 0, true},
      {templated.c_str(), "Inactive", 20, false}, {templated.c_str(), "Missing", 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.node);
    Loaded l;
    ASSERT_TRUE(load(l, fixturePath(c.file)));
    FbxNode* node = nodeNamed(l.scene, c.node);
    FbxNode* tip = nodeNamed(l.scene, (std::string(c.node) + "Tip").c_str());
    ASSERT_NE(node, nullptr);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(node->RotationActive.Get(), c.active);
    // RotationOrder stays 5 (ZYX) as a property even when RotationActive makes the evaluated order
    // XYZ.
    EXPECT_EQ(node->RotationOrder.Get(), 5) << "the property itself is kept";
    EXPECT_EQ(node->GetRotationOrder(FbxNode::eSourcePivot), c.active ? eEulerZYX : eEulerXYZ);
    FbxQuaternion q = c.active ? active : inactive;
    EXPECT_LT(quatDistance(node->EvaluateGlobalTransform().GetQ(), q), 1e-12);
    // The tip's global position is the node's rotation applied to (0, 10, 0), then moved by the
    // node's X translation.
    FbxVector4 expected = rotateByQuat(q, FbxVector4(0, 10, 0));
    expected[0] += c.x;
    FbxVector4 got = tip->EvaluateGlobalTransform().GetT();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
  }
}

TEST(FbxScene, KitWritesRotationActiveWithOrderPreAndPostRotation) {
  // What the kit sets is written with RotationActive 1, so that readers apply it; a node read
  // from a file keeps the RotationActive it had (or the lack of one).
  Loaded l;
  ASSERT_TRUE(load(l, fixturePath("synthetic_7400_rotation_active_ascii.fbx")));
  struct Case {
    const char* node;
    std::function<void(FbxNode*)> set;
    int written;  // RotationActive in the written file, -1: not written
    EFbxRotationOrder order;
  };
  // Each row sets one thing on the node, then gives the RotationActive expected in the written
  // file and the order read back. Setting the order, a pre-rotation, a post-rotation or the order
  // property by name makes the node active. A plain rotation writes none. The file's 0, or the
  // lack of a value, is kept as it was read.
  const Case cases[] = {
      {"Order", [](FbxNode* n) { n->SetRotationOrder(FbxNode::eSourcePivot, eEulerYXZ); }, 1, eEulerYXZ},
      {"Pre", [](FbxNode* n) { n->PreRotation.Set(FbxDouble3(0, 90, 0)); }, 1, eEulerXYZ},
      {"Post", [](FbxNode* n) { n->PostRotation.Set(FbxDouble3(0, 0, 10)); }, 1, eEulerXYZ},
      {"ByName", [](FbxNode* n) { n->FindProperty("RotationOrder").SetInt(4); }, 1, eEulerZXY},
      {"Plain", [](FbxNode* n) { n->LclRotation.Set(FbxDouble3(1, 2, 3)); }, -1, eEulerXYZ},
      {"Inactive", [](FbxNode*) {}, 0, eEulerXYZ},
      {"Missing", [](FbxNode*) {}, -1, eEulerXYZ},
  };
  for (const Case& c : cases) {
    FbxNode* n = nodeNamed(l.scene, c.node);
    // The nodes the fixture does not have are made under the root, so every row has a node to
    // change.
    if (!n) {
      n = FbxNode::Create(l.scene, c.node);
      l.scene->GetRootNode()->AddChild(n);
    }
    c.set(n);
  }
  for (int format : {0, 1}) {
    std::string path = scratchDir() + "rotation_active" + std::to_string(format) + ".fbx";
    ASSERT_TRUE(save(l.manager, l.scene, path, format));
    Document doc = readDoc(path);
    Loaded back;
    ASSERT_TRUE(load(back, path));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.node) + (format ? " ascii" : " binary"));
      int written = -1;
      for (const Element& o : doc.find("Objects")->children) {
        // A model's second value is its name followed by '\0' and its class, as the
        // hostile-document test builds it. Requiring the '\0' keeps a name that only begins with
        // the row's name from matching.
        if (o.name != "Model" || o.values.size() < 2 || !o.values[1].text().starts_with(std::string(c.node) + '\0'))
          continue;
        for (const Element& p : o.find("Properties70")->children)
          if (p.values.size() > 4 && p.values[0].text() == "RotationActive") written = static_cast<int>(p.values[4].toInt64());
      }
      EXPECT_EQ(written, c.written);
      EXPECT_EQ(nodeNamed(back.scene, c.node)->GetRotationOrder(FbxNode::eSourcePivot), c.order);
    }
  }
}

TEST(FbxScene, GlobalTransformsFollowTheInheritanceType) {
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "s");
  FbxNode* parent = FbxNode::Create(s, "parent");
  FbxNode* child = FbxNode::Create(s, "child");
  s->GetRootNode()->AddChild(parent);
  parent->AddChild(child);
  parent->LclTranslation.Set(FbxDouble3(10, 0, 0));
  parent->LclRotation.Set(FbxDouble3(0, 0, 90));
  parent->LclScaling.Set(FbxDouble3(2, 1, 1));
  child->LclTranslation.Set(FbxDouble3(1, 0, 0));
  child->LclRotation.Set(FbxDouble3(0, 0, 45));
  child->LclScaling.Set(FbxDouble3(1, 3, 1));
  // The child's origin: parent scale, then rotation, then translation, whatever the type.
  for (int type = 0; type < 3; ++type) {
    child->SetTransformationInheritType(static_cast<FbxNode::EInheritType>(type));
    FbxAMatrix g = child->EvaluateGlobalTransform();
    EXPECT_NEAR(g.GetT()[0], 10, 1e-12);
    EXPECT_NEAR(g.GetT()[1], 2, 1e-12);
    // The 90° and 45° turns about Z add to 135°.
    FbxQuaternion expected = axisQuat(2, 135);
    // Under RSrs, the parent's uneven scale around the child's rotation can shear the matrix, so
    // no single rotation is checked there.
    if (type != FbxNode::eInheritRSrs) {
      EXPECT_LT(quatDistance(g.GetQ(), expected), 1e-12) << type;
    }
  }
  // RSrs is the plain matrix product; Rrs drops the parent's scaling; RrSs scales along the
  // child's own axes.
  child->SetTransformationInheritType(FbxNode::eInheritRSrs);
  // RSrs must equal the plain product of the parent's global matrix and the child's local matrix.
  FbxAMatrix product = parent->EvaluateGlobalTransform() * child->EvaluateLocalTransform();
  FbxAMatrix g = child->EvaluateGlobalTransform();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(g.Get(r, c), product.Get(r, c), 1e-12);
  child->SetTransformationInheritType(FbxNode::eInheritRrs);
  // Rrs ignores the parent's scale, so only the child's (1, 3) remains.
  FbxVector4 scale = child->EvaluateGlobalTransform().GetS();
  EXPECT_NEAR(scale[0], 1, 1e-12);
  EXPECT_NEAR(scale[1], 3, 1e-12);
  child->SetTransformationInheritType(FbxNode::eInheritRrSs);
  // RrSs multiplies the parent's scale (2, 1) into the child's (1, 3), axis by axis, giving (2,
  // 3).
  scale = child->EvaluateGlobalTransform().GetS();
  EXPECT_NEAR(scale[0], 2, 1e-12);
  EXPECT_NEAR(scale[1], 3, 1e-12);
  m->Destroy();
}

// --- Import status, password and scene check --------------------------------------------------

std::string writeTemp(const std::string& name, const std::string& bytes) {
  std::string path = scratchDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(FbxScene, ImporterReportsWhyAFileCannotBeRead) {
  Document protectedDoc = readDoc(fixturePath(kBlender));
  // The header's EncryptionType is set to 1, which marks the file as protected.
  for (Element& c : protectedDoc.find("FBXHeaderExtension")->children)
    if (c.name == "EncryptionType") c.values = {Value::int32(1)};
  std::string valid;
  {
    std::ifstream f(fixturePath(kBlender), std::ios::binary);
    valid.assign(std::istreambuf_iterator<char>(f), {});
  }
  // The four bytes at offset 23 of a binary FBX file hold its version, right after the fixed
  // header text. They are overwritten with 6100.
  std::string oldVersion = valid;
  uint32_t v6100 = 6100;
  std::memcpy(&oldVersion[23], &v6100, 4);
  struct Case {
    const char* name;
    std::string path;
    bool opens;
    FbxStatus::EStatusCode code;
  };
  // Missing files, folders and non-FBX text fail in Initialize. Truncated, too old and protected
  // files open but fail in Import, each with its own code.
  const Case cases[] = {
      {"missing file", scratchDir() + "does_not_exist.fbx", false, FbxStatus::eFailure},
      {"a folder", scratchDir(), false, FbxStatus::eFailure},
      {"not an FBX file", writeTemp("notes.fbx", "just some text\n"), false, FbxStatus::eInvalidFile},
      {"truncated binary", writeTemp("cut.fbx", valid.substr(0, 5000)), true, FbxStatus::eInvalidFile},
      {"version 6100", writeTemp("old.fbx", oldVersion), true, FbxStatus::eInvalidFileVersion},
      {"password-protected", writeTemp("protected.fbx", writeDocument(protectedDoc)), true, FbxStatus::ePasswordError},
      {"ASCII version 6100", fixturePath("synthetic_6100_old_version_ascii.fbx"), true, FbxStatus::eInvalidFileVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FbxManager* m = FbxManager::Create();
    m->SetIOSettings(FbxIOSettings::Create(m, IOSROOT));
    FbxScene* s = FbxScene::Create(m, "My Scene");
    FbxImporter* importer = FbxImporter::Create(m, "");
    bool opened = importer->Initialize(c.path.c_str(), -1, m->GetIOSettings());
    EXPECT_EQ(opened, c.opens) << importer->GetStatus().GetErrorString();
    if (opened) {
      // Every file that opens is recognised as FBX before its import fails.
      EXPECT_TRUE(importer->IsFBX());
      EXPECT_FALSE(importer->Import(s));
    }
    EXPECT_EQ(importer->GetStatus().GetCode(), c.code) << importer->GetStatus().GetErrorString();
    // Every failure carries a non-empty explanation, not just a code.
    EXPECT_STRNE(importer->GetStatus().GetErrorString(), "");
    m->Destroy();  // frees the importer too
  }
  // The password test below compares the code to the bare number 5, which is why its value is
  // pinned here.
  EXPECT_EQ(FbxStatus::ePasswordError, 5);
}

// A back end standing in for a reader of protected files: the scene comes only with the password.
class PasswordBackend : public FbxImportBackend {
 public:
  // The counter stays owned by the test. The back end only increments it.
  explicit PasswordBackend(int* imports) : imports_(imports) {}
  // Opening only remembers the path and always succeeds. The password decides in Import, so a
  // retry on the same importer reaches it again.
  bool Open(const std::string& path, FbxStatus& status) override {
    path_ = path;
    return true;
  }
  bool Import(FbxScene& scene, const FbxIOSettings* settings, FbxStatus& status) override {
    ++*imports_;
    // Null settings count as no password. Both the enable flag and the exact password are
    // required.
    bool enabled = settings && settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Password_Enable", false);
    std::string password =
        settings ? settings->GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "").Buffer() : "";
    if (!enabled || password != "open sesame") {
      status.SetCode(FbxStatus::ePasswordError, "password needed");
      return false;
    }
    // With the right password, a default back end is made for this call, owned by the unique_ptr.
    // It opens the remembered path and imports into the scene.
    FbxImportBackend* real = FbxMakeDefaultImportBackend().release();
    std::unique_ptr<FbxImportBackend> own(real);
    return own->Open(path_, status) && own->Import(scene, settings, status);
  }

 private:
  int* imports_;
  std::string path_;
};

TEST(FbxScene, PasswordRetryThroughAReplaceableImporter) {
  int imports = 0;
  // Every importer made from here on uses the password back end, until the factory is reset below.
  FbxSetImportBackendFactory([&] { return std::make_unique<PasswordBackend>(&imports); });
  for (const char* typed : {"wrong", "open sesame"}) {
    SCOPED_TRACE(typed);
    imports = 0;
    FbxManager* m = FbxManager::Create();
    m->SetIOSettings(FbxIOSettings::Create(m, IOSROOT));
    FbxScene* s = FbxScene::Create(m, "My Scene");
    FbxImporter* importer = FbxImporter::Create(m, "");
    ASSERT_TRUE(importer->Initialize(fixturePath(kBlender).c_str(), -1, m->GetIOSettings()));
    bool ok = importer->Import(s);
    ASSERT_FALSE(ok);
    // The first import, without a password, fails with the password error (5).
    ASSERT_EQ(importer->GetStatus().GetCode(), 5);
    m->GetIOSettings()->SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", typed);
    m->GetIOSettings()->SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Password_Enable", true);
    // The same importer is tried again after the settings change. That makes two imports for the
    // wrong and the right password alike, and only the right one fills the scene.
    ok = importer->Import(s);
    EXPECT_EQ(imports, 2);
    EXPECT_EQ(ok, std::string(typed) == "open sesame");
    if (ok) {
      EXPECT_NE(nodeNamed(s, "Hips"), nullptr);
    }
    m->Destroy();
  }
  // An empty factory brings back the default reader. The load below proves it.
  FbxSetImportBackendFactory({});
  Loaded l;
  EXPECT_TRUE(load(l, fixturePath(kBlender))) << "the kit's own reader is back";
}

TEST(FbxScene, SceneCheckFindsBrokenData) {
  {
    Loaded l;
    ASSERT_TRUE(load(l, fixturePath(kBlender)));
    std::vector<FbxString> details;
    // The unbroken Blender scene passes the data check and reports no details.
    EXPECT_TRUE(FbxSceneCheckUtility(l.scene, nullptr, &details).Validate(FbxSceneCheckUtility::eCkeckData));
    EXPECT_TRUE(details.empty());
  }
  struct Case {
    const char* name;
    std::function<void(FbxScene*)> breakIt;
    int mode;
    const char* detail;
  };
  const Case cases[] = {
      {"keys out of time order",
       [](FbxScene* s) {
         auto* c = s->GetSrcObject<FbxAnimCurve>(0);
         // Key 1 is given key 0's time, so the times no longer rise.
         c->KeySet(1, c->KeyGetTime(0), 1.0f);
       },
       FbxSceneCheckUtility::eCheckAnimatioCurveData, "out of order"},
      {"a value that is not a number",
       [](FbxScene* s) { s->GetSrcObject<FbxAnimCurve>(0)->KeySetValue(0, NAN); },
       FbxSceneCheckUtility::eCheckAnimatioCurveData, "not a number"},
      {"a stack without layers", [](FbxScene* s) { FbxAnimStack::Create(s, "Empty"); },
       FbxSceneCheckUtility::eCheckAnimationEmptyLayers, "no animation layer"},
      {"a polygon using a missing control point",
       [](FbxScene* s) {
         // The mesh's control points do not reach index 99, so the polygon refers to a point that
         // does not exist.
         FbxMesh* mesh = s->GetSrcObject<FbxMesh>(0);
         mesh->BeginPolygon();
         mesh->AddPolygon(0);
         mesh->AddPolygon(1);
         mesh->AddPolygon(99);
         mesh->EndPolygon();
       },
       FbxSceneCheckUtility::eCheckGeometryData, "control point 99"},
      {"a transform that is not a number",
       [](FbxScene* s) { s->GetSrcObject<FbxNode>(1)->LclTranslation.Set(FbxDouble3(0, INFINITY, 0)); },
       FbxSceneCheckUtility::eCheckOtherData, "not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l;
    ASSERT_TRUE(load(l, fixturePath(kBlender)));
    c.breakIt(l.scene);
    std::vector<FbxString> details;
    FbxStatus status;
    // Each break is checked under its own mode, with a status and a list of details to fill.
    EXPECT_FALSE(FbxSceneCheckUtility(l.scene, &status, &details).Validate(c.mode));
    EXPECT_EQ(status.GetCode(), FbxStatus::eSceneCheckFail);
    ASSERT_FALSE(details.empty());
    // The first detail must name the fault in words.
    EXPECT_NE(details[0].find(c.detail), std::string::npos) << details[0];
    // Mode 30 covers every data check.
    EXPECT_FALSE(FbxSceneCheckUtility(l.scene).Validate(FbxSceneCheckUtility::eCkeckData));
  }
}

// --- Writers ----------------------------------------------------------------------------------

TEST(FbxScene, WriterRegistryAndExporterFormats) {
  FbxManager* m = FbxManager::Create();
  FbxIOPluginRegistry* reg = m->GetIOPluginRegistry();
  // There are two writers: 0 for binary, the native format for both writing and reading, and 1 for
  // ASCII.
  ASSERT_EQ(reg->GetWriterFormatCount(), 2);
  EXPECT_EQ(reg->GetNativeWriterFormat(), 0);
  EXPECT_EQ(reg->GetNativeReaderFormat(), 0);
  // The export's format rule: the first FBX writer whose description contains "ascii".
  int ascii = -1;
  for (int i = 0; i < reg->GetWriterFormatCount(); ++i)
    if (reg->WriterIsFBX(i) && std::strstr(reg->GetWriterFormatDescription(i), "ascii")) {
      ascii = i;
      break;
    }
  EXPECT_EQ(ascii, 1);
  // An index past the two writers is not FBX, and index -1 has an empty description.
  EXPECT_FALSE(reg->WriterIsFBX(2));
  EXPECT_STREQ(reg->GetWriterFormatDescription(-1), "");
  EXPECT_TRUE(m->LoadPluginsDirectory(FbxGetApplicationDirectory().Buffer()));
  // The application directory ends with a '/', so file names can be appended directly.
  EXPECT_EQ(FbxGetApplicationDirectory().back(), '/');
  m->Destroy();

  test::KitCharacter kit = buildKitCharacter();
  struct Case {
    int format;
    const char* start;
  };
  // Format -1 writes binary, like 0. Format 1 writes ASCII, whose first line names version 7.4.0.
  // Only as many bytes as the expected start are read.
  for (Case c : {Case{-1, "Kaydara FBX Binary"}, Case{0, "Kaydara FBX Binary"}, Case{1, "; FBX 7.4.0 project file"}}) {
    std::string path = scratchDir() + "format" + std::to_string(c.format) + ".fbx";
    ASSERT_TRUE(save(kit.manager, kit.scene, path, c.format));
    std::ifstream f(path, std::ios::binary);
    std::string head(std::strlen(c.start), '\0');
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, c.start);
  }
  FbxExporter* exporter = FbxExporter::Create(kit.manager, "");
  // Format 2 is unknown and refused with an invalid-parameter status, even with no settings given.
  EXPECT_FALSE(exporter->Initialize((scratchDir() + "x.fbx").c_str(), 2, nullptr));
  EXPECT_EQ(exporter->GetStatus().GetCode(), FbxStatus::eInvalidParameter);
  EXPECT_FALSE(exporter->Initialize("/nonexistent/folder/x.fbx", 0, nullptr));
  // A failed Initialize leaves the exporter unable to export.
  EXPECT_FALSE(exporter->Export(kit.scene)) << "an exporter that did not initialise does not write";
  // An export version of 6100 is refused.
  EXPECT_FALSE(exporter->SetFileExportVersion(6100));
  kit.manager->Destroy();
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(FbxScene, AnExporterHandedAnOpenFileWritesThroughItAlone) {
  test::KitCharacter kit = buildKitCharacter();
  const std::string dir = scratchDir();
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    const std::string byName = dir + "by_name" + std::to_string(format) + ".fbx";
    ASSERT_TRUE(save(kit.manager, kit.scene, byName, format));
    // The export by path is the reference the descriptor export must match byte for byte.
    const std::string expected = fileBytes(byName);
    // The open file holds more than the export writes, and its name has gone to a link by the
    // time the exporter gets it: the bytes go to the open file, in place of what it held.
    const std::string opened = dir + "opened.fbx", moved = dir + "moved.fbx", linked = dir + "linked";
    { std::ofstream(linked, std::ios::binary) << "not to be written"; }
    // Removed first so the open below creates a fresh file.
    std::remove(opened.c_str());
    const int fd = ::open(opened.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The file is filled with 4096 more bytes than the export writes. If the export did not
    // truncate, trailing 'e' bytes would remain and the comparison below would fail.
    const std::string earlier(expected.size() + 4096, 'e');
    ASSERT_EQ(::write(fd, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
    // The descriptor still refers to the renamed file. A symlink now sits at the old name, so an
    // exporter that reopened by name would write into "linked" instead.
    ASSERT_EQ(std::rename(opened.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(linked.c_str(), opened.c_str()), 0);
    FbxExporter* exporter = FbxExporter::Create(kit.manager, "");
    // With no settings, the exporter writes through the descriptor it is given.
    EXPECT_TRUE(exporter->Initialize(fd, format, nullptr));
    EXPECT_TRUE(exporter->Export(kit.scene));
    exporter->Destroy();
    // F_GETFD returns -1 on a closed descriptor. The exporter must leave closing to the caller.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the descriptor stays open";
    ::close(fd);
    // The moved file holds exactly the reference bytes, and the link's target is untouched.
    EXPECT_TRUE(fileBytes(moved) == expected);
    EXPECT_EQ(fileBytes(linked), "not to be written");
  }
  // Refused: a descriptor open for reading only, one that is not open, an unknown format.
  FbxExporter* exporter = FbxExporter::Create(kit.manager, "");
  // A descriptor opened for reading only is refused with an invalid-parameter status.
  const int readOnly = ::open((dir + "by_name0.fbx").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  EXPECT_FALSE(exporter->Initialize(readOnly, 0, nullptr));
  EXPECT_EQ(exporter->GetStatus().GetCode(), FbxStatus::eInvalidParameter);
  EXPECT_FALSE(exporter->Export(kit.scene)) << "an exporter that did not initialise does not write";
  ::close(readOnly);
  // A descriptor of -1 is refused. So is a writable descriptor with the unknown format 2.
  EXPECT_FALSE(exporter->Initialize(-1, 0, nullptr));
  const int fd = ::open((dir + "unknown_format.fbx").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_FALSE(exporter->Initialize(fd, 2, nullptr));
  ::close(fd);
  kit.manager->Destroy();
}

// --- Scenes from hostile documents -----------------------------------------------------------

TEST(FbxScene, OddStructuresReadWithoutHarmAndWriteBack) {
  Document doc;
  // A bare header with version 7400 and no other header fields.
  doc.roots.emplace_back("FBXHeaderExtension").add("FBXVersion", {Value::int32(7400)});
  Element objects("Objects");
  auto model = [&](int64_t id, const char* name) {
    // The name value is name, then "\0\1Model". The std::string length of 7 keeps the embedded
    // '\0'. The class value is "Null".
    objects.add("Model", {Value::int64(id), Value::string(std::string(name) + std::string("\0\1Model", 7)),
                          Value::string("Null")});
  };
  model(1, "A");
  model(2, "B");
  // Id 2 is used a second time, and the next model has no id at all.
  model(2, "DuplicateId");
  objects.add("Model", {Value::string("no id")});
  // A bind pose whose only entry points at id 12345, which no object has.
  objects.add("Pose", {Value::int64(9), Value::string("P"), Value::string("BindPose")})
      .add("PoseNode")
      .add("Node", {Value::int64(12345)});
  // A chain deeper than the kit follows.
  for (int64_t i = 100; i < 1200; ++i) model(i, "C");
  Element conn("Connections");
  // Each connection is "OO" with the child id first and the parent id second.
  auto oo = [&](int64_t a, int64_t b) { conn.add("C", {Value::string("OO"), Value::int64(a), Value::int64(b)}); };
  oo(1, 2);
  oo(2, 1);  // a cycle
  oo(1, 777);  // an unknown object
  oo(1, 1);  // itself
  conn.add("C", {Value::string("XX")});
  // Id 0 stands for the scene's root. Model 100 hangs under it, and each of 101 to 1199 hangs
  // under the one before, so the chain is 1100 models deep.
  oo(100, 0);
  for (int64_t i = 101; i < 1200; ++i) oo(i, i - 1);
  doc.roots.push_back(objects);
  doc.roots.push_back(conn);
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "s");
  // Reading succeeds in spite of cycles, unknown ids, self-links, the short "XX" connection and
  // the long chain.
  SceneReadResult r = readScene(doc, *s);
  ASSERT_TRUE(r.ok) << r.error;
  // The cycle is broken and no node is its own ancestor; the chain is cut at the depth limit.
  for (int i = 0; i < s->GetSrcObjectCount(); ++i)
    if (auto* n = dynamic_cast<FbxNode*>(s->GetSrcObject(i))) {
      int depth = 0;
      // Every node has at most 1000 ancestors. A cycle left in place would climb past this bound
      // and fail here instead of looping.
      for (FbxNode* p = n->GetParent(); p; p = p->GetParent()) ASSERT_LT(++depth, 1001);
    }
  EXPECT_TRUE(FbxSceneCheckUtility(s).Validate(FbxSceneCheckUtility::eCheckCycles));
  std::vector<FbxString> details;
  // After reading, the cycle check passes, but the check of other data still reports problems in
  // this scene.
  EXPECT_FALSE(FbxSceneCheckUtility(s, nullptr, &details).Validate(FbxSceneCheckUtility::eCheckOtherData));
  // Written back: every element and connection is still there.
  Document back = writeScene(*s);
  const Element* o = nullptr;
  const Element* c = nullptr;
  for (const Element& e : back.roots) {
    if (e.name == "Objects") o = &e;
    if (e.name == "Connections") c = &e;
  }
  ASSERT_NE(o, nullptr);
  ASSERT_NE(c, nullptr);
  // The written Objects and Connections hold as many entries as were built, so reading dropped
  // none of them.
  EXPECT_EQ(o->children.size(), objects.children.size());
  EXPECT_EQ(c->children.size(), conn.children.size());
  m->Destroy();
}

}  // namespace
}  // namespace kinolyt::fbx

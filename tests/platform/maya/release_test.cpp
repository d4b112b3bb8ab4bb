// What differs between host releases, checked in the build of each release against the values the
// plug-in's builds rely on.
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MFnPlugin.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MItDependencyNodes.h"
#include "platform/maya/MPlug.h"
#include "platform/maya/release_values.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/head_rig.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

// One row per release, holding the values this build must match.
struct Expected {
  int year;
  const char* apiVersion;
  int pluginDependNode;
  int skinClusterFilter;
  int menuItemTexts;
  int resourceFormatVersion;
  bool intermediate;  // the blend shape reaches its skin cluster through one more node
};

constexpr Expected kExpected[] = {
    {2019, "20190300", 455, 681, 4, 1, true},  {2020, "20200400", 456, 682, 4, 2, true},
    {2022, "20220500", 459, 686, 5, 3, false}, {2023, "20230300", 459, 686, 5, 3, false},
    {2024, "20240200", 459, 687, 5, 3, false},
};

// Picks the row for KINOLYT_MAYA_RELEASE at compile time; a release with no row falls back to the
// 2019 row.
constexpr const Expected& expected() {
  for (const Expected& e : kExpected) {
    if (e.year == KINOLYT_MAYA_RELEASE) return e;
  }
  return kExpected[0];
}

// Each concept holds only if addMenuItem accepts that many MString texts before the bool.
template <class Plugin>
concept FourTextMenuItem = requires(Plugin plugin, MString text, MStatus* status) {
  plugin.addMenuItem(text, text, text, text, false, nullptr, status, nullptr);
};
template <class Plugin>
concept FiveTextMenuItem = requires(Plugin plugin, MString text, MStatus* status) {
  plugin.addMenuItem(text, text, text, text, text, false, nullptr, status, nullptr);
};
// Exactly one of the two forms compiles, matching the row's menuItemTexts.
static_assert(FourTextMenuItem<MFnPlugin> == (expected().menuItemTexts == 4));
static_assert(FiveTextMenuItem<MFnPlugin> == (expected().menuItemTexts == 5));

static_assert(MFn::kPluginDependNode == expected().pluginDependNode);
static_assert(MFn::kSkinClusterFilter == expected().skinClusterFilter);
// These type numbers are checked against fixed values, unlike the two taken from the row.
static_assert(MFn::kBlendShape == 336 && MFn::kTransform == 110 && MFn::kJoint == 121);
static_assert(MFn::kAnimCurveTimeToAngular == 8 && MFn::kAnimCurveTimeToDistance == 9 &&
              MFn::kAnimCurveTimeToUnitless == 11);

using Release = HostTest;

TEST_F(Release, TheLibraryServesTheReleaseItWasBuiltFor) {
  const ReleaseValues& host = hostRelease();
  EXPECT_EQ(host.year, KINOLYT_MAYA_RELEASE);
  EXPECT_STREQ(host.apiVersionText, expected().apiVersion);
  // The integer value of the version text, e.g. "20240200" gives 20240200.
  EXPECT_EQ(MGlobal::apiVersion(), std::atoi(expected().apiVersion));
  // Plug-in signatures exist only from 2022 on.
  EXPECT_EQ(host.hasPluginSignature, KINOLYT_MAYA_RELEASE >= 2022);
  EXPECT_EQ(host.resourceFormatVersion, expected().resourceFormatVersion);
}

TEST_F(Release, ObjectsAnswerWithTheReleasesTypeNumbers) {
  Scene& scene = Scene::current();
  MObject character = scene.createNode("HIKCharacterNode", "ZORVEX");
  MObject skin = scene.createNode("skinCluster");
  MObject bs = scene.createNode("blendShape");

  EXPECT_TRUE(character.hasFn(MFn::kPluginDependNode));
  EXPECT_TRUE(character.hasFn(MFn::kDependencyNode));
  // apiType answers this release's own number, e.g. 459 for 2024 against 455 for 2019.
  EXPECT_EQ(character.apiType(), expected().pluginDependNode);
  EXPECT_TRUE(skin.hasFn(MFn::kSkinClusterFilter));
  EXPECT_TRUE(skin.hasFn(MFn::kGeometryFilt));
  EXPECT_FALSE(skin.hasFn(MFn::kBlendShape));
  EXPECT_EQ(skin.apiType(), expected().skinClusterFilter);
  EXPECT_FALSE(bs.hasFn(MFn::kSkinClusterFilter));
  // The other releases' numbers mean nothing here (they are not this release's kinds).
  for (const Expected& other : kExpected) {
    if (other.pluginDependNode != expected().pluginDependNode) {
      EXPECT_FALSE(character.hasFn(static_cast<MFn::Type>(other.pluginDependNode))) << other.year;
    }
  }
  int characters = 0;
  // Of the three nodes, only the character counts as a plug-in node.
  for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next()) {
    EXPECT_EQ(MFnDependencyNode(it.thisNode()).typeName().str(), "HIKCharacterNode");
    ++characters;
  }
  EXPECT_EQ(characters, 1);
}

// The head's blend-shape nodes, found from one of them the way a blend-shape binding walks the
// graph: to the skin clusters its output reaches, to their head joints, to every skin cluster of
// those joints, back to the blend shapes feeding them. `throughIntermediate` passes one extra node
// on the way out and on the way back.
std::vector<MObject> headBlendShapes(const MObject& main, bool throughIntermediate) {
  // Lists the node's plugs that have connections, in either direction.
  auto connected = [](const MObject& node) {
    MPlugArray plugs;
    MFnDependencyNode(node).getConnections(plugs);
    return plugs.items();
  };
  // Keeps each list free of repeats by linear search and preserves the order found.
  auto addOnce = [](std::vector<MObject>& list, const MObject& node) {
    if (std::find(list.begin(), list.end(), node) == list.end()) list.push_back(node);
  };
  std::vector<MObject> skins;
  // Step one: where main's plugs lead, either straight to skin clusters or, across the extra node,
  // one hop further.
  for (const MPlug& plug : connected(main)) {
    MPlugArray destinations;
    plug.destinations(destinations);
    for (const MPlug& destination : destinations.items()) {
      if (!throughIntermediate) {
        if (destination.node().hasFn(MFn::kSkinClusterFilter)) addOnce(skins, destination.node());
        continue;
      }
      for (const MPlug& next : connected(destination.node())) {
        MPlugArray further;
        next.destinations(further);
        for (const MPlug& end : further.items()) {
          if (end.node().hasFn(MFn::kSkinClusterFilter)) addOnce(skins, end.node());
        }
      }
    }
  }
  std::vector<MObject> heads;
  for (const MObject& skin : skins) {
    for (const MPlug& plug : connected(skin)) {
      MObject source = plug.source().node();
      // Head joints are matched by "head" in the lowercased name, so FaceHeadJnt qualifies.
      if (source.hasFn(MFn::kJoint) && MFnDependencyNode(source).name().toLowerCase().str().find("head") !=
                                           std::string::npos) {
        addOnce(heads, source);
      }
    }
  }
  // Step three: every skin cluster fed by any head joint.
  std::vector<MObject> headSkins;
  for (const MObject& head : heads) {
    for (const MPlug& plug : connected(head)) {
      MPlugArray destinations;
      plug.destinations(destinations);
      for (const MPlug& destination : destinations.items()) {
        if (destination.node().hasFn(MFn::kSkinClusterFilter)) addOnce(headSkins, destination.node());
      }
    }
  }
  // Step four: blend shapes feeding those skin clusters, directly or through the extra node.
  std::vector<MObject> shapes;
  for (const MObject& skin : headSkins) {
    for (const MPlug& plug : connected(skin)) {
      MObject source = plug.source().node();
      if (!throughIntermediate) {
        if (source.hasFn(MFn::kBlendShape)) addOnce(shapes, source);
        continue;
      }
      // A null source means the plug has no incoming connection, so there is nothing to follow.
      if (source.isNull()) continue;
      for (const MPlug& next : connected(source)) {
        MObject further = next.source().node();
        if (further.hasFn(MFn::kBlendShape)) addOnce(shapes, further);
      }
    }
  }
  return shapes;
}

TEST_F(Release, TheHeadBuilderUsesTheReleasesDeformerTopology) {
  testing::HeadRigOptions options;
  // The mixed-case name only works because the head match ignores case.
  options.headJointName = "FaceHeadJnt";
  testing::HeadRig head = testing::buildHeadRig(options);
  ASSERT_EQ(head.meshes.size(), 3u);
  const std::vector<MObject> all = {head.meshes[0].blendShape, head.meshes[1].blendShape, head.meshes[2].blendShape};
  for (const testing::FaceMesh& mesh : head.meshes) {
    // The extra node is present on every mesh exactly when the release's row says so.
    EXPECT_EQ(mesh.intermediate.isNull(), !expected().intermediate);
  }
  // Walked as this release's plug-in walks it, every mesh's deformer is found from the eyes' one;
  // walked the other release family's way, none is.
  EXPECT_EQ(headBlendShapes(head.meshes[2].blendShape, expected().intermediate), all);
  EXPECT_TRUE(headBlendShapes(head.meshes[2].blendShape, !expected().intermediate).empty());
}

}  // namespace
}  // namespace kinolyt::maya

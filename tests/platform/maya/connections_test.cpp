// Plugs, attributes and connections.
#include "platform/maya/MFnBlendShapeDeformer.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MFnSkinCluster.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/scene.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using Connections = HostTest;

// Collects full plug names (node.attribute[index]) in the array's order, so the comparisons below
// also check order.
std::vector<std::string> names(const MPlugArray& plugs) {
  std::vector<std::string> result;
  for (const MPlug& plug : plugs.items()) result.push_back(plug.name().str());
  return result;
}

TEST_F(Connections, PlugQueriesSeeBothEnds) {
  Scene& scene = Scene::current();
  MObject joint = scene.createNode("joint", "Head");
  MObject skin = scene.createNode("skinCluster", "faceSkin");
  MObject teethSkin = scene.createNode("skinCluster", "teethSkin");
  // One source plug feeds two skin clusters at different logical indices, so queries can be
  // checked from both ends.
  ASSERT_TRUE(scene.connect("Head.worldMatrix[0]", "faceSkin.matrix[0]"));
  ASSERT_TRUE(scene.connect("Head.worldMatrix[0]", "teethSkin.matrix[2]"));

  MPlug matrix = scene.findPlug("faceSkin.matrix[0]");
  EXPECT_EQ(matrix.name().str(), "faceSkin.matrix[0]");
  // partialName drops the node name; logicalIndex is the bracketed index.
  EXPECT_EQ(matrix.partialName().str(), "matrix[0]");
  EXPECT_TRUE(matrix.isElement());
  EXPECT_EQ(matrix.logicalIndex(), 0u);
  // source() follows the incoming connection back to Head.worldMatrix[0], and node() on that plug
  // yields the joint itself.
  MPlug source = matrix.source();
  EXPECT_EQ(source.name().str(), "Head.worldMatrix[0]");
  EXPECT_EQ(source.node(), joint);
  EXPECT_TRUE(source.node().hasFn(MFn::kJoint));

  MPlugArray plugs;
  // destinations lists outgoing connections in the order they were made and returns true when
  // there is one; matrix feeds nothing, so it returns false and leaves the array empty.
  EXPECT_TRUE(source.destinations(plugs));
  EXPECT_EQ(names(plugs), (std::vector<std::string>{"faceSkin.matrix[0]", "teethSkin.matrix[2]"}));
  EXPECT_FALSE(matrix.destinations(plugs));
  EXPECT_EQ(plugs.length(), 0u);

  // Queries matrix in each direction: as destination it gives its source, as source it gives
  // nothing because matrix feeds no plug, and with both it gives the union.
  struct Case {
    bool asDestination;
    bool asSource;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {true, false, {"Head.worldMatrix[0]"}},
      {false, true, {}},
      {true, true, {"Head.worldMatrix[0]"}},
  };
  for (const Case& c : cases) {
    // connectedTo replaces the array's contents on each call, so each case sees only its own
    // result, including the empty one.
    matrix.connectedTo(plugs, c.asDestination, c.asSource);
    EXPECT_EQ(names(plugs), c.expected) << c.asDestination << c.asSource;
  }
  // Asked as a source only, the shared plug yields both of its destinations.
  source.connectedTo(plugs, false, true);
  EXPECT_EQ(plugs.length(), 2u);
  // An element that nothing feeds, matrix[1], has a null source.
  EXPECT_TRUE(scene.findPlug("faceSkin.matrix[1]").source().isNull());

  MObjectArray influences;
  // faceSkin's matrix is fed only by Head, so it has one influence, and that influence is the
  // joint itself.
  EXPECT_EQ(MFnSkinCluster(skin).influenceObjects(influences), 1u);
  EXPECT_EQ(influences[0], joint);
  (void)teethSkin;
}

// getConnections lists a node's plugs connected in either direction, ordered by the node's
// attribute order rather than by connection order: Hero.Reference comes before Hero.Hips though it
// was connected later.
TEST_F(Connections, GetConnectionsListsConnectedPlugsInAttributeOrder) {
  Scene& scene = Scene::current();
  MObject curve = scene.createNode("animCurveTL", "hips_translateX");
  MObject hips = scene.createNode("joint", "Hips");
  MObject character = scene.createNode("HIKCharacterNode", "Hero");
  ASSERT_TRUE(scene.connect("hips_translateX.output", "Hips.translateX"));
  // Hips.message feeds the character node's attribute named after the bone.
  ASSERT_TRUE(scene.connect("Hips.message", "Hero.Hips"));
  MObject reference = scene.createNode("transform", "Reference");
  ASSERT_TRUE(scene.connect("Reference.message", "Hero.Reference"));

  MPlugArray plugs;
  ASSERT_TRUE(MFnDependencyNode(hips).getConnections(plugs));
  EXPECT_EQ(names(plugs), (std::vector<std::string>{"Hips.message", "Hips.translateX"}));
  ASSERT_TRUE(MFnDependencyNode(character).getConnections(plugs));
  EXPECT_EQ(names(plugs), (std::vector<std::string>{"Hero.Reference", "Hero.Hips"}));  // slot order
  ASSERT_TRUE(MFnDependencyNode(curve).getConnections(plugs));
  EXPECT_EQ(names(plugs), (std::vector<std::string>{"hips_translateX.output"}));
  MPlugArray fed;
  // The last plug, output, feeds Hips.translateX, so asking it as a source yields one plug whose
  // node is hips.
  plugs[plugs.length() - 1].connectedTo(fed, false, true);
  ASSERT_EQ(fed.length(), 1u);
  EXPECT_EQ(fed[0].node(), hips);
  (void)reference;

  MStatus status;
  // A function set on a null MObject yields no plugs; one never attached also returns a failing
  // status.
  MFnDependencyNode(MObject()).getConnections(plugs);
  EXPECT_EQ(plugs.length(), 0u);
  MFnDependencyNode unattached;
  EXPECT_FALSE(unattached.getConnections(plugs));
}

// The cases run in order against the state left by earlier ones, so the forced case at the end
// replaces bs as the source of skin.inputGeometry[0].
TEST_F(Connections, ConnectRefusesWhatTheHostRefuses) {
  Scene& scene = Scene::current();
  scene.createNode("blendShape", "bs");
  scene.createNode("skinCluster", "skin");
  scene.createNode("groupParts", "parts");
  // This connection is the state every case below is measured against.
  ASSERT_TRUE(scene.connect("bs.outputGeometry[0]", "skin.inputGeometry[0]"));

  struct Case {
    const char* source;
    const char* destination;
    bool force;
    bool ok;
  };
  // The refused rows leave that state untouched, so skin.inputGeometry[0] is still fed by bs until
  // the forced row moves it.
  const Case cases[] = {
      {"bs.outputGeometry[0]", "skin.inputGeometry[0]", false, true},   // the same connection again
      {"parts.outputGeometry", "skin.inputGeometry[0]", false, false},  // the destination is taken
      {"bs.outputGeometry", "parts.inputGeometry", false, false},       // an array plug, not an element
      {"parts.outputGeometry", "parts.outputGeometry", false, false},   // a plug feeding itself
      {"bs.noSuchAttribute", "parts.inputGeometry", false, false},
      {"nobody.message", "parts.inputGeometry", false, false},
      {"parts.outputGeometry", "skin.inputGeometry[0]", true, true},    // forced: replaces the input
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<bool>(scene.connect(c.source, c.destination, c.force)), c.ok)
        << c.source << " -> " << c.destination;
  }
  // Forcing moved the input: parts now feeds the element, and bs.outputGeometry[0] feeds nothing,
  // so its destinations query returns false.
  EXPECT_EQ(scene.findPlug("skin.inputGeometry[0]").source().name().str(), "parts.outputGeometry");
  MPlugArray plugs;
  EXPECT_FALSE(scene.findPlug("bs.outputGeometry[0]").destinations(plugs));

  // disconnect succeeds only for an existing connection; the second call finds none and fails.
  EXPECT_TRUE(scene.disconnect(scene.findPlug("parts.outputGeometry"), scene.findPlug("skin.inputGeometry[0]")));
  EXPECT_FALSE(scene.disconnect(scene.findPlug("parts.outputGeometry"), scene.findPlug("skin.inputGeometry[0]")));
  EXPECT_TRUE(scene.findPlug("skin.inputGeometry[0]").source().isNull());
}

TEST_F(Connections, DeletingANodeBreaksItsConnectionsOnBothSides) {
  Scene& scene = Scene::current();
  MObject joint = scene.createNode("joint", "Head");
  scene.createNode("skinCluster", "skin");
  scene.createNode("animCurveTA", "curve");
  ASSERT_TRUE(scene.connect("Head.worldMatrix[0]", "skin.matrix[0]"));
  ASSERT_TRUE(scene.connect("curve.output", "Head.rotateX"));
  MPlug matrix = scene.findPlug("skin.matrix[0]");
  MPlug output = scene.findPlug("curve.output");
  // Deleting Head removes both its outgoing link to skin and its incoming link from curve, while
  // plugs held on the surviving nodes stay usable.
  ASSERT_TRUE(scene.deleteNode(joint));

  EXPECT_TRUE(matrix.source().isNull());
  MPlugArray plugs;
  EXPECT_FALSE(output.destinations(plugs));
  // Passes when getConnections fails or returns an empty array, since skin's only link was to
  // Head.
  EXPECT_FALSE(MFnDependencyNode(scene.findNode("skin")).getConnections(plugs) && plugs.length() > 0);
}

TEST_F(Connections, AttributesAliasesAndValues) {
  Scene& scene = Scene::current();
  MObject bs = scene.createNode("blendShape", "blendShape1");
  // Two aliases succeed, on weight[3] and weight[7]; the three refused attempts on weight[8] leave
  // numWeights at 2 below.
  ASSERT_TRUE(scene.setAlias(scene.plug(bs, "weight[3]"), "jawOpen"));
  ASSERT_TRUE(scene.setAlias(scene.plug(bs, "weight[7]"), "eyeBlinkLeft"));
  EXPECT_FALSE(scene.setAlias(scene.plug(bs, "weight[8]"), "jawOpen"));   // taken on this node
  EXPECT_FALSE(scene.setAlias(scene.plug(bs, "weight[8]"), "envelope"));  // an attribute's name
  EXPECT_FALSE(scene.setAlias(scene.plug(bs, "weight[8]"), "jaw open"));

  MFnDependencyNode node(bs);
  MStatus status;
  // findPlug resolves the alias jawOpen to the element it names, weight[3].
  MPlug jaw = node.findPlug("jawOpen", true, &status);
  ASSERT_TRUE(status);
  EXPECT_EQ(jaw.name().str(), "blendShape1.weight[3]");
  EXPECT_TRUE(node.hasAttribute("weight"));
  EXPECT_FALSE(node.hasAttribute("weights"));
  EXPECT_TRUE(node.attribute("weight").hasFn(MFn::kAttribute));
  EXPECT_TRUE(node.attribute("nothing", &status).isNull());
  EXPECT_FALSE(status);
  // Malformed indices, an index on the non-array envelope and a bare index all give a null plug.
  for (const char* bad : {"weight[", "weight[x]", "weight[]", "envelope[0]", "[3]"}) {
    EXPECT_TRUE(node.findPlug(bad, true).isNull()) << bad;
  }

  MFnBlendShapeDeformer deformer(bs);
  EXPECT_EQ(deformer.numWeights(), 2u);
  // setWeight writes the element, so the plug found through the alias reads back 0.25 as a double.
  EXPECT_TRUE(deformer.setWeight(3, 0.25f));
  EXPECT_FLOAT_EQ(deformer.weight(3), 0.25f);
  EXPECT_DOUBLE_EQ(jaw.asDouble(), 0.25);
  EXPECT_EQ(deformer.setWeight(4, 0.5f).statusCode(), MStatus::kInvalidParameter);  // no target 4

  MObject transform = scene.createNode("transform", "ctrl");
  MFnTransform fn(transform);
  // kPostTransform overwrites the value set in kTransform, as reading kTransform gives (4, 5, 6);
  // world space returns kNotImplemented.
  EXPECT_TRUE(fn.setTranslation(MVector(1, 2, 3), MSpace::kTransform));
  EXPECT_TRUE(fn.setTranslation(MVector(4, 5, 6), MSpace::kPostTransform));
  EXPECT_EQ(fn.getTranslation(MSpace::kTransform), MVector(4, 5, 6));
  EXPECT_EQ(fn.setTranslation(MVector(), MSpace::kWorld).statusCode(), MStatus::kNotImplemented);
  const double angles[3] = {0.1, 0.2, 0.3};
  // The angles land on rotateX, rotateY and rotateZ in order, and kXYZ is stored as the rotation
  // order; kInvalid is refused.
  EXPECT_TRUE(fn.setRotation(angles, MTransformationMatrix::kXYZ));
  EXPECT_DOUBLE_EQ(scene.findPlug("ctrl.rotateY").asDouble(), 0.2);
  EXPECT_EQ(fn.rotationOrder(), MTransformationMatrix::kXYZ);
  EXPECT_FALSE(fn.setRotation(angles, MTransformationMatrix::kInvalid));
  EXPECT_DOUBLE_EQ(scene.findPlug("ctrl.scaleX").asDouble(), 1.0);  // defaults

  // A function set built on a blend shape reports kInvalidParameter through status and refuses
  // setTranslation.
  EXPECT_FALSE(MFnTransform(bs, &status).setTranslation(MVector(), MSpace::kTransform));
  EXPECT_EQ(status.statusCode(), MStatus::kInvalidParameter);  // a blend shape is no transform
}

}  // namespace
}  // namespace kinolyt::maya

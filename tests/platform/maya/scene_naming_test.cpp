// Names, renames, paths and identifiers of scene nodes.
#include <set>

#include "platform/maya/MDGMessage.h"
#include "platform/maya/MFnDagNode.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MFnIkJoint.h"
#include "platform/maya/MItDependencyNodes.h"
#include "platform/maya/scene.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using SceneNaming = HostTest;

std::string nameOf(const MObject& node) { return MFnDependencyNode(node).name().str(); }

TEST_F(SceneNaming, CreationNamesFollowTheHostRules) {
  Scene& scene = Scene::current();
  struct Case {
    const char* type;
    const char* requested;
    const char* given;
  };
  // In order: each row sees the nodes the rows above made.
  const Case cases[] = {
      {"HIKCharacterNode", "ZORVEX", "ZORVEX"},
      {"HIKCharacterNode", "ZORVEX", "ZORVEX1"},      // taken: a number is added
      {"HIKCharacterNode", "ZORVEX", "ZORVEX2"},
      {"HIKCharacterNode", "ZORVEX1", "ZORVEX3"},     // the trailing number is replaced by a free one
      {"blendShape", "", "blendShape1"},              // default names count from 1
      {"blendShape", "", "blendShape2"},
      {"blendShape", "face rig-1", "face_rig_1"},     // characters outside names become '_'
      {"blendShape", "1st", "_1st"},                  // a name never starts with a digit
      {"blendShape", "face:blendShape1", "face:blendShape1"},  // namespaces are kept
      {"transform", "blendShape1", "blendShape3"},    // a DAG node never takes a dependency node's name
  };
  for (const Case& c : cases) {
    MStatus status;
    MObject node = scene.createNode(c.type, c.requested, MObject(), &status);
    ASSERT_TRUE(status) << c.type << " " << c.requested;
    EXPECT_EQ(nameOf(node), c.given) << c.type << " '" << c.requested << "'";
  }
}

TEST_F(SceneNaming, DagNamesAreUniqueAmongSiblingsAndAddressedByPath) {
  Scene& scene = Scene::current();
  MObject left = scene.createNode("transform", "Left");
  MObject right = scene.createNode("transform", "Right");
  MObject leftHand = scene.createNode("joint", "Hand", left);
  MObject rightHand = scene.createNode("joint", "Hand", right);
  MObject secondLeftHand = scene.createNode("joint", "Hand", left);

  EXPECT_EQ(nameOf(rightHand), "Hand");  // different parents: same name allowed
  EXPECT_EQ(nameOf(secondLeftHand), "Hand1");
  EXPECT_FALSE(MFnDependencyNode(leftHand).hasUniqueName());
  EXPECT_TRUE(MFnDependencyNode(secondLeftHand).hasUniqueName());

  MStatus status;
  EXPECT_TRUE(scene.findNode("Hand", &status).isNull());
  EXPECT_EQ(status.statusCode(), MStatus::kInvalidParameter);
  EXPECT_EQ(status.errorString().str(), "More than one object matches name: Hand");
  EXPECT_EQ(scene.findNode("Left|Hand"), leftHand);
  EXPECT_EQ(scene.findNode("|Right|Hand"), rightHand);
  EXPECT_TRUE(scene.findNode("|Hand").isNull());       // a full path starts at the root
  EXPECT_TRUE(scene.findNode("Right|Hand1").isNull());
  EXPECT_EQ(scene.findNode("Nobody", &status), MObject());
  EXPECT_EQ(status.statusCode(), MStatus::kNotFound);

  MFnDagNode dag(leftHand);
  EXPECT_EQ(dag.fullPathName().str(), "|Left|Hand");
  EXPECT_EQ(dag.partialPathName().str(), "Left|Hand");
  EXPECT_EQ(MFnDagNode(secondLeftHand).partialPathName().str(), "Hand1");
  EXPECT_EQ(dag.parentCount(), 1u);
  EXPECT_EQ(dag.parent(0), left);
  EXPECT_EQ(MFnDagNode(left).parentCount(), 0u);  // the scene root is no parent
  ASSERT_EQ(MFnDagNode(left).childCount(), 2u);
  EXPECT_EQ(MFnDagNode(left).child(1), secondLeftHand);
}

TEST_F(SceneNaming, SetNameReturnsTheNameTheHostGave) {
  Scene& scene = Scene::current();
  scene.createNode("HIKCharacterNode", "Hero");
  MObject other = scene.createNode("HIKCharacterNode", "Villain");
  MFnDependencyNode node(other);
  MStatus status;
  EXPECT_EQ(node.setName("Hero", false, &status).str(), "Hero1");
  EXPECT_TRUE(status);
  EXPECT_EQ(node.name().str(), "Hero1");
  EXPECT_EQ(node.setName("Hero1").str(), "Hero1");  // its own name is no clash
  node.setName("", false, &status);
  EXPECT_FALSE(status);
  EXPECT_EQ(node.name().str(), "Hero1");

  // A sibling rename that clashes is altered; the same name under another parent is not.
  MObject a = scene.createNode("transform", "A");
  MObject b = scene.createNode("transform", "B");
  scene.createNode("joint", "Jaw", a);
  MObject jaw = scene.createNode("joint", "Chin", a);
  MObject otherJaw = scene.createNode("joint", "Chin", b);
  EXPECT_EQ(MFnDependencyNode(jaw).setName("Jaw").str(), "Jaw1");
  EXPECT_EQ(MFnDependencyNode(otherJaw).setName("Jaw").str(), "Jaw");
}

TEST_F(SceneNaming, ShapesGetATransformAndDerivedNames) {
  MFnDagNode dag;
  MStatus status;
  MObject locator = dag.create("locator", MObject::kNullObj, &status);
  ASSERT_TRUE(status);
  EXPECT_EQ(nameOf(locator), "locator1");
  EXPECT_TRUE(locator.hasFn(MFn::kTransform));
  ASSERT_EQ(MFnDagNode(locator).childCount(), 1u);
  MObject shape = MFnDagNode(locator).child(0);
  EXPECT_EQ(nameOf(shape), "locatorShape1");
  EXPECT_TRUE(shape.hasFn(MFn::kLocator));

  MObject second = MFnDagNode().create("locator");
  EXPECT_EQ(nameOf(MFnDagNode(second).child(0)), "locatorShape2");

  EXPECT_TRUE(dag.create("blendShape", MObject::kNullObj, &status).isNull());  // not a DAG type
  EXPECT_FALSE(status);
  EXPECT_TRUE(dag.create("noSuchType", MObject::kNullObj, &status).isNull());
  EXPECT_FALSE(status);
  MObject curve = Scene::current().createNode("animCurveTL");
  EXPECT_TRUE(MFnIkJoint().create(curve, &status).isNull());  // a parent must be a transform
  EXPECT_FALSE(status);
}

TEST_F(SceneNaming, UuidsAreUniqueAndStayWithTheNode) {
  Scene& scene = Scene::current();
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    MUuid uuid = MFnDependencyNode(scene.createNode("transform")).uuid();
    ASSERT_TRUE(uuid.valid());
    std::string text = uuid.asString().str();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[14], '4');  // version 4
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
  MObject node = scene.createNode("blendShape");
  MUuid before = MFnDependencyNode(node).uuid();
  MFnDependencyNode(node).setName("renamed");
  EXPECT_EQ(MFnDependencyNode(node).uuid(), before);
}

TEST_F(SceneNaming, DeletedNodesLeaveHandlesSafe) {
  Scene& scene = Scene::current();
  MObject parent = scene.createNode("transform", "Rig");
  MObject child = scene.createNode("joint", "Root", parent);
  ASSERT_TRUE(scene.deleteNode(parent));

  EXPECT_FALSE(child.isNull());  // handles stay, function sets refuse them
  MStatus status;
  MFnDependencyNode fn(child);
  EXPECT_EQ(fn.name(&status).str(), "");
  EXPECT_FALSE(status);
  EXPECT_FALSE(fn.setName("Back", false, &status).length());
  EXPECT_FALSE(status);
  EXPECT_FALSE(scene.deleteNode(child));
  EXPECT_TRUE(scene.findNode("Root").isNull());
  EXPECT_EQ(MFnDependencyNode(scene.createNode("transform", "Rig")).name().str(), "Rig");  // the name is free

  MItDependencyNodes it;
  int count = 0;
  for (; !it.isDone(); it.next()) ++count;
  EXPECT_EQ(count, 1);
}

TEST_F(SceneNaming, IteratorFiltersByTypeAndSkipsNodesDeletedMeanwhile) {
  Scene& scene = Scene::current();
  MObject first = scene.createNode("blendShape");
  scene.createNode("transform");
  MObject second = scene.createNode("blendShape");
  MObject third = scene.createNode("blendShape");
  scene.createNode("joint");

  MItDependencyNodes it(MFn::kBlendShape);
  ASSERT_FALSE(it.isDone());
  EXPECT_EQ(it.thisNode(), first);
  scene.deleteNode(second);
  it.next();
  EXPECT_EQ(it.thisNode(), third);
  it.next();
  EXPECT_TRUE(it.isDone());

  int transforms = 0;  // joints are transforms too
  for (MItDependencyNodes all(MFn::kTransform); !all.isDone(); all.next()) ++transforms;
  EXPECT_EQ(transforms, 2);
}

}  // namespace
}  // namespace kinolyt::maya

// Function sets: the count of those alive, through which tests see that a caller releases every
// function set it creates on the heap exactly once.
#include <memory>
#include <vector>

#include "platform/maya/MFnBlendShapeDeformer.h"
#include "platform/maya/MFnIkJoint.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/scene.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using FunctionSets = HostTest;

TEST_F(FunctionSets, EveryConstructionCountsUntilItsDestruction) {
  Scene& scene = Scene::current();
  MObject joint = scene.createNode("joint", "Hips");
  MObject shapes = scene.createNode("blendShape", "faceShapes");
  const long before = liveFunctionSetCount();
  {
    MFnIkJoint attached(joint);
    MFnTransform unattached;
    MFnBlendShapeDeformer refused(joint);  // a joint does not fit: still a function set
    EXPECT_EQ(liveFunctionSetCount(), before + 3);
    MFnIkJoint copy(attached);
    unattached = attached;  // assignment makes no new one
    EXPECT_EQ(liveFunctionSetCount(), before + 4);
    EXPECT_EQ(copy.object(), joint);
  }
  EXPECT_EQ(liveFunctionSetCount(), before);

  // Owned through base pointers, as a plug-in keeps its bindings.
  std::vector<std::unique_ptr<MFnBase>> owned;
  owned.push_back(std::make_unique<MFnIkJoint>(joint));
  owned.push_back(std::make_unique<MFnBlendShapeDeformer>(shapes));
  EXPECT_EQ(liveFunctionSetCount(), before + 2);
  owned.clear();
  EXPECT_EQ(liveFunctionSetCount(), before);
}

}  // namespace
}  // namespace kinolyt::maya

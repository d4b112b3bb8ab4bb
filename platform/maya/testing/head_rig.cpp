/*
 * Builds a skinned head in the current scene. buildHeadRig takes a given head joint or makes head
 * and neck joints. For each mesh option it then makes a transform with a visible shape and an
 * intermediate original shape, a blend-shape node whose weights get the target names as aliases,
 * and a skin cluster. Geometry flows from the original shape through the blend shape, an optional
 * groupParts node and the skin cluster to the visible shape, while the joints' world matrices feed
 * the skin cluster. releaseDeformerChain picks the chain from the host release, and
 * defaultFaceMeshes supplies the default meshes.
 */
#include "platform/maya/testing/head_rig.h"

#include "platform/maya/MFnIkJoint.h"
#include "platform/maya/release_values.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/rig_names.h"

namespace kinolyt::maya::testing {
namespace {

void connect(const MObject& from, const char* fromAttribute, const MObject& to, const char* toAttribute) {
  Scene& scene = Scene::current();
  scene.connect(scene.plug(from, fromAttribute), scene.plug(to, toAttribute));
}

}  // namespace

DeformerChain releaseDeformerChain() {
  return hostRelease().deformerChainIntermediate ? DeformerChain::ThroughIntermediate : DeformerChain::Direct;
}

std::vector<FaceMeshOptions> defaultFaceMeshes() {
  FaceMeshOptions face{"Face", {}, {}};
  // Face gets all 52 names in channel order: weight[0] is "browDownLeft" and weight[51] is
  // "tongueOut".
  for (int channel = 0; channel < 52; ++channel) face.targets.push_back(faceTargetName(channel));
  FaceMeshOptions teeth{"Teeth", {"jawOpen", "jawForward", "jawLeft", "jawRight", "mouthClose"}, {}};
  FaceMeshOptions eyes{"Eyes", {}, {}};
  // Channels 8 to 21 give the 14 eye targets, "eyeBlinkLeft" through "eyeWideRight".
  for (int channel = 8; channel <= 21; ++channel) eyes.targets.push_back(faceTargetName(channel));
  return {face, teeth, eyes};
}

HeadRig buildHeadRig(const HeadRigOptions& options) {
  Scene& scene = Scene::current();
  HeadRig rig;
  // A given joint is used as it is and no neck is made, so neckJoint stays null and the skin
  // clusters get no matrix[1].
  if (!options.headJoint.isNull()) {
    rig.headJoint = options.headJoint;
  } else {
    MFnIkJoint joint;
    MObject parent;
    if (!options.neckJointName.empty()) {
      // The one function set is attached to each joint it creates, so its setName and
      // setTranslation calls must follow the matching create.
      rig.neckJoint = joint.create(MObject());
      joint.setName(MString(options.neckJointName));
      joint.setTranslation(MVector(0, 150, 0), MSpace::kTransform);
      parent = rig.neckJoint;
    }
    // Without a neck name the parent stays null; with one, the head sits 10 units up in the neck's
    // local space.
    rig.headJoint = joint.create(parent);
    joint.setName(MString(options.headJointName));
    joint.setTranslation(MVector(0, 10, 0), MSpace::kTransform);
  }
  for (const FaceMeshOptions& meshOptions : options.meshes) {
    FaceMesh mesh;
    mesh.transform = scene.createNode("transform", meshOptions.name);
    // Shape names follow the name the scene gave the transform, not the requested one.
    const std::string meshName = nodeOf(mesh.transform)->name;
    mesh.shape = scene.createNode("mesh", meshName + "Shape", mesh.transform);
    mesh.originalShape = scene.createNode("mesh", meshName + "ShapeOrig", mesh.transform);
    // Marking the original shape as intermediate leaves the deformed shape as the one shown.
    scene.plug(mesh.originalShape, "intermediateObject").setBool(true);

    mesh.blendShape = scene.createNode("blendShape", meshOptions.blendShapeName);
    // Target i becomes the alias of weight[i], so the order of the option's targets is the weight
    // order.
    for (std::size_t i = 0; i < meshOptions.targets.size(); ++i) {
      scene.setAlias(scene.plug(mesh.blendShape, "weight[" + std::to_string(i) + "]"), meshOptions.targets[i]);
    }
    mesh.skinCluster = scene.createNode("skinCluster");
    connect(mesh.originalShape, "outMesh", mesh.blendShape, "inputGeometry[0]");
    if (options.chain == DeformerChain::ThroughIntermediate) {
      mesh.intermediate = scene.createNode("groupParts");
      connect(mesh.blendShape, "outputGeometry[0]", mesh.intermediate, "inputGeometry");
      connect(mesh.intermediate, "outputGeometry", mesh.skinCluster, "inputGeometry[0]");
    } else {
      connect(mesh.blendShape, "outputGeometry[0]", mesh.skinCluster, "inputGeometry[0]");
    }
    connect(mesh.skinCluster, "outputGeometry[0]", mesh.shape, "inMesh");
    connect(rig.headJoint, "worldMatrix[0]", mesh.skinCluster, "matrix[0]");
    // matrix[1] is connected only when this call made a neck joint.
    if (!rig.neckJoint.isNull()) connect(rig.neckJoint, "worldMatrix[0]", mesh.skinCluster, "matrix[1]");
    rig.meshes.push_back(mesh);
  }
  return rig;
}

}  // namespace kinolyt::maya::testing

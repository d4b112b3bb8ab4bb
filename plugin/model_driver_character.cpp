// ModelDriver's character operations: the reference skeleton built at the capture T-pose and
// registered as a new HumanIK character, binding the joints of any HumanIK character node, releasing
// those bindings, and putting the bound joints into the T-pose.
#include <QMutexLocker>

#include <array>
#include <string>

#include "platform/maya/MFn.h"
#include "platform/maya/MFnDagNode.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MFnIkJoint.h"
#include "platform/maya/MPlug.h"
#include "platform/maya/MSpace.h"
#include "platform/maya/MString.h"
#include "platform/maya/MTransformationMatrix.h"
#include "platform/maya/MVector.h"
#include "plugin/frame_math.h"
#include "plugin/mel_runner.h"
#include "plugin/model_driver.h"
#include "plugin/name_tables.h"

namespace kinolyt::plugin {

namespace {

// The name a created character is asked for; the host answers with the name it gave (ZORVEX,
// ZORVEX1, ...), and whatever follows these six characters becomes the suffix of every created node.
constexpr char kCharacterName[] = "ZORVEX";
constexpr std::size_t kCharacterNameLength = sizeof(kCharacterName) - 1;

// The T-pose bone vectors in the scene's axes: body vector 0 is the hips position, every other
// vector its joint's offset from the parent, centimetres.
struct TposeVectors {
  double body[kBodyJointCount][3];
  double rightHand[kHandJointCount][3];
  double leftHand[kHandJointCount][3];
};

// Copies the T-pose out of the frame (Y up) and turns it into a Z-up scene's axes, (x, y, z) ->
// (x, -z, y), when the scene says 'z'. A failed up-axis query counts as Y up.
TposeVectors SceneTposeVectors(const SdkClient& sdk, const SkeletonFrame& frame) {
  TposeVectors vectors;
  {
    auto lock = sdk.LockFrame();
    FrameMath::CopyBodyVectors(frame.tposeBody, vectors.body);
    FrameMath::CopyHandVectors(frame.tposeRightHand, vectors.rightHand);
    FrameMath::CopyHandVectors(frame.tposeLeftHand, vectors.leftHand);
  }
  char axis = '0';
  Mel::QueryUpAxis(axis);
  if (axis == 'z') {
    constexpr std::array<int, 3> kZUpCodes = {0, 5, 2};
    FrameMath::RemapBodyVectorsToZUp(vectors.body, kZUpCodes);
    FrameMath::RemapHandVectorsToZUp(vectors.rightHand, kZUpCodes);
    FrameMath::RemapHandVectorsToZUp(vectors.leftHand, kZUpCodes);
  }
  return vectors;
}

MVector ToVector(const double vector[3]) { return MVector(vector[0], vector[1], vector[2]); }

MObject CreateJoint(const MObject& parent, const double translation[3], const std::string& name) {
  MFnIkJoint joint;
  MObject node = joint.create(parent);
  joint.setTranslation(ToVector(translation), MSpace::kTransform);
  joint.setName(MString(name.c_str()));
  return node;
}

// How MEL addresses a node: its own name when no other node has it, otherwise its full DAG path
// ("|parent|...|node"). The path starts at the scene root, so it names this node alone even when an
// older copy of the skeleton lies elsewhere with the same names.
std::string MelAddress(const MObject& node) {
  MFnDagNode dag(node);
  std::string address = dag.name().asChar();
  if (dag.hasUniqueName()) return address;
  while (dag.parentCount() > 0) {
    MObject parent = dag.parent(0);
    if (!dag.setObject(parent)) break;
    address = std::string(dag.name().asChar()) + "|" + address;
  }
  return "|" + address;
}

// The plug's attribute name: its name without the node's ("Hero.Spine1" -> "Spine1"). Node names
// and paths never hold a '.'.
std::string AttributeName(const MPlug& plug) {
  const std::string name = plug.name().asChar();
  const std::size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The first joint among the plugs feeding `plug`, or a null object.
MObject FeedingJoint(const MPlug& plug) {
  MPlugArray sources;
  plug.connectedTo(sources, true, false);
  for (unsigned int i = 0; i < sources.length(); ++i) {
    MObject node = sources[i].node();
    if (node.hasFn(MFn::kJoint)) return node;
  }
  return MObject();
}

// An owned binding on `joint`, releasing the function set it replaces.
void Rebind(MFnTransform*& binding, const MObject& joint) {
  delete binding;
  binding = new MFnIkJoint(joint);
}

// Finger slot plugs first: a plug whose attribute is a finger name and that a joint feeds binds
// that hand's entry (replacing an earlier binding of the entry).
bool BindFinger(const MPlug& plug, const std::string& attribute,
                std::array<MFnTransform*, kHandJointCount>& rightHand,
                std::array<MFnTransform*, kHandJointCount>& leftHand) {
  for (int j = 1; j < kHandJointCount; ++j) {
    const std::pair<const char*, MFnTransform**> sides[] = {{kHikFingerNames[j], &rightHand[j]},
                                                            {kHikFingerNames[kHandJointCount + j], &leftHand[j]}};
    for (const auto& [name, binding] : sides) {
      if (attribute != name) continue;
      MObject joint = FeedingJoint(plug);
      if (joint.isNull()) continue;
      Rebind(*binding, joint);
      return true;
    }
  }
  return false;
}

// Then the body names: the lowest unbound body entry whose name is the plug's attribute and that a
// joint feeds. A bound body entry is never replaced, so the first such plug wins.
void BindBody(const MPlug& plug, const std::string& attribute, std::array<MFnTransform*, kBodyJointCount>& body) {
  for (int i = 0; i < kBodyJointCount; ++i) {
    if (body[i] != nullptr || attribute != kHikBodyBoneNames[i]) continue;
    MObject joint = FeedingJoint(plug);
    if (joint.isNull()) continue;
    body[i] = new MFnIkJoint(joint);
    return;
  }
}

void PutIntoTpose(MFnTransform& joint, const double translation[3]) {
  joint.setTranslation(ToVector(translation), MSpace::kPostTransform);
  const double noRotation[3] = {0.0, 0.0, 0.0};
  joint.setRotation(noRotation, MTransformationMatrix::kXYZ);
}

}  // namespace

MObject ModelDriver::CreateCharacter() {
  MObject character = Mel::CreateHikCharacter(kCharacterName);
  const std::string givenName = MFnDependencyNode(character).name().asChar();
  const std::string suffix = givenName.size() > kCharacterNameLength ? givenName.substr(kCharacterNameLength) : "";
  const std::string prefix = std::string(kCharacterName) + suffix + "_";

  MFnDagNode locatorCreator;
  MObject reference = locatorCreator.create("locator");
  MFnTransform referenceTransform(reference);
  referenceTransform.setTranslation(MVector(0.0, 0.0, 0.0), MSpace::kTransform);
  referenceTransform.setName(MString((prefix + "Reference").c_str()));

  const TposeVectors tpose = SceneTposeVectors(sdk, *frame);
  std::array<MObject, kBodyJointCount> body;
  for (int i = 0; i < kBodyJointCount; ++i) {
    const MObject& parent = kBodyParentIndex[i] < 0 ? reference : body[kBodyParentIndex[i]];
    body[i] = CreateJoint(parent, tpose.body[i], prefix + kBodyBoneNames[i]);
  }
  std::array<MObject, kHandJointCount> rightHand;
  std::array<MObject, kHandJointCount> leftHand;
  rightHand[0] = body[kRightHandBodyJoint];
  leftHand[0] = body[kLeftHandBodyJoint];
  for (int j = 1; j < kHandJointCount; ++j) {
    rightHand[j] = CreateJoint(rightHand[kHandParentIndex[j]], tpose.rightHand[j], prefix + kFingerNames[j]);
    leftHand[j] = CreateJoint(leftHand[kHandParentIndex[j]], tpose.leftHand[j],
                              prefix + kFingerNames[kHandJointCount + j]);
  }

  // Every node's HumanIK slot; the hand joints 0 are the body's hands, so slots 14 and 11 are
  // assigned twice with the same joint. A failed assignment leaves that slot empty.
  const std::string characterName = MFnDependencyNode(character).name().asChar();
  Mel::SetCharacterObject(MelAddress(reference), characterName, kHikReferenceSlotId);
  for (int i = 0; i < kBodyJointCount; ++i) Mel::SetCharacterObject(MelAddress(body[i]), characterName, kHikBodySlotIds[i]);
  for (int k = 0; k < kHandJointCount; ++k) {
    Mel::SetCharacterObject(MelAddress(rightHand[k]), characterName, kHikRightHandSlotIds[k]);
    Mel::SetCharacterObject(MelAddress(leftHand[k]), characterName, kHikLeftHandSlotIds[k]);
  }
  return character;
}

void ModelDriver::BindCharacter(const MObject& characterNode) {
  QMutexLocker lock(&mutex);
  MPlugArray plugs;
  MFnDependencyNode(characterNode).getConnections(plugs);
  for (unsigned int p = 0; p < plugs.length(); ++p) {
    const std::string attribute = AttributeName(plugs[p]);
    if (!BindFinger(plugs[p], attribute, rightHandJoints, leftHandJoints)) BindBody(plugs[p], attribute, bodyJoints);
  }
  rightHandJoints[0] = bodyJoints[kRightHandBodyJoint];
  leftHandJoints[0] = bodyJoints[kLeftHandBodyJoint];
}

void ModelDriver::ClearMotionBinding() {
  QMutexLocker lock(&mutex);
  for (MFnTransform*& joint : bodyJoints) {
    delete joint;
    joint = nullptr;
  }
  // Hand entries 0 were the body's hands, released above.
  rightHandJoints[0] = nullptr;
  leftHandJoints[0] = nullptr;
  for (int j = 1; j < kHandJointCount; ++j) {
    delete rightHandJoints[j];
    rightHandJoints[j] = nullptr;
    delete leftHandJoints[j];
    leftHandJoints[j] = nullptr;
  }
}

void ModelDriver::ApplyTposeToCharacter() {
  QMutexLocker lock(&mutex);
  const TposeVectors tpose = SceneTposeVectors(sdk, *frame);
  for (int i = 0; i < kBodyJointCount; ++i) {
    if (bodyJoints[i] != nullptr) PutIntoTpose(*bodyJoints[i], tpose.body[i]);
  }
  // Hand entries 0 are the body's hands, set above.
  for (int j = 1; j < kHandJointCount; ++j) {
    if (rightHandJoints[j] != nullptr) PutIntoTpose(*rightHandJoints[j], tpose.rightHand[j]);
    if (leftHandJoints[j] != nullptr) PutIntoTpose(*leftHandJoints[j], tpose.leftHand[j]);
  }
}

}  // namespace kinolyt::plugin

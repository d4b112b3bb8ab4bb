/*
 * Builds a test character: a character node, an optional reference locator, a body skeleton, and
 * optional finger chains for both hands. Joints are built from the name tables in rig_names.h and
 * the offset tables here, and each is linked to a character slot by connecting its message plug.
 * Each parent index must refer to an entry built earlier, because the rig arrays are filled in
 * table order.
 */
#include "platform/maya/testing/character_rig.h"

#include "platform/maya/MFnIkJoint.h"
#include "platform/maya/hik_slots.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/rig_names.h"

namespace kinolyt::maya::testing {
namespace {

// A plain T-pose facing +Z with Y up, centimetres: each joint's offset from its parent.
const double kBodyOffsets[23][3] = {
    {0, 100, 0},    {-9, -6, 0},   {0, -45, 0},  {0, -44, 0},  {0, -7, 12},  {9, -6, 0},   {0, -45, 0},
    {0, -44, 0},    {0, -7, 12},   {0, 10, 0},   {0, 11, 0},   {0, 12, 0},   {0, 12, 0},   {0, 12, 0},
    {0, 10, 0},     {-5, 4, 0},    {-15, 0, 0},  {-26, 0, 0},  {-28, 0, 0},  {5, 4, 0},    {15, 0, 0},
    {26, 0, 0},     {28, 0, 0},
};

// Right-hand finger offsets (joints 1..19); the left hand mirrors x.
const double kFingerOffsets[20][3] = {
    {0, 0, 0},      {-3, 0, 4},    {-3, 0, 3},   {-2, 0, 2},   {-4, 1, 3},   {-6, 0, 1},   {-4, 0, 0},
    {-3, 0, 0},     {-4, 1, 1},    {-7, 0, 0},   {-5, 0, 0},   {-3, 0, 0},   {-4, 1, -1},  {-6, 0, -1},
    {-4, 0, 0},     {-3, 0, 0},    {-4, 1, -2},  {-5, 0, -1},  {-3, 0, 0},   {-2, 0, 0},
};

// The name is set after creation, so it still follows the scene's clash rules. The translation is
// written in transform space, and a mirror of -1 flips only x.
MObject makeJoint(const std::string& name, const MObject& parent, const double offset[3], double mirror) {
  MFnIkJoint joint;
  MObject node = joint.create(parent);
  joint.setName(MString(name));
  joint.setTranslation(MVector(offset[0] * mirror, offset[1], offset[2]), MSpace::kTransform);
  return node;
}

void assignSlot(const MObject& character, const MObject& node, int slot) {
  Scene& scene = Scene::current();
  // The connection is forced, so a slot that already has a source is rewired to this node.
  scene.connect(scene.plug(node, "message"), scene.plug(character, characterSlotName(slot)), true);
}

}  // namespace

CharacterRig buildCharacterRig(const CharacterRigOptions& options) {
  Scene& scene = Scene::current();
  CharacterRig rig;
  rig.character = scene.createNode("HIKCharacterNode", options.characterName);
  MObject top;
  if (options.withReference) {
    rig.reference = scene.createNode("locator", options.jointPrefix + "Reference");
    assignSlot(rig.character, rig.reference, 0);
    top = rig.reference;
  }
  for (std::size_t i = 0; i < kBodyJoints.size(); ++i) {
    const RigJoint& joint = kBodyJoints[i];
    // A negative parent puts the joint under the reference locator, or under a null MObject when
    // there is no reference.
    MObject parent = joint.parent < 0 ? top : rig.body[joint.parent];
    rig.body[i] = makeJoint(options.jointPrefix + joint.name, parent, kBodyOffsets[i], 1.0);
    assignSlot(rig.character, rig.body[i], joint.slot);
  }
  // Entry 0 of each hand array is the body joint its fingers hang from: index 18 for the right
  // hand and 22 for the left.
  rig.rightHand[0] = rig.body[18];
  rig.leftHand[0] = rig.body[22];
  if (options.withFingers) {
    for (std::size_t j = 1; j < 20; ++j) {
      rig.rightHand[j] = makeJoint(options.jointPrefix + kRightHandJoints[j].name,
                                   rig.rightHand[kRightHandJoints[j].parent], kFingerOffsets[j], 1.0);
      assignSlot(rig.character, rig.rightHand[j], kRightHandJoints[j].slot);
      // The left hand reuses the right-hand offsets with x negated, and takes names and slots from
      // its own table.
      rig.leftHand[j] = makeJoint(options.jointPrefix + kLeftHandJoints[j].name,
                                  rig.leftHand[kLeftHandJoints[j].parent], kFingerOffsets[j], -1.0);
      assignSlot(rig.character, rig.leftHand[j], kLeftHandJoints[j].slot);
    }
  }
  return rig;
}

}  // namespace kinolyt::maya::testing

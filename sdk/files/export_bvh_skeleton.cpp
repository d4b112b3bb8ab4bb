// The joint tree of the BVH export: names, links, End Sites and offsets.
#include <string>

#include "sdk/files/export_bvh.h"
#include "sdk/files/fixed_number_text.h"
#include "sdk/motion/axis_conversion.h"

namespace kinolyt {
namespace {

// The index of each body End Site in bodyEnds_, in the order listed at kBodyEnds.
enum BodyEnd { RightToeEnd = 0, LeftToeEnd = 1, HeadEnd = 2, RightHandEnd = 3, LeftHandEnd = 4 };

// Last joint and the joint before it of each finger, thumb to pinky, and the factor by which the
// last bone is extended to the fingertip.
constexpr int kFingerLast[ExportBvh::kHandEnds] = {3, 7, 11, 15, 19};
// Fingertip factors: the tip lies beyond the last joint by this fraction of the last bone, so a
// last bone 2 cm long puts the tip about 1.72 cm (thumb) or 1.76 cm further on.
constexpr double kThumbTip = 0.858;
constexpr double kFingerTip = 0.882;

// Extends p along one internal coordinate: p[axis] + factor * (p[axis] - before[axis]).
void extendedPosition(const double p[3], const double before[3], int axis, double factor, double out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[c];
  out[axis] = p[axis] + factor * (p[axis] - before[axis]);
}

// Makes each node from `from` up to `to` the parent of the next, so the joints of a chain must
// have consecutive indices; from == to links nothing.
void linkChain(BvhNode* nodes, int from, int to) {
  for (int j = from; j < to; ++j) nodes[j].addChild(nodes[j + 1]);
}

}  // namespace

bool ExportBvh::setSkeleton(int nameScheme, int rotationOrder, const double (*body)[3],
                            const double (*right)[3], const double (*left)[3]) {
  // An absent body returns before anything is changed, so the previous tree and settings stay.
  if (body == nullptr) return false;
  // Cleared first so that a body-only export after one with hands does not copy hand rotations
  // into the wrists in frameChannelValues.
  hasHands_ = 0;
  nameScheme_ = nameScheme;
  const std::string_view text = bvhChannelText(rotationOrder);
  // An order that bvhChannelText does not know gives an empty text; then the previous order and
  // its channel text are kept.
  if (!text.empty()) {
    rotationOrder_ = rotationOrder;
    rotationOrderText_ = std::string(text);
  }
  setJointNames(nameScheme);
  // Fingers are built only when both hands are given; a single hand yields the body tree with End
  // Sites at the wrists.
  if (right != nullptr && left != nullptr) {
    hasHands_ = 1;
    buildFullTree(body, right, left);
  } else {
    buildBodyTree(body, true);
  }
  return true;
}

void ExportBvh::setJointNames(int nameScheme) { jointNames_.fill(nameScheme); }

void ExportBvh::buildBodyTree(const double (*body)[3], bool withHandEnds) {
  // The names come from jointNames_, so setJointNames must run before this.
  for (int j = 0; j < kBodyJointCount; ++j) bodyNodes_[j].set(jointNames_.body(j), body[j]);
  BvhNode* b = bodyNodes_;
  b[BodyJoint::Hips].addChild(b[BodyJoint::RightUpperLeg]);
  b[BodyJoint::Hips].addChild(b[BodyJoint::LeftUpperLeg]);
  b[BodyJoint::Hips].addChild(b[BodyJoint::Spine]);
  linkChain(b, BodyJoint::RightUpperLeg, BodyJoint::RightToe);
  linkChain(b, BodyJoint::LeftUpperLeg, BodyJoint::LeftToe);
  linkChain(b, BodyJoint::Spine, BodyJoint::Spine3);
  b[BodyJoint::Spine3].addChild(b[BodyJoint::Neck]);
  b[BodyJoint::Spine3].addChild(b[BodyJoint::RightShoulder]);
  b[BodyJoint::Spine3].addChild(b[BodyJoint::LeftShoulder]);
  b[BodyJoint::Neck].addChild(b[BodyJoint::Head]);
  linkChain(b, BodyJoint::RightShoulder, BodyJoint::RightHand);
  linkChain(b, BodyJoint::LeftShoulder, BodyJoint::LeftHand);

  double p[3];
  // Body End Sites extend the last bone along one internal axis only: toes by 20 % along y, the
  // head by twice its height above the neck along z, the hands by 30 % along x; a head 0.1 m above
  // the neck puts its end 0.2 m above the head.
  extendedPosition(body[BodyJoint::RightToe], body[BodyJoint::RightFoot], 1, 0.2, p);
  bodyEnds_[RightToeEnd].set(kBvhEndSiteName, p);
  extendedPosition(body[BodyJoint::LeftToe], body[BodyJoint::LeftFoot], 1, 0.2, p);
  bodyEnds_[LeftToeEnd].set(kBvhEndSiteName, p);
  extendedPosition(body[BodyJoint::Head], body[BodyJoint::Neck], 2, 2.0, p);
  bodyEnds_[HeadEnd].set(kBvhEndSiteName, p);
  extendedPosition(body[BodyJoint::RightHand], body[BodyJoint::RightLowerArm], 0, 0.3, p);
  bodyEnds_[RightHandEnd].set(kBvhEndSiteName, p);
  extendedPosition(body[BodyJoint::LeftHand], body[BodyJoint::LeftLowerArm], 0, 0.3, p);
  bodyEnds_[LeftHandEnd].set(kBvhEndSiteName, p);
  b[BodyJoint::RightToe].addChild(bodyEnds_[RightToeEnd]);
  b[BodyJoint::LeftToe].addChild(bodyEnds_[LeftToeEnd]);
  b[BodyJoint::Head].addChild(bodyEnds_[HeadEnd]);
  // With fingers the wrists carry the finger chains instead, so these End Sites are left out.
  if (withHandEnds) {
    b[BodyJoint::RightHand].addChild(bodyEnds_[RightHandEnd]);
    b[BodyJoint::LeftHand].addChild(bodyEnds_[LeftHandEnd]);
  }
}

void ExportBvh::buildFullTree(const double (*body)[3], const double (*right)[3], const double (*left)[3]) {
  buildBodyTree(body, false);
  struct Side {
    BvhNode* nodes;
    BvhNode* ends;
    const double (*tpose)[3];
    BvhNode& wrist;
    bool isRight;
  };
  const Side sides[2] = {{rightNodes_, rightEnds_, right, bodyNodes_[BodyJoint::RightHand], true},
                         {leftNodes_, leftEnds_, left, bodyNodes_[BodyJoint::LeftHand], false}};
  // Scheme 1 has no joint for the first bone of the four long fingers: their chains start one
  // joint later.
  const bool shortFingers = nameScheme_ == BvhNameScheme::Biomechanical;
  for (const Side& side : sides) {
    // Index 0 gets no node here; each finger chain hangs from the body's wrist node.
    for (int k = 1; k < kHandJointCount; ++k) {
      side.nodes[k].set(side.isRight ? jointNames_.right(k) : jointNames_.left(k), side.tpose[k]);
    }
    for (int f = 0; f < kHandEnds; ++f) {
      const int last = kFingerLast[f];
      const double factor = f == 0 ? kThumbTip : kFingerTip;
      const double* h = side.tpose[last];
      const double* g = side.tpose[last - 1];
      // Unlike the body End Sites, the tip extends the last bone in all three coordinates: a last
      // joint at x 0.10 after one at 0.08 gives a fingertip at x 0.11764.
      const double tip[3] = {h[0] + factor * (h[0] - g[0]), h[1] + factor * (h[1] - g[1]),
                             h[2] + factor * (h[2] - g[2])};
      side.ends[f].set(kBvhEndSiteName, tip);
      // The thumb chain starts at index 1; a long finger starts three joints before its last
      // (index finger 4 to 7), or two in scheme 1 (5 to 7).
      const int first = f == 0 ? 1 : (shortFingers ? last - 2 : last - 3);
      side.wrist.addChild(side.nodes[first]);
      linkChain(side.nodes, first, last);
      side.nodes[last].addChild(side.ends[f]);
    }
  }
}

// Each child's offset is its position minus its parent's, mapped to BVH axes and scaled to
// centimetres: a child 0.1 m above its parent along internal z gets (0, 10, 0). The node itself is
// not touched.
void ExportBvh::computeOffsets(BvhNode& node) {
  for (BvhNode* c : node.children) {
    c->offset[0] = -100.0 * (c->position[0] - node.position[0]);
    c->offset[1] = 100.0 * (c->position[2] - node.position[2]);
    c->offset[2] = 100.0 * (c->position[1] - node.position[1]);
    computeOffsets(*c);
  }
}

// An offset (10, 0, 0) becomes (0, 10, 0) on the right and (0, -10, 0) on the left; Z is
// unchanged.
void ExportBvh::turnForearmOffsets(BvhNode& node, bool right) {
  const double x = node.offset[0];
  const double y = node.offset[1];
  if (right) {
    node.offset[0] = -y;
    node.offset[1] = x;
  } else {
    node.offset[0] = y;
    node.offset[1] = -x;
  }
  for (BvhNode* c : node.children) turnForearmOffsets(*c, right);
}

void ExportBvh::prepareOffsets() {
  BvhNode& hips = bodyNodes_[BodyJoint::Hips];
  computeOffsets(hips);
  // computeOffsets writes only the children, so the Hips offset is set here.
  hips.offset[0] = hips.offset[1] = hips.offset[2] = 0.0;
  if (nameScheme_ == BvhNameScheme::Biomechanical) {
    // The node itself, then each child's subtree: the same as turning the whole subtree.
    turnForearmOffsets(bodyNodes_[BodyJoint::RightLowerArm], true);
    turnForearmOffsets(bodyNodes_[BodyJoint::LeftLowerArm], false);
  }
}

std::string ExportBvh::hierarchyText(int rootJoint) {
  // Reset so the node passed in, at depth 0, is written as ROOT; the text is rebuilt from scratch
  // on each call.
  depth_ = 0;
  hierarchyText_ = "HIERARCHY\n";
  writeHierarchy(bodyNodes_[rootJoint]);
  return hierarchyText_;
}

void ExportBvh::writeHierarchy(const BvhNode& node) {
  const std::string indent(static_cast<size_t>(depth_), '\t');
  std::string& t = hierarchyText_;
  t += indent;
  // Depth alone decides ROOT, so a hand passed as root gets ROOT and the six channels.
  if (depth_ == 0) {
    t += "ROOT " + node.name;
  } else if (node.isEndSite()) {
    t += kBvhEndSiteName;
  } else {
    t += "JOINT " + node.name;
  }
  t += '\n';
  t += indent + "{\n";
  t += indent + "\tOFFSET " + fixedText(node.offset[0], 4) + ' ' + fixedText(node.offset[1], 4) + ' ' +
       fixedText(node.offset[2], 4) + '\n';
  // End Sites carry only an OFFSET; every joint gets the channel order chosen in setSkeleton, the
  // root with three position channels first.
  if (!node.isEndSite()) {
    t += indent + '\t';
    t += depth_ == 0 ? "CHANNELS 6 Xposition Yposition Zposition " : "CHANNELS 3 ";
    t += rotationOrderText_;
    t += '\n';
  }
  // Raised only around the children, so siblings share one indentation and the closing brace
  // matches its opening line.
  ++depth_;
  for (const BvhNode* c : node.children) writeHierarchy(*c);
  --depth_;
  t += indent + "}\n";
}

}  // namespace kinolyt

/*
 * Maps each FnKind to its MFn type number and enumerator name through a table indexed by the kind.
 * The numbers of two kinds depend on the host release and are read from the release table instead.
 * MObject uses these to report its type and answers hasFn by asking its entity which kinds it has.
 */
#include "platform/maya/entity.h"

#include "platform/maya/MFn.h"
#include "platform/maya/MObject.h"
#include "platform/maya/release_values.h"

namespace kinolyt::maya {
namespace {

struct KindInfo {
  // Only the two release-dependent kinds hold -1, and typeNumberOf answers both before it reads
  // the table.
  int number;  // -1: from the release table
  const char* name;
};

// In FnKind order.
constexpr KindInfo kKinds[] = {
    {MFn::kBase, "kBase"},
    {MFn::kNamedObject, "kNamedObject"},
    {MFn::kDependencyNode, "kDependencyNode"},
    {MFn::kDagNode, "kDagNode"},
    {MFn::kTransform, "kTransform"},
    {MFn::kJoint, "kJoint"},
    {MFn::kShape, "kShape"},
    {MFn::kLocator, "kLocator"},
    {MFn::kMesh, "kMesh"},
    {MFn::kGeometryFilt, "kGeometryFilt"},
    {MFn::kBlendShape, "kBlendShape"},
    {MFn::kGroupParts, "kGroupParts"},
    {-1, "kSkinClusterFilter"},
    {MFn::kAnimCurve, "kAnimCurve"},
    {MFn::kAnimCurveTimeToAngular, "kAnimCurveTimeToAngular"},
    {MFn::kAnimCurveTimeToDistance, "kAnimCurveTimeToDistance"},
    {MFn::kAnimCurveTimeToTime, "kAnimCurveTimeToTime"},
    {MFn::kAnimCurveTimeToUnitless, "kAnimCurveTimeToUnitless"},
    {-1, "kPluginDependNode"},
    {MFn::kPlugin, "kPlugin"},
    {MFn::kAttribute, "kAttribute"},
};
// The table needs exactly one row per FnKind, in order, for indexing by kind to land on the right
// row.
static_assert(sizeof(kKinds) / sizeof(kKinds[0]) == static_cast<std::size_t>(FnKind::Count));

}  // namespace

int typeNumberOf(FnKind kind) {
  if (kind == FnKind::SkinClusterFilter) return hostRelease().skinClusterFilterType;
  if (kind == FnKind::PluginDependNode) return hostRelease().pluginDependNodeType;
  if (kind >= FnKind::Count) return MFn::kInvalid;
  return kKinds[static_cast<int>(kind)].number;
}

const char* typeNameOf(FnKind kind) {
  if (kind >= FnKind::Count) return "kInvalid";
  return kKinds[static_cast<int>(kind)].name;
}

Entity::~Entity() = default;

}  // namespace kinolyt::maya

using kinolyt::maya::FnKind;
using kinolyt::maya::typeNumberOf;

const MObject MObject::kNullObj;

bool MObject::hasFn(MFn::Type type) const {
  // A null object fits no type, and kInvalid never matches.
  if (!entity_ || type == MFn::kInvalid) return false;
  // Tries each kind whose number equals the asked type. An object therefore answers true for its
  // most-derived kind and for every kind its entity reports through hasKind.
  for (int k = 0; k < static_cast<int>(FnKind::Count); ++k) {
    FnKind kind = static_cast<FnKind>(k);
    if (typeNumberOf(kind) == type && entity_->hasKind(kind)) return true;
  }
  return false;
}

MFn::Type MObject::apiType() const {
  if (!entity_) return MFn::kInvalid;
  // Gives only the most-derived kind's number, while hasFn also accepts the kinds it derives from.
  return static_cast<MFn::Type>(typeNumberOf(entity_->kind()));
}

const char* MObject::apiTypeStr() const {
  if (!entity_) return "kInvalid";
  return kinolyt::maya::typeNameOf(entity_->kind());
}

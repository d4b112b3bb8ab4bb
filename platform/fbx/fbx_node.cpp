/*
 * Implements scene nodes and the objects attached to them. A node keeps its parent and children as
 * plain pointers and mirrors each parent-to-child link as a source connection; attributes,
 * deformers, shapes and channels find one another only through source and destination connections.
 * Geometry keeps its control points in points_ and syncs them with its "Vertices" element:
 * finishRead fills points_ from the elements after reading, and prepareForWrite rebuilds the
 * elements only when a setter marked the data dirty. Meshes encode polygon ends by negating the
 * last index, and shapes are written as offsets from their base geometry. Blend-shape channels
 * copy DeformPercent between their property and their element in both directions.
 */
#include "platform/fbx/fbx_node.h"

#include <algorithm>
#include <cmath>

#include "platform/fbx/fbx_animation.h"
#include "platform/fbx/fbx_pose.h"
#include "platform/fbx/fbx_scene.h"

namespace kinolyt::fbx {
namespace {

// An empty Properties70 element; each constructor below pushes one into extra_ at a fixed position
// among its other elements.
Element placeholder() { return Element("Properties70"); }

// Starts from a default-constructed matrix and sets only its translation, so the result moves a
// point by v and nothing else.
FbxAMatrix translationMatrix(const FbxDouble3& v) {
  FbxAMatrix m;
  m.SetT(FbxVector4(v[0], v[1], v[2]));
  return m;
}

// Writes only the diagonal, so the result has no translation or rotation beyond that of a default
// matrix.
FbxAMatrix scalingMatrix(const FbxDouble3& s) {
  FbxAMatrix m;
  for (int i = 0; i < 3; ++i) m.m[i][i] = s[i];
  return m;
}

// Used to undo a pivot: translating by p, transforming, then translating by -p keeps the point p
// fixed.
FbxDouble3 negate(const FbxDouble3& v) { return {-v[0], -v[1], -v[2]}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// FbxNode

FbxNode::FbxNode(FbxManager* manager, const char* name)
    : FbxObject(manager, name, "Model", "Model", "Null"),
      LclTranslation(this, "Lcl Translation"),
      LclRotation(this, "Lcl Rotation"),
      LclScaling(this, "Lcl Scaling"),
      RotationOrder(this, "RotationOrder"),
      RotationActive(this, "RotationActive"),
      PreRotation(this, "PreRotation"),
      PostRotation(this, "PostRotation"),
      RotationOffset(this, "RotationOffset"),
      RotationPivot(this, "RotationPivot"),
      ScalingOffset(this, "ScalingOffset"),
      ScalingPivot(this, "ScalingPivot"),
      InheritType(this, "InheritType"),
      Visibility(this, "Visibility") {
  extra_.emplace_back("Version", std::vector<Value>{Value::int32(232)});
  extra_.push_back(placeholder());
  extra_.emplace_back("Shading", std::vector<Value>{Value::boolean(true)});
  extra_.emplace_back("Culling", std::vector<Value>{Value::string("CullingOff")});
}

// Gives null for a null manager; the node is created with no container.
FbxNode* FbxNode::Create(FbxManager* manager, const char* name) {
  return manager ? manager->createObject<FbxNode>(nullptr, name) : nullptr;
}

// Uses the container's manager; a null container gives null.
FbxNode* FbxNode::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxNode>(container, name) : nullptr;
}

const PropertyEntry* FbxNode::builtinDefault(std::string_view name) const { return builtinProperty(name); }

bool FbxNode::AddChild(FbxNode* child) {
  // Rejects a null child, the node itself, and any child whose id_ is 0.
  if (!child || child == this || child->id_ == 0) return false;
  // Walks from this node up to the root; if the child is found there, it is an ancestor, and
  // adding it would close a loop. Example: with A over B over C, C->AddChild(A) finds A on the
  // walk and returns false.
  for (const FbxNode* a = this; a; a = a->parent_)
    if (a == child) return false;  // would make a cycle
  // Re-adding an existing child succeeds without adding a duplicate entry or connection.
  if (child->parent_ == this) return true;
  // Reparenting detaches the child from its old parent first, which also drops the old connection.
  if (child->parent_) child->parent_->RemoveChild(child);
  children_.push_back(child);
  child->parent_ = this;
  ConnectSrcObject(child);
  return true;
}

// Returns null, changing nothing, when the node is not a direct child; otherwise it clears the
// child's parent and drops the source connection.
FbxNode* FbxNode::RemoveChild(FbxNode* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return nullptr;
  children_.erase(it);
  child->parent_ = nullptr;
  DisconnectSrcObject(child);
  return child;
}

// The recursive count is taken with an explicit stack and covers every descendant except the node
// itself. Example: a root with two children, each with one child, gives 2 + 1 + 1 = 4.
int FbxNode::GetChildCount(bool recursive) const {
  if (!recursive) return static_cast<int>(children_.size());
  int n = 0;
  std::vector<const FbxNode*> stack{this};
  while (!stack.empty()) {
    const FbxNode* node = stack.back();
    stack.pop_back();
    n += static_cast<int>(node->children_.size());
    for (const FbxNode* c : node->children_) stack.push_back(c);
  }
  return n;
}

FbxNode* FbxNode::GetChild(int index) const {
  return (index >= 0 && index < static_cast<int>(children_.size())) ? children_[static_cast<size_t>(index)] : nullptr;
}

// Searches breadth first, so the match nearest the top wins; without recursive only direct
// children are checked. The node itself is never matched, and the third parameter is ignored.
FbxNode* FbxNode::FindChild(const char* name, bool recursive, bool) const {
  if (!name) return nullptr;
  std::vector<const FbxNode*> queue{this};
  for (size_t q = 0; q < queue.size(); ++q) {
    for (FbxNode* c : queue[q]->children_) {
      if (c->name_ == name) return c;
      if (recursive) queue.push_back(c);
    }
  }
  return nullptr;
}

bool FbxNode::SetNodeAttribute(FbxNodeAttribute* attribute) {
  if (!attribute) return false;
  // Other attributes are collected first and disconnected afterwards, because disconnecting
  // changes srcs_ and would disturb the loop over it.
  std::vector<FbxObject*> old;
  for (const Link& l : srcs_)
    if (dynamic_cast<FbxNodeAttribute*>(l.object) && l.object != attribute) old.push_back(l.object);
  for (FbxObject* o : old) DisconnectSrcObject(o);
  if (!IsConnectedSrc(attribute)) ConnectSrcObject(attribute);
  // Only skeleton, mesh and null attributes change the node's subclass; for any other type
  // subClass_ stays as it was.
  switch (attribute->GetAttributeType()) {
    case FbxNodeAttribute::eSkeleton: subClass_ = "LimbNode"; break;
    case FbxNodeAttribute::eMesh: subClass_ = "Mesh"; break;
    case FbxNodeAttribute::eNull: subClass_ = "Null"; break;
    default: break;
  }
  return true;
}

// After SetNodeAttribute this is the one attribute left connected; with several connected by other
// means, it is the first.
FbxNodeAttribute* FbxNode::GetNodeAttribute() const { return GetSrcObject<FbxNodeAttribute>(0); }
int FbxNode::GetNodeAttributeCount() const { return GetSrcObjectCount<FbxNodeAttribute>(); }
FbxNodeAttribute* FbxNode::GetNodeAttributeByIndex(int index) const { return GetSrcObject<FbxNodeAttribute>(index); }
// Null when there is no attribute or when the first one is not a skeleton; GetMesh works the same
// way.
FbxSkeleton* FbxNode::GetSkeleton() const { return dynamic_cast<FbxSkeleton*>(GetNodeAttribute()); }
FbxMesh* FbxNode::GetMesh() const { return dynamic_cast<FbxMesh*>(GetNodeAttribute()); }

void FbxNode::propertySet(std::string_view name) {
  // Only these three names turn RotationActive on; setting LclRotation or the pivots and offsets
  // leaves it unchanged.
  if (name == "RotationOrder" || name == "PreRotation" || name == "PostRotation") RotationActive.Set(true);
}

// The pivot set is ignored. A stored order outside 0 to 6 falls back to XYZ, e.g. a RotationOrder
// of 9 is evaluated as XYZ.
EFbxRotationOrder FbxNode::GetRotationOrder(EPivotSet) const {
  if (!RotationActive.Get()) return EFbxRotationOrder::eEulerXYZ;
  int64_t v = RotationOrder.GetInt();
  return (v >= 0 && v <= 6) ? static_cast<EFbxRotationOrder>(v) : EFbxRotationOrder::eEulerXYZ;
}

void FbxNode::GetRotationOrder(EPivotSet pivotSet, EFbxRotationOrder& order) const { order = GetRotationOrder(pivotSet); }

// Goes through RotationOrder.Set, so this also turns RotationActive on by way of propertySet.
void FbxNode::SetRotationOrder(EPivotSet, EFbxRotationOrder order) { RotationOrder.Set(static_cast<int>(order)); }

// A value outside 0 to 2 is read as RrSs, the same as 0.
FbxNode::EInheritType FbxNode::GetTransformationInheritType() const {
  int64_t v = InheritType.GetInt();
  return (v >= 0 && v <= 2) ? static_cast<EInheritType>(v) : eInheritRrSs;
}

void FbxNode::SetTransformationInheritType(EInheritType type) { InheritType.Set(static_cast<int>(type)); }

FbxAMatrix FbxNode::EvaluateLocalTransform(FbxTime) const {
  // L = T * Roff * Rp * Rpre * R * Rpost^-1 * Rp^-1 * Soff * Sp * S * Sp^-1 (rightmost applied first).
  FbxDouble3 rp = RotationPivot.Get(), sp = ScalingPivot.Get();
  // The time is ignored. Pre- and post-rotation always use XYZ order, while LclRotation uses the
  // node's own order; while rotation is inactive, both are the default matrix and the order is
  // XYZ.
  bool active = RotationActive.Get();
  FbxAMatrix rpre = active ? rotationMatrix(PreRotation.Get(), EFbxRotationOrder::eEulerXYZ) : FbxAMatrix();
  FbxAMatrix rpost = active ? rotationMatrix(PostRotation.Get(), EFbxRotationOrder::eEulerXYZ) : FbxAMatrix();
  FbxAMatrix r = rotationMatrix(LclRotation.Get(), GetRotationOrder());
  // Example: with translation (1,0,0), scaling pivot (0,1,0) and scaling (2,2,2), the point
  // (0,1,0) goes to (0,0,0), stays there when scaled, returns to (0,1,0) and ends at (1,1,0), so
  // the scaling pivot itself is not moved by the scaling.
  FbxAMatrix m = translationMatrix(LclTranslation.Get()) * translationMatrix(RotationOffset.Get()) *
                 translationMatrix(rp) * rpre * r * rpost.Inverse() * translationMatrix(negate(rp)) *
                 translationMatrix(ScalingOffset.Get()) * translationMatrix(sp) * scalingMatrix(LclScaling.Get()) *
                 translationMatrix(negate(sp));
  return m;
}

FbxAMatrix FbxNode::EvaluateGlobalTransform(FbxTime time) const {
  std::vector<const FbxNode*> chain;
  // The chain runs from the node up to the root and is walked in reverse, so each parent's global
  // is ready before its child is combined with it.
  for (const FbxNode* n = this; n; n = n->parent_) chain.push_back(n);
  FbxAMatrix global;
  bool first = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const FbxNode* n = *it;
    FbxAMatrix local = n->EvaluateLocalTransform(time);
    // The topmost node's local transform is its global one, and its own inheritance type is never
    // consulted.
    if (first) {
      global = local;
      first = false;
      continue;
    }
    // The inheritance type is read from the child, not from the parent.
    EInheritType type = n->GetTransformationInheritType();
    if (type == eInheritRSrs) {
      global = global * local;
      continue;
    }
    // The parent's rotation and the local rotation and scaling, with the parent's scaling applied
    // on the child's scaling axes (RrSs) or not at all (Rrs).
    FbxAMatrix parentRotation, localRotation;
    parentRotation.SetQ(global.GetQ());
    localRotation.SetQ(local.GetQ());
    FbxVector4 ls = local.GetS(), ps = global.GetS();
    FbxAMatrix scaling;
    for (int i = 0; i < 3; ++i) scaling.m[i][i] = type == eInheritRrSs ? ls[i] * ps[i] : ls[i];
    // The child's translation goes through the parent's full global matrix. Example: a parent at
    // the origin with scaling (2,2,2) and a child with local translation (1,0,0) give t = (2,0,0);
    // the child's scaling becomes 2 under RrSs and stays 1 under Rrs.
    FbxVector4 t = global.MultT(local.GetT());
    global = parentRotation * localRotation * scaling;
    global.SetT(t);
  }
  return global;
}

void FbxNode::Destroy() {
  // The children are detached, not destroyed, and become roots of their own; each RemoveChild
  // shrinks children_, which ends the loop.
  if (parent_) parent_->RemoveChild(this);
  while (!children_.empty()) RemoveChild(children_.back());
  // Every pose in the scene drops this node before the object itself is destroyed.
  if (scene_)
    for (FbxObject* m : scene_->members())
      if (auto* pose = dynamic_cast<FbxPose*>(m)) pose->forgetNode(this);
  FbxObject::Destroy();
}

// ---------------------------------------------------------------------------------------------
// Attributes

int FbxNodeAttribute::GetNodeCount() const { return GetDstObjectCount<FbxNode>(); }
// Gives the nodes that hold this attribute as a source, as SetNodeAttribute connects it.
FbxNode* FbxNodeAttribute::GetNode(int index) const { return GetDstObject<FbxNode>(index); }

FbxSkeleton::FbxSkeleton(FbxManager* manager, const char* name)
    : FbxNodeAttribute(manager, name, "NodeAttribute", "NodeAttribute", "Root"),
      Size(this, "Size"),
      LimbLength(this, "LimbLength") {
  // These defaults match type_'s starting value eRoot: the subclass "Root" and TypeFlags
  // "Skeleton", "Root".
  extra_.push_back(placeholder());
  extra_.emplace_back("TypeFlags", std::vector<Value>{Value::string("Skeleton"), Value::string("Root")});
}

FbxSkeleton* FbxSkeleton::Create(FbxManager* manager, const char* name) {
  return manager ? manager->createObject<FbxSkeleton>(nullptr, name) : nullptr;
}

FbxSkeleton* FbxSkeleton::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxSkeleton>(container, name) : nullptr;
}

const PropertyEntry* FbxSkeleton::builtinDefault(std::string_view name) const { return builtinProperty(name); }

void FbxSkeleton::SetSkeletonType(EType type) {
  // type_ keeps the value passed in, while a value outside the enum only picks the "LimbNode"
  // name.
  type_ = type;
  static constexpr const char* kNames[] = {"Root", "Limb", "LimbNode", "Effector"};
  subClass_ = kNames[type >= eRoot && type <= eEffector ? type : eLimbNode];
  // Rewrites TypeFlags to agree with the type: "Root" is kept only for eRoot. Example: eLimb gives
  // the subclass "Limb" and TypeFlags {"Skeleton"}.
  for (Element& e : extra_) {
    if (e.name != "TypeFlags") continue;
    e.values = {Value::string("Skeleton")};
    if (type == eRoot) e.values.push_back(Value::string("Root"));
  }
}

FbxNull::FbxNull(FbxManager* manager, const char* name)
    : FbxNodeAttribute(manager, name, "NodeAttribute", "NodeAttribute", "Null") {
  extra_.push_back(placeholder());
  extra_.emplace_back("TypeFlags", std::vector<Value>{Value::string("Null")});
}

FbxNull* FbxNull::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxNull>(container, name) : nullptr;
}

// The kind is recovered from the subclass string alone; any other subclass gives eUnknown.
FbxNodeAttribute::EType FbxOtherAttribute::GetAttributeType() const {
  if (subClass_ == "Camera") return eCamera;
  if (subClass_ == "Light") return eLight;
  if (subClass_ == "Marker") return eMarker;
  if (subClass_ == "NurbsCurve") return eNurbsCurve;
  if (subClass_ == "Line") return eLine;
  return eUnknown;
}

// ---------------------------------------------------------------------------------------------
// Geometry

int FbxGeometry::GetDeformerCount() const { return GetSrcObjectCount<FbxDeformer>(); }

// Counts only source deformers whose type matches; GetDeformerCount() without a type counts them
// all.
int FbxGeometry::GetDeformerCount(FbxDeformer::EDeformerType type) const {
  int n = 0;
  for (const Link& l : srcs_)
    if (auto* d = dynamic_cast<FbxDeformer*>(l.object); d && d->GetDeformerType() == type) ++n;
  return n;
}

// The index counts only deformers of the given type. Example: an index of 1 skips the first match
// and returns the second; a negative index never reaches 0 and gives null.
FbxDeformer* FbxGeometry::GetDeformer(int index, FbxDeformer::EDeformerType type) const {
  for (const Link& l : srcs_)
    if (auto* d = dynamic_cast<FbxDeformer*>(l.object); d && d->GetDeformerType() == type)
      if (index-- == 0) return d;
  return nullptr;
}

FbxDeformer* FbxGeometry::GetDeformer(int index) const { return GetSrcObject<FbxDeformer>(index); }

// Returns the number of deformers of its type minus one, which is the new deformer's index within
// that type when its connection comes last in srcs_; a null deformer gives -1.
int FbxGeometry::AddDeformer(FbxDeformer* deformer) {
  if (!deformer) return -1;
  ConnectSrcObject(deformer);
  return GetDeformerCount(deformer->GetDeformerType()) - 1;
}

// blendShapeIndex counts blend-shape deformers only; any missing blend shape or channel gives
// null.
FbxAnimCurve* FbxGeometry::GetShapeChannel(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer, bool create) {
  auto* blendShape = dynamic_cast<FbxBlendShape*>(GetDeformer(blendShapeIndex, FbxDeformer::eBlendShape));
  if (!blendShape) return nullptr;
  FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(channelIndex);
  if (!channel) return nullptr;
  return channel->DeformPercent.GetCurve(layer, create);
}

int FbxGeometry::GetControlPointsCount() const { return static_cast<int>(points_.size()); }

FbxVector4 FbxGeometry::GetControlPointAt(int index) const {
  // An index out of range gives a default vector instead of failing.
  return (index >= 0 && index < static_cast<int>(points_.size())) ? points_[static_cast<size_t>(index)] : FbxVector4();
}

void FbxGeometry::InitControlPoints(int count) {
  // A negative count is taken as 0. Marking the points dirty makes prepareForWrite replace the
  // stored Vertices element.
  points_.assign(static_cast<size_t>(std::max(count, 0)), FbxVector4());
  pointsDirty_ = true;
}

void FbxGeometry::SetControlPointAt(const FbxVector4& point, int index) {
  if (index < 0) return;
  // Grows the array to reach the index, filling gaps with default vectors. Example: with 3 points,
  // index 5 makes 6, with points 3 and 4 left at their defaults.
  if (static_cast<size_t>(index) >= points_.size()) points_.resize(static_cast<size_t>(index) + 1);
  points_[static_cast<size_t>(index)] = point;
  pointsDirty_ = true;
}

namespace {

// Replaces (or adds) the child element of this name.
void setChild(std::vector<Element>& children, const char* name, std::vector<Value> values) {
  for (Element& e : children)
    if (e.name == name) {
      e.values = std::move(values);
      return;
    }
  children.emplace_back(name, std::move(values));
}

// Gives the first element with the name, or null.
const Element* childOf(const std::vector<Element>& children, const char* name) {
  for (const Element& e : children)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

void FbxGeometry::finishRead() {
  if (const Element* v = childOf(extra_, "Vertices"); v && !v->values.empty()) {
    std::vector<double> d = v->values[0].toDoubles();
    // Three doubles make one point and a remainder is dropped, e.g. 7 values give 2 points. The
    // dirty flag is not set here, so the read element is written back as it is unless a setter
    // changes the points.
    points_.resize(d.size() / 3);
    for (size_t i = 0; i < points_.size(); ++i) points_[i] = FbxVector4(d[3 * i], d[3 * i + 1], d[3 * i + 2]);
  }
}

void FbxGeometry::prepareForWrite() {
  // Only x, y and z of each point are written; the fourth component is not stored.
  if (!pointsDirty_) return;
  std::vector<double> d;
  d.reserve(points_.size() * 3);
  for (const FbxVector4& p : points_) d.insert(d.end(), {p[0], p[1], p[2]});
  setChild(extra_, "Vertices", {Value::float64Array(std::move(d))});
}

FbxMesh::FbxMesh(FbxManager* manager, const char* name) : FbxGeometry(manager, name, "Geometry", "Geometry", "Mesh") {
  extra_.push_back(placeholder());
  extra_.emplace_back("GeometryVersion", std::vector<Value>{Value::int32(124)});
}

FbxMesh* FbxMesh::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxMesh>(container, name) : nullptr;
}

void FbxMesh::BeginPolygon() {
  // Beginning a new polygon closes one still open, so calls without EndPolygon still separate
  // polygons.
  if (open_) EndPolygon();
  open_ = true;
  // A polygon starts at the current length of the index list.
  polygonStarts_.push_back(static_cast<int32_t>(polygonVertices_.size()));
}

void FbxMesh::AddPolygon(int controlPointIndex) {
  // Adding a vertex with no polygon open begins one. The index is stored as given until EndPolygon
  // marks the last one.
  if (!open_) BeginPolygon();
  polygonVertices_.push_back(controlPointIndex);
  polygonsDirty_ = true;
}

void FbxMesh::EndPolygon() {
  if (!open_) return;
  open_ = false;
  // A polygon that received no vertices is dropped, so empty Begin/End pairs leave no entry.
  if (polygonVertices_.size() == static_cast<size_t>(polygonStarts_.back())) {
    polygonStarts_.pop_back();
    return;
  }
  int32_t& last = polygonVertices_.back();
  // Marks the end of the polygon. Example: index 2 becomes -3 and index 0 becomes -1, so even
  // vertex 0 can carry the mark.
  last = -(last + 1);
  polygonsDirty_ = true;
}

// A polygon still open is already counted.
int FbxMesh::GetPolygonCount() const { return static_cast<int>(polygonStarts_.size()); }

// A polygon runs up to the next polygon's start, or to the end of the list for the last one.
// Example: starts {0, 3} and 7 indices give polygon 1 a size of 4.
int FbxMesh::GetPolygonSize(int polygon) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  size_t start = static_cast<size_t>(polygonStarts_[static_cast<size_t>(polygon)]);
  size_t end = static_cast<size_t>(polygon) + 1 < polygonStarts_.size()
                   ? static_cast<size_t>(polygonStarts_[static_cast<size_t>(polygon) + 1])
                   : polygonVertices_.size();
  return static_cast<int>(end - start);
}

int FbxMesh::GetPolygonVertex(int polygon, int position) const {
  int size = GetPolygonSize(polygon);
  if (size < 0 || position < 0 || position >= size) return -1;
  int32_t v = polygonVertices_[static_cast<size_t>(polygonStarts_[static_cast<size_t>(polygon)] + position)];
  // Decodes a marked end index: -3 gives back 2.
  return v < 0 ? -(v + 1) : v;
}

void FbxMesh::finishRead() {
  FbxGeometry::finishRead();
  if (const Element* p = childOf(extra_, "PolygonVertexIndex"); p && !p->values.empty()) {
    // A new polygon begins at the first index and after each negative one. Example: {0, 1, -3, 2,
    // 3, 4, -1} gives starts {0, 3}; indices after the last negative value form one more polygon.
    polygonVertices_ = p->values[0].toInt32s();
    polygonStarts_.clear();
    bool start = true;
    for (size_t i = 0; i < polygonVertices_.size(); ++i) {
      if (start) polygonStarts_.push_back(static_cast<int32_t>(i));
      start = polygonVertices_[i] < 0;
    }
  }
}

void FbxMesh::prepareForWrite() {
  FbxGeometry::prepareForWrite();
  // An open polygon is closed first, so its last index is marked before the list is written.
  if (open_) EndPolygon();
  if (polygonsDirty_) setChild(extra_, "PolygonVertexIndex", {Value::int32Array(polygonVertices_)});
}

FbxShape::FbxShape(FbxManager* manager, const char* name) : FbxGeometry(manager, name, "Geometry", "Geometry", "Shape") {
  extra_.push_back(placeholder());
  extra_.emplace_back("Version", std::vector<Value>{Value::int32(100)});
}

FbxShape* FbxShape::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxShape>(container, name) : nullptr;
}

// The first channel that holds this shape as a source.
FbxBlendShapeChannel* FbxShape::GetBlendShapeChannel() const { return GetDstObject<FbxBlendShapeChannel>(); }

// Follows shape to channel to blend shape to geometry; a missing link anywhere gives null.
FbxGeometry* FbxShape::GetBaseGeometry() const {
  FbxBlendShapeChannel* channel = GetBlendShapeChannel();
  FbxBlendShape* blendShape = channel ? channel->GetBlendShapeDeformer() : nullptr;
  return blendShape ? blendShape->GetGeometry() : nullptr;
}

// Since points_ stays empty and pointsDirty_ stays false, prepareForWrite leaves the Indexes,
// Vertices and Normals elements as they were read.
void FbxShape::finishRead() {
  // A shape stores offsets of some control points; its full control points are not needed to
  // keep or animate it, so they are only computed for shapes built through the kit.
}

void FbxShape::prepareForWrite() {
  if (!pointsDirty_) return;
  // Without a base geometry each point is compared with a default vector, so its offset is the
  // point itself.
  FbxGeometry* base = GetBaseGeometry();
  std::vector<int32_t> indexes;
  std::vector<double> deltas;
  for (size_t i = 0; i < points_.size(); ++i) {
    FbxVector4 b = base ? base->GetControlPointAt(static_cast<int>(i)) : FbxVector4();
    double dx = points_[i][0] - b[0], dy = points_[i][1] - b[1], dz = points_[i][2] - b[2];
    // Points exactly equal to the base are skipped. Example: base point 4 at (1,0,0) and shape
    // point 4 at (1,0.5,0) write index 4 with offset (0,0.5,0). Base points past the end of
    // points_ are not considered.
    if (dx == 0 && dy == 0 && dz == 0) continue;
    indexes.push_back(static_cast<int32_t>(i));
    deltas.insert(deltas.end(), {dx, dy, dz});
  }
  // One zero normal offset is written for every offset value, keeping the three arrays the same
  // length.
  std::vector<double> normals(deltas.size(), 0.0);
  setChild(extra_, "Indexes", {Value::int32Array(std::move(indexes))});
  setChild(extra_, "Vertices", {Value::float64Array(std::move(deltas))});
  setChild(extra_, "Normals", {Value::float64Array(std::move(normals))});
}

// ---------------------------------------------------------------------------------------------
// Blend shapes

FbxBlendShape::FbxBlendShape(FbxManager* manager, const char* name)
    : FbxDeformer(manager, name, "Deformer", "Deformer", "BlendShape") {
  // Unlike the other constructors, this one adds no Properties70 placeholder and turns
  // hasPropertyList_ off.
  extra_.emplace_back("Version", std::vector<Value>{Value::int32(100)});
  hasPropertyList_ = false;
}

FbxBlendShape* FbxBlendShape::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxBlendShape>(container, name) : nullptr;
}

// Returns the connection result unchanged.
bool FbxBlendShape::AddBlendShapeChannel(FbxBlendShapeChannel* channel) { return ConnectSrcObject(channel); }
int FbxBlendShape::GetBlendShapeChannelCount() const { return GetSrcObjectCount<FbxBlendShapeChannel>(); }
FbxBlendShapeChannel* FbxBlendShape::GetBlendShapeChannel(int index) const {
  return GetSrcObject<FbxBlendShapeChannel>(index);
}
// The first geometry holding this blend shape as a source, as AddDeformer connects it.
FbxGeometry* FbxBlendShape::GetGeometry() const { return GetDstObject<FbxGeometry>(); }

FbxBlendShapeChannel::FbxBlendShapeChannel(FbxManager* manager, const char* name)
    : FbxObject(manager, name, "Deformer", "SubDeformer", "BlendShapeChannel"), DeformPercent(this, "DeformPercent") {
  extra_.emplace_back("Version", std::vector<Value>{Value::int32(100)});
  // The weight starts at 0, and FullWeights starts empty and grows by one value for each target
  // shape.
  extra_.emplace_back("DeformPercent", std::vector<Value>{Value::float64(0)});
  extra_.emplace_back("FullWeights", std::vector<Value>{Value::float64Array({})});
  extra_.push_back(placeholder());
}

FbxBlendShapeChannel* FbxBlendShapeChannel::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxBlendShapeChannel>(container, name) : nullptr;
}

const PropertyEntry* FbxBlendShapeChannel::builtinDefault(std::string_view name) const {
  // A channel without a DeformPercent property takes its weight from its DeformPercent element.
  if (name == "DeformPercent") {
    if (const Element* e = childOf(extra_, "DeformPercent"); e && !e->values.empty()) {
      // A per-thread copy is filled and returned, so the pointer stays valid, but the next call on
      // the same thread overwrites what it points to.
      thread_local PropertyEntry fromElement;
      fromElement = *builtinProperty(name);
      // Example: a DeformPercent element of 35 makes the default value 35 instead of the builtin
      // one.
      fromElement.values = {Value::float64(e->values[0].toDouble())};
      return &fromElement;
    }
  }
  return builtinProperty(name);
}

bool FbxBlendShapeChannel::AddTargetShape(FbxShape* shape, double fullWeight) {
  // When the connection fails, no weight is added, so FullWeights keeps one value per connected
  // shape, in order; e.g. two shapes added with 100 and 50 give {100, 50}.
  if (!ConnectSrcObject(shape)) return false;
  for (Element& e : extra_)
    if (e.name == "FullWeights" && !e.values.empty()) {
      std::vector<double> w = e.values[0].toDoubles();
      w.push_back(fullWeight);
      e.values[0] = Value::float64Array(std::move(w));
    }
  return true;
}

int FbxBlendShapeChannel::GetTargetShapeCount() const { return GetSrcObjectCount<FbxShape>(); }
FbxShape* FbxBlendShapeChannel::GetTargetShape(int index) const { return GetSrcObject<FbxShape>(index); }
FbxBlendShape* FbxBlendShapeChannel::GetBlendShapeDeformer() const { return GetDstObject<FbxBlendShape>(); }

void FbxBlendShapeChannel::prepareForWrite() {
  // Copies the channel's own DeformPercent value into the element so that both agree in the file;
  // without such an entry the element keeps its value.
  if (const PropertyEntry* p = findEntry("DeformPercent"); p && !p->values.empty())
    for (Element& e : extra_)
      if (e.name == "DeformPercent") e.values = {Value::float64(p->values[0].toDouble())};
}

}  // namespace kinolyt::fbx

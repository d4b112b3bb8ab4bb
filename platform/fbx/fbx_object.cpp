/*
 * Builds the table of built-in property descriptions once, and implements the two-sided
 * connections and property lists of objects, along with the property handles that read and write
 * them. Each connection is stored twice: as a Link in the destination's srcs_ and as one pointer
 * per link in the source's dsts_. addLink and removeLinksFrom keep those two lists in step. A
 * property read takes the first entry found in the object's own list, then its scene's template,
 * then the built-in default. A write first makes an own entry shaped like that one, then calls
 * propertySet. Curve nodes are found through both connection lists.
 */
#include "platform/fbx/fbx_object.h"

#include <algorithm>
#include <map>

#include "platform/fbx/fbx_animation.h"
#include "platform/fbx/fbx_scene.h"

namespace kinolyt::fbx {
namespace {

// Builds one row of the built-in table; d3, d1, i1, l1 and s1 wrap its values so each row stays a
// single call.
PropertyEntry entry(const char* name, const char* type, const char* label, const char* flags,
                    std::vector<Value> values) {
  PropertyEntry e;
  e.name = name;
  e.type = type;
  e.label = label;
  e.flags = flags;
  e.values = std::move(values);
  return e;
}
std::vector<Value> d3(double x, double y, double z) { return {Value::float64(x), Value::float64(y), Value::float64(z)}; }
std::vector<Value> d1(double x) { return {Value::float64(x)}; }
std::vector<Value> i1(int32_t x) { return {Value::int32(x)}; }
std::vector<Value> l1(int64_t x) { return {Value::int64(x)}; }
std::vector<Value> s1(const char* x) { return {Value::string(x)}; }

using PropertyTable = std::map<std::string, PropertyEntry, std::less<>>;

// Keyed by name with a transparent comparator so builtinProperty can search with a string_view
// without building a string; emplace keeps the first row of a name, so a repeated name would not
// overwrite it.
PropertyTable makeBuiltinTable() {
  PropertyTable t;
  auto add = [&](PropertyEntry e) { t.emplace(e.name, std::move(e)); };
  // Each row gives name, type, label, flags and default values; the three local transform rows use
  // their own name as type and carry flag A.
  add(entry("Lcl Translation", "Lcl Translation", "", "A", d3(0, 0, 0)));
  add(entry("Lcl Rotation", "Lcl Rotation", "", "A", d3(0, 0, 0)));
  add(entry("Lcl Scaling", "Lcl Scaling", "", "A", d3(1, 1, 1)));
  add(entry("Visibility", "Visibility", "", "A", d1(1)));
  add(entry("Visibility Inheritance", "Visibility Inheritance", "", "", i1(1)));
  add(entry("RotationOrder", "enum", "", "", i1(0)));
  add(entry("RotationActive", "bool", "", "", i1(0)));
  add(entry("InheritType", "enum", "", "", i1(0)));
  add(entry("DefaultAttributeIndex", "int", "Integer", "", i1(-1)));
  // These eight share type, label and a zero default; GeometricScaling, next, differs only by its
  // default of one per axis.
  for (const char* v : {"PreRotation", "PostRotation", "RotationOffset", "RotationPivot", "ScalingOffset",
                        "ScalingPivot", "GeometricTranslation", "GeometricRotation"})
    add(entry(v, "Vector3D", "Vector", "", d3(0, 0, 0)));
  add(entry("GeometricScaling", "Vector3D", "Vector", "", d3(1, 1, 1)));
  add(entry("Size", "double", "Number", "", d1(100)));
  add(entry("LimbLength", "double", "Number", "H", d1(1)));
  add(entry("DeformPercent", "Number", "", "A", d1(0)));
  add(entry("Description", "KString", "", "", s1("")));
  add(entry("LocalStart", "KTime", "Time", "", l1(0)));
  add(entry("LocalStop", "KTime", "Time", "", l1(0)));
  add(entry("ReferenceStart", "KTime", "Time", "", l1(0)));
  add(entry("ReferenceStop", "KTime", "Time", "", l1(0)));
  add(entry("UpAxis", "int", "Integer", "", i1(1)));
  add(entry("UpAxisSign", "int", "Integer", "", i1(1)));
  add(entry("FrontAxis", "int", "Integer", "", i1(2)));
  add(entry("FrontAxisSign", "int", "Integer", "", i1(1)));
  add(entry("CoordAxis", "int", "Integer", "", i1(0)));
  add(entry("CoordAxisSign", "int", "Integer", "", i1(1)));
  add(entry("OriginalUpAxis", "int", "Integer", "", i1(1)));
  add(entry("OriginalUpAxisSign", "int", "Integer", "", i1(1)));
  add(entry("UnitScaleFactor", "double", "Number", "", d1(1)));
  add(entry("OriginalUnitScaleFactor", "double", "Number", "", d1(1)));
  add(entry("AmbientColor", "ColorRGB", "Color", "", d3(0, 0, 0)));
  add(entry("DefaultCamera", "KString", "", "", s1("Producer Perspective")));
  add(entry("TimeMode", "enum", "", "", i1(FbxTime::eFrames30)));
  add(entry("TimeProtocol", "enum", "", "", i1(2)));
  add(entry("SnapOnFrameMode", "enum", "", "", i1(0)));
  add(entry("TimeSpanStart", "KTime", "Time", "", l1(0)));
  add(entry("TimeSpanStop", "KTime", "Time", "", l1(0)));
  add(entry("CustomFrameRate", "double", "Number", "", d1(-1)));
  return t;
}

// Made when the library that holds the kit loads, not on first use: an export's thread reads it,
// and what a task's thread reads must be made before the SDK's registries, which stop every task
// first when the program ends.
const PropertyTable kBuiltinTable = makeBuiltinTable();

}  // namespace

// The table is filled before use and never changed afterwards, so the returned pointer into a map
// node stays valid; an unknown name gives null.
const PropertyEntry* builtinProperty(std::string_view name) {
  auto it = kBuiltinTable.find(name);
  return it == kBuiltinTable.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------------------------
// FbxObject

FbxObject::FbxObject(FbxManager* manager, const char* name, std::string element, std::string nameClass,
                     std::string subClass)
    : manager_(manager),
      name_(name ? name : ""),
      element_(std::move(element)),
      nameClass_(std::move(nameClass)),
      subClass_(std::move(subClass)) {}

FbxObject::~FbxObject() = default;

// The order lets both loops end: each DisconnectSrcObject call drops every link from that source,
// so srcs_ shrinks each pass. Asking each destination to drop this removes the matching dsts_
// entries through removeLinksFrom. Scene membership is left next, and the manager is called last,
// since nothing of this object is touched after it.
void FbxObject::Destroy() {
  while (!srcs_.empty()) DisconnectSrcObject(srcs_.back().object);
  while (!dsts_.empty()) dsts_.back()->DisconnectSrcObject(this);
  if (scene_) scene_->removeMember(this);
  manager_->destroyObject(this);
}

// Counts links, not distinct objects: a source connected to the object and to one of its
// properties counts twice.
int FbxObject::GetSrcObjectCount() const { return static_cast<int>(srcs_.size()); }

// Out-of-range indexes, negative ones included, give null rather than failing.
FbxObject* FbxObject::GetSrcObject(int index) const {
  return (index >= 0 && index < static_cast<int>(srcs_.size())) ? srcs_[static_cast<size_t>(index)].object : nullptr;
}

// dsts_ holds one pointer per link, so the same destination can appear at several indexes;
// out-of-range gives null.
FbxObject* FbxObject::GetDstObject(int index) const {
  return (index >= 0 && index < static_cast<int>(dsts_.size())) ? dsts_[static_cast<size_t>(index)] : nullptr;
}

// A match needs both the object and the exact property name; the empty name stands for a link to
// the object itself, so a link into a property does not count for it.
bool FbxObject::IsConnectedSrc(const FbxObject* src, std::string_view property) const {
  for (const Link& l : srcs_)
    if (l.object == src && l.property == property) return true;
  return false;
}

// Refuses null and self links. A duplicate means the same source and the same property, so one
// source may still go into several properties. The order number comes from the manager, so links
// are numbered in creation order across objects.
bool FbxObject::ConnectSrcObject(FbxObject* src, const char* property) {
  if (!src || src == this) return false;
  // A scene records no link: the source only becomes a member, and true is returned whatever its
  // membership was before.
  if (auto* scene = dynamic_cast<FbxScene*>(this)) {
    scene->addMember(src);
    return true;
  }
  std::string prop = property ? property : "";
  if (IsConnectedSrc(src, prop)) return false;
  addLink(src, std::move(prop), {}, manager_->nextOrder());
  // Membership spreads to whichever side has none: connecting a node that is in no scene into a
  // scene member makes it a member too. When both sides already have a scene, neither changes.
  if (scene_ && !src->scene_) scene_->addMember(src);
  else if (src->scene_ && !scene_) src->scene_->addMember(this);
  return true;
}

// Appends both halves of the link, one Link here and one pointer in src's dsts_, without checking
// for null, self or duplicates; removeLinksFrom depends on that one-to-one count.
void FbxObject::addLink(FbxObject* src, std::string property, std::string srcProperty, uint64_t order) {
  srcs_.push_back(Link{src, std::move(property), std::move(srcProperty), order});
  src->dsts_.push_back(this);
}

// Erases every link from src whatever its property and counts them, then erases that many copies
// of this from src's dsts_, since each link added exactly one. Example: src linked to the object
// and to its Lcl Translation leaves two Links here and two pointers there, and both pairs go.
void FbxObject::removeLinksFrom(FbxObject* src) {
  size_t removed = 0;
  std::erase_if(srcs_, [&](const Link& l) {
    if (l.object != src) return false;
    ++removed;
    return true;
  });
  for (size_t i = 0; i < removed; ++i) {
    auto it = std::find(src->dsts_.begin(), src->dsts_.end(), this);
    if (it != src->dsts_.end()) src->dsts_.erase(it);
  }
}

// Drops every link from src, into the object and into any property alike; returns true only when
// at least one existed, and false for null.
bool FbxObject::DisconnectSrcObject(FbxObject* src) {
  if (!src) return false;
  bool had = false;
  for (const Link& l : srcs_)
    if (l.object == src) had = true;
  if (had) removeLinksFrom(src);
  return had;
}

// Linear search in file order where the first match wins; verbatim entries are never matched by
// name, so handles cannot read or replace them.
const PropertyEntry* FbxObject::findEntry(std::string_view name) const {
  for (const PropertyEntry& e : properties_)
    if (!e.verbatim && e.name == name) return &e;
  return nullptr;
}

PropertyEntry* FbxObject::findEntry(std::string_view name) {
  for (PropertyEntry& e : properties_)
    if (!e.verbatim && e.name == name) return &e;
  return nullptr;
}

// An existing entry is changed in place and keeps its position in the list; a new one is appended.
// The returned reference points into properties_, so appending another entry may move it.
PropertyEntry& FbxObject::setProperty(std::string_view name, std::string_view type, std::string_view label,
                                      std::string_view flags, std::vector<Value> values) {
  PropertyEntry* e = findEntry(name);
  if (!e) {
    properties_.emplace_back();
    e = &properties_.back();
    e->name = name;
  }
  e->type = type;
  e->label = label;
  e->flags = flags;
  e->values = std::move(values);
  return *e;
}

// Always returns a handle, even for a name the object does not hold; a null name becomes the empty
// name. The const_cast lets a handle from a const object write through, and IsValid only checks
// the owner.
FbxProperty FbxObject::FindProperty(const char* name) const {
  return FbxProperty(const_cast<FbxObject*>(this), name ? name : "");
}

// Virtual so a kind of object can supply its own defaults; the base uses the shared table.
const PropertyEntry* FbxObject::builtinDefault(std::string_view name) const { return builtinProperty(name); }

// ---------------------------------------------------------------------------------------------
// FbxProperty

const PropertyEntry* FbxObject::propertyValueEntry(std::string_view name) const {
  // Own entries come first, so a value set on the object hides the template and the default. The
  // template is chosen by templateName(), and verbatim template entries are skipped as in
  // findEntry; without a scene only the built-in default is left.
  if (const PropertyEntry* e = findEntry(name)) return e;
  if (scene_) {
    if (const FbxScene::Template* t = scene_->findTemplate(templateName())) {
      for (const PropertyEntry& e : t->properties)
        if (!e.verbatim && e.name == name) return &e;
    }
  }
  return builtinDefault(name);
}

// Only the object's own list counts; a value coming from a template or a default reads as
// undefined.
bool FbxProperty::IsDefined() const { return owner_ && owner_->findEntry(name_) != nullptr; }

namespace {
// A null owner gives null, so getters on an empty handle return their zero values.
const PropertyEntry* valueEntry(const FbxObject* owner, const std::string& name) {
  return owner ? owner->propertyValueEntry(name) : nullptr;
}

// An own entry is reused with its description. Otherwise the new entry copies type, label and
// flags from the entry reads would have used, so the written file keeps that description:
// SetDouble3 on Lcl Translation with no own entry gives type Lcl Translation with flag A, not
// Vector3D. The caller's type and label apply only when nothing is found. Values start empty and
// the setter fills them.
PropertyEntry& entryForSet(FbxObject* owner, const std::string& name, const char* type, const char* label) {
  if (PropertyEntry* e = owner->findEntry(name)) return *e;
  if (const PropertyEntry* t = owner->propertyValueEntry(name))
    return owner->setProperty(name, t->type, t->label, t->flags, {});
  return owner->setProperty(name, type, label, "", {});
}
}  // namespace

// Converts the first value to double; no entry or an empty value list reads as 0.
double FbxProperty::GetDouble() const {
  const PropertyEntry* e = valueEntry(owner_, name_);
  return (e && !e->values.empty()) ? e->values[0].toDouble() : 0.0;
}

// Copies up to three values; components past the entry's count keep FbxDouble3's own initial
// value. Example: Size, with one value of 100, gives 100 in the first component only.
FbxDouble3 FbxProperty::GetDouble3() const {
  const PropertyEntry* e = valueEntry(owner_, name_);
  FbxDouble3 r;
  if (e)
    for (size_t i = 0; i < 3 && i < e->values.size(); ++i) r[static_cast<int>(i)] = e->values[i].toDouble();
  return r;
}

int64_t FbxProperty::GetInt() const {
  const PropertyEntry* e = valueEntry(owner_, name_);
  return (e && !e->values.empty()) ? e->values[0].toInt64() : 0;
}

std::string FbxProperty::GetString() const {
  const PropertyEntry* e = valueEntry(owner_, name_);
  return (e && !e->values.empty()) ? std::string(e->values[0].text()) : std::string();
}

// Replaces the whole value list with one value, then propertySet lets the object react to the
// change.
void FbxProperty::SetDouble(double v) {
  if (!owner_) return;
  PropertyEntry& e = entryForSet(owner_, name_, "double", "Number");
  e.values = {Value::float64(v)};
  owner_->propertySet(name_);
}

void FbxProperty::SetDouble3(const FbxDouble3& v) {
  if (!owner_) return;
  PropertyEntry& e = entryForSet(owner_, name_, "Vector3D", "Vector");
  e.values = {Value::float64(v[0]), Value::float64(v[1]), Value::float64(v[2])};
  owner_->propertySet(name_);
}

void FbxProperty::SetInt(int64_t v) {
  if (!owner_) return;
  PropertyEntry& e = entryForSet(owner_, name_, "int", "Integer");
  // Stays 64-bit when the stored first value already was, when the type is KTime or ULongLong, or
  // when v does not fit in 32 bits. Example: SetInt(5) on LocalStart with no own entry copies type
  // KTime and stores int64. On UpAxis it stores int32, and 3000000000 on UpAxis stores int64. A
  // fresh entry has no values yet, so only its type and the range decide.
  bool wide = (!e.values.empty() && e.values[0].type() == ValueType::Int64) || e.type == "KTime" ||
              e.type == "ULongLong" || v < INT32_MIN || v > INT32_MAX;
  e.values = {wide ? Value::int64(v) : Value::int32(static_cast<int32_t>(v))};
  owner_->propertySet(name_);
}

void FbxProperty::SetString(const std::string& v) {
  if (!owner_) return;
  PropertyEntry& e = entryForSet(owner_, name_, "KString", "");
  e.values = {Value::string(v)};
  owner_->propertySet(name_);
}

// The search needs two facts: a source link of the owner into this property, and that curve node
// having the layer among its destinations. The two connections made at the end of creation exist
// so the next search finds the same node.
FbxAnimCurveNode* FbxProperty::GetCurveNode(FbxAnimLayer* layer, bool create) {
  if (!owner_ || !layer) return nullptr;
  for (const FbxObject::Link& l : owner_->srcLinks()) {
    if (l.property != name_) continue;
    auto* cn = dynamic_cast<FbxAnimCurveNode*>(l.object);
    if (!cn) continue;
    for (FbxObject* d : cn->dstObjects())
      if (d == layer) return cn;
  }
  if (!create) return nullptr;
  // The local transform properties get the short names T, R and S; any other property's curve node
  // takes the property's own name.
  const char* cnName = name_ == "Lcl Translation" ? "T"
                       : name_ == "Lcl Rotation"  ? "R"
                       : name_ == "Lcl Scaling"   ? "S"
                                                  : name_.c_str();
  // The node is created in the owner's scene when the owner has one, otherwise in the layer.
  FbxObject* container = owner_->GetScene() ? static_cast<FbxObject*>(owner_->GetScene()) : layer;
  FbxAnimCurveNode* cn = FbxAnimCurveNode::Create(container, cnName);
  const PropertyEntry* e = valueEntry(owner_, name_);
  // Three values give channels X, Y and Z, started at the current components. Any other count, or
  // no entry at all, gives one channel named after the property, started at its GetDouble value.
  size_t components = e ? e->values.size() : 1;
  if (components == 3) {
    FbxDouble3 v = GetDouble3();
    cn->AddChannel("X", v[0]);
    cn->AddChannel("Y", v[1]);
    cn->AddChannel("Z", v[2]);
  } else {
    cn->AddChannel(name_.c_str(), GetDouble());
  }
  layer->ConnectSrcObject(cn);
  owner_->ConnectSrcObject(cn, name_.c_str());
  return cn;
}

FbxAnimCurve* FbxProperty::GetCurve(FbxAnimLayer* layer, const char* channel, bool create) {
  FbxAnimCurveNode* cn = GetCurveNode(layer, create);
  if (!cn) return nullptr;
  // A null channel means index 0; a name giving a negative index, or an index beyond the node's
  // channels, gives null. With create true, both a missing curve node and a missing curve are
  // made.
  int index = channel ? cn->GetChannelIndex(channel) : 0;
  if (index < 0 || static_cast<unsigned>(index) >= cn->GetChannelsCount()) return nullptr;
  FbxAnimCurve* curve = cn->GetCurve(static_cast<unsigned>(index));
  if (!curve && create) curve = cn->CreateCurve(static_cast<unsigned>(index));
  return curve;
}

// ---------------------------------------------------------------------------------------------

FbxGenericObject* FbxGenericObject::Create(FbxObject* container, const char* name, const char* element,
                                           const char* nameClass, const char* subClass) {
  // The container must be non-null here, unlike in FbxPose::Create, and element, nameClass and
  // subClass must be non-null since each becomes a std::string.
  FbxManager* m = container->GetFbxManager();
  return m->createObject<FbxGenericObject>(container, name, std::string(element), std::string(nameClass),
                                           std::string(subClass));
}

}  // namespace kinolyt::fbx

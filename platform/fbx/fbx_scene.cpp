/*
 * Implements the object manager, the import/export option store, the scene-wide settings and scene
 * membership. The manager owns every object it creates in a vector of unique pointers, and owns
 * other resources through type-erased shared pointers. adopt gives each new object an id and
 * places it in the scene reached through its container. A scene keeps a flat member list that
 * addMember fills by walking each object's source links, so connected objects follow it in. The
 * global settings read and write named properties that the constructor seeds from the built-in
 * table.
 */
#include "platform/fbx/fbx_scene.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/fbx/fbx_node.h"
#include "platform/fbx/fbx_pose.h"

namespace kinolyt::fbx {

// ---------------------------------------------------------------------------------------------
// Registry

namespace {
// A writer id is a position in this array: entry 0 is the native binary writer, and
// FindWriterIDByDescription returns the matching position.
constexpr const char* kWriterDescriptions[] = {"FBX binary (*.fbx)", "FBX ascii (*.fbx)"};
}

const char* FbxIOPluginRegistry::GetWriterFormatDescription(int index) const {
  // An out-of-range index gives an empty string rather than null, so callers can compare or print
  // the result without a check.
  return (index >= 0 && index < GetWriterFormatCount()) ? kWriterDescriptions[index] : "";
}

const char* FbxIOPluginRegistry::GetWriterFormatExtension(int index) const {
  return (index >= 0 && index < GetWriterFormatCount()) ? "fbx" : "";
}

// A null description matches nothing, and so does an unknown one; both return -1. For example,
// "FBX ascii (*.fbx)" returns 1.
int FbxIOPluginRegistry::FindWriterIDByDescription(const char* description) const {
  for (int i = 0; i < GetWriterFormatCount(); ++i)
    if (description && std::strcmp(description, kWriterDescriptions[i]) == 0) return i;
  return -1;
}

const char* FbxIOPluginRegistry::GetReaderFormatDescription(int index) const {
  return index == 0 ? "FBX (*.fbx)" : "";
}

int FbxIOPluginRegistry::FindReaderIDByDescription(const char* description) const {
  // There is a single reader, id 0; any other description, or null, gives -1.
  return (description && std::strcmp(description, "FBX (*.fbx)") == 0) ? 0 : -1;
}

// ---------------------------------------------------------------------------------------------
// Manager

FbxManager* FbxManager::Create() { return new FbxManager(); }

// The destructor is private, so a manager can only come from Create and end here.
void FbxManager::Destroy() { delete this; }

FbxManager::~FbxManager() {
  // Resources (importers, exporters, IO settings) are deleted first, so their destructors run
  // while every object is still alive; the objects go next.
  resources_.clear();
  objects_.clear();
}

// The object is stored and given a fresh id before any scene is involved. With a null container
// the object belongs to no scene.
void FbxManager::adopt(std::unique_ptr<FbxObject> owned, FbxObject* container) {
  FbxObject* obj = owned.get();
  objects_.push_back(std::move(owned));
  obj->id_ = newId();
  if (!container) return;
  // A container that is itself a scene takes the object directly; otherwise the object joins the
  // container's scene, if it has one.
  FbxScene* scene = dynamic_cast<FbxScene*>(container);
  if (!scene) scene = container->GetScene();
  if (scene) scene->addMember(obj);
}

void FbxManager::release(void* p) {
  // Drops every entry holding p; dropping the last one runs the deleter recorded by own(). A
  // pointer the manager never owned changes nothing.
  std::erase_if(resources_, [p](const std::shared_ptr<void>& r) { return r.get() == p; });
}

// Skips ids reserved from read files. For example, if 1000000000 was reserved, the first call
// returns 1000000001.
int64_t FbxManager::newId() {
  for (;;) {
    int64_t id = nextId_++;
    if (!usedIds_.contains(id)) return id;
  }
}

// Records an id so that newId never hands it out.
void FbxManager::reserveId(int64_t id) { usedIds_.insert(id); }

// Searches from the newest object backwards. std::next(it).base() is the forward iterator to the
// same element, and erasing it deletes the object. An unknown pointer is ignored.
void FbxManager::destroyObject(FbxObject* obj) {
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    if (it->get() == obj) {
      objects_.erase(std::next(it).base());
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// IO settings

FbxIOSettings* FbxIOSettings::Create(FbxManager* manager, const char* name) {
  // Without a manager the caller owns the returned settings; with one, they live until the manager
  // is destroyed.
  auto* s = new FbxIOSettings(name ? name : "");
  return manager ? manager->own(s) : s;
}

// A null name looks up the empty name. An int counts as true when it is nonzero, and a string
// stored under the name gives the default.
bool FbxIOSettings::GetBoolProp(const char* name, bool defaultValue) const {
  auto it = values_.find(name ? name : "");
  if (it == values_.end()) return defaultValue;
  if (auto* b = std::get_if<bool>(&it->second)) return *b;
  if (auto* i = std::get_if<int>(&it->second)) return *i != 0;
  return defaultValue;
}

// Only a stored string is returned; a bool or int under the name gives the default, and a null
// default gives an empty string.
FbxString FbxIOSettings::GetStringProp(const char* name, const char* defaultValue) const {
  auto it = values_.find(name ? name : "");
  if (it != values_.end())
    if (auto* s = std::get_if<std::string>(&it->second)) return FbxString(*s);
  return FbxString(defaultValue ? defaultValue : "");
}

// A stored bool reads as 1 or 0, and a string gives the default.
int FbxIOSettings::GetIntProp(const char* name, int defaultValue) const {
  auto it = values_.find(name ? name : "");
  if (it != values_.end()) {
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    if (auto* b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
  }
  return defaultValue;
}

// ---------------------------------------------------------------------------------------------
// Global settings

FbxGlobalSettings::FbxGlobalSettings(FbxManager* manager, const char* name)
    : FbxObject(manager, name, "GlobalSettings", "", "") {
  // Written explicitly, so that readers do not guess: Y up, Z front, X right, centimetres.
  for (const char* p : {"UpAxis", "UpAxisSign", "FrontAxis", "FrontAxisSign", "CoordAxis", "CoordAxisSign",
                        "OriginalUpAxis", "OriginalUpAxisSign", "UnitScaleFactor", "OriginalUnitScaleFactor",
                        "AmbientColor", "DefaultCamera", "TimeMode", "TimeProtocol", "SnapOnFrameMode",
                        "TimeSpanStart", "TimeSpanStop", "CustomFrameRate"}) {
    // The entry is used without a null check, so every name in the list must exist in the built-in
    // table.
    const PropertyEntry* b = builtinProperty(p);
    setProperty(b->name, b->type, b->label, b->flags, b->values);
  }
}

const PropertyEntry* FbxGlobalSettings::builtinDefault(std::string_view name) const { return builtinProperty(name); }

// The property holds a plain integer that is cast to the enum without a range check.
FbxTime::EMode FbxGlobalSettings::GetTimeMode() const {
  return static_cast<FbxTime::EMode>(FindProperty("TimeMode").GetInt());
}

void FbxGlobalSettings::SetTimeMode(FbxTime::EMode mode) {
  FindProperty("TimeMode").SetInt(mode);
  // Marks the time mode as chosen, so it is written as stored and not derived from the keys' rate.
  // Setting a custom frame rate marks it too.
  timeModeChosen_ = true;
}

double FbxGlobalSettings::GetCustomFrameRate() const { return FindProperty("CustomFrameRate").GetDouble(); }

void FbxGlobalSettings::SetCustomFrameRate(double fps) {
  FindProperty("CustomFrameRate").SetDouble(fps);
  timeModeChosen_ = true;
}

void FbxGlobalSettings::SetTimelineDefaultTimeSpan(const FbxTimeSpan& span) {
  // Stores the raw Get() values of the start and stop times as integers;
  // GetTimelineDefaultTimeSpan rebuilds the times from them.
  FindProperty("TimeSpanStart").SetInt(span.GetStart().Get());
  FindProperty("TimeSpanStop").SetInt(span.GetStop().Get());
}

void FbxGlobalSettings::GetTimelineDefaultTimeSpan(FbxTimeSpan& span) const {
  span.Set(FbxTime(FindProperty("TimeSpanStart").GetInt()), FbxTime(FindProperty("TimeSpanStop").GetInt()));
}

// Each axis is 0, 1 or 2 and each sign +1 or -1; nothing is validated.
void FbxGlobalSettings::SetAxes(int up, int upSign, int front, int frontSign, int coord, int coordSign) {
  FindProperty("UpAxis").SetInt(up);
  FindProperty("UpAxisSign").SetInt(upSign);
  FindProperty("FrontAxis").SetInt(front);
  FindProperty("FrontAxisSign").SetInt(frontSign);
  FindProperty("CoordAxis").SetInt(coord);
  FindProperty("CoordAxisSign").SetInt(coordSign);
}

// For example, 100 for a file in metres, or 2.54 for one in inches.
void FbxGlobalSettings::SetUnitScaleFactor(double cmPerUnit) { FindProperty("UnitScaleFactor").SetDouble(cmPerUnit); }

// ---------------------------------------------------------------------------------------------
// Scene

FbxScene::FbxScene(FbxManager* manager, const char* name) : FbxObject(manager, name, "Document", "", "Scene") {
  // A scene belongs to no scene; addMember also refuses to add scenes.
  scene_ = nullptr;
  // The root is created with no container, so adopt attaches it to nothing, and its generated id
  // is then replaced by 0. The reader maps file id 0 to the root.
  root_ = manager->createObject<FbxNode>(nullptr, "RootNode");
  root_->id_ = 0;
  // The global settings point back to this scene but are never added to members_, so they are not
  // listed as a source and Clear leaves them alone.
  globalSettings_ = manager->createObject<FbxGlobalSettings>(nullptr, "GlobalSettings");
  globalSettings_->scene_ = this;
  addMember(root_);
}

FbxScene* FbxScene::Create(FbxManager* manager, const char* name) {
  return manager ? manager->createObject<FbxScene>(nullptr, name) : nullptr;
}

// Only the container's manager is used: the new scene is not placed inside the container.
FbxScene* FbxScene::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxScene>(nullptr, name) : nullptr;
}

FbxObject* FbxScene::GetSrcObject(int index) const {
  return (index >= 0 && index < static_cast<int>(members_.size())) ? members_[static_cast<size_t>(index)] : nullptr;
}

// Works iteratively over srcs_ links. The walk stops at objects already in this scene, which also
// ends cycles, and at scenes. An object that belongs to another scene leaves it first.
void FbxScene::addMember(FbxObject* first) {
  if (!first || first == this) return;
  std::vector<FbxObject*> stack{first};
  while (!stack.empty()) {
    FbxObject* obj = stack.back();
    stack.pop_back();
    if (obj->scene_ == this || dynamic_cast<FbxScene*>(obj)) continue;
    if (obj->scene_) obj->scene_->removeMember(obj);
    obj->scene_ = this;
    members_.push_back(obj);
    for (const Link& l : obj->srcs_) stack.push_back(l.object);
  }
}

// The object's scene pointer is cleared only if it points here.
void FbxScene::removeMember(FbxObject* obj) {
  auto it = std::find(members_.begin(), members_.end(), obj);
  if (it != members_.end()) members_.erase(it);
  if (obj->scene_ == this) obj->scene_ = nullptr;
}

bool FbxScene::AddPose(FbxPose* pose) {
  if (!pose) return false;
  // A pose already in this scene is accepted unchanged; a null pose gives false.
  if (pose->GetScene() == this) return true;
  addMember(pose);
  return true;
}

int FbxScene::GetPoseCount() const { return GetSrcObjectCount<FbxPose>(); }

FbxPose* FbxScene::GetPose(int index) const { return GetSrcObject<FbxPose>(index); }

// Works on a copy of the member list, so the loop does not depend on whether Destroy changes
// members_. The root survives, and the global settings are not members.
void FbxScene::Clear() {
  std::vector<FbxObject*> doomed;
  for (FbxObject* o : members_)
    if (o != root_) doomed.push_back(o);
  for (FbxObject* o : doomed) o->Destroy();
}

const FbxScene::Template* FbxScene::findTemplate(std::string_view templateName) const {
  // The transparent comparator lets a string_view be looked up without building a string.
  auto it = templates_.find(templateName);
  return it == templates_.end() ? nullptr : &it->second;
}

FbxString FbxGetApplicationDirectory() {
  char buf[4096];
  // The Linux path /proc/self/exe names the running program. readlink writes no terminator, so
  // only its returned length is used; a failure gives "./".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return FbxString("./");
  std::string path(buf, static_cast<size_t>(n));
  // For example, "/opt/app/bin/tool" gives "/opt/app/bin/".
  size_t slash = path.rfind('/');
  return FbxString(slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1));
}

}  // namespace kinolyt::fbx

// The manager (owner of every object), the IO settings, the registry of file formats, the scene
// and its global settings.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/fbx/fbx_object.h"

namespace kinolyt::fbx {

class FbxNode;
class FbxPose;
class FbxIOSettings;

inline constexpr const char* IOSROOT = "IOSRoot";

// File formats this kit reads and writes. Writer 0 is the native binary writer, writer 1 ASCII.
class FbxIOPluginRegistry {
 public:
  int GetWriterFormatCount() const { return 2; }
  const char* GetWriterFormatDescription(int index) const;
  const char* GetWriterFormatExtension(int index) const;
  bool WriterIsFBX(int index) const { return index >= 0 && index < GetWriterFormatCount(); }
  int GetNativeWriterFormat() const { return 0; }
  int FindWriterIDByDescription(const char* description) const;
  int GetReaderFormatCount() const { return 1; }
  const char* GetReaderFormatDescription(int index) const;
  bool ReaderIsFBX(int index) const { return index == 0; }
  int GetNativeReaderFormat() const { return 0; }
  int FindReaderIDByDescription(const char* description) const;
};

// Owns every object made through it; Destroy frees them all, importers and exporters included.
class FbxManager {
 public:
  static FbxManager* Create();
  void Destroy();

  void SetIOSettings(FbxIOSettings* settings) { ioSettings_ = settings; }
  FbxIOSettings* GetIOSettings() const { return ioSettings_; }
  FbxIOPluginRegistry* GetIOPluginRegistry() { return &registry_; }
  // The readers and writers are built in: there is nothing to load, and this always succeeds.
  bool LoadPluginsDirectory(const char* directory, const char* extensions = nullptr) { return true; }

  // Creates an object of type T owned by this manager; the container is a scene or an object in
  // a scene (the object joins that scene), or null.
  template <typename T, typename... Args>
  T* createObject(FbxObject* container, const char* name, Args&&... args) {
    std::unique_ptr<T> obj(new T(this, name, std::forward<Args>(args)...));
    T* made = obj.get();
    adopt(std::move(obj), container);
    return made;
  }
  // Owns a non-object resource (importer, exporter, IO settings) until the manager is destroyed.
  template <typename T>
  T* own(T* p) {
    resources_.push_back(std::shared_ptr<void>(p, [](void* q) { delete static_cast<T*>(q); }));
    return p;
  }
  void release(void* p);

  // A new unique object id.
  int64_t newId();
  void reserveId(int64_t id);
  uint64_t nextOrder() { return ++order_; }
  void destroyObject(FbxObject* obj);

 private:
  FbxManager() = default;
  ~FbxManager();
  // Takes the object over (an object that cannot be taken over, memory having run out, goes).
  void adopt(std::unique_ptr<FbxObject> obj, FbxObject* container);

  FbxIOSettings* ioSettings_ = nullptr;
  FbxIOPluginRegistry registry_;
  std::vector<std::unique_ptr<FbxObject>> objects_;
  std::vector<std::shared_ptr<void>> resources_;
  std::unordered_set<int64_t> usedIds_;  // ids taken by objects read from files
  int64_t nextId_ = 1000000000;
  uint64_t order_ = 0;
};

// Named import and export options ("Import|AdvOptGrp|FileFormat|Fbx|Password", ...).
class FbxIOSettings {
 public:
  static FbxIOSettings* Create(FbxManager* manager, const char* name);
  const char* GetName() const { return name_.c_str(); }
  void SetBoolProp(const char* name, bool value) { values_[name] = value; }
  bool GetBoolProp(const char* name, bool defaultValue) const;
  void SetStringProp(const char* name, const char* value) { values_[name] = std::string(value ? value : ""); }
  FbxString GetStringProp(const char* name, const char* defaultValue) const;
  void SetIntProp(const char* name, int value) { values_[name] = value; }
  int GetIntProp(const char* name, int defaultValue) const;
  void Destroy() {}

 private:
  explicit FbxIOSettings(std::string name) : name_(std::move(name)) {}
  std::string name_;
  std::map<std::string, std::variant<bool, std::string, int>, std::less<>> values_;
};

// The scene-wide settings: axes, unit, time mode and time span.
class FbxGlobalSettings : public FbxObject {
 public:
  // The time mode. A scene built through the kit whose time mode is never set is written with the
  // mode of its keys' rate (a custom rate when no standard mode fits).
  FbxTime::EMode GetTimeMode() const;
  void SetTimeMode(FbxTime::EMode mode);
  double GetCustomFrameRate() const;
  void SetCustomFrameRate(double fps);
  bool timeModeChosen() const { return timeModeChosen_; }
  void SetTimelineDefaultTimeSpan(const FbxTimeSpan& span);
  void GetTimelineDefaultTimeSpan(FbxTimeSpan& span) const;
  // 0 X, 1 Y, 2 Z, each with a sign of +1 or -1.
  int GetUpAxis() const { return static_cast<int>(FindProperty("UpAxis").GetInt()); }
  int GetUpAxisSign() const { return static_cast<int>(FindProperty("UpAxisSign").GetInt()); }
  int GetFrontAxis() const { return static_cast<int>(FindProperty("FrontAxis").GetInt()); }
  int GetFrontAxisSign() const { return static_cast<int>(FindProperty("FrontAxisSign").GetInt()); }
  int GetCoordAxis() const { return static_cast<int>(FindProperty("CoordAxis").GetInt()); }
  int GetCoordAxisSign() const { return static_cast<int>(FindProperty("CoordAxisSign").GetInt()); }
  void SetAxes(int up, int upSign, int front, int frontSign, int coord, int coordSign);
  // Centimetres per file unit (1.0: the file is in centimetres).
  double GetUnitScaleFactor() const { return FindProperty("UnitScaleFactor").GetDouble(); }
  void SetUnitScaleFactor(double cmPerUnit);

 protected:
  FbxGlobalSettings(FbxManager* manager, const char* name);
  const PropertyEntry* builtinDefault(std::string_view name) const override;
  friend class FbxManager;
  friend class FbxScene;

 private:
  bool timeModeChosen_ = false;
};

// A scene: a root node, the objects of the scene, poses, animation and global settings.
class FbxScene : public FbxObject {
 public:
  static FbxScene* Create(FbxManager* manager, const char* name);
  static FbxScene* Create(FbxObject* container, const char* name);

  FbxNode* GetRootNode() const { return root_; }
  FbxGlobalSettings& GetGlobalSettings() { return *globalSettings_; }
  const FbxGlobalSettings& GetGlobalSettings() const { return *globalSettings_; }

  bool AddPose(FbxPose* pose);
  int GetPoseCount() const;
  FbxPose* GetPose(int index) const;

  // Every object of the scene is a source of the scene.
  int GetSrcObjectCount() const override { return static_cast<int>(members_.size()); }
  FbxObject* GetSrcObject(int index) const override;
  using FbxObject::GetSrcObject;
  using FbxObject::GetSrcObjectCount;
  const std::vector<FbxObject*>& members() const { return members_; }

  // Removes every object of the scene except the root node and the global settings.
  void Clear();

  // Adds an object (and everything connected into it) to this scene.
  void addMember(FbxObject* obj);
  void removeMember(FbxObject* obj);

  // Property templates of the file the scene was read from, by template name ("FbxNode", ...).
  struct Template {
    std::string name;  // e.g. "FbxNode"
    std::vector<PropertyEntry> properties;
  };
  const Template* findTemplate(std::string_view templateName) const;
  std::map<std::string, Template, std::less<>>& templates() { return templates_; }

  // What the scene keeps of the file it was read from for writing it back: the top-level
  // elements (the interpreted sections stand as placeholders), and the connections whose ends
  // are not objects of the scene, with their order.
  std::vector<Element>& fileSections() { return sections_; }
  std::vector<std::pair<uint64_t, Element>>& unresolvedConnections() { return unresolved_; }
  // Objects per element name when the scene was read (the file's own counts are kept while they
  // still hold).
  std::map<std::string, int, std::less<>>& readCounts() { return readCounts_; }
  uint32_t fileVersion() const { return fileVersion_; }
  void setFileVersion(uint32_t v) { fileVersion_ = v; }

 protected:
  FbxScene(FbxManager* manager, const char* name);
  friend class FbxManager;

 private:
  FbxNode* root_ = nullptr;
  FbxGlobalSettings* globalSettings_ = nullptr;
  std::vector<FbxObject*> members_;
  std::map<std::string, Template, std::less<>> templates_;
  std::vector<Element> sections_;
  std::vector<std::pair<uint64_t, Element>> unresolved_;
  std::map<std::string, int, std::less<>> readCounts_;
  uint32_t fileVersion_ = 0;
};

// The folder of the running program, with a trailing slash.
FbxString FbxGetApplicationDirectory();

}  // namespace kinolyt::fbx

// Objects of an FBX scene and their properties and connections.
//
// Every object keeps what the scene layer does not interpret (the children of its element in the
// file, and every property in file order), so a scene read and written back loses nothing.
// Connections run from a source object into a destination object (or one of its properties), as in
// the file: a child node is a source of its parent, a curve node a source of the layer it belongs
// to and of the property it animates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fbx/fbx_document.h"
#include "platform/fbx/fbx_math.h"

namespace kinolyt::fbx {

class FbxManager;
class FbxScene;
class FbxObject;
class FbxAnimLayer;
class FbxAnimCurve;
class FbxAnimCurveNode;

// A string type with the FBX SDK's accessor.
class FbxString : public std::string {
 public:
  using std::string::string;
  FbxString(const std::string& s) : std::string(s) {}
  FbxString(std::string&& s) : std::string(std::move(s)) {}
  const char* Buffer() const { return c_str(); }
  operator const char*() const { return c_str(); }
};

// Names of the three channels of a vector property's curve node.
inline constexpr const char* FBXSDK_CURVENODE_COMPONENT_X = "X";
inline constexpr const char* FBXSDK_CURVENODE_COMPONENT_Y = "Y";
inline constexpr const char* FBXSDK_CURVENODE_COMPONENT_Z = "Z";

// One entry of an object's property list ("P" in the file).
struct PropertyEntry {
  std::string name;
  std::string type;   // e.g. "Lcl Translation", "double", "enum", "KString"
  std::string label;  // e.g. "Number", "Vector", ""
  std::string flags;  // e.g. "A", "A+", "U"
  std::vector<Value> values;
  // An entry that did not have the form name, type, label, flags, values...: kept as it was.
  bool verbatim = false;
  std::string verbatimName;  // its element name
};

// A handle to a property of an object, found or created by name. A property that the object does
// not hold reads its value from the scene's property template or the built-in default.
class FbxProperty {
 public:
  FbxProperty() = default;
  FbxProperty(FbxObject* owner, std::string name) : owner_(owner), name_(std::move(name)) {}

  bool IsValid() const { return owner_ != nullptr; }
  FbxString GetName() const { return FbxString(name_); }
  FbxObject* GetFbxObject() const { return owner_; }
  // Whether the object holds the property itself (not only through a template or default).
  bool IsDefined() const;

  double GetDouble() const;
  FbxDouble3 GetDouble3() const;
  int64_t GetInt() const;
  std::string GetString() const;
  void SetDouble(double v);
  void SetDouble3(const FbxDouble3& v);
  void SetInt(int64_t v);
  void SetString(const std::string& v);

  // The curve node of this property on a layer (created with one channel per component when
  // create is true), and the curve of one channel ("X", "Y", "Z"; null: the first channel).
  FbxAnimCurveNode* GetCurveNode(FbxAnimLayer* layer, bool create = false);
  FbxAnimCurve* GetCurve(FbxAnimLayer* layer, const char* channel, bool create = false);
  FbxAnimCurve* GetCurve(FbxAnimLayer* layer, bool create = false) { return GetCurve(layer, nullptr, create); }

 protected:
  FbxObject* owner_ = nullptr;
  std::string name_;
};

// A typed property handle: Get and Set in the property's value type.
template <typename T>
class FbxPropertyT : public FbxProperty {
 public:
  FbxPropertyT() = default;
  FbxPropertyT(FbxObject* owner, const char* name) : FbxProperty(owner, name) {}
  T Get() const {
    if constexpr (std::is_same_v<T, FbxDouble3>) return GetDouble3();
    else if constexpr (std::is_same_v<T, double>) return GetDouble();
    else if constexpr (std::is_same_v<T, bool>) return GetInt() != 0;
    else if constexpr (std::is_same_v<T, FbxString>) return FbxString(GetString());
    else return static_cast<T>(GetInt());
  }
  bool Set(const T& v) {
    if constexpr (std::is_same_v<T, FbxDouble3>) SetDouble3(v);
    else if constexpr (std::is_same_v<T, double>) SetDouble(v);
    else if constexpr (std::is_same_v<T, bool>) SetInt(v ? 1 : 0);
    else if constexpr (std::is_same_v<T, FbxString>) SetString(v);
    else SetInt(static_cast<int64_t>(v));
    return true;
  }
};

// The base of every object of a scene.
class FbxObject {
 public:
  FbxObject(const FbxObject&) = delete;
  FbxObject& operator=(const FbxObject&) = delete;
  virtual ~FbxObject();

  const char* GetName() const { return name_.c_str(); }
  void SetName(const char* name) { name_ = name ? name : ""; }
  FbxManager* GetFbxManager() const { return manager_; }
  FbxScene* GetScene() const { return scene_; }
  int64_t GetUniqueID() const { return id_; }
  // Disconnects the object from everything and frees it.
  virtual void Destroy();

  // Objects connected into this one (its sources) and those it is connected into.
  virtual int GetSrcObjectCount() const;
  virtual FbxObject* GetSrcObject(int index) const;
  int GetDstObjectCount() const { return static_cast<int>(dsts_.size()); }
  FbxObject* GetDstObject(int index) const;
  template <typename T>
  int GetSrcObjectCount() const {
    int n = 0, total = GetSrcObjectCount();
    for (int i = 0; i < total; ++i)
      if (dynamic_cast<T*>(GetSrcObject(i))) ++n;
    return n;
  }
  template <typename T>
  T* GetSrcObject(int index = 0) const {
    int total = GetSrcObjectCount();
    for (int i = 0; i < total; ++i)
      if (T* t = dynamic_cast<T*>(GetSrcObject(i)))
        if (index-- == 0) return t;
    return nullptr;
  }
  template <typename T>
  T* FindSrcObject(const char* name, int startIndex = 0) const {
    int total = GetSrcObjectCount();
    for (int i = 0; i < total; ++i)
      if (T* t = dynamic_cast<T*>(GetSrcObject(i)))
        if (startIndex-- <= 0 && name && t->name_ == name) return t;
    return nullptr;
  }
  template <typename T>
  int GetDstObjectCount() const {
    int n = 0;
    for (FbxObject* o : dsts_)
      if (dynamic_cast<T*>(o)) ++n;
    return n;
  }
  template <typename T>
  T* GetDstObject(int index = 0) const {
    for (FbxObject* o : dsts_)
      if (T* t = dynamic_cast<T*>(o))
        if (index-- == 0) return t;
    return nullptr;
  }
  // Connects src into this object (optionally into one of its properties). Returns false when the
  // connection exists already or would connect an object to itself.
  bool ConnectSrcObject(FbxObject* src, const char* property = nullptr);
  bool DisconnectSrcObject(FbxObject* src);
  bool IsConnectedSrc(const FbxObject* src, std::string_view property = {}) const;

  // Properties.
  FbxProperty FindProperty(const char* name) const;
  int GetPropertyCount() const { return static_cast<int>(properties_.size()); }
  const PropertyEntry& GetPropertyEntry(int i) const { return properties_[static_cast<size_t>(i)]; }
  const PropertyEntry* findEntry(std::string_view name) const;
  PropertyEntry* findEntry(std::string_view name);
  // The entry that gives a property's value: the object's own, else the scene's template for this
  // kind of object, else the built-in default; null when there is none.
  const PropertyEntry* propertyValueEntry(std::string_view name) const;
  // Adds or replaces a property with its full description.
  PropertyEntry& setProperty(std::string_view name, std::string_view type, std::string_view label,
                             std::string_view flags, std::vector<Value> values);

  // The element name of the object in the file ("Model", "NodeAttribute", ...), the class part of
  // its name ("Model", "NodeAttribute", "SubDeformer", ...) and its sub-class ("LimbNode", ...).
  const std::string& elementName() const { return element_; }
  const std::string& nameClass() const { return nameClass_; }
  const std::string& subClass() const { return subClass_; }
  void setSubClass(std::string s) { subClass_ = std::move(s); }

  // What the scene layer does not interpret: the children of the object's element (a placeholder
  // named "Properties70" stands where the property list goes) and values after the third.
  std::vector<Element>& extraElements() { return extra_; }
  const std::vector<Element>& extraElements() const { return extra_; }
  std::vector<Value>& extraHeaderValues() { return extraHeader_; }
  const std::vector<Value>& extraHeaderValues() const { return extraHeader_; }
  bool hasPropertyList() const { return hasPropertyList_; }
  void setHasPropertyList(bool b) { hasPropertyList_ = b; }
  bool hasNameSeparator() const { return hasNameSeparator_; }
  void setHasNameSeparator(bool b) { hasNameSeparator_ = b; }
  // An element of the Objects section that is not an object (it lacks an id, a name or a class):
  // written back as it was read, with its values in extraHeaderValues().
  bool isVerbatim() const { return verbatim_; }
  // Objects are written with a block of children even when empty, as readers expect; an object
  // read from a file keeps what it had.
  Element::Block elementBlock() const { return block_; }
  void setElementBlock(Element::Block b) { block_ = b; }
  void setVerbatim(bool b) { verbatim_ = b; }

  // A source link: an object connected into this one, into a property of it or not.
  struct Link {
    FbxObject* object;
    std::string property;  // empty: connected to the object itself
    std::string srcProperty;  // for property-to-property and property-to-object links
    uint64_t order;        // creation order, which is the order of the connections in the file
  };
  const std::vector<Link>& srcLinks() const { return srcs_; }
  const std::vector<FbxObject*>& dstObjects() const { return dsts_; }

  // For the scene layer: called before the object's element is written, to bring what it keeps
  // in its own form (keys, pose entries, ...) into its elements.
  virtual void prepareForWrite() {}
  // Called after all objects and connections of a file have been read.
  virtual void finishRead() {}

 protected:
  FbxObject(FbxManager* manager, const char* name, std::string element, std::string nameClass, std::string subClass);
  // Adds the connection without checks, as read from a file.
  void addLink(FbxObject* src, std::string property, std::string srcProperty, uint64_t order);
  void removeLinksFrom(FbxObject* src);
  // Property defaults when neither the object nor the scene's template holds the property.
  virtual const PropertyEntry* builtinDefault(std::string_view name) const;
  // Called after a property of this object was set through a property handle.
  virtual void propertySet(std::string_view name) {}

 public:
  // The template class name of this kind of object ("FbxNode", ...).
  virtual const char* templateName() const { return ""; }

 protected:

  friend class FbxProperty;
  friend class FbxScene;
  friend class FbxManager;
  friend class SceneReader;
  friend class SceneWriter;

  FbxManager* manager_;
  FbxScene* scene_ = nullptr;
  int64_t id_ = 0;
  std::string name_;
  std::string element_;
  std::string nameClass_;
  std::string subClass_;
  std::vector<PropertyEntry> properties_;
  std::vector<Element> extra_;
  std::vector<Value> extraHeader_;
  bool hasPropertyList_ = true;
  bool hasNameSeparator_ = true;
  bool verbatim_ = false;
  Element::Block block_ = Element::Block::Yes;
  std::vector<Link> srcs_;
  std::vector<FbxObject*> dsts_;
};

// An object of a kind the scene layer does not interpret (materials, textures, skins, ...): kept
// with all its properties, children and connections.
class FbxGenericObject : public FbxObject {
 public:
  static FbxGenericObject* Create(FbxObject* container, const char* name, const char* element, const char* nameClass,
                                  const char* subClass);

 protected:
  using FbxObject::FbxObject;
  friend class FbxManager;
};

// Built-in description (type, label, flags and default values) of the properties the kit writes.
const PropertyEntry* builtinProperty(std::string_view name);

}  // namespace kinolyt::fbx

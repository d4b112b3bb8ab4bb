// The in-memory scene of the host stand-in: nodes with the host's naming rules, the DAG, plugs and
// connections, aliases, the up axis, time settings and the active selection.
//
// Naming: a name is made of letters, digits, '_' and ':' (namespaces); other characters become
// '_', and a name that starts with a digit gets a leading '_'. A dependency node's name is unique in
// the scene; a DAG node's name is unique among its siblings and never equals a dependency node's
// name. A clash is resolved by replacing the trailing number with the lowest free one ("ZORVEX"
// becomes "ZORVEX1", "joint1" becomes "joint2"). A DAG node whose name is not unique is addressed
// by a path, "|root|child" (full) or "parent|child" (partial).
//
// Callbacks (node added, node removed, name changed) run on the calling thread, when the scene is
// consistent and no lock is held: added after a creation is complete, removed before a node is
// taken out (it can still be read), name changed after the rename.
//
// The scene is used from one thread at a time (the host's main thread, or a thread it waits for).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/maya/MObject.h"
#include "platform/maya/MPlug.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/MTime.h"
#include "platform/maya/maya_export.h"
#include "platform/maya/node.h"

namespace kinolyt::maya {

class KINOLYT_MAYA_EXPORT Scene {
 public:
  static Scene& current();

  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // A new node of the named type. An empty name gives the type's default name ("joint1"). A DAG
  // node goes under `parent` (a transform or joint) or at the scene root; a shape created without
  // a parent gets a new transform as parent and the transform is returned.
  MObject createNode(std::string_view typeName, std::string_view name = {},
                     const MObject& parent = MObject(), MStatus* status = nullptr);
  // Deletes the node and its DAG descendants (children first), breaking their connections.
  MStatus deleteNode(const MObject& node);
  // Renames by the naming rules and returns the name given.
  MString rename(const MObject& node, std::string_view name, MStatus* status = nullptr);
  // Moves a DAG node under another transform (null parent: the scene root); may rename on clash.
  MStatus reparent(const MObject& node, const MObject& parent);

  // The one node a name or path names; kNotFound when none, kInvalidParameter when several.
  MObject findNode(std::string_view nameOrPath, MStatus* status = nullptr) const;
  // Every living node a name or path names, in creation order.
  std::vector<MObject> matchNodes(std::string_view nameOrPath) const;
  // Living nodes in creation order; with a kind, only nodes of that kind.
  std::vector<MObject> nodes() const;
  std::vector<MObject> nodes(FnKind kind) const;

  // "node.attribute", "node.attribute[3]" or "node.alias".
  MPlug findPlug(std::string_view plugName, MStatus* status = nullptr) const;
  // A plug of a node by attribute name, "attribute[3]" or alias.
  MPlug plug(const MObject& node, std::string_view attributeText, MStatus* status = nullptr) const;

  // Connects source to destination. A destination that already has another source is refused
  // unless `force`, which replaces that connection. Array plugs (not elements) are refused.
  MStatus connect(const MPlug& source, const MPlug& destination, bool force = false);
  MStatus connect(std::string_view source, std::string_view destination, bool force = false);
  MStatus disconnect(const MPlug& source, const MPlug& destination);
  // Gives an element or attribute plug an alias (unique on its node).
  MStatus setAlias(const MPlug& plug, std::string_view alias);

  char upAxis() const { return upAxis_; }
  MStatus setUpAxis(char axis);  // 'y' or 'z'

  // Time settings (used by MTime and MAnimControl).
  MTime::Unit uiUnit() const { return uiUnit_; }
  void setUiUnit(MTime::Unit unit) { uiUnit_ = unit; }
  MTime currentTime() const { return currentTime_; }
  // Moves the current time and evaluates the animation: every animation curve that has keys sets
  // the plugs it feeds to its value at the new time (values set since are overwritten, as a time
  // change re-evaluates animated attributes).
  void setCurrentTime(const MTime& time);
  MTime minTime() const { return minTime_; }
  MTime maxTime() const { return maxTime_; }
  void setMinTime(const MTime& time) { minTime_ = time; }
  void setMaxTime(const MTime& time) { maxTime_ = time; }

  // The active selection (nodes deleted since are left out).
  std::vector<MObject> activeSelection() const;
  void setActiveSelection(std::vector<MObject> nodes);

  // An empty scene with default settings: up axis y, UI unit film (24 fps), current time 1,
  // range 1 to 120, nothing selected. No callback fires.
  void clear();

  // Names and paths.
  std::string fullPathName(const Node& node) const;
  std::string partialPathName(const Node& node) const;  // shortest unique path
  std::string plugName(const Node& node, PlugKey key) const;
  std::string attributeText(const Node& node, PlugKey key) const;  // "weight[3]"
  // Resolves "attribute", "attribute[3]" or an alias on the node.
  MStatus resolveAttribute(const Node& node, std::string_view text, PlugKey& key) const;
  bool hasUniqueName(const Node& node) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  char upAxis_ = 'y';
  MTime::Unit uiUnit_ = MTime::kFilm;
  MTime currentTime_{1.0, MTime::kFilm};
  MTime minTime_{1.0, MTime::kFilm};
  MTime maxTime_{120.0, MTime::kFilm};
};

// The node an object refers to, or null when it is not a node.
KINOLYT_MAYA_EXPORT Node* nodeOf(const MObject& object);
KINOLYT_MAYA_EXPORT Node* livingNodeOf(const MObject& object);  // null also for a deleted node
KINOLYT_MAYA_EXPORT MObject objectOf(Node* node);

}  // namespace kinolyt::maya

// Loading and unloading plug-ins: the host side of initializePlugin and uninitializePlugin.
//
// Loading first reads the file's MApiVersion without loading it and refuses another release's
// plug-in (so its host library never enters the process); then it opens the file (dlopen, RTLD_NOW
// | RTLD_LOCAL | RTLD_NODELETE), checks again that it is a plug-in of this host release (its
// MApiVersion names this release; from 2022 on it also carries a valid ADSK_PLUGIN_SIGNATURE for
// this release), looks up the two entry points and calls initializePlugin with the plug-in's object. A failing initializePlugin leaves the plug-in
// unloaded; what it registered before failing stays registered.
//
// Unloading calls uninitializePlugin. The host never unmaps a plug-in's code, so windows, menu
// items and callbacks that a plug-in leaves behind never point into unmapped code. Every failure
// is shown through the error display and returned with its reason.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/maya/MObject.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/entity.h"
#include "platform/maya/maya_export.h"

namespace kinolyt::maya {

class KINOLYT_MAYA_EXPORT PluginEntity : public Entity {
 public:
  enum class State { Loading, Loaded, Unloading, Unloaded };

  FnKind kind() const override { return FnKind::Plugin; }
  bool hasKind(FnKind k) const override { return k == FnKind::Plugin || k == FnKind::Base; }

  std::string name;  // the file name without folder and extension
  std::string path;
  std::string vendor = "Unknown";
  std::string version = "Unknown";
  State state = State::Loading;
};

KINOLYT_MAYA_EXPORT MStatus loadPlugin(const std::string& path, MObject* pluginObject = nullptr);
// By the plug-in's name or its path.
KINOLYT_MAYA_EXPORT MStatus unloadPlugin(const std::string& nameOrPath);
KINOLYT_MAYA_EXPORT std::vector<std::string> loadedPlugins();
KINOLYT_MAYA_EXPORT bool isPluginLoaded(const std::string& nameOrPath);
// The plug-in an object refers to, or null.
KINOLYT_MAYA_EXPORT std::shared_ptr<PluginEntity> pluginOf(const MObject& object);

}  // namespace kinolyt::maya

// MFnPlugin, built per release: its menu-item call has the release's form.
#include <cctype>
#include <cstring>

#include "platform/maya/MFnPlugin.h"
#include "platform/maya/command_registry.h"
#include "platform/maya/fn_support.h"
#include "platform/maya/host_ui.h"
#include "platform/maya/mel.h"
#include "platform/maya/plugin_host.h"

using namespace kinolyt::maya;

namespace {

// Accepts a plug-in object in any state but Unloaded, so calls made during initializePlugin and
// uninitializePlugin succeed. On success it also resets the caller's status to success.
std::shared_ptr<PluginEntity> attachedPlugin(const MFnBase& fn, MStatus* status) {
  auto plugin = pluginOf(fn.object());
  if (plugin == nullptr || plugin->state == PluginEntity::State::Unloaded) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "The function set is not attached to a loaded plug-in"));
    return nullptr;
  }
  setStatus(status, MStatus());
  return plugin;
}

// An identifier: a letter or underscore first, then letters, digits or underscores. "rig_Tool2"
// passes, while "2rig", "rig-tool" and the empty name fail.
bool isCommandName(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

MStringArray addItem(const MFnBase& fn, const MString& name, const MString& label, const MString& parent,
                     const MString& command, const MString& params, bool needOptionBox,
                     const MString* optionBoxFunction, MStatus* status, const MString* extraFlags) {
  if (attachedPlugin(fn, status) == nullptr) return MStringArray();
  // Any option box, option-box function or extra flags refuse the whole item rather than being
  // ignored.
  if (needOptionBox || (optionBoxFunction && !optionBoxFunction->isEmpty()) || (extraFlags && !extraFlags->isEmpty())) {
    setStatus(status, MStatus(MStatus::kNotImplemented, "This host adds menu items without option boxes or flags"));
    return MStringArray();
  }
  std::string path;
  MStatus result = addCommandMenuItem(name.str(), label.str(), parent.str(), command.str(), params.str(), path);
  setStatus(status, result);
  MStringArray items;
  // On success the array holds the one path reported for the new item; on failure it stays empty.
  if (result) items.append(MString(path));
  return items;
}

}  // namespace

MFnPlugin::MFnPlugin() : MFnBase(FnKind::Plugin) {}

MFnPlugin::MFnPlugin(const MObject& object, const char* vendor, const char* version, const char* requiredApiVersion,
                     MStatus* status)
    : MFnBase(FnKind::Plugin) {
  MStatus result = setObject(object);
  std::shared_ptr<PluginEntity> plugin;
  if (result) plugin = attachedPlugin(*this, &result);
  // An empty or "Any" requirement is skipped. Otherwise the text must parse as an integer no
  // higher than the host's API number, so "20230000" fails on a 2022 host, whose number is
  // 20220500.
  if (result && requiredApiVersion != nullptr && *requiredApiVersion != '\0' &&
      std::strcmp(requiredApiVersion, "Any") != 0) {
    MString required(requiredApiVersion);
    if (!required.isInt()) {
      result = MStatus(MStatus::kInvalidParameter, "The required API version is a number or \"Any\"");
    } else if (required.asInt() > hostRelease().apiVersion) {
      result = MStatus(MStatus::kFailure, "The plug-in requires host API version " + required.str());
    }
  }
  // The vendor and version are stored only while the plug-in is still in initializePlugin; a
  // function set made later leaves them unchanged.
  if (result && plugin->state == PluginEntity::State::Loading) {
    if (vendor != nullptr) plugin->vendor = vendor;
    if (version != nullptr) plugin->version = version;
  }
  // Any failure leaves the function set detached, so later calls on it report the
  // invalid-parameter status.
  if (!result) setObject(MObject());
  setStatus(status, result);
}

MFnPlugin::~MFnPlugin() = default;

MString MFnPlugin::vendor(MStatus* status) const {
  auto plugin = attachedPlugin(*this, status);
  return plugin ? MString(plugin->vendor) : MString();
}

MString MFnPlugin::version(MStatus* status) const {
  auto plugin = attachedPlugin(*this, status);
  return plugin ? MString(plugin->version) : MString();
}

MString MFnPlugin::name(MStatus* status) const {
  auto plugin = attachedPlugin(*this, status);
  return plugin ? MString(plugin->name) : MString();
}

// The folder of the load path: "/opt/rig/tool.so" gives "/opt/rig", a bare "tool.so" gives ".",
// and "/tool.so" gives an empty string.
MString MFnPlugin::loadPath(MStatus* status) const {
  auto plugin = attachedPlugin(*this, status);
  if (!plugin) return MString();
  const std::string& path = plugin->path;
  std::size_t slash = path.find_last_of('/');
  return MString(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

MStatus MFnPlugin::registerCommand(const MString& commandName, MCreatorFunction creator,
                                   MCreateSyntaxFunction createSyntax) {
  MStatus status;
  auto plugin = attachedPlugin(*this, &status);
  if (!plugin) return status;
  // The checks run in order: an attached plug-in, then a valid name with a non-null creator, then
  // no clash with a built-in command, before the registry is asked to add the command under this
  // plug-in.
  if (!isCommandName(commandName.str()) || creator == nullptr) {
    return MStatus(MStatus::kInvalidParameter, "A command needs a valid name and a creator");
  }
  if (mel::isBuiltinCommand(commandName.str())) {
    return MStatus(MStatus::kFailure, "A command named " + commandName.str() + " is built into the host");
  }
  return CommandRegistry::instance().add(commandName.str(), creator, plugin);
}

MStatus MFnPlugin::deregisterCommand(const MString& commandName) {
  MStatus status;
  auto plugin = attachedPlugin(*this, &status);
  if (!plugin) return status;
  return CommandRegistry::instance().remove(commandName.str(), plugin.get());
}

MStatus MFnPlugin::removeMenuItem(MStringArray& menuItemNames) {
  MStatus status;
  if (attachedPlugin(*this, &status) == nullptr) return status;
  // Stops at the first item that cannot be removed; items removed before it stay removed.
  for (unsigned int i = 0; i < menuItemNames.length(); ++i) {
    status = removeCommandMenuItem(menuItemNames[i].str());
    if (!status) return status;
  }
  return MStatus::kSuccess;
}

#if KINOLYT_MAYA_RELEASE < 2022
// Releases before 2022 take no separate label, so the item's name is shown as its label.
MStringArray MFnPlugin::addMenuItem(const MString& menuItemName, const MString& parentName,
                                    const MString& commandName, const MString& commandParams, bool needOptionBox,
                                    const MString* optionBoxFunction, MStatus* status, const MString* extraFlags) {
  return addItem(*this, menuItemName, menuItemName, parentName, commandName, commandParams, needOptionBox,
                 optionBoxFunction, status, extraFlags);
}
#else
// From 2022 the call takes a label after the name, which is the extra text counted by
// menuItemTextCount.
MStringArray MFnPlugin::addMenuItem(const MString& menuItemName, const MString& menuItemLabel,
                                    const MString& parentName, const MString& commandName,
                                    const MString& commandParams, bool needOptionBox,
                                    const MString* optionBoxFunction, MStatus* status, const MString* extraFlags) {
  return addItem(*this, menuItemName, menuItemLabel, parentName, commandName, commandParams, needOptionBox,
                 optionBoxFunction, status, extraFlags);
}
#endif

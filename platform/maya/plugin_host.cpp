/*
 * Keeps the process-wide list of loaded plug-ins and drives their loading and unloading. Loading
 * checks for a duplicate name, reads the file's version text before opening it, opens it, checks
 * the live exports and looks up both entry points before it calls initializePlugin. Any failing
 * step posts an error and stops before the plug-in joins the list. Unloading drops the record only
 * when uninitializePlugin succeeds, and PluginEntity::state marks each phase for the function
 * sets.
 */
#include "platform/maya/plugin_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/maya/elf_exports.h"
#include "platform/maya/host_messages.h"
#include "platform/maya/release_values.h"

namespace kinolyt::maya {
namespace {

using EntryPoint = MStatus (*)(MObject);

// One entry per plug-in whose initializePlugin succeeded; the handle is kept for dlclose at
// unload, and uninitialize is looked up once at load.
struct LoadedPlugin {
  std::shared_ptr<PluginEntity> entity;
  void* handle = nullptr;
  EntryPoint uninitialize = nullptr;
};

// Created on first call and kept in load order, which is the order loadedPlugins reports.
std::vector<LoadedPlugin>& loaded() {
  static std::vector<LoadedPlugin> plugins;
  return plugins;
}

// The file name after the last slash, cut at its first dot: "/opt/tools/rig.v2.so" gives "rig".
// With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is used.
std::string baseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Posts the reason to the error display and returns it inside a failure status, so callers can do
// both in one return.
MStatus refuse(const std::string& reason) {
  postMessage(MessageKind::Error, reason);
  return MStatus(MStatus::kFailure, reason);
}

// Only the first four characters, the year, must match. Against a host text of "20230300",
// "20230100" passes and "20220500" fails; any text shorter than four characters fails.
std::string checkApiVersion(const std::string& version, const std::string& path) {
  const ReleaseValues& host = hostRelease();
  if (version.size() < 4 || version.compare(0, 4, host.apiVersionText, 4) != 0) {
    return path + " was built for host API version " + version + "; this host runs " + host.apiVersionText;
  }
  return std::string();
}

// Why the file is not a plug-in of this host release, read from the file before it is loaded (so
// that another release's plug-in never brings its own host library into the process); empty when
// it may be one, or when the file is no ELF file, which the loader then reports.
std::string checkFile(const std::string& path) {
  std::string version;
  switch (readExportedText(path, "MApiVersion", 32, version)) {
    case ElfTextResult::Found: return checkApiVersion(version, path);
    case ElfTextResult::NoSuchSymbol: return path + " is not a plug-in of this host: it exports no MApiVersion";
    case ElfTextResult::Unreadable: return "Cannot load plug-in " + path + ": the file cannot be read";
    case ElfTextResult::NotElf: return std::string();
  }
  return std::string();
}

// Why the loaded file is not a plug-in of this host release, or empty when it is one.
std::string checkExports(void* handle, const std::string& path) {
  const ReleaseValues& host = hostRelease();
  const auto* apiVersion = static_cast<const char*>(dlsym(handle, "MApiVersion"));
  if (apiVersion == nullptr) return path + " is not a plug-in of this host: it exports no MApiVersion";
  // strnlen stops at 32 bytes even when the exported text has no NUL within them.
  if (std::string reason = checkApiVersion(std::string(apiVersion, strnlen(apiVersion, 32)), path); !reason.empty()) {
    return reason;
  }
  if (host.hasPluginSignature) {
    const auto* block = static_cast<const PluginSignatureBlock*>(dlsym(handle, "ADSK_PLUGIN_SIGNATURE"));
    const PluginSignatureBlock expected = makePluginSignature(host);
    // The block must match one built fresh for this host in its magic, year, API number and size.
    // Its stored checksum must also equal one recomputed from its own fields; the reserved bytes
    // are not compared.
    if (block == nullptr || std::memcmp(block->magic, expected.magic, sizeof(expected.magic)) != 0 ||
        block->release != expected.release || block->apiVersion != expected.apiVersion ||
        block->blockSize != expected.blockSize || block->checksum != signatureChecksum(*block)) {
      return path + " carries no valid plug-in signature for this host release";
    }
  }
  return std::string();
}

}  // namespace

MStatus loadPlugin(const std::string& path, MObject* pluginObject) {
  const std::string name = baseName(path);
  for (const LoadedPlugin& plugin : loaded()) {
    // Names are compared after baseName, so two different paths with the same file stem count as
    // the same plug-in.
    if (plugin.entity->name == name) return refuse("Plug-in " + name + " is already loaded");
  }
  if (std::string reason = checkFile(path); !reason.empty()) return refuse(reason);
  // RTLD_NOW resolves every undefined symbol at open, so a plug-in with a missing symbol fails
  // here rather than at its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return refuse("Cannot load plug-in " + path + ": " + (reason ? reason : "unknown reason"));
  }
  if (std::string reason = checkExports(handle, path); !reason.empty()) {
    dlclose(handle);
    return refuse(reason);
  }
  auto initialize = reinterpret_cast<EntryPoint>(dlsym(handle, "initializePlugin"));
  auto uninitialize = reinterpret_cast<EntryPoint>(dlsym(handle, "uninitializePlugin"));
  if (initialize == nullptr || uninitialize == nullptr) {
    dlclose(handle);
    return refuse(path + " lacks the initializePlugin or uninitializePlugin entry point");
  }
  auto entity = std::make_shared<PluginEntity>();
  entity->name = name;
  entity->path = path;
  entity->state = PluginEntity::State::Loading;
  // The state is Loading during initializePlugin, the only phase in which MFnPlugin records the
  // vendor and version.
  MStatus status = initialize(MObject(entity));
  if (!status) {
    entity->state = PluginEntity::State::Unloaded;
    dlclose(handle);
    refuse("initializePlugin function failed (" + name + "): " + status.errorString().str());
    return status;
  }
  entity->state = PluginEntity::State::Loaded;
  loaded().push_back(LoadedPlugin{entity, handle, uninitialize});
  if (pluginObject) *pluginObject = MObject(entity);
  return MStatus::kSuccess;
}

MStatus unloadPlugin(const std::string& nameOrPath) {
  auto& plugins = loaded();
  auto it = std::find_if(plugins.begin(), plugins.end(), [&](const LoadedPlugin& plugin) {
    return plugin.entity->name == nameOrPath || plugin.entity->path == nameOrPath;
  });
  if (it == plugins.end()) return refuse("Plug-in " + nameOrPath + " is not loaded");
  // The record is copied because uninitializePlugin may change the list, and it is found again by
  // entity before erasing, since the iterator may no longer be valid.
  LoadedPlugin plugin = *it;
  plugin.entity->state = PluginEntity::State::Unloading;
  MStatus status = plugin.uninitialize(MObject(plugin.entity));
  // A failed uninitializePlugin restores Loaded and leaves the plug-in in the list with its handle
  // open.
  if (!status) {
    plugin.entity->state = PluginEntity::State::Loaded;
    refuse("uninitializePlugin function failed (" + plugin.entity->name + "): " + status.errorString().str());
    return status;
  }
  plugin.entity->state = PluginEntity::State::Unloaded;
  plugins.erase(std::find_if(plugins.begin(), plugins.end(),
                             [&](const LoadedPlugin& p) { return p.entity == plugin.entity; }));
  dlclose(plugin.handle);
  return MStatus::kSuccess;
}

std::vector<std::string> loadedPlugins() {
  std::vector<std::string> names;
  for (const LoadedPlugin& plugin : loaded()) names.push_back(plugin.entity->name);
  return names;
}

bool isPluginLoaded(const std::string& nameOrPath) {
  for (const LoadedPlugin& plugin : loaded()) {
    if (plugin.entity->name == nameOrPath || plugin.entity->path == nameOrPath) return true;
  }
  return false;
}

std::shared_ptr<PluginEntity> pluginOf(const MObject& object) {
  return std::dynamic_pointer_cast<PluginEntity>(object.entity());
}

}  // namespace kinolyt::maya

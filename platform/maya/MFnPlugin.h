// The function set of a loaded plug-in: registration of its commands and menu items.
//
// The menu-item call has the form of the release the plug-in is built for: four texts (item name,
// parent menu, command, command parameters) in 2019 and 2020; five in 2022 and later, where the
// second text is the item's label. removeMenuItem takes the paths addMenuItem returned.
#pragma once

#include "platform/maya/MFnBase.h"
#include "platform/maya/MObject.h"
#include "platform/maya/MPxCommand.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/MSyntax.h"
#include "platform/maya/maya_export.h"
#include "platform/maya/release_values.h"

// Entry points and data that a plug-in exports to the host.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

#if !defined(KINOLYT_MAYA_RELEASE) && !defined(KINOLYT_MAYA_INTERNAL_BUILD)
#error "Build against a kinolyt_maya_<year> target: KINOLYT_MAYA_RELEASE selects the host release"
#endif

class KINOLYT_MAYA_EXPORT MFnPlugin : public MFnBase {
 public:
  MFnPlugin();
  // Attaches to the plug-in object the host passed to initializePlugin or uninitializePlugin.
  // Fails for any other object, and when requiredApiVersion (other than "Any") is newer than the
  // host's. Vendor and version are recorded while the plug-in is being loaded.
  explicit MFnPlugin(const MObject& object, const char* vendor = "Unknown", const char* version = "Unknown",
                     const char* requiredApiVersion = "Any", MStatus* status = nullptr);
  ~MFnPlugin() override;

  MString vendor(MStatus* status = nullptr) const;
  MString version(MStatus* status = nullptr) const;
  MString name(MStatus* status = nullptr) const;
  MString loadPath(MStatus* status = nullptr) const;

  // Fails when a command of that name exists (built in or registered) or the creator is null.
  MStatus registerCommand(const MString& commandName, MCreatorFunction creator,
                          MCreateSyntaxFunction createSyntax = nullptr);
  // Fails when this plug-in has no command of that name.
  MStatus deregisterCommand(const MString& commandName);

#if defined(KINOLYT_MAYA_RELEASE) && KINOLYT_MAYA_RELEASE < 2022
  // Adds an item to the menu named parentName that runs "command params"; returns the item's path.
  MStringArray addMenuItem(const MString& menuItemName, const MString& parentName, const MString& commandName,
                           const MString& commandParams, bool needOptionBox = false,
                           const MString* optionBoxFunction = nullptr, MStatus* status = nullptr,
                           const MString* extraFlags = nullptr);
#elif defined(KINOLYT_MAYA_RELEASE)
  MStringArray addMenuItem(const MString& menuItemName, const MString& menuItemLabel, const MString& parentName,
                           const MString& commandName, const MString& commandParams, bool needOptionBox = false,
                           const MString* optionBoxFunction = nullptr, MStatus* status = nullptr,
                           const MString* extraFlags = nullptr);
#endif
  // Removes the menu items whose paths addMenuItem returned; fails at the first one that no longer
  // exists (those before it are removed).
  MStatus removeMenuItem(MStringArray& menuItemNames);
};

// The plug-in's command "KinolytLink": its only job is to show the plug-in's window, made once with
// the host's main window as parent and reused by every later run. The host creates one command
// object per run through `creator` and deletes it afterwards; arguments given on the command line
// are ignored and doIt always succeeds.
#pragma once

#include <QPointer>

#include "platform/maya/MArgList.h"
#include "platform/maya/MPxCommand.h"
#include "platform/maya/MStatus.h"

namespace kinolyt::plugin {

class MainWindow;

inline constexpr char kCommandName[] = "KinolytLink";

class KinolytLink : public MPxCommand {
 public:
  static void* creator();
  // Makes the window when there is none, sets its version label to "KinolytLink Maya 1.2.0" and
  // shows it with showNormal (restoring it when minimized).
  MStatus doIt(const MArgList& args) override;
};

// The plug-in's one window: null until the first run of the command. A guarded pointer, so that a
// window destroyed with the host's main window leaves it null rather than dangling.
extern QPointer<MainWindow> mainWindowInstance;

// Before the plug-in's code goes: closes the window as the user would when it is open (a recording
// is stopped and baked, the connection ends and its receive thread is joined, the settings are
// written, the scene callbacks removed), then destroys it, which releases the SDK library, and
// empties the lists the window keeps for the whole process (the created characters, the registry of
// name-changed callbacks). The next run of the command makes a new window that starts as the first
// one did.
void CloseMainWindow();

}  // namespace kinolyt::plugin

// The plug-in's command "KinolytLink": its only job is to show the plug-in's window. The host
// creates one command object per run through `creator` and deletes it afterwards; arguments given
// on the command line are ignored and doIt always succeeds.
#pragma once

#include "platform/maya/MArgList.h"
#include "platform/maya/MPxCommand.h"
#include "platform/maya/MStatus.h"

namespace kinolyt::plugin {

inline constexpr char kCommandName[] = "KinolytLink";

class KinolytLink : public MPxCommand {
 public:
  static void* creator();
  MStatus doIt(const MArgList& args) override;
};

}  // namespace kinolyt::plugin

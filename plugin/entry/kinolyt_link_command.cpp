#include "plugin/entry/kinolyt_link_command.h"

namespace kinolyt::plugin {

void* KinolytLink::creator() { return new KinolytLink; }

MStatus KinolytLink::doIt(const MArgList&) { return MS::kSuccess; }

}  // namespace kinolyt::plugin

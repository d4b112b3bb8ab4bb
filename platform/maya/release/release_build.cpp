// The release this build of the stand-in library serves (KINOLYT_MAYA_RELEASE).
#include "platform/maya/release_values.h"

namespace kinolyt::maya {

const ReleaseValues& hostRelease() { return kBuildRelease; }

}  // namespace kinolyt::maya

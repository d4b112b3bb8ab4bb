// Write-motion settings files from anywhere: WriteMotionSettings must load or refuse any text
// without crashing, and a loaded file leaves the settings consistent: frames between never
// negative, each hand's slot 0 the body's hand name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/os/console.h"
#include "platform/os/message_box.h"
#include "sdk/fbx/write_motion_settings.h"

namespace {

void discard(void*, std::string_view) {}
void discardBox(void*, std::string_view, std::string_view) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kinolyt::os::setConsoleSink(&discard, nullptr);
  kinolyt::os::setMessageBoxSink(&discardBox, nullptr);
  static kinolyt::WriteMotionSettings* settings = [] {
    kinolyt::setSampleSettingsFolder("/nonexistent-kinolyt-fuzz");  // no sample beside the target
    return new kinolyt::WriteMotionSettings();
  }();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  if (settings->readJson(in)) {
    const auto& v = settings->current();
    if (v.framesBetween < 0) std::abort();
    if (v.rightHandNodeNames[0] != v.bodyNodeNames[kinolyt::kRightHandBodyJoint]) std::abort();
    if (v.leftHandNodeNames[0] != v.bodyNodeNames[kinolyt::kLeftHandBodyJoint]) std::abort();
  } else {
    settings->restoreDefaults();
  }
  if (settings->current().faceMeshNames.size() > 100000) settings->restoreDefaults();  // names accumulate
  return 0;
}

// WriteMotionSettings: the settings of writing motion onto a user's FBX character, kept in a JSON
// file that the user edits: which node of the model plays which joint, which blend-shape channel
// plays which face weight, which meshes are searched for blend shapes, how densely to key and into
// which animation stack to write.
//
// Two sets of values: the defaults, fixed at construction (the joint and face names of the SDK,
// frames between 0, stack mode 0, no face meshes), and the current set, which each readJson
// overlays: a name that the file leaves empty keeps its current value, face mesh names
// accumulate over loads. restoreDefaults brings the defaults back.
//
// The JSON file (keys exact; the names on the left are always the default names):
//   "Version"                          text
//   "Param" / "FramesBetweenTwoExportFrames"                                      integer >= 0
//   "Param" / "UsedAnimStack(0:Default,1:KYAnimStack,2:KYAnimStackWithNowDate)"   integer
//   "BodyNodesName"                    object: default body joint name -> node name
//   "RightFingerNodesName", "LeftFingerNodesName"
//                                      objects: default finger joint name -> node name
//   "FaceBlendShapeNodesName"          array of mesh names
//   "FaceBlendShapeChannelsName"       object: default face weight name -> channel name text
// A key that is missing, null or of another JSON type than this (text for a number, an array for
// an object, an object for the array) counts as absent: numbers then read as 0, names as empty.
// A file longer than kMaxSettingsFileBytes or nested deeper than 1,000 levels does not load, as a
// file with a syntax error does not.
//
// The sample file "KYSampleSettingsForWriteAnimToFbx.json" is written from the defaults beside
// the host program's executable when no file of that name exists there; a test points that
// folder elsewhere with setSampleSettingsFolder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "sdk/motion/joint_set.h"

namespace kinolyt {

// UsedAnimStack: the animation stack the keys go into.
struct UsedAnimStack {
  enum : int32_t {
    Default = 0,           // the model's first stack
    KYAnimStack = 1,       // the model's stack named "KYAnimStack"
    KYAnimStackWithNowDate = 2,  // a new stack named "KYAnimStack_" and the date and time
  };
};

inline constexpr const char* kSampleSettingsFileName = "KYSampleSettingsForWriteAnimToFbx.json";
// The longest settings file read. A real one is a few kilobytes; the JSON reader takes about 50
// bytes of memory for every byte of a file of small values, so the bound keeps a load within a
// few tens of megabytes and a fraction of a second.
inline constexpr size_t kMaxSettingsFileBytes = 1 << 20;
inline constexpr const char* kUsedAnimStackKey = "UsedAnimStack(0:Default,1:KYAnimStack,2:KYAnimStackWithNowDate)";

// The folder the sample file is written into; empty (the default) is the folder of the host
// program's executable. For tests and tools; set it before instances are constructed.
void setSampleSettingsFolder(const std::string& folder);
std::string sampleSettingsFolder();

class WriteMotionSettings {
 public:
  struct Values {
    int32_t framesBetween = 0;
    int32_t animStackMode = UsedAnimStack::Default;
    std::array<std::string, kBodyJointCount> bodyNodeNames;
    std::array<std::string, kHandJointCount> rightHandNodeNames;
    std::array<std::string, kHandJointCount> leftHandNodeNames;
    std::vector<std::string> faceMeshNames;
    std::array<std::string, kFaceChannelCount> faceChannelNames;
  };

  // The default set: the SDK's joint and face names, frames between 0, stack mode 0, no meshes.
  static Values defaultValues();

  // Fills both sets and writes the sample file when it is missing (a failure to write it prints
  // its message; construction still completes).
  WriteMotionSettings();

  // Overlays the file's values onto the current set. False for a null path, a path not ending in
  // ".json" (any case, no message), a path that is not a regular file or does not open ("Error
  // opening file!"), or a file that does not load: a syntax error, too long or too deeply nested
  // ("Error: Have format error in this json file!" and a message box). A failed load changes no
  // value.
  bool readJson(const char* path);
  // The same on an opened stream: the parse and the overlay (messages for a file that does not
  // load). Reads at most kMaxSettingsFileBytes + 1 bytes of it.
  bool readJson(std::istream& in);
  // Writes the sample document from the defaults. False for a path not ending in ".json" (no
  // message) or a file that cannot be written ("Error invalid path!").
  bool writeSampleJson(const char* path) const;
  // The current set := the defaults, with an empty face mesh list; the version is kept.
  void restoreDefaults();

  const Values& current() const { return current_; }
  const Values& defaults() const { return defaults_; }
  const std::string& version() const { return version_; }
  const std::string& samplePath() const { return samplePath_; }

 private:
  Values defaults_;
  std::string version_;
  Values current_;
  std::string samplePath_;
};

}  // namespace kinolyt

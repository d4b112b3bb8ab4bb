#include "sdk/fbx/write_motion_settings.h"

#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/os/console.h"
#include "platform/os/message_box.h"
#include "platform/os/module_path.h"
#include "sdk/fbx/write_motion_text.h"
#include "sdk/files/regular_file.h"
#include "sdk/files/replacing_file.h"

namespace kinolyt {
namespace {

// Made when the library loads, like everything an export may reach (see the registries).
constinit std::mutex gFolderMutex;
std::string gFolderOverride;  // guarded by gFolderMutex

// The member `key` of an object; null when the value is not an object or has no such member.
const Json::Value* memberOf(const Json::Value& object, std::string_view key) {
  if (!object.isObject()) return nullptr;
  return object.find(key.data(), key.data() + key.size());
}

// A value read as a name: texts as they are, numbers and booleans as their decimal text; null,
// arrays and objects (a value of another type counts as absent) as the empty text.
std::string textOf(const Json::Value* v) {
  if (v == nullptr) return {};
  if (v->isString() || v->isNumeric() || v->isBool()) return v->asString();
  return {};
}

// A value read as a 32-bit integer (a real number is truncated); 0 when absent, null, out of
// range or of another type.
int32_t integerOf(const Json::Value* v) {
  if (v == nullptr) return 0;
  if (v->isBool()) return v->asBool() ? 1 : 0;
  if (v->isInt()) return v->asInt();
  if (v->isDouble()) {
    const double d = v->asDouble();
    if (d > static_cast<double>(INT_MIN) - 1.0 && d < static_cast<double>(INT_MAX) + 1.0) return static_cast<int32_t>(d);
  }
  return 0;
}

}  // namespace

WriteMotionSettings::Values WriteMotionSettings::defaultValues() {
  Values v;
  v.framesBetween = 0;
  v.animStackMode = UsedAnimStack::Default;
  for (int k = 0; k < kBodyJointCount; ++k) v.bodyNodeNames[k] = kBodyJointNames[k];
  for (int k = 0; k < kHandJointCount; ++k) {
    v.rightHandNodeNames[k] = kRightHandJointNames[k];
    v.leftHandNodeNames[k] = kLeftHandJointNames[k];
  }
  v.faceMeshNames.clear();
  for (int k = 0; k < kFaceChannelCount; ++k) v.faceChannelNames[k] = kFaceChannelNames[k];
  return v;
}

namespace {

// Every key of a name object that the file gives a non-empty name replaces the current name.
template <size_t N>
void overlayNames(const Json::Value* object, const std::array<std::string_view, N>& keys, int first,
                  std::array<std::string, N>& names) {
  if (object == nullptr) return;
  for (size_t k = static_cast<size_t>(first); k < N; ++k) {
    std::string name = textOf(memberOf(*object, keys[k]));
    if (!name.empty()) names[k] = std::move(name);
  }
}

// Up to `limit` + 1 bytes of the stream: more than `limit` tells that the stream is too long.
std::string readAtMost(std::istream& in, size_t limit) {
  std::string text;
  char chunk[16 * 1024];
  while (text.size() <= limit && in) {
    in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, limit + 1 - text.size())));
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  return text;
}

bool reportFormatError() {
  os::consolePrintf("Error: Have format error in this json file!\n\n");
  os::showMessageBox("Error", "Have format error in the json file(SettingsForWriteAnimToFbx)!");
  return false;
}

bool existsOnDisk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void setSampleSettingsFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gFolderOverride = folder;
}

std::string sampleSettingsFolder() {
  {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    if (!gFolderOverride.empty()) return gFolderOverride;
  }
  return os::executableFolder();
}

WriteMotionSettings::WriteMotionSettings() {
  defaults_ = defaultValues();
  current_ = defaults_;
  const std::string folder = sampleSettingsFolder();
  if (folder.empty()) return;  // the program's folder is unknown: nothing to write beside it
  samplePath_ = folder + "/" + kSampleSettingsFileName;
  // An existing file is never overwritten, even one that this process may not read.
  if (std::ifstream(samplePath_, std::ios::binary).is_open() || existsOnDisk(samplePath_)) return;
  writeSampleJson(samplePath_.c_str());
}

bool WriteMotionSettings::readJson(const char* path) {
  if (path == nullptr) return false;
  if (!endsWithText(path, ".json", TextMatch::IgnoreCase)) return false;
  std::ifstream in;
  if (!openRegularFile(in, path)) {
    os::consolePrintf("Error opening file!\n");
    return false;
  }
  return readJson(in);
}

bool WriteMotionSettings::readJson(std::istream& in) {
  Json::Value root;
  try {
    const std::string text = readAtMost(in, kMaxSettingsFileBytes);
    if (text.size() > kMaxSettingsFileBytes) return reportFormatError();
    // The reader throws for a document nested deeper than its stack limit (1,000 levels).
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return reportFormatError();
  } catch (const std::exception&) {
    return reportFormatError();
  }

  version_ = textOf(memberOf(root, "Version"));
  const Json::Value* param = memberOf(root, "Param");
  const Json::Value* between = param ? memberOf(*param, "FramesBetweenTwoExportFrames") : nullptr;
  const int32_t framesBetween = integerOf(between);
  if (framesBetween >= 0) current_.framesBetween = framesBetween;
  current_.animStackMode = integerOf(param ? memberOf(*param, kUsedAnimStackKey) : nullptr);

  overlayNames(memberOf(root, "BodyNodesName"), kBodyJointNames, 0, current_.bodyNodeNames);
  current_.rightHandNodeNames[HandJoint::Hand] = current_.bodyNodeNames[kRightHandBodyJoint];
  current_.leftHandNodeNames[HandJoint::Hand] = current_.bodyNodeNames[kLeftHandBodyJoint];
  overlayNames(memberOf(root, "RightFingerNodesName"), kRightHandJointNames, 1, current_.rightHandNodeNames);
  overlayNames(memberOf(root, "LeftFingerNodesName"), kLeftHandJointNames, 1, current_.leftHandNodeNames);

  if (const Json::Value* meshes = memberOf(root, "FaceBlendShapeNodesName"); meshes && meshes->isArray()) {
    for (const Json::Value& element : *meshes) {
      std::string name = textOf(&element);
      if (!name.empty()) current_.faceMeshNames.push_back(std::move(name));
    }
  }
  if (const Json::Value* channels = memberOf(root, "FaceBlendShapeChannelsName")) {
    for (int k = 0; k < kFaceChannelCount; ++k) {
      std::string name = textOf(memberOf(*channels, kFaceChannelNames[k]));
      if (!removeBlanks(name).empty()) current_.faceChannelNames[k] = std::move(name);
    }
  }
  return true;
}

bool WriteMotionSettings::writeSampleJson(const char* path) const {
  if (path == nullptr || !endsWithText(path, ".json", TextMatch::IgnoreCase)) return false;
  Json::Value root(Json::objectValue);
  root["Version"] = "1.0.0";
  root["Param"]["FramesBetweenTwoExportFrames"] = Json::Value(static_cast<Json::UInt>(defaults_.framesBetween));
  root["Param"][kUsedAnimStackKey] = Json::Value(static_cast<Json::Int>(defaults_.animStackMode));
  Json::Value& body = root["BodyNodesName"] = Json::Value(Json::objectValue);
  for (int k = 0; k < kBodyJointCount; ++k) body[std::string(kBodyJointNames[k])] = defaults_.bodyNodeNames[k];
  Json::Value& right = root["RightFingerNodesName"] = Json::Value(Json::objectValue);
  Json::Value& left = root["LeftFingerNodesName"] = Json::Value(Json::objectValue);
  for (int k = 1; k < kHandJointCount; ++k) {
    right[std::string(kRightHandJointNames[k])] = defaults_.rightHandNodeNames[k];
    left[std::string(kLeftHandJointNames[k])] = defaults_.leftHandNodeNames[k];
  }
  Json::Value& meshes = root["FaceBlendShapeNodesName"] = Json::Value(Json::arrayValue);
  for (const std::string& name : defaults_.faceMeshNames) meshes.append(name);
  if (defaults_.faceMeshNames.empty()) meshes.append("");
  Json::Value& channels = root["FaceBlendShapeChannelsName"] = Json::Value(Json::objectValue);
  for (int k = 0; k < kFaceChannelCount; ++k) channels[std::string(kFaceChannelNames[k])] = defaults_.faceChannelNames[k];

  // Written beside the target and moved into place whole, so a reader never sees half a file.
  ReplacingFile file;
  if (!file.open(path)) {
    os::consolePrintf("Error invalid path!\n");
    return false;
  }
  Json::StreamWriterBuilder writer;
  const std::string text = Json::writeString(writer, root);
  file.write(text.data(), text.size());
  if (!file.commit()) {
    os::consolePrintf("Error invalid path!\n");
    return false;
  }
  return true;
}

void WriteMotionSettings::restoreDefaults() {
  current_.framesBetween = defaults_.framesBetween;
  current_.animStackMode = defaults_.animStackMode;
  current_.bodyNodeNames = defaults_.bodyNodeNames;
  current_.rightHandNodeNames = defaults_.rightHandNodeNames;
  current_.leftHandNodeNames = defaults_.leftHandNodeNames;
  current_.faceMeshNames.clear();
  current_.faceChannelNames = defaults_.faceChannelNames;
}

}  // namespace kinolyt

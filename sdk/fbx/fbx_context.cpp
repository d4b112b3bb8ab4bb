/*
 * Sets up the FBX kit's manager and scene, picks a writer format, and saves a scene through a file
 * descriptor. createFbxContext comes first. saveFbxSceneReplacing then asks its callback and opens
 * a ReplacingFile. It hands that file's descriptor to saveFbxScene, which picks the format with
 * chooseFbxWriterFormat and sets the export options. The file is committed only after a second
 * callback check. Every failure shows in the return value, and the replacing save also prints a
 * console message for it.
 */
#include "sdk/fbx/fbx_context.h"

#include <cctype>
#include <string_view>

#include "platform/os/console.h"
#include "sdk/files/replacing_file.h"

namespace kinolyt {
namespace {

using namespace fbx;

// Case-insensitive search for the five letters of "ascii" at every start position. A description
// shorter than five characters never enters the loop and gives false.
bool containsAscii(std::string_view description) {
  for (size_t i = 0; i + 5 <= description.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < 5 && match; ++k)
      match = std::tolower(static_cast<unsigned char>(description[i + k])) == "ascii"[k];
    if (match) return true;
  }
  return false;
}

}  // namespace

bool createFbxContext(FbxManager*& manager, FbxScene*& scene) {
  // Cleared first, so that an early return on a failed manager also leaves the scene null.
  scene = nullptr;
  manager = FbxManager::Create();
  if (manager == nullptr) return false;
  manager->SetIOSettings(FbxIOSettings::Create(manager, IOSROOT));
  manager->LoadPluginsDirectory(FbxGetApplicationDirectory().Buffer());
  scene = FbxScene::Create(manager, "My Scene");
  if (scene == nullptr) {
    // A manager without a scene is destroyed here, so this failure leaves nothing for the caller
    // to free.
    manager->Destroy();
    manager = nullptr;
    return false;
  }
  return true;
}

int chooseFbxWriterFormat(FbxManager* manager, int writerFormat) {
  FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
  // Any index the registry holds is used as given. A negative index, or one at or past the count,
  // falls through to the search.
  if (writerFormat >= 0 && writerFormat < registry->GetWriterFormatCount()) return writerFormat;
  for (int i = 0; i < registry->GetWriterFormatCount(); ++i)
    if (registry->WriterIsFBX(i) && containsAscii(registry->GetWriterFormatDescription(i))) return i;
  return registry->GetNativeWriterFormat();
}

bool saveFbxScene(FbxManager* manager, FbxScene* scene, int fd, int writerFormat, std::string* error, bool embed) {
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  if (exporter == nullptr) return false;
  const int format = chooseFbxWriterFormat(manager, writerFormat);
  FbxIOSettings* settings = manager->GetIOSettings();
  for (const char* option : {"Export|AdvOptGrp|Fbx|Material", "Export|AdvOptGrp|Fbx|Texture"})
    settings->SetBoolProp(option, true);
  settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", embed);
  for (const char* option : {"Export|AdvOptGrp|Fbx|Shape", "Export|AdvOptGrp|Fbx|Gobo", "Export|AdvOptGrp|Fbx|Animation",
                             "Export|AdvOptGrp|Fbx|Global_Settings"})
    settings->SetBoolProp(option, true);
  if (!exporter->Initialize(fd, format, settings)) {
    if (error != nullptr) *error = exporter->GetStatus().GetErrorString();
    return false;  // the exporter goes with the manager
  }
  const bool saved = exporter->Export(scene);
  if (!saved && error != nullptr) *error = exporter->GetStatus().GetErrorString();
  exporter->Destroy();
  return saved;
}

bool saveFbxSceneReplacing(FbxManager* manager, FbxScene* scene, const std::string& target, int writerFormat,
                           const std::function<bool(bool written)>& wanted, bool embed) {
  // Asked before the temporary file is created, so a cancel at this point leaves no file and
  // prints nothing.
  if (!wanted(false)) return false;
  ReplacingFile file;
  if (!file.open(target)) {
    os::consolePrintf("FBX文件无法写入：%s（%s）！\n", target.c_str(), file.errorText().c_str());
    return false;
  }
  std::string error;
  // The kit writes through the descriptor that created the file, never by its name.
  if (!saveFbxScene(manager, scene, file.descriptor(), writerFormat, &error, embed)) {
    os::consolePrintf("FBX文件保存失败：%s（%s）！\n", target.c_str(), error.c_str());
    return false;  // the temporary file goes with `file`
  }
  if (!wanted(true)) return false;
  if (!file.commit()) {
    os::consolePrintf("FBX文件无法写入：%s（%s）！\n", target.c_str(), file.errorText().c_str());
    return false;
  }
  return true;
}

}  // namespace kinolyt

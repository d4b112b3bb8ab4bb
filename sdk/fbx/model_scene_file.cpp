/*
 * Loads a model file into a caller's scene through a kit importer, and saves a scene onto a path.
 * A load can be refused at any of three stages, and each refusal prints one console message: the
 * importer's Initialize, the Import itself (run with every listed FBX import option switched on),
 * and a data check of the imported scene. A save passes the scene to saveFbxSceneReplacing with a
 * callback that returns true for any argument.
 */
#include "sdk/fbx/model_scene_file.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/console.h"
#include "sdk/fbx/fbx_context.h"

namespace kinolyt {

using namespace fbx;

namespace {

constexpr int kSceneCheckMode = FbxSceneCheckUtility::eCkeckData;  // everything but the cycle check

// "fbx模型文件读取失败：<path>（<reason>）！"; the kit's reasons that start with the path lose it.
void reportUnreadModel(const char* path, std::string_view reason) {
  // Drops a leading "<path>: " so the path is not printed twice; for example, path "a.fbx" with
  // reason "a.fbx: bad header" prints "bad header". The size test keeps at least one character of
  // the reason.
  const std::string_view p(path);
  if (reason.size() > p.size() + 2 && reason.substr(0, p.size()) == p && reason.substr(p.size(), 2) == ": ")
    reason.remove_prefix(p.size() + 2);
  os::consolePrintf("fbx模型文件读取失败：%s（%.*s）！\n", path, static_cast<int>(reason.size()), reason.data());
}

}  // namespace

bool loadModelScene(FbxManager* manager, FbxScene* scene, const char* path) {
  FbxImporter* importer = FbxImporter::Create(manager, "");
  if (importer == nullptr) return false;
  FbxIOSettings* settings = manager->GetIOSettings();
  if (!importer->Initialize(path, -1, settings)) {
    reportUnreadModel(path, importer->GetStatus().GetErrorString());
    return false;  // the importer goes with the manager
  }
  // The options go to the manager's own IO settings object and are set only when the file is FBX
  // and the manager has settings.
  if (importer->IsFBX() && settings != nullptr) {
    for (const char* option : {"Import|AdvOptGrp|FileFormat|Fbx|Material", "Import|AdvOptGrp|FileFormat|Fbx|Texture",
                               "Import|AdvOptGrp|FileFormat|Fbx|Link", "Import|AdvOptGrp|FileFormat|Fbx|Shape",
                               "Import|AdvOptGrp|FileFormat|Fbx|Gobo", "Import|AdvOptGrp|FileFormat|Fbx|Animation",
                               "Import|AdvOptGrp|FileFormat|Fbx|Global_Settings"})
      settings->SetBoolProp(option, true);
  }
  bool ok = importer->Import(scene);
  if (!ok) {
    if (importer->GetStatus().GetCode() == FbxStatus::ePasswordError) {
      // The kit cannot decrypt a protected file, so no password could open it: the load ends here.
      os::consolePrintf("无法读取有密码保护的fbx模型文件！\n");
    } else {
      reportUnreadModel(path, importer->GetStatus().GetErrorString());
    }
  } else {
    FbxStatus status;
    std::vector<FbxString> details;  // only the first problem is shown
    FbxSceneCheckUtility check(scene, &status, &details);
    // Only reached after a successful Import, so a scene that imported but fails the check still
    // makes the load return false.
    ok = check.Validate(kSceneCheckMode);
    if (!ok) {
      std::string reason = status.GetErrorString();
      // Gives the reason as the status text followed by ": " and the first detail line, when the
      // check wrote any.
      if (!details.empty()) reason += std::string(": ") + details.front().Buffer();
      reportUnreadModel(path, reason);
    }
  }
  // On both the success path and the Import failure path the importer is destroyed here; only the
  // Initialize failure returns earlier.
  importer->Destroy();
  return ok;
}

bool saveModelScene(FbxManager* manager, FbxScene* scene, const char* path, int writerFormat, bool embed) {
  if (path == nullptr) return false;
  return saveFbxSceneReplacing(manager, scene, path, writerFormat, [](bool) { return true; }, embed);
}

}  // namespace kinolyt

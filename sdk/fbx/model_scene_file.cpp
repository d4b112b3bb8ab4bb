#include "sdk/fbx/model_scene_file.h"

#include <vector>

#include "platform/os/console.h"
#include "sdk/fbx/fbx_context.h"

namespace kinolyt {

using namespace fbx;

namespace {

constexpr int kSceneCheckMode = FbxSceneCheckUtility::eCkeckData;  // everything but the cycle check

}  // namespace

bool loadModelScene(FbxManager* manager, FbxScene* scene, const char* path) {
  FbxImporter* importer = FbxImporter::Create(manager, "");
  if (importer == nullptr) return false;
  FbxIOSettings* settings = manager->GetIOSettings();
  if (!importer->Initialize(path, -1, settings)) return false;  // the importer goes with the manager
  if (importer->IsFBX() && settings != nullptr) {
    for (const char* option : {"Import|AdvOptGrp|FileFormat|Fbx|Material", "Import|AdvOptGrp|FileFormat|Fbx|Texture",
                               "Import|AdvOptGrp|FileFormat|Fbx|Link", "Import|AdvOptGrp|FileFormat|Fbx|Shape",
                               "Import|AdvOptGrp|FileFormat|Fbx|Gobo", "Import|AdvOptGrp|FileFormat|Fbx|Animation",
                               "Import|AdvOptGrp|FileFormat|Fbx|Global_Settings"})
      settings->SetBoolProp(option, true);
  }
  bool ok = importer->Import(scene);
  if (ok) {
    FbxStatus status;
    std::vector<FbxString> details;  // read and let go: the check's texts are not shown
    FbxSceneCheckUtility check(scene, &status, &details);
    ok = check.Validate(kSceneCheckMode);
  }
  // The kit cannot decrypt a protected file, so no password could open it: the load ends here.
  if (!ok && importer->GetStatus().GetCode() == FbxStatus::ePasswordError)
    os::consolePrintf("无法读取有密码保护的fbx模型文件！\n");
  importer->Destroy();
  return ok;
}

bool saveModelScene(FbxManager* manager, FbxScene* scene, const char* path, int writerFormat, bool embed) {
  if (path == nullptr) return false;
  return saveFbxSceneReplacing(manager, scene, path, writerFormat, [](bool) { return true; }, embed);
}

}  // namespace kinolyt

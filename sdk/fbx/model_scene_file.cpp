#include "sdk/fbx/model_scene_file.h"

#include <unistd.h>

#include <iomanip>
#include <iostream>
#include <mutex>
#include <vector>

#include "platform/os/terminal_echo.h"
#include "sdk/fbx/fbx_context.h"

namespace kinolyt {

using namespace fbx;

namespace {

constexpr int kSceneCheckMode = FbxSceneCheckUtility::eCkeckData;  // everything but the cycle check

std::mutex& providerMutex() {
  static std::mutex m;
  return m;
}

ModelPasswordProvider& provider() {
  static ModelPasswordProvider p;
  return p;
}

// One word of at most 1,023 bytes from standard input; empty at its end. Typed at a terminal, the
// password is not shown.
std::string passwordFromStandardInput() {
  const os::TerminalEchoOff quiet(STDIN_FILENO);
  std::string word;
  std::cin >> std::setw(1024) >> word;
  std::cin.clear();
  return word;
}

std::string readPassword() {
  std::lock_guard<std::mutex> lock(providerMutex());
  std::string word = provider() ? provider()() : passwordFromStandardInput();
  if (word.size() > 1023) word.resize(1023);
  return word;
}

}  // namespace

void setModelPasswordProvider(ModelPasswordProvider p) {
  std::lock_guard<std::mutex> lock(providerMutex());
  provider() = std::move(p);
}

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
  if (!ok && importer->GetStatus().GetCode() == FbxStatus::ePasswordError && settings != nullptr) {
    const std::string password = readPassword();
    settings->SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", password.c_str());
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Password_Enable", true);
    ok = importer->Import(scene);
  }
  importer->Destroy();
  return ok;
}

bool saveModelScene(FbxManager* manager, FbxScene* scene, const char* path, int writerFormat, bool embed) {
  if (path == nullptr) return false;
  return saveFbxSceneReplacing(manager, scene, path, writerFormat, [](bool) { return true; }, embed);
}

}  // namespace kinolyt

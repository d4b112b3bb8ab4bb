// Fuzz target for the FBX reader: any bytes go through the document reader (binary of either byte
// order, or ASCII), and what reads is written as ASCII in its own version and across the 7200
// boundary, built into a scene, checked, and written back in both formats.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/fbx/fbx_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kinolyt::fbx;
  ReadLimits limits;
  limits.maxArrayBytes = 16u << 20;
  limits.maxTotalArrayBytes = 64u << 20;
  limits.maxElements = 200000;
  Document doc;
  if (!readDocument(std::span<const uint8_t>(data, size), doc, limits).ok) return 0;
  WriteOptions ascii;
  ascii.format = FileFormat::Ascii;
  (void)writeDocument(doc, ascii);
  // Key attribute data change form at 7200: write in the version on the other side as well.
  ascii.version = doc.version < 7200 ? 7400 : 7100;
  (void)writeDocument(doc, ascii);
  (void)versionChangeProblem(doc, doc.version, ascii.version);
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  if (readScene(std::move(doc), *scene).ok) {
    FbxSceneCheckUtility(scene).Validate(FbxSceneCheckUtility::eCkeckData | FbxSceneCheckUtility::eCheckCycles);
    for (int i = 0; i < scene->GetSrcObjectCount(); ++i)
      if (auto* node = dynamic_cast<FbxNode*>(scene->GetSrcObject(i))) (void)node->EvaluateGlobalTransform();
    Document back = writeScene(*scene);
    (void)writeDocument(back);
  }
  manager->Destroy();
  return 0;
}

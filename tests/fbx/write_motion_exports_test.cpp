// The four write-motion exports of the C interface: indexes without an instance, a take written
// onto the committed Blender character through them, and the library unloading while a job runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "sdk/instance/import_export.h"
#include "tests/fbx/write_motion_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/sdk_library.h"

namespace kinolyt {
namespace {

using test::WriteMotionFolder;
namespace rec = kinolyt::recording;

int32_t waitForWrite(int index) {
  return test::waitForEnd([index] {
    TaskProgress p{};
    IEGetWriteMotionProgress(index, &p);
    return p.status;
  });
}

class WriteMotionExports : public ::testing::Test {
 protected:
  void TearDown() override { IERemove(4); }
  void importTake(int frames) {
    IEAdd(4);
    const std::string path = folder.file("take.qdat");
    ASSERT_TRUE(rec::saveBytes(path, rec::buildRecording(rec::Source::BodyHandsFace, rec::takeTpose(test::performerTpose()),
                                                         test::walkFrames(frames))));
    ASSERT_TRUE(IEStartImport(4, path.c_str(), 0));
    ASSERT_EQ(test::waitForImport(findImportExport(4)->dataImport()), TaskStatus::Done);
  }
  WriteMotionFolder folder;
  test::ConsoleCapture console;
};

TEST_F(WriteMotionExports, AnIndexWithoutAnInstanceDoesNothing) {
  test::writeTextFile(folder.file("s.json"), "{}");
  EXPECT_FALSE(IELoadWriteMotionSettingsJson(9, folder.file("s.json").c_str()));
  EXPECT_FALSE(IEStartWriteMotionToFbx(9, test::blenderCharacterPath().c_str(), folder.file("out").c_str()));
  IECancelWriteMotionToFbx(9);
  TaskProgress p{7, 0.5f};
  IEGetWriteMotionProgress(9, &p);
  EXPECT_EQ(p.status, 7);
  EXPECT_EQ(p.progress, 0.5f);
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.fbx")));
  EXPECT_EQ(console.text(), "");
}

TEST_F(WriteMotionExports, ATakeIsWrittenOntoTheBlenderCharacter) {
  importTake(30);
  test::writeTextFile(folder.file("settings.json"), test::settingsJson(0, 2));
  ASSERT_TRUE(IELoadWriteMotionSettingsJson(4, folder.file("settings.json").c_str()));
  IEGetWriteMotionProgress(4, nullptr);  // a null record is not written
  ASSERT_TRUE(IEStartWriteMotionToFbx(4, test::blenderCharacterPath().c_str(), folder.file("walk").c_str()));
  EXPECT_EQ(waitForWrite(4), TaskStatus::Done);
  TaskProgress p{};
  IEGetWriteMotionProgress(4, &p);
  EXPECT_EQ(p.progress, 1.0f);
  // Stack mode 0 writes into the character's own take, "Armature|Idle": T-pose and 10 frames.
  fbx::FbxManager* m = fbx::FbxManager::Create();
  fbx::FbxScene* s = fbx::FbxScene::Create(m, "My Scene");
  fbx::FbxImporter* importer = fbx::FbxImporter::Create(m, "");
  ASSERT_TRUE(importer->Initialize(folder.file("walk.fbx").c_str()) && importer->Import(s));
  ASSERT_EQ(s->GetSrcObjectCount<fbx::FbxAnimStack>(), 1);
  fbx::FbxAnimStack* stack = s->GetSrcObject<fbx::FbxAnimStack>(0);
  EXPECT_STREQ(stack->GetName(), "Armature|Idle");
  fbx::FbxAnimCurve* curve =
      s->GetRootNode()->FindChild("LeftHand")->LclRotation.GetCurve(stack->GetMember<fbx::FbxAnimLayer>(0), "Z");
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->KeyGetCount(), 11);
  EXPECT_NEAR(curve->KeyGetTime(10).GetSecondDouble(), 10 * 3 / 60.0, 1e-9);
  EXPECT_GE(stack->GetLocalTimeSpan().GetStop().GetSecondDouble(), 0.5 - 1e-9) << "the take's span covers the keys";
  m->Destroy();
}

TEST(WriteMotionUnload, UnloadingTheLibraryStopsARunningJob) {
  WriteMotionFolder folder;
  test::SdkLibrary sdk;
  ASSERT_TRUE(sdk.loaded()) << sdk.error();
  auto add = sdk.get<void (*)(int)>("IEAdd");
  auto startImport = sdk.get<bool (*)(int, const char*, int)>("IEStartImport");
  auto importProgress = sdk.get<void (*)(int, TaskProgress*)>("IEGetImportProgress");
  auto start = sdk.get<bool (*)(int, const char*, const char*)>("IEStartWriteMotionToFbx");
  auto progress = sdk.get<void (*)(int, TaskProgress*)>("IEGetWriteMotionProgress");
  ASSERT_TRUE(add && startImport && importProgress && start && progress);
  const std::string take = folder.file("take.qdat");
  ASSERT_TRUE(rec::saveBytes(take, rec::buildRecording(rec::Source::BodyHandsFace, rec::takeTpose(test::performerTpose()),
                                                       test::walkFrames(600))));
  add(1);
  ASSERT_TRUE(startImport(1, take.c_str(), 0));
  EXPECT_EQ(test::waitForEnd([&] {
              TaskProgress p{};
              importProgress(1, &p);
              return p.status;
            }),
            TaskStatus::Done);
  ASSERT_TRUE(start(1, test::blenderCharacterPath().c_str(), folder.file("out").c_str()));
  TaskProgress p{};
  progress(1, &p);
  EXPECT_TRUE(p.status == TaskStatus::Started || p.status == TaskStatus::Running) << p.status;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(sdk.unload());  // the job is stopped and joined; the library really leaves
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kinolyt

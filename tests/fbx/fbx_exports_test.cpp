// The FBX exports of the C interface: indexes without an instance, a take exported through them
// with the frames-between setting, progress and a cancel, paths of nothing but blanks, and an
// instance removed while it exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "tests/fbx/fbx_export_test_support.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

using test::TempFolder;
namespace rec = kinolyt::recording;

// Each test works on instance index 4, and TearDown removes it, so the next test starts without
// that instance even after a failed assertion.
class FbxExports : public ::testing::Test {
 protected:
  void TearDown() override { IERemove(4); }
  // Adds instance 4, saves a BodyHandsFace recording of `frames` walk frames with the performer's
  // T-pose into the temp folder, imports it and waits for Done, then clears the console so a test
  // sees only what its own calls print.
  void importTake(int frames) {
    IEAdd(4);
    const std::string path = folder.file("take.qdat");
    ASSERT_TRUE(rec::saveBytes(path, rec::buildRecording(rec::Source::BodyHandsFace, rec::takeTpose(test::performerTpose()),
                                                         test::walkFrames(frames))));
    ASSERT_TRUE(IEStartImport(4, path.c_str(), 0));
    ASSERT_EQ(test::waitForImport(findImportExport(4)->dataImport()), TaskStatus::Done);
    console.clear();
  }
  // Polls the progress through the C interface rather than the ExportFbx object, so the
  // interface's progress path is what ends the wait.
  static int32_t waitForExport() {
    return test::waitForEnd([] {
      TaskProgress p{};
      IEGetExportProgressFbx(4, &p);
      return p.status;
    });
  }
  TempFolder folder;
  test::ConsoleCapture console;
};

TEST_F(FbxExports, AnIndexWithoutAnInstanceDoesNothing) {
  // Index 9 and index -1 both have no instance: the start is refused, cancel and the setter do
  // nothing, the getter gives 0 and no file or console output appears.
  for (int index : {9, -1}) {
    EXPECT_FALSE(IEStartExportFbx(index, folder.file("x").c_str(), 0, 0));
    IECancelExportFbx(index);
    // Filled with values no call here writes, so any write through the pointer would change them.
    TaskProgress p{7, 0.5f};
    IEGetExportProgressFbx(index, &p);
    EXPECT_EQ(p.status, 7);
    EXPECT_EQ(p.progress, 0.5f);
    IESetFramesBetweenTwoExportFramesFbx(index, 3);
    EXPECT_EQ(IEGetFramesBetweenTwoExportFramesFbx(index), 0);
    EXPECT_FALSE(IEIsExist(index));
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("x.fbx")));
  EXPECT_EQ(console.text(), "");
}

TEST_F(FbxExports, ATakeExportedThroughTheInterface) {
  importTake(30);
  EXPECT_EQ(IEGetFramesBetweenTwoExportFramesFbx(4), 0);
  IESetFramesBetweenTwoExportFramesFbx(4, 2);
  // A negative count is refused with a console message and leaves the earlier value 2 in place.
  IESetFramesBetweenTwoExportFramesFbx(4, -3);
  EXPECT_EQ(IEGetFramesBetweenTwoExportFramesFbx(4), 2);
  EXPECT_EQ(console.text(), "间隔帧数不能为负数！\n");
  EXPECT_FALSE(IEStartExportFbx(4, nullptr, 0, 0));
  ASSERT_TRUE(IEStartExportFbx(4, folder.file("take").c_str(), 0, 0));
  EXPECT_EQ(waitForExport(), TaskStatus::Done);
  TaskProgress p{};
  IEGetExportProgressFbx(4, &p);
  EXPECT_EQ(p.progress, 1.0f);
  // A null progress pointer must be accepted without a crash.
  IEGetExportProgressFbx(4, nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder.file("take.fbx")));

  // A cancel through the interface while the worker is held in the middle of its keys.
  std::atomic<bool> cancelled{false};
  std::thread canceller;
  // The observer runs on the export worker; at key 10 it starts a thread that cancels through the
  // interface and spins until that cancel has returned, so the cancel lands while the worker is
  // held mid-keying. The export must then end Failed and leave no file.
  findImportExport(4)->exportFbx().setStageObserver([&](FbxWriteStage stage, size_t index) {
    if (stage == FbxWriteStage::Keying && index == 10) {
      canceller = std::thread([&] {
        IECancelExportFbx(4);
        cancelled = true;
      });
      while (!cancelled) std::this_thread::yield();
    }
  });
  ASSERT_TRUE(IEStartExportFbx(4, folder.file("cancelled").c_str(), 1, 18));
  EXPECT_EQ(waitForExport(), TaskStatus::Failed);
  // The thread was created inside the observer, so it is joined only after the export has ended.
  canceller.join();
  EXPECT_FALSE(std::filesystem::exists(folder.file("cancelled.fbx")));
  // Cleared because the observer captures locals of this test by reference.
  findImportExport(4)->exportFbx().setStageObserver({});
}

TEST_F(FbxExports, APathOfNothingButBlanksIsRefusedWithAMessage) {
  importTake(5);
  // Such a path would name the hidden file ".fbx" (or " .fbx") in the working folder.
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  // The working folder becomes the temp folder, so a file made from a blank path would land where
  // the listing below looks.
  std::filesystem::current_path(folder.file(""));
  for (const char* path : {"", " ", "   "}) {
    console.clear();
    EXPECT_FALSE(IEStartExportFbx(4, path, 0, 0)) << '"' << path << '"';
    EXPECT_EQ(console.text(), "请输入正确的文件路径！\n");
    EXPECT_FALSE(findImportExport(4)->exportFbx().busy());
  }
  // Restored before the listing so later tests run in the earlier working folder.
  std::filesystem::current_path(workingFolder);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file(""))) names.push_back(entry.path().filename());
  // Only the imported take is present: no blank path produced a file.
  EXPECT_EQ(names, std::vector<std::string>{"take.qdat"});
  // Blanks around a name are part of the name.
  ASSERT_TRUE(IEStartExportFbx(4, folder.file(" take ").c_str(), 0, 0));
  EXPECT_EQ(waitForExport(), TaskStatus::Done);
  EXPECT_TRUE(std::filesystem::exists(folder.file(" take .fbx")));
}

TEST_F(FbxExports, RemovingAnInstanceThatExportsJoinsItsWorker) {
  importTake(30);
  std::atomic<bool> removing{false};
  findImportExport(4)->exportFbx().setStageObserver([&](FbxWriteStage stage, size_t index) {
    // At conversion step 5 the worker signals and sleeps 50 ms, so IERemove runs while the worker
    // is still inside the export.
    if (stage == FbxWriteStage::Converting && index == 5) {
      removing = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  ASSERT_TRUE(IEStartExportFbx(4, folder.file("removed").c_str(), 0, 0));
  while (!removing) std::this_thread::yield();
  // The removal must wait for the worker; once it returns the instance is gone and the unfinished
  // export has left no file.
  IERemove(4);
  EXPECT_FALSE(IEIsExist(4));
  EXPECT_FALSE(std::filesystem::exists(folder.file("removed.fbx")));
}

}  // namespace
}  // namespace kinolyt

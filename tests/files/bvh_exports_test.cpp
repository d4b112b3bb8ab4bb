// The BVH exports of the C interface: indexes without an instance, a take imported and exported
// through them with a UTF-8 path on a GBK system, progress and cancellation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/code_page.h"
#include "sdk/api/registries.h"
#include "sdk/instance/import_export.h"
#include "tests/files/bvh_test_support.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

using test::TempFolder;
namespace rec = kinolyt::recording;

class BvhExports : public ::testing::Test {
 protected:
  // Removing instance 3 and restoring the code page keeps the next test from inheriting either.
  void TearDown() override {
    IERemove(3);
    setAnsiCodePage("UTF-8");
  }
  // Imports a walk of `frames` frames into instance 3.
  void importTake(int frames) {
    // Index 3 gets an instance. The take is written to disk, imported through the C interface and
    // then waited on through the instance.
    IEAdd(3);
    const std::string path = folder.file("take.qdat");
    ASSERT_TRUE(rec::saveBytes(path, rec::buildRecording(rec::Source::BodyHandsFace,
                                                         rec::takeTpose(test::performerTpose()),
                                                         test::walkFrames(frames))));
    ASSERT_TRUE(IEStartImport(3, path.c_str(), 0));
    ASSERT_EQ(test::waitForImport(findImportExport(3)->dataImport()), TaskStatus::Done);
  }
  // Polls the export status through the C interface until the task ends, and returns the final
  // status.
  int32_t waitForExport() {
    return test::waitForEnd([] {
      TaskProgress p{};
      IEGetExportProgressBvh(3, &p);
      return p.status;
    });
  }
  TempFolder folder;
  test::ConsoleCapture console;
};

TEST_F(BvhExports, AnIndexWithoutAnInstanceDoesNothing) {
  EXPECT_FALSE(IEStartExportBvh(9, folder.file("x").c_str(), 0, 3, 0, 0));
  IECancelExportBvh(9);
  // These preset values must stay untouched, since index 9 has no instance.
  TaskProgress p{7, 0.5f};
  IEGetExportProgressBvh(9, &p);
  EXPECT_EQ(p.status, 7);
  EXPECT_EQ(p.progress, 0.5f);
  EXPECT_FALSE(std::filesystem::exists(folder.file("x.bvh")));
}

TEST_F(BvhExports, AUtf8PathIsWrittenInTheAnsiCodePage) {
  importTake(20);
  setAnsiCodePage("GBK");
  const std::string utf8 = folder.file("动作");
  // With flag 1, the UTF-8 path is converted to the GBK code page. The file then exists under the
  // converted bytes and not under the UTF-8 ones.
  ASSERT_TRUE(IEStartExportBvh(3, utf8.c_str(), 0, 3, 0, 1));
  EXPECT_EQ(waitForExport(), TaskStatus::Done);
  TaskProgress p{};
  IEGetExportProgressBvh(3, &p);
  EXPECT_EQ(p.progress, 1.0f);
  EXPECT_TRUE(std::filesystem::exists(folder.file("\xB6\xAF\xD7\xF7.bvh")));
  EXPECT_FALSE(std::filesystem::exists(utf8 + ".bvh"));
  // A null progress pointer is tolerated.
  IEGetExportProgressBvh(3, nullptr);

  // Without the flag the bytes are the path as they stand.
  ASSERT_TRUE(IEStartExportBvh(3, utf8.c_str(), 1, 0, 22, 0));
  EXPECT_EQ(waitForExport(), TaskStatus::Done);
  EXPECT_EQ(test::crlfLines(test::readFile(utf8 + ".bvh")).at(1), "ROOT LeftWrist");
}

TEST_F(BvhExports, CancelThroughTheInterface) {
  importTake(50);
  findImportExport(3)->exportBvh().setRowObserver([](size_t rows) {
    // Cancelling at row 25 of 50 leaves progress at 0.5 and no file behind.
    if (rows == 25) IECancelExportBvh(3);
  });
  ASSERT_TRUE(IEStartExportBvh(3, folder.file("half").c_str(), 0, 3, 0, 0));
  EXPECT_EQ(waitForExport(), TaskStatus::Failed);
  TaskProgress p{};
  IEGetExportProgressBvh(3, &p);
  EXPECT_FLOAT_EQ(p.progress, 0.5f);
  EXPECT_FALSE(std::filesystem::exists(folder.file("half.bvh")));
}

}  // namespace
}  // namespace kinolyt

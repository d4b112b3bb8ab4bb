// The import/export exports of the C interface: instances, indexes without an instance, user
// checks, the removal exports across instances, and a take imported and read through them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/thread_start.h"
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "sdk/instance/import_export.h"
#include "tests/files/bvh_test_support.h"
#include "tests/files/import_test_support.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

using test::ConsoleCapture;
using test::TempFolder;
namespace rec = kinolyt::recording;

// Tests add instances at some of these indexes. TearDown removes every one of them so that none
// survive into the next test, and removing an index that holds nothing is harmless.
class IeExports : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int index : {-1, 0, 1, 2, 5}) IERemove(index);
  }
  // Writes a recording and imports it through the C interface. It polls every 200 µs for up to 20
  // seconds until the status is 3 or 4, and only 4 passes.
  void importInto(int index, int frames) {
    const std::string path = folder.file("take" + std::to_string(index) + ".qdat");
    ASSERT_TRUE(rec::saveBytes(path, rec::buildRecording(rec::Source::BodyHandsFace,
                                                         rec::takeTpose(test::performerTpose()),
                                                         test::walkFrames(frames))));
    ASSERT_TRUE(IEStartImport(index, path.c_str(), 1));
    TaskProgress p{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      IEGetImportProgress(index, &p);
    } while (p.status != 3 && p.status != 4 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(p.status, 4);
  }
  // The given height differs from the take's T-pose, so retargeting is reported as needed before
  // it starts. The C progress must read 4 once the instance's own task reports Done.
  void retarget(int index, int user, double height) {
    const test::FloatTpose t = test::floatTpose(performer::makeTpose(height));
    EXPECT_TRUE(IEIsNeedRedirection(index, 0, t.body, t.right, t.left, user));
    ASSERT_TRUE(IEStartRedirection(index, 0, t.body, t.right, t.left, user));
    ASSERT_EQ(test::waitForRedirection(findImportExport(index)->dataImport()), TaskStatus::Done);
    TaskProgress p{};
    IEGetRedirectionProgress(index, &p);
    EXPECT_EQ(p.status, 4);
  }

  TempFolder folder;
  ConsoleCapture console;
  MocapData data;
};

// A worker thread that cannot be started (the process at its thread limit) is a refused start
// with a message that changes nothing, never the end of the host process; the next start runs.
TEST_F(IeExports, AWorkerThatCannotStartIsARefusedStartWithAMessage) {
  IEAdd(1);
  const std::string path = folder.file("take.qdat");
  ASSERT_TRUE(rec::saveBytes(path, rec::buildRecording(rec::Source::BodyHandsFace, rec::takeTpose(test::performerTpose()),
                                                       test::walkFrames(10))));
  TaskProgress p{};
  // failThreadStarts(1) makes the next thread start fail. The import is refused with a message
  // carrying the system error text, and its progress stays 0.
  os::failThreadStarts(1);
  EXPECT_FALSE(IEStartImport(1, path.c_str(), 0));
  EXPECT_TRUE(console.contains("无法启动导入线程：Resource temporarily unavailable！")) << console.text();
  IEGetImportProgress(1, &p);
  EXPECT_EQ(p.status, 0);
  // The refused start left nothing behind, so a normal import runs afterwards.
  importInto(1, 10);
  // A second failed start leaves the take in place.
  os::failThreadStarts(1);
  EXPECT_FALSE(IEStartImport(1, path.c_str(), 0));
  IEGetImportProgress(1, &p);
  EXPECT_EQ(p.status, 4);
  EXPECT_EQ(IEGetImportedFrames(1), 10);

  // User 3 is retargeted first, so each failed retargeting below has an earlier result that it
  // must keep.
  retarget(1, 3, 1.85);
  const test::FloatTpose taller = test::floatTpose(performer::makeTpose(1.95));
  for (int user : {-1, 3}) {
    SCOPED_TRACE(user);
    console.clear();
    os::failThreadStarts(1);
    EXPECT_FALSE(IEStartRedirection(1, 0, taller.body, taller.right, taller.left, user));
    EXPECT_TRUE(console.contains("无法启动重定向线程")) << console.text();
    // The user's T-pose and frames are as they were: the same retargeting can start again.
    EXPECT_TRUE(IEGetImportMotionData(1, &data, 9, user));
    EXPECT_TRUE(IEIsNeedRedirection(1, 0, taller.body, taller.right, taller.left, user));
  }
  retarget(1, 3, 1.95);

  console.clear();
  os::failThreadStarts(1);
  // The export refused at start writes no "out.bvh" and leaves its progress at 0. The same call
  // then succeeds without the forced failure.
  EXPECT_FALSE(IEStartExportBvh(1, folder.file("out").c_str(), 0, 3, 0, 0));
  EXPECT_TRUE(console.contains("无法启动BVH导出线程")) << console.text();
  IEGetExportProgressBvh(1, &p);
  EXPECT_EQ(p.status, 0);
  EXPECT_FALSE(test::fileExists(folder.file("out.bvh")));
  ASSERT_TRUE(IEStartExportBvh(1, folder.file("out").c_str(), 0, 3, 0, 0));
  EXPECT_EQ(test::waitForExport(findImportExport(1)->exportBvh()), TaskStatus::Done);
}

// Index 5 is never added. Each call must return false or keep its outputs unchanged, and nothing
// may be printed.
TEST_F(IeExports, AnIndexWithoutAnInstanceDoesNothing) {
  std::memset(&data, 0x33, sizeof data);
  static MocapData before;
  before = data;
  // The preset {7, 0.5} must survive both progress calls at the missing index.
  TaskProgress progress{7, 0.5f};
  float body[23][3], right[20][3], left[20][3];
  std::memset(body, 0x44, sizeof body);
  EXPECT_FALSE(IEIsExist(5));
  EXPECT_FALSE(IEStartImport(5, "/tmp/x.qdat", 0));
  IECancelImport(5);
  IEGetImportProgress(5, &progress);
  IEGetRedirectionProgress(5, &progress);
  EXPECT_EQ(progress.status, 7);
  EXPECT_EQ(IEGetImportedFrames(5), 0);
  EXPECT_FALSE(IEGetImportMotionData(5, &data, 0, -1));
  EXPECT_FALSE(IEGetImportMotionDataW(5, &data, 1, 0, -1));
  EXPECT_FALSE(IEGetInitialTposePositionInFile(5, 1, body, right, left));
  EXPECT_FALSE(IEGetInitialTposePosition(5, 1, body, right, left, -1));
  EXPECT_FALSE(IEStartRedirection(5, 0, body, right, left, 0));
  EXPECT_FALSE(IEIsNeedRedirection(5, 0, body, right, left, 0));
  EXPECT_FALSE(IERemoveUserRedirectedData(5, 0));
  // The removals across instances report success when no instance exists to remove from.
  EXPECT_TRUE(IERemoveAllFileUserRedirectedData(0));  // no instance at all
  EXPECT_TRUE(IERemoveAllRedirectedData());
  EXPECT_EQ(std::memcmp(&data, &before, sizeof data), 0);
  // The first float of each T-pose row must still hold its 0x44 fill bytes.
  for (int j = 0; j < 23; ++j) EXPECT_EQ(std::memcmp(body[j], "\x44\x44\x44\x44", 4), 0);
  EXPECT_EQ(console.text(), "");
  IERemove(5);  // nothing to remove
}

// User -2 is refused before the index is looked up: even index 9, which holds no instance, returns
// false. A valid user still reads normally afterwards.
TEST_F(IeExports, UsersBelowMinusOneAreRefusedFirst) {
  IEAdd(0);
  importInto(0, 3);
  float body[23][3] = {}, right[20][3] = {}, left[20][3] = {};
  EXPECT_FALSE(IEGetImportMotionData(0, &data, 0, -2));
  EXPECT_FALSE(IEGetImportMotionData(9, &data, 0, -2));
  EXPECT_FALSE(IEGetImportMotionDataW(0, &data, 1, 0, -2));
  EXPECT_FALSE(IEGetInitialTposePosition(0, 1, body, right, left, -2));
  EXPECT_FALSE(IEStartRedirection(0, 0, body, right, left, -2));
  EXPECT_FALSE(IEIsNeedRedirection(0, 0, body, right, left, -2));
  EXPECT_FALSE(IERemoveUserRedirectedData(0, -2));
  EXPECT_FALSE(IERemoveAllFileUserRedirectedData(-2));
  EXPECT_FALSE(findImportExport(0)->hasUserCoordinate(-2));
  EXPECT_TRUE(IEGetImportMotionData(0, &data, 0, -1));
}

TEST_F(IeExports, AddTwiceKeepsTheFirstInstanceAndItsFrames) {
  IEAdd(-1);
  EXPECT_TRUE(IEIsExist(-1));
  importInto(-1, 4);
  ImportExport* first = findImportExport(-1);
  // A second add at an occupied index keeps the same instance, with its four imported frames.
  IEAdd(-1);
  EXPECT_EQ(findImportExport(-1), first);
  EXPECT_EQ(IEGetImportedFrames(-1), 4);
  IERemove(-1);
  EXPECT_FALSE(IEIsExist(-1));
}

TEST_F(IeExports, ATakeThroughTheExports) {
  IEAdd(1);
  importInto(1, 12);
  EXPECT_EQ(IEGetImportedFrames(1), 12);
  TaskProgress p{};
  IEGetImportProgress(1, &p);
  EXPECT_EQ(p.progress, 1.0f);
  ASSERT_TRUE(IEGetImportMotionDataW(1, &data, 1, 11, -1));
  EXPECT_EQ(data.frameIndex, 11);
  EXPECT_EQ(data.frameRate, 60);
  float body[23][3], right[20][3], left[20][3];
  ASSERT_TRUE(IEGetInitialTposePositionInFile(1, 1, body, right, left));
  // Type 1 is Y-up, so the file's joint-0 height, internal z, reappears in y.
  EXPECT_NEAR(body[0][1], test::performerTpose().body[0][2], 1e-3);  // Y-up: height in y
  // A null output array is refused.
  EXPECT_FALSE(IEGetInitialTposePositionInFile(1, 1, nullptr, right, left));
  retarget(1, 0, 2.0);
  ASSERT_TRUE(IEGetImportMotionData(1, &data, 3, 0));
  ASSERT_TRUE(IEGetInitialTposePosition(1, 0, body, right, left, 0));
  // Type 0 returns user 0's retargeted T-pose in internal axes, so it equals the 2.0-tall T-pose.
  EXPECT_NEAR(body[14][2], performer::makeTpose(2.0).body[14][2], 1e-6);
  IECancelImport(1);  // a finished import stays as it is
  EXPECT_EQ(IEGetImportedFrames(1), 12);
}

TEST_F(IeExports, RemovalsAcrossInstancesStopAtARunningUser) {
  IEAdd(0);
  IEAdd(2);
  importInto(0, 5);
  importInto(2, 5);
  retarget(0, 1, 2.0);
  retarget(2, 1, 2.0);
  // Removing one user at one index leaves the same user at the other index.
  // IERemoveAllFileUserRedirectedData then removes that user from every instance, and
  // IERemoveAllRedirectedData removes every user from every instance.
  EXPECT_TRUE(IERemoveUserRedirectedData(0, 1));
  EXPECT_FALSE(findImportExport(0)->dataImport().hasRedirection(1));
  EXPECT_TRUE(findImportExport(2)->dataImport().hasRedirection(1));
  EXPECT_TRUE(IERemoveAllFileUserRedirectedData(1));
  EXPECT_FALSE(findImportExport(2)->dataImport().hasRedirection(1));
  retarget(0, 3, 2.0);
  retarget(2, 4, 2.0);
  EXPECT_TRUE(IERemoveAllRedirectedData());
  EXPECT_FALSE(findImportExport(0)->dataImport().hasRedirection(3));
  EXPECT_FALSE(findImportExport(2)->dataImport().hasRedirection(4));
}

// Instance 0 holds no import, yet both removals report success.
TEST_F(IeExports, RemovingBeforeTheImportIsDoneChangesNothing) {
  IEAdd(0);
  EXPECT_TRUE(IERemoveUserRedirectedData(0, 0));
  EXPECT_TRUE(IERemoveAllRedirectedData());
}

}  // namespace
}  // namespace kinolyt

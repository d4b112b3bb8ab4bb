// Retargeting an imported take onto other T-poses: refusals, users 0 and up with their own frame
// lists, user -1 replacing the take, root travel scaled by the T-pose's size, removals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sdk/instance/import_export.h"
#include "tests/files/import_test_support.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

using test::ConsoleCapture;
using test::TempFolder;
namespace rec = kinolyt::recording;

using test::FloatTpose;
using test::floatTpose;

// The same T-pose in the Y-up convention of axis code 4: (x, z, y).
FloatTpose yUpTpose(const performer::Tpose& t) {
  // Swaps the second and third coordinates of the 23 body joints and of the 20 joints in each
  // hand.
  FloatTpose out = floatTpose(t);
  auto swap = [](float (*p)[3], int n) {
    for (int j = 0; j < n; ++j) std::swap(p[j][1], p[j][2]);
  };
  swap(out.body, 23);
  swap(out.right, 20);
  swap(out.left, 20);
  return out;
}

// Each test gets a fresh temporary folder, console capture and instance. Members are destroyed in
// reverse order, so ie goes before the console capture and the folder.
class Redirect : public ::testing::Test {
 protected:
  // Writes a recording of the given number of walk frames with the performer's T-pose as
  // take.qdat, then imports it.
  void import(int frames, rec::Source source = rec::Source::BodyHandsFace) {
    ASSERT_EQ(test::importRecording(ie.dataImport(), folder.file("take.qdat"),
                                    rec::buildRecording(source, rec::takeTpose(test::performerTpose()),
                                                        test::walkFrames(frames))),
              TaskStatus::Done);
  }
  // type is the caller's coordinate type. User -1 is the take itself, and users 0 and up get their
  // own frame lists.
  bool start(const FloatTpose& t, int user, int type = 0) {
    return ie.startRedirection(type, t.body, t.right, t.left, user);
  }
  // Horizontal travel of the Hips from the first to the last frame of a list.
  double hipsTravel(int user) {
    DataImport& d = ie.dataImport();
    ImportedFrame first, last;
    // The take reports its own count, while a user's list is counted by probing. The list needs at
    // least one frame.
    const size_t n = user < 0 ? d.frameCount() : framesOf(user);
    EXPECT_TRUE(d.getUserFrame(user, 0, first));
    EXPECT_TRUE(d.getUserFrame(user, n - 1, last));
    // Only components 0 and 1 enter the travel, since the vertical axis is the third.
    return std::hypot(last.bodyPosition[0][0] - first.bodyPosition[0][0],
                      last.bodyPosition[0][1] - first.bodyPosition[0][1]);
  }
  // Probes frame indexes from 0 until the first one the import cannot serve.
  size_t framesOf(int user) {
    size_t n = 0;
    ImportedFrame f;
    while (ie.dataImport().getUserFrame(user, n, f)) ++n;
    return n;
  }

  TempFolder folder;
  ConsoleCapture console;
  ImportExport ie;
};

TEST_F(Redirect, RefusedBeforeTheImportIsDone) {
  const FloatTpose t = floatTpose(test::performerTpose());
  EXPECT_FALSE(start(t, 0));
  // Each refusal prints its own message and returns false.
  EXPECT_EQ(console.text(), "请先导入完成，再进行重定向！\n");
  console.clear();
  EXPECT_FALSE(ie.isNeedRedirection(0, t.body, t.right, t.left, 0));
  EXPECT_EQ(console.text(), "请先导入完成，再判断是否需要重定向！\n");
}

TEST_F(Redirect, ALargerUserScalesRootTravelAndKeepsItsOwnList) {
  import(120);
  // A performer 1.2 times the base height.
  const performer::Tpose big = performer::makeTpose(1.75 * 1.2);
  ASSERT_TRUE(start(floatTpose(big), 0));
  ASSERT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);
  EXPECT_EQ(ie.dataImport().redirectProgress().progress, 1.0f);
  EXPECT_EQ(framesOf(0), 120u);
  EXPECT_EQ(ie.dataImport().frameCount(), 120u);  // the take's own list is untouched

  const double ratio = performer::hipsToToeHeight(big) / performer::hipsToToeHeight(test::performerTpose());
  // The root's travel scales with the hips-to-toe height, within 1 percent.
  EXPECT_NEAR(hipsTravel(0) / hipsTravel(-1), ratio, 0.01 * ratio);

  // The user's T-pose is served back; the file's stays the current one.
  float body[23][3], right[20][3], left[20][3];
  // The last argument picks the T-pose: 0 is the user's, -1 is the current one (still the file's),
  // and 1 is refused.
  ASSERT_TRUE(ie.dataImport().getInitialTposePosition(0, body, right, left, 0));
  EXPECT_FLOAT_EQ(body[14][2], static_cast<float>(big.body[14][2]));
  ASSERT_TRUE(ie.dataImport().getInitialTposePosition(0, body, right, left, -1));
  EXPECT_NEAR(body[14][2], test::performerTpose().body[14][2], 1e-3);
  EXPECT_FALSE(ie.dataImport().getInitialTposePosition(0, body, right, left, 1));  // no such user
}

TEST_F(Redirect, TheSameTposeIsNotRetargetedAgainButANewUserAlwaysIs) {
  import(10);
  const FloatTpose big = floatTpose(performer::makeTpose(2.0));
  ASSERT_TRUE(start(big, 0));
  ASSERT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);
  // After user 0 is retargeted onto this T-pose, asking again with it needs nothing, and a start
  // is refused with a message.
  EXPECT_FALSE(ie.isNeedRedirection(0, big.body, big.right, big.left, 0));
  console.clear();
  EXPECT_FALSE(start(big, 0));
  EXPECT_EQ(console.text(), "不需要进行重定向！\n");
  // User 1 has no entry yet, so it needs retargeting even with the same T-pose.
  EXPECT_TRUE(ie.isNeedRedirection(0, big.body, big.right, big.left, 1));
  ASSERT_TRUE(start(big, 1));
  ASSERT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);

  // User -1 compares with the current T-pose in doubles; a NaN always differs.
  TposeSet current = ie.dataImport().currentTpose();
  EXPECT_FALSE(ie.dataImport().isNeedRedirection(-1, current.body, current.right, current.left));
  // Null parts are left out of the comparison.
  EXPECT_FALSE(ie.dataImport().isNeedRedirection(-1, nullptr, nullptr, current.left));
  current.right[7][1] = std::nan("");
  // A NaN never equals itself, so the comparison reports a difference.
  EXPECT_TRUE(ie.dataImport().isNeedRedirection(-1, nullptr, current.right, nullptr));
}

TEST_F(Redirect, UserMinusOneReplacesTheTakeAndItsTposeStaysForLaterImports) {
  import(60);
  const double fileTravel = hipsTravel(-1);
  const performer::Tpose small = performer::makeTpose(1.75 * 0.8);
  ASSERT_TRUE(start(floatTpose(small), -1));
  ASSERT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);
  // Retargeting user -1 rewrites the take's own frames and keeps their count of 60.
  EXPECT_EQ(ie.dataImport().frameCount(), 60u);
  EXPECT_TRUE(ie.dataImport().bodyGiven());
  const double ratio = performer::hipsToToeHeight(small) / performer::hipsToToeHeight(test::performerTpose());
  EXPECT_NEAR(hipsTravel(-1) / fileTravel, ratio, 0.01 * ratio);

  float body[23][3], right[20][3], left[20][3];
  ASSERT_TRUE(ie.dataImport().getInitialTposePosition(0, body, right, left, -1));
  EXPECT_FLOAT_EQ(body[14][2], static_cast<float>(small.body[14][2]));
  // The header's T-pose is still the file's.
  ASSERT_TRUE(ie.dataImport().getInitialTposePositionInFile(0, body, right, left));
  EXPECT_NEAR(body[14][2], test::performerTpose().body[14][2], 1e-3);

  // A later import into the same instance computes with the retargeted T-pose.
  import(60);
  // The new take of the same file travels as far as the retargeted one, not as far as the file's.
  EXPECT_NEAR(hipsTravel(-1) / fileTravel, ratio, 0.01 * ratio);
}

TEST_F(Redirect, ACallerTposeInYUpIsDetectedAndConverted) {
  import(20);
  const performer::Tpose big = performer::makeTpose(2.1);
  // Coordinate type 1 with a Y-up T-pose is recognised as axis code 4 for user 3.
  ASSERT_TRUE(start(yUpTpose(big), 3, 1));
  EXPECT_EQ(ie.userCoordinate(3).coordinateType, 1);
  EXPECT_EQ(ie.userCoordinate(3).axisCode, 4);
  ASSERT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);
  TposeSet stored;
  ASSERT_TRUE(ie.dataImport().getUserTpose(3, stored));
  // The stored T-pose is converted back into the take's convention and matches the original within
  // 1e-6.
  for (int j = 0; j < 23; ++j)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(stored.body[j][c], big.body[j][c], 1e-6);
  // Frames of the user come out in the user's convention: Y-up code 4 is (x, z, y).
  static MocapData data;
  ImportedFrame f;
  ASSERT_TRUE(ie.dataImport().getUserFrame(3, 5, f));
  ASSERT_TRUE(ie.getImportMotionData(data, 5, 3));
  // The user's frames come back with the second and third coordinates swapped.
  EXPECT_FLOAT_EQ(data.bodyPosition[14][1], f.bodyPosition[14][2]);
  EXPECT_FLOAT_EQ(data.bodyPosition[14][2], f.bodyPosition[14][1]);
  EXPECT_EQ(data.frameIndex, 5);
}

TEST_F(Redirect, AnUnknownCoordinateTypeIsRefused) {
  import(5);
  const FloatTpose t = floatTpose(performer::makeTpose(2.0));
  // Coordinate type 4 is refused before any worker starts, so no entry is made.
  EXPECT_FALSE(start(t, 0, 4));
  EXPECT_TRUE(console.contains("不支持的坐标系类型：4！"));
  EXPECT_FALSE(ie.dataImport().redirectRunning());
  EXPECT_FALSE(ie.dataImport().hasRedirection(0));
}

TEST_F(Redirect, RemovalsSkipTheRunningUserAndKeepCoordinates) {
  // Nothing is imported yet, so the removal has nothing to do and succeeds.
  EXPECT_TRUE(ie.dataImport().removeUserRedirectedData(0));  // import not done: nothing to do
  import(10);
  const FloatTpose t = floatTpose(performer::makeTpose(2.0));
  for (int user : {0, 1, 2}) {
    ASSERT_TRUE(start(t, user));
    ASSERT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);
  }
  EXPECT_TRUE(ie.dataImport().removeUserRedirectedData(1));
  EXPECT_FALSE(ie.dataImport().hasRedirection(1));
  // Removing the frames keeps the user's coordinate settings.
  EXPECT_TRUE(ie.hasUserCoordinate(1));
  EXPECT_TRUE(ie.dataImport().removeUserRedirectedData(7));  // no entry
  EXPECT_TRUE(ie.dataImport().removeAllRedirectedData());
  EXPECT_FALSE(ie.dataImport().hasRedirection(0));
  EXPECT_FALSE(ie.dataImport().hasRedirection(2));
  ImportedFrame f;
  // After removing everything, user 0 serves no frames.
  EXPECT_FALSE(ie.dataImport().getUserFrame(0, 0, f));
}

TEST_F(Redirect, ARunningUserIsNotRemovedAndTheInstanceStopsItsWorker) {
  // A take long enough that its retargeting is still running when the removals are asked.
  rec::TakeFrame frame = test::walkFrames(1)[0];
  // Indexes step by one modulo 256, so the gap rule inserts no copies, and 20000 frames keep the
  // worker busy while the calls below are made.
  std::vector<rec::TakeFrame> frames(20000, frame);
  for (size_t i = 0; i < frames.size(); ++i) frames[i].frameIndex = static_cast<uint8_t>(i);
  auto owner = std::make_unique<ImportExport>();
  ASSERT_EQ(test::importRecording(owner->dataImport(), folder.file("long.qdat"),
                                  rec::buildRecording(rec::Source::Body, rec::takeTpose(test::performerTpose()), frames)),
            TaskStatus::Done);
  const FloatTpose t = floatTpose(performer::makeTpose(2.0));
  ASSERT_TRUE(owner->startRedirection(0, t.body, t.right, t.left, 4));
  ASSERT_TRUE(owner->dataImport().redirectRunning());
  // While user 4's worker runs, both removals are refused.
  EXPECT_FALSE(owner->dataImport().removeUserRedirectedData(4));
  EXPECT_FALSE(owner->dataImport().removeAllRedirectedData());
  console.clear();
  // A second retargeting and a new import are both refused with the same waiting message.
  EXPECT_FALSE(owner->startRedirection(0, t.body, t.right, t.left, 5));
  EXPECT_EQ(console.text(), "请先等待上次重定向完成！\n");
  console.clear();
  EXPECT_FALSE(owner->dataImport().startImport(folder.file("long.qdat").c_str(), 0));
  EXPECT_EQ(console.text(), "请先等待上次重定向完成！\n");
  owner.reset();  // joins the running worker before anything is freed
}

TEST_F(Redirect, ATakeLeaseHoldsOffANewImportAndRetargetingOfTheTake) {
  import(10);
  {
    // While the lease lives it holds the take: a new import and retargeting of user -1 are
    // refused, while a user's own list can still be retargeted.
    TakeLease lease = ie.dataImport().leaseTake();
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease.frames().size(), 10u);
    EXPECT_EQ(lease.dataSource(), DataSource::BodyHandsFace);
    EXPECT_DOUBLE_EQ(lease.frameTime(), 1.0 / 60.0);
    EXPECT_NEAR(lease.tpose().body[0][2], test::performerTpose().body[0][2], 1e-3);
    console.clear();
    EXPECT_FALSE(ie.dataImport().startImport(folder.file("take.qdat").c_str(), 0));
    EXPECT_EQ(console.text(), "导出任务正在读取当前数据，请稍候！\n");
    console.clear();
    const FloatTpose t = floatTpose(performer::makeTpose(2.0));
    EXPECT_FALSE(start(t, -1));
    EXPECT_EQ(console.text(), "导出任务正在读取当前数据，请稍候！\n");
    EXPECT_TRUE(start(t, 0));  // a user's own list is not the take
    ASSERT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);
  }
  // Leaving the scope releases the lease, so the count drops to 0 and a new import succeeds again.
  EXPECT_EQ(ie.dataImport().takeLeases(), 0);
  import(10);
}

}  // namespace
}  // namespace kinolyt

// Callers and workers at the same time: frames read while the worker appends, cancellation and
// restart at any moment, retargeting the take while it is read, a text import computed in the
// caller's thread while others read, cancel and start imports, and instances destroyed while
// their workers run. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stop_token>
#include <thread>
#include <vector>

#include "sdk/instance/import_export.h"
#include "tests/files/import_test_support.h"
#include "tests/support/console_capture.h"
#include "tools/recording_writer/mt_writer.h"

namespace kinolyt {
namespace {

using test::ConsoleCapture;
using test::TempFolder;
namespace rec = kinolyt::recording;

constexpr int kFrames = 1500;

class Concurrency : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    path_ = new std::string(folder_->file("take.qdat"));
    ASSERT_TRUE(rec::saveBytes(*path_, rec::buildRecording(rec::Source::BodyHandsFace,
                                                           rec::takeTpose(test::performerTpose()),
                                                           test::walkFrames(kFrames))));
  }
  static void TearDownTestSuite() {
    delete path_;
    delete folder_;
  }

  // Reads frames, counts and progress of the instance until stopped. Declared after the instance,
  // the reader is stopped and joined before the instance goes, however the test ends.
  static std::jthread startReader(ImportExport& ie) {
    return std::jthread([&ie](std::stop_token stop) {
      static thread_local MocapData data;
      float body[23][3], right[20][3], left[20][3];
      while (!stop.stop_requested()) {
        const size_t n = ie.dataImport().frameCount();
        if (n > 0) ie.getImportMotionData(data, static_cast<int>(n - 1), -1);
        ie.getImportMotionDataW(data, 1, 0, -1);
        ie.dataImport().importProgress();
        ie.dataImport().redirectProgress();
        ie.dataImport().getInitialTposePosition(1, body, right, left, -1);
        ie.getImportMotionData(data, 0, 0);
        std::this_thread::yield();
      }
    });
  }
  static void stopReader(std::jthread& reader) {
    reader.request_stop();
    reader.join();
  }

  static TempFolder* folder_;
  static std::string* path_;
  ConsoleCapture console;
};

TempFolder* Concurrency::folder_ = nullptr;
std::string* Concurrency::path_ = nullptr;

TEST_F(Concurrency, FramesAreReadWhileTheWorkerAppends) {
  ImportExport ie;
  std::jthread reader = startReader(ie);
  ASSERT_TRUE(ie.dataImport().startImport(path_->c_str(), 0));
  EXPECT_EQ(test::waitForImport(ie.dataImport()), TaskStatus::Done);
  stopReader(reader);
  EXPECT_EQ(ie.dataImport().frameCount(), static_cast<size_t>(kFrames));
}

TEST_F(Concurrency, CancelAndRestartAtAnyMoment) {
  ImportExport ie;
  std::jthread reader = startReader(ie);
  for (int k = 0; k < 12; ++k) {
    ASSERT_TRUE(ie.dataImport().startImport(path_->c_str(), 0));
    std::this_thread::sleep_for(std::chrono::microseconds(300 * k));
    ie.dataImport().cancelImport();
    const int32_t status = test::waitForImport(ie.dataImport());
    ASSERT_TRUE(status == TaskStatus::Failed || status == TaskStatus::Done);
    if (status == TaskStatus::Failed) {
      EXPECT_EQ(ie.dataImport().frameCount(), 0u);
    }
  }
  // The cancelled tasks' workers never clear the flags of the next one.
  ASSERT_TRUE(ie.dataImport().startImport(path_->c_str(), 0));
  EXPECT_EQ(test::waitForImport(ie.dataImport()), TaskStatus::Done);
  EXPECT_EQ(ie.dataImport().frameCount(), static_cast<size_t>(kFrames));
}

TEST_F(Concurrency, RetargetingTheTakeWhileItIsRead) {
  ImportExport ie;
  ASSERT_TRUE(ie.dataImport().startImport(path_->c_str(), 0));
  ASSERT_EQ(test::waitForImport(ie.dataImport()), TaskStatus::Done);
  std::jthread reader = startReader(ie);
  for (double height : {2.0, 1.5}) {
    const test::FloatTpose t = test::floatTpose(performer::makeTpose(height));
    ASSERT_TRUE(ie.startRedirection(0, t.body, t.right, t.left, -1));
    EXPECT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);
    ASSERT_TRUE(ie.startRedirection(0, t.body, t.right, t.left, 0));
    EXPECT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);
  }
  stopReader(reader);
  EXPECT_EQ(ie.dataImport().frameCount(), static_cast<size_t>(kFrames));
}

TEST_F(Concurrency, ATextImportInTheCallersThreadWhileOthersReadCancelAndStart) {
  constexpr int kShortTake = 200;
  const rec::TakeTpose tpose = rec::takeTpose(test::performerTpose());
  const std::vector<rec::TakeFrame> frames = test::walkFrames(kShortTake);
  const std::string mt = folder_->file("short.mt");
  const std::string recorded = folder_->file("short.qdat");
  std::ofstream(mt, std::ios::binary) << rec::buildMtText(tpose, 60.0, frames);
  ASSERT_TRUE(rec::saveBytes(recorded, rec::buildRecording(rec::Source::BodyHands, tpose, frames)));
  ImportExport ie;
  std::jthread reader = startReader(ie);
  ASSERT_TRUE(ie.importMt(mt.c_str(), 0));
  EXPECT_EQ(ie.dataImport().frameCount(), static_cast<size_t>(kShortTake));
  // Even rounds cancel once the computing has begun, odd ones cancel and start a raw import at a
  // moment that moves through the text import.
  for (int k = 0; k < 4; ++k) {
    std::atomic<bool> returned{false};
    std::thread other([&] {
      if (k % 2 == 0) {
        while (!returned.load() && ie.dataImport().importStatus() != TaskStatus::Running) std::this_thread::yield();
        ie.dataImport().cancelImport();
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300 * k));
      ie.dataImport().cancelImport();
      ie.dataImport().startImport(recorded.c_str(), 0);
    });
    const bool done = ie.importMt(mt.c_str(), 0);
    returned.store(true);
    other.join();
    const int32_t status = test::waitForImport(ie.dataImport());
    ASSERT_TRUE(status == TaskStatus::Failed || status == TaskStatus::Done) << status;
    EXPECT_EQ(ie.dataImport().frameCount(), status == TaskStatus::Done ? static_cast<size_t>(kShortTake) : 0u)
        << "text import " << (done ? "done" : "not done");
    // With no raw import started, the text import's result is the import's end.
    if (k % 2 == 0) {
      EXPECT_EQ(done, status == TaskStatus::Done);
    }
  }
  stopReader(reader);
}

TEST_F(Concurrency, DestroyingAnInstanceStopsAndJoinsItsWorkers) {
  const test::FloatTpose t = test::floatTpose(performer::makeTpose(2.0));
  for (int k = 0; k < 4; ++k) {
    auto ie = std::make_unique<ImportExport>();
    ASSERT_TRUE(ie->dataImport().startImport(path_->c_str(), 0));
    if (k % 2 == 1) {
      ASSERT_EQ(test::waitForImport(ie->dataImport()), TaskStatus::Done);
      ASSERT_TRUE(ie->startRedirection(0, t.body, t.right, t.left, k % 3 == 0 ? -1 : 1));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 * k));
    ie.reset();
  }
}

}  // namespace
}  // namespace kinolyt

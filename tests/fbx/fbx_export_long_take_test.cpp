// Which writer a long take goes to: more than 100,000 frames with hands go to the stream writer,
// exactly 100,000 frames with hands to the whole-scene writer. The exports are cancelled at their
// start (the writers themselves are covered with short takes).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/os/console.h"
#include "tests/fbx/fbx_export_test_support.h"

namespace kinolyt {
namespace {

namespace rec = kinolyt::recording;

void discard(void*, std::string_view) {}

// A walk take of `frames` frames written frame by frame (too large to build in memory).
bool writeTake(const std::string& path, rec::Source source, int frames) {
  const performer::Tpose& tpose = test::performerTpose();
  rec::RecordingFileWriter writer;
  if (!writer.open(path, source, rec::takeTpose(tpose))) return false;
  performer::Pose pose;
  for (int f = 0; f < frames; ++f) {
    test::performerWalk().pose(f, pose);
    writer.write(rec::takeFrame(pose, f));
  }
  return writer.close();
}

TEST(FbxExportLongTake, MoreThan100000FramesWithHandsGoToTheStreamWriter) {
  test::TempFolder folder;
  os::setConsoleSink(&discard, nullptr);  // the import's per-frame diagnostics
  const struct {
    rec::Source source;
    int frames;
    bool stream;
  } cases[] = {{rec::Source::BodyHands, 100000, false}, {rec::Source::BodyHands, 100001, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::string recording = folder.file("long.qdat");
    ASSERT_TRUE(writeTake(recording, c.source, c.frames));
    auto ie = std::make_unique<ImportExport>();
    ASSERT_TRUE(ie->dataImport().startImport(recording.c_str(), 0));
    ASSERT_EQ(test::waitForImport(ie->dataImport()), TaskStatus::Done);
    ASSERT_EQ(ie->dataImport().frameCount(), static_cast<size_t>(c.frames));
    ExportFbx& e = ie->exportFbx();
    bool held = false;
    e.setStageObserver([&](FbxWriteStage stage, size_t) {
      // Cancelled from the worker itself before any writer runs.
      if (stage == FbxWriteStage::Starting) {
        held = true;
        e.cancel();
      }
    });
    ASSERT_TRUE(e.start(folder.file("long").c_str(), 0, 0));
    EXPECT_EQ(e.streaming(), c.stream);
    EXPECT_EQ(test::waitForFbxExport(e), TaskStatus::Failed);
    EXPECT_TRUE(held);
    EXPECT_FALSE(test::fileExists(folder.file("long.fbx")));
  }
  os::setConsoleSink(nullptr, nullptr);
}

}  // namespace
}  // namespace kinolyt

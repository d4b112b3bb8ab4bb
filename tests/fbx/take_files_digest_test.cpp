// The files and frames of fixed takes, pinned by digest: recorded takes of the synthetic performer
// (raw capture files at 60 and at 25 frames per second) and a text motion file at a whole rate
// give exactly these bytes in the BVH, in the FBX files of both writers (binary and ASCII, with and
// without frames between keys) and in the frames the getters hand out. Any change of a byte fails
// here. The digests (64-bit FNV-1a) were taken from the files as the exports wrote them before the
// text motion import kept a file's exact frame rate; when a change of the files is intended, the
// failure prints the new table line of each file that changed.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/fbx/fbx_export_test_support.h"
#include "tests/support/console_capture.h"
#include "tools/recording_writer/mt_writer.h"

namespace kinolyt {
namespace {

using test::TempFolder;
namespace rec = kinolyt::recording;

constexpr int kFrames = 48;

uint64_t fnv1a(const void* data, size_t size, uint64_t h = 0xcbf29ce484222325ULL) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}

uint64_t fileDigest(const std::string& path) {
  const std::string bytes = test::readFile(path);
  return fnv1a(bytes.data(), bytes.size());
}

// The take's frames as the getters read them (an ImportedFrame has no padding bytes).
uint64_t framesDigest(const DataImport& take) {
  uint64_t h = fnv1a(nullptr, 0);
  ImportedFrame f{};
  for (size_t n = 0; take.copyTakeFrame(n, f); ++n) h = fnv1a(&f, sizeof f, h);
  return h;
}

enum class Output { Frames, Bvh, Fbx };

struct Pinned {
  const char* take;
  const char* name;
  Output output;
  int a = 0;  // BVH: name scheme; FBX: writer format (0 binary, 1 ASCII)
  int b = 0;  // BVH: rotation order; FBX: 1 for the stream writer
  int c = 0;  // BVH: root joint; FBX: export type (0, 18, 22)
  int framesBetween = 0;
  uint64_t digest = 0;
};

// clang-format off
const Pinned kPinned[] = {
    {"qdat60", "frames", Output::Frames, 0, 0, 0, 0, 0x4c0343ff7a5cd0abULL},
    {"qdat60", "bvh-0-0-0", Output::Bvh, 0, 0, 0, 0, 0x93c7b4661c28bca8ULL},
    {"qdat60", "bvh-1-3-18", Output::Bvh, 1, 3, 18, 0, 0x607987f4938d2b1eULL},
    {"qdat60", "fbx-scene-binary", Output::Fbx, 0, 0, 0, 0, 0x587a0db95d76cbf4ULL},
    {"qdat60", "fbx-scene-ascii-between1", Output::Fbx, 1, 0, 0, 1, 0x395a6fcbe694fde4ULL},
    {"qdat60", "fbx-scene-binary-right", Output::Fbx, 0, 0, 18, 0, 0x0f0c032e826dde1cULL},
    {"qdat60", "fbx-stream-binary", Output::Fbx, 0, 1, 0, 0, 0xfa5f12a0e4cf8047ULL},
    {"qdat60", "fbx-stream-ascii-between1", Output::Fbx, 1, 1, 0, 1, 0xacf7951102711082ULL},
    {"qdat25", "frames", Output::Frames, 0, 0, 0, 0, 0x7116d6845e46e2caULL},
    {"qdat25", "bvh-0-0-0", Output::Bvh, 0, 0, 0, 0, 0x9d0664886e456a54ULL},
    {"qdat25", "fbx-scene-binary", Output::Fbx, 0, 0, 0, 0, 0x31e2323a426a4a64ULL},
    {"qdat25", "fbx-stream-binary-between2", Output::Fbx, 0, 1, 0, 2, 0x21d23ebfdcf9cab8ULL},
    {"mt30", "frames", Output::Frames, 0, 0, 0, 0, 0x080e9940aa97f1cdULL},
    {"mt30", "bvh-0-0-0", Output::Bvh, 0, 0, 0, 0, 0x80fdabd86ad6b979ULL},
    {"mt30", "fbx-scene-binary", Output::Fbx, 0, 0, 0, 0, 0x60b4a838020f6d82ULL},
    {"mt30", "fbx-scene-ascii-between1", Output::Fbx, 1, 0, 0, 1, 0x5866f94d9478b85dULL},
    {"mt30", "fbx-stream-binary", Output::Fbx, 0, 1, 0, 0, 0xbc1fda91ca0830ccULL},
    {"mt30", "fbx-stream-ascii-between1", Output::Fbx, 1, 1, 0, 1, 0x356fa457306965efULL},
};
// clang-format on

class TakeFilesDigest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::FrameOptions at25;
    at25.frameRate = 25;
    qdat60_ = recorded("qdat60.qdat", rec::Source::BodyHandsFace, test::walkFrames(kFrames));
    qdat25_ = recorded("qdat25.qdat", rec::Source::BodyHands, test::walkFrames(kFrames, at25));

    // A text motion file carries motion mode 0 and joint states 0.
    rec::FrameOptions text;
    text.motionMode = 0;
    text.jointState = 0;
    text.frameRate = 30;
    const std::string path = folder_.file("mt30.mt");
    std::ofstream(path, std::ios::binary) << rec::buildMtText(rec::takeTpose(test::performerTpose()), 30.0,
                                                             test::walkFrames(kFrames, text));
    mt30_ = std::make_unique<ImportExport>();
    ASSERT_TRUE(mt30_->importMt(path.c_str(), 0));
  }

  std::unique_ptr<ImportExport> recorded(const std::string& name, rec::Source source,
                                         const std::vector<rec::TakeFrame>& frames) {
    auto ie = std::make_unique<ImportExport>();
    const rec::Bytes bytes = rec::buildRecording(source, rec::takeTpose(test::performerTpose()), frames);
    EXPECT_EQ(test::importRecording(ie->dataImport(), folder_.file(name), bytes), TaskStatus::Done);
    return ie;
  }

  ImportExport& take(const std::string& name) {
    return name == "qdat60" ? *qdat60_ : name == "qdat25" ? *qdat25_ : *mt30_;
  }

  uint64_t digestOf(const Pinned& p) {
    ImportExport& ie = take(p.take);
    const std::string path = folder_.file(std::string(p.take) + "-" + p.name);
    switch (p.output) {
      case Output::Frames:
        return framesDigest(ie.dataImport());
      case Output::Bvh:
        EXPECT_EQ(test::exportTake(ie, path, p.a, p.b, p.c), TaskStatus::Done);
        return fileDigest(path + ".bvh");
      case Output::Fbx:
        ie.exportFbx().setStreamThreshold(p.b == 1 ? 10 : ExportFbx::kWholeSceneFrameLimit);
        EXPECT_EQ(test::exportFbx(ie, path, p.a, p.c, p.framesBetween), TaskStatus::Done);
        EXPECT_EQ(ie.exportFbx().streaming(), p.b == 1);
        return fileDigest(path + ".fbx");
    }
    return 0;
  }

  test::ConsoleCapture console_;  // the raw import's diagnostics
  TempFolder folder_;
  std::unique_ptr<ImportExport> qdat60_;
  std::unique_ptr<ImportExport> qdat25_;
  std::unique_ptr<ImportExport> mt30_;
};

TEST_F(TakeFilesDigest, EveryOutputKeepsItsBytes) {
  for (const Pinned& p : kPinned) {
    const uint64_t got = digestOf(p);
    char line[160];
    std::snprintf(line, sizeof line, "0x%016" PRIx64 "ULL", got);
    EXPECT_EQ(got, p.digest) << p.take << " " << p.name << " changed; its digest is now " << line;
  }
}

}  // namespace
}  // namespace kinolyt

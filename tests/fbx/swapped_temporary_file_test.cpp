// Every writer that saves through a temporary file beside its target (the FBX export with its
// whole-scene and stream writers, the model saved by the write-motion job, the BVH export), in a
// folder where another user could swap that file: a link put in its place right after it was
// created is never written through and never moved onto the target. The save fails with a message,
// and the linked file, an existing target and the folder stay as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sdk/files/replacing_file.h"
#include "tests/fbx/fbx_export_test_support.h"
#include "tests/fbx/write_motion_test_support.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

namespace fs = std::filesystem;

enum class LinkKind { Symbolic, Hard };

// Replaces each temporary file, as soon as it is created, by a link of the given kind to `linked`.
class TemporaryFileSwap {
 public:
  TemporaryFileSwap(const std::string& linked, LinkKind kind) {
    setTemporaryFileCreatedHook([this, linked, kind](const std::string& temporary) {
      std::error_code error;
      fs::remove(temporary, error);
      if (kind == LinkKind::Symbolic)
        fs::create_symlink(linked, temporary, error);
      else
        fs::create_hard_link(linked, temporary, error);
      if (!error) swaps_.fetch_add(1);
    });
  }
  ~TemporaryFileSwap() { setTemporaryFileCreatedHook({}); }
  int swaps() const { return swaps_.load(); }

 private:
  std::atomic<int> swaps_{0};
};

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SwappedTemporaryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(characters::saveModelCharacter({}, folder.file("hero.fbx")));
    take = test::importedWalk(folder, 5);
    test::writeTextFile(folder.file("settings.json"), test::settingsJson(1, 0));
    ASSERT_TRUE(take->writeMotion().loadSettingsJson(folder.file("settings").c_str()));
  }
  std::string folderPath() const { return fs::path(folder.file("x")).parent_path().string(); }

  test::WriteMotionFolder folder;
  std::unique_ptr<ImportExport> take;
  test::ConsoleCapture console;
};

TEST_F(SwappedTemporaryFile, ALinkInItsPlaceIsNeitherWrittenThroughNorMovedOntoTheTarget) {
  struct Writer {
    const char* what;
    const char* target;  // the file that `run` writes, in the folder
    std::function<int32_t(ImportExport&, const std::string& base)> run;
  };
  const Writer writers[] = {
      {"FBX export, whole-scene writer, binary", "out.fbx",
       [](ImportExport& ie, const std::string& base) {
         ie.exportFbx().setStreamThreshold(ExportFbx::kWholeSceneFrameLimit);
         return test::exportFbx(ie, base, 0, 0);
       }},
      {"FBX export, whole-scene writer, ASCII", "out.fbx",
       [](ImportExport& ie, const std::string& base) {
         ie.exportFbx().setStreamThreshold(ExportFbx::kWholeSceneFrameLimit);
         return test::exportFbx(ie, base, 1, 0);
       }},
      {"FBX export, stream writer", "out.fbx",
       [](ImportExport& ie, const std::string& base) {
         ie.exportFbx().setStreamThreshold(2);
         return test::exportFbx(ie, base, 0, 0);
       }},
      {"write-motion model save", "out.fbx",
       [this](ImportExport& ie, const std::string& base) {
         if (!ie.writeMotion().start(folder.file("hero").c_str(), base.c_str())) return -1;
         return test::waitForWrite(ie.writeMotion());
       }},
      {"BVH export", "out.bvh",
       [](ImportExport& ie, const std::string& base) { return test::exportTake(ie, base, 0, 3, 0); }},
  };
  const std::string linked = folder.file("linked");
  const std::vector<std::string> before = [&] {
    test::writeTextFile(linked, "a file the link points to");
    return namesIn(folderPath());
  }();
  for (const Writer& w : writers) {
    const std::string target = folder.file(w.target);
    for (LinkKind kind : {LinkKind::Symbolic, LinkKind::Hard}) {
      SCOPED_TRACE(std::string(w.what) + (kind == LinkKind::Symbolic ? ", symbolic link" : ", hard link"));
      test::writeTextFile(target, "a file the user had");
      console.clear();
      {
        TemporaryFileSwap swap(linked, kind);
        EXPECT_EQ(w.run(*take, folder.file("out")), TaskStatus::Failed);
        EXPECT_EQ(swap.swaps(), 1);
      }
      EXPECT_TRUE(test::readFile(linked) == "a file the link points to") << "the linked file was written";
      EXPECT_EQ(fs::hard_link_count(linked), 1u) << "the link in the temporary file's place is removed";
      EXPECT_FALSE(fs::is_symlink(target));
      EXPECT_TRUE(test::readFile(target) == "a file the user had") << "the target was replaced";
      EXPECT_TRUE(console.contains("the temporary file was removed or replaced by another file")) << console.text();
      std::vector<std::string> expected = before;
      expected.insert(std::upper_bound(expected.begin(), expected.end(), w.target), w.target);
      EXPECT_EQ(namesIn(folderPath()), expected);
    }
    // Left alone, the same save replaces the target.
    ASSERT_EQ(w.run(*take, folder.file("out")), TaskStatus::Done) << w.what;
    EXPECT_TRUE(test::readFile(target) != "a file the user had") << w.what;
    fs::remove(target);
  }
}

}  // namespace
}  // namespace kinolyt

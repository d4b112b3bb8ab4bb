// The write-motion job: paths, refusals, starts and cancels while it runs, takes of 0 and 3
// frames, models that do not load (and the message that says why), and the save that never leaves
// a partial file or touches an existing one. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "sdk/fbx/write_motion.h"
#include "tests/fbx/write_motion_test_support.h"
#include "tests/stream/wait_until.h"
#include "tests/support/console_capture.h"
#include "tests/support/unprivileged_user.h"

namespace kinolyt {
namespace {

using namespace fbx;
using test::WriteMotionFolder;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// The keys of the Hips' X rotation in the written model's stack of that name.
std::vector<double> hipsKeyTimes(const std::string& path, const char* stackName = "KYAnimStack") {
  // Each call builds and tears down its own manager, and any failure to import, a missing stack or
  // Hips node, or a missing X curve yields an empty vector, so callers check the size to catch all
  // of these.
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "My Scene");
  FbxImporter* importer = FbxImporter::Create(m, "");
  std::vector<double> times;
  if (importer->Initialize(path.c_str()) && importer->Import(s)) {
    // The stack is found by name; other stacks in the file are ignored, so a test reading the
    // model's own take must pass its name.
    FbxAnimStack* stack = s->FindSrcObject<FbxAnimStack>(stackName);
    FbxNode* hips = s->GetRootNode()->FindChild("Hips");
    if (stack && hips) {
      // Only the stack's first layer is read; keys on any other layer would not be counted.
      if (FbxAnimCurve* c = hips->LclRotation.GetCurve(stack->GetMember<FbxAnimLayer>(0), "X"))
        for (int k = 0; k < c->KeyGetCount(); ++k) times.push_back(c->KeyGetTime(k).GetSecondDouble());
    }
  }
  // Destroying the manager also frees the scene and importer it created, so nothing else is
  // released here.
  m->Destroy();
  return times;
}

class WriteMotionJob : public ::testing::Test {
 protected:
  // Every test starts from a freshly saved hero.fbx built with default options, and later passes
  // "hero" without its extension.
  void SetUp() override { ASSERT_TRUE(characters::saveModelCharacter({}, folder.file("hero.fbx"))); }
  // The job's settings: stack mode 1 (a new "KYAnimStack"), frames between as given.
  void useSettings(ImportExport& ie, int framesBetween) {
    // The file is written as settings.json but loaded as "settings", so the load must add the
    // ".json" extension; an ASSERT failing inside this helper only returns from the helper, and
    // the test body goes on.
    test::writeTextFile(folder.file("settings.json"), test::settingsJson(1, framesBetween));
    ASSERT_TRUE(ie.writeMotion().loadSettingsJson(folder.file("settings").c_str()));
  }
  WriteMotionFolder folder;
};

TEST_F(WriteMotionJob, PathsAreTrimmedAndCompletedAndTheJobSavesTheModel) {
  auto ie = test::importedWalk(folder, 3);
  useSettings(*ie, 0);
  Fbx_WriteMotion& w = ie->writeMotion();
  EXPECT_EQ(w.progress().status, TaskStatus::Idle);
  // Spaces on both sides and no extension: start must trim them and add ".fbx" before the file
  // check, or the model would count as missing.
  const std::string model = "  " + folder.file("hero") + "  ";
  ASSERT_TRUE(w.start(model.c_str(), folder.file("hero_anim").c_str()));
  EXPECT_EQ(w.modelPath(), folder.file("hero.fbx"));
  EXPECT_EQ(w.savePath(), folder.file("hero_anim.fbx"));
  EXPECT_EQ(test::waitForWrite(w), TaskStatus::Done);
  EXPECT_EQ(w.progress().progress, 1.0f);
  EXPECT_FALSE(w.running());
  // frames between 0 on 3 frames: the T-pose and frames 0, 1, 2, each 1/60 s later.
  const std::vector<double> times = hipsKeyTimes(folder.file("hero_anim.fbx"));
  // With frames between 0, each of the 3 frames is keyed after the T-pose key: times 0, 1/60, 2/60
  // and 3/60.
  ASSERT_EQ(times.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(times[k], k / 60.0, 1e-9);

  // An extension in another case is kept as it is.
  std::filesystem::copy_file(folder.file("hero.fbx"), folder.file("Hero.FBX"));
  // The extension is matched without regard to case, so "Hero.FBX" is not turned into
  // "Hero.FBX.fbx" and "Out.FbX" keeps its spelling.
  ASSERT_TRUE(w.start(folder.file("Hero.FBX").c_str(), folder.file("Out.FbX").c_str()));
  EXPECT_EQ(w.modelPath(), folder.file("Hero.FBX"));
  EXPECT_EQ(w.savePath(), folder.file("Out.FbX"));
  EXPECT_EQ(test::waitForWrite(w), TaskStatus::Done);
}

TEST_F(WriteMotionJob, FramesBetweenOneKeysTheTposeAndEverySecondFrame) {
  auto ie = test::importedWalk(folder, 3);
  useSettings(*ie, 1);
  ASSERT_TRUE(ie->writeMotion().start(folder.file("hero").c_str(), folder.file("out").c_str()));
  EXPECT_EQ(test::waitForWrite(ie->writeMotion()), TaskStatus::Done);
  const std::vector<double> times = hipsKeyTimes(folder.file("out.fbx"));
  // With frames between 1, frames 0 and 2 are skipped and frame 1 keeps its own time. Frame i sits
  // at (i+1)/60 after the T-pose at 0, so frame 1 lands at 2/60 and is not packed up to 1/60.
  ASSERT_EQ(times.size(), 2u) << "the T-pose and frame 1";
  EXPECT_EQ(times[0], 0.0);
  EXPECT_NEAR(times[1], 2 / 60.0, 1e-9);
}

TEST_F(WriteMotionJob, AFrameRateOfZeroIsKeyedAtSixtyFramesPerSecond) {
  recording::FrameOptions options;
  // A rate of 0 would divide by zero if used as is; the expected times show the job falls back to
  // 60 per second.
  options.frameRate = 0;
  auto ie = test::importedWalk(folder, 3, options);
  useSettings(*ie, 0);
  ASSERT_TRUE(ie->writeMotion().start(folder.file("hero").c_str(), folder.file("out").c_str()));
  EXPECT_EQ(test::waitForWrite(ie->writeMotion()), TaskStatus::Done);
  const std::vector<double> times = hipsKeyTimes(folder.file("out.fbx"));
  ASSERT_EQ(times.size(), 4u);
  EXPECT_NEAR(times[3], 3 / 60.0, 1e-9);
}

TEST_F(WriteMotionJob, ATakeOfNoFramesSavesTheModelWithoutKeys) {
  auto ie = test::importedWalk(folder, 0);
  // Guards that the take really holds no frames, so the result below is not just from a short
  // take.
  ASSERT_EQ(ie->dataImport().frameCount(), 0u);
  ASSERT_TRUE(ie->writeMotion().start(folder.file("hero").c_str(), folder.file("out").c_str()));
  EXPECT_EQ(test::waitForWrite(ie->writeMotion()), TaskStatus::Done);
  // Stack mode 0 chose the model's own take; with no key set written its keys are as they were.
  EXPECT_EQ(hipsKeyTimes(folder.file("out.fbx"), characters::kOriginalStackName).size(), 0u);
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "My Scene");
  FbxImporter* importer = FbxImporter::Create(m, "");
  ASSERT_TRUE(importer->Initialize(folder.file("out.fbx").c_str()) && importer->Import(s));
  FbxNode* hips = s->GetRootNode()->FindChild("Hips");
  FbxAnimLayer* layer = s->FindSrcObject<FbxAnimStack>(characters::kOriginalStackName)->GetMember<FbxAnimLayer>(0);
  // The original translation keys survive, which shows the model was saved without any key set
  // written onto this take.
  EXPECT_EQ(hips->LclTranslation.GetCurve(layer, "X")->KeyGetCount(), characters::kOriginalKeys);
  m->Destroy();
}

TEST_F(WriteMotionJob, RefusedStartsSayWhyAndStartNothing) {
  test::ConsoleCapture console;
  auto ie = test::importedWalk(folder, 3);
  Fbx_WriteMotion& w = ie->writeMotion();
  struct Case {
    const char* model;
    const char* save;
    const char* message;
  };
  const std::string hero = folder.file("hero"), missing = folder.file("missing");
  // The first three cases fail the model check (null, blank, missing file) and the last three fail
  // the save check (empty, blank, null), each with its own message.
  const Case cases[] = {
      {nullptr, "out", "请输入正确的fbx模型文件路径！\n"},
      {"   ", "out", "请输入正确的fbx模型文件路径！\n"},
      {missing.c_str(), "out", "请输入正确的fbx模型文件路径！\n"},
      {hero.c_str(), "", "请输入正确的fbx模型文件存储路径！\n"},
      {hero.c_str(), "  ", "请输入正确的fbx模型文件存储路径！\n"},
      {hero.c_str(), nullptr, "请输入正确的fbx模型文件存储路径！\n"},
  };
  for (const Case& c : cases) {
    console.clear();
    EXPECT_FALSE(w.start(c.model, c.save));
    EXPECT_EQ(console.text(), c.message);
    // A refused start leaves the status at Idle, so no job thread was started.
    EXPECT_EQ(w.progress().status, TaskStatus::Idle);
  }
  // Nothing imported: nothing to write.
  ImportExport empty;
  console.clear();
  // With no take imported, start fails and prints some message. Its wording is not checked here.
  EXPECT_FALSE(empty.writeMotion().start(hero.c_str(), "out"));
  EXPECT_NE(console.text(), "");
  EXPECT_EQ(empty.writeMotion().progress().status, TaskStatus::Idle);
  // Settings paths.
  console.clear();
  EXPECT_FALSE(w.loadSettingsJson("  "));
  EXPECT_FALSE(w.loadSettingsJson(folder.file("nothing").c_str()));
  // Each refused settings path prints the path message once, so two calls give it twice.
  EXPECT_EQ(console.text(), "请输入正确的配置文件路径！\n请输入正确的配置文件路径！\n");
}

TEST_F(WriteMotionJob, ASettingsFileThatDoesNotLoadLeavesTheDefaults) {
  auto ie = test::importedWalk(folder, 1);
  test::writeTextFile(folder.file("motion.json"), R"j({"BodyNodesName": {"Hips": "pelvis"}})j");
  // The path is padded with spaces and lacks ".json", yet it loads: it is trimmed and completed
  // like the model paths.
  EXPECT_TRUE(ie->writeMotion().loadSettingsJson((" " + folder.file("motion") + " ").c_str()));
  EXPECT_EQ(ie->writeMotion().settingsCopy().current().bodyNodeNames[0], "pelvis");
  test::writeTextFile(folder.file("broken.json"), "{");
  test::ConsoleCapture console;
  EXPECT_FALSE(ie->writeMotion().loadSettingsJson(folder.file("broken.json").c_str()));
  // After a failed load the names go back to the defaults ("Hips"), not to the "pelvis" loaded
  // before; the capture keeps the format error off the real console.
  EXPECT_EQ(ie->writeMotion().settingsCopy().current().bodyNodeNames[0], "Hips");
}

// Holds the job at frame `at` until its cancel request is set (or a generous time passes).
void holdUntilCancelled(Fbx_WriteMotion& w, size_t at, std::atomic<bool>& reached) {
  // The observer runs on the job thread with the count of frames done. Holding it there pins the
  // job in Running at a known frame until cancelRequested turns true. The waitUntil timeout keeps
  // a broken cancel from hanging the test.
  w.setFrameObserver([&w, at, &reached](size_t done) {
    if (done != at) return;
    reached = true;
    test::waitUntil([&] { return w.cancelRequested(); }, std::chrono::seconds(30));
  });
}

TEST_F(WriteMotionJob, AStartWhileRunningCancelsTheJob) {
  auto ie = test::importedWalk(folder, 20);
  Fbx_WriteMotion& w = ie->writeMotion();
  std::atomic<bool> reached{false};
  holdUntilCancelled(w, 5, reached);
  ASSERT_TRUE(w.start(folder.file("hero").c_str(), folder.file("out").c_str()));
  ASSERT_TRUE(test::waitUntil([&] { return reached.load(); }, std::chrono::seconds(30)));
  // Held at frame 5 of 20, progress reads 5/20 = 0.25.
  EXPECT_EQ(w.progress().status, TaskStatus::Running);
  EXPECT_NEAR(w.progress().progress, 0.25f, 1e-6) << "5 of 20 frames";
  // A start while a job runs is refused and cancels the running job instead of queuing the new
  // one.
  EXPECT_FALSE(w.start(folder.file("hero").c_str(), folder.file("other").c_str()));
  EXPECT_EQ(test::waitForWrite(w), TaskStatus::Failed);
  // A cancelled job reports progress 0, not the fraction it reached.
  EXPECT_EQ(w.progress().progress, 0.0f);
  EXPECT_FALSE(exists(folder.file("out.fbx")));
  EXPECT_FALSE(exists(folder.file("other.fbx")));
  std::set<std::string> files;
  // The folder itself is listed: any temporary file left by the cancelled save would show up as an
  // extra name.
  for (const auto& entry : std::filesystem::directory_iterator(folder.file(""))) files.insert(entry.path().filename());
  EXPECT_EQ(files, (std::set<std::string>{"hero.fbx", "take.qdat", kSampleSettingsFileName})) << "nothing partial";
  // The next start runs.
  w.setFrameObserver(nullptr);
  ASSERT_TRUE(w.start(folder.file("hero").c_str(), folder.file("out").c_str()));
  EXPECT_EQ(test::waitForWrite(w), TaskStatus::Done);
}

TEST_F(WriteMotionJob, CancelMidJobLeavesAnExistingTargetUntouched) {
  auto ie = test::importedWalk(folder, 20);
  Fbx_WriteMotion& w = ie->writeMotion();
  test::writeTextFile(folder.file("out.fbx"), "an older file");
  std::atomic<bool> reached{false};
  holdUntilCancelled(w, 3, reached);
  ASSERT_TRUE(w.start(folder.file("hero").c_str(), folder.file("out").c_str()));
  ASSERT_TRUE(test::waitUntil([&] { return reached.load(); }, std::chrono::seconds(30)));
  w.cancel();
  EXPECT_EQ(test::waitForWrite(w), TaskStatus::Failed);
  // A cancel after frame 3 leaves the old file byte for byte, so the save is never started on the
  // target path.
  EXPECT_EQ(test::readTextFile(folder.file("out.fbx")), "an older file");
  w.cancel();  // nothing runs: nothing happens
  // Cancel with no job running must not leave a job marked both cancelled and running.
  EXPECT_FALSE(w.cancelRequested() && w.running());
}

TEST_F(WriteMotionJob, RemovingTheInstanceStopsAndJoinsTheJob) {
  auto ie = test::importedWalk(folder, 20);
  Fbx_WriteMotion& w = ie->writeMotion();
  std::atomic<bool> reached{false};
  holdUntilCancelled(w, 2, reached);
  ASSERT_TRUE(w.start(folder.file("hero").c_str(), folder.file("out").c_str()));
  // The job is held at frame 2, so the reset below surely meets a running job.
  ASSERT_TRUE(test::waitUntil([&] { return reached.load(); }, std::chrono::seconds(30)));
  ie.reset();  // cancels, joins; the job saves nothing
  EXPECT_FALSE(exists(folder.file("out.fbx")));
}

// A model that does not load ends the job with status 3 and a message that names the model and
// the reader's reason; an existing file at the save path stays as it was, and nothing is left
// beside it.
TEST_F(WriteMotionJob, ModelsThatDoNotLoadSayWhyAndEndTheJobWithoutAFile) {
  auto ie = test::importedWalk(folder, 3);
  Fbx_WriteMotion& w = ie->writeMotion();
  test::writeTextFile(folder.file("garbage.fbx"), "this is not an FBX file");
  // The first half of a good model: the reader runs out of bytes.
  const std::string hero = test::readTextFile(folder.file("hero.fbx"));
  // Half the bytes of a valid model: the reader runs out of input partway through.
  test::writeTextFile(folder.file("cut.fbx"), hero.substr(0, hero.size() / 2));
  // A model that imports but fails the scene check: a stack without a layer.
  characters::ModelCharacter c = characters::buildModelCharacter({});
  FbxAnimStack::Create(c.scene, "Empty");
  FbxExporter* exporter = FbxExporter::Create(c.manager, "");
  ASSERT_TRUE(exporter->Initialize(folder.file("unchecked.fbx").c_str()) && exporter->Export(c.scene));
  // The model is exported before the manager is destroyed, and the destroy frees the scene built
  // with it.
  c.manager->Destroy();
  // A pre-existing target checks that a failed load never touches or replaces it.
  test::writeTextFile(folder.file("out.fbx"), "an older file");

  struct Case {
    const char* model;
    const char* reasonHolds;  // a part of the reason, "" for any
  };
  const Case cases[] = {
      {"garbage", "not an FBX file"},
      {"cut", ""},
      {"unchecked", "no animation layer"},
  };
  test::ConsoleCapture console;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.model);
    console.clear();
    ASSERT_TRUE(w.start(folder.file(k.model).c_str(), folder.file("out").c_str()));
    EXPECT_EQ(test::waitForWrite(w), TaskStatus::Failed);
    const std::string text = console.text();
    const std::string head = "fbx模型文件读取失败：" + folder.file(k.model) + ".fbx（";
    // rfind with start 0 tests that the text begins with the head, which is the model path with
    // ".fbx" and an opening full-width parenthesis.
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    ASSERT_GT(text.size(), head.size() + std::string("）！\n").size()) << "a reason is given: " << text;
    EXPECT_EQ(text.substr(text.size() - std::string("）！\n").size()), "）！\n") << text;
    // The search starts after the head, so the reason itself must hold the phrase. An empty phrase
    // is always found, which accepts any reason for the cut file.
    EXPECT_NE(text.find(k.reasonHolds, head.size()), std::string::npos) << text;
    // Exactly one newline means the failure printed a single message, not one per layer of the
    // reader.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one message: " << text;
    EXPECT_EQ(test::readTextFile(folder.file("out.fbx")), "an older file");
  }
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file(""))) files.insert(entry.path().filename());
  EXPECT_EQ(files, (std::set<std::string>{"hero.fbx", "garbage.fbx", "cut.fbx", "unchecked.fbx", "out.fbx", "take.qdat",
                                          kSampleSettingsFileName}))
      << "nothing partial";
}

TEST_F(WriteMotionJob, SavingOntoTheModelReplacesItOnlyWhenTheSaveSucceeds) {
  auto ie = test::importedWalk(folder, 3);
  useSettings(*ie, 0);
  const std::string before = test::readTextFile(folder.file("hero.fbx"));
  // The model and save path are the same file. Success must replace it with the keyed version (4
  // keys below).
  ASSERT_TRUE(ie->writeMotion().start(folder.file("hero").c_str(), folder.file("hero").c_str()));
  EXPECT_EQ(test::waitForWrite(ie->writeMotion()), TaskStatus::Done);
  EXPECT_NE(test::readTextFile(folder.file("hero.fbx")), before);
  EXPECT_EQ(hipsKeyTimes(folder.file("hero.fbx")).size(), 4u);

  // A target that this process may not write is refused, and stays as it is.
  test::UnprivilegedUser::handOver(folder.file(""));
  test::writeTextFile(folder.file("locked.fbx"), "read only");
  std::filesystem::permissions(folder.file("locked.fbx"), std::filesystem::perms::owner_read);
  test::ConsoleCapture console;
  {
    test::UnprivilegedUser user;
    // When the process cannot switch users, the test is skipped here. The refusal is then never
    // exercised.
    if (!user.active()) GTEST_SKIP() << "cannot run as an ordinary user";
    // The start is accepted because both paths pass the up-front checks. The failure comes only
    // when the job tries to save.
    ASSERT_TRUE(ie->writeMotion().start(folder.file("hero").c_str(), folder.file("locked").c_str()));
    EXPECT_EQ(test::waitForWrite(ie->writeMotion()), TaskStatus::Failed);
  }
  EXPECT_EQ(test::readTextFile(folder.file("locked.fbx")), "read only");
  // The failure message names the target file, so a maintainer can tell which save was refused.
  EXPECT_NE(console.text().find("locked.fbx"), std::string::npos) << console.text();
}

}  // namespace
}  // namespace kinolyt

// The FBX export task: what it refuses, the frames-between setting, the keys and their times for
// both writers (0 and 1 frame, frames skipped, a frame rate of 0), cancels at every stage of both
// writers (no file, an existing file untouched, status 3), failed saves, progress, the take lease
// and the worker's end when the instance goes away. Files are read back through the FBX kit's
// reader for counts and times; Assimp and Blender check the motion itself (fbx_export_assimp_test,
// tests/blender).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fbx/fbx_kit.h"
#include "platform/os/thread_start.h"
#include "sdk/fbx/fbx_context.h"
#include "sdk/fbx/fbx_stream_writer.h"
#include "tests/fbx/fbx_export_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/step_gate.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;
namespace rec = kinolyt::recording;

// Holds the export's worker at one stage and index (tests/support/step_gate.h).
class StageGate {
 public:
  // The gate is built with the index to hold at, and the stage is kept beside it, because the gate
  // itself only sees indices.
  StageGate(FbxWriteStage stage, size_t index) : stage_(stage), gate_(index) {}
  // The callback captures copies of the held stage and the gate's arriver, so it stays usable
  // after being handed to the export. Reports of any other stage pass through untouched; only
  // indices of the held stage reach the gate.
  FbxStageObserver observer() {
    return [held = stage_, arrive = gate_.arriver()](FbxWriteStage stage, size_t index) {
      if (stage == held) arrive(index);
    };
  }
  // Tests ASSERT on this before touching the export, so every later step runs while the worker is
  // stopped at the chosen point.
  bool waitReached() { return gate_.waitUntilHeld(); }
  // Every test that reaches the gate must call this, or the held export never ends and the wait
  // for its final status blocks.
  void release() { gate_.release(); }

 private:
  FbxWriteStage stage_;
  test::StepGate gate_;
};

// A file read back through the kit's importer.
struct ReadBack {
  // The manager owns the scene and the importer created below, and the destructor destroys all
  // three at once through it.
  fbx::FbxManager* manager = nullptr;
  fbx::FbxScene* scene = nullptr;
  // `ok` is true only when both Initialize and Import succeeded. A failed read still leaves a
  // valid, empty scene, so the destructor can always run.
  explicit ReadBack(const std::string& path) {
    manager = fbx::FbxManager::Create();
    scene = fbx::FbxScene::Create(manager, "My Scene");
    fbx::FbxImporter* importer = fbx::FbxImporter::Create(manager, "");
    ok = importer->Initialize(path.c_str()) && importer->Import(scene);
  }
  ~ReadBack() { manager->Destroy(); }
  bool ok = false;

  // The result counts every object of type T connected to the scene. For example, FbxNode includes
  // the scene root and "Reference", which is why node counts below are the skeleton count plus 2.
  template <typename T>
  int count() const {
    return scene->GetSrcObjectCount<T>();
  }
  // Searches beneath the scene root, which is how nested joints such as "RightIndexFinger" are
  // found. Returns null for a name the file lacks.
  fbx::FbxNode* node(const char* name) const { return scene->GetRootNode()->FindChild(name); }
  // Looks only at the first animation layer, which is the single layer the exports write. The
  // curve is looked up with creation off, so a missing node, layer or channel gives null and never
  // adds a curve.
  fbx::FbxAnimCurve* curve(const char* node, const char* property, const char* channel) const {
    fbx::FbxAnimLayer* layer = scene->GetSrcObject<fbx::FbxAnimLayer>(0);
    fbx::FbxNode* n = this->node(node);
    return (n && layer) ? n->FindProperty(property).GetCurve(layer, channel, false) : nullptr;
  }
  // Key times in seconds of the node's Z rotation curve, or empty when there is no such curve. The
  // tests first check that every curve has the same key count, so these times stand for all
  // curves.
  std::vector<double> keySeconds(const char* node = "Hips") const {
    std::vector<double> out;
    if (fbx::FbxAnimCurve* c = curve(node, "Lcl Rotation", "Z"))
      for (int k = 0; k < c->KeyGetCount(); ++k) out.push_back(c->KeyGetTime(k).GetSecondDouble());
    return out;
  }
};

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Files in a folder other than the given ones (a temporary file left behind would show here).
std::vector<std::string> strayFiles(const std::string& folder, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end() && name.find(".qdat") == std::string::npos)
      out.push_back(name);
  }
  return out;
}

class FbxExportTask : public ::testing::Test {
 protected:
  TempFolder folder;
  // Captures console output so tests can check the messages an export prints, or that it printed
  // none.
  test::ConsoleCapture console;

  // Builds the recording in memory: a walk of `frames` frames, or for 0 only the header (a take
  // with a T-pose and no frames). It then imports it from a new numbered file. The import result
  // is only EXPECTed, so a failed import still returns the instance.
  std::unique_ptr<ImportExport> take(rec::Source source, int frames, const rec::FrameOptions& options = {}) {
    auto ie = std::make_unique<ImportExport>();
    const rec::Bytes bytes =
        frames > 0 ? rec::buildRecording(source, rec::takeTpose(test::performerTpose()), test::walkFrames(frames, options))
                   : rec::headerBytes(source, rec::takeTpose(test::performerTpose()));
    EXPECT_EQ(test::importRecording(ie->dataImport(), folder.file("take" + std::to_string(++takes_) + ".qdat"), bytes),
              TaskStatus::Done);
    return ie;
  }
  // The folder's own path, derived from any file inside it, for strayFiles.
  std::string folderPath() const { return std::filesystem::path(folder.file("x")).parent_path().string(); }

 private:
  // Counts takes so each recording gets its own file name (take1.qdat, take2.qdat, ...).
  int takes_ = 0;
};

// Each refusal must return false, leave the export idle, print nothing and write no file. The same
// takes then export with types that fit them, so the refusals come from the type or the path and
// not from the takes.
TEST_F(FbxExportTask, StartRefusesWhatItCannotExport) {
  auto body = take(rec::Source::Body, 5);
  auto hands = take(rec::Source::Hands, 5);
  auto full = take(rec::Source::BodyHandsFace, 5);
  ImportExport fresh;
  const std::string path = folder.file("refused");
  // Cleared after the three imports, so any text seen below comes from the refused starts alone.
  console.clear();
  const struct {
    ImportExport* ie;
    const char* path;
    int type;
    const char* what;
  } cases[] = {
      {hands.get(), path.c_str(), 0, "type 0 on a hands-only take"},
      {body.get(), path.c_str(), 18, "type 18 on a body-only take"},
      {body.get(), path.c_str(), 22, "type 22 on a body-only take"},
      {full.get(), path.c_str(), 5, "type 5"},
      {full.get(), path.c_str(), -1, "type -1"},
      {&fresh, path.c_str(), 0, "nothing imported"},
      {full.get(), nullptr, 0, "a null path"},
  };
  // The path is shared by every case, so a single missing file after the loop covers them all.
  for (const auto& c : cases) {
    EXPECT_FALSE(c.ie->exportFbx().start(c.path, 0, c.type)) << c.what;
    EXPECT_FALSE(c.ie->exportFbx().busy()) << c.what;
  }
  EXPECT_EQ(console.text(), "");
  EXPECT_FALSE(exists(path + ".fbx"));
  // The same takes export with the types that fit them.
  EXPECT_EQ(test::exportFbx(*hands, folder.file("right"), 0, 18), TaskStatus::Done);
  EXPECT_EQ(test::exportFbx(*hands, folder.file("left"), 0, 22), TaskStatus::Done);
  EXPECT_EQ(test::exportFbx(*body, folder.file("body"), 0, 0), TaskStatus::Done);
}

// The first export is held while converting its fourth frame (index 3). A second start then finds
// it busy and must not disturb it.
TEST_F(FbxExportTask, AStartWhileBusyIsRefusedAndTheRunningExportGoesOn) {
  auto ie = take(rec::Source::BodyHandsFace, 20);
  StageGate gate(FbxWriteStage::Converting, 3);
  ie->exportFbx().setStageObserver(gate.observer());
  ASSERT_TRUE(ie->exportFbx().start(folder.file("first").c_str(), 0, 0));
  ASSERT_TRUE(gate.waitReached());
  EXPECT_FALSE(ie->exportFbx().start(folder.file("second").c_str(), 1, 18));
  // The busy message is printed by the refused start.
  EXPECT_TRUE(console.contains("正在导出中，请稍候！\n"));
  EXPECT_EQ(ie->exportFbx().progress().status, TaskStatus::Started);
  EXPECT_EQ(ie->exportFbx().progress().progress, 0.0f);  // nothing reported while converting
  gate.release();
  EXPECT_EQ(test::waitForFbxExport(ie->exportFbx()), TaskStatus::Done);
  EXPECT_EQ(ie->exportFbx().progress().progress, 1.0f);
  EXPECT_TRUE(exists(folder.file("first.fbx")));
  EXPECT_FALSE(exists(folder.file("second.fbx")));
  // Type 0 on a take with body, hands and face exports the body and hands.
  EXPECT_EQ(ie->exportFbx().mode(), FbxExportMode::BodyHands);
  // Once it has ended, the next start runs (the worker of the last export is joined).
  EXPECT_EQ(test::exportFbx(*ie, folder.file("third"), 0, 22), TaskStatus::Done);
  EXPECT_EQ(ie->exportFbx().mode(), FbxExportMode::LeftHand);
}

// The cases cover every body-and-hands source with type 0, a body-only source, and the two hand
// types. The threshold must be set before each export, since it is per instance.
TEST_F(FbxExportTask, OnlyLongTakesWithTheBodyAndHandsGoToTheStreamWriter) {
  // The limit lowered to 2 frames: takes of 6 frames go to the stream writer when they have the
  // body and hands; body-only and hand-only exports never do.
  const struct {
    rec::Source source;
    int type;
    bool stream;
  } cases[] = {{rec::Source::BodyHands, 0, true},     {rec::Source::HandsBody, 0, true},
               {rec::Source::BodyHandsFace, 0, true}, {rec::Source::Body, 0, false},
               {rec::Source::BodyHandsFace, 18, false}, {rec::Source::Hands, 22, false}};
  for (const auto& c : cases) {
    auto ie = take(c.source, 6);
    ie->exportFbx().setStreamThreshold(2);
    EXPECT_EQ(test::exportFbx(*ie, folder.file("which"), 0, c.type), TaskStatus::Done);
    EXPECT_EQ(ie->exportFbx().streaming(), c.stream) << static_cast<int>(c.source) << " type " << c.type;
  }
}

// With one thread start made to fail, start must return false, print its message and leave no
// lease or file. The reset to 0 comes before the next export, which then succeeds.
TEST_F(FbxExportTask, AWorkerThatCannotStartIsReportedAndChangesNothing) {
  auto ie = take(rec::Source::Body, 5);
  console.clear();
  os::failThreadStarts(1);
  EXPECT_FALSE(ie->exportFbx().start(folder.file("unstarted").c_str(), 0, 0));
  os::failThreadStarts(0);
  EXPECT_TRUE(console.contains("无法启动FBX导出线程"));
  EXPECT_FALSE(ie->exportFbx().busy());
  EXPECT_EQ(ie->dataImport().takeLeases(), 0);
  EXPECT_FALSE(exists(folder.file("unstarted.fbx")));
  EXPECT_EQ(test::exportFbx(*ie, folder.file("started"), 0, 0), TaskStatus::Done);
}

// The setting keeps its last valid value both on a negative input and while an export runs. Each
// refusal prints its own message.
TEST_F(FbxExportTask, FramesBetweenIsRefusedWhileBusyAndWhenNegative) {
  auto ie = take(rec::Source::Body, 20);
  ExportFbx& e = ie->exportFbx();
  console.clear();
  EXPECT_EQ(e.framesBetween(), 0);
  e.setFramesBetween(3);
  EXPECT_EQ(e.framesBetween(), 3);
  e.setFramesBetween(-1);
  EXPECT_EQ(e.framesBetween(), 3);
  EXPECT_EQ(console.text(), "间隔帧数不能为负数！\n");
  console.clear();
  // Held at the first keying step, the export is busy, which is why the next set is refused.
  StageGate gate(FbxWriteStage::Keying, 0);
  e.setStageObserver(gate.observer());
  ASSERT_TRUE(e.start(folder.file("busy").c_str(), 0, 0));
  ASSERT_TRUE(gate.waitReached());
  e.setFramesBetween(7);
  EXPECT_EQ(console.text(), "请在开始导出前设置！\n");
  EXPECT_EQ(e.framesBetween(), 3);
  gate.release();
  EXPECT_EQ(test::waitForFbxExport(e), TaskStatus::Done);
  // The file shows the export used the 3 set before the start, not the refused 7: 20 frames plus
  // the T-pose make 21 records, and a step of 4 keeps 6.
  ReadBack file(folder.file("busy.fbx"));
  ASSERT_TRUE(file.ok);
  EXPECT_EQ(file.keySeconds().size(), 6u);  // records 0, 4, 8, 12, 16, 20 of 21
  e.setFramesBetween(0);
  EXPECT_EQ(e.framesBetween(), 0);
}

// A take of only a T-pose still gives the full skeleton, a bind pose over every skeleton node, one
// stack, one layer and every curve, each with no keys. The pose name differs between body exports
// and the hand export.
TEST_F(FbxExportTask, ATakeWithoutFramesGivesTheSkeletonAndCurvesWithoutKeys) {
  const struct {
    rec::Source source;
    int type;
    int nodes;
    int curves;
    const char* pose;
  } cases[] = {{rec::Source::Body, 0, 28, 72, "A Bind Tpose"},
               {rec::Source::BodyHands, 0, 74, 186, "A Bind Tpose"},
               {rec::Source::Hands, 18, 25, 63, "A Bind Pose"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curves);
    auto ie = take(c.source, 0);
    const std::string path = folder.file("empty" + std::to_string(c.curves));
    ASSERT_EQ(test::exportFbx(*ie, path, 0, c.type), TaskStatus::Done);
    ReadBack file(path + ".fbx");
    ASSERT_TRUE(file.ok);
    EXPECT_NE(file.node("Reference"), nullptr);
    EXPECT_EQ(file.count<fbx::FbxSkeleton>(), c.nodes);
    EXPECT_EQ(file.count<fbx::FbxNode>(), c.nodes + 2);  // with the root and "Reference"
    ASSERT_EQ(file.count<fbx::FbxPose>(), 1);
    EXPECT_STREQ(file.scene->GetPose(0)->GetName(), c.pose);
    EXPECT_EQ(file.scene->GetPose(0)->GetCount(), c.nodes);
    ASSERT_EQ(file.count<fbx::FbxAnimStack>(), 1);
    EXPECT_STREQ(file.scene->GetSrcObject<fbx::FbxAnimStack>(0)->GetName(), "Animation Stack");
    ASSERT_EQ(file.count<fbx::FbxAnimLayer>(), 1);
    EXPECT_STREQ(file.scene->GetSrcObject<fbx::FbxAnimLayer>(0)->GetName(), "Animation Layer");
    ASSERT_EQ(file.count<fbx::FbxAnimCurve>(), c.curves);
    for (int i = 0; i < c.curves; ++i) EXPECT_EQ(file.scene->GetSrcObject<fbx::FbxAnimCurve>(i)->KeyGetCount(), 0);
  }
}

// Worked cases: whole-scene "10 frames at 100 fps, between 2" has 11 records (T-pose plus frames),
// a step of 3, and ceil(11 / 3) = 4 keys at records 0, 3, 6 and 9, which is 0.00 to 0.09 s. The
// stream case has 12 records, a step of 5, and 3 keys.
TEST_F(FbxExportTask, KeyTimesOfBothWritersAndTheTakesFrameRateAsTimeMode) {
  rec::FrameOptions at100;
  at100.frameRate = 100;
  rec::FrameOptions noRate;
  noRate.frameRate = 0;
  rec::FrameOptions at25;
  at25.frameRate = 25;
  rec::FrameOptions at90;
  at90.frameRate = 90;
  using fbx::FbxTime;
  // The time mode is the take's frame rate whatever the frames between keys (a custom rate, as
  // the file has it, only where no standard mode fits; -1 otherwise).
  const struct {
    const char* what;
    int frames;
    rec::FrameOptions options;
    int framesBetween;
    bool stream;
    std::vector<double> seconds;
    FbxTime::EMode timeMode;
    double customRate;
  } cases[] = {
      {"1 frame", 1, {}, 0, false, {0.0, 1.0 / 60}, FbxTime::eFrames60, -1},
      {"1 frame, frames between 1", 1, {}, 1, false, {0.0}, FbxTime::eFrames60, -1},
      {"10 frames at 100 fps, frames between 2", 10, at100, 2, false, {0.0, 0.03, 0.06, 0.09}, FbxTime::eFrames100, -1},
      {"frame rate 0 (60 fps)", 3, noRate, 0, false, {0.0, 1.0 / 60, 2.0 / 60, 3.0 / 60}, FbxTime::eFrames60, -1},
      {"4 frames at 25 fps, frames between 1", 4, at25, 1, false, {0.0, 0.08, 0.16}, FbxTime::ePAL, -1},
      {"3 frames at 90 fps, frames between 1", 3, at90, 1, false, {0.0, 2.0 / 90}, FbxTime::eCustom, 90.0},
      {"stream, 12 frames at 100 fps, frames between 4", 12, at100, 4, true, {0.0, 0.05, 0.10}, FbxTime::eFrames100, -1},
      {"stream, 6 frames", 6, {}, 0, true, {0.0, 1.0 / 60, 2.0 / 60, 3.0 / 60, 4.0 / 60, 5.0 / 60}, FbxTime::eFrames60, -1},
      {"stream, frame rate 0 (60 fps), frames between 1", 5, noRate, 1, true, {0.0, 2.0 / 60, 4.0 / 60}, FbxTime::eFrames60, -1},
      {"stream, 5 frames at 25 fps, frames between 1", 5, at25, 1, true, {0.0, 0.08, 0.16}, FbxTime::ePAL, -1},
      {"stream, 5 frames at 90 fps, frames between 1", 5, at90, 1, true, {0.0, 2.0 / 90, 4.0 / 90}, FbxTime::eCustom, 90.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ie = take(rec::Source::BodyHandsFace, c.frames, c.options);
    // A threshold of 2 frames sends every case to the stream writer. The whole-scene limit keeps
    // every case on the whole-scene writer.
    ie->exportFbx().setStreamThreshold(c.stream ? 2 : ExportFbx::kWholeSceneFrameLimit);
    const std::string path = folder.file("times");
    ASSERT_EQ(test::exportFbx(*ie, path, 0, 0, c.framesBetween), TaskStatus::Done);
    EXPECT_EQ(ie->exportFbx().streaming(), c.stream);
    ReadBack file(path + ".fbx");
    ASSERT_TRUE(file.ok);
    // Every curve has the same keys.
    for (int i = 0; i < file.count<fbx::FbxAnimCurve>(); ++i)
      ASSERT_EQ(file.scene->GetSrcObject<fbx::FbxAnimCurve>(i)->KeyGetCount(), static_cast<int>(c.seconds.size()));
    const std::vector<double> seconds = file.keySeconds();
    // Indexing is in range because every curve, the Hips Z curve included, was just checked to
    // hold exactly c.seconds.size() keys.
    for (size_t k = 0; k < c.seconds.size(); ++k) EXPECT_NEAR(seconds[k], c.seconds[k], 1e-9) << "key " << k;
    EXPECT_EQ(file.scene->GetGlobalSettings().GetTimeMode(), c.timeMode);
    // The custom rate is -1 wherever a standard time mode fits. Only 90 fps gets eCustom with 90.
    EXPECT_EQ(file.scene->GetGlobalSettings().GetCustomFrameRate(), c.customRate);
    // The first key is the T-pose: the hips where the T-pose has them, no rotation anywhere.
    const TposeSet tpose = ie->dataImport().currentTpose();
    // The expected hips position is the take's T-pose hips, mapped to the file's axes the way the
    // export writes them.
    const test::Point hips = test::fileAxes(tpose.body[0][0], tpose.body[0][1], tpose.body[0][2]);
    const char* axes[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
      EXPECT_FLOAT_EQ(file.curve("Hips", "Lcl Translation", axes[a])->KeyGetValue(0), static_cast<float>(hips[a]));
      // The sample includes body, spine, left-hand and right-finger nodes, so both hands and the
      // body are checked at the T-pose key.
      for (const char* node : {"Hips", "Spine2", "LeftHand", "RightThumbFinger1"})
        EXPECT_EQ(file.curve(node, "Lcl Rotation", axes[a])->KeyGetValue(0), 0.0f) << node;
    }
  }
}

// Each case stops the worker at one stage of one writer and cancels it there. The result must be
// Failed with progress 0, the user's file unchanged and no leftover file beside it.
TEST_F(FbxExportTask, ACancelAtAnyStageLeavesNoFileAndAnExistingFileUntouched) {
  auto ie = take(rec::Source::BodyHandsFace, 12);
  const struct {
    const char* what;
    bool stream;
    FbxWriteStage stage;
    size_t index;
  } cases[] = {
      {"before the writer runs", false, FbxWriteStage::Starting, 0},
      {"while converting", false, FbxWriteStage::Converting, 5},
      {"while keying", false, FbxWriteStage::Keying, 3},
      {"before saving", false, FbxWriteStage::Saving, 0},
      {"saved, not yet renamed", false, FbxWriteStage::Saved, 0},
      {"stream: before the writer runs", true, FbxWriteStage::Starting, 0},
      {"stream: after a key set", true, FbxWriteStage::KeySet, 4},
      {"stream: before saving", true, FbxWriteStage::Saving, 0},
      {"stream: saved, not yet renamed", true, FbxWriteStage::Saved, 0},
  };
  const std::string path = folder.file("kept");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Rewritten before every case, so each cancel is checked against the same content.
      std::ofstream old(path + ".fbx", std::ios::binary | std::ios::trunc);
      old << "a file the user had";
    }
    ExportFbx& e = ie->exportFbx();
    e.setStreamThreshold(c.stream ? 2 : ExportFbx::kWholeSceneFrameLimit);
    StageGate gate(c.stage, c.index);
    e.setStageObserver(gate.observer());
    ASSERT_TRUE(e.start(path.c_str(), 0, 0));
    ASSERT_TRUE(gate.waitReached());
    e.cancel();  // returns after its wait: the worker is held
    gate.release();
    EXPECT_EQ(test::waitForFbxExport(e), TaskStatus::Failed);
    EXPECT_EQ(e.progress().progress, 0.0f);
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(test::readFile(path + ".fbx"), "a file the user had");
    EXPECT_EQ(strayFiles(folderPath(), {"kept.fbx"}), std::vector<std::string>{});
    // Cleared so the next case, and the final export, run without a stale gate.
    e.setStageObserver({});
  }
  // Without a cancel the same export replaces the file.
  ASSERT_EQ(test::exportFbx(*ie, path, 0, 0), TaskStatus::Done);
  EXPECT_TRUE(ReadBack(path + ".fbx").ok);
}

// Both paths must fail. The directory standing at the target name must remain a directory, and
// progress must stay at 0.
TEST_F(FbxExportTask, AFileThatCannotBeWrittenFailsTheExport) {
  auto ie = take(rec::Source::Body, 5);
  // A folder that does not exist, and a folder where the file would go.
  EXPECT_EQ(test::exportFbx(*ie, folder.file("missing/take"), 0, 0), TaskStatus::Failed);
  EXPECT_TRUE(console.contains("FBX文件无法写入"));
  std::filesystem::create_directory(folder.file("taken.fbx"));
  EXPECT_EQ(test::exportFbx(*ie, folder.file("taken"), 0, 0), TaskStatus::Failed);
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("taken.fbx")));
  EXPECT_EQ(ie->exportFbx().progress().progress, 0.0f);
}

// ".fbx" is appended even to a path that already ends in it, and path() reports the name actually
// written. Only format 0 gives the binary header; every other index, negative or large, gives
// ASCII that the kit still reads.
TEST_F(FbxExportTask, FbxIsAlwaysAppendedAndAnyOtherFormatIndexIsAscii) {
  auto ie = take(rec::Source::Body, 5);
  ASSERT_EQ(test::exportFbx(*ie, folder.file("named.fbx"), 0, 0), TaskStatus::Done);
  EXPECT_TRUE(exists(folder.file("named.fbx.fbx")));
  EXPECT_EQ(ie->exportFbx().path(), folder.file("named.fbx.fbx"));
  const struct {
    int format;
    bool binary;
  } formats[] = {{0, true}, {1, false}, {2, false}, {-1, false}, {1000, false}};
  for (const auto& f : formats) {
    const std::string path = folder.file("format" + std::to_string(f.format));
    ASSERT_EQ(test::exportFbx(*ie, path, f.format, 0), TaskStatus::Done);
    const std::string head = test::readFile(path + ".fbx").substr(0, 20);
    EXPECT_EQ(head == "Kaydara FBX Binary  ", f.binary) << f.format;
    EXPECT_TRUE(ReadBack(path + ".fbx").ok) << f.format;
  }
}

// Stream case: 30 frames with 1 frame between keys is a step of 2, so there are 15 key sets. Key
// set i reports min(0.99, (2i + 2) / 30); for example, i = 14 would reach 1.0 but is capped at
// 0.99 until the save ends.
TEST_F(FbxExportTask, ProgressOfBothWriters) {
  auto ie = take(rec::Source::BodyHandsFace, 30);
  ExportFbx& e = ie->exportFbx();
  // Stream path: 1 after initialisation, 2 after each key set with (c + step) / n, never above
  // 0.99 before the file is saved.
  e.setStreamThreshold(2);
  std::vector<TaskProgress> seen;
  e.setStageObserver([&](FbxWriteStage stage, size_t) {
    if (stage == FbxWriteStage::KeySet || stage == FbxWriteStage::Saved) seen.push_back(e.progress());
  });
  ASSERT_EQ(test::exportFbx(*ie, folder.file("stream"), 0, 0, 1), TaskStatus::Done);
  ASSERT_EQ(seen.size(), 16u);  // 15 key sets, then the save
  for (size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(seen[i].status, TaskStatus::Running);
    EXPECT_FLOAT_EQ(seen[i].progress, std::min(0.99f, static_cast<float>(2 * i + 2) / 30.0f)) << i;
  }
  EXPECT_EQ(seen[15].status, TaskStatus::Running);
  EXPECT_LE(seen[15].progress, 0.99f);
  EXPECT_EQ(e.progress().progress, 1.0f);

  // Whole-scene path: 1 with progress 0 while converting, then 2 with an estimate of at most 0.9.
  e.setStreamThreshold(ExportFbx::kWholeSceneFrameLimit);
  seen.clear();
  // Index 10 of converting catches the whole-scene writer before any key is made. That is the only
  // point where status Started with progress 0 is expected.
  e.setStageObserver([&](FbxWriteStage stage, size_t index) {
    if ((stage == FbxWriteStage::Converting && index == 10) || stage == FbxWriteStage::Keying || stage == FbxWriteStage::Saved)
      seen.push_back(e.progress());
  });
  ASSERT_EQ(test::exportFbx(*ie, folder.file("scene"), 0, 0), TaskStatus::Done);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].status, TaskStatus::Started);
  EXPECT_EQ(seen[0].progress, 0.0f);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].status, TaskStatus::Running);
    EXPECT_LE(seen[i].progress, 0.9f);
  }
  e.setStageObserver({});
}

// While the worker is held, the take is leased once and a new import into it is refused. The lease
// is released only when the export's status is final.
TEST_F(FbxExportTask, TheTakeStaysAsItIsWhileAnExportReadsIt) {
  auto ie = take(rec::Source::BodyHandsFace, 10);
  StageGate gate(FbxWriteStage::Keying, 1);
  ie->exportFbx().setStageObserver(gate.observer());
  ASSERT_TRUE(ie->exportFbx().start(folder.file("leased").c_str(), 0, 0));
  ASSERT_TRUE(gate.waitReached());
  EXPECT_EQ(ie->dataImport().takeLeases(), 1);
  const std::string other = folder.file("other.qdat");
  EXPECT_TRUE(rec::saveBytes(other, rec::buildRecording(rec::Source::Body, rec::takeTpose(test::performerTpose()),
                                                        test::walkFrames(3))));
  EXPECT_FALSE(ie->dataImport().startImport(other.c_str(), 0));
  gate.release();
  EXPECT_EQ(test::waitForFbxExport(ie->exportFbx()), TaskStatus::Done);
  EXPECT_EQ(ie->dataImport().takeLeases(), 0);
  // Once the status is final the take is free again.
  EXPECT_TRUE(ie->dataImport().startImport(other.c_str(), 0));
  EXPECT_EQ(test::waitForImport(ie->dataImport()), TaskStatus::Done);
}

// The instance is destroyed on another thread while its worker is held. The destructor has to end
// and join the worker, which needs the gate released. The sleep gives it time to begin first, then
// the join proves it returned. No output file or temporary file may remain.
TEST_F(FbxExportTask, RemovingTheInstanceDuringAnExportEndsAndJoinsItsWorker) {
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "whole scene");
    auto ie = take(rec::Source::BodyHandsFace, 12);
    ie->exportFbx().setStreamThreshold(stream ? 2 : ExportFbx::kWholeSceneFrameLimit);
    StageGate gate(stream ? FbxWriteStage::KeySet : FbxWriteStage::Keying, stream ? 3 : 2);
    ie->exportFbx().setStageObserver(gate.observer());
    const std::string path = folder.file(stream ? "removed-stream" : "removed");
    ASSERT_TRUE(ie->exportFbx().start(path.c_str(), 0, 0));
    ASSERT_TRUE(gate.waitReached());
    std::thread remover([&] { ie.reset(); });
    std::this_thread::sleep_for(50ms);
    gate.release();
    remover.join();
    EXPECT_FALSE(exists(path + ".fbx"));
    EXPECT_EQ(strayFiles(folderPath(), {}), std::vector<std::string>{});
  }
}

// Each refusal lacks a T-pose array its mode needs, or uses mode 0 or 6. It must fail with status
// Failed and no file. The same writer is then reused, to show a second scene carries nothing of
// the first.
TEST_F(FbxExportTask, TheSceneWriterRefusesMissingTposesAndKeepsNoNodesOfAnEarlierScene) {
  auto body = take(rec::Source::Body, 4);
  auto full = take(rec::Source::BodyHandsFace, 4);
  // The leases keep both takes' T-poses and frames in place while the writer reads them directly.
  TakeLease bodyTake = body->dataImport().leaseTake();
  TakeLease fullTake = full->dataImport().leaseTake();
  FbxSceneWriter writer;
  const TposeSet& t = fullTake.tpose();
  const struct {
    int mode;
    const double (*body)[3];
    const double (*right)[3];
    const double (*left)[3];
  } refused[] = {{FbxExportMode::RightHand, t.body, nullptr, t.left},
                 {FbxExportMode::LeftHand, t.body, t.right, nullptr},
                 {FbxExportMode::Body, nullptr, t.right, t.left},
                 {FbxExportMode::BodyHands, t.body, nullptr, t.left},
                 {FbxExportMode::Body, nullptr, nullptr, nullptr},
                 {0, t.body, t.right, t.left},
                 {6, t.body, t.right, t.left}};
  for (const auto& r : refused) {
    const std::string path = folder.file("refused" + std::to_string(r.mode));
    // The frames passed are always the full take's, so only the T-pose arrays and the mode decide
    // each refusal.
    EXPECT_FALSE(writer.write(path, 0, r.mode, r.body, r.right, r.left, fullTake.frames())) << r.mode;
    EXPECT_EQ(writer.status(), TaskStatus::Failed);
    EXPECT_FALSE(exists(path + ".fbx"));
  }
  // Body only, then body and hands with the same writer: the second scene has only its own nodes.
  const TposeSet& b = bodyTake.tpose();
  ASSERT_TRUE(writer.write(folder.file("first"), 0, FbxExportMode::Body, b.body, b.right, b.left, bodyTake.frames()));
  ASSERT_TRUE(writer.write(folder.file("second"), 0, FbxExportMode::BodyHands, t.body, t.right, t.left, fullTake.frames()));
  ReadBack second(folder.file("second.fbx"));
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.node("RightHandEnd"), nullptr);
  EXPECT_EQ(second.node("LeftHandEnd"), nullptr);
  // In the body-and-hands scene the finger chains hang from the hand. The body-only scene instead
  // ends each hand with an end node.
  EXPECT_EQ(second.node("RightIndexFinger")->GetParent(), second.node("RightHand"));
  ASSERT_EQ(second.count<fbx::FbxPose>(), 1);
  EXPECT_EQ(second.scene->GetPose(0)->GetCount(), 74);
  ReadBack first(folder.file("first.fbx"));
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.node("RightHandEnd")->GetParent(), first.node("RightHand"));
  EXPECT_EQ(first.scene->GetPose(0)->GetCount(), 28);
}


// A take long enough for several parts of the shared angle work and two key blocks, turning
// steadily: every joint of the body and the hands turns 7 degrees a frame about the internal y
// axis (the file's Z axis, the first of the Z, Y, X angles), but the right index finger's first
// joint, which turns -4 degrees a frame. Unwrapped in frame order, the hips' Z angle of frame i
// is 7 i and the finger's, relative to the wrist, -11 i, over dozens of turns; an angle
// unwrapped against anything but the frame before it would be a whole turn off somewhere.
TEST_F(FbxExportTask, AnglesOfALongTakeStayContinuousInBothWriters) {
  // One full key block plus 1000 frames, so keys cross a block boundary.
  constexpr int kFrames = static_cast<int>(FbxKeySets::kBlockKeySets) + 1000;
  constexpr double kHipsPerFrame = 7.0, kFingerPerFrame = -4.0;
  constexpr int kIndexRoot = 4;
  // A rotation about y scaled by 10000 into int16, with cos of the half angle in element 0 and sin
  // in element 2. For 7 degrees the half angle is 3.5 degrees, giving {9981, 0, 610, 0}.
  auto turn = [](double degrees, int16_t q[4]) {
    const double half = degrees * std::acos(-1.0) / 360.0;
    q[0] = static_cast<int16_t>(std::lround(std::cos(half) * 10000.0));
    q[1] = 0;
    q[2] = static_cast<int16_t>(std::lround(std::sin(half) * 10000.0));
    q[3] = 0;
  };
  FrameList frames;
  for (int i = 0; i < kFrames; ++i) {
    ImportedFrame f{};
    f.frameRate = 60;
    for (auto& q : f.bodyRotation) turn(kHipsPerFrame * i, q);
    for (auto& q : f.rightRotation) turn(kHipsPerFrame * i, q);
    for (auto& q : f.leftRotation) turn(kHipsPerFrame * i, q);
    // Overrides one right-hand joint after the loop, so only it turns at -4 degrees a frame.
    turn(kFingerPerFrame * i, f.rightRotation[kIndexRoot]);
    frames.push_back(f);
  }
  const performer::Tpose& t = test::performerTpose();
  // `firstFrame` is the first frame keyed after the T-pose key: 0 for the scene writer, which keys
  // every frame, and 1 for the stream writer, whose frame 0 is replaced by the T-pose. The finger
  // is expected at (-4 - 7) i, because its angle is relative to the wrist.
  auto expectContinuous = [&](const ReadBack& file, int firstFrame) {
    fbx::FbxAnimCurve* hips = file.curve("Hips", "Lcl Rotation", "Z");
    fbx::FbxAnimCurve* finger = file.curve("RightIndexFinger", "Lcl Rotation", "Z");
    ASSERT_NE(hips, nullptr);
    ASSERT_NE(finger, nullptr);
    ASSERT_EQ(hips->KeyGetCount(), kFrames + 1 - firstFrame);
    // Key k + 1 - firstFrame is frame k (key 0 the T-pose).
    for (int i = firstFrame; i < kFrames; ++i) {
      const int key = i + 1 - firstFrame;
      // The 0.05 degree tolerance covers the int16 rounding of the quaternions. A wrap error would
      // be 360 degrees off.
      ASSERT_NEAR(hips->KeyGetValue(key), kHipsPerFrame * i, 0.05) << "frame " << i;
      ASSERT_NEAR(finger->KeyGetValue(key), (kFingerPerFrame - kHipsPerFrame) * i, 0.05) << "frame " << i;
    }
  };
  {
    SCOPED_TRACE("whole-scene writer");
    FbxSceneWriter writer;
    ASSERT_TRUE(writer.write(folder.file("turning"), 0, FbxExportMode::BodyHands, t.body, t.right, t.left, frames));
    ReadBack file(folder.file("turning.fbx"));
    ASSERT_TRUE(file.ok);
    expectContinuous(file, 0);
  }
  {
    SCOPED_TRACE("stream writer");
    FbxStreamWriter writer;
    // Drives the stream writer by hand: offsets from the T-pose, then prepare at 60 fps, init,
    // ready, the T-pose frame, frames 1 onward, the key flush, the save and the scene's
    // destruction.
    FbxSkeletonOffsets offsets{};
    computeFbxOffsets(FbxExportMode::BodyHands, t.body, t.right, t.left, offsets);
    writer.prepare(folder.file("turning-stream.fbx"), 0, offsets, 60.0);
    ASSERT_TRUE(writer.init());
    writer.setReady(true);
    // Quaternions with element 0 set to 1 and the rest 0 are identity, so the T-pose key has no
    // rotation.
    double identityBody[kBodyJointCount][4] = {}, identityHand[kHandJointCount][4] = {};
    for (auto& q : identityBody) q[0] = 1.0;
    for (auto& q : identityHand) q[0] = 1.0;
    ASSERT_TRUE(writer.writeTposeFrame(60.0, t.body, identityBody, identityHand, identityHand));
    for (int c = 1; c < kFrames; ++c) {
      const ImportedFrame& f = frames[c];
      ASSERT_TRUE(writer.writeFrame(60.0, f.bodyPosition, f.bodyRotation, f.rightRotation, f.leftRotation));
    }
    writer.flushKeys();
    // The callback passed to the save returns true whatever it is given.
    ASSERT_TRUE(saveFbxSceneReplacing(writer.manager(), writer.scene(), writer.path(), 0, [](bool) { return true; }));
    // The scene is destroyed before the file is read back through a separate manager.
    writer.destroyScene();
    ReadBack file(folder.file("turning-stream.fbx"));
    ASSERT_TRUE(file.ok);
    expectContinuous(file, 1);
  }
}

}  // namespace
}  // namespace kinolyt

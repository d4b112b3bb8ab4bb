// Text motion files whose frame rate is not a whole number (and one whose rate is, as a control),
// imported and exported as BVH and as FBX, read back by Assimp, a reader no one here wrote. The
// FBX files of both writers, binary and ASCII, with every frame keyed or every other one, keep the
// file's rate: every key lies where the BVH's own frame time puts its frame, so the FBX lasts what
// the BVH lasts, and the time mode names the rate (the NTSC modes for 29.97 and 59.94 and the NTSC
// film mode for 23.976, a custom rate where no standard mode fits). Assimp 5.2 reads every mode but
// 59.94 (it predates that one, counts the keys of such a file in seconds and names no mode): the
// file's mode is read with the FBX kit's reader as well. Motion written onto a character is keyed
// at the file's rate too (the character keeps its own time mode).
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "platform/fbx/fbx_kit.h"
#include "tests/fbx/fbx_export_test_support.h"
#include "tests/fbx/write_motion_test_support.h"
#include "tests/support/console_capture.h"
#include "tools/recording_writer/mt_writer.h"

// Assimp 5.2 leaks a few objects of its own when it converts FBX meshes with skins or blend
// shapes (the character written onto); the leak checker of the sanitizer builds leaves those to it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\n";
}

namespace kinolyt {
namespace {

using test::TempFolder;
namespace rec = kinolyt::recording;

constexpr int kFrames = 40;  // even: with every other frame keyed the whole-scene writer keys the last frame

// Time modes as FBX files number them (GlobalSettings TimeMode).
constexpr int kModeFrames60 = 3;
constexpr int kModeNtscFullFrame = 9;
constexpr int kModeFilmFullFrame = 13;
constexpr int kModeCustom = 14;
constexpr int kModeFrames59dot94 = 17;

struct RateCase {
  double fileRate;  // as line 4 of the file writes it
  double rate;      // the rate the take runs at
  int timeMode;
  bool assimpKnowsMode = true;
};

const RateCase kRates[] = {
    {29.97, 30000.0 / 1001.0, kModeNtscFullFrame},
    {59.94, 60000.0 / 1001.0, kModeFrames59dot94, false},
    {23.976, 24000.0 / 1001.0, kModeFilmFullFrame},
    {1.4, 1.4, kModeCustom},
    {0.5, 0.5, kModeCustom},
    {25.5, 25.5, kModeCustom},
    {60.0, 60.0, kModeFrames60},
};

// GlobalSettings TimeMode and CustomFrameRate of a file, read with the FBX kit.
struct TimeSettings {
  int timeMode = -1;
  double customRate = 0.0;
};

TimeSettings kitTimeSettings(const std::string& path) {
  fbx::FbxManager* manager = fbx::FbxManager::Create();
  fbx::FbxScene* scene = fbx::FbxScene::Create(manager, "My Scene");
  fbx::FbxImporter* importer = fbx::FbxImporter::Create(manager, "");
  TimeSettings out;
  if (importer->Initialize(path.c_str()) && importer->Import(scene)) {
    out.timeMode = scene->GetGlobalSettings().GetTimeMode();
    out.customRate = scene->GetGlobalSettings().GetCustomFrameRate();
  }
  manager->Destroy();
  return out;
}

struct FbxCase {
  bool stream;
  int writerFormat;  // 0 binary, 1 ASCII
  int framesBetween;
};

const FbxCase kFbxCases[] = {
    {false, 0, 0}, {false, 1, 0}, {false, 0, 1}, {false, 1, 1},
    {true, 0, 0},  {true, 1, 0},  {true, 0, 1},  {true, 1, 1},
};

// The walk as a text motion file carries it: motion mode 0, joint states 0.
std::string writeMtFile(const TempFolder& folder, double rate) {
  rec::FrameOptions options;
  options.motionMode = 0;
  options.jointState = 0;
  const std::string path = folder.file("rate" + std::to_string(rate) + ".mt");
  std::ofstream(path, std::ios::binary) << rec::buildMtText(rec::takeTpose(test::performerTpose()), rate,
                                                           test::walkFrames(kFrames, options));
  return path;
}

const aiScene* readFile(Assimp::Importer& importer, const std::string& path) {
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  return importer.ReadFile(path, 0);
}

// The BVH's frame time and its duration (from its first row to its last) as Assimp reads them.
struct BvhTiming {
  double frameTime = 0.0;
  double duration = 0.0;
};

BvhTiming bvhTiming(const std::string& path) {
  Assimp::Importer importer;
  const aiScene* scene = readFile(importer, path);
  EXPECT_NE(scene, nullptr) << importer.GetErrorString();
  if (scene == nullptr || scene->mNumAnimations != 1) return {};
  const aiAnimation& a = *scene->mAnimations[0];
  return {1.0 / a.mTicksPerSecond, a.mDuration / a.mTicksPerSecond};
}

class MtRateAssimp : public ::testing::Test {
 protected:
  TempFolder folder;
  test::ConsoleCapture console;
};

TEST_F(MtRateAssimp, FbxFilesLastWhatTheBvhLastsAndNameTheFilesRate) {
  for (const RateCase& r : kRates) {
    SCOPED_TRACE("file rate " + std::to_string(r.fileRate));
    ImportExport ie;
    ASSERT_TRUE(ie.importMt(writeMtFile(folder, r.fileRate).c_str(), 0));

    // The BVH: one row for the T-pose and one per frame, at the take's frame time (6 decimals).
    const std::string bvh = folder.file("take");
    ASSERT_EQ(test::exportTake(ie, bvh, 0, 0, 0), TaskStatus::Done);
    const BvhTiming b = bvhTiming(bvh + ".bvh");
    // A frame time written with 6 decimals is within 5e-7 s of the exact one.
    const double frameTimeError = 5e-7 + 1e-12;
    EXPECT_NEAR(b.frameTime, 1.0 / r.rate, frameTimeError);
    EXPECT_NEAR(b.duration, kFrames * b.frameTime, 1e-9);

    for (const FbxCase& c : kFbxCases) {
      SCOPED_TRACE(std::string(c.stream ? "stream writer" : "whole-scene writer") +
                   (c.writerFormat == 0 ? ", binary" : ", ASCII") + ", frames between " +
                   std::to_string(c.framesBetween));
      ie.exportFbx().setStreamThreshold(c.stream ? 10 : ExportFbx::kWholeSceneFrameLimit);
      const std::string fbx = folder.file("take-" + std::to_string(c.stream) + std::to_string(c.writerFormat) +
                                          std::to_string(c.framesBetween));
      ASSERT_EQ(test::exportFbx(ie, fbx, c.writerFormat, 0, c.framesBetween), TaskStatus::Done);
      ASSERT_EQ(ie.exportFbx().streaming(), c.stream);

      Assimp::Importer importer;
      const aiScene* scene = readFile(importer, fbx + ".fbx");
      ASSERT_NE(scene, nullptr) << importer.GetErrorString();

      // The time mode: GlobalSettings TimeMode, and CustomFrameRate for a custom rate.
      const TimeSettings written = kitTimeSettings(fbx + ".fbx");
      EXPECT_EQ(written.timeMode, r.timeMode);
      if (r.timeMode == kModeCustom) {
        EXPECT_EQ(written.customRate, r.rate);
      }
      ASSERT_EQ(scene->mNumAnimations, 1u);
      const aiAnimation& animation = *scene->mAnimations[0];
      if (r.assimpKnowsMode) {
        int32_t timeMode = -1;
        ASSERT_NE(scene->mMetaData, nullptr);
        EXPECT_TRUE(scene->mMetaData->Get("FrameRate", timeMode));
        EXPECT_EQ(timeMode, r.timeMode);
        if (r.timeMode == kModeCustom) {
          float custom = 0.0f;
          EXPECT_TRUE(scene->mMetaData->Get("CustomFrameRate", custom));
          EXPECT_FLOAT_EQ(custom, static_cast<float>(r.rate));
        }
        // Assimp counts key times in frames of the time mode (its NTSC rates have a few decimals:
        // 29.9700262, 23.976).
        EXPECT_NEAR(animation.mTicksPerSecond, r.rate, r.rate * 1e-5);
      }

      // Whole-scene writer: key k is record k x step (record 0 the T-pose, record e frame e - 1,
      // the BVH's row e). Stream writer: key k is frame k x step (key 0 the T-pose), at the
      // frame's own time: one frame earlier than the BVH's row of that frame.
      const unsigned step = static_cast<unsigned>(c.framesBetween) + 1;
      const unsigned records = c.stream ? kFrames : kFrames + 1;
      const unsigned keys = (records + step - 1) / step;
      const aiNodeAnim* hips = nullptr;
      for (unsigned ch = 0; ch < animation.mNumChannels; ++ch)
        if (std::string(animation.mChannels[ch]->mNodeName.C_Str()) == "Hips") hips = animation.mChannels[ch];
      ASSERT_NE(hips, nullptr);
      ASSERT_EQ(hips->mNumPositionKeys, keys);
      ASSERT_EQ(hips->mNumRotationKeys, keys);
      for (unsigned k = 0; k < keys; ++k) {
        const double frames = static_cast<double>(k * step);
        const double seconds = hips->mPositionKeys[k].mTime / animation.mTicksPerSecond;
        if (std::fabs(seconds - frames * b.frameTime) > frames * frameTimeError + 1e-9) {
          ADD_FAILURE() << "key " << k << " lies at " << seconds << " s instead of " << frames * b.frameTime << " s";
          break;
        }
      }
      const double last = static_cast<double>((keys - 1) * step);
      EXPECT_NEAR(animation.mDuration / animation.mTicksPerSecond, last * b.frameTime, last * frameTimeError + 1e-9);
      // The whole-scene writer keys the last frame: its file lasts exactly what the BVH lasts.
      if (!c.stream) {
        EXPECT_NEAR(animation.mDuration / animation.mTicksPerSecond, b.duration, kFrames * frameTimeError);
      }
    }
  }
}


TEST_F(MtRateAssimp, MotionWrittenOntoACharacterIsKeyedAtTheFilesRate) {
  test::WriteMotionFolder scratch;
  test::writeTextFile(scratch.file("settings.json"), test::settingsJson(1, 0));
  for (const RateCase& r : kRates) {
    SCOPED_TRACE("file rate " + std::to_string(r.fileRate));
    ImportExport ie;
    ie.writeMotion().setSavePause(std::chrono::milliseconds(0));
    ASSERT_TRUE(ie.importMt(writeMtFile(folder, r.fileRate).c_str(), 0));
    const std::string bvh = folder.file("take");
    ASSERT_EQ(test::exportTake(ie, bvh, 0, 0, 0), TaskStatus::Done);
    const BvhTiming b = bvhTiming(bvh + ".bvh");

    ASSERT_TRUE(ie.writeMotion().loadSettingsJson(scratch.file("settings.json").c_str()));
    ASSERT_TRUE(ie.writeMotion().start(test::blenderCharacterPath().c_str(), folder.file("character").c_str()));
    ASSERT_EQ(test::waitForWrite(ie.writeMotion()), TaskStatus::Done);
    Assimp::Importer importer;
    const aiScene* scene = readFile(importer, folder.file("character.fbx"));
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    const aiAnimation* animation = nullptr;
    for (unsigned i = 0; i < scene->mNumAnimations; ++i)
      if (std::string(scene->mAnimations[i]->mName.C_Str()) == "KYAnimStack") animation = scene->mAnimations[i];
    ASSERT_NE(animation, nullptr);
    ASSERT_GT(animation->mNumChannels, 0u);
    // Key 0 the T-pose, key k frame k - 1: the BVH's row k.
    const aiNodeAnim& channel = *animation->mChannels[0];
    ASSERT_EQ(channel.mNumRotationKeys, static_cast<unsigned>(kFrames + 1));
    const double frameTimeError = 5e-7 + 1e-12;
    for (unsigned k = 0; k <= kFrames; ++k) {
      const double seconds = channel.mRotationKeys[k].mTime / animation->mTicksPerSecond;
      if (std::fabs(seconds - k * b.frameTime) > k * frameTimeError + 1e-9) {
        ADD_FAILURE() << "key " << k << " lies at " << seconds << " s instead of " << k * b.frameTime << " s";
        break;
      }
    }
    EXPECT_NEAR(animation->mDuration / animation->mTicksPerSecond, b.duration, kFrames * frameTimeError);
  }
}

}  // namespace
}  // namespace kinolyt

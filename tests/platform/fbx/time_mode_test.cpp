// The time settings a scene built through the kit is written with when its builder leaves them to
// the kit: the time mode of the keys' rate (a custom rate when no standard mode fits), the stack's
// and the timeline's span over the keys; a time mode the builder chose is kept.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fbx/fbx_kit.h"

namespace kinolyt::fbx {
namespace {

struct Written {
  FbxTime::EMode mode;
  double customRate;
  int64_t timelineStop;
  int64_t stackStop;
};

// A one-node scene whose translation X is keyed `keys` times, `step` seconds apart, written to a
// document and read back; `chosen` (when not eDefaultMode) is set as the time mode first.
Written writeKeys(int keys, double step, FbxTime::EMode chosen = FbxTime::eDefaultMode) {
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  FbxNode* node = FbxNode::Create(scene, "Hips");
  scene->GetRootNode()->AddChild(node);
  FbxAnimStack* stack = FbxAnimStack::Create(scene, "Animation Stack");
  FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Animation Layer");
  stack->AddMember(layer);
  FbxAnimCurve* curve = node->LclTranslation.GetCurve(layer, "X", true);
  curve->KeyModifyBegin();
  double seconds = 0.0;
  for (int k = 0; k < keys; ++k) {
    FbxTime t;
    t.SetSecondDouble(seconds);
    curve->KeySetValue(curve->KeyAdd(t), static_cast<float>(k));
    seconds += step;  // accumulated as the exporters do
  }
  curve->KeyModifyEnd();
  if (chosen != FbxTime::eDefaultMode) scene->GetGlobalSettings().SetTimeMode(chosen);
  const Document doc = writeScene(*scene);
  manager->Destroy();

  FbxManager* reader = FbxManager::Create();
  FbxScene* read = FbxScene::Create(reader, "My Scene");
  EXPECT_TRUE(readScene(doc, *read).ok);
  const FbxGlobalSettings& gs = read->GetGlobalSettings();
  FbxTimeSpan timeline;
  gs.GetTimelineDefaultTimeSpan(timeline);
  FbxAnimStack* readStack = read->GetSrcObject<FbxAnimStack>(0);
  Written w{gs.GetTimeMode(), gs.GetCustomFrameRate(), timeline.GetStop().Get(),
            readStack ? readStack->GetLocalTimeSpan().GetStop().Get() : -1};
  reader->Destroy();
  return w;
}

TEST(FbxTimeMode, TheKeysRateChoosesTheTimeMode) {
  struct Case {
    double fps;
    FbxTime::EMode mode;
  };
  const Case cases[] = {
      {120, FbxTime::eFrames120}, {100, FbxTime::eFrames100}, {60, FbxTime::eFrames60}, {50, FbxTime::eFrames50},
      {30, FbxTime::eFrames30},   {25, FbxTime::ePAL},        {24, FbxTime::eFrames24}, {96, FbxTime::eFrames96},
      {30000.0 / 1001.0, FbxTime::eNTSCFullFrame},            {60000.0 / 1001.0, FbxTime::eFrames59dot94},
      {24000.0 / 1001.0, FbxTime::eFilmFullFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    // Key times are accumulated in seconds and rounded to ticks, as the exporters key them.
    const Written w = writeKeys(3, 1.0 / c.fps);
    EXPECT_EQ(w.mode, c.mode);
  }
}

TEST(FbxTimeMode, ARateWithoutStandardModeIsWrittenAsACustomRate) {
  // 100 frames per second keyed every third frame: 33.33 keys per second.
  const Written w = writeKeys(5, 0.03);
  EXPECT_EQ(w.mode, FbxTime::eCustom);
  EXPECT_NEAR(w.customRate, 100.0 / 3.0, 1e-6);
  const Written twenty = writeKeys(5, 0.05);
  EXPECT_EQ(twenty.mode, FbxTime::eCustom);
  EXPECT_NEAR(twenty.customRate, 20.0, 1e-6);
}

TEST(FbxTimeMode, SpansCoverTheKeysAndAChosenModeIsKept) {
  const Written w = writeKeys(61, 1.0 / 60.0);
  FbxTime one;
  one.SetSecondDouble(1.0);
  EXPECT_NEAR(static_cast<double>(w.timelineStop), static_cast<double>(one.Get()), 100.0);
  EXPECT_EQ(w.stackStop, w.timelineStop);
  EXPECT_EQ(writeKeys(61, 1.0 / 60.0, FbxTime::eFrames24).mode, FbxTime::eFrames24);
  // Without two keys there is no rate: the kit's default mode stays.
  EXPECT_EQ(writeKeys(0, 1.0 / 60.0).mode, FbxTime::eFrames30);
}

}  // namespace
}  // namespace kinolyt::fbx

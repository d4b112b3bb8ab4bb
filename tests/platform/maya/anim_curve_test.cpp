// Animation curves, their keys, and time.
#include <random>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MTime.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/anim_curves.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using AnimCurves = HostTest;

TEST_F(AnimCurves, KeysStayInTimeOrderAndATakenTimeIsReplaced) {
  MFnAnimCurve curve;
  MStatus status;
  curve.create(MFnAnimCurve::kAnimCurveTU, nullptr, &status);
  ASSERT_TRUE(status);
  // Frames in shuffled order, then a second value at some of them.
  std::vector<int> frames(200);
  for (int i = 0; i < 200; ++i) frames[i] = i * 3 - 100;
  std::shuffle(frames.begin(), frames.end(), std::mt19937(7));
  for (int frame : frames) ASSERT_TRUE(curve.addKeyframe(MTime(frame, MTime::kFilm), frame * 0.5));
  for (int frame : {-100, 2, 497}) ASSERT_TRUE(curve.addKeyframe(MTime(frame, MTime::kFilm), -1.0));

  ASSERT_EQ(curve.numKeys(), 200u);
  for (unsigned int i = 0; i < 200; ++i) {
    const double frame = static_cast<double>(i) * 3 - 100;
    ASSERT_DOUBLE_EQ(curve.time(i).as(MTime::kFilm), frame) << i;
    const bool replaced = frame == -100 || frame == 2 || frame == 497;
    ASSERT_DOUBLE_EQ(curve.value(i), replaced ? -1.0 : frame * 0.5) << i;
  }
  unsigned int index = 0;
  EXPECT_TRUE(curve.find(MTime(2.0, MTime::kFilm), index));
  EXPECT_EQ(index, 34u);
  EXPECT_FALSE(curve.find(MTime(3.0, MTime::kFilm), index));
  // The same instant in another unit is the same key: frame 2 at 24 fps is 1/12 s.
  ASSERT_TRUE(curve.addKeyframe(MTime(1.0 / 12.0 * 1000.0, MTime::kMilliseconds), 9.0));
  EXPECT_EQ(curve.numKeys(), 200u);
  EXPECT_DOUBLE_EQ(curve.value(34), 9.0);

  EXPECT_TRUE(curve.remove(0));
  EXPECT_EQ(curve.numKeys(), 199u);
  EXPECT_FALSE(curve.remove(500));
  curve.value(500, &status);
  EXPECT_FALSE(status);
  EXPECT_FALSE(curve.addKeyframe(MTime(1.0, MTime::kInvalid), 0.0));
}

TEST_F(AnimCurves, EvaluationIsLinearBetweenKeysAndHeldOutside) {
  MFnAnimCurve curve;
  curve.create(MFnAnimCurve::kAnimCurveTL);
  EXPECT_DOUBLE_EQ(curve.evaluate(MTime(1.0, MTime::kFilm)), 0.0);
  curve.addKeyframe(MTime(10.0, MTime::kFilm), 2.0);
  curve.addKeyframe(MTime(20.0, MTime::kFilm), 4.0);
  struct Case {
    double frame;
    double value;
  };
  for (const Case c : {Case{0, 2}, Case{10, 2}, Case{15, 3}, Case{17.5, 3.5}, Case{20, 4}, Case{99, 4}}) {
    EXPECT_DOUBLE_EQ(curve.evaluate(MTime(c.frame, MTime::kFilm)), c.value) << c.frame;
  }
}

TEST_F(AnimCurves, CreateConnectsANamedCurveToTheAttribute) {
  Scene& scene = Scene::current();
  MObject hips = scene.createNode("joint", "ZORVEX_Hips");
  MFnDependencyNode node(hips);
  MFnAnimCurve curve;
  MStatus status;
  MObject created = curve.create(hips, node.attribute("rotateX"), MFnAnimCurve::kAnimCurveTA, nullptr, &status);
  ASSERT_TRUE(status);
  EXPECT_EQ(MFnDependencyNode(created).name().str(), "ZORVEX_Hips_rotateX");
  EXPECT_EQ(created.apiType(), MFn::kAnimCurveTimeToAngular);
  EXPECT_EQ(curve.animCurveType(), MFnAnimCurve::kAnimCurveTA);
  EXPECT_EQ(node.findPlug("rotateX", true).source().node(), created);

  struct Case {
    const char* attribute;
    MFnAnimCurve::AnimCurveType type;
    MFn::Type apiType;
  };
  const Case cases[] = {
      {"translateY", MFnAnimCurve::kAnimCurveTL, MFn::kAnimCurveTimeToDistance},
      {"rotateY", MFnAnimCurve::kAnimCurveUnknown, MFn::kAnimCurveTimeToAngular},  // from the unit
      {"translateZ", MFnAnimCurve::kAnimCurveUnknown, MFn::kAnimCurveTimeToDistance},
      {"scaleX", MFnAnimCurve::kAnimCurveUnknown, MFn::kAnimCurveTimeToUnitless},
  };
  for (const Case& c : cases) {
    MObject made = MFnAnimCurve().create(hips, node.attribute(c.attribute), c.type, nullptr, &status);
    ASSERT_TRUE(status) << c.attribute;
    EXPECT_EQ(made.apiType(), c.apiType) << c.attribute;
  }

  // A second curve on the same attribute is refused; a taken name is altered.
  EXPECT_TRUE(MFnAnimCurve().create(hips, node.attribute("rotateX"), MFnAnimCurve::kAnimCurveTA, nullptr, &status)
                  .isNull());
  EXPECT_FALSE(status);
  scene.createNode("transform", "CTRL_L_eye");
  MObject eye = testing::addAnimCurve(scene.findPlug("CTRL_L_eye.translateX"), MFnAnimCurve::kAnimCurveTL,
                                      "CTRL_L_eye_translateX");
  MObject second = scene.createNode("transform", "other");
  MObject renamed = MFnAnimCurve().create(scene.plug(second, "translateX"));
  MFnDependencyNode(renamed).setName("CTRL_L_eye_translateX");
  EXPECT_EQ(MFnDependencyNode(eye).name().str(), "CTRL_L_eye_translateX");
  EXPECT_EQ(MFnDependencyNode(renamed).name().str(), "CTRL_L_eye_translateX1");

  MObject bs = scene.createNode("blendShape", "bs");
  EXPECT_TRUE(MFnAnimCurve().create(bs, MFnDependencyNode(bs).attribute("weight"), MFnAnimCurve::kAnimCurveTU,
                                    nullptr, &status).isNull());  // an array attribute needs its element
  EXPECT_FALSE(status);
  EXPECT_FALSE(MFnAnimCurve().create(scene.plug(bs, "weight[4]")).isNull());
  EXPECT_FALSE(scene.findNode("bs_weight_4").isNull());
  EXPECT_TRUE(MFnAnimCurve().create(scene.plug(bs, "envelope"), MFnAnimCurve::kAnimCurveUA, nullptr, &status)
                  .isNull());
  EXPECT_EQ(status.statusCode(), MStatus::kNotImplemented);
}

TEST_F(AnimCurves, TimeUnitsConvertExactly) {
  struct Case {
    MTime::Unit unit;
    double framesPerSecond;
  };
  const Case cases[] = {
      {MTime::kGames, 15},         {MTime::kFilm, 24},           {MTime::kPALFrame, 25},
      {MTime::kNTSCFrame, 30},     {MTime::kShowScan, 48},       {MTime::kPALField, 50},
      {MTime::kNTSCField, 60},     {MTime::k2FPS, 2},            {MTime::k375FPS, 375},
      {MTime::k6000FPS, 6000},     {MTime::k23_976FPS, 24000.0 / 1001}, {MTime::k29_97FPS, 30000.0 / 1001},
      {MTime::k29_97DF, 30000.0 / 1001}, {MTime::k59_94FPS, 60000.0 / 1001}, {MTime::k44100FPS, 44100},
      {MTime::k48000FPS, 48000},   {MTime::k90FPS, 90},          {MTime::kSeconds, 1},
      {MTime::kMilliseconds, 1000}, {MTime::kMinutes, 1.0 / 60}, {MTime::kHours, 1.0 / 3600},
  };
  for (const Case& c : cases) {
    const double ticksPerUnit = MTime::ticksPerUnit(c.unit);
    EXPECT_NEAR(ticksPerUnit, MTime::ticksPerSecond() / c.framesPerSecond, 1e-6) << c.unit;
    EXPECT_EQ(ticksPerUnit, static_cast<double>(static_cast<long long>(ticksPerUnit))) << c.unit;  // whole ticks
    EXPECT_NEAR(MTime(c.framesPerSecond * 2, c.unit).as(MTime::kSeconds), 2.0, 1e-12) << c.unit;
  }
  EXPECT_EQ(MTime::ticksPerUnit(MTime::kInvalid), 0.0);
  EXPECT_EQ(MTime::ticksPerUnit(MTime::kUserDef), 0.0);

  MTime time(48.0, MTime::kFilm);
  ASSERT_TRUE(time.setUnit(MTime::kNTSCFrame));
  EXPECT_DOUBLE_EQ(time.value(), 60.0);
  EXPECT_EQ(MTime(1.0, MTime::kSeconds), MTime(30.0, MTime::kNTSCFrame));
  EXPECT_LT(MTime(29.0, MTime::kNTSCFrame), MTime(1.0, MTime::kSeconds));
  EXPECT_DOUBLE_EQ((MTime(10.0, MTime::kFilm) + MTime(0.5, MTime::kSeconds)).value(), 22.0);
}

TEST_F(AnimCurves, TheTimeSliderAnswersInTheUiUnit) {
  EXPECT_EQ(MTime::uiUnit(), MTime::kFilm);
  EXPECT_DOUBLE_EQ(MAnimControl::currentTime().value(), 1.0);
  EXPECT_DOUBLE_EQ(MAnimControl::maxTime().value(), 120.0);
  ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(2.0, MTime::kSeconds)));
  EXPECT_EQ(MAnimControl::currentTime().unit(), MTime::kFilm);
  EXPECT_DOUBLE_EQ(MAnimControl::currentTime().value(), 48.0);

  ASSERT_TRUE(MTime::setUIUnit(MTime::kNTSCFrame));
  EXPECT_EQ(MAnimControl::currentTime().unit(), MTime::kNTSCFrame);
  EXPECT_DOUBLE_EQ(MAnimControl::currentTime().value(), 60.0);
  EXPECT_DOUBLE_EQ(MAnimControl::maxTime().value(), 150.0);  // 120 film frames
  EXPECT_FALSE(MTime::setUIUnit(MTime::kUserDef));
  EXPECT_FALSE(MAnimControl::setCurrentTime(MTime(1.0, MTime::kInvalid)));
  EXPECT_EQ(MTime().unit(), MTime::kNTSCFrame);
}

}  // namespace
}  // namespace kinolyt::maya

// Animation curves, their keys, and time.
#include <random>
#include <sstream>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MFnBlendShapeDeformer.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MTime.h"
#include "platform/maya/host/host_script.h"
#include "platform/maya/scene.h"
#include "platform/maya/time_unit_names.h"
#include "platform/maya/testing/anim_curves.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using AnimCurves = HostTest;

// Keys arrive out of order and some land on frames already taken; the curve must end sorted by
// time with one key per instant, and lookups, removal and bad input are checked against that
// order.
TEST_F(AnimCurves, KeysStayInTimeOrderAndATakenTimeIsReplaced) {
  MFnAnimCurve curve;
  MStatus status;
  curve.create(MFnAnimCurve::kAnimCurveTU, nullptr, &status);
  ASSERT_TRUE(status);
  // Frames in shuffled order, then a second value at some of them.
  std::vector<int> frames(200);
  // Frames run from -100 to 497 in steps of 3, so once sorted a frame f sits at index (f + 100) /
  // 3.
  for (int i = 0; i < 200; ++i) frames[i] = i * 3 - 100;
  // The fixed seed gives the same shuffle on every run, so a failure repeats.
  std::shuffle(frames.begin(), frames.end(), std::mt19937(7));
  for (int frame : frames) ASSERT_TRUE(curve.addKeyframe(MTime(frame, MTime::kFilm), frame * 0.5));
  // These three frames already hold keys, so each call overwrites the value in place instead of
  // adding a key; this is why the count stays 200.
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
  // Frame 2 sits at (2 + 100) / 3 = 34.
  EXPECT_EQ(index, 34u);
  // Frame 3 gives 103, not a multiple of 3, so it falls between the keys at frames 1 and 4 and
  // find reports no key.
  EXPECT_FALSE(curve.find(MTime(3.0, MTime::kFilm), index));
  // The same instant in another unit is the same key: frame 2 at 24 fps is 1/12 s.
  ASSERT_TRUE(curve.addKeyframe(MTime(1.0 / 12.0 * 1000.0, MTime::kMilliseconds), 9.0));
  // 1000 / 12 ms is about 83.33 ms, the same instant as frame 2, so the key at index 34 takes the
  // new value and no key is added.
  EXPECT_EQ(curve.numKeys(), 200u);
  EXPECT_DOUBLE_EQ(curve.value(34), 9.0);

  EXPECT_TRUE(curve.remove(0));
  EXPECT_EQ(curve.numKeys(), 199u);
  // With 199 keys left, index 500 is out of range; removing it fails, and reading its value fails
  // through the status argument.
  EXPECT_FALSE(curve.remove(500));
  curve.value(500, &status);
  EXPECT_FALSE(status);
  // A time in kInvalid is refused as a key time.
  EXPECT_FALSE(curve.addKeyframe(MTime(1.0, MTime::kInvalid), 0.0));
}

// An empty curve evaluates to 0. With keys at frame 10 (value 2) and frame 20 (value 4), frame
// 17.5 gives 2 + 7.5 / 10 * 2 = 3.5, and frames outside the keys take the nearest key's value.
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
  // The created curve is named after the node and the attribute, joined by an underscore.
  EXPECT_EQ(MFnDependencyNode(created).name().str(), "ZORVEX_Hips_rotateX");
  EXPECT_EQ(created.apiType(), MFn::kAnimCurveTimeToAngular);
  EXPECT_EQ(curve.animCurveType(), MFnAnimCurve::kAnimCurveTA);
  EXPECT_EQ(node.findPlug("rotateX", true).source().node(), created);

  struct Case {
    const char* attribute;
    MFnAnimCurve::AnimCurveType type;
    MFn::Type apiType;
  };
  // With kAnimCurveUnknown the curve's kind follows the attribute's unit: angular for rotate,
  // distance for translate and unitless for scale.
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
  // rotateX is already fed by the curve made above, so a second create returns a null object and a
  // failing status.
  EXPECT_FALSE(status);
  scene.createNode("transform", "CTRL_L_eye");
  MObject eye = testing::addAnimCurve(scene.findPlug("CTRL_L_eye.translateX"), MFnAnimCurve::kAnimCurveTL,
                                      "CTRL_L_eye_translateX");
  MObject second = scene.createNode("transform", "other");
  // The curve is created from the plug alone and then renamed to a name the eye curve already
  // holds; the rename gets the suffix 1, and the first curve keeps its name.
  MObject renamed = MFnAnimCurve().create(scene.plug(second, "translateX"));
  MFnDependencyNode(renamed).setName("CTRL_L_eye_translateX");
  EXPECT_EQ(MFnDependencyNode(eye).name().str(), "CTRL_L_eye_translateX");
  EXPECT_EQ(MFnDependencyNode(renamed).name().str(), "CTRL_L_eye_translateX1");

  MObject bs = scene.createNode("blendShape", "bs");
  EXPECT_TRUE(MFnAnimCurve().create(bs, MFnDependencyNode(bs).attribute("weight"), MFnAnimCurve::kAnimCurveTU,
                                    nullptr, &status).isNull());  // an array attribute needs its element
  EXPECT_FALSE(status);
  // An element of the weight array can be keyed, and its curve's name carries the index as a
  // suffix, bs_weight_4.
  EXPECT_FALSE(MFnAnimCurve().create(scene.plug(bs, "weight[4]")).isNull());
  EXPECT_FALSE(scene.findNode("bs_weight_4").isNull());
  EXPECT_TRUE(MFnAnimCurve().create(scene.plug(bs, "envelope"), MFnAnimCurve::kAnimCurveUA, nullptr, &status)
                  .isNull());
  // A kAnimCurveUA curve is not made, and the status code says kNotImplemented.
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
    // Twice the frames per second comes back as 2 s in each unit; for kMinutes that is 2/60 of a
    // minute.
    EXPECT_NEAR(MTime(c.framesPerSecond * 2, c.unit).as(MTime::kSeconds), 2.0, 1e-12) << c.unit;
  }
  // Units without a fixed rate report 0 ticks per unit.
  EXPECT_EQ(MTime::ticksPerUnit(MTime::kInvalid), 0.0);
  EXPECT_EQ(MTime::ticksPerUnit(MTime::kUserDef), 0.0);

  // Changing the unit keeps the instant: 48 film frames are 2 s, which is 60 NTSC frames.
  MTime time(48.0, MTime::kFilm);
  ASSERT_TRUE(time.setUnit(MTime::kNTSCFrame));
  EXPECT_DOUBLE_EQ(time.value(), 60.0);
  EXPECT_EQ(MTime(1.0, MTime::kSeconds), MTime(30.0, MTime::kNTSCFrame));
  EXPECT_LT(MTime(29.0, MTime::kNTSCFrame), MTime(1.0, MTime::kSeconds));
  // The sum reads in film frames: 0.5 s is 12 film frames, so 10 + 12 = 22.
  EXPECT_DOUBLE_EQ((MTime(10.0, MTime::kFilm) + MTime(0.5, MTime::kSeconds)).value(), 22.0);
}

TEST_F(AnimCurves, TheTimeSliderAnswersInTheUiUnit) {
  // At the start the UI unit is film, the slider sits at frame 1, and its end is at 120.
  EXPECT_EQ(MTime::uiUnit(), MTime::kFilm);
  EXPECT_DOUBLE_EQ(MAnimControl::currentTime().value(), 1.0);
  EXPECT_DOUBLE_EQ(MAnimControl::maxTime().value(), 120.0);
  // A time given in seconds is reported back in the UI unit, so 2 s reads as film frame 48.
  ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(2.0, MTime::kSeconds)));
  EXPECT_EQ(MAnimControl::currentTime().unit(), MTime::kFilm);
  EXPECT_DOUBLE_EQ(MAnimControl::currentTime().value(), 48.0);

  // Switching the UI unit converts the slider's current and end times instead of keeping their
  // numbers: 2 s becomes 60 NTSC frames.
  ASSERT_TRUE(MTime::setUIUnit(MTime::kNTSCFrame));
  EXPECT_EQ(MAnimControl::currentTime().unit(), MTime::kNTSCFrame);
  EXPECT_DOUBLE_EQ(MAnimControl::currentTime().value(), 60.0);
  EXPECT_DOUBLE_EQ(MAnimControl::maxTime().value(), 150.0);  // 120 film frames
  EXPECT_FALSE(MTime::setUIUnit(MTime::kUserDef));
  EXPECT_FALSE(MAnimControl::setCurrentTime(MTime(1.0, MTime::kInvalid)));
  // A default-made MTime takes the current UI unit.
  EXPECT_EQ(MTime().unit(), MTime::kNTSCFrame);
}

// Curves write into the attributes they drive when the current time changes; a curve without keys,
// or one connected to nothing, changes nothing.
TEST_F(AnimCurves, CurvesSetTheAttributesTheyFeedWhenTheTimeMoves) {
  Scene& scene = Scene::current();
  MObject hips = scene.createNode("joint", "Hips");
  MObject face = scene.createNode("blendShape", "blendShape1");
  // The alias lets the curve below attach by name to weight[3], which weight(3) reads back.
  scene.setAlias(scene.plug(face, "weight[3]"), "jawOpen");
  scene.plug(face, "weight[4]").setDouble(0.25);
  // Keys at film frames 10 and 20 on rotateX, translateY and a weight; a curve without keys on
  // rotateY; a keyed curve that feeds nothing.
  const testing::Keys keys = {{10, 0.5}, {20, 1.5}};
  testing::addAnimCurve(scene.plug(hips, "rotateX"), MFnAnimCurve::kAnimCurveTA, {}, keys);
  testing::addAnimCurve(scene.plug(hips, "translateY"), MFnAnimCurve::kAnimCurveTL, {}, {{10, 100}, {20, 110}});
  testing::addAnimCurve(scene.plug(face, "jawOpen"), MFnAnimCurve::kAnimCurveTU, {}, {{10, 0}, {20, 1}});
  testing::addAnimCurve(scene.plug(hips, "rotateY"), MFnAnimCurve::kAnimCurveTA, {}, {});
  MFnAnimCurve loose;
  loose.create(MFnAnimCurve::kAnimCurveTA);
  loose.addKeyframe(MTime(10.0, MTime::kFilm), 9.0);

  // A value set directly holds until the time moves, as a live drive between two time changes.
  MFnTransform joint(hips);
  // These set rotate X, Y and Z directly. X is overwritten by its curve on the next time change,
  // while Y and Z keep 0.75 and 2.0.
  const double live[3] = {-1.0, 0.75, 2.0};
  ASSERT_TRUE(joint.setRotation(live, MTransformationMatrix::kXYZ));
  EXPECT_DOUBLE_EQ(scene.plug(hips, "rotateX").asDouble(), -1.0);

  // Film frame 15, 0.5 s (film frame 12), before the first key and after the last.
  for (const MTime& time : {MTime(15.0, MTime::kFilm), MTime(0.5, MTime::kSeconds), MTime(1.0, MTime::kFilm),
                            MTime(400.0, MTime::kFilm)}) {
    const double frame = time.as(MTime::kFilm);
    SCOPED_TRACE(frame);
    ASSERT_TRUE(MAnimControl::setCurrentTime(time));
    // The rotateX keys, 0.5 at frame 10 and 1.5 at frame 20, rise 0.1 per frame. Frame 15 gives
    // 1.0 and frame 12 (0.5 s) gives 0.7, while frames 1 and 400 hold the end values.
    const double expected = frame <= 10 ? 0.5 : frame >= 20 ? 1.5 : 0.5 + (frame - 10) * 0.1;
    double rotation[3];
    MTransformationMatrix::RotationOrder order;
    joint.getRotation(rotation, order);
    EXPECT_NEAR(rotation[0], expected, 1e-12);
    EXPECT_EQ(rotation[1], 0.75);  // a curve without keys leaves its attribute alone
    EXPECT_EQ(rotation[2], 2.0);   // no curve
    // translateY runs from 100 to 110 over the same frames, ten times the rotateX rise, so frame
    // 15 gives 105.
    EXPECT_NEAR(joint.getTranslation(MSpace::kTransform).y, 100 + (expected - 0.5) * 10, 1e-9);
    // The jawOpen curve runs from 0 to 1, so it trails rotateX by 0.5.
    EXPECT_NEAR(MFnBlendShapeDeformer(face).weight(3), expected - 0.5, 1e-6);
    // Weight 4 has no curve and keeps the 0.25 set above.
    EXPECT_EQ(MFnBlendShapeDeformer(face).weight(4), 0.25f);
  }

  // The host program's time directive moves the slider the same way.
  std::ostringstream out, err;
  HostScript script(out, err);
  // At frame 15 rotateX evaluates to 1 and jawOpen to 0.5, which is the printed output checked
  // below.
  ASSERT_TRUE(script.runLine(":time 15"));
  ASSERT_TRUE(script.runLine(":get Hips.rotateX"));
  ASSERT_TRUE(script.runLine(":get blendShape1.jawOpen"));
  EXPECT_EQ(out.str(), "1\n0.5\n") << err.str();
}

// Unit names map both ways between MTime units and text, and the currentUnit command sets and
// queries the UI time unit by those names.
TEST_F(AnimCurves, HostScriptsSetAndQueryTheUiTimeUnit) {
  // Every unit's name names it, and a name "<n>fps" names a unit of n frames per second.
  for (int code = MTime::kHours; code < MTime::kUserDef; ++code) {
    const auto unit = static_cast<MTime::Unit>(code);
    const char* name = timeUnitName(unit);
    ASSERT_NE(name, nullptr) << code;
    EXPECT_EQ(timeUnitNamed(name), unit) << name;
    const std::string text = name;
    if (text.size() > 3 && text.ends_with("fps")) {
      const double rate = std::stod(text.substr(0, text.size() - 3));
      // A whole rate is taken as it stands, and a fractional rate r is read as round(r) * 1000 /
      // 1001. A name reading 59.94 would therefore stand for 60000 / 1001 frames per second.
      const double exact = rate == std::floor(rate) ? rate : std::round(rate) * 1000.0 / 1001.0;
      EXPECT_NEAR(MTime::ticksPerUnit(unit), MTime::ticksPerSecond() / exact, 1e-6) << name;
    }
  }
  // kUserDef has no name, and an unknown name maps to kInvalid.
  EXPECT_EQ(timeUnitName(MTime::kUserDef), nullptr);
  EXPECT_EQ(timeUnitNamed("fortnight"), MTime::kInvalid);

  struct Case {
    const char* name;
    MTime::Unit unit;
  };
  const Case named[] = {{"game", MTime::kGames},  {"film", MTime::kFilm},       {"pal", MTime::kPALFrame},
                        {"ntsc", MTime::kNTSCFrame}, {"show", MTime::kShowScan}, {"palf", MTime::kPALField},
                        {"ntscf", MTime::kNTSCField}, {"29.97df", MTime::k29_97DF}, {"sec", MTime::kSeconds},
                        {"millisec", MTime::kMilliseconds}};
  std::ostringstream out, err;
  HostScript script(out, err);
  for (const Case& c : named) {
    ASSERT_TRUE(script.runLine(std::string("currentUnit -time ") + c.name + ";")) << c.name;
    EXPECT_EQ(MTime::uiUnit(), c.unit) << c.name;
    MString result;
    // The query returns the name last set, spelled the same way.
    ASSERT_TRUE(MGlobal::executeCommand("currentUnit -q -t;", result));
    EXPECT_EQ(result.str(), c.name);
  }

  // The slider keeps its place in time: 1 s is film frame 24 and ntsc frame 30.
  ASSERT_TRUE(script.runLine("currentUnit -t film"));
  // The :time directive counts in the UI unit, so 24 here is film frame 24, one second in.
  ASSERT_TRUE(script.runLine(":time 24"));
  ASSERT_TRUE(script.runLine("currentUnit -t ntsc"));
  EXPECT_EQ(MAnimControl::currentTime().unit(), MTime::kNTSCFrame);
  EXPECT_DOUBLE_EQ(MAnimControl::currentTime().value(), 30.0);

  // Refused: an unknown unit, a query with a unit, other units than time. The unit stays.
  for (const char* line : {"currentUnit -time fortnight;", "currentUnit -q -time film;", "currentUnit -linear cm;",
                           "currentUnit -time;", "currentUnit;"}) {
    // Each refused line leaves the unit at the NTSC setting made above.
    EXPECT_FALSE(MGlobal::executeCommand(MString(line))) << line;
    EXPECT_EQ(MTime::uiUnit(), MTime::kNTSCFrame) << line;
  }
}

}  // namespace
}  // namespace kinolyt::maya

// The write-motion settings file: the sample written beside the program, the keys of a loaded
// file overlaid onto the current settings, values of the wrong JSON type, and the failures.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "sdk/fbx/write_motion_settings.h"
#include "tests/files/import_test_support.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

using test::TempFolder;

// Reads the whole file in binary mode; a file that does not open gives an empty string, which is
// what the emptiness check on the sample relies on.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before the caller reads or loads it.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Points the sample folder at a scratch folder for the length of a test.
class SampleFolder {
 public:
  // The scratch folder's path is file("") with its last character cut off; it becomes the sample
  // folder, so any settings object built after this one writes its sample into the scratch folder.
  SampleFolder() { setSampleSettingsFolder(folder_.file("").substr(0, folder_.file("").size() - 1)); }
  // Clearing the sample folder here runs before folder_ is destroyed, so the setting does not
  // outlive the scratch folder.
  ~SampleFolder() { setSampleSettingsFolder(""); }
  std::string samplePath() const { return folder_.file(kSampleSettingsFileName); }
  const TempFolder& folder() const { return folder_; }

 private:
  TempFolder folder_;
};

// Building a settings object with no sample present writes the sample from the defaults. The test
// then checks its layout, keys and counts, and that reading it back gives the defaults again.
TEST(WriteMotionSettings, SampleFileIsWrittenFromTheDefaultsWhenMissing) {
  SampleFolder folder;
  WriteMotionSettings settings;
  EXPECT_EQ(settings.samplePath(), folder.samplePath());
  const std::string text = readText(folder.samplePath());
  ASSERT_FALSE(text.empty());
  // rfind with position 0 tests for a prefix: the text must start with a brace, a newline, a tab
  // and a quote.
  EXPECT_EQ(text.rfind("{\n\t\"", 0), 0u) << "tab indentation, members in key order";

  Json::Value root;
  std::istringstream in(text);
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr));
  // getMemberNames returns the keys sorted, so this list is alphabetical.
  EXPECT_EQ(root.getMemberNames(), (std::vector<std::string>{"BodyNodesName", "FaceBlendShapeChannelsName",
                                                             "FaceBlendShapeNodesName", "LeftFingerNodesName",
                                                             "Param", "RightFingerNodesName", "Version"}));
  EXPECT_EQ(root["Version"].asString(), "1.0.0");
  EXPECT_TRUE(root["Param"]["FramesBetweenTwoExportFrames"].isUInt());
  EXPECT_EQ(root["Param"]["FramesBetweenTwoExportFrames"].asUInt(), 0u);
  EXPECT_EQ(root["Param"][kUsedAnimStackKey].asInt(), 0);
  ASSERT_EQ(root["BodyNodesName"].size(), 23u);
  for (std::string_view name : kBodyJointNames) EXPECT_EQ(root["BodyNodesName"][std::string(name)].asString(), name);
  ASSERT_EQ(root["RightFingerNodesName"].size(), 19u);
  ASSERT_EQ(root["LeftFingerNodesName"].size(), 19u);
  // Slot 0 of each hand array is the hand itself and is not written, as the RightHand check below
  // shows; starting at 1 covers the 19 names in each hand object.
  for (int j = 1; j < kHandJointCount; ++j) {
    EXPECT_EQ(root["RightFingerNodesName"][std::string(kRightHandJointNames[j])].asString(), kRightHandJointNames[j]);
    EXPECT_EQ(root["LeftFingerNodesName"][std::string(kLeftHandJointNames[j])].asString(), kLeftHandJointNames[j]);
  }
  EXPECT_FALSE(root["RightFingerNodesName"].isMember("RightHand"));
  ASSERT_EQ(root["FaceBlendShapeChannelsName"].size(), 52u);
  for (std::string_view name : kFaceChannelNames)
    EXPECT_EQ(root["FaceBlendShapeChannelsName"][std::string(name)].asString(), name);
  ASSERT_TRUE(root["FaceBlendShapeNodesName"].isArray());
  ASSERT_EQ(root["FaceBlendShapeNodesName"].size(), 1u);
  // The mesh list holds one empty string, yet reading it back leaves faceMeshNames empty, because
  // an empty mesh name is not appended.
  EXPECT_EQ(root["FaceBlendShapeNodesName"][0].asString(), "");

  // The sample reads back as the defaults.
  EXPECT_TRUE(settings.readJson(folder.samplePath().c_str()));
  EXPECT_EQ(settings.current().bodyNodeNames, settings.defaults().bodyNodeNames);
  EXPECT_EQ(settings.current().faceChannelNames, settings.defaults().faceChannelNames);
  EXPECT_TRUE(settings.current().faceMeshNames.empty());
  EXPECT_EQ(settings.version(), "1.0.0");
}

// A sample with any content, even text that is not JSON, is left as it is. Only after it is
// deleted does the next construction write a fresh one.
TEST(WriteMotionSettings, AnExistingSampleIsNeverOverwritten) {
  SampleFolder folder;
  writeText(folder.samplePath(), "my own settings");
  { WriteMotionSettings settings; }
  EXPECT_EQ(readText(folder.samplePath()), "my own settings");
  std::remove(folder.samplePath().c_str());
  { WriteMotionSettings settings; }
  // The written key and value are separated by a space, a colon and a space.
  EXPECT_NE(readText(folder.samplePath()).find("\"Version\" : \"1.0.0\""), std::string::npos);
}

// One file loaded onto settings that an earlier file may have changed, and what must hold after.
struct LoadCase {
  // Also becomes the suffix of the test's name.
  const char* name;
  const char* before;  // loaded first ("" for none)
  const char* file;
  // Runs after the second load, with the settings as both loads left them.
  std::function<void(const WriteMotionSettings&)> check;
};

class WriteMotionSettingsLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(WriteMotionSettingsLoad, OverlaysTheCurrentSettings) {
  const LoadCase& c = GetParam();
  SampleFolder folder;
  WriteMotionSettings settings;
  test::ConsoleCapture console;
  // An empty `before` skips the first load, so the case starts from the defaults.
  if (*c.before != '\0') {
    writeText(folder.folder().file("before.json"), c.before);
    ASSERT_TRUE(settings.readJson(folder.folder().file("before.json").c_str()));
  }
  // The upper-case extension still loads, as the true result shows, so the .json test ignores
  // case.
  writeText(folder.folder().file("settings.JSON"), c.file);
  EXPECT_TRUE(settings.readJson(folder.folder().file("settings.JSON").c_str())) << "the load ends with its result";
  c.check(settings);
  // Even values of the wrong type load without a console line or a message box.
  EXPECT_EQ(console.text(), "");
  EXPECT_TRUE(console.boxes().empty());
}

// Each case records how one key overlays the current value. Keeping, replacing or zeroing a value
// differs from key to key.
const LoadCase kLoadCases[] = {
    {"NamesReplaceUnlessEmpty", "", R"j({"BodyNodesName": {"Hips": "Model:Hips", "Spine": ""}})j",
     [](const WriteMotionSettings& s) {
       EXPECT_EQ(s.current().bodyNodeNames[BodyJoint::Hips], "Model:Hips");
       // An empty value leaves the current name, here the default "Spine".
       EXPECT_EQ(s.current().bodyNodeNames[BodyJoint::Spine], "Spine");
     }},
    {"NegativeFramesBetweenKeepsTheValue", R"j({"Param": {"FramesBetweenTwoExportFrames": 5}})j",
     R"j({"Param": {"FramesBetweenTwoExportFrames": -3}})j",
     [](const WriteMotionSettings& s) { EXPECT_EQ(s.current().framesBetween, 5); }},
    {"NoParamSetsBothNumbersToZero",
     R"j({"Param": {"FramesBetweenTwoExportFrames": 5, "UsedAnimStack(0:Default,1:KYAnimStack,2:KYAnimStackWithNowDate)": 2}})j",
     R"j({"Version": "2.0"})j",
     [](const WriteMotionSettings& s) {
       // With no Param object, both numbers become 0 and do not keep the 5 and 2 loaded before. A
       // negative frame count, by contrast, keeps the earlier 5.
       EXPECT_EQ(s.current().framesBetween, 0);
       EXPECT_EQ(s.current().animStackMode, 0);
       EXPECT_EQ(s.version(), "2.0");
     }},
    {"AnimStackModeIsStoredAsRead", "",
     R"j({"Param": {"UsedAnimStack(0:Default,1:KYAnimStack,2:KYAnimStackWithNowDate)": 7}})j",
     [](const WriteMotionSettings& s) { EXPECT_EQ(s.current().animStackMode, 7); }},
    {"BlankFaceChannelKeepsTheName", "", R"j({"FaceBlendShapeChannelsName": {"JawOpen": "  ", "JawLeft": "jaw_L"}})j",
     [](const WriteMotionSettings& s) {
       // In the default channel order, JawOpen sits at 24 and JawLeft at 23. The value "  " is
       // blank once trimmed, so JawOpen keeps its name.
       EXPECT_EQ(s.current().faceChannelNames[24], "JawOpen");
       EXPECT_EQ(s.current().faceChannelNames[23], "jaw_L");
     }},
    {"HandSlotZeroFollowsTheBodyHand", "", R"j({"BodyNodesName": {"RightHand": "R_Hand"}})j",
     [](const WriteMotionSettings& s) {
       // A body RightHand name is copied into slot 0 of the right hand only; the left slot 0 stays
       // the default.
       EXPECT_EQ(s.current().rightHandNodeNames[0], "R_Hand");
       EXPECT_EQ(s.current().leftHandNodeNames[0], "LeftHand");
     }},
    {"FaceMeshNamesAccumulate", R"j({"FaceBlendShapeNodesName": ["Head"]})j",
     R"j({"FaceBlendShapeNodesName": ["Head", "", "Teeth"]})j",
     [](const WriteMotionSettings& s) {
       // Mesh names add to those of earlier loads, with duplicates kept and empty names dropped:
       // ["Head"] then ["Head", "", "Teeth"] gives Head, Head, Teeth.
       EXPECT_EQ(s.current().faceMeshNames, (std::vector<std::string>{"Head", "Head", "Teeth"}));
     }},
    {"FingerNamesByTheirDefaultKeys", "",
     R"j({"RightFingerNodesName": {"RightIndexFinger2": "R_Index_02", "RightHand": "ignored"},
         "LeftFingerNodesName": {"LeftThumbFinger": "L_Thumb_01"}})j",
     [](const WriteMotionSettings& s) {
       // Finger keys are the default finger names. RightHand is not among them, so slot 0 stays
       // "RightHand".
       EXPECT_EQ(s.current().rightHandNodeNames[6], "R_Index_02");
       EXPECT_EQ(s.current().rightHandNodeNames[0], "RightHand");
       EXPECT_EQ(s.current().leftHandNodeNames[1], "L_Thumb_01");
     }},
    // Values of another JSON type than the file's own count as absent.
    {"TextForANumberCountsAsZero", R"j({"Param": {"FramesBetweenTwoExportFrames": 5}})j",
     R"j({"Param": {"FramesBetweenTwoExportFrames": "12", "UsedAnimStack(0:Default,1:KYAnimStack,2:KYAnimStackWithNowDate)": [1]}})j",
     [](const WriteMotionSettings& s) {
       // A string "12" for a number reads as 0, not 12, and an array for the mode reads as 0; the
       // earlier 5 is lost.
       EXPECT_EQ(s.current().framesBetween, 0);
       EXPECT_EQ(s.current().animStackMode, 0);
     }},
    {"NumbersOutOfRangeOrReal", "",
     R"j({"Param": {"FramesBetweenTwoExportFrames": 2.9, "UsedAnimStack(0:Default,1:KYAnimStack,2:KYAnimStackWithNowDate)": 1e12}})j",
     [](const WriteMotionSettings& s) {
       // 2.9 is cut to 2. 1e12 does not fit the mode and reads as 0.
       EXPECT_EQ(s.current().framesBetween, 2);
       EXPECT_EQ(s.current().animStackMode, 0);
     }},
    {"ArrayForANameObjectKeepsTheNames", "", R"j({"BodyNodesName": ["Hips", "Root"], "Param": 3})j",
     [](const WriteMotionSettings& s) {
       // An array in place of the name object changes no name. A number in place of Param counts
       // as no Param, giving 0.
       EXPECT_EQ(s.current().bodyNodeNames, s.defaults().bodyNodeNames);
       EXPECT_EQ(s.current().framesBetween, 0);
     }},
    {"ObjectForTheMeshListAppendsNothing", R"j({"FaceBlendShapeNodesName": ["Head"]})j",
     R"j({"FaceBlendShapeNodesName": {"Head": "Face"}})j",
     [](const WriteMotionSettings& s) { EXPECT_EQ(s.current().faceMeshNames, (std::vector<std::string>{"Head"})); }},
    {"NumbersForNamesReadAsTheirText", "",
     R"j({"BodyNodesName": {"Head": 12, "Neck": {"a": 1}, "Spine": true}, "FaceBlendShapeNodesName": [7, ["x"]], "Version": 1.5})j",
     [](const WriteMotionSettings& s) {
       // The number 12 reads as "12", true as "true", and an object keeps the default. In the mesh
       // array, 7 reads as "7" and the nested array is dropped; the version 1.5 reads as "1.5".
       EXPECT_EQ(s.current().bodyNodeNames[BodyJoint::Head], "12");
       EXPECT_EQ(s.current().bodyNodeNames[BodyJoint::Neck], "Neck");
       EXPECT_EQ(s.current().bodyNodeNames[BodyJoint::Spine], "true");
       EXPECT_EQ(s.current().faceMeshNames, (std::vector<std::string>{"7"}));
       EXPECT_EQ(s.version(), "1.5");
     }},
    {"ARootOfAnotherTypeReadsAsEmpty", R"j({"Param": {"FramesBetweenTwoExportFrames": 4}})j", "[1, 2, 3]",
     [](const WriteMotionSettings& s) {
       // An array root acts as a file with no keys: frames drop from 4 to 0, the names stay the
       // defaults, and the version becomes empty.
       EXPECT_EQ(s.current().framesBetween, 0);
       EXPECT_EQ(s.current().bodyNodeNames, s.defaults().bodyNodeNames);
       EXPECT_EQ(s.version(), "");
     }},
};

// Each case's name is appended to the test name, e.g.
// OverlaysTheCurrentSettings/NamesReplaceUnlessEmpty.
INSTANTIATE_TEST_SUITE_P(Keys, WriteMotionSettingsLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteMotionSettings, FailedLoadsSayWhyAndRestoreBringsTheDefaultsBack) {
  SampleFolder folder;
  WriteMotionSettings settings;
  writeText(folder.folder().file("good.json"),
            R"j({"Version": "3", "BodyNodesName": {"Hips": "pelvis"}, "FaceBlendShapeNodesName": ["Head"],
                "Param": {"FramesBetweenTwoExportFrames": 2}})j");
  ASSERT_TRUE(settings.readJson(folder.folder().file("good.json").c_str()));
  // Capture starts after the good load, so only the failures' output is checked.
  test::ConsoleCapture console;

  // A null path fails without a console line, like the .txt path.
  EXPECT_FALSE(settings.readJson(nullptr));
  EXPECT_FALSE(settings.readJson(folder.folder().file("good.txt").c_str()));
  EXPECT_EQ(console.text(), "") << "a path not ending in .json is refused without a message";
  EXPECT_FALSE(settings.readJson(folder.folder().file("missing.json").c_str()));
  EXPECT_EQ(console.text(), "Error opening file!\n");
  // Clearing leaves only the broken file's output for the checks that follow.
  console.clear();
  writeText(folder.folder().file("broken.json"), R"j({"BodyNodesName": {"Hips": "pelvis")j");
  EXPECT_FALSE(settings.readJson(folder.folder().file("broken.json").c_str()));
  // A parse error gives both a console line and one message box with a title and a text.
  EXPECT_EQ(console.text(), "Error: Have format error in this json file!\n\n");
  ASSERT_EQ(console.boxes().size(), 1u);
  EXPECT_EQ(console.boxes()[0].first, "Error");
  EXPECT_EQ(console.boxes()[0].second, "Have format error in the json file(SettingsForWriteAnimToFbx)!");
  // Slot 0 of the body names holds the Hips name, "pelvis" from the good file.
  EXPECT_EQ(settings.current().bodyNodeNames[0], "pelvis") << "a failed load changes nothing by itself";

  // Restoring resets the names, the frame count and the mesh list, but not the version read from
  // the good file.
  settings.restoreDefaults();
  EXPECT_EQ(settings.current().bodyNodeNames[0], "Hips");
  EXPECT_EQ(settings.current().framesBetween, 0);
  EXPECT_TRUE(settings.current().faceMeshNames.empty());
  EXPECT_EQ(settings.version(), "3") << "the version is kept";

  console.clear();
  // The .txt path is refused without a line; only the missing folder prints the single message
  // below.
  EXPECT_FALSE(settings.writeSampleJson(folder.folder().file("sample.txt").c_str()));
  EXPECT_FALSE(settings.writeSampleJson(folder.folder().file("no/such/folder/sample.json").c_str()));
  EXPECT_EQ(console.text(), "Error invalid path!\n");
}

// Only a regular file is read: a FIFO, a folder or a device named like a settings file does not
// open, at once.
TEST(WriteMotionSettings, PathsThatAreNotRegularFilesDoNotOpen) {
  SampleFolder folder;
  WriteMotionSettings settings;
  // Each path ends in .json, so only the kind of file can make it fail.
  const std::vector<std::string> special = test::specialFiles(folder.folder(), ".json");
  for (const std::string& path : special) {
    SCOPED_TRACE(path);
    test::ConsoleCapture console;
    // The load runs under startWithoutBlocking with a one-second limit, also given special[0]; the
    // expected result is false.
    EXPECT_FALSE(test::startWithoutBlocking([&] { return settings.readJson(path.c_str()); }, special[0],
                                            std::chrono::seconds(1)));
    // Every such path gives the same single line as a missing file, and no message box.
    EXPECT_EQ(console.text(), "Error opening file!\n");
    EXPECT_TRUE(console.boxes().empty());
  }
}

}  // namespace
}  // namespace kinolyt

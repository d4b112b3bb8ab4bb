// The MEL runner on the host stand-in: each command's effect on the scene and its result, that the
// commands run on the calling thread, and that names cannot change what a command does.
#include "plugin/mel_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/maya/MDGMessage.h"
#include "platform/maya/MFn.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MItDependencyNodes.h"
#include "platform/maya/MMessage.h"
#include "platform/maya/MPlug.h"
#include "platform/maya/hik_slots.h"
#include "platform/maya/host_messages.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/head_rig.h"
#include "platform/maya/testing/host_setup.h"

namespace kinolyt::plugin {
namespace {

using maya::Scene;

// Resets the host before and after each test, so each test sees only the scene it built; message
// printing is turned off so failing commands print nothing.
class MelRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    maya::setMessagePrinting(false);
    maya::testing::ensureHostApplication();
    maya::testing::resetHost();
  }
  void TearDown() override { maya::testing::resetHost(); }

  // Collects the names of all nodes of one type through the dependency-node iterator; with
  // kAnimCurve it counts keys, since each keyed attribute below adds one curve.
  static std::vector<std::string> nodeNames(MFn::Type type) {
    std::vector<std::string> names;
    for (MItDependencyNodes it(type); !it.isDone(); it.next()) names.push_back(MFnDependencyNode(it.thisNode()).name().str());
    return names;
  }

  // Makes a face mesh whose blend-shape node "faceShapes" has the given targets.
  static void buildFace(std::vector<std::string> targets) {
    maya::testing::HeadRigOptions options;
    // One mesh, Face, whose blend-shape node is named faceShapes, so tests query and key by that
    // name.
    options.meshes = {{"Face", std::move(targets), "faceShapes"}};
    maya::testing::buildHeadRig(options);
  }
};

TEST_F(MelRunnerTest, UpAxisQuery) {
  // '0' is no axis letter, so reading 'y' afterwards proves the query wrote the value.
  char axis = '0';
  EXPECT_TRUE(Mel::QueryUpAxis(axis));
  EXPECT_EQ(axis, 'y');
  ASSERT_TRUE(Scene::current().setUpAxis('z'));
  EXPECT_TRUE(Mel::QueryUpAxis(axis));
  EXPECT_EQ(axis, 'z');
  EXPECT_EQ(Mel::UpAxisQueryText(), "upAxis -q -axis;");
}

TEST_F(MelRunnerTest, CommandsRunOnTheCallingThread) {
  // static so that the lambda can record the thread without a capture, as a capture-less lambda
  // converts to a plain function pointer.
  static std::thread::id addedOn;
  MStatus status;
  MCallbackId id = MDGMessage::addNodeAddedCallback(
      [](MObject&, void*) { addedOn = std::this_thread::get_id(); }, "dependNode", nullptr, &status);
  ASSERT_TRUE(status);
  EXPECT_FALSE(Mel::CreateHikCharacter("Performer").isNull());
  // The node-added callback runs inside the command, so equal thread ids show the command ran on
  // this thread.
  EXPECT_EQ(addedOn, std::this_thread::get_id());
  MMessage::removeCallback(id);
}

TEST_F(MelRunnerTest, CreatedCharacterIsFoundByTheNameTheHostGaveIt) {
  MObject first = Mel::CreateHikCharacter("Performer");
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(MFnDependencyNode(first).name().str(), "Performer");
  EXPECT_EQ(first.apiType(), MFn::kPluginDependNode);

  // The name is taken: the host names the new node otherwise, and that node is returned.
  MObject second = Mel::CreateHikCharacter("Performer");
  ASSERT_FALSE(second.isNull());
  EXPECT_FALSE(second == first);
  // The host gives the taken name a numeric suffix; the runner must return the node it made, found
  // by that new name, not the first Performer.
  EXPECT_EQ(MFnDependencyNode(second).name().str(), "Performer1");

  // A failing command gives a null object.
  EXPECT_TRUE(Mel::CreateHikCharacter("").isNull());
}

TEST_F(MelRunnerTest, NamesInStringLiteralsCannotAddCommands) {
  // Names go in as quoted MEL string literals; the expected texts show the exact quoting and
  // argument order.
  EXPECT_EQ(Mel::CreateHikCharacterText("Performer"), "hikCreateCharacter(\"Performer\");");
  EXPECT_EQ(Mel::SetCharacterObjectText("Hips", "Performer", 1), "setCharacterObject(\"Hips\", \"Performer\", 1, 0);");

  // Unquoted, this name would close the call and create a second character.
  const std::string hostile = "a\"); hikCreateCharacter(\"b\"); // \\";
  // The call succeeds: the whole text becomes one character's name rather than a second command.
  MObject character = Mel::CreateHikCharacter(hostile);
  EXPECT_FALSE(character.isNull());
  // One character (which brings its helper nodes), not two.
  int characters = 0;
  for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next()) {
    // Helper nodes are plug-in dependency nodes too, so only nodes of type HIKCharacterNode are
    // counted.
    if (MFnDependencyNode(it.thisNode()).typeName().str() == "HIKCharacterNode") ++characters;
  }
  EXPECT_EQ(characters, 1);

  Scene::current().createNode("joint", "Hips");
  // The joint Hips exists, but this name with embedded quotes and a semicolon must not run as two
  // calls, and the call reports failure.
  EXPECT_FALSE(Mel::SetCharacterObject("Hips\", \"x\", 1, 0); setCharacterObject(\"Hips", "Performer", 1));
}

TEST_F(MelRunnerTest, SetCharacterObjectConnectsTheSlot) {
  MObject joint = Scene::current().createNode("joint", "Hips");
  ASSERT_FALSE(Mel::CreateHikCharacter("Performer").isNull());
  EXPECT_TRUE(Mel::SetCharacterObject("Hips", "Performer", 1));
  MObject character = Scene::current().findNode("Performer");
  // The slot is the attribute named by characterSlotName(1) on the character node; its incoming
  // connection from the joint is what the command made.
  MPlug slot = MFnDependencyNode(character).findPlug(maya::characterSlotName(1), false);
  ASSERT_FALSE(slot.isNull());
  EXPECT_TRUE(slot.source().node() == joint);

  EXPECT_FALSE(Mel::SetCharacterObject("Hips", "NoSuchCharacter", 1));
  // There is no slot 9999 on the character, so the command fails.
  EXPECT_FALSE(Mel::SetCharacterObject("Hips", "Performer", 9999));
}

TEST_F(MelRunnerTest, AliasQueryReadsTheTargetsInIndexOrder) {
  buildFace({"jawOpen", "eyeBlinkLeft", "mouthClose"});
  const std::vector<AliasEntry> expected = {{"jawOpen", 0}, {"eyeBlinkLeft", 1}, {"mouthClose", 2}};
  EXPECT_EQ(Mel::QueryBlendShapeAliases("faceShapes"), expected);

  std::vector<AliasEntry> rows = {{"kept", 7}};
  // The job writes into the caller's vector; the pre-filled row shows that the rows are replaced,
  // not appended to.
  EXPECT_TRUE(Mel::WaitMelJob(Mel::AliasQueryJob("faceShapes", rows)));
  EXPECT_EQ(rows, expected);

  // A failing query leaves the caller's rows and gives an empty list.
  rows = {{"kept", 7}};
  // On failure the vector keeps its old row, unlike the success case just above.
  EXPECT_FALSE(Mel::WaitMelJob(Mel::AliasQueryJob("noSuchNode", rows)));
  EXPECT_EQ(rows, (std::vector<AliasEntry>{{"kept", 7}}));
  EXPECT_TRUE(Mel::QueryBlendShapeAliases("noSuchNode").empty());
}

TEST_F(MelRunnerTest, NodeNamesOutsideTheNamingRulesAreNotRun) {
  buildFace({"jawOpen"});
  // Paths with | and namespaces with : pass unquoted. The names below each break a rule (a second
  // command, a space, empty, a leading digit, an empty path element, an attribute, quotes) and
  // give no text at all.
  EXPECT_EQ(Mel::AliasQueryText("faceShapes"), "aliasAttr -q faceShapes;");
  EXPECT_EQ(Mel::AliasQueryText("|Face|faceShapes"), "aliasAttr -q |Face|faceShapes;");
  EXPECT_EQ(Mel::AliasQueryText("ns:faceShapes"), "aliasAttr -q ns:faceShapes;");
  for (const char* name : {"faceShapes; setKeyframe faceShapes.jawOpen", "face Shapes", "", "1face", "a||b",
                           "faceShapes.jawOpen", "\"faceShapes\""}) {
    EXPECT_FALSE(Mel::AliasQueryText(name).has_value()) << name;
    EXPECT_TRUE(Mel::QueryBlendShapeAliases(name).empty()) << name;
  }
  // No animation curve exists afterwards, so the name that carried a setKeyframe never ran.
  EXPECT_TRUE(nodeNames(MFn::kAnimCurve).empty());
}

TEST_F(MelRunnerTest, KeyingRunsOneTextOfSetKeyframeCommands) {
  buildFace({"jawOpen", "eyeBlinkLeft", "mouthClose"});
  // One setKeyframe per attribute, joined with nothing but their semicolons, with the node name
  // used as given.
  EXPECT_EQ(Mel::KeyAttributesText("blendShape1", {"jawOpen", "eyeBlinkLeft"}),
            "setKeyframe blendShape1.jawOpen;setKeyframe blendShape1.eyeBlinkLeft;");

  EXPECT_TRUE(Mel::WaitMelJob(Mel::KeyAttributes("faceShapes", {"jawOpen", "eyeBlinkLeft"})));
  MFnDependencyNode node(Scene::current().findNode("faceShapes"));
  EXPECT_FALSE(node.findPlug("jawOpen", false).source().isNull());
  EXPECT_FALSE(node.findPlug("eyeBlinkLeft", false).source().isNull());
  EXPECT_TRUE(node.findPlug("mouthClose", false).source().isNull());
  // Two curves for the two keyed targets, while mouthClose keeps no incoming connection.
  EXPECT_EQ(nodeNames(MFn::kAnimCurve).size(), 2u);

  // An empty list runs an empty text; a missing attribute fails the command.
  EXPECT_EQ(Mel::KeyAttributesText("faceShapes", {}), "");
  EXPECT_TRUE(Mel::WaitMelJob(Mel::KeyAttributes("faceShapes", {})));
  // One missing target fails the whole job.
  EXPECT_FALSE(Mel::WaitMelJob(Mel::KeyAttributes("faceShapes", {"noSuchTarget"})));
  // Waiting on a default-constructed MelJob reports failure.
  EXPECT_FALSE(Mel::WaitMelJob(Mel::MelJob()));
}

TEST_F(MelRunnerTest, KeyingRefusesNamesThatWouldChangeTheCommand) {
  buildFace({"jawOpen", "mouthClose"});
  // weight[1] with a numeric index is accepted; each list below holds one name that breaks the
  // attribute rules.
  EXPECT_EQ(Mel::KeyAttributesText("faceShapes", {"weight[1]"}), "setKeyframe faceShapes.weight[1];");
  const std::vector<std::vector<std::string>> hostileLists = {
      {"jawOpen", "mouthClose; upAxis -q -axis"},
      {"jawOpen faceShapes.mouthClose"},
      {"jawOpen;"},
      {"weight[1"},
      {"weight[x]"},
      {""},
  };
  for (const auto& attributes : hostileLists) {
    // Each list ends with its offending name, so back() names it in the failure output.
    EXPECT_FALSE(Mel::KeyAttributesText("faceShapes", attributes).has_value()) << attributes.back();
    EXPECT_FALSE(Mel::WaitMelJob(Mel::KeyAttributes("faceShapes", attributes))) << attributes.back();
  }
  // The node name is checked too: a semicolon in it refuses the job even with a valid attribute.
  EXPECT_FALSE(Mel::WaitMelJob(Mel::KeyAttributes("faceShapes;setKeyframe faceShapes", {"jawOpen"})));
  EXPECT_TRUE(nodeNames(MFn::kAnimCurve).empty());  // nothing ran, not even the valid part
}

TEST(MelAliasResultTest, PairsAreReadAndMalformedResultsRefused) {
  struct Case {
    std::vector<std::string> elements;
    bool accepted;
    std::vector<AliasEntry> rows;
  };
  // Elements come as alias/weight pairs. The index after "weight[" is read by atoi's rules, so a
  // leading space or trailing letters pass, while an empty index or a value beyond int range is
  // refused.
  const std::vector<Case> cases = {
      {{"jawOpen", "weight[12]"}, true, {{"jawOpen", 12}}},
      {{"jawOpen", "weight[3]", "eyeBlinkLeft", "weight[0]"}, true, {{"jawOpen", 3}, {"eyeBlinkLeft", 0}}},
      {{"a", "weight[7x]"}, true, {{"a", 7}}},  // leading digits, as atoi reads them
      {{"a", "weight[ 42]"}, true, {{"a", 42}}},
      {{}, true, {}},
      {{"jawOpen"}, false, {}},                          // odd length
      {{"jawOpen", "weight[1]", "mouthClose"}, false, {}},
      {{"a", "weight[]"}, false, {}},                    // no room for an index
      {{"a", "w[1]"}, false, {}},
      {{"a", ""}, false, {}},
      {{"a", "weight[99999999999]"}, false, {}},          // not an int
  };
  for (const Case& c : cases) {
    std::vector<AliasEntry> rows = {{"before", 1}};
    // On refusal the rows stay {before, 1}; on acceptance they are replaced in full, so the
    // earlier row never survives.
    EXPECT_EQ(Mel::ParseAliasResult(c.elements, rows), c.accepted) << ::testing::PrintToString(c.elements);
    if (c.accepted) {
      EXPECT_EQ(rows, c.rows);
    } else {
      EXPECT_EQ(rows, (std::vector<AliasEntry>{{"before", 1}}));
    }
  }
}

}  // namespace
}  // namespace kinolyt::plugin

// The MEL forms the host runs: results, result types and errors.
#include "platform/maya/MAnimControl.h"
#include "platform/maya/MCommandResult.h"
#include "platform/maya/MDGMessage.h"
#include "platform/maya/MFnDagNode.h"
#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MItDependencyNodes.h"
#include "platform/maya/mel.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/character_rig.h"
#include "platform/maya/testing/head_rig.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using Mel = HostTest;

// The script holds three statements: a quoted menu label whose escaped quotes must come back
// unescaped, a procedure call that follows a line comment, and a keyframe command whose attribute
// argument keeps its dot and brackets.
TEST_F(Mel, ParsesCommandsCallsStringsAndComments) {
  std::vector<mel::Statement> statements;
  std::string error;
  ASSERT_TRUE(mel::parse("menu -l \"A \\\"B\\\"\" -p MayaWindow Z; // a comment\n"
                         "setCharacterObject(\"a|b\", \"ZORVEX\", 14, 0);;setKeyframe bs.w[2] n.t;",
                         statements, error))
      << error;
  // The doubled semicolon after the procedure call produces no statement, so three remain rather
  // than four.
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[0].name, "menu");
  // A flag and its value count as separate arguments, giving five for menu: -l, the label, -p,
  // MayaWindow and Z, with the bare Z as a Word.
  ASSERT_EQ(statements[0].args.size(), 5u);
  EXPECT_EQ(statements[0].args[0].kind, mel::Argument::Kind::Flag);
  EXPECT_EQ(statements[0].args[1].kind, mel::Argument::Kind::String);
  EXPECT_EQ(statements[0].args[1].text, "A \"B\"");
  EXPECT_EQ(statements[0].args[4].kind, mel::Argument::Kind::Word);
  // The parenthesised form is marked as a procedure call; its arguments are split on commas, the
  // pipe in "a|b" survives, and 14 is a Number.
  EXPECT_TRUE(statements[1].procedureCall);
  ASSERT_EQ(statements[1].args.size(), 4u);
  EXPECT_EQ(statements[1].args[0].text, "a|b");
  EXPECT_EQ(statements[1].args[2].kind, mel::Argument::Kind::Number);
  EXPECT_EQ(statements[2].args[0].text, "bs.w[2]");

  // Each of these must be refused with a "Syntax error" message: an unclosed string, a variable
  // declaration, call arguments without a comma, text after a call, a name starting with a digit,
  // a brace block, an assignment and a backquoted expression.
  for (const char* bad : {"menu \"open", "string $a = 1;", "f(1 2);", "f(\"a\") x;", "1abc;", "{ upAxis -q -ax; }",
                          "a = b;", "`ls`;"}) {
    EXPECT_FALSE(mel::parse(bad, statements, error)) << bad;
    EXPECT_NE(error.find("Syntax error"), std::string::npos) << bad;
  }
  // Blanks, empty statements and a comment alone parse successfully, and statements ends empty
  // even though the vector was reused from the failed parses.
  EXPECT_TRUE(mel::parse("  ;; // nothing\n", statements, error));
  EXPECT_TRUE(statements.empty());
}

// Each supported command form runs through executeCommand, and the test checks the result type and
// its text; the head rig supplies blendShape1 with two aliased targets, and the scene already
// holds a ZORVEX character and a Hips joint.
TEST_F(Mel, EachFormGivesTheHostsResultType) {
  Scene& scene = Scene::current();
  testing::HeadRigOptions head;
  head.meshes = {{"Teeth", {"jawOpen", "mouthClose"}, "blendShape1"}};
  testing::buildHeadRig(head);
  // Because ZORVEX already exists, the first hikCreateCharacter call below gets ZORVEX1, and the
  // setCharacterObject case must use that returned name.
  scene.createNode("HIKCharacterNode", "ZORVEX");
  scene.createNode("joint", "Hips");

  struct Case {
    const char* mel;
    MCommandResult::Type type;
    std::string text;
  };
  // Array results render as their elements joined by spaces, so aliasAttr gives four elements,
  // alias then plug for each target; a node with no aliases gives an empty array, not an error. A
  // script of several statements yields the last statement's result: one key per statement gives
  // 1, and two attributes in one statement give 2. A menu without a name gets a generated menu1,
  // and the result is its full path. Calls without a value and the empty script give kInvalid.
  const Case cases[] = {
      {"upAxis -q -axis;", MCommandResult::kString, "y"},
      {"upAxis -query -ax", MCommandResult::kString, "y"},
      {"hikCreateCharacter(\"ZORVEX\");", MCommandResult::kString, "ZORVEX1"},  // the name was taken
      {"hikCreateCharacter Hero;", MCommandResult::kString, "Hero"},
      {"setCharacterObject(\"Hips\", \"ZORVEX1\", 1, 0);", MCommandResult::kInvalid, ""},
      {"aliasAttr -q blendShape1;", MCommandResult::kStringArray, "jawOpen weight[0] mouthClose weight[1]"},
      {"aliasAttr -q ZORVEX;", MCommandResult::kStringArray, ""},
      {"setKeyframe blendShape1.jawOpen;setKeyframe blendShape1.mouthClose;", MCommandResult::kInt, "1"},
      {"setKeyframe Hips.rotateX Hips.translateY;", MCommandResult::kInt, "2"},
      {"menu -l \"ZORVEX\" -p \"MayaWindow\" ZORVEX;", MCommandResult::kString, "MayaWindow|ZORVEX"},
      {"menu -label Other;", MCommandResult::kString, "MayaWindow|menu1"},
      {"", MCommandResult::kInvalid, ""},
  };
  // Both the long and short flag spellings are accepted, and so is a missing final semicolon.
  for (const Case& c : cases) {
    MCommandResult result;
    MStatus status = MGlobal::executeCommand(c.mel, result, false, false);
    ASSERT_TRUE(status) << c.mel << ": " << status.errorString();
    EXPECT_EQ(result.resultType(), c.type) << c.mel;
    EXPECT_EQ(result.asText().str(), c.text) << c.mel;
  }
  // No case reported an error, not even the name clash on ZORVEX.
  EXPECT_TRUE(messages(MessageKind::Error).empty());

  // The query reads the scene's current axis, and the MString overload of executeCommand receives
  // the string result directly.
  scene.setUpAxis('z');
  MString axis;
  ASSERT_TRUE(MGlobal::executeCommand("upAxis -q -axis;", axis));
  EXPECT_EQ(axis.str(), "z");
  MCommandResult aliases;
  ASSERT_TRUE(MGlobal::executeCommand("aliasAttr -q blendShape1;", aliases));
  MStringArray array;
  // getResult into an MStringArray succeeds for a kStringArray result; element 3 is the second
  // target's plug, weight[1].
  ASSERT_TRUE(aliases.getResult(array));
  ASSERT_EQ(array.length(), 4u);
  EXPECT_EQ(array[3].str(), "weight[1]");
  MString notAString;
  // Asking for a single string from an array result fails; the elements are not joined.
  EXPECT_FALSE(aliases.getResult(notAString));
}

// A failing command fails the whole call, and its error text appears as the single Error message,
// identical to the status's errorString.
TEST_F(Mel, FailuresAreShownAndStopTheScript) {
  Scene& scene = Scene::current();
  // Two Hand joints, one under L and one under R, make the bare name Hand ambiguous while L|Hand
  // stays unique.
  MObject left = scene.createNode("transform", "L");
  MObject right = scene.createNode("transform", "R");
  scene.createNode("joint", "Hand", left);
  scene.createNode("joint", "Hand", right);
  scene.createNode("HIKCharacterNode", "ZORVEX");
  scene.createNode("blendShape", "bs");

  struct Case {
    const char* mel;
    const char* message;  // a part of the error shown
  };
  // The cases cover an unknown command, a missing flag or argument (where the message only names
  // the command), the edit form of upAxis, a node that is not a character, slot 21 out of range,
  // too few procedure arguments, plugs that cannot be keyed, the unsupported -t flag and a window
  // that does not exist. The last script runs upAxis, then fails on bogus.
  const Case cases[] = {
      {"noSuchCommand;", "Cannot find procedure \"noSuchCommand\"."},
      {"upAxis -q;", "upAxis"},
      {"upAxis -ax z;", "upAxis"},
      {"aliasAttr -q;", "aliasAttr"},
      {"aliasAttr -q nobody;", "No object matches name: nobody"},
      {"aliasAttr jaw bs.weight[0];", "aliasAttr"},
      {"hikCreateCharacter();", "hikCreateCharacter"},
      {"setCharacterObject(\"Hand\", \"ZORVEX\", 14, 0);", "More than one object matches name: Hand"},
      {"setCharacterObject(\"L|Hand\", \"bs\", 14, 0);", "bs is not a character"},
      {"setCharacterObject(\"L|Hand\", \"ZORVEX\", 21, 0);", "21 is not a character slot"},
      {"setCharacterObject(\"L|Hand\", \"ZORVEX\");", "setCharacterObject"},
      {"setKeyframe;", "setKeyframe"},
      {"setKeyframe bs.noSuchTarget;", "No object matches name: bs.noSuchTarget"},
      {"setKeyframe bs.weight;", "cannot be keyed"},
      {"setKeyframe ZORVEX.Hips;", "cannot be keyed"},
      {"setKeyframe -t 10 bs.envelope;", "setKeyframe"},
      {"menu -l \"X\" -p \"NoWindow\" X;", "no window named NoWindow"},
      {"menu -tearOff true X;", "menu"},
      {"upAxis -q -axis; bogus; hikCreateCharacter(\"Late\");", "Cannot find procedure \"bogus\"."},
  };
  for (const Case& c : cases) {
    MCommandResult result;
    MStatus status = MGlobal::executeCommand(c.mel, result);
    EXPECT_FALSE(status) << c.mel;
    EXPECT_NE(status.errorString().str().find(c.message), std::string::npos) << c.mel << ": " << status.errorString();
    std::vector<std::string> errors = messages(MessageKind::Error);
    // Each failing call yields exactly one Error message, and its text matches the returned
    // status.
    ASSERT_EQ(errors.size(), 1u) << c.mel;
    EXPECT_EQ(errors[0], status.errorString().str());
  }
  // Late would have been created by the third statement had execution gone on past bogus.
  EXPECT_TRUE(scene.findNode("Late").isNull());  // the script stopped at "bogus"

  // An explicitly named menu is created once; the same name under the same parent then fails
  // instead of getting a numbered name.
  EXPECT_TRUE(MGlobal::executeCommand("menu -l \"Z\" -p \"MayaWindow\" ZORVEX_MENU;"));
  EXPECT_FALSE(MGlobal::executeCommand("menu -l \"Z\" -p \"MayaWindow\" ZORVEX_MENU;"));  // not unique
}

// Each case's result must name a node that exists and has the requested type, and a node-added
// callback records the order of creation.
TEST_F(Mel, CreateNodeMakesOneNodeOfAnyKind) {
  Scene& scene = Scene::current();
  scene.createNode("transform", "rig");
  std::vector<std::string> added;
  // The callback is registered for "dependNode", so it hears every new node; the lambda casts the
  // client pointer back to added and appends each name.
  MCallbackId id = MDGMessage::addNodeAddedCallback(
      [](MObject& node, void* names) {
        static_cast<std::vector<std::string>*>(names)->push_back(MFnDependencyNode(node).name().str());
      },
      "dependNode", &added);

  struct Case {
    const char* mel;
    const char* result;
    const char* typeName;  // of the node the result names
  };
  // A taken name gets a number (faceShapes becomes faceShapes1) even with -ss. Quoted type and
  // parent arguments act like bare words. For a mesh, the transform takes the given name Face, the
  // shape becomes FaceShape, and the result names the shape.
  const Case cases[] = {
      {"createNode blendShape -n faceShapes;", "faceShapes", "blendShape"},
      {"createNode blendShape -name faceShapes -ss;", "faceShapes1", "blendShape"},  // the name was taken
      {"createNode blendShape;", "blendShape1", "blendShape"},
      {"createNode transform -n CTRL_faceGUI -p rig;", "CTRL_faceGUI", "transform"},
      {"createNode \"transform\" -parent \"rig\" -n mianban_grp;", "mianban_grp", "transform"},
      {"createNode mesh -n Face;", "FaceShape", "mesh"},  // a shape gets a transform above it
      {"createNode HIKCharacterNode -n Hero;", "Hero", "HIKCharacterNode"},
  };
  for (const Case& c : cases) {
    MCommandResult result;
    ASSERT_TRUE(MGlobal::executeCommand(c.mel, result)) << c.mel;
    EXPECT_EQ(result.stringResult().str(), c.result) << c.mel;
    MObject node = scene.findNode(c.result);
    ASSERT_FALSE(node.isNull()) << c.mel;
    EXPECT_EQ(MFnDependencyNode(node).typeName().str(), c.typeName) << c.mel;
  }
  // -parent "rig" placed mianban_grp directly under rig, checked by object identity.
  EXPECT_EQ(MFnDagNode(scene.findNode("mianban_grp")).parent(0), scene.findNode("rig"));
  // Seven commands add eight names because the mesh case creates Face before FaceShape; rig is
  // absent because it was created before the callback was added.
  EXPECT_EQ(added, (std::vector<std::string>{"faceShapes", "faceShapes1", "blendShape1", "CTRL_faceGUI", "mianban_grp",
                                             "Face", "FaceShape", "Hero"}));
  // The callback points at the local vector added, so it must be removed before the test returns
  // and later node creation calls it.
  MMessage::removeCallback(id);

  // Here the result field holds a part of the expected error, and typeName is unused: a missing
  // type, unknown and abstract types, a missing parent, a parent for a non-DAG node, a flag
  // without its text, an unsupported flag and an extra positional word.
  const Case failures[] = {
      {"createNode;", "give the node type", ""},
      {"createNode noSuchType;", "Unknown node type: noSuchType", ""},
      {"createNode dagNode;", "Unknown node type: dagNode", ""},  // abstract
      {"createNode transform -p nobody;", "No object matches name: nobody", ""},
      {"createNode blendShape -p rig;", "cannot have a parent", ""},
      {"createNode transform -n;", "flag -n needs a text", ""},
      {"createNode transform -shared;", "unsupported flag -shared", ""},
      {"createNode transform joint;", "unexpected argument 'joint'", ""},
  };
  for (const Case& c : failures) {
    MStatus status = MGlobal::executeCommand(c.mel);
    EXPECT_FALSE(status) << c.mel;
    EXPECT_NE(status.errorString().str().find(c.result), std::string::npos) << c.mel << ": " << status.errorString();
  }
}

TEST_F(Mel, ACharacterComesWithItsHelperNodes) {
  // The second call collides with ZORVEX, so it creates ZORVEX1, and each call brings its own
  // properties, solver and state nodes, numbered 1 and 2.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(MGlobal::executeCommand("hikCreateCharacter(\"ZORVEX\");"));
  }
  std::vector<std::string> plugInNodes;
  // The expected list fixes the order: each character followed by its three helpers, in creation
  // order.
  for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next()) {
    MFnDependencyNode node(it.thisNode());
    plugInNodes.push_back(node.name().str() + " " + node.typeName().str());
  }
  EXPECT_EQ(plugInNodes, (std::vector<std::string>{
                             "ZORVEX HIKCharacterNode", "HIKproperties1 HIKProperty2State", "HIKSolver1 HIKSolverNode",
                             "HIKState2SK1 HIKState2SK", "ZORVEX1 HIKCharacterNode", "HIKproperties2 HIKProperty2State",
                             "HIKSolver2 HIKSolverNode", "HIKState2SK2 HIKState2SK"}));
}

TEST_F(Mel, SetCharacterObjectConnectsTheSlotAndTakesPaths) {
  Scene& scene = Scene::current();
  MObject reference = scene.createNode("transform", "ZORVEX_Reference");
  // hips is the joint under ZORVEX_Reference; the root-level joint of the same name makes the
  // short name ambiguous, so only the path selects hips.
  MObject hips = scene.createNode("joint", "ZORVEX_Hips", reference);
  scene.createNode("joint", "ZORVEX_Hips");  // a second node of that name elsewhere
  MCommandResult result;
  ASSERT_TRUE(MGlobal::executeCommand("hikCreateCharacter(\"ZORVEX\");", result));
  // The returned name is used rather than assuming it, since character names get numbered on
  // clashes.
  const std::string character = result.stringResult().str();
  // Slot 1 connects to the character's Hips plug and slot 0 to its Reference plug, as the plug
  // checks below show.
  const std::string set = "setCharacterObject(\"ZORVEX_Reference|ZORVEX_Hips\", \"" + character + "\", 1, 0);";
  ASSERT_TRUE(MGlobal::executeCommand(MString(set)));
  ASSERT_TRUE(MGlobal::executeCommand(MString(set)));  // the same assignment twice is fine
  ASSERT_TRUE(MGlobal::executeCommand(
      MString("setCharacterObject(\"ZORVEX_Reference\", \"" + character + "\", 0, 0);")));

  MPlug slot = scene.findPlug(character + ".Hips");
  MPlugArray sources;
  // Taken with these flags, connectedTo returns the slot's incoming connection; repeating the same
  // assignment still leaves just one.
  ASSERT_TRUE(slot.connectedTo(sources, true, false));
  ASSERT_EQ(sources.length(), 1u);
  EXPECT_EQ(sources[0].node(), hips);
  // The source is the joint's message plug, named by its full path because the short name is
  // ambiguous.
  EXPECT_EQ(sources[0].name().str(), "ZORVEX_Reference|ZORVEX_Hips.message");
  EXPECT_EQ(scene.findPlug(character + ".Reference").source().node(), reference);

  // Another object in the same slot replaces the first.
  ASSERT_TRUE(MGlobal::executeCommand(MString("setCharacterObject(\"|ZORVEX_Hips\", \"" + character + "\", 1, 0);")));
  // "|ZORVEX_Hips" is the root-level joint; assigning it moves the slot's source away from hips.
  EXPECT_NE(scene.findPlug(character + ".Hips").source().node(), hips);
}

TEST_F(Mel, SetKeyframeKeysTheCurrentValueIntoTheAttributesCurve) {
  Scene& scene = Scene::current();
  MObject bs = scene.createNode("blendShape", "blendShape1");
  // weight[12] gets the alias jawOpen and weight[3] gets eyeBlinkLeft; plugs looked up by alias
  // reach those same elements.
  scene.setAlias(scene.plug(bs, "weight[12]"), "jawOpen");
  scene.setAlias(scene.plug(bs, "weight[3]"), "eyeBlinkLeft");
  scene.plug(bs, "jawOpen").setDouble(0.5);

  // Keys record this time value, frame 5 in film units.
  MAnimControl::setCurrentTime(MTime(5.0, MTime::kFilm));
  // One curve per keyed attribute: both jawOpen and eyeBlinkLeft get one.
  ASSERT_TRUE(MGlobal::executeCommand("setKeyframe blendShape1.jawOpen;setKeyframe blendShape1.eyeBlinkLeft;"));
  // Moving the time re-evaluates the curve made above; the new value is set after the move.
  MAnimControl::setCurrentTime(MTime(9.0, MTime::kFilm));
  scene.plug(bs, "jawOpen").setDouble(0.75);
  // The second key, at 9 with value 0.75, goes onto the existing curve rather than a new node.
  ASSERT_TRUE(MGlobal::executeCommand("setKeyframe blendShape1.jawOpen;"));

  // The curve is named node_alias, not after weight[12].
  MObject curve = scene.findNode("blendShape1_jawOpen");  // named after the alias
  ASSERT_FALSE(curve.isNull());
  // A blend-shape weight gets a unitless curve; rotation and translation get angular and distance
  // curves further down.
  EXPECT_TRUE(curve.hasFn(MFn::kAnimCurveTimeToUnitless));
  // The curve drives weight[12] directly as the plug's source.
  EXPECT_EQ(scene.plug(bs, "weight[12]").source().node(), curve);
  MFnAnimCurve keys(curve);
  ASSERT_EQ(keys.numKeys(), 2u);  // the second run keyed the same curve
  EXPECT_DOUBLE_EQ(keys.time(0).value(), 5.0);
  EXPECT_DOUBLE_EQ(keys.value(0), 0.5);
  EXPECT_DOUBLE_EQ(keys.time(1).value(), 9.0);
  EXPECT_DOUBLE_EQ(keys.value(1), 0.75);
  EXPECT_FALSE(scene.findNode("blendShape1_eyeBlinkLeft").isNull());

  MObject joint = scene.createNode("joint", "Hips");
  scene.createNode("transform", "driver");
  scene.connect("driver.translateX", "Hips.translateX");
  // translateX already has driver.translateX as its source, so keying fails instead of replacing
  // that connection.
  EXPECT_FALSE(MGlobal::executeCommand("setKeyframe Hips.translateX;"));  // driven by a non-curve
  ASSERT_TRUE(MGlobal::executeCommand("setKeyframe Hips.rotateZ Hips.translateZ;"));
  EXPECT_TRUE(scene.findNode("Hips_rotateZ").hasFn(MFn::kAnimCurveTimeToAngular));
  EXPECT_TRUE(scene.findNode("Hips_translateZ").hasFn(MFn::kAnimCurveTimeToDistance));
  (void)joint;
}

}  // namespace
}  // namespace kinolyt::maya

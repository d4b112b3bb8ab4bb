// Node added, node removed and name changed callbacks.
#include <thread>

#include "platform/maya/MDGMessage.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MNodeMessage.h"
#include "platform/maya/scene.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using Callbacks = HostTest;

// What a callback saw: the event, the node's name and type at that moment, and extra text.
struct Seen {
  std::string event;
  std::string name;
  std::string type;
  std::string text;
  // thread is left out of operator==, so the expected lists below can pass {} for it and still
  // match whatever thread the callback ran on; only the threading test reads it directly.
  std::thread::id thread;
  bool operator==(const Seen& o) const {
    return event == o.event && name == o.name && type == o.type && text == o.text;
  }
};

// One Recorder goes in as the client data pointer of each registration, and the callbacks cast it
// back and append to it, so the order of seen is the order in which the host invoked them.
struct Recorder {
  std::vector<Seen> seen;
  std::string event;  // the event the next registration records
};

// Reads name and type through a function set at the moment of the call, so a removed node must
// still be readable when its callback fires, and a renamed node shows its new name; text carries
// the previous name for renames and is empty otherwise.
Seen describe(const std::string& event, MObject& node, const std::string& text = {}) {
  MFnDependencyNode fn(node);
  return Seen{event, fn.name().str(), fn.typeName().str(), text, std::this_thread::get_id()};
}

// The three callbacks differ only in the event label and, for renames, the previous name passed
// through as text.
void onAdded(MObject& node, void* data) { static_cast<Recorder*>(data)->seen.push_back(describe("added", node)); }
void onRemoved(MObject& node, void* data) { static_cast<Recorder*>(data)->seen.push_back(describe("removed", node)); }
void onRenamed(MObject& node, const MString& previous, void* data) {
  static_cast<Recorder*>(data)->seen.push_back(describe("renamed", node, previous.str()));
}

// The 'dependNode' filter receives every node, while the 'transform' filter also receives the
// joint below but not the locator shape or the blend shape.
TEST_F(Callbacks, AddedAndRemovedFollowTheirTypeFilter) {
  Recorder all;
  Recorder transforms;
  MStatus status;
  // status is passed only to the first registration, so the ASSERT below checks that one alone;
  // the others are checked through their nonzero ids.
  MCallbackId ids[] = {
      MDGMessage::addNodeAddedCallback(onAdded, "dependNode", &all, &status),
      MDGMessage::addNodeRemovedCallback(onRemoved, "dependNode", &all),
      MDGMessage::addNodeAddedCallback(onAdded, "transform", &transforms),
  };
  ASSERT_TRUE(status);
  for (MCallbackId id : ids) EXPECT_NE(id, 0u);
  // An unknown type name and a null function are both refused with id 0 and a failing status.
  EXPECT_EQ(MDGMessage::addNodeAddedCallback(onAdded, "noSuchType", &all, &status), 0u);
  EXPECT_FALSE(status);
  EXPECT_EQ(MDGMessage::addNodeAddedCallback(nullptr, "dependNode", &all, &status), 0u);
  EXPECT_FALSE(status);

  Scene& scene = Scene::current();
  // bs is no transform, so only `all` sees it.
  scene.createNode("blendShape", "bs");
  MObject rig = scene.createNode("locator", "Rig");  // a transform and its shape
  // Hips is parented under rig, so deleting rig below also deletes Hips.
  scene.createNode("joint", "Hips", rig);
  // This one deletion yields three removed events.
  ASSERT_TRUE(scene.deleteNode(rig));

  // Removal reports the children in the order they were added, RigShape then Hips, and the parent
  // last.
  const std::vector<Seen> expectedAll = {
      {"added", "bs", "blendShape", {}, {}},       {"added", "Rig", "transform", {}, {}},
      {"added", "RigShape", "locator", {}, {}},    {"added", "Hips", "joint", {}, {}},
      {"removed", "RigShape", "locator", {}, {}},  // children first, each still readable
      {"removed", "Hips", "joint", {}, {}},        {"removed", "Rig", "transform", {}, {}},
  };
  EXPECT_EQ(all.seen, expectedAll);
  // This recorder has only an added registration, and bs and RigShape are not transforms, so it
  // holds just Rig and Hips.
  const std::vector<Seen> expectedTransforms = {{"added", "Rig", "transform", {}, {}},
                                                {"added", "Hips", "joint", {}, {}}};
  EXPECT_EQ(transforms.seen, expectedTransforms);

  // Each id is removed once; removing the first again gives kInvalidParameter.
  for (MCallbackId id : ids) EXPECT_TRUE(MMessage::removeCallback(id));
  EXPECT_EQ(MMessage::removeCallback(ids[0]).statusCode(), MStatus::kInvalidParameter);
  all.seen.clear();
  // Before removal this node would have reached `all`; the empty list shows the dependNode
  // callbacks are gone.
  scene.createNode("blendShape");
  EXPECT_TRUE(all.seen.empty());
}

// The callback is bound to one node: renames of other nodes, and setting a node's current name
// again, don't fire it.
TEST_F(Callbacks, NameChangedReportsThePreviousNameOfItsNodeOnly) {
  Scene& scene = Scene::current();
  MObject watched = scene.createNode("blendShape", "blendShape1");
  MObject other = scene.createNode("blendShape", "blendShape2");
  Recorder recorder;
  MStatus status;
  MCallbackId id = MNodeMessage::addNameChangedCallback(watched, onRenamed, &recorder, &status);
  ASSERT_TRUE(status);

  MFnDependencyNode(watched).setName("faceShapes");
  MFnDependencyNode(other).setName("teethShapes");
  MFnDependencyNode(watched).setName("faceShapes");  // unchanged: no callback
  MFnDependencyNode(watched).setName("teethShapes");  // altered by the host: reports the given name
  // The second entry traces a clash: teethShapes is already other's name, so the host gives
  // watched teethShapes1, and the callback sees that new name with faceShapes as the previous one.
  const std::vector<Seen> expected = {{"renamed", "faceShapes", "blendShape", "blendShape1", {}},
                                      {"renamed", "teethShapes1", "blendShape", "faceShapes", {}}};
  EXPECT_EQ(recorder.seen, expected);

  ASSERT_TRUE(scene.deleteNode(watched));
  EXPECT_TRUE(MMessage::removeCallback(id));  // still registered after its node went
  MObject nothing;
  // A null MObject cannot be watched: id 0 and a failing status.
  EXPECT_EQ(MNodeMessage::addNameChangedCallback(nothing, onRenamed, &recorder, &status), 0u);
  EXPECT_FALSE(status);
}

// A callback that removes another callback and deletes a node while callbacks run.
struct Meddler {
  // The id to remove on the next call; it is reset to 0 after use so later calls don't remove it
  // again.
  MCallbackId victim = 0;
  int calls = 0;
  // One-shot: it is cleared before the deletion, because deleting a node fires removed callbacks
  // that re-enter meddle with the same Meddler.
  bool deleteOthers = false;
};

void meddle(MObject& node, void* data) {
  auto* meddler = static_cast<Meddler*>(data);
  ++meddler->calls;
  if (meddler->victim != 0) {
    MMessage::removeCallback(meddler->victim);
    meddler->victim = 0;
  }
  if (meddler->deleteOthers) {
    meddler->deleteOthers = false;
    // The node named second is looked up by name and deleted from inside a removal callback of the
    // enclosing deletion.
    Scene::current().deleteNode(Scene::current().findNode("second"));
  }
}

// Registration order decides invocation order: first runs before second and removes it within the
// same event.
TEST_F(Callbacks, CallbacksMayChangeCallbacksAndTheScene) {
  Meddler first;
  Meddler second;
  MDGMessage::addNodeAddedCallback(meddle, "dependNode", &first);
  // first.victim holds second's registration id.
  first.victim = MDGMessage::addNodeAddedCallback(meddle, "dependNode", &second);
  Scene::current().createNode("blendShape");
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);  // removed by the first before its turn

  Meddler remover;
  remover.deleteOthers = true;
  MDGMessage::addNodeRemovedCallback(meddle, "dependNode", &remover);
  Scene& scene = Scene::current();
  MObject rig = scene.createNode("transform", "rig");
  scene.createNode("transform", "first", rig);
  scene.createNode("transform", "second", rig);
  // Deleting rig reports first, then meddle deletes second, whose removal is reported from inside
  // that call, then rig; the outer deletion still succeeds, second is not reported a second time,
  // and no transform is left.
  EXPECT_TRUE(scene.deleteNode(rig));
  EXPECT_TRUE(scene.nodes(FnKind::Transform).empty());
  EXPECT_EQ(remover.calls, 3);  // first, second (deleted by the callback), rig
}

// The callback runs on the thread that executed the command, as the recorded thread id shows.
TEST_F(Callbacks, RunOnTheThreadThatChangesTheScene) {
  Recorder recorder;
  MDGMessage::addNodeAddedCallback(onAdded, "HIKCharacterNode", &recorder);
  std::thread worker([] { MGlobal::executeCommand("hikCreateCharacter(\"ZORVEX\");"); });
  // The id is read before join, since a joined std::thread no longer has an id.
  const std::thread::id workerId = worker.get_id();
  worker.join();
  // The command adds exactly one HIKCharacterNode, named after its argument.
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].name, "ZORVEX");
  EXPECT_EQ(recorder.seen[0].thread, workerId);
}

}  // namespace
}  // namespace kinolyt::maya

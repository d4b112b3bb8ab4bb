// Selection lists and the active selection.
#include "platform/maya/MGlobal.h"
#include "platform/maya/MSelectionList.h"
#include "platform/maya/scene.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using Selection = HostTest;

std::vector<std::string> activeNames() {
  MSelectionList list;
  MGlobal::getActiveSelectionList(list);
  MStringArray names;
  list.getSelectionStrings(names);
  std::vector<std::string> result;
  for (unsigned int i = 0; i < names.length(); ++i) result.push_back(names[i].str());
  return result;
}

TEST_F(Selection, AddByNameAcceptsUniqueNamesAndPathsOnly) {
  Scene& scene = Scene::current();
  MObject left = scene.createNode("transform", "L");
  MObject right = scene.createNode("transform", "R");
  scene.createNode("joint", "Hand", left);
  scene.createNode("joint", "Hand", right);
  scene.createNode("blendShape", "blendShape1");

  struct Case {
    const char* name;
    MStatus::MStatusCode code;
  };
  const Case cases[] = {
      {"blendShape1", MStatus::kSuccess},     {"L|Hand", MStatus::kSuccess},
      {"|R|Hand", MStatus::kSuccess},         {"Hand", MStatus::kInvalidParameter},  // two nodes
      {"blendShape2", MStatus::kNotFound},    {"", MStatus::kNotFound},
      {"blendShape*", MStatus::kNotFound},    {"L||Hand", MStatus::kNotFound},
      {"blendShape1|x", MStatus::kNotFound},
  };
  MSelectionList list;
  for (const Case& c : cases) EXPECT_EQ(list.add(c.name).statusCode(), c.code) << "'" << c.name << "'";
  EXPECT_EQ(list.length(), 3u);
  EXPECT_TRUE(list.add("blendShape1"));  // already there: not added twice
  EXPECT_EQ(list.length(), 3u);
  MObject first;
  ASSERT_TRUE(list.getDependNode(0, first));
  EXPECT_TRUE(first.hasFn(MFn::kBlendShape));
  EXPECT_FALSE(list.getDependNode(3, first));
}

TEST_F(Selection, SetActiveSelectionReplacesAndRefusesDeletedNodes) {
  Scene& scene = Scene::current();
  MObject a = scene.createNode("blendShape", "a");
  MObject b = scene.createNode("blendShape", "b");
  MObject c = scene.createNode("blendShape", "c");
  MSelectionList ab;
  ab.add("a");
  ab.add("b");
  ASSERT_TRUE(MGlobal::setActiveSelectionList(ab));
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"a", "b"}));

  MSelectionList onlyC;
  onlyC.add("c");
  ASSERT_TRUE(MGlobal::setActiveSelectionList(onlyC));  // replaces by default
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"c"}));
  ASSERT_TRUE(MGlobal::setActiveSelectionList(ab, MGlobal::kAddToList));
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"c", "a", "b"}));
  ASSERT_TRUE(MGlobal::setActiveSelectionList(onlyC, MGlobal::kRemoveFromList));
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(MGlobal::setActiveSelectionList(onlyC, MGlobal::kAddToHeadOfList));
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"c", "a", "b"}));
  ASSERT_TRUE(MGlobal::setActiveSelectionList(ab, MGlobal::kXORWithList));
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"c"}));

  // A node deleted after it was added: the list is refused and the selection stays.
  MSelectionList withB;
  withB.add(b);
  scene.deleteNode(b);
  EXPECT_EQ(MGlobal::setActiveSelectionList(withB).statusCode(), MStatus::kInvalidParameter);
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"c"}));
  EXPECT_FALSE(withB.add(b));
  scene.deleteNode(c);
  EXPECT_TRUE(activeNames().empty());  // a deleted node leaves the active selection
  (void)a;
}

}  // namespace
}  // namespace kinolyt::maya

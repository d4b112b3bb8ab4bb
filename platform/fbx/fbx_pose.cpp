/*
 * Holds a pose as a list of node and matrix entries, and turns them into the NbPoseNodes and
 * PoseNode children of its element only when it is written. Every mutator sets dirty_, and
 * prepareForWrite rebuilds those children only then, keeping all other children. The Type child
 * mirrors whether the pose is a bind pose or a rest pose.
 */
#include "platform/fbx/fbx_pose.h"

#include <algorithm>

#include "platform/fbx/fbx_node.h"
#include "platform/fbx/fbx_scene.h"

namespace kinolyt::fbx {

// Written with no property list, and dirty from the start so that even an empty pose gets
// NbPoseNodes 0 on its first write.
FbxPose::FbxPose(FbxManager* manager, const char* name) : FbxObject(manager, name, "Pose", "Pose", "BindPose") {
  hasPropertyList_ = false;
  extra_.emplace_back("Type", std::vector<Value>{Value::string("BindPose")});
  extra_.emplace_back("Version", std::vector<Value>{Value::int32(100)});
  dirty_ = true;
}

FbxPose* FbxPose::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxPose>(container, name) : nullptr;
}

// The sub-class and the Type child are kept the same, both BindPose or both RestPose.
void FbxPose::SetIsBindPose(bool isBindPose) {
  bindPose_ = isBindPose;
  subClass_ = isBindPose ? "BindPose" : "RestPose";
  for (Element& e : extra_)
    if (e.name == "Type") e.values = {Value::string(subClass_)};
  dirty_ = true;
}

// With the default multipleBindPose, a node may be added again as a further entry; with false, its
// first entry is updated in place. The node's id is recorded now for writing, and a node in no
// scene joins the pose's scene.
int FbxPose::Add(FbxNode* node, const FbxMatrix& matrix, bool localMatrix, bool multipleBindPose) {
  if (!node) return -1;
  if (!multipleBindPose) {
    int existing = Find(node);
    if (existing >= 0) {
      entries_[static_cast<size_t>(existing)].matrix = matrix;
      entries_[static_cast<size_t>(existing)].local = localMatrix;
      dirty_ = true;
      return existing;
    }
  }
  entries_.push_back(Entry{node, node->GetUniqueID(), matrix, localMatrix});
  if (scene_ && !node->GetScene()) scene_->addMember(node);
  dirty_ = true;
  return static_cast<int>(entries_.size()) - 1;
}

FbxNode* FbxPose::GetNode(int index) const {
  return (index >= 0 && index < GetCount()) ? entries_[static_cast<size_t>(index)].node : nullptr;
}

// Out-of-range indexes get a shared default-built matrix rather than failing.
const FbxMatrix& FbxPose::GetMatrix(int index) const {
  static const FbxMatrix identity;
  return (index >= 0 && index < GetCount()) ? entries_[static_cast<size_t>(index)].matrix : identity;
}

bool FbxPose::IsLocalMatrix(int index) const {
  return index >= 0 && index < GetCount() && entries_[static_cast<size_t>(index)].local;
}

// Returns the node's first entry; a null or absent node gives -1.
int FbxPose::Find(const FbxNode* node) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (node && entries_[i].node == node) return static_cast<int>(i);
  return -1;
}

void FbxPose::forgetNode(const FbxNode* node) {
  size_t before = entries_.size();
  std::erase_if(entries_, [node](const Entry& e) { return e.node == node; });
  if (entries_.size() != before) dirty_ = true;
}

void FbxPose::prepareForWrite() {
  if (!dirty_) return;
  // The new elements are made in full first, with empty slots for the elements kept, so memory
  // that runs out on the way leaves the pose as it was.
  auto kept = [](const Element& e) { return e.name != "NbPoseNodes" && e.name != "PoseNode"; };
  // Example: with Type and Version kept and two entries, next holds two empty slots, NbPoseNodes
  // 2, then two PoseNode children. Each matrix is written row by row as 16 doubles, and an entry
  // without a node writes its recorded id.
  const size_t keptCount = static_cast<size_t>(std::count_if(extra_.begin(), extra_.end(), kept));
  std::vector<Element> next(keptCount);
  next.reserve(keptCount + 1 + entries_.size());
  next.emplace_back("NbPoseNodes", std::vector<Value>{Value::int32(static_cast<int32_t>(entries_.size()))});
  for (const Entry& entry : entries_) {
    Element& pn = next.emplace_back("PoseNode");
    pn.add("Node", {Value::int64(entry.node ? entry.node->GetUniqueID() : entry.nodeId)});
    std::vector<double> m(16);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m[static_cast<size_t>(r * 4 + c)] = entry.matrix.m[r][c];
    pn.add("Matrix", {Value::float64Array(std::move(m))});
  }
  // Nothing below allocates.
  size_t slot = 0;
  // Kept children fill the leading slots in their old order, and the swap then makes the new list
  // current.
  for (Element& e : extra_)
    if (kept(e)) next[slot++] = std::move(e);
  extra_.swap(next);
  dirty_ = false;
}

}  // namespace kinolyt::fbx

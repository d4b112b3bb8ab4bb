// MItDependencyNodes and MSelectionList.
#include <algorithm>

#include "platform/maya/MItDependencyNodes.h"
#include "platform/maya/MSelectionList.h"
#include "platform/maya/fn_support.h"

using namespace kinolyt::maya;

MItDependencyNodes::MItDependencyNodes(MFn::Type filter, MStatus* status) : filter_(filter) {
  MStatus result = reset(filter);
  setStatus(status, result);
}

MStatus MItDependencyNodes::reset() { return reset(filter_); }

// The nodes are copied from the scene when reset runs, so nodes created later are not seen until
// the next reset. kInvalid means no filter.
MStatus MItDependencyNodes::reset(MFn::Type filter) {
  filter_ = filter;
  nodes_.clear();
  position_ = 0;
  for (const MObject& node : Scene::current().nodes()) {
    if (filter == MFn::kInvalid || node.hasFn(filter)) nodes_.push_back(node);
  }
  return MStatus::kSuccess;
}

// Nodes deleted after the copy was taken are skipped lazily, here and in the const lookups.
void MItDependencyNodes::skipDead() {
  while (position_ < nodes_.size() && livingNodeOf(nodes_[position_]) == nullptr) ++position_;
}

bool MItDependencyNodes::isDone(MStatus* status) const {
  setStatus(status, MStatus());
  // isDone is const, so it scans ahead on a copy of position_, skipping the same dead entries that
  // next would skip.
  std::size_t position = position_;
  while (position < nodes_.size() && livingNodeOf(nodes_[position]) == nullptr) ++position;
  return position >= nodes_.size();
}

MStatus MItDependencyNodes::next() {
  // Skipping first makes the step move past the current living node, not a dead one. Skipping
  // again afterwards leaves position_ on a living node or at the end.
  skipDead();
  if (position_ >= nodes_.size()) return MStatus(MStatus::kFailure, "The iteration is done");
  ++position_;
  skipDead();
  return MStatus::kSuccess;
}

MObject MItDependencyNodes::thisNode(MStatus* status) const {
  std::size_t position = position_;
  while (position < nodes_.size() && livingNodeOf(nodes_[position]) == nullptr) ++position;
  if (position >= nodes_.size()) {
    setStatus(status, MStatus(MStatus::kFailure, "The iteration is done"));
    return MObject();
  }
  setStatus(status, MStatus());
  return nodes_[position];
}

MStatus MSelectionList::add(const MString& matchString, bool searchChildNamespacesToo) {
  MStatus status;
  // The whole match string is resolved through findNode to a single node, and a lookup failure is
  // returned as it is.
  MObject node = Scene::current().findNode(matchString.str(), &status);
  if (!status) return status;
  return add(node, true);
}

MStatus MSelectionList::add(const MObject& object, bool mergeWithExisting) {
  if (livingNodeOf(object) == nullptr) return MStatus(MStatus::kInvalidParameter, "The object is not a node in the scene");
  // With merging, a node already in the list is not added again. Without it, duplicates are kept.
  if (mergeWithExisting && std::find(items_.begin(), items_.end(), object) != items_.end()) return MStatus::kSuccess;
  items_.push_back(object);
  return MStatus::kSuccess;
}

MStatus MSelectionList::remove(unsigned int index) {
  if (index >= items_.size()) return MStatus(MStatus::kInvalidParameter, "No item at that index");
  // Items after the removed one move down by one index.
  items_.erase(items_.begin() + index);
  return MStatus::kSuccess;
}

MStatus MSelectionList::clear() {
  items_.clear();
  return MStatus::kSuccess;
}

unsigned int MSelectionList::length(MStatus* status) const {
  setStatus(status, MStatus());
  return static_cast<unsigned int>(items_.size());
}

bool MSelectionList::isEmpty(MStatus* status) const {
  setStatus(status, MStatus());
  return items_.empty();
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& object) const {
  if (index >= items_.size()) return MStatus(MStatus::kInvalidParameter, "No item at that index");
  object = items_[index];
  return MStatus::kSuccess;
}

bool MSelectionList::hasItem(const MObject& object, MStatus* status) const {
  setStatus(status, MStatus());
  return std::find(items_.begin(), items_.end(), object) != items_.end();
}

MStatus MSelectionList::getSelectionStrings(MStringArray& names) const {
  names.clear();
  for (const MObject& object : items_) {
    // Nodes removed since they were added are left out, so names can be shorter than length().
    if (Node* node = livingNodeOf(object)) names.append(MString(Scene::current().partialPathName(*node)));
  }
  return MStatus::kSuccess;
}

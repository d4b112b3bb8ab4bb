// Poses: bind poses and rest poses, each a list of nodes with one matrix each.
#pragma once

#include <vector>

#include "platform/fbx/fbx_object.h"

namespace kinolyt::fbx {

class FbxNode;

class FbxPose : public FbxObject {
 public:
  static FbxPose* Create(FbxObject* container, const char* name);
  void SetIsBindPose(bool isBindPose);
  bool IsBindPose() const { return bindPose_; }
  bool IsRestPose() const { return !bindPose_; }
  // Adds a node with its matrix; local says the matrix is relative to the node's parent. With
  // multipleBindPose false a node already in the pose keeps one entry, whose matrix is replaced.
  // Returns the entry's index, or -1 for a null node.
  int Add(FbxNode* node, const FbxMatrix& matrix, bool localMatrix = false, bool multipleBindPose = true);
  int GetCount() const { return static_cast<int>(entries_.size()); }
  FbxNode* GetNode(int index) const;
  const FbxMatrix& GetMatrix(int index) const;
  bool IsLocalMatrix(int index) const;
  int Find(const FbxNode* node) const;
  // Drops the entries of a node that is being destroyed.
  void forgetNode(const FbxNode* node);

  void prepareForWrite() override;

 protected:
  FbxPose(FbxManager* manager, const char* name);
  friend class FbxManager;
  friend class SceneReader;

 private:
  struct Entry {
    FbxNode* node;
    int64_t nodeId;  // kept for entries whose node is not in the scene
    FbxMatrix matrix;
    bool local;
  };
  std::vector<Entry> entries_;
  bool bindPose_ = true;
  bool dirty_ = false;
};

}  // namespace kinolyt::fbx

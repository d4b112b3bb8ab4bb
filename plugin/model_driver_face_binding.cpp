// ModelDriver's face bindings: every blend-shape node that deforms the same head as the chosen main
// node, with the weight index of each face slot's chosen target, and the facial controllers of a
// MetaHuman or panel rig found below the rig's root.
//
// The blend-shape walk goes main node -> its skin clusters -> their joints whose name holds "head"
// -> the skin clusters of those joints -> the blend shapes feeding them. In the 2019 and 2020 hosts
// one more node (a groupParts) sits between a blend shape and its skin cluster, so the walk passes
// through one intermediate node of any type there; from 2022 on the deformers connect directly.
#include <QMutexLocker>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/maya/MFn.h"
#include "platform/maya/MFnBlendShapeDeformer.h"
#include "platform/maya/MFnDagNode.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/MPlug.h"
#include "platform/maya/MString.h"
#include "plugin/mel_runner.h"
#include "plugin/model_driver.h"
#include "plugin/name_tables.h"

namespace kinolyt::plugin {

namespace {

// Whether a blend shape reaches its skin cluster through one intermediate node: the 2019 and 2020
// builds.
constexpr bool kThroughIntermediate = KINOLYT_MAYA_RELEASE < 2022;

// Nodes in first-found order, each once.
class NodeSet {
 public:
  void add(const MObject& node) {
    if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end()) nodes_.push_back(node);
  }
  const std::vector<MObject>& nodes() const { return nodes_; }

 private:
  std::vector<MObject> nodes_;
};

// The plugs of a node that have a connection (none for a null or deleted node).
MPlugArray ConnectedPlugs(const MObject& node) {
  MPlugArray plugs;
  MFnDependencyNode(node).getConnections(plugs);
  return plugs;
}

// Calls `visit` with the node of every plug that a connected plug of `node` feeds.
template <typename Visit>
void ForEachDestinationNode(const MObject& node, Visit&& visit) {
  const MPlugArray plugs = ConnectedPlugs(node);
  for (unsigned int p = 0; p < plugs.length(); ++p) {
    MPlugArray destinations;
    plugs[p].destinations(destinations);
    for (unsigned int d = 0; d < destinations.length(); ++d) visit(destinations[d].node());
  }
}

// Calls `visit` with the node feeding every connected plug of `node` that has a source.
template <typename Visit>
void ForEachSourceNode(const MObject& node, Visit&& visit) {
  const MPlugArray plugs = ConnectedPlugs(node);
  for (unsigned int p = 0; p < plugs.length(); ++p) {
    MPlug source = plugs[p].source();
    if (!source.isNull()) visit(source.node());
  }
}

// The skin clusters a blend shape's output reaches (a cluster may appear more than once).
std::vector<MObject> SkinClustersOf(const MObject& blendShape) {
  std::vector<MObject> clusters;
  auto keepCluster = [&clusters](const MObject& node) {
    if (node.hasFn(MFn::kSkinClusterFilter)) clusters.push_back(node);
  };
  ForEachDestinationNode(blendShape, [&](const MObject& next) {
    if (kThroughIntermediate) {
      ForEachDestinationNode(next, keepCluster);
    } else {
      keepCluster(next);
    }
  });
  return clusters;
}

// Whether a joint's name, lower-cased, holds "head" ("Head", "FaceHeadJnt"; not "Neck").
bool IsHeadJoint(const MObject& joint) {
  std::string name = MFnDependencyNode(joint).name().asChar();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name.find("head") != std::string::npos;
}

// Every blend-shape node that deforms a mesh skinned to a head joint of the main node's meshes,
// the main node included when its output reaches such a skin cluster.
std::vector<MObject> HeadBlendShapes(const MObject& mainBlendShape) {
  NodeSet headJoints;
  for (const MObject& cluster : SkinClustersOf(mainBlendShape)) {
    ForEachSourceNode(cluster, [&](const MObject& source) {
      if (source.hasFn(MFn::kJoint) && IsHeadJoint(source)) headJoints.add(source);
    });
  }
  NodeSet headClusters;
  for (const MObject& joint : headJoints.nodes()) {
    ForEachDestinationNode(joint, [&](const MObject& destination) {
      if (destination.hasFn(MFn::kSkinClusterFilter)) headClusters.add(destination);
    });
  }
  NodeSet blendShapes;
  auto keepBlendShape = [&blendShapes](const MObject& node) {
    if (node.hasFn(MFn::kBlendShape)) blendShapes.add(node);
  };
  for (const MObject& cluster : headClusters.nodes()) {
    ForEachSourceNode(cluster, [&](const MObject& source) {
      if (kThroughIntermediate) {
        ForEachSourceNode(source, keepBlendShape);
      } else {
        keepBlendShape(source);
      }
    });
  }
  return blendShapes.nodes();
}

void ReleaseBindings(std::vector<BlendShapeBinding>& bindings) {
  for (BlendShapeBinding& binding : bindings) {
    delete binding.deformer;
    binding.deformer = nullptr;
  }
  bindings.clear();
}

template <std::size_t N>
std::array<MObject, N> FindControllers(const NamedNodeList& nodes, const std::array<const char*, N>& names) {
  std::array<MObject, N> found;
  for (const auto& [nodeName, node] : nodes) {
    for (std::size_t row = 0; row < N; ++row) {
      if (!found[row].isNull()) continue;
      const std::string_view name = names[row];
      const std::size_t at = nodeName.find(name);
      // At most one character may follow the name: a trailing digit, never a longer name's tail.
      if (at == std::string::npos || nodeName.size() >= at + name.size() + 2) continue;
      found[row] = node;
      break;
    }
  }
  return found;
}

// The transforms at and below `root`, breadth first, children in index order.
NamedNodeList TransformsBelow(const MObject& root) {
  NamedNodeList list;
  if (!root.hasFn(MFn::kDagNode)) return list;
  std::deque<MObject> queue{root};
  MFnDagNode dag;
  while (!queue.empty()) {
    MObject node = queue.front();
    queue.pop_front();
    // A shape below a controller carries no controller; only transforms (joints too) are listed.
    if (!node.hasFn(MFn::kTransform) || !dag.setObject(node)) continue;
    for (unsigned int i = 0; i < dag.childCount(); ++i) queue.push_back(dag.child(i));
    list.emplace_back(dag.name().asChar(), node);
  }
  return list;
}

// Binds every controller found, releasing the function set a binding replaces; rows found nowhere
// keep their binding.
template <std::size_t N>
void BindFound(const std::array<MObject, N>& found, std::array<MFnTransform*, N>& bindings) {
  for (std::size_t i = 0; i < N; ++i) {
    if (found[i].isNull()) continue;
    delete bindings[i];
    bindings[i] = new MFnTransform(found[i]);
  }
}

template <std::size_t N>
void ReleaseControllers(std::array<MFnTransform*, N>& bindings) {
  for (MFnTransform*& binding : bindings) {
    delete binding;
    binding = nullptr;
  }
}

}  // namespace

std::array<MObject, kMetaHumanControllerCount> FindMetaHumanControllers(const NamedNodeList& nodes) {
  return FindControllers(nodes, kMetaHumanControllerNames);
}

std::array<MObject, kPanelControllerCount> FindPanelControllers(const NamedNodeList& nodes) {
  return FindControllers(nodes, kPanelControllerNames);
}

void ModelDriver::BindBlendShapes(const MObject& mainBlendShape,
                                  const std::array<std::string, kFaceSlotCount>& chosenTargets) {
  QMutexLocker lock(&mutex);
  const std::vector<MObject> blendShapes = HeadBlendShapes(mainBlendShape);
  // The caller clears the list first; bindings still held are released here all the same, once.
  ReleaseBindings(blendShapeBindings);
  for (const MObject& node : blendShapes) {
    const std::string nodeName = MFnDependencyNode(node).name().asChar();
    std::vector<AliasEntry> aliases;
    if (!Mel::WaitMelJob(Mel::AliasQueryJob(nodeName, aliases))) continue;
    BlendShapeBinding binding;
    binding.weightIndex.fill(-1);
    bool anyBound = false;
    for (int slot = 0; slot < kFaceSlotCount; ++slot) {
      const std::string& chosen = chosenTargets[slot];
      if (chosen.empty()) continue;
      auto row = std::find_if(aliases.begin(), aliases.end(), [&](const AliasEntry& e) { return e.alias == chosen; });
      if (row == aliases.end()) continue;
      binding.targetName[slot] = row->alias;
      binding.weightIndex[slot] = static_cast<std::int32_t>(row->weightIndex);
      anyBound = true;
    }
    if (!anyBound) continue;
    binding.nodeName = nodeName;
    binding.deformer = new MFnBlendShapeDeformer(node);
    blendShapeBindings.push_back(std::move(binding));
  }
}

void ModelDriver::ClearBlendShapeBindings() {
  QMutexLocker lock(&mutex);
  ReleaseBindings(blendShapeBindings);
}

void ModelDriver::BindControllers(const MObject& guiRoot) {
  QMutexLocker lock(&mutex);
  const NamedNodeList nodes = TransformsBelow(guiRoot);
  switch (expressionMode) {
    case ExpressionMode::MetaHuman:
      BindFound(FindMetaHumanControllers(nodes), metaHumanControllers);
      break;
    case ExpressionMode::Panel:
      BindFound(FindPanelControllers(nodes), panelControllers);
      break;
    default:
      break;
  }
}

void ModelDriver::ClearControllerBinding() {
  QMutexLocker lock(&mutex);
  switch (expressionMode) {
    case ExpressionMode::MetaHuman:
      ReleaseControllers(metaHumanControllers);
      break;
    case ExpressionMode::Panel:
      ReleaseControllers(panelControllers);
      break;
    default:
      break;
  }
}

}  // namespace kinolyt::plugin

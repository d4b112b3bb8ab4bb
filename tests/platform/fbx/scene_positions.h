// World positions of the nodes of a kit scene at a key time: every animated translation, rotation
// and scaling channel of a layer takes its key value at that time, then the kit's transform chain
// gives each node's global translation.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fbx/fbx_kit.h"

namespace kinolyt::fbx::test {

using Positions = std::map<std::string, FbxVector4>;

// Every node below the scene's root, parents before children.
std::vector<FbxNode*> sceneNodes(FbxScene* scene);

// The times (ticks) at which every transform curve of the layer has a key: the times at which the
// whole pose is given by keys. Empty without a layer or without transform curves.
std::vector<int64_t> fullKeyTimes(FbxScene* scene, FbxAnimLayer* layer);

// Global translations of all nodes with the layer's keys at the time applied (no layer: the rest
// pose). Nothing when a transform curve of the layer has no key at that time. The animated
// properties get their values back afterwards (as the nodes' own, also where they came from a
// property template).
std::optional<Positions> kitWorldPositions(FbxScene* scene, FbxAnimLayer* layer, int64_t ticks);

}  // namespace kinolyt::fbx::test

// Assimp as the reference reader of the FBX kit tests: a file read by Assimp with one node per FBX
// node (pivots, pre- and post-rotations folded into the node), and the world positions of its
// nodes at rest or at a key time of its first animation.
#pragma once

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <optional>
#include <string>

#include "platform/fbx/fbx_kit.h"
#include "tests/platform/fbx/scene_positions.h"

namespace kinolyt::fbx::test {

// Reads a file; null when Assimp cannot read it (importer.GetErrorString() says why).
const aiScene* readWithAssimp(Assimp::Importer& importer, const std::string& path);

const aiNode* findAssimpNode(const aiNode* n, const std::string& name);

// Assimp's matrices are row-major for column vectors; the kit's are stored transposed.
FbxAMatrix fromAssimp(const aiMatrix4x4& a);
// The product of the node's transformations up to (without) Assimp's root node.
FbxAMatrix assimpGlobal(const aiNode* n);

// World positions of every node below Assimp's root, at rest (seconds < 0) or with the keys of the
// first animation at that time. Nothing when an animated node has no key at that time.
std::optional<Positions> assimpWorldPositions(const aiScene* scene, double seconds);

}  // namespace kinolyt::fbx::test

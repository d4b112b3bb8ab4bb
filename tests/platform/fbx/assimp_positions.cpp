#include "tests/platform/fbx/assimp_positions.h"

#include <assimp/config.h>

#include <cmath>
#include <functional>
#include <map>

// Assimp 5.2 leaks a few objects of its own when it converts FBX meshes with skins or blend shapes
// (Blender's files as well as the kit's); the leak checker of the sanitizer builds leaves those to it
// in every program that reads through here.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\n";
}

namespace kinolyt::fbx::test {

const aiScene* readWithAssimp(Assimp::Importer& importer, const std::string& path) {
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  return importer.ReadFile(path, 0);
}

const aiNode* findAssimpNode(const aiNode* n, const std::string& name) {
  if (name == n->mName.C_Str()) return n;
  for (unsigned i = 0; i < n->mNumChildren; ++i)
    if (const aiNode* f = findAssimpNode(n->mChildren[i], name)) return f;
  return nullptr;
}

FbxAMatrix fromAssimp(const aiMatrix4x4& a) {
  FbxAMatrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[c][r] = a[r][c];
  return m;
}

FbxAMatrix assimpGlobal(const aiNode* n) {
  FbxAMatrix m = fromAssimp(n->mTransformation);
  for (const aiNode* p = n->mParent; p && p->mParent; p = p->mParent) m = fromAssimp(p->mTransformation) * m;
  return m;
}

namespace {

// The key of a track at a time; a track of one key holds at every time.
template <typename Key>
const Key* keyAt(const Key* keys, unsigned count, double ticks, double tolerance) {
  for (unsigned i = 0; i < count; ++i)
    if (std::fabs(keys[i].mTime - ticks) <= tolerance) return &keys[i];
  return count == 1 ? &keys[0] : nullptr;
}

}  // namespace

std::optional<Positions> assimpWorldPositions(const aiScene* scene, double seconds) {
  std::map<std::string, const aiNodeAnim*> channels;
  double ticksPerSecond = 1.0;
  if (seconds >= 0 && scene->mNumAnimations > 0) {
    const aiAnimation* anim = scene->mAnimations[0];
    ticksPerSecond = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
    for (unsigned i = 0; i < anim->mNumChannels; ++i) channels[anim->mChannels[i]->mNodeName.C_Str()] = anim->mChannels[i];
  }
  double ticks = seconds * ticksPerSecond, tolerance = 1e-6 * ticksPerSecond;
  Positions out;
  bool complete = true;
  std::function<void(const aiNode*, const FbxAMatrix&)> walk = [&](const aiNode* n, const FbxAMatrix& parent) {
    FbxAMatrix local = fromAssimp(n->mTransformation);
    auto it = channels.find(n->mName.C_Str());
    if (it != channels.end()) {
      const aiNodeAnim* ch = it->second;
      const aiVectorKey* t = keyAt(ch->mPositionKeys, ch->mNumPositionKeys, ticks, tolerance);
      const aiQuatKey* r = keyAt(ch->mRotationKeys, ch->mNumRotationKeys, ticks, tolerance);
      const aiVectorKey* s = keyAt(ch->mScalingKeys, ch->mNumScalingKeys, ticks, tolerance);
      if (!t || !r || !s) {
        complete = false;
        return;
      }
      aiMatrix4x4 m(s->mValue, r->mValue, t->mValue);
      local = fromAssimp(m);
    }
    FbxAMatrix global = parent * local;
    out[n->mName.C_Str()] = global.GetT();
    for (unsigned i = 0; i < n->mNumChildren; ++i) walk(n->mChildren[i], global);
  };
  for (unsigned i = 0; i < scene->mRootNode->mNumChildren; ++i) walk(scene->mRootNode->mChildren[i], FbxAMatrix());
  if (!complete) return std::nullopt;
  return out;
}

}  // namespace kinolyt::fbx::test

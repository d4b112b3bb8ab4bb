// A small character built through the FBX kit's scene calls, the way the FBX export and model
// writing use them: a skeleton with rotated rest poses, a mesh with a blend shape of three
// channels, a bind pose and one animation stack with keys on translation, rotation and a
// blend-shape channel.
#pragma once

#include <string>

#include "platform/fbx/fbx_kit.h"

namespace kinolyt::fbx::test {

struct KitCharacter {
  FbxManager* manager = nullptr;
  FbxScene* scene = nullptr;
  FbxAnimStack* stack = nullptr;
  FbxAnimLayer* layer = nullptr;
};

// Key count of every animated curve of the character, and the key spacing in seconds.
inline constexpr int kCharacterKeys = 5;
inline constexpr double kCharacterKeyStep = 0.04;

// Builds the character into a new manager and scene (the caller destroys the manager), with the
// given number of keys per animated curve; one key makes a one-frame take at time 0, whose stack
// spans 0..0.
KitCharacter buildKitCharacter(int keys = kCharacterKeys);

std::string fixturePath(const std::string& name);

// A scratch folder of the test process, with a trailing slash.
std::string scratchDir();

}  // namespace kinolyt::fbx::test

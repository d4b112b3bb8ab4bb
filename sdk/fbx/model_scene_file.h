// Loading a user's FBX character model into a scene, and saving the scene with its new animation.
//
// loadModelScene imports the model with every kind of data (materials, textures, links, shapes,
// gobos, animation, global settings) and refuses a scene that fails the kit's data checks
// (animation curves and layers, geometry, other data; no cycle check). A password-protected model
// is refused with "无法读取有密码保护的fbx模型文件！": the kit cannot decrypt it, so no password
// is asked for and standard input is never read. Any other model that does not load is refused
// with "fbx模型文件读取失败：<path>（<reason>）！": the kit's reason (the file is missing or is
// not FBX, the first damage the reader found, or the first problem of the scene check).
//
// saveModelScene writes the scene in a writer format of the kit's registry (an index outside it
// selects the ASCII writer) to a temporary file in the target's folder, and renames it onto the
// target only when the whole file was written: a failed save leaves no partial file and never
// touches an existing one (the model itself included, when it is saved onto its own path).
#pragma once

#include "platform/fbx/fbx_kit.h"

namespace kinolyt {

// True when the model was imported into the scene and passed the check.
bool loadModelScene(fbx::FbxManager* manager, fbx::FbxScene* scene, const char* path);

// True when the scene was written to `path`.
bool saveModelScene(fbx::FbxManager* manager, fbx::FbxScene* scene, const char* path, int writerFormat, bool embed);

}  // namespace kinolyt

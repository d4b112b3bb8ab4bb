// Loading a user's FBX character model into a scene, and saving the scene with its new animation.
//
// loadModelScene imports the model with every kind of data (materials, textures, links, shapes,
// gobos, animation, global settings) and refuses a scene that fails the kit's data checks
// (animation curves and layers, geometry, other data; no cycle check). A model the importer
// reports as password-protected is imported once more with a password: one whitespace-delimited
// word (at most 1,023 bytes) from the password provider, which reads the host process's standard
// input unless a test or a host put another in its place. The password is never written anywhere.
//
// saveModelScene writes the scene in a writer format of the kit's registry (an index outside it
// selects the ASCII writer) to a temporary file in the target's folder, and renames it onto the
// target only when the whole file was written: a failed save leaves no partial file and never
// touches an existing one (the model itself included, when it is saved onto its own path).
#pragma once

#include <functional>
#include <string>

#include "platform/fbx/fbx_kit.h"

namespace kinolyt {

// Gives the password of a protected model: one word, empty when there is none.
using ModelPasswordProvider = std::function<std::string()>;
// nullptr (an empty function) restores the reader of standard input.
void setModelPasswordProvider(ModelPasswordProvider provider);

// True when the model was imported into the scene and (on the first attempt) passed the check.
bool loadModelScene(fbx::FbxManager* manager, fbx::FbxScene* scene, const char* path);

// True when the scene was written to `path`.
bool saveModelScene(fbx::FbxManager* manager, fbx::FbxScene* scene, const char* path, int writerFormat, bool embed);

}  // namespace kinolyt

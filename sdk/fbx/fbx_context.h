// The FBX kit calls that both FBX writers share: a new manager with its IO settings and an empty
// scene, and the save of a scene in a chosen writer format.
//
// Writer formats are the kit's registry: 0 is binary FBX 7.4, 1 is ASCII FBX. An index outside
// the registry selects the first FBX writer whose description contains "ascii" (so ASCII), or the
// native (binary) writer when there is none.
#pragma once

#include <functional>
#include <string>

#include "platform/fbx/fbx_kit.h"

namespace kinolyt {

// What an FBX export that cannot go on prints: memory ran out (for the kit's manager and scene,
// the key records, the curves or the file's text; an ASCII file of a long take is large), or the
// text that starts "<failed>：<reason>！" for any other error thrown below the export.
inline constexpr const char* kFbxExportOutOfMemory = "内存不足，FBX导出失败！";
inline constexpr const char* kFbxExportFailed = "FBX导出失败";

// Creates the manager (with IO settings "IOSRoot") and the scene "My Scene". False, with both
// null and nothing left behind, when the kit cannot create them.
bool createFbxContext(fbx::FbxManager*& manager, fbx::FbxScene*& scene);

// The writer format that saveFbxScene uses for `writerFormat`.
int chooseFbxWriterFormat(fbx::FbxManager* manager, int writerFormat);

// Writes the scene into the file open for writing as `fd` (from its start, through the descriptor
// only; the descriptor stays open) in the chosen writer format, with the export option
// "Export|AdvOptGrp|Fbx|EMBEDDED" set to `embed`. False when the exporter cannot be initialised
// on the descriptor or the export fails; `error` then says why.
bool saveFbxScene(fbx::FbxManager* manager, fbx::FbxScene* scene, int fd, int writerFormat,
                  std::string* error = nullptr, bool embed = false);

// The save of an export: the scene is written beside `target` into a temporary file (ReplacingFile:
// created exclusively and written through its own descriptor, so a link put in its place is never
// written through), which is renamed onto `target` only when the save succeeded and `wanted(true)`
// still holds afterwards (the export was not cancelled meanwhile); `wanted(false)` is asked before
// anything is written. Otherwise no file is left behind and an existing target is untouched.
// False, with a message on the console for a failure (not for a cancel).
bool saveFbxSceneReplacing(fbx::FbxManager* manager, fbx::FbxScene* scene, const std::string& target,
                           int writerFormat, const std::function<bool(bool written)>& wanted, bool embed = false);

}  // namespace kinolyt

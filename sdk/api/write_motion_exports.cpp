// Writing an imported take onto a user's FBX character: the settings load, start, cancel and
// progress of the import/export family. An index without an instance does nothing and returns
// false; a null progress record is not written.
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/export_guard.h"
#include "sdk/api/registries.h"
#include "sdk/instance/import_export.h"

using kinolyt::findImportExport;
using kinolyt::ImportExport;

extern "C" {

bool IELoadWriteMotionSettingsJson(int index, const char* jsonPath) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    ImportExport* ie = findImportExport(index);
    return ie != nullptr && ie->writeMotion().loadSettingsJson(jsonPath);
  });
}

bool IEStartWriteMotionToFbx(int index, const char* modelPath, const char* savePath) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    ImportExport* ie = findImportExport(index);
    return ie != nullptr && ie->writeMotion().start(modelPath, savePath);
  });
}

void IECancelWriteMotionToFbx(int index) {
  kinolyt::guardExport(__func__, [&] {
    if (ImportExport* ie = findImportExport(index)) ie->writeMotion().cancel();
  });
}

void IEGetWriteMotionProgress(int index, TaskProgress* out) {
  kinolyt::guardExport(__func__, [&] {
    ImportExport* ie = findImportExport(index);
    if (ie != nullptr && out != nullptr) *out = ie->writeMotion().progress();
  });
}

}  // extern "C"

// The BVH export of the import/export family: start, cancel and progress. An index without an
// instance does nothing and returns false; a null progress record is not written.
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/export_guard.h"
#include "sdk/api/registries.h"
#include "sdk/instance/import_export.h"

using kinolyt::findImportExport;
using kinolyt::ImportExport;

extern "C" {

bool IEStartExportBvh(int index, const char* path, int nameScheme, int rotationOrder, int rootJoint, int pathIsUtf8) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    ImportExport* ie = findImportExport(index);
    return ie != nullptr && ie->exportBvh().start(path, nameScheme, rotationOrder, rootJoint, pathIsUtf8);
  });
}

void IECancelExportBvh(int index) {
  kinolyt::guardExport(__func__, [&] {
    if (ImportExport* ie = findImportExport(index)) ie->exportBvh().cancel();
  });
}

void IEGetExportProgressBvh(int index, TaskProgress* out) {
  kinolyt::guardExport(__func__, [&] {
    ImportExport* ie = findImportExport(index);
    if (ie != nullptr && out != nullptr) *out = ie->exportBvh().progress();
  });
}

}  // extern "C"

// The FBX export of the import/export family: start, cancel, progress and the frames between two
// exported frames. An index without an instance does nothing and returns false or 0; a null
// progress record is not written.
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/export_guard.h"
#include "sdk/api/registries.h"
#include "sdk/instance/import_export.h"

using kinolyt::findImportExport;
using kinolyt::ImportExport;

extern "C" {

bool IEStartExportFbx(int index, const char* path, int writerFormat, int type) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    ImportExport* ie = findImportExport(index);
    return ie != nullptr && ie->exportFbx().start(path, writerFormat, type);
  });
}

void IECancelExportFbx(int index) {
  kinolyt::guardExport(__func__, [&] {
    if (ImportExport* ie = findImportExport(index)) ie->exportFbx().cancel();
  });
}

void IEGetExportProgressFbx(int index, TaskProgress* out) {
  kinolyt::guardExport(__func__, [&] {
    ImportExport* ie = findImportExport(index);
    if (ie != nullptr && out != nullptr) *out = ie->exportFbx().progress();
  });
}

void IESetFramesBetweenTwoExportFramesFbx(int index, int frames) {
  kinolyt::guardExport(__func__, [&] {
    if (ImportExport* ie = findImportExport(index)) ie->exportFbx().setFramesBetween(frames);
  });
}

int IEGetFramesBetweenTwoExportFramesFbx(int index) {
  return kinolyt::guardExport(__func__, 0, [&]() -> int {
    ImportExport* ie = findImportExport(index);
    return ie != nullptr ? ie->exportFbx().framesBetween() : 0;
  });
}

}  // extern "C"

// The import/export family of the C interface: instances, the import of raw capture files and
// text motion files, imported frames and T-poses, and retargeting. Every export that takes a user
// refuses a user below -1 first; an index without an instance does nothing, writes no
// out-argument and returns false, 0 or nothing. A null out-argument or array is treated as a
// call that cannot be served (false, nothing written).
#include <memory>

#include "platform/os/console.h"
#include "platform/os/message_box.h"
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/export_guard.h"
#include "sdk/api/code_page.h"
#include "sdk/api/registries.h"
#include "sdk/files/caller_path.h"
#include "sdk/instance/import_export.h"
#include "sdk/files/mt_password.h"

using kinolyt::findImportExport;
using kinolyt::ImportExport;

namespace {

// Paths given with pathIsUtf8 = 1 reach the import tasks through the code-page layer.
struct InstallPathConversion {
  // The constructor runs when this unit's globals are initialized, so utf8ToAnsi is installed as
  // the path conversion without any export having to be called first.
  InstallPathConversion() { kinolyt::setUtf8ToAnsiConversion(&kinolyt::utf8ToAnsi); }
} gInstallPathConversion;

}  // namespace

extern "C" {

// A repeated IEAdd on an index is a no-op, so the existing instance keeps its imported data and
// any running task; to start fresh, call IERemove first.
void IEAdd(int index) {
  kinolyt::guardExport(__func__, [&] {
    kinolyt::IERegistry& registry = kinolyt::ieRegistry();
    if (registry.find(index) != registry.end()) return;  // the index keeps its instance
    registry.emplace(index, std::make_unique<ImportExport>());
  });
}

// An index with no entry returns at once; otherwise the instance is destroyed by the reset and
// only then is the entry erased.
void IERemove(int index) {
  kinolyt::guardExport(__func__, [&] {
    kinolyt::IERegistry& registry = kinolyt::ieRegistry();
    auto it = registry.find(index);
    if (it == registry.end()) return;
    it->second.reset();  // stops and joins the instance's workers
    registry.erase(it);
  });
}

bool IEIsExist(int index) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    return findImportExport(index) != nullptr;
  });
}

// The && chain calls startImport only when an instance exists; false means either no instance or a
// refusal by startImport, and the caller cannot tell these apart without IEIsExist.
bool IEStartImport(int index, const char* path, int pathIsUtf8) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    ImportExport* ie = findImportExport(index);
    return ie != nullptr && ie->dataImport().startImport(path, pathIsUtf8);
  });
}

void IECancelImport(int index) {
  kinolyt::guardExport(__func__, [&] {
    if (ImportExport* ie = findImportExport(index)) ie->dataImport().cancelImport();
  });
}

void IEGetImportProgress(int index, TaskProgress* out) {
  kinolyt::guardExport(__func__, [&] {
    ImportExport* ie = findImportExport(index);
    if (ie != nullptr && out != nullptr) *out = ie->dataImport().importProgress();
  });
}

// The frame count is a size_t; counts above the int range clamp rather than wrap, so 3,000,000,000
// frames read as 2147483647 instead of a negative number.
int IEGetImportedFrames(int index) {
  return kinolyt::guardExport(__func__, 0, [&]() -> int {
    ImportExport* ie = findImportExport(index);
    if (ie == nullptr) return 0;
    const size_t frames = ie->dataImport().frameCount();
    return frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(frames);
  });
}

// A user of -1 passes the check; -2 and below return false before the instance is even looked up.
// A null out returns false without calling getImportMotionData.
bool IEGetImportMotionData(int index, MocapData* out, int frame, int user) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    if (user < -1) return false;
    ImportExport* ie = findImportExport(index);
    return ie != nullptr && out != nullptr && ie->getImportMotionData(*out, frame, user);
  });
}

// Same guards as IEGetImportMotionData; coordinateType goes through to getImportMotionDataW
// unchecked.
bool IEGetImportMotionDataW(int index, MocapData* out, int coordinateType, int frame, int user) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    if (user < -1) return false;
    ImportExport* ie = findImportExport(index);
    return ie != nullptr && out != nullptr && ie->getImportMotionDataW(*out, coordinateType, frame, user);
  });
}

// Takes no user, so there is no user check; each array must hold its rows of three floats, 23 for
// the body and 20 per hand.
bool IEGetInitialTposePositionInFile(int index, int coordinateType, float body[23][3],
                                     float rightHand[20][3], float leftHand[20][3]) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    ImportExport* ie = findImportExport(index);
    if (ie == nullptr || body == nullptr || rightHand == nullptr || leftHand == nullptr) return false;
    return ie->dataImport().getInitialTposePositionInFile(coordinateType, body, rightHand, leftHand);
  });
}

bool IEGetInitialTposePosition(int index, int coordinateType, float body[23][3], float rightHand[20][3],
                               float leftHand[20][3], int user) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    if (user < -1) return false;
    ImportExport* ie = findImportExport(index);
    if (ie == nullptr || body == nullptr || rightHand == nullptr || leftHand == nullptr) return false;
    return ie->dataImport().getInitialTposePosition(coordinateType, body, rightHand, leftHand, user);
  });
}

// The password is checked before the instance lookup, so a wrong password brings up the console
// line and the message box even for an index without an instance.
bool IEImport_mt(int index, const char* path, int pathIsUtf8, const char* password) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    if (!kinolyt::mtPasswordMatches(password)) {
      kinolyt::os::consoleWrite("The password is wrong!\n");
      kinolyt::os::showMessageBox("Warning", "The password is wrong!");
      return false;
    }
    ImportExport* ie = findImportExport(index);
    return ie != nullptr && ie->importMt(path, pathIsUtf8);
  });
}

// The user check and then the instance and array checks all run before startRedirection, so a
// refused call leaves the instance untouched.
bool IEStartRedirection(int index, int coordinateType, const float body[23][3], const float rightHand[20][3],
                        const float leftHand[20][3], int user) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    if (user < -1) return false;
    ImportExport* ie = findImportExport(index);
    if (ie == nullptr || body == nullptr || rightHand == nullptr || leftHand == nullptr) return false;
    return ie->startRedirection(coordinateType, body, rightHand, leftHand, user);
  });
}

bool IEIsNeedRedirection(int index, int coordinateType, const float body[23][3], const float rightHand[20][3],
                         const float leftHand[20][3], int user) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    if (user < -1) return false;
    ImportExport* ie = findImportExport(index);
    if (ie == nullptr || body == nullptr || rightHand == nullptr || leftHand == nullptr) return false;
    return ie->isNeedRedirection(coordinateType, body, rightHand, leftHand, user);
  });
}

// The progress record is copied into *out; with no instance or a null out nothing is written, so
// the caller should preset the record.
void IEGetRedirectionProgress(int index, TaskProgress* out) {
  kinolyt::guardExport(__func__, [&] {
    ImportExport* ie = findImportExport(index);
    if (ie != nullptr && out != nullptr) *out = ie->dataImport().redirectProgress();
  });
}

bool IERemoveUserRedirectedData(int index, int user) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    if (user < -1) return false;
    ImportExport* ie = findImportExport(index);
    return ie != nullptr && ie->dataImport().removeUserRedirectedData(user);
  });
}

// Walks every registered instance and stops at the first one whose removal fails: instances
// already visited have lost the user's data, and those after it are not touched. With no instances
// registered it returns true.
bool IERemoveAllFileUserRedirectedData(int user) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    if (user < -1) return false;
    for (auto& [index, ie] : kinolyt::ieRegistry()) {
      if (!ie->dataImport().removeUserRedirectedData(user)) return false;
    }
    return true;
  });
}

// Same early stop as IERemoveAllFileUserRedirectedData, with removeAllRedirectedData on each
// instance; an empty registry gives true.
bool IERemoveAllRedirectedData(void) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    for (auto& [index, ie] : kinolyt::ieRegistry()) {
      if (!ie->dataImport().removeAllRedirectedData()) return false;
    }
    return true;
  });
}

}  // extern "C"

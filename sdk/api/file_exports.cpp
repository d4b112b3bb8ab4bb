// The file functions of the C interface: the file-open dialogs for raw capture files and text
// motion files, the folder dialog, the host program's folder, the default export name and file
// deletion. Texts handed out are in the ANSI code page and stay valid until the next call of the
// same function.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/dialogs.h"
#include "platform/os/module_path.h"
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/export_guard.h"
#include "sdk/api/code_page.h"
#include "sdk/files/default_name.h"
#include "sdk/files/delete_file.h"

namespace {

// The text last handed out by one function.
class ReturnedText {
 public:
  const char* hold(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = std::move(text);
    return text_.c_str();
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

ReturnedText gFilePath;
ReturnedText gFilePathMt;
ReturnedText gDefaultFolderPath;
ReturnedText gDefaultName;
ReturnedText gFolderPath;

constexpr size_t kDialogPathLength = 260;

std::string chooseFile(std::vector<kinolyt::os::DialogFilter> filters) {
  kinolyt::os::OpenFileDialogRequest request;
  request.filters = std::move(filters);
  request.initialFolder = kinolyt::os::executableFolder();
  request.maxPathLength = kDialogPathLength;
  return kinolyt::wideToAnsi(kinolyt::os::dialogProvider().openFile(request));
}

}  // namespace

extern "C" {

const char* IEGetFilePath(void) {
  return kinolyt::guardExport(__func__, "", [&]() -> const char* {
    return gFilePath.hold(chooseFile({{"qdat文件(*.qdat)", "*.qdat"}, {"所有文件(*.*)", "*.*"}}));
  });
}

const char* IEGetFilePath_mt(void) {
  return kinolyt::guardExport(__func__, "", [&]() -> const char* {
    return gFilePathMt.hold(chooseFile({{"mt文件(*.mt)", "*.mt"}}));
  });
}

const char* GetDefaultFolderPath(void) {
  return kinolyt::guardExport(__func__, "", [&]() -> const char* {
    // The narrow path as the file system holds it, which is how every narrow path is used here.
    return gDefaultFolderPath.hold(kinolyt::os::executableFolder());
  });
}

const char* GetDefaultName(void) {
  return kinolyt::guardExport(__func__, "", [&]() -> const char* {
    return gDefaultName.hold(kinolyt::makeDefaultName());
  });
}

const char* GetFolderPath(void) {
  return kinolyt::guardExport(__func__, "", [&]() -> const char* {
    return gFolderPath.hold(kinolyt::wideToAnsi(kinolyt::os::dialogProvider().browseFolder("选择文件夹:")));
  });
}

void Delete_File(std::string path) {
  kinolyt::guardExport(__func__, [&] {
    kinolyt::deleteFileAnsi(std::move(path));
  });
}

}  // extern "C"

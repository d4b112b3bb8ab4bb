/*
 * Wraps one dlopen handle to the SDK library: symbols resolve at load, a failed load keeps
 * dlerror's text, and unloading reports whether the library left the process.
 */
#include "tests/support/sdk_library.h"

#include <dlfcn.h>

namespace kinolyt::test {

const char* sdkLibraryPath() { return KINOLYT_SDK_LIBRARY; }

SdkLibrary::SdkLibrary() {
  handle_ = dlopen(sdkLibraryPath(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = dlerror();
}

SdkLibrary::~SdkLibrary() { unload(); }

void* SdkLibrary::symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

bool SdkLibrary::unload() {
  if (handle_ == nullptr) return false;
  dlclose(handle_);
  handle_ = nullptr;
  // RTLD_NOLOAD finds the library only when it is still mapped.
  void* again = dlopen(sdkLibraryPath(), RTLD_NOW | RTLD_NOLOAD);
  // The probe took a reference of its own, so it is dropped again before reporting the library as
  // still mapped.
  if (again != nullptr) {
    dlclose(again);
    return false;
  }
  return true;
}

}  // namespace kinolyt::test

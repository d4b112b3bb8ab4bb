/*
 * Loads the SDK shared library with dlopen and fills SdkLibraryBinding's function pointers by name
 * with dlsym. BindSdkLibrary finds the plug-in's own file with dladdr, builds the library path
 * beside it and calls BindSdkLibraryAt. BindSdkLibraryAt begins with Release, so no pointer from
 * an earlier load survives a new bind.
 */
#include "plugin/sdk_library_binding.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <fstream>

namespace kinolyt::plugin {

namespace {

template <typename Function>
bool bindEntry(void* module, const char* name, Function& entry) {
  // A name the library does not export yields null, and that null is stored, so a failed lookup
  // leaves the entry empty.
  entry = reinterpret_cast<Function>(dlsym(module, name));
  return entry != nullptr;
}

}  // namespace

bool SdkLibraryBinding::IsComplete() const { return module != nullptr && HasEntryPoints(); }

bool SdkLibraryBinding::HasEntryPoints() const {
  return SetProtocol != nullptr && UdpOpen != nullptr && UdpIsOpen != nullptr && UdpClose != nullptr &&
         UdpRemove != nullptr && UdpSendRequestConnect != nullptr && UdpSetPositionInInitialTpose != nullptr &&
         UdpGetRecvInitialTposePosition != nullptr && UdpRecvOriginalMocapData != nullptr;
}

void SdkLibraryBinding::Release() {
  SetProtocol = nullptr;
  UdpOpen = nullptr;
  UdpIsOpen = nullptr;
  UdpClose = nullptr;
  UdpRemove = nullptr;
  UdpSendRequestConnect = nullptr;
  UdpSetPositionInInitialTpose = nullptr;
  UdpGetRecvInitialTposePosition = nullptr;
  UdpRecvOriginalMocapData = nullptr;
  if (module != nullptr) {
    // module is cleared before dlclose, so a repeated Release finds nothing to close.
    void* loaded = module;
    module = nullptr;
    dlclose(loaded);
  }
}

std::string SdkLibraryPathBeside(const std::string& modulePath) {
  std::size_t slash = modulePath.rfind('/');
  // For "/opt/k/plugin.so" the folder is "/opt/k" and the result is
  // "/opt/k/libKinolytSDK_DataRead.so".
  std::string folder = slash == std::string::npos ? modulePath : modulePath.substr(0, slash);
  return folder + "/" + kSdkLibraryFileName;
}

std::string OwnModulePath() {
  Dl_info info{};
  // dladdr on the address of this very function names the object that holds it, whether that is
  // the plug-in or an executable linked with this code.
  if (dladdr(reinterpret_cast<const void*>(&OwnModulePath), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0') {
    return {};
  }
  char* resolved = realpath(info.dli_fname, nullptr);
  // realpath allocates the buffer with malloc when it is given null, hence the free below. When it
  // cannot resolve the name, the loader's unresolved name is returned.
  if (resolved == nullptr) return info.dli_fname;
  std::string path(resolved);
  free(resolved);
  return path;
}

bool BindSdkLibraryAt(SdkLibraryBinding& binding, const std::string& libraryPath) {
  binding.Release();
  {
    std::ifstream probe(libraryPath, std::ios::binary);
    if (!probe.is_open()) return false;
  }
  // RTLD_NOW resolves every symbol at load, so missing dependencies fail here instead of at a
  // later call.
  binding.module = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (binding.module == nullptr) return false;

  // &= instead of && keeps every lookup running after a failure, so every name that does exist is
  // bound.
  bool complete = true;
  complete &= bindEntry(binding.module, "SetProtocol", binding.SetProtocol);
  complete &= bindEntry(binding.module, "UdpOpen", binding.UdpOpen);
  complete &= bindEntry(binding.module, "UdpIsOpen", binding.UdpIsOpen);
  complete &= bindEntry(binding.module, "UdpClose", binding.UdpClose);
  complete &= bindEntry(binding.module, "UdpRemove", binding.UdpRemove);
  complete &= bindEntry(binding.module, "UdpSendRequestConnect", binding.UdpSendRequestConnect);
  complete &= bindEntry(binding.module, "UdpSetPositionInInitialTpose", binding.UdpSetPositionInInitialTpose);
  complete &= bindEntry(binding.module, "UdpGetRecvInitialTposePosition", binding.UdpGetRecvInitialTposePosition);
  complete &= bindEntry(binding.module, "UdpRecvOriginalMocapData", binding.UdpRecvOriginalMocapData);
  return complete;
}

bool BindSdkLibrary(SdkLibraryBinding& binding) {
  std::string modulePath = OwnModulePath();
  if (modulePath.empty()) {
    binding.Release();
    return false;
  }
  return BindSdkLibraryAt(binding, SdkLibraryPathBeside(modulePath));
}

}  // namespace kinolyt::plugin

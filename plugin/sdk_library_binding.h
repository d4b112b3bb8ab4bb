// The plug-in's binding to the SDK library: libKinolytSDK_DataRead.so is loaded at run time from
// the folder of the module that holds the plug-in's own code, and the nine C exports the plug-in
// uses are looked up by name. An entry point that could not be bound stays null; the callers
// (SdkClient) treat a call through a null entry point as a failed SDK call.
#pragma once

#include <string>

#include "sdk/api/KinolytSDK_DataRead.h"

namespace kinolyt::plugin {

// File name of the SDK library, looked for beside the plug-in module.
inline constexpr const char kSdkLibraryFileName[] = "libKinolytSDK_DataRead.so";

struct SdkLibraryBinding {
  void* module = nullptr;  // dlopen handle; null until loaded

  decltype(&::SetProtocol) SetProtocol = nullptr;
  decltype(&::UdpOpen) UdpOpen = nullptr;
  decltype(&::UdpIsOpen) UdpIsOpen = nullptr;
  decltype(&::UdpClose) UdpClose = nullptr;
  decltype(&::UdpRemove) UdpRemove = nullptr;
  decltype(&::UdpSendRequestConnect) UdpSendRequestConnect = nullptr;
  decltype(&::UdpSetPositionInInitialTpose) UdpSetPositionInInitialTpose = nullptr;
  decltype(&::UdpGetRecvInitialTposePosition) UdpGetRecvInitialTposePosition = nullptr;
  decltype(&::UdpRecvOriginalMocapData) UdpRecvOriginalMocapData = nullptr;

  SdkLibraryBinding() = default;
  SdkLibraryBinding(const SdkLibraryBinding&) = delete;
  SdkLibraryBinding& operator=(const SdkLibraryBinding&) = delete;
  ~SdkLibraryBinding() { Release(); }

  // True when the library is loaded and every one of the nine entry points is bound.
  bool IsComplete() const;
  // True when every one of the nine entry points is bound, whatever bound them.
  bool HasEntryPoints() const;
  // Unloads the library (when one was loaded) and empties every entry point. Safe to repeat.
  void Release();
};

// The SDK library path for a module path: the module's folder (the path up to its last '/', or the
// whole path when it has none), a '/', and kSdkLibraryFileName.
std::string SdkLibraryPathBeside(const std::string& modulePath);

// The full path of the module (shared object or executable) that holds this function's code;
// empty when the loader cannot tell.
std::string OwnModulePath();

// Loads the SDK library from `libraryPath` into `binding` (releasing whatever it held) and binds
// the nine entry points in their order. A file that cannot be opened for reading loads nothing.
// Returns true only when the library loaded and all nine entry points were bound; a name the
// library does not export leaves its entry point null and makes the result false.
bool BindSdkLibraryAt(SdkLibraryBinding& binding, const std::string& libraryPath);

// Binds the SDK library that lies beside the plug-in module (SdkLibraryPathBeside(OwnModulePath())).
// False when the module's path is unknown, the library is absent or unreadable, it does not load,
// or an entry point is missing.
bool BindSdkLibrary(SdkLibraryBinding& binding);

}  // namespace kinolyt::plugin

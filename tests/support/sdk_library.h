// Loads the built SDK library with dlopen, as a host program would, and looks up its exports.
#pragma once

#include <string>

namespace kinolyt::test {

// The path of the built libKinolytSDK_DataRead.so.
const char* sdkLibraryPath();

class SdkLibrary {
 public:
  SdkLibrary();   // dlopen(RTLD_NOW | RTLD_LOCAL); check loaded() and error()
  ~SdkLibrary();  // unloads unless already unloaded
  SdkLibrary(const SdkLibrary&) = delete;
  SdkLibrary& operator=(const SdkLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // The export `name` as a function pointer of type Fn, or nullptr.
  template <class Fn>
  Fn get(const char* name) const {
    return reinterpret_cast<Fn>(symbol(name));
  }
  void* symbol(const char* name) const;

  // dlclose; returns true when the library really left the process.
  bool unload();

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace kinolyt::test

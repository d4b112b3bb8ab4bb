// Binding the SDK library: the path rule, refusals of a missing file and of a file that is no
// library, a library that lacks entry points, and the real SDK library beside this program.
#include "plugin/sdk_library_binding.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "plugin/sdk_client.h"

namespace kinolyt::plugin {
namespace {

std::string executablePath() {
  char buffer[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void expectNothingBound(const SdkLibraryBinding& binding) {
  EXPECT_EQ(binding.module, nullptr);
  EXPECT_EQ(binding.SetProtocol, nullptr);
  EXPECT_EQ(binding.UdpOpen, nullptr);
  EXPECT_EQ(binding.UdpIsOpen, nullptr);
  EXPECT_EQ(binding.UdpRecvOriginalMocapData, nullptr);
  EXPECT_FALSE(binding.IsComplete());
}

TEST(SdkLibraryBindingTest, LibraryPathIsTheModuleFolderPlusTheLibraryName) {
  struct Case {
    const char* module;
    const char* expected;
  };
  const Case cases[] = {
      {"/opt/host/plug-ins/KinolytLink_Maya2024.so", "/opt/host/plug-ins/libKinolytSDK_DataRead.so"},
      {"/KinolytLink_Maya2024.so", "/libKinolytSDK_DataRead.so"},
      {"relative/dir/plugin.so", "relative/dir/libKinolytSDK_DataRead.so"},
      {"/opt/host/", "/opt/host/libKinolytSDK_DataRead.so"},
      {"plugin.so", "plugin.so/libKinolytSDK_DataRead.so"},  // no separator: the whole path
      {"", "/libKinolytSDK_DataRead.so"},
  };
  for (const Case& c : cases) EXPECT_EQ(SdkLibraryPathBeside(c.module), c.expected) << c.module;
}

TEST(SdkLibraryBindingTest, OwnModuleIsThisProgram) {
  // The core is linked statically into this test program, so its module is the executable.
  EXPECT_EQ(OwnModulePath(), executablePath());
}

TEST(SdkLibraryBindingTest, MissingOrUnloadableFileBindsNothing) {
  SdkLibraryBinding binding;
  EXPECT_FALSE(BindSdkLibraryAt(binding, "/nonexistent-folder/libKinolytSDK_DataRead.so"));
  expectNothingBound(binding);

  char folder[] = "/tmp/kinolyt-binding-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string notALibrary = std::string(folder) + "/libKinolytSDK_DataRead.so";
  std::ofstream(notALibrary) << "this is not a shared object\n";
  EXPECT_FALSE(BindSdkLibraryAt(binding, notALibrary));
  expectNothingBound(binding);
  binding.Release();  // nothing loaded: no dlclose
  std::remove(notALibrary.c_str());
  rmdir(folder);
}

TEST(SdkLibraryBindingTest, MissingEntryPointsMakeBindingFailAndTheirCallsFail) {
  SdkClient client;
  EXPECT_FALSE(BindSdkLibraryAt(client.library, PARTIAL_SDK_LIBRARY));
  EXPECT_NE(client.library.module, nullptr);
  EXPECT_NE(client.library.SetProtocol, nullptr);
  EXPECT_NE(client.library.UdpIsOpen, nullptr);
  EXPECT_EQ(client.library.UdpOpen, nullptr);
  EXPECT_EQ(client.library.UdpGetRecvInitialTposePosition, nullptr);
  EXPECT_FALSE(client.library.IsComplete());

  EXPECT_TRUE(client.IsOpen());  // bound: the library answers
  client.SetProtocol(1);
  EXPECT_FALSE(client.Open());  // missing: fails
  EXPECT_FALSE(client.SendRequestConnect());
  EXPECT_FALSE(client.CalibrateTpose());
  EXPECT_FALSE(client.ReceiveFrame());

  client.ReleaseLibrary();
  EXPECT_EQ(client.library.module, nullptr);
  EXPECT_EQ(client.library.UdpIsOpen, nullptr);
  EXPECT_FALSE(client.IsOpen());
  client.ReleaseLibrary();
}

TEST(SdkLibraryBindingTest, BindsTheSdkLibraryBesideItsOwnModule) {
  SdkClient client;
  ASSERT_TRUE(client.BindLibrary());
  EXPECT_TRUE(client.library.IsComplete());
  EXPECT_FALSE(client.IsOpen());  // handle 0 has never been opened

  // Binding again releases the first load; releasing twice is harmless.
  SdkLibraryBinding other;
  EXPECT_TRUE(BindSdkLibrary(other));
  other.Release();
  other.Release();
  client.ReleaseLibrary();
  EXPECT_FALSE(client.library.IsComplete());
}

}  // namespace
}  // namespace kinolyt::plugin

#include "platform/os/module_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace kinolyt::os {
namespace {

TEST(ModulePath, ExecutableAndItsFolder) {
  std::string exe = executablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(std::filesystem::equivalent(exe, "/proc/self/exe"));
  std::string folder = executableFolder();
  EXPECT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_EQ(folder + "/" + std::filesystem::path(exe).filename().string(), exe);
}

TEST(ModulePath, FolderOfAFunctionIsItsModulesFolder) {
  // A function of this test program lives in the executable's folder.
  EXPECT_EQ(moduleFolderOf(reinterpret_cast<const void*>(&executablePath)), executableFolder());
  // A function of the C library lives in a system folder.
  std::string libc = moduleFolderOf(reinterpret_cast<const void*>(&getpid));
  EXPECT_FALSE(libc.empty());
  EXPECT_NE(libc, executableFolder());
  EXPECT_EQ(moduleFolderOf(nullptr), "");
}

TEST(ModulePath, FolderOfCutsAtTheLastSeparator) {
  EXPECT_EQ(folderOf("/opt/tools/host"), "/opt/tools");
  EXPECT_EQ(folderOf("/host"), "");
  EXPECT_EQ(folderOf("host"), "");
}

}  // namespace
}  // namespace kinolyt::os

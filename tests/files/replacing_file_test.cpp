// Files written through a temporary file and renamed into place: which targets may be replaced
// (an existing file this process may not write never is, nor a folder), and what is left behind
// when a target is refused before the first byte or at the rename.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sdk/files/replacing_file.h"
#include "tests/files/bvh_test_support.h"
#include "tests/support/unprivileged_user.h"

namespace kinolyt {
namespace {

using test::TempFolder;

std::vector<std::string> namesIn(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file(""))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file written as the ordinary user, with the given permission bits.
void ownFile(const std::string& path, mode_t mode) {
  ASSERT_TRUE(recording::saveBytes(path, {'o', 'l', 'd'}));
  ASSERT_TRUE(test::UnprivilegedUser::handOver(path));
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

class ReplacingFileTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ordinary user may create and rename files in the folder.
    ASSERT_EQ(::chmod(folder.file("").c_str(), 0777), 0);
  }
  TempFolder folder;
};

TEST_F(ReplacingFileTargets, OnlyMissingOrWritableFilesMayBeReplaced) {
  ownFile(folder.file("writable"), 0644);
  ownFile(folder.file("protected"), 0444);
  std::filesystem::create_directory(folder.file("folder"));
  const struct {
    std::string target;
    bool may;
    int error;
  } cases[] = {
      {folder.file("missing"), true, 0},
      {folder.file("writable"), true, 0},
      {folder.file("protected"), false, EACCES},
      {folder.file("folder"), false, EISDIR},
      {folder.file(std::string(300, 'n')), false, ENAMETOOLONG},
  };
  test::UnprivilegedUser user;
  if (!user.active()) GTEST_SKIP() << "cannot run as an ordinary user here";
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(mayReplace(c.target), c.may) << c.target;
    if (!c.may) {
      EXPECT_EQ(errno, c.error) << c.target;
    }
  }
}

TEST_F(ReplacingFileTargets, AWriteProtectedTargetIsLeftAsItWas) {
  const std::string target = folder.file("protected");
  ownFile(target, 0444);
  test::UnprivilegedUser user;
  if (!user.active()) GTEST_SKIP() << "cannot run as an ordinary user here";

  // Refused before anything is written.
  ReplacingFile file;
  EXPECT_FALSE(file.open(target));
  EXPECT_EQ(file.error(), EACCES);
  EXPECT_FALSE(file.commit());

  // Protected while the file was written: refused at the rename.
  const std::string late = folder.file("late");
  ownFile(late, 0644);
  ASSERT_TRUE(file.open(late));
  file.writeText("new\n");
  ASSERT_EQ(::chmod(late.c_str(), 0444), 0);
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(file.error(), EACCES);

  EXPECT_EQ(test::readFile(target), "old");
  EXPECT_EQ(test::readFile(late), "old");
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"late", "protected"})) << "no temporary file is left";
}

}  // namespace
}  // namespace kinolyt

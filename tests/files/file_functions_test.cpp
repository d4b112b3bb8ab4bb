// The file functions of the C interface: the file and folder dialogs (answered by a test
// provider), the host program's folder, the default export name and file deletion, with paths in
// the ANSI code page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/dialogs.h"
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/code_page.h"
#include "sdk/files/default_name.h"
#include "tests/files/import_test_support.h"

namespace kinolyt {
namespace {

using test::TempFolder;

// Answers every dialog with a preset text and remembers what it was asked.
class AnsweringDialogs : public os::DialogProvider {
 public:
  std::u16string answer;
  std::vector<os::OpenFileDialogRequest> fileRequests;
  std::vector<std::string> folderTitles;

  std::u16string openFile(const os::OpenFileDialogRequest& request) override {
    fileRequests.push_back(request);
    return answer;
  }
  std::u16string browseFolder(std::string_view title) override {
    folderTitles.emplace_back(title);
    return answer;
  }
};

// Installs the answering provider before each test and removes it after. The code page is set back
// to UTF-8 because some tests switch it to GBK, and that setting must not reach the next test.
class FileFunctions : public ::testing::Test {
 protected:
  void SetUp() override { os::setDialogProvider(&dialogs); }
  void TearDown() override {
    os::setDialogProvider(nullptr);
    setAnsiCodePage("UTF-8");
  }
  AnsweringDialogs dialogs;
};

// The folder of the running executable, read from the /proc/self/exe link. The dialogs' starting
// folder and the default folder are both checked against it.
std::string ownFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

TEST_F(FileFunctions, FileDialogsForRecordingsAndTextMotionFiles) {
  dialogs.answer = u"/data/动作/take.qdat";
  // With the UTF-8 code page the dialog's UTF-16 answer comes back as its UTF-8 bytes.
  EXPECT_STREQ(IEGetFilePath(), "/data/动作/take.qdat");
  setAnsiCodePage("GBK");
  // After the switch to GBK, the same answer comes back encoded in that code page. Only the
  // non-ASCII folder name differs from the UTF-8 text.
  EXPECT_STREQ(IEGetFilePath_mt(), "/data/\xB6\xAF\xD7\xF7/take.qdat");

  // Each call makes one request: the first comes from IEGetFilePath, the second from
  // IEGetFilePath_mt. The recording dialog gets two filters and a path limit of 260, while the
  // other gets a single filter.
  ASSERT_EQ(dialogs.fileRequests.size(), 2u);
  const os::OpenFileDialogRequest& qdat = dialogs.fileRequests[0];
  ASSERT_EQ(qdat.filters.size(), 2u);
  EXPECT_EQ(qdat.filters[0].description, "qdat文件(*.qdat)");
  EXPECT_EQ(qdat.filters[0].pattern, "*.qdat");
  EXPECT_EQ(qdat.filters[1].description, "所有文件(*.*)");
  EXPECT_EQ(qdat.filters[1].pattern, "*.*");
  EXPECT_EQ(qdat.initialFolder, ownFolder());
  EXPECT_EQ(qdat.maxPathLength, 260u);
  const os::OpenFileDialogRequest& mt = dialogs.fileRequests[1];
  ASSERT_EQ(mt.filters.size(), 1u);
  EXPECT_EQ(mt.filters[0].description, "mt文件(*.mt)");
  EXPECT_EQ(mt.filters[0].pattern, "*.mt");
  EXPECT_EQ(mt.initialFolder, ownFolder());

  // An empty answer is a cancelled dialog. Both functions then return an empty text, not a null
  // pointer, since EXPECT_STREQ with "" fails on null.
  dialogs.answer.clear();  // cancelled
  EXPECT_STREQ(IEGetFilePath(), "");
  EXPECT_STREQ(IEGetFilePath_mt(), "");
}

TEST_F(FileFunctions, FolderDialog) {
  dialogs.answer = u"/home/用户/exports";
  EXPECT_STREQ(GetFolderPath(), "/home/用户/exports");
  ASSERT_EQ(dialogs.folderTitles.size(), 1u);
  EXPECT_EQ(dialogs.folderTitles[0], "选择文件夹:");
  dialogs.answer.clear();
  EXPECT_STREQ(GetFolderPath(), "");
}

// Each function keeps its own returned buffer. Pointers from earlier calls still hold their texts
// after the other functions have run, so only a later call of the same function may replace a
// text.
TEST_F(FileFunctions, TextsStayValidUntilTheNextCallOfTheSameFunction) {
  dialogs.answer = u"/a/one.qdat";
  const char* file = IEGetFilePath();
  dialogs.answer = u"/b/two";
  const char* folder = GetFolderPath();
  const char* name = GetDefaultName();
  const char* home = GetDefaultFolderPath();
  // The provider answers every dialog alike, so this file dialog gets the folder answer set for
  // GetFolderPath.
  EXPECT_STREQ(IEGetFilePath_mt(), "/b/two");
  EXPECT_STREQ(file, "/a/one.qdat");
  EXPECT_STREQ(folder, "/b/two");
  EXPECT_EQ(std::string(name).rfind("motion", 0), 0u);
  EXPECT_EQ(std::string(home), ownFolder());
}

TEST_F(FileFunctions, DefaultFolderIsTheProgramsFolderWithoutASeparatorAtTheEnd) {
  const std::string folder = GetDefaultFolderPath();
  EXPECT_EQ(folder, ownFolder());
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
}

// tm_mon counts from zero, so the month field 2 is written as 3. Every field is written without
// padding, so hour 9, minute 7 and second 2 give "972" rather than "090702".
TEST_F(FileFunctions, DefaultNameIsMotionAndTheLocalTimeWithoutLeadingZeros) {
  std::tm t{};
  t.tm_year = 2024 - 1900, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 9, t.tm_min = 7, t.tm_sec = 2;
  EXPECT_EQ(defaultNameAt(t), "motion202435972");  // 2024 3 5 9 7 2
  t.tm_year = 2025 - 1900, t.tm_mon = 11, t.tm_mday = 31, t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 0;
  // Two-digit fields stay as they are, and a zero second is written as the single digit "0".
  EXPECT_EQ(defaultNameAt(t), "motion2025123123590");

  // The name of now: between the names of the moments just before and just after the call.
  const auto nameAt = [](std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return defaultNameAt(local);
  };
  // The clock may cross a second boundary during the call, so the name must match either the
  // moment before or the moment after.
  const std::time_t before = std::time(nullptr);
  const std::string name = GetDefaultName();
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(name == nameAt(before) || name == nameAt(after)) << name;
}

TEST_F(FileFunctions, DeleteFileRemovesAFileByItsAnsiPathAndNothingElse) {
  TempFolder folder;
  const std::string plain = folder.file("a.bvh");
  ASSERT_TRUE(recording::saveBytes(plain, {'x'}));
  Delete_File(plain);
  EXPECT_FALSE(std::filesystem::exists(plain));

  // On a GBK system the path names the file by its GBK bytes.
  setAnsiCodePage("GBK");
  // The file name is given as raw GBK bytes. With the GBK code page set, Delete_File must find the
  // file by those same bytes.
  const std::string gbk = folder.file("\xB6\xAF\xD7\xF7.bvh");
  ASSERT_TRUE(recording::saveBytes(gbk, {'x'}));
  Delete_File(gbk);
  EXPECT_FALSE(std::filesystem::exists(gbk));

  // A missing file and a folder: nothing happens.
  Delete_File(folder.file("missing.bvh"));
  // A folder, even an empty one, is left in place. A missing path and an empty path must return
  // without effect or crash.
  ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0700), 0);
  Delete_File(folder.file("sub"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("sub")));
  Delete_File(std::string());
}

}  // namespace
}  // namespace kinolyt

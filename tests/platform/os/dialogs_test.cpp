/*
 * Tests the dialog layer by putting fake zenity or kdialog scripts first on PATH. Each script
 * writes its arguments to an "args" file and prints a set answer, so a test can check both the
 * command line that was built and the text that came back. Further tests cover swapping the dialog
 * provider and the exit rules of runProgramForOutput.
 */
#include "platform/os/dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/charset.h"

namespace kinolyt::os {
namespace {

namespace fs = std::filesystem;

// A scratch folder holding a fake dialog program, placed first on PATH with a display set.
class FakeDialogProgram : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test programs running at the same time from sharing
    // scripts.
    dir_ = fs::temp_directory_path() / ("kinolyt_dialog_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* display = std::getenv("DISPLAY");
    savedDisplay_ = display ? display : "";
    hadDisplay_ = display != nullptr;
    setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
    // A set DISPLAY is needed: the last case of the cancel test shows that without one, openFile
    // returns empty text.
    setenv("DISPLAY", ":99", 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    // DISPLAY goes back exactly as it was, including being absent.
    if (hadDisplay_) setenv("DISPLAY", savedDisplay_.c_str(), 1); else unsetenv("DISPLAY");
    fs::remove_all(dir_);
  }
  // Installs `name` as a script that records its arguments one per line, prints `answer` and
  // exits with `status`.
  void install(const std::string& name, const std::string& answer, int status) {
    fs::path script = dir_ / name;
    // The `>` redirect overwrites "args" on every run, so recordedArgs shows only the latest call.
    // The answer sits inside single quotes, so an answer must not contain one.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << (dir_ / "args").string() << "'\nprintf '%s\\n' '" << answer << "'\nexit "
                          << status << "\n";
    // Without execute permission the fake program could not be run.
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string recordedArgs() const {
    std::ifstream in(dir_ / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string savedPath_, savedDisplay_;
  bool hadDisplay_ = false;
};

TEST_F(FakeDialogProgram, ZenityAnswerComesBackAsUtf16) {
  install("zenity", "/data/动作/take 1.qdat", 0);
  OpenFileDialogRequest request;
  request.filters = {{"qdat文件(*.qdat)", "*.qdat"}, {"所有文件(*.*)", "*.*"}};
  request.initialFolder = "/opt/host";
  EXPECT_EQ(dialogProvider().openFile(request), utf8ToUtf16("/data/动作/take 1.qdat"));
  // The initial folder gains a trailing slash, and each filter becomes "label | pattern" in its
  // own argument.
  EXPECT_EQ(recordedArgs(),
            "--file-selection\n--filename=/opt/host/\n--file-filter=qdat文件(*.qdat) | *.qdat\n"
            "--file-filter=所有文件(*.*) | *.*\n");
}

TEST_F(FakeDialogProgram, CancelTooLongAndNoDisplayGiveEmptyText) {
  // Exit status 1 gives empty text even though the script still prints a path.
  install("zenity", "/never/returned", 1);  // the user pressed Cancel
  EXPECT_TRUE(dialogProvider().openFile({}).empty());
  EXPECT_TRUE(dialogProvider().browseFolder("选择文件夹:").empty());

  // One slash plus 300 letters is 301 characters, past the 260-character limit.
  install("zenity", "/" + std::string(300, 'a'), 0);  // does not fit the 260-character buffer
  EXPECT_TRUE(dialogProvider().openFile({}).empty());

  install("zenity", "/data", 0);
  // Without DISPLAY the result is empty even though zenity is there.
  unsetenv("DISPLAY");
  EXPECT_TRUE(dialogProvider().openFile({}).empty());
}

TEST_F(FakeDialogProgram, FolderTitleIsOneArgumentAndNeverAShellCommand) {
  install("zenity", "/home/user/exports", 0);
  // The title reaches the program as one literal argument: `$(...)` is never run, so no "pwned"
  // file appears.
  EXPECT_EQ(dialogProvider().browseFolder("$(touch pwned); *"), u"/home/user/exports");
  EXPECT_EQ(recordedArgs(), "--file-selection\n--directory\n--title=$(touch pwned); *\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(FakeDialogProgram, KdialogIsUsedWithoutZenity) {
  install("kdialog", "/data/a.mt", 0);
  OpenFileDialogRequest request;
  request.filters = {{"mt文件(*.mt)", "*.mt"}};
  request.initialFolder = "/opt";
  EXPECT_EQ(dialogProvider().openFile(request), u"/data/a.mt");
  // kdialog takes the folder as a positional argument and writes each filter as "pattern|label",
  // the reverse order of zenity.
  EXPECT_EQ(recordedArgs(), "--getopenfilename\n/opt\n*.mt|mt文件(*.mt)\n");
}

class AnsweringProvider final : public DialogProvider {
 public:
  std::u16string openFile(const OpenFileDialogRequest& request) override {
    lastRequest = request;
    return u"/chosen.qdat";
  }
  std::u16string browseFolder(std::string_view) override { return u"/chosen"; }
  OpenFileDialogRequest lastRequest;
};

TEST(DialogProvider, CanBeReplacedAndRestored) {
  AnsweringProvider answering;
  setDialogProvider(&answering);
  EXPECT_EQ(dialogProvider().openFile({{{"a", "*.a"}}, "/x", 260}), u"/chosen.qdat");
  EXPECT_EQ(answering.lastRequest.initialFolder, "/x");
  EXPECT_EQ(dialogProvider().browseFolder("t"), u"/chosen");
  // Passing nullptr brings back the built-in provider, which is a different object.
  setDialogProvider(nullptr);
  EXPECT_NE(&dialogProvider(), &answering);
}

TEST(RunProgram, ReportsMissingProgramsAndFailures) {
  std::string out;
  EXPECT_FALSE(runProgramForOutput({"kinolyt-no-such-program"}, out));
  EXPECT_FALSE(runProgramForOutput({}, out));
  EXPECT_FALSE(runProgramForOutput({"false"}, out));
  // Output is captured as printed; printf adds no newline here, so none is expected.
  EXPECT_TRUE(runProgramForOutput({"printf", "%s", "a b"}, out));
  EXPECT_EQ(out, "a b");
}

}  // namespace
}  // namespace kinolyt::os

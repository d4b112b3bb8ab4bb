// File and folder pickers. On this platform the system provider runs zenity (or kdialog) when
// one is installed and a display is set, through posix_spawn with a fixed argument list (never a
// shell); without them a dialog counts as cancelled. The provider is replaceable so tests can
// answer dialogs. Results come back as UTF-16, as the platform's own dialogs return them; a
// cancelled dialog gives an empty text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kinolyt::os {

struct DialogFilter {
  std::string description;  // UTF-8, for example "qdat文件(*.qdat)"
  std::string pattern;      // for example "*.qdat"
};

struct OpenFileDialogRequest {
  std::vector<DialogFilter> filters;  // the first one is selected
  std::string initialFolder;          // UTF-8; empty for the provider's default
  size_t maxPathLength = 260;         // a longer choice does not fit the caller's buffer: cancelled
};

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  // An existing file chosen by the user, or an empty text.
  virtual std::u16string openFile(const OpenFileDialogRequest& request) = 0;
  // A folder chosen by the user, or an empty text. `title` is UTF-8.
  virtual std::u16string browseFolder(std::string_view title) = 0;
};

// The provider in use; the system provider unless a test set another.
DialogProvider& dialogProvider();
// nullptr restores the system provider. The caller keeps `provider` alive while it is set.
void setDialogProvider(DialogProvider* provider);

// Runs `argv` (argv[0] is looked up on PATH) without a shell and returns its standard output, or
// nothing when it could not start or did not exit with status 0. Standard error is discarded.
bool runProgramForOutput(const std::vector<std::string>& argv, std::string& output);

}  // namespace kinolyt::os

// The host program's scripts: each line is MEL (run with display on, so its result is echoed), a
// host directive starting with ':', a comment starting with "//" or blank. Directives:
//
//   :load PATH               load a plug-in          :unload NAME          unload a plug-in
//   :menu PATH               trigger a menu item, e.g. ZORVEX|KinolytLink
//   :events MS               run the event loop for MS milliseconds
//   :echo TEXT               print TEXT (marks a place in the output)
//   :scene NAME [PREFIX]     build a scene: character, head, head-direct, head-intermediate,
//                            metahuman, panel (PREFIX goes before the names)
//   :up-axis y|z             :time FRAME           :max-time FRAME       (frames in the UI unit)
//   :rename OLD NEW          :delete NAME
//   :ls [TYPE]               print the nodes (of a type and those derived from it)
//   :get NODE.ATTR           print a plug's value
//   :keys NODE.ATTR          print the keys of the curve feeding a plug (or of a curve NODE.output)
//   :click CONTROL           click a button
//   :set-index CONTROL N     select item N of a combo box
//   :set-checked CONTROL 0|1 check or uncheck a button or group box as a user click would
//   :set-text CONTROL TEXT   set a line edit's text or a spin box's value
//   :close CONTROL           close a window
//   :minimize CONTROL        minimize a window     :restore CONTROL      show it normally again
//   :show CONTROL            print a control's state (class, shown, enabled, text, items;
//                            "minimized" for a minimized window)
//
// CONTROL is an object name or a "parent|child" path of object names (MQtUtil::findControl).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace kinolyt::maya {

class HostScript {
 public:
  HostScript(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  // Runs one line; false when it failed (the reason went to the error stream or the error display).
  bool runLine(std::string_view line);
  // Runs a file line by line; stops at the first failing line unless keepGoing. False when any failed.
  bool runFile(const std::string& path, bool keepGoing);
  // Builds one of the named test scenes (see :scene).
  bool buildScene(std::string_view name, const std::string& prefix = {});

 private:
  bool directive(std::string_view line);
  bool fail(const std::string& reason);

  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace kinolyt::maya

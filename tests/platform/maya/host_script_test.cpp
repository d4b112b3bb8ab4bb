// The host program's script directives that act on windows, run in process: minimizing and
// restoring a window, and what :show reports of it.
#include "platform/maya/host/host_script.h"

#include <QWidget>
#include <sstream>

#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using HostScriptTest = HostTest;

// The directives find the window by its object name; :show prints one line of name and state flags
// to out, and failures are written to err.
TEST_F(HostScriptTest, MinimizesAndRestoresAWindow) {
  QWidget window;
  window.setObjectName("probeWindow");
  QWidget* child = new QWidget(&window);
  child->setObjectName("probeChild");
  window.show();

  std::ostringstream out;
  std::ostringstream err;
  HostScript script(out, err);
  ASSERT_TRUE(script.runLine(":minimize probeWindow")) << err.str();
  EXPECT_TRUE(window.isMinimized());
  ASSERT_TRUE(script.runLine(":show probeWindow"));
  // The flags follow the name in this order: visibility, enabled state, then minimized.
  EXPECT_NE(out.str().find("probeWindow shown enabled minimized"), std::string::npos) << out.str();

  ASSERT_TRUE(script.runLine(":restore probeWindow")) << err.str();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  // out is cleared so the second :show check sees only its own line, which must lack the minimized
  // flag.
  out.str("");
  ASSERT_TRUE(script.runLine(":show probeWindow"));
  EXPECT_EQ(out.str().find("minimized"), std::string::npos) << out.str();

  // Only windows can be minimized; a missing control or argument is an error.
  EXPECT_FALSE(script.runLine(":minimize probeChild"));
  // probeChild exists but has a parent, so it fails with its own message rather than as a control
  // that was not found.
  EXPECT_NE(err.str().find("probeChild is not a window"), std::string::npos) << err.str();
  EXPECT_FALSE(script.runLine(":restore nobody"));
  EXPECT_FALSE(script.runLine(":minimize"));
}

TEST_F(HostScriptTest, ScriptsMakeSingleNodes) {
  std::ostringstream out;
  std::ostringstream err;
  HostScript script(out, err);
  // A plain line runs as a host command, which posts the command and its result line as Echo
  // messages, in that order.
  ASSERT_TRUE(script.runLine("createNode blendShape -n extraShapes;")) << err.str();
  EXPECT_EQ(messages(MessageKind::Echo),
            (std::vector<std::string>{"createNode blendShape -n extraShapes;", "// Result: extraShapes //"}));
  ASSERT_TRUE(script.runLine(":ls blendShape"));
  // out holds only the :ls output, one node name per line.
  EXPECT_EQ(out.str(), "extraShapes\n");
}

TEST_F(HostScriptTest, EchoPrintsTheRestOfTheLine) {
  std::ostringstream out;
  std::ostringstream err;
  HostScript script(out, err);
  // Spaces after :echo and trailing whitespace are dropped while inner spacing is kept; a bare
  // :echo prints an empty line.
  ASSERT_TRUE(script.runLine(":echo   take one: hips\t"));
  ASSERT_TRUE(script.runLine(":echo"));
  EXPECT_EQ(out.str(), "take one: hips\n\n");
}

}  // namespace
}  // namespace kinolyt::maya

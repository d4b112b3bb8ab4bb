// The host program: loads plug-ins into the stand-in host, calls their entry points, and runs
// commands, menu items and scripts of MEL and host directives (see host_script.h).
//
//   kinolyt_maya_host_<year> [options] [PLUGIN ...]
//
// The plug-ins named on the command line are loaded first; the options then run in the order given.
// At the end the plug-ins are unloaded (last loaded first) unless --keep-loaded. Without a display
// the Qt offscreen platform is used. Exit status: 0 when every step succeeded, 1 otherwise, 2 for
// a usage error.
#include <QApplication>
#include <QMainWindow>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/maya/MGlobal.h"
#include "platform/maya/host/host_script.h"
#include "platform/maya/host_ui.h"
#include "platform/maya/plugin_host.h"
#include "platform/maya/release_values.h"
#include "platform/maya/scene.h"

namespace {

// Printed with the program name: to stdout for --help, and to stderr after an unknown option.
constexpr const char* kUsage =
    "usage: %s [options] [PLUGIN ...]\n"
    "  --load PATH       load a plug-in\n"
    "  --unload NAME     unload a plug-in\n"
    "  --scene NAME      build a test scene: character, head, head-direct, head-intermediate,\n"
    "                    metahuman, panel\n"
    "  --up-axis y|z     set the scene's up axis\n"
    "  --command MEL     run MEL (a plug-in's command is run by its name)\n"
    "  --menu PATH       trigger a menu item, e.g. ZORVEX|KinolytLink\n"
    "  --script FILE     run a script of MEL and host directives\n"
    "  --events MS       run the event loop for MS milliseconds\n"
    "  --show            show the main window\n"
    "  --keep-going      go on after a failing step\n"
    "  --keep-loaded     leave the plug-ins loaded at the end\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace kinolyt::maya;
  std::vector<std::pair<std::string, std::string>> steps;
  std::vector<std::string> plugins;
  bool keepGoing = false;
  bool keepLoaded = false;
  bool show = false;
  // Parsing finishes before anything runs. Flags apply wherever they appear, and value options are
  // kept in order as steps. Arguments not starting with "--" (other than -h) are plug-ins. --help,
  // a missing value or an unknown option returns at once.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(kUsage, argv[0]);
      return 0;
    }
    if (arg == "--keep-going") {
      keepGoing = true;
    } else if (arg == "--keep-loaded") {
      keepLoaded = true;
    } else if (arg == "--show") {
      show = true;
    } else if (arg == "--load" || arg == "--unload" || arg == "--scene" || arg == "--up-axis" || arg == "--command" ||
               arg == "--menu" || arg == "--script" || arg == "--events") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", arg.c_str());
        return 2;
      }
      steps.emplace_back(arg, argv[++i]);
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      std::fprintf(stderr, kUsage, argv[0]);
      return 2;
    } else {
      plugins.push_back(arg);
    }
  }

  // Offscreen is chosen only when neither DISPLAY nor WAYLAND_DISPLAY is set and QT_QPA_PLATFORM
  // is not already set. It has to be set before QApplication is constructed, because Qt reads it
  // then.
  const bool noDisplay = std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && noDisplay) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QMainWindow* window = hostMainWindow();
  if (show) window->show();
  std::printf("// Host %d (API %s)\n", hostRelease().year, hostRelease().apiVersionText);

  bool ok = true;
  std::vector<std::string> loaded;
  // A plug-in that fails to load makes the run fail. The steps are then skipped unless
  // --keep-going, but the plug-ins that did load are still unloaded at the end.
  for (const std::string& plugin : plugins) {
    if (loadPlugin(plugin)) {
      loaded.push_back(plugin);
    } else {
      ok = false;
    }
  }
  HostScript script(std::cout, std::cerr);
  if (ok || keepGoing) {
    for (const auto& [option, value] : steps) {
      bool stepOk = true;
      if (option == "--load") {
        // Successful loads are remembered for the unloading at the end.
        stepOk = static_cast<bool>(loadPlugin(value));
        if (stepOk) loaded.push_back(value);
      } else if (option == "--unload") {
        // The name is not removed from loaded, which is why the final loop checks isPluginLoaded
        // first.
        stepOk = static_cast<bool>(unloadPlugin(value));
      } else if (option == "--scene") {
        stepOk = script.buildScene(value);
      } else if (option == "--up-axis") {
        // These three go through the script's directives, so they share its checks and error
        // messages.
        stepOk = script.runLine(":up-axis " + value);
      } else if (option == "--command") {
        stepOk = static_cast<bool>(MGlobal::executeCommand(MString(value), true, false));
      } else if (option == "--menu") {
        stepOk = script.runLine(":menu " + value);
      } else if (option == "--script") {
        // The script stops at its first failing line unless --keep-going was also given.
        stepOk = script.runFile(value, keepGoing);
      } else if (option == "--events") {
        stepOk = script.runLine(":events " + value);
      }
      // Flushed after every step, so each step's output is written before the next step runs.
      std::cout.flush();
      if (!stepOk) {
        ok = false;
        if (!keepGoing) break;
      }
    }
  }
  if (!keepLoaded) {
    // Unloads in reverse load order; a failed unload makes the exit status 1.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
      if (isPluginLoaded(*it) && !unloadPlugin(*it)) ok = false;
    }
  }
  // The main window and the scene are torn down here, before the QApplication is destroyed on
  // return.
  destroyHostMainWindow();
  Scene::current().clear();
  return ok ? 0 : 1;
}

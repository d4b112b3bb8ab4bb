// Loading plug-ins: the probe plug-in in process, and the host program end to end.
#include <QAction>
#include <QMenu>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include "platform/maya/MFnPlugin.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MQtUtil.h"
#include "platform/maya/command_registry.h"
#include "platform/maya/elf_exports.h"
#include "platform/maya/host_ui.h"
#include "platform/maya/plugin_host.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using PluginHost = HostTest;

// The name the plug-in reports once loaded; it is also accepted by unloadPlugin.
constexpr const char* kProbe = "kinolyt_maya_probe_plugin_2024";

TEST_F(PluginHost, LoadingRegistersTheCommandAndItsMenuItem) {
  MObject plugin;
  // loadPlugin returns the plug-in's MObject through the optional second parameter.
  ASSERT_TRUE(loadPlugin(PROBE_PLUGIN_2024, &plugin));
  EXPECT_EQ(loadedPlugins(), std::vector<std::string>{kProbe});
  EXPECT_TRUE(plugin.hasFn(MFn::kPlugin));
  MFnPlugin fn(plugin);
  EXPECT_EQ(fn.vendor().str(), "ZORVEX");
  EXPECT_EQ(fn.version().str(), "0.1");
  EXPECT_EQ(fn.name().str(), kProbe);

  MCommandResult result;
  // The probe's string result is "probe ran" followed by its arguments joined by spaces, so the
  // quoted "b c" prints with its inner space and no quotes.
  ASSERT_TRUE(MGlobal::executeCommand("kinolytProbe a \"b c\" -flag 2;", result));
  EXPECT_EQ(result.stringResult().str(), "probe ran a b c -flag 2");

  // The item is found by its full path from MayaWindow through ProbeMenu.
  QAction* item = MQtUtil::findMenuItem("MayaWindow|ProbeMenu|kinolytProbeItem");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Probe Item");  // the five-text form's label
  EXPECT_EQ(qobject_cast<QMenu*>(MQtUtil::findControl("ProbeMenu"))->title(), "Probe");
  takeHostMessages();
  item->trigger();
  EXPECT_EQ(messages(MessageKind::Info), std::vector<std::string>{"probe ran from_menu"});

  // Loading the same file again fails with an "already loaded" error instead of registering twice.
  EXPECT_FALSE(loadPlugin(PROBE_PLUGIN_2024));  // already loaded
  EXPECT_EQ(messages(MessageKind::Error), std::vector<std::string>{std::string("Plug-in ") + kProbe + " is already loaded"});

  ASSERT_TRUE(unloadPlugin(kProbe));
  EXPECT_TRUE(loadedPlugins().empty());
  // Unloading removes the command but not the Qt menu item, so triggering the item reports the
  // missing procedure as an error.
  EXPECT_FALSE(MGlobal::executeCommand("kinolytProbe;"));  // deregistered
  item->trigger();  // the item stays; its command is gone
  EXPECT_EQ(messages(MessageKind::Error).back(), "Cannot find procedure \"kinolytProbe\".");
  // Both a second unload and registering through the unloaded plug-in's MObject fail.
  EXPECT_FALSE(unloadPlugin(kProbe));
  EXPECT_FALSE(MFnPlugin(plugin).registerCommand("late", [] { return static_cast<void*>(nullptr); }));

  // Loading again works; the menu exists, so the plug-in only adds its item.
  ASSERT_TRUE(loadPlugin(PROBE_PLUGIN_2024));
  // The new item gets the suffix 1 because kinolytProbeItem still exists in ProbeMenu.
  EXPECT_NE(MQtUtil::findMenuItem("ProbeMenu|kinolytProbeItem1"), nullptr);
  // unloadPlugin also accepts the file path.
  ASSERT_TRUE(unloadPlugin(PROBE_PLUGIN_2024));  // by path
}

TEST_F(PluginHost, RefusesFilesThatAreNoPluginOfThisRelease) {
  struct Case {
    const char* path;
    std::string reason;
  };
  const std::string notElf = ::testing::TempDir() + "not_a_plugin.so";
  // The file contains MApiVersion only as text and is no loadable library, so it fails with the
  // same message as a missing file.
  std::ofstream(notElf) << "MApiVersion 20240200\n";
  const Case cases[] = {
      {"/nonexistent/plugin.so", "Cannot load plug-in /nonexistent/plugin.so"},
      {notElf.c_str(), "Cannot load plug-in " + notElf},
      {STAND_IN_LIBRARY_2019, "it exports no MApiVersion"},
      {PROBE_PLUGIN_2019, "was built for host API version 20190300; this host runs 20240200"},
      {PROBE_PLUGIN_UNSIGNED_2024, "carries no valid plug-in signature for this host release"},
  };
  for (const Case& c : cases) {
    MStatus status = loadPlugin(c.path);
    EXPECT_FALSE(status) << c.path;
    EXPECT_NE(status.errorString().str().find(c.reason), std::string::npos) << status.errorString();
    std::vector<std::string> errors = messages(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u) << c.path;
    EXPECT_EQ(errors[0], status.errorString().str());
  }
  EXPECT_TRUE(loadedPlugins().empty());
  // No kinolytProbe command is registered, which shows that none of the refused files reached the
  // plug-in's own code.
  EXPECT_FALSE(CommandRegistry::instance().find("kinolytProbe"));  // no entry point was called
}

TEST(ElfExports, ReadsTheApiVersionAndSurvivesDamagedFiles) {
  std::string text;
  // The last argument limits how much of the symbol's text is read: with 4, the 2024 build yields
  // "2024".
  ASSERT_EQ(readExportedText(PROBE_PLUGIN_2019, "MApiVersion", 32, text), ElfTextResult::Found);
  EXPECT_EQ(text, "20190300");
  EXPECT_EQ(readExportedText(PROBE_PLUGIN_2024, "MApiVersion", 4, text), ElfTextResult::Found);
  EXPECT_EQ(text, "2024");
  EXPECT_EQ(readExportedText(PROBE_PLUGIN_2024, "NoSuchExport", 32, text), ElfTextResult::NoSuchSymbol);
  EXPECT_EQ(readExportedText(PROBE_PLUGIN_2024, "initializePlugin_", 32, text), ElfTextResult::NoSuchSymbol);
  EXPECT_EQ(readExportedText("/nonexistent/file.so", "MApiVersion", 32, text), ElfTextResult::Unreadable);

  // Cut short or with damaged bytes, the file is refused or read, never read out of bounds.
  std::ifstream source(PROBE_PLUGIN_2019, std::ios::binary);
  // The whole 2019 build is read into memory; it must exceed 4096 bytes for the damage ranges
  // below.
  const std::string original((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  ASSERT_GT(original.size(), 4096u);
  const std::string damagedPath = ::testing::TempDir() + "damaged_plugin.so";
  std::uint32_t seed = 12345;
  // Rounds 0 to 9 truncate to round tenths of the file (round 0 leaves it empty, round 5 keeps
  // half); rounds 10 to 29 overwrite 64 bytes each.
  for (int round = 0; round < 30; ++round) {
    std::string damaged = original;
    if (round < 10) {
      damaged.resize(original.size() * round / 10);
    } else {
      for (int i = 0; i < 64; ++i) {
        // A linear congruential step from a fixed seed makes the damage the same on every run.
        seed = seed * 1664525u + 1013904223u;
        // Damage the headers and tables (start and end of the file) more often than code.
        std::size_t at = (seed >> 8) % (i % 2 == 0 ? std::min<std::size_t>(4096, damaged.size()) : damaged.size());
        // When i % 4 is 1, the position moves into the last 8192 bytes: at 10000 in a 20000-byte
        // file becomes 19999 - 1808 = 18191.
        if (i % 4 == 1) at = damaged.size() - 1 - at % std::min<std::size_t>(8192, damaged.size());
        // The top byte of the seed becomes the new byte value.
        damaged[at] = static_cast<char>(seed >> 24);
      }
    }
    std::ofstream(damagedPath, std::ios::binary | std::ios::trunc) << damaged;
    text.clear();
    ElfTextResult result = readExportedText(damagedPath, "MApiVersion", 32, text);
    // Whatever the outcome, the text never exceeds the 32-byte limit.
    EXPECT_LE(text.size(), 32u) << round;
    if (round == 0) {
      // Only the empty file has a fixed expected outcome, NotElf; other rounds may end in any
      // result.
      EXPECT_EQ(result, ElfTextResult::NotElf);
    }
  }
}

TEST_F(PluginHost, AFailingInitializeLeavesThePluginUnloaded) {
  // The variable is unset right after the load so later loads in this process initialize normally.
  setenv("KINOLYT_PROBE_FAIL_INIT", "1", 1);
  MStatus status = loadPlugin(PROBE_PLUGIN_2024);
  unsetenv("KINOLYT_PROBE_FAIL_INIT");
  EXPECT_FALSE(status);
  EXPECT_TRUE(loadedPlugins().empty());
  std::vector<std::string> errors = messages(MessageKind::Error);
  // Two errors in order: the probe's own message, then the host's report naming the plug-in.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "[probe]\tAsked to fail.");
  EXPECT_NE(errors[1].find("initializePlugin function failed (kinolyt_maya_probe_plugin_2024)"), std::string::npos);

  // What it registered before failing stays registered, and its code stays usable.
  auto command = CommandRegistry::instance().find("kinolytProbe");
  ASSERT_TRUE(command);
  EXPECT_TRUE(MGlobal::executeCommand("kinolytProbe;"));
  // The retry fails because kinolytProbe is still registered.
  EXPECT_FALSE(loadPlugin(PROBE_PLUGIN_2024));  // its command name is taken now
  // The command keeps a weak reference to its owner; the test locks it and passes that owner to
  // remove so the registry is left empty.
  auto owner = command->owner.lock();
  ASSERT_TRUE(CommandRegistry::instance().remove("kinolytProbe", owner.get()));
  EXPECT_TRUE(loadedPlugins().empty());
}

struct HostRun {
  // exitCode stays -1 if the pipe cannot be opened or the child does not exit normally.
  int exitCode = -1;
  std::string output;
};

HostRun runHost(const std::string& arguments) {
  // Merging stderr into stdout lets the checks see error messages in the output.
  const std::string command = arguments + " 2>&1";
  HostRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Output is read in 4096-byte chunks until fread returns 0.
  for (std::size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.output.append(buffer, n);
  int status = pclose(pipe);
  // A child killed by a signal gives -1 rather than a status.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Writes text to a file in the test's temporary directory, replacing any earlier file, and returns
// its path.
std::string writeScript(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostProgram, RunsAPluginEndToEndInEachMenuItemForm) {
  // Colon lines are host directives, not MEL; the checks below tie :ls to Character1, :rename to
  // teethShapes and :show to "QMenu ProbeMenu".
  const std::string script = writeScript("probe_script.mel",
                                         "// the probe's command, its menu item and some scene queries\n"
                                         "kinolytProbe direct\n"
                                         ":menu ProbeMenu|kinolytProbeItem\n"
                                         ":ls HIKCharacterNode\n"
                                         "aliasAttr -q blendShape2;\n"
                                         ":rename blendShape2 teethShapes\n"
                                         ":show ProbeMenu\n");
  struct Case {
    const char* host;
    const char* plugin;
    const char* menuLine;  // what the menu item runs
  };
  // Each host runs the plug-in build of its own release; the 2019 menu item runs the probe without
  // an argument and the 2024 one with from_menu.
  const Case cases[] = {
      {HOST_PROGRAM_2019, PROBE_PLUGIN_2019, "probe ran\n"},
      {HOST_PROGRAM_2024, PROBE_PLUGIN_2024, "probe ran from_menu\n"},
  };
  for (const Case& c : cases) {
    // Both --scene options build the character and head rigs before the script runs; aliasAttr on
    // blendShape2 depends on that rig.
    HostRun run = runHost(std::string(c.host) + " " + c.plugin + " --scene character --scene head --script " + script);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "probe ran direct\n")) << run.output;
    EXPECT_TRUE(contains(run.output, c.menuLine)) << run.output;
    EXPECT_TRUE(contains(run.output, "Character1\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "// Result: jawOpen weight[0] jawForward weight[1]")) << run.output;
    EXPECT_TRUE(contains(run.output, "teethShapes\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "QMenu ProbeMenu")) << run.output;
  }
}

TEST(HostProgram, ReportsFailuresInItsExitStatus) {
  // The second line fails, so the third runs only when --keep-going is given.
  const std::string failing = writeScript("failing_script.mel", "upAxis -q -axis\nnoSuchCommand\nkinolytProbe late\n");
  struct Case {
    std::string arguments;
    int exitCode;
    std::vector<std::string> expected;
    std::string absent;
  };
  const std::string host = HOST_PROGRAM_2024;
  // A refused plug-in or a failed script exits 1, and --keep-going still exits 1 while running the
  // rest and reporting the unknown scene; an unknown option exits 2 with usage text. An empty
  // absent field means nothing is checked for absence.
  const Case cases[] = {
      {host + " " + PROBE_PLUGIN_2019, 1, {"was built for host API version 20190300"}, ""},
      {host + " " + PROBE_PLUGIN_2024 + " --script " + failing, 1, {"Cannot find procedure \"noSuchCommand\"."},
       "probe ran late"},
      {host + " " + PROBE_PLUGIN_2024 + " --keep-going --script " + failing +
           " --scene nothing --up-axis z --command \"upAxis -q -axis\"",
       1, {"probe ran late", "No scene named nothing", "// Result: z //"}, ""},
      {host + " --no-such-option", 2, {"usage:"}, ""},
  };
  for (const Case& c : cases) {
    HostRun run = runHost(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
    for (const std::string& part : c.expected) {
      EXPECT_TRUE(contains(run.output, part)) << part << " in " << c.arguments << "\n" << run.output;
    }
    if (!c.absent.empty()) {
      EXPECT_FALSE(contains(run.output, c.absent)) << c.arguments << "\n" << run.output;
    }
  }
}

}  // namespace
}  // namespace kinolyt::maya

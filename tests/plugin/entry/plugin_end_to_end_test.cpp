// The plug-in end to end in the host program, for one build: the host program and the plug-in file
// of one release come from the environment (KINOLYT_HOST_PROGRAM, KINOLYT_LINK_PLUGIN, KINOLYT_HOST_YEAR),
// so that CTest runs the five builds side by side with one test program. The test runs the capture
// simulator; a host script loads the plug-in, runs its command, connects the window to the
// simulator, creates a character, drives it for a second, records two seconds and stops; then it
// unloads the plug-in in the middle of a second take and loads it again. The driven and baked hips
// must lie on the path the simulator's performer walks, worked out here from the simulator's own
// performer, never from the plug-in's or the SDK's code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/free_udp_port.h"
#include "tools/capture_simulator/capture_simulator.h"

namespace {

struct HostRun {
  int exitCode = -1;
  std::string output;
};

HostRun runHost(const std::string& folder, const std::string& arguments) {
  const std::string command = "cd '" + folder + "' && " + arguments + " 2>&1";
  HostRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The output split at the script's ":echo == NAME" marks: the lines after each mark.
std::map<std::string, std::vector<std::string>> sections(const std::string& output) {
  std::map<std::string, std::vector<std::string>> result;
  std::istringstream lines(output);
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("== ", 0) == 0) {
      current = line.substr(3);
      result[current];
    } else if (!current.empty()) {
      result[current].push_back(line);
    }
  }
  return result;
}

struct Key {
  double time;
  double value;
};

// The "time value" lines of a :keys section.
std::vector<Key> keysOf(const std::vector<std::string>& lines) {
  std::vector<Key> keys;
  for (const std::string& line : lines) {
    Key key{};
    char rest = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %c", &key.time, &key.value, &rest) == 2) keys.push_back(key);
  }
  return keys;
}

double numberOf(const std::vector<std::string>& lines) {
  return lines.size() == 1 ? std::strtod(lines[0].c_str(), nullptr) : std::nan("");
}

bool contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

struct Point {
  double x, y, z;
};

// The hips positions the simulator's performer takes, frame by frame, in the scene: centimetres,
// Y up (the capture frame's x, y, z become -x, z, y).
std::vector<Point> performerPath(const kinolyt::sim::PerformerSource& performer, int frames) {
  std::vector<Point> path;
  for (int frame = 0; frame < frames; ++frame) {
    const kinolyt::sim::SimPose pose = performer.pose(0, frame);
    path.push_back({-pose.root[0] * 100, pose.root[2] * 100, pose.root[1] * 100});
  }
  return path;
}

double distanceToPath(const Point& p, const std::vector<Point>& path) {
  double best = INFINITY;
  for (const Point& q : path) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y, p.z - q.z));
  return best;
}

class PluginEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* host = std::getenv("KINOLYT_HOST_PROGRAM");
    const char* plugin = std::getenv("KINOLYT_LINK_PLUGIN");
    const char* year = std::getenv("KINOLYT_HOST_YEAR");
    ASSERT_TRUE(host != nullptr && plugin != nullptr && year != nullptr)
        << "KINOLYT_HOST_PROGRAM, KINOLYT_LINK_PLUGIN and KINOLYT_HOST_YEAR name the build to test";
    host_ = host;
    plugin_ = plugin;
    year_ = year;
    ASSERT_TRUE(folder_.isValid());
    for (int attempt = 0; attempt < 16 && !simulator_; ++attempt) {
      kinolyt::sim::SimulatorOptions options;
      options.protocol = 0;
      options.rate = 100;
      options.localPort = static_cast<std::uint16_t>(kinolyt::test::freeUdpPortInRange());
      auto simulator = std::make_unique<kinolyt::sim::CaptureSimulator>(options);
      if (options.localPort != 0 && simulator->start()) simulator_ = std::move(simulator);
    }
    ASSERT_TRUE(simulator_) << "no simulator port in the range the window's port field takes";
  }

  void TearDown() override {
    if (simulator_) simulator_->stop();
  }

  // Types the simulator's address and ports into the window and connects.
  std::string connectLines(int localPort) const {
    return ":set-text lineEdit_broadcastIp 127.0.0.1\n"
           ":set-text spinBox_broadcastPort " + std::to_string(simulator_->port()) + "\n"
           ":set-text spinBox_localPort " + std::to_string(localPort) + "\n"
           ":click pushButton_connect\n";
  }

  std::string host_, plugin_, year_;
  QTemporaryDir folder_;
  std::unique_ptr<kinolyt::sim::CaptureSimulator> simulator_;
};

TEST_F(PluginEndToEnd, DrivesRecordsBakesAndSurvivesAnUnloadWhileRecording) {
  const std::string pluginName = "KinolytLink_Maya" + year_;
  HostRun run;
  std::map<std::string, std::vector<std::string>> out;
  // A connect whose T-pose came too late on a busy machine is tried again with another local port.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int localPort = kinolyt::test::freeUdpPortInRange();
    ASSERT_NE(localPort, 0);
    const std::string script =
        "KinolytLink\n"
        ":echo == window\n"
        ":show label_pluginVersion\n" +
        connectLines(localPort) +
        ":echo == connected\n"
        ":show pushButton_disconnect\n"
        ":set-checked groupBox_motion 1\n"
        ":set-index comboBox_mappings_character 1\n"
        ":echo == character\n"
        ":show comboBox_mappings_character\n"
        ":events 1000\n"
        ":echo == driven x\n:get ZORVEX_Hips.translateX\n"
        ":echo == driven y\n:get ZORVEX_Hips.translateY\n"
        ":echo == driven z\n:get ZORVEX_Hips.translateZ\n"
        ":click pushButton_record\n"
        ":events 2000\n"
        ":click pushButton_stopRecord\n"
        ":echo == hips x\n:keys ZORVEX_Hips.translateX\n"
        ":echo == hips y\n:keys ZORVEX_Hips.translateY\n"
        ":echo == hips z\n:keys ZORVEX_Hips.translateZ\n"
        ":echo == thigh\n:keys ZORVEX_LeftUpperLeg.rotateX\n"
        ":echo == second take\n"
        ":click pushButton_record\n"
        ":events 500\n"
        ":unload " + pluginName + "\n"
        ":echo == after unload\n:keys ZORVEX_Hips.translateX\n"
        ":load " + plugin_ + "\n"
        "KinolytLink\n"
        ":echo == reloaded\n"
        ":show label_pluginVersion\n"
        ":show pushButton_connect\n" +
        connectLines(kinolyt::test::freeUdpPortInRange()) +
        ":echo == reconnected\n"
        ":show pushButton_disconnect\n";
    const std::string scriptPath = QDir(folder_.path()).filePath("session.mel").toStdString();
    std::ofstream(scriptPath) << script;
    // The host unloads the plug-in at the end, while it is connected.
    run = runHost(folder_.path().toStdString(), host_ + " " + plugin_ + " --script " + scriptPath);
    out = sections(run.output);
    if (contains(out["connected"], "pushButton_disconnect shown enabled")) break;
  }
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(contains(out["window"], "text [KinolytLink Maya 1.2.0]")) << run.output;
  ASSERT_TRUE(contains(out["connected"], "pushButton_disconnect shown enabled")) << run.output;
  EXPECT_TRUE(contains(out["character"], "index 1 items [None] [ZORVEX] [Create]")) << run.output;

  const std::vector<Point> path = performerPath(simulator_->performer(), 100 * 60);
  // Driven for a second: the hips stand where the performer walks.
  const Point driven{numberOf(out["driven x"]), numberOf(out["driven y"]), numberOf(out["driven z"])};
  EXPECT_LT(distanceToPath(driven, path), 1.0) << driven.x << " " << driven.y << " " << driven.z;

  // Two seconds recorded at the scene's 24 frames per second: a key per frame on each curve.
  const std::vector<Key> x = keysOf(out["hips x"]), y = keysOf(out["hips y"]), z = keysOf(out["hips z"]);
  ASSERT_GE(x.size(), 24u) << run.output;
  ASSERT_EQ(y.size(), x.size());
  ASSERT_EQ(z.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(y[i].time, x[i].time);
    EXPECT_EQ(z[i].time, x[i].time);
    if (i > 0) {
      EXPECT_GT(x[i].time, x[i - 1].time);
    }
    EXPECT_LT(distanceToPath({x[i].value, y[i].value, z[i].value}, path), 1.0);
  }
  EXPECT_GT(x.back().time - x.front().time, 24);  // about two seconds of frames
  // The performer walked: the hips travelled (about 1.3 m in two seconds).
  EXPECT_GT(std::hypot(x.back().value - x.front().value, z.back().value - z.front().value), 50.0);
  const std::vector<Key> thigh = keysOf(out["thigh"]);
  EXPECT_EQ(thigh.size(), x.size());
  double swing = 0;
  for (const Key& key : thigh) swing = std::max(swing, std::abs(key.value - thigh.front().value));
  EXPECT_GT(swing, 0.05) << "the thigh never swung";

  // The unload in the middle of the second take stopped and baked it before the code went.
  EXPECT_GT(keysOf(out["after unload"]).size(), x.size()) << run.output;
  // Loaded again: a new window, which connects.
  EXPECT_TRUE(contains(out["reloaded"], "text [KinolytLink Maya 1.2.0]")) << run.output;
  EXPECT_TRUE(contains(out["reloaded"], "pushButton_connect shown")) << run.output;
  EXPECT_TRUE(contains(out["reconnected"], "pushButton_disconnect shown enabled")) << run.output;
  EXPECT_EQ(run.output.find("// Error"), std::string::npos) << run.output;
}

}  // namespace

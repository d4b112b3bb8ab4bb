// Fixtures of the import tests: recordings written by the recording writer into a temporary
// folder, imports run to their end, and the independent facts the tests compare against.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "sdk/files/data_import.h"
#include "tools/performer/tpose.h"
#include "tools/performer/walk_cycle.h"
#include "tools/recording_writer/recording_writer.h"
#include "tools/recording_writer/take_generators.h"

namespace kinolyt::test {

namespace rec = kinolyt::recording;

// A folder of its own under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kinolyt-import-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Waits until the task's status is failed or done; returns the final status (or the last one
// seen after a generous time-out, so a hang fails the test instead of blocking it).
template <class StatusFn>
int32_t waitForEnd(StatusFn status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int32_t s = status();
  while (s != TaskStatus::Failed && s != TaskStatus::Done && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    s = status();
  }
  return s;
}

inline int32_t waitForImport(const DataImport& d) {
  return waitForEnd([&] { return d.importStatus(); });
}
inline int32_t waitForRedirection(const DataImport& d) {
  return waitForEnd([&] { return d.redirectProgress().status; });
}

// The synthetic performer's T-pose and walk at 60 frames per second.
inline const performer::Tpose& performerTpose() {
  static const performer::Tpose t = performer::makeTpose();
  return t;
}
inline const performer::WalkCycle& performerWalk() {
  static const performer::WalkCycle w(performerTpose());
  return w;
}

// `count` frames of the walk as recorded frames (mode 1: the Hips follow the sent root).
inline std::vector<rec::TakeFrame> walkFrames(int count, const rec::FrameOptions& options = {}) {
  return rec::walkTake(performerWalk(), 0, count, options);
}

// A performer T-pose as a caller's three float arrays, internal axes (coordinate type 0).
struct FloatTpose {
  float body[23][3];
  float right[20][3];
  float left[20][3];
};

inline FloatTpose floatTpose(const performer::Tpose& t) {
  FloatTpose out;
  for (int j = 0; j < 23; ++j)
    for (int c = 0; c < 3; ++c) out.body[j][c] = static_cast<float>(t.body[j][c]);
  for (int j = 0; j < 20; ++j)
    for (int c = 0; c < 3; ++c) {
      out.right[j][c] = static_cast<float>(t.right[j][c]);
      out.left[j][c] = static_cast<float>(t.left[j][c]);
    }
  return out;
}

// Writes a recording and imports it to its end; returns the final import status.
inline int32_t importRecording(DataImport& d, const std::string& path, const rec::Bytes& bytes) {
  EXPECT_TRUE(rec::saveBytes(path, bytes));
  if (!d.startImport(path.c_str(), 0)) return -1;
  return waitForImport(d);
}

// Paths in `folder` that are not regular files, each named `base` + the extension: a FIFO, a
// folder and a link to a character device (/dev/zero).
inline std::vector<std::string> specialFiles(const TempFolder& folder, const std::string& extension) {
  const std::vector<std::string> paths = {folder.file("fifo" + extension), folder.file("folder" + extension),
                                          folder.file("device" + extension)};
  EXPECT_EQ(mkfifo(paths[0].c_str(), 0600), 0);
  EXPECT_TRUE(std::filesystem::create_directory(paths[1]));
  std::filesystem::create_symlink("/dev/zero", paths[2]);
  return paths;
}

// Runs `start` on a thread of its own and returns its result; a start still blocked after `limit`
// (opening a FIFO waits for a writer) is released by opening `fifo` for writing, and counts as a
// failed test.
template <class Start>
bool startWithoutBlocking(Start start, const std::string& fifo,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::promise<bool> result;
  std::future<bool> done = result.get_future();
  std::thread starter([&] { result.set_value(start()); });
  if (done.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the start blocked";
    // The reader's open returns once a writer comes; the writer's close then ends its reading.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    starter.join();
  } else {
    starter.join();
  }
  return done.get();
}

// Quaternion value of the file's fixed point (x 10,000, truncated) read back.
inline double storedQuat(double q) { return std::trunc(q * 10000.0) * 0.0001; }

}  // namespace kinolyt::test

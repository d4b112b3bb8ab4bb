// Imports and retargeting that run out of memory for real (a child process whose address space
// may grow only a few megabytes more from a chosen moment on): each ends with status 3 and the
// message that memory ran out, keeps no half-made frames, and the instance works again once
// memory is there. The FBX exports and the write-motion job have the same table in
// tests/fbx/task_out_of_memory_test.cpp.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "sdk/instance/import_export.h"
#include "tests/files/import_test_support.h"
#include "tests/support/memory_limited_child.h"
#include "tools/recording_writer/mt_writer.h"

namespace kinolyt {
namespace {

constexpr int kFrames = 5000;
// What a task may still take once memory is limited: far less than the frames of kFrames frames
// (3,692 bytes each) need.
constexpr size_t kHeadroom = size_t{4} << 20;

// The console text without the import's read report (a line per body record, then its three
// summary lines), which an import prints once the file is read.
std::string withoutReadReport(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(": ");
    const bool recordLine = colon != std::string::npos && colon > 0 &&
                            line.find_first_not_of("0123456789") == colon;
    const bool summary = line.rfind("cout = ", 0) == 0 || line.rfind("numfs = ", 0) == 0 ||
                         line.rfind("DI_FRAMETIME = ", 0) == 0;
    if (!recordLine && !summary) out += line + "\n";
  }
  return out;
}

// A task of an import/export instance, with what it needs before and what must hold after.
// `folder` ends with a slash and holds the take as "take.qdat" and "take.mt".
using Step = std::function<int32_t(ImportExport& ie, const std::string& folder)>;
struct TaskCase {
  const char* name;
  const char* message;
  bool startsThread;  // the task starts a thread of its own once memory is limited
  Step prepare;       // without a limit: 1 when the instance is ready for the task
  Step run;           // the task's final status
  std::function<bool(const ImportExport& ie)> keepsNothingHalfMade;
  Step again;         // the task once more, with memory: its final status
};

int32_t importQdat(ImportExport& ie, const std::string& folder) {
  if (!ie.dataImport().startImport((folder + "take.qdat").c_str(), 1)) return -1;
  return test::waitForImport(ie.dataImport());
}

// User 0 retargeted onto the performer's T-pose scaled by `scale`.
int32_t retargetUser0(ImportExport& ie, double scale) {
  test::FloatTpose t = test::floatTpose(test::performerTpose());
  for (auto* points : {&t.body[0], &t.right[0], &t.left[0]})
    for (int j = 0; j < (points == &t.body[0] ? 23 : 20); ++j)
      for (int c = 0; c < 3; ++c) points[j][c] = static_cast<float>(points[j][c] * scale);
  if (!ie.startRedirection(0, t.body, t.right, t.left, 0)) return -1;
  return test::waitForRedirection(ie.dataImport());
}

int32_t importMt(ImportExport& ie, const std::string& folder) {
  ie.importMt((folder + "take.mt").c_str(), 1);
  return ie.dataImport().importStatus();
}

const TaskCase kCases[] = {
    {"RecordedTakeImport", "内存不足，无法导入该文件！\n", true,
     [](ImportExport&, const std::string&) { return 1; }, importQdat,
     [](const ImportExport& ie) { return ie.dataImport().frameCount() == 0; }, importQdat},
    // The computing half of IEImport_mt (ImportExport::importMt) runs out: the file is read before
    // memory is limited, then its take is computed in the caller's thread.
    {"TextMotionImport", "内存不足，无法导入该文件！\n", false,
     [](ImportExport& ie, const std::string& folder) {
       return static_cast<int32_t>(ie.mtImport().importMt((folder + "take.mt").c_str(), 1));
     },
     [](ImportExport& ie, const std::string&) {
       MtImport& mt = ie.mtImport();
       ie.dataImport().importReadTake(mt.dataSource(), mt.frameRate(), mt.tpose(), mt.records());
       return ie.dataImport().importStatus();
     },
     [](const ImportExport& ie) { return ie.dataImport().frameCount() == 0; }, importMt},
    {"RetargetingOfAUser", "内存不足，重定向失败！\n", true,
     [](ImportExport& ie, const std::string& folder) {
       return static_cast<int32_t>(importQdat(ie, folder) == TaskStatus::Done);
     },
     [](ImportExport& ie, const std::string&) { return retargetUser0(ie, 1.0); },
     [](const ImportExport& ie) {
       // The take stays whole; the user has no frames.
       ImportedFrame frame{};
       return ie.dataImport().frameCount() == static_cast<size_t>(kFrames) &&
              !ie.dataImport().getUserFrame(0, 0, frame);
     },
     // The failed retargeting keeps the user's T-pose, so the same one would need none.
     [](ImportExport& ie, const std::string&) { return retargetUser0(ie, 1.1); }},
};

void PrintTo(const TaskCase& c, std::ostream* out) { *out << c.name; }

class TaskOutOfMemory : public ::testing::TestWithParam<TaskCase> {};

TEST_P(TaskOutOfMemory, SaysThatMemoryRanOutAndTheInstanceWorksAgain) {
  if (!test::kMemoryLimitWorks) GTEST_SKIP() << "an address-space limit does not work under the sanitizers";
  const TaskCase& c = GetParam();
  test::TempFolder folder;
  const std::string dir = folder.file("");
  const recording::TakeTpose tpose = recording::takeTpose(test::performerTpose());
  const std::vector<recording::TakeFrame> frames = test::walkFrames(kFrames);
  ASSERT_TRUE(recording::saveBytes(folder.file("take.qdat"),
                                   recording::buildRecording(recording::Source::BodyHandsFace, tpose, frames)));
  std::ofstream(folder.file("take.mt"), std::ios::binary) << recording::buildMtText(tpose, 60.0, frames);

  const test::ChildOutcome outcome = test::runInMemoryLimitedChild([&](test::ChildMemory& memory) {
    ImportExport ie;
    memory.report(c.prepare(ie, dir));
    memory.clearConsole();
    memory.allowOnly(kHeadroom + (c.startsThread ? test::newThreadBytes() : 0));
    const int32_t status = c.run(ie, dir);
    const bool limited = memory.limited();
    memory.lift();
    memory.report(limited);
    memory.report(status);
    memory.report(c.keepsNothingHalfMade(ie));
    memory.report(c.again(ie, dir));
  });

  ASSERT_TRUE(outcome.ended) << outcome.how << "\n" << outcome.console;
  ASSERT_EQ(outcome.values.size(), 5u) << outcome.console;
  EXPECT_EQ(outcome.values[0], 1) << "the instance was ready for the task";
  EXPECT_EQ(outcome.values[1], 1) << "memory was limited while the task ran";
  EXPECT_EQ(outcome.values[2], TaskStatus::Failed);
  EXPECT_EQ(withoutReadReport(outcome.console), c.message);
  EXPECT_EQ(outcome.values[3], 1) << "no half-made frames are kept";
  EXPECT_EQ(outcome.values[4], TaskStatus::Done) << "the instance works again once memory is there";
}

INSTANTIATE_TEST_SUITE_P(Tasks, TaskOutOfMemory, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinolyt

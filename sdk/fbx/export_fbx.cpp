/*
 * Runs one FBX export of the leased take on a worker thread, on one of two paths. start, under
 * control_, refuses while busy_ is set, then leases the take and maps the type and data source to
 * a mode. It picks the stream writer for hand modes above the frame threshold and the scene writer
 * otherwise, resets that path's progress and launches exportThread. Both paths finish through
 * endTask, which releases the lease, clears busy_ under endMutex_ and wakes cancel. progress reads
 * the stream path's cell, or turns the scene writer's status and the elapsed time into an
 * estimate.
 */
#include "sdk/fbx/export_fbx.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/os/console.h"
#include "platform/os/thread_start.h"
#include "sdk/fbx/fbx_context.h"
#include "sdk/fbx/fbx_skeleton_layout.h"
#include "sdk/files/caller_path.h"
#include "sdk/files/recording_format.h"
#include "sdk/files/task_failure.h"

namespace kinolyt {
namespace {

// The mode of a type (0, 18, 22) for a take's data source; 0 when the pair is not usable.
int exportMode(int type, int32_t source) {
  // Used only by types 18 and 22, which need a source from this range.
  const bool anySource = source >= DataSource::Body && source <= DataSource::BodyHandsFace;
  if (type == 0) {
    switch (source) {
      case DataSource::Body:
        return FbxExportMode::Body;
      case DataSource::BodyHands:
      case DataSource::BodyHandsFace:
        return FbxExportMode::BodyHands;
      case DataSource::HandsBody:
        return FbxExportMode::HandsBody;
      default:
        return 0;
    }
  }
  // A hand-only export needs hand data, so a Body source, or a source outside the range, gives 0.
  if (!anySource || source == DataSource::Body) return 0;
  if (type == BodyJoint::RightHand) return FbxExportMode::RightHand;
  if (type == BodyJoint::LeftHand) return FbxExportMode::LeftHand;
  return 0;
}

int64_t wallClockSeconds() {
  // Only differences with startTime_ are used, for the whole-scene estimate.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

ExportFbx::ExportFbx(DataImport& take) : take_(take) {}

ExportFbx::~ExportFbx() {
  // The lock waits out a start in progress. The cancel flags are set before the join so the worker
  // stops early instead of finishing its run.
  std::lock_guard<std::mutex> lock(control_);
  cancelRequested_.store(1);
  sceneWriter_.cancel();
  joinWorker();
}

void ExportFbx::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

std::string ExportFbx::path() const {
  std::lock_guard<std::mutex> lock(control_);
  return path_ + ".fbx";
}

void ExportFbx::setStageObserver(FbxStageObserver observer) {
  std::lock_guard<std::mutex> lock(control_);
  observer_ = observer;
  sceneWriter_.setStageObserver(std::move(observer));
}

bool ExportFbx::start(const char* path, int writerFormat, int type) {
  std::lock_guard<std::mutex> lock(control_);
  if (busy_.load() != 0) {
    os::consolePrintf("正在导出中，请稍候！\n");
    return false;
  }
  if (path == nullptr) return false;
  if (blankPath(path)) {
    os::consolePrintf("请输入正确的文件路径！\n");
    return false;
  }
  joinWorker();  // a worker that has ended its task may still be leaving
  // Returns before path_ or any progress changes, so a refused start leaves the last export's
  // state readable.
  TakeLease take = take_.leaseTake();
  if (!take) return false;
  const int mode = exportMode(type, take.dataSource());
  if (mode == 0) return false;
  path_ = path;
  writerFormat_ = writerFormat;
  mode_.store(mode);
  // Only takes with hands above the threshold stream. For example, 150,000 frames in a hands mode
  // stream, while the same take in body-only mode goes to the scene writer.
  if (static_cast<double>(take.frames().size()) > static_cast<double>(streamThreshold_.load()) &&
      FbxExportMode::withHands(mode)) {
    // The chosen path's progress is reset so progress() does not show the previous run's end.
    streaming_.store(1);
    streamProgress_.set(TaskStatus::Idle, 0.0f);
  } else {
    streaming_.store(0);
    sceneWriter_.resetStatus();
  }
  // The flag is cleared before busy_ is set. cancel() returns while busy_ is 0, so any cancel that
  // sees busy_ set stays recorded for this run.
  cancelRequested_.store(0);
  sceneWriter_.clearCancel();
  busy_.store(1);
  if (const int error = os::startThread(worker_, &ExportFbx::exportThread, this, std::move(take))) {
    os::reportThreadStartFailure("FBX导出", error);
    busy_.store(0);
    return false;
  }
  return true;
}

void ExportFbx::cancel() {
  if (busy_.load() == 0) return;
  cancelRequested_.store(1);
  // The whole-scene writer sees the request at its next check, also before it has begun.
  sceneWriter_.cancel();
  const auto wait = streaming() ? std::chrono::milliseconds(100) : std::chrono::milliseconds(300);
  std::unique_lock<std::mutex> lock(endMutex_);
  // The predicate reads busy_, which endTask clears under endMutex_, so a notify sent before the
  // wait begins is not missed.
  ended_.wait_for(lock, wait, [this] { return busy_.load() == 0; });
}

TaskProgress ExportFbx::progress() const {
  if (streaming()) return streamProgress_.snapshot();
  TaskProgress out{TaskStatus::Idle, 0.0f};
  switch (sceneWriter_.status()) {
    case TaskStatus::Started:
      out.status = TaskStatus::Started;
      break;
    case TaskStatus::Running: {
      out.status = TaskStatus::Running;
      const uint64_t frames = frameCount_.load();
      float estimate = 0.9f;
      if (frames > 0) {
        const double elapsed = static_cast<double>(wallClockSeconds() - startTime_.load());
        // For example, 50,000 frames are expected to take 5 s; after 2 s the estimate is 0.4. The
        // clamp holds it below 0.9 until Done reports 1.0.
        estimate = static_cast<float>(elapsed / (static_cast<double>(frames) / kEstimatedFramesPerSecond));
      }
      out.progress = std::clamp(estimate, 0.0f, 0.9f);
      break;
    }
    case TaskStatus::Failed:
      out.status = TaskStatus::Failed;
      break;
    case TaskStatus::Done:
      out.status = TaskStatus::Done;
      out.progress = 1.0f;
      break;
    default:
      break;
  }
  return out;
}

void ExportFbx::setFramesBetween(int frames) {
  if (busy_.load() != 0) {
    os::consolePrintf("请在开始导出前设置！\n");
    return;
  }
  if (frames < 0) {
    // A step of frames + 1 below 1 would never advance.
    os::consolePrintf("间隔帧数不能为负数！\n");
    return;
  }
  sceneWriter_.setFramesBetween(frames);
  // Both writers get the value, so it applies whichever path the next start picks.
  streamFramesBetween_.store(frames);
}

void ExportFbx::endTask(TakeLease& take) {
  // The lease goes before busy_ is cleared, so a start that sees busy_ at 0 can lease the take
  // again.
  take.release();
  cancelRequested_.store(0);
  {
    std::lock_guard<std::mutex> lock(endMutex_);
    busy_.store(0);
  }
  ended_.notify_all();
}

void ExportFbx::exportThread(TakeLease take) {
  if (observer_) observer_(FbxWriteStage::Starting, 0);
  if (streaming())
    streamExport(take);
  else
    sceneExport(take);
}

void ExportFbx::sceneExport(TakeLease& take) {
  frameCount_.store(take.frames().size());
  startTime_.store(wallClockSeconds());
  const TposeSet& tpose = take.tpose();
  // endTask is handed to the writer as its end callback instead of being called here. The writer's
  // status is what progress() then reports.
  sceneWriter_.write(path_, writerFormat_, mode_.load(), tpose.body, tpose.right, tpose.left, take.frames(),
                     take.frameRate(), [&] { endTask(take); });
}

void ExportFbx::streamExport(TakeLease& take) {
  auto observe = [this](FbxWriteStage stage, size_t index) {
    if (observer_) observer_(stage, index);
  };
  // The scene is destroyed and busy_ cleared before the final status is published.
  auto end = [&](int32_t status) {
    streamWriter_.destroyScene();
    endTask(take);
    streamProgress_.set(status, status == TaskStatus::Done ? 1.0f : 0.0f);
  };
  try {
    streamProgress_.set(TaskStatus::Idle, 0.0f);
    const TposeSet& tpose = take.tpose();
    const FrameList& frames = take.frames();
    FbxSkeletonOffsets offsets{};
    computeFbxOffsets(FbxExportMode::BodyHands, tpose.body, tpose.right, tpose.left, offsets);
    const double takeRate = take.frameRate();
    // An empty take gives rate 0. Otherwise the rate is derived from the take's rate and the first
    // frame's rate.
    const double frameRate = frames.empty() ? 0.0 : fbxFrameRate(takeRate, frames[0].frameRate);
    streamWriter_.prepare(path_ + ".fbx", writerFormat_, offsets, frameRate);
    if (!streamWriter_.init()) {
      // The kit makes its manager and scene of free memory and nothing else.
      os::consolePrintf("%s\n", kFbxExportOutOfMemory);
      return end(TaskStatus::Failed);
    }
    streamWriter_.setReady(true);
    streamProgress_.setStatus(TaskStatus::Started);

    const size_t n = frames.size();
    // For example, framesBetween 2 gives step 3, so frames 0, 3, 6 and 9 of n = 10 are written,
    // and the reservation (10 + 2) / 3 makes 4 key sets.
    const size_t step = static_cast<uint32_t>(streamFramesBetween_.load()) + size_t{1};
    double identityBody[kBodyJointCount][4] = {};
    double identityHand[kHandJointCount][4] = {};
    // q[0] = 1 with the rest 0 makes each rotation the identity.
    for (auto& q : identityBody) q[0] = 1.0;
    for (auto& q : identityHand) q[0] = 1.0;
    streamWriter_.reserveKeySets((n + step - 1) / step);
    for (size_t c = 0; c < n; c += step) {
      const ImportedFrame& frame = frames[c];
      // Dividing by the step keeps the written frames spanning the take's time: at 120 fps with
      // step 3, 40 key sets per second.
      const double rate = fbxFrameRate(takeRate, frame.frameRate) / static_cast<double>(step);
      const bool written =
          c == 0 ? streamWriter_.writeTposeFrame(rate, tpose.body, identityBody, identityHand, identityHand)
                 : streamWriter_.writeFrame(rate, frame.bodyPosition, frame.bodyRotation, frame.rightRotation,
                                            frame.leftRotation);
      if (!written) return end(TaskStatus::Failed);
      streamProgress_.set(TaskStatus::Running,
                          std::min(static_cast<float>(c + step) / static_cast<float>(n), 0.99f));
      observe(FbxWriteStage::KeySet, c);
      if (cancelRequested()) return end(TaskStatus::Failed);
    }
    streamWriter_.flushKeys();
    const bool saved = saveFbxSceneReplacing(streamWriter_.manager(), streamWriter_.scene(), streamWriter_.path(),
                                             streamWriter_.writerFormat(), [&](bool written) {
                                               observe(written ? FbxWriteStage::Saved : FbxWriteStage::Saving, 0);
                                               return !cancelRequested();
                                             });
    end(saved ? TaskStatus::Done : TaskStatus::Failed);
  } catch (const std::exception&) {
    // Out of memory for the scene's keys or the file (a temporary file went with the save that
    // threw): the export fails with a message and the host goes on.
    reportTaskException(kFbxExportOutOfMemory, kFbxExportFailed);
    end(TaskStatus::Failed);
  }
}

}  // namespace kinolyt

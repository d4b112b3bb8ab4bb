/*
 * Runs the write-motion job. start checks the paths and leases the take on the caller's thread;
 * writeThread then works on a worker thread. It loads the model into a fresh manager and scene,
 * finds the nodes, builds the model T-pose, solves each frame with MotionCalculator, keys the
 * model through FbxKeyWriter and saves it. running_ is set before the thread starts and cleared as
 * the worker's last step, and cancel_ is polled before each frame. state_ guards the paths and
 * T-pose, settingsMutex_ the settings, and control_ keeps start and the destructor apart.
 */
#include "sdk/fbx/write_motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>

#include "platform/os/console.h"
#include "platform/os/thread_start.h"
#include "sdk/fbx/fbx_context.h"
#include "sdk/fbx/model_key_writer.h"
#include "sdk/fbx/model_scene_file.h"
#include "sdk/fbx/write_motion_text.h"
#include "sdk/files/record_conversion.h"
#include "sdk/files/regular_file.h"
#include "sdk/files/task_failure.h"
#include "sdk/files/take_compute.h"
#include "sdk/motion/frame_records.h"
#include "sdk/motion/motion_calculator.h"

namespace kinolyt {

using namespace fbx;

namespace {

constexpr int32_t kCubicInterpolation = FbxAnimCurveDef::eInterpolationCubic;
constexpr const char* kOutOfMemory = "内存不足，写入动作失败！";
constexpr double kFallbackFrameRate = 60.0;  // the rate of frames whose frame-rate byte is 0

// A caller's path trimmed, with `extension` appended unless it ends with it (any case).
std::string completedPath(const char* path, const char* extension) {
  // For example, " walk " becomes "walk.fbx", and "Walk.FBX" stays as it is.
  std::string p = trimBlanks(path);
  if (!endsWithText(p, extension, TextMatch::IgnoreCase)) p += extension;
  return p;
}

// Only a regular file is opened: a FIFO would hold the caller's thread until a writer comes, and a
// device such as /dev/zero never ends.
bool opensForReading(const std::string& path) {
  std::ifstream file;
  return openRegularFile(file, path);
}

bool blank(const char* path) { return path == nullptr || removeBlanks(path).empty(); }

}  // namespace

Fbx_WriteMotion::Fbx_WriteMotion(DataImport& take) : take_(take) {}

Fbx_WriteMotion::~Fbx_WriteMotion() {
  // control_ keeps a start from launching a new worker while the object is being torn down.
  std::lock_guard<std::mutex> lock(control_);
  cancel_.store(1);
  {
    std::lock_guard<std::mutex> pause(pauseMutex_);
    // closing_ is set under pauseMutex_ so the worker's post-save wait returns at once instead of
    // sitting out savePause_.
    closing_ = true;
  }
  pauseWake_.notify_all();
  joinWorker();
}

void Fbx_WriteMotion::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

bool Fbx_WriteMotion::loadSettingsJson(const char* path) {
  if (blank(path)) {
    os::consolePrintf("请输入正确的配置文件路径！\n");
    return false;
  }
  const std::string p = completedPath(path, ".json");
  std::ifstream file;
  if (!openRegularFile(file, p)) {
    os::consolePrintf("请输入正确的配置文件路径！\n");
    return false;
  }
  // The parse runs under the lock, so a worker copying the settings sees them either wholly before
  // or wholly after the load.
  std::lock_guard<std::mutex> lock(settingsMutex_);
  const bool ok = settings_.readJson(file);
  // On failure the defaults replace the settings, and the name tables and frames-between value
  // below follow them.
  if (!ok) settings_.restoreDefaults();
  nodeNames_.setNames(settings_.current());
  // framesBetween_ is atomic so the worker can read it for every frame without taking
  // settingsMutex_.
  framesBetween_.store(settings_.current().framesBetween);
  return ok;
}

WriteMotionSettings Fbx_WriteMotion::settingsCopy() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings_;
}

std::string Fbx_WriteMotion::modelPath() const {
  std::lock_guard<std::mutex> lock(state_);
  return modelPath_;
}

std::string Fbx_WriteMotion::savePath() const {
  std::lock_guard<std::mutex> lock(state_);
  return savePath_;
}

void Fbx_WriteMotion::modelTpose(double out[kAllJointCount][3]) const {
  std::lock_guard<std::mutex> lock(state_);
  std::memcpy(out, modelTpose_, sizeof modelTpose_);
}

void Fbx_WriteMotion::cancel() {
  // With no job running, the request is dropped, so cancelRequested stays false.
  if (running_.load() != 0) cancel_.store(1);
}

bool Fbx_WriteMotion::start(const char* modelPath, const char* savePath) {
  std::lock_guard<std::mutex> lock(control_);
  // running_ is cleared only as the worker's last statement, so a job that is still finishing
  // counts as running here.
  if (running_.load() != 0) {
    // A second start stops the running job instead of starting another.
    cancel_.store(1);
    return false;
  }
  if (blank(modelPath)) {
    os::consolePrintf("请输入正确的fbx模型文件路径！\n");
    return false;
  }
  const std::string model = completedPath(modelPath, ".fbx");
  if (!opensForReading(model)) {
    os::consolePrintf("请输入正确的fbx模型文件路径！\n");
    return false;
  }
  if (blank(savePath)) {
    os::consolePrintf("请输入正确的fbx模型文件存储路径！\n");
    return false;
  }
  const std::string save = completedPath(savePath, ".fbx");
  joinWorker();  // a job that has ended may still be leaving
  // The lease is taken before any state changes, so a refused start leaves the paths and progress
  // as they were.
  TakeLease take = take_.leaseTake();
  if (!take) {
    os::consolePrintf("请先完成导入，再写入动作到fbx模型！\n");
    return false;
  }
  // Clears a cancel left by a previous job or by a refused second start, so the new job's frame
  // loop runs.
  cancel_.store(0);
  {
    std::lock_guard<std::mutex> state(state_);
    modelPath_ = model;
    savePath_ = save;
  }
  // Progress and running_ are set before the thread exists, so a caller polling right after start
  // sees status 1; both are rolled back if the thread does not start.
  progress_.set(TaskStatus::Started, 0.0f);
  running_.store(1);
  if (const int error = os::startThread(worker_, &Fbx_WriteMotion::writeThread, this, std::move(take))) {
    os::reportThreadStartFailure("写入动作", error);
    running_.store(0);
    progress_.set(TaskStatus::Idle, 0.0f);
    return false;
  }
  return true;
}

bool Fbx_WriteMotion::loadModel(const std::string& path) {
  // A scene is loaded at most once per job; destroyModel clears the flag.
  if (sceneLoaded_) return false;
  if (!createFbxContext(manager_, scene_)) {
    // The kit makes its manager and scene of free memory and nothing else.
    os::consolePrintf("%s\n", kOutOfMemory);
    return false;
  }
  // A failed load says why (loadModelScene).
  bool ok = !path.empty() && containsText(path, ".fbx", TextMatch::IgnoreCase) &&
            loadModelScene(manager_, scene_, path.c_str());
  if (ok) {
    // The save uses this native format index as its writer format.
    writerFormat_ = manager_->GetIOPluginRegistry()->GetNativeReaderFormat();
    sceneLoaded_ = true;
    return true;
  }
  destroyModel();
  return false;
}

void Fbx_WriteMotion::destroyModel() {
  // Destroying the manager also frees the scene made with it.
  if (manager_ != nullptr) manager_->Destroy();
  manager_ = nullptr;
  scene_ = nullptr;
  sceneLoaded_ = false;
}

void Fbx_WriteMotion::computeInitialPose(const Fbx_GetUsedNode& nodes, double out[kAllJointCount][3]) {
  // The arrays start at zero, so when dumpInitialPose writes nothing every slot ends at the
  // origin.
  double body[kBodyJointCount][3] = {}, right[kHandJointCount][3] = {}, left[kHandJointCount][3] = {};
  nodes.dumpInitialPose(body, right, left);
  const AxisMap map = nodes.usedAxisMap();
  const int32_t entries[3] = {map.lateral, map.forward, map.up};
  // Each internal axis reads the model axis named by its map entry, negated for a negative entry
  // and scaled by 0.01. With the default map {-1, 3, 2}, model (10, 150, 5) becomes (-0.10, 0.05,
  // 1.50).
  auto toInternal = [&](const double p[3], double q[3]) {
    for (int a = 0; a < 3; ++a) {
      const double v = p[std::abs(entries[a]) - 1];
      q[a] = (entries[a] < 0 ? -v : v) * 0.01;
    }
  };
  for (int k = 0; k < kBodyJointCount; ++k) toInternal(body[k], out[k]);
  for (int j = 0; j < kHandJointCount; ++j) {
    toInternal(right[j], out[Fbx_GetUsedNode::rightHandSlot(j)]);
    toInternal(left[j], out[Fbx_GetUsedNode::leftHandSlot(j)]);
  }
  // The Hips over the origin; a right toe below the floor or higher than the foot is above it
  // comes to rest a tenth of that height above the floor.
  const double h = out[BodyJoint::Hips][0], l = out[BodyJoint::Hips][1];
  const double toe = out[BodyJoint::RightToe][2], foot = out[BodyJoint::RightFoot][2];
  // For example, toe -0.02 and foot 0.08 give o = 0.01 + 0.02 = 0.03, and the toe ends at 0.01.
  // Toe 0.05 and foot 0.08 (0.05 > 0.03) give o = -0.047. Toe 0.01 and foot 0.08 give o = 0.
  const double o = (toe < 0 || toe > foot - toe) ? 0.1 * (foot - toe) - toe : 0.0;
  // The shift covers every slot, including empty ones, so the whole pose moves together.
  for (int s = 0; s < kAllJointCount; ++s) {
    out[s][0] -= h;
    out[s][1] -= l;
    out[s][2] += o;
  }
}

void Fbx_WriteMotion::writeThread(TakeLease take) {
  // Starts as Failed, so a model that does not load ends the job with status 3.
  int32_t status = TaskStatus::Failed;
  try {
    progress_.setProgress(0.01f);
    WriteMotionSettings::Values names;
    {
      std::lock_guard<std::mutex> lock(settingsMutex_);
      // The job keeps this copy of the names and stack mode even if the settings are reloaded
      // while it runs.
      names = settings_.current();
    }
    if (loadModel(modelPath())) {
      // The objects are allocated on the heap; an allocation failure throws std::bad_alloc, which
      // the catch below turns into a failed job.
      auto nodes = std::make_unique<Fbx_GetUsedNode>();
      nodes->setNames(names);
      nodes->findNodes(scene_);

      FbxKeyWriter writer;
      const int32_t mode = names.animStackMode;
      // A stack mode outside the known range falls back to 0.
      writer.setAnimStackMode(mode >= UsedAnimStack::Default && mode <= UsedAnimStack::KYAnimStackWithNowDate ? mode : 0);
      // nodes is declared before writer, so it outlives the writer that holds its pointer.
      writer.setNodeSet(nodes.get());
      writer.setInterpolation(kCubicInterpolation);
      writer.selectAnimStack(scene_);

      auto model = std::make_unique<TposeSet>();
      {
        double pose[kAllJointCount][3];
        computeInitialPose(*nodes, pose);
        // The copy into modelTpose_ happens under state_, so modelTpose() never returns a
        // half-written pose.
        std::lock_guard<std::mutex> lock(state_);
        std::memcpy(modelTpose_, pose, sizeof pose);
        for (int c = 0; c < 3; ++c) {
          for (int k = 0; k < kBodyJointCount; ++k) model->body[k][c] = pose[k][c];
          for (int j = 0; j < kHandJointCount; ++j) {
            model->right[j][c] = pose[Fbx_GetUsedNode::rightHandSlot(j)][c];
            model->left[j][c] = pose[Fbx_GetUsedNode::leftHandSlot(j)][c];
          }
        }
      }
      const TposeSet& data = take.tpose();
      auto solver = std::make_unique<MotionCalculator>();
      solver->init(data.body, data.right, data.left);
      solver->setTpose(model->body, model->right, model->left);
      // The scale comes from comparing the model's T-pose with the take's.
      solver->setScale(rootScaleOf(*model, data));
      progress_.setStatus(TaskStatus::Running);

      auto in = std::make_unique<MotionFrame>();
      auto out = std::make_unique<CalculatedFrame>();
      clearMotionFrame(*in);
      clearCalculatedFrame(*out);
      // Unit quaternions (first component 1) and zero face weights make up the T-pose key written
      // at time 0.
      double identityBody[kBodyJointCount][4] = {}, identityHand[kHandJointCount][4] = {};
      for (auto& q : identityBody) q[0] = 1.0;
      for (auto& q : identityHand) q[0] = 1.0;
      const int32_t zeroFace[kFaceChannelCount] = {};
      const FrameList& frames = take.frames();
      const size_t count = frames.size();
      // A take with a rate of its own (a text motion file's, which its frames carry rounded) is
      // solved and keyed at that rate; a raw capture file's frames each at their own.
      const double takeRate = take.frameRate();
      // Reserves one key set per keyed frame plus the T-pose key. For example, 100 frames with 2
      // between key frames 2, 5, ..., 98 (33 sets), and 100 / 3 + 1 = 34.
      writer.expectKeySets(count / (static_cast<size_t>(std::max(framesBetween_.load(), 0)) + 1) + 1);
      int64_t sinceKey = 0;
      for (size_t j = 0; j < count && cancel_.load(std::memory_order_relaxed) == 0; ++j) {
        importedFrameToMotionFrame(frames[j], *in);
        if (takeRate > 0.0) in->frameRate = takeRate;
        solver->calculate(*in, *out);
        const int32_t between = std::max(framesBetween_.load(std::memory_order_relaxed), 0);
        const double frameRate = takeRate > 0.0 ? takeRate : out->frameRate > 0 ? out->frameRate : kFallbackFrameRate;
        // For example, 60 fps with 2 frames between gives 20 keys per second, which matches one
        // key every third frame.
        const double rate = frameRate / (static_cast<double>(between) + 1.0);
        if (j == 0) writer.writeFrame(rate, model->body[BodyJoint::Hips], identityBody, identityHand, identityHand, zeroFace);
        // sinceKey reaches between + 1 first at frame j = between, so keying starts there.
        if (++sinceKey > between) {
          writer.writeFrame(rate, out->bodyPosition[BodyJoint::Hips], out->bodyRotation, out->rightRotation,
                            out->leftRotation, out->faceValues);
          sinceKey = 0;
        }
        // Rounds down to whole percents; for example, 37 of 200 frames gives 0.18. The clamp keeps
        // 1.0 for Done alone.
        const float done = static_cast<float>(std::trunc(static_cast<float>(j + 1) / static_cast<float>(count) * 100.0f)) * 0.01f;
        progress_.setProgress(std::clamp(done, 0.01f, 0.99f));
        // The observer runs on the worker thread.
        if (frameObserver_) frameObserver_(j + 1);
      }
      // The lease is dropped as soon as the frames are read, before the save and the pause.
      take.release();
      const bool cancelled = cancel_.load() != 0;
      bool saved = false;
      if (!cancelled) {
        writer.finish();
        FbxIOSettings* settings = manager_->GetIOSettings();
        const bool embed = settings != nullptr && settings->GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", false);
        // Nothing is finished or saved once a cancel arrived during the loop.
        saved = saveModelScene(manager_, scene_, savePath().c_str(), writerFormat_, embed);
      }
      {
        std::unique_lock<std::mutex> pause(pauseMutex_);
        // The pause also runs after a cancel or a failed save, and ends early only when the
        // destructor sets closing_.
        pauseWake_.wait_for(pause, savePause_, [&] { return closing_; });
      }
      status = cancelled || !saved ? TaskStatus::Failed : TaskStatus::Done;
    }
  } catch (const std::exception&) {
    // Out of memory on a huge take or model: the job fails with a message, the host goes on.
    reportTaskException(kOutOfMemory, "写入动作失败");
    status = TaskStatus::Failed;
  }
  // On every path the lease and the model are released before progress is published. running_ is
  // cleared last, so a start that sees it at zero can join a thread that is already leaving.
  take.release();
  destroyModel();
  progress_.set(status, status == TaskStatus::Done ? 1.0f : 0.0f);
  running_.store(0);
}

}  // namespace kinolyt

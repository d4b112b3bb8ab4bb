// Fbx_WriteMotion: writes the motion of an imported take onto a user's own FBX character. A job
// loads the model, finds its joints and face channels (Fbx_GetUsedNode), re-solves every frame of
// the take on the model's proportions, keys the model's nodes and blend-shape channels
// (FbxKeyWriter) and saves the model under a new name. One job at a time per import/export
// instance; its settings come from the JSON file of WriteMotionSettings.
//
// The job runs in one worker thread owned by the worker object. It holds a lease on the take
// while it reads the frames, so no import or retargeting of user -1 changes them under it. Keys:
// the T-pose at time 0, then every (frames between + 1)-th frame starting with frame n (frames
// between, read for every frame), each 1 / rate after the previous, rate = the frame's frame rate
// (60 for a rate of 0), or the take's own rate when it has one (a text motion file's, by which
// its frames are also solved), / (frames between + 1). The model is saved through a temporary
// file renamed onto the save path only when the save succeeded, then the job pauses one second
// before it ends.
//
// Status: 1 from an accepted start, 2 once the model is loaded and the job set up, 3 when the
// model does not load, the job is cancelled or the save fails, 4 once the model was saved
// (progress 1.0). A start while a job runs only cancels it; cancel, the destructor (IERemove,
// library unload) and a later start stop and join the worker. Every end with status 3 but a cancel
// says why on the console first: a model that does not load (loadModelScene), a save that fails
// (saveFbxSceneReplacing), memory running out ("内存不足，写入动作失败！") or another error thrown
// below the job ("写入动作失败：<reason>！").
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fbx/fbx_kit.h"
#include "sdk/fbx/model_node_lookup.h"
#include "sdk/fbx/write_motion_settings.h"
#include "sdk/files/data_import.h"
#include "sdk/files/task_progress.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

class Fbx_WriteMotion {
 public:
  // Writes the sample settings file when it is missing (WriteMotionSettings).
  explicit Fbx_WriteMotion(DataImport& take);
  ~Fbx_WriteMotion();
  Fbx_WriteMotion(const Fbx_WriteMotion&) = delete;
  Fbx_WriteMotion& operator=(const Fbx_WriteMotion&) = delete;

  // Loads the settings file `path` (blanks trimmed, ".json" appended when missing). False with
  // "请输入正确的配置文件路径！" for a blank path or a path that is not a regular file or does not
  // open (the settings stay as they were); false when the file does not load (a syntax error, too
  // long or too deeply nested: WriteMotionSettings::readJson), and the defaults are then in force.
  // A running job keeps the names and the stack mode it started with and reads the new
  // frames-between value from its next frame on.
  bool loadSettingsJson(const char* path);

  // Starts a job: the model `modelPath` saved as `savePath` (each trimmed, ".fbx" appended unless
  // it ends with it in any case). While a job runs: cancels it and returns false. False with a
  // message for a blank model path or a model that is not a regular file or does not open
  // ("请输入正确的fbx模型文件路径！"), a blank save path ("请输入正确的fbx模型文件存储路径！"), or a
  // take that cannot be read now (nothing imported, an import or a retargeting of user -1 under
  // way).
  bool start(const char* modelPath, const char* savePath);
  // Requests the running job to stop before its next frame; it then saves nothing (status 3).
  void cancel();
  TaskProgress progress() const { return progress_.snapshot(); }
  bool running() const { return running_.load() != 0; }

  // The pause after the save (one second). For tests; set it while no job runs.
  void setSavePause(std::chrono::milliseconds pause) { savePause_ = pause; }
  // Called by the worker after each frame it solved, with the number of frames done so far. For
  // tools and tests; set it while no job runs.
  void setFrameObserver(std::function<void(size_t framesDone)> observer) { frameObserver_ = std::move(observer); }
  bool cancelRequested() const { return cancel_.load() != 0; }

  // State, for tests.
  WriteMotionSettings settingsCopy() const;
  std::string modelPath() const;
  std::string savePath() const;
  // The model's joint positions of the last job, internal axes, metres (body, right, left).
  void modelTpose(double out[kAllJointCount][3]) const;

  // The model T-pose from a node set: the initial positions (zero without a Hips node) on the
  // internal axes of the node set's axis map, in metres, the Hips over the origin and the feet
  // lifted or lowered when the right toe lies below the floor or unusually high.
  static void computeInitialPose(const Fbx_GetUsedNode& nodes, double out[kAllJointCount][3]);

 private:
  void writeThread(TakeLease take);
  bool loadModel(const std::string& path);
  void destroyModel();
  void joinWorker();

  DataImport& take_;

  mutable std::mutex settingsMutex_;  // the settings and the name tables
  WriteMotionSettings settings_;
  Fbx_GetUsedNode nodeNames_;  // the name tables a job's node set starts from
  std::atomic<int32_t> framesBetween_{0};

  fbx::FbxManager* manager_ = nullptr;
  fbx::FbxScene* scene_ = nullptr;
  int32_t writerFormat_ = -1;
  bool sceneLoaded_ = false;
  std::string modelPath_;
  std::string savePath_;
  double modelTpose_[kAllJointCount][3] = {};
  std::chrono::milliseconds savePause_{1000};
  std::function<void(size_t)> frameObserver_;

  std::atomic<uint8_t> running_{0};
  std::atomic<uint8_t> cancel_{0};
  TaskProgressCell progress_;

  mutable std::mutex control_;  // the starts and the destructor
  mutable std::mutex state_;    // the paths and the model T-pose
  std::mutex pauseMutex_;
  std::condition_variable pauseWake_;
  bool closing_ = false;  // guarded by pauseMutex_
  std::thread worker_;
};

}  // namespace kinolyt

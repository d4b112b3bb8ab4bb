// ExportFbx: the FBX export of an import/export instance. It writes the take's frames (the file's
// own frames, user -1, with the current T-pose) as an animated skeleton into an FBX file.
//
// Which joints (FbxExportMode) follows from the type asked for and the take's data source:
//   type 0:  body only (source Body), body and hands (BodyHands, BodyHandsFace; HandsBody as the
//            same), refused for a hands-only take;
//   type 18: the right hand alone, type 22: the left hand alone (any source with hands).
// Face data is not exported. Takes with hands of more than 100,000 frames go to the stream writer
// (FbxStreamWriter), every other export to the whole-scene writer (FbxSceneWriter); the two key
// differently (see their headers).
//
// The export runs in one worker thread owned by the exporter, one export at a time. It holds a
// lease on the take for its whole run (both writers read the frames in place), so no import or
// retargeting of user -1 changes the take under it. A cancel is never lost, whenever it comes: the
// export ends with status 3 and leaves no file. Every other end with status 3 prints why first
// (memory running out: "内存不足，FBX导出失败！"). Status 4 means the file is complete on disk. The
// file is `path` + ".fbx", written beside its target under a temporary name and renamed into place
// when complete, so an existing file of that name is only ever replaced by a complete one.
// The destructor cancels a running export and joins its worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/fbx/fbx_scene_writer.h"
#include "sdk/fbx/fbx_stream_writer.h"
#include "sdk/files/data_import.h"
#include "sdk/files/task_progress.h"

namespace kinolyt {

class ExportFbx {
 public:
  // Takes with hands of more frames than this use the stream writer.
  static constexpr size_t kWholeSceneFrameLimit = 100000;
  // The whole-scene path's progress estimate: frames of work per second.
  static constexpr double kEstimatedFramesPerSecond = 10000.0;

  explicit ExportFbx(DataImport& take);
  ~ExportFbx();
  ExportFbx(const ExportFbx&) = delete;
  ExportFbx& operator=(const ExportFbx&) = delete;

  // Starts an export of the take into `path` + ".fbx" in the kit's writer format `writerFormat`
  // (0 binary, 1 ASCII; any other value ASCII), for type 0, 18 or 22. False with the message
  // "正在导出中，请稍候！" while an export runs; false with "请输入正确的文件路径！" for a path
  // that is empty or only blanks (it names no file); false without a message for a null path, an
  // unusable type or data source, or when no finished take is there to read.
  bool start(const char* path, int writerFormat, int type);
  // Asks the running export to stop and waits until it has ended, at most 100 ms (stream path) or
  // 300 ms (whole-scene path).
  void cancel();
  // Status and progress of the current or last export (the path that ran last).
  TaskProgress progress() const;
  // Frames skipped between two exported frames (initial 0). Refused with a message while an
  // export runs ("请在开始导出前设置！") and for a negative value ("间隔帧数不能为负数！"); the
  // previous value stays.
  void setFramesBetween(int frames);
  int framesBetween() const { return sceneWriter_.framesBetween(); }

  bool busy() const { return busy_.load() != 0; }
  bool streaming() const { return streaming_.load() != 0; }
  int mode() const { return mode_.load(); }
  // The file of the last start, ".fbx" included.
  std::string path() const;

  // Called by the worker at each stage of an export (a frame or key set, a curve, the save), for
  // tests that need the worker held at a stage. Set it while no export runs.
  void setStageObserver(FbxStageObserver observer);

  // Takes with hands of more frames than this go to the stream writer: kWholeSceneFrameLimit, or
  // another limit for tests and tools (set while no export runs).
  void setStreamThreshold(size_t frames) { streamThreshold_.store(frames); }

  FbxSceneWriter& sceneWriter() { return sceneWriter_; }
  FbxStreamWriter& streamWriter() { return streamWriter_; }

 private:
  void exportThread(TakeLease take);
  void sceneExport(TakeLease& take);
  void streamExport(TakeLease& take);
  // Lets go of the take and of busy; the final status is published after this.
  void endTask(TakeLease& take);
  bool cancelRequested() const { return cancelRequested_.load() != 0; }
  void joinWorker();

  DataImport& take_;
  std::string path_;
  int32_t writerFormat_ = 0;
  std::atomic<uint8_t> busy_{0};
  std::atomic<uint8_t> cancelRequested_{0};
  FbxSceneWriter sceneWriter_;
  std::atomic<int32_t> mode_{FbxExportMode::Body};
  std::atomic<int64_t> startTime_{0};
  std::atomic<uint64_t> frameCount_{0};
  FbxStreamWriter streamWriter_;
  TaskProgressCell streamProgress_;
  std::atomic<uint8_t> streaming_{0};
  std::atomic<int32_t> streamFramesBetween_{0};

  std::atomic<size_t> streamThreshold_{kWholeSceneFrameLimit};
  FbxStageObserver observer_;
  mutable std::mutex control_;  // serialises the starts, the path and the destructor
  std::mutex endMutex_;
  std::condition_variable ended_;
  std::thread worker_;
};

}  // namespace kinolyt

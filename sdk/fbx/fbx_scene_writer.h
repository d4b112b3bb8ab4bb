// FbxSceneWriter: the FBX writer of every export except long takes with hands. It converts all
// frames of the take into key records first (one per frame, after a T-pose record), then builds
// the whole scene in memory ("Reference", the generated skeleton, the bind pose, one animation
// stack "Animation Stack" with one layer "Animation Layer" and one curve per animated channel)
// and saves it.
//
// Keys: record 0 is the T-pose (all angles 0, the T-pose's hip or wrist position), record k is
// frame k - 1. Records 0, fb + 1, 2 (fb + 1), ... are keyed (fb: frames between two keys), the
// first at 0 s and each next one (fb + 1) / fps later, fps being its record's frame rate (a frame
// rate of 0 counts as 60 frames per second, as the import times such takes), or the take's own
// rate for every record when it has one (a text motion file's, which its frames carry rounded to
// whole frames per second). With a constant rate F the key of record e lies at e / F. Every key is
// cubic. The scene's time mode is the take's frame rate (that of frame 0), on whose frames every
// key lies. The frames' angles are computed in parts shared with helper threads (joined before the
// conversion ends) and unwrapped in frame order afterwards; each record is then read once, its key
// set going to every curve (FbxKeySets).
//
// The file is written beside its target under a temporary name and renamed onto it only when the
// save succeeded and no cancel arrived: a failed or cancelled export leaves no file and never
// touches an existing one. Status: 1 while converting, 2 while building and saving, then 4 (the
// file is complete on disk) or 3 (failed or cancelled; no file). A failure says why on the console
// before the status turns 3: memory running out ("内存不足，FBX导出失败！", also when the ASCII
// text of a long take does not fit), a file that cannot be written or saved (saveFbxSceneReplacing).
//
// One write at a time (the export task's thread); cancel() may come from any thread at any time,
// also before write() has begun: a cancel is never lost until clearCancel().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fbx/fbx_kit.h"
#include "sdk/fbx/fbx_export_skeleton.h"
#include "sdk/fbx/fbx_node_names.h"
#include "sdk/files/frame_list.h"
#include "sdk/files/task_progress.h"

namespace kinolyt {

// Stages of an FBX export at which the worker reports where it is (for tests that hold it there):
// the worker begun (before any writer runs), a frame about to be converted (by the worker itself:
// the frames that helper threads convert are not reported), a curve about to be keyed (for each
// block of key sets), a key set written (stream path), the save about to begin, the file saved
// under its temporary name but not yet renamed.
enum class FbxWriteStage { Starting, Converting, Keying, KeySet, Saving, Saved };
using FbxStageObserver = std::function<void(FbxWriteStage stage, size_t index)>;

struct FbxBodyKeyFrame {
  double fps;
  float root[3];                    // hip position, centimetres, file axes
  float euler[kBodyJointCount][3];  // local angles, degrees, about Z, Y, X
};

struct FbxHandKeyFrame {
  double fps;
  float wrist[3];                   // the hand's joint 0 position, centimetres, file axes
  float euler[kHandJointCount][3];
};

class FbxSceneWriter {
 public:
  static constexpr int32_t kInterpolation = fbx::FbxAnimCurveDef::eInterpolationCubic;

  FbxSceneWriter() = default;
  FbxSceneWriter(const FbxSceneWriter&) = delete;
  FbxSceneWriter& operator=(const FbxSceneWriter&) = delete;

  // The whole export into `path` with ".fbx" appended. The T-poses are metres and internal axes;
  // the mode's own must be given (body: body; with hands: all three; a hand: that hand), else
  // status 3. `frames` is read, never changed; the caller keeps it unchanged until write returns.
  // `frameRate`: the take's own rate, which times every frame, or 0 (each frame's own rate).
  // `beforeEnd` runs once the frames are no longer read, just before the final status is set.
  // Returns false when the final status is 3.
  bool write(const std::string& path, int writerFormat, int mode, const double (*body)[3], const double (*right)[3],
             const double (*left)[3], const FrameList& frames, double frameRate = 0.0,
             const std::function<void()>& beforeEnd = {});
  // Set while no write runs.
  void setStageObserver(FbxStageObserver observer) { observer_ = std::move(observer); }

  // Stops a write at its next check (a frame while converting, a key while keying, before and
  // after saving); a write that has not begun yet ends at once.
  void cancel() {
    cancelled_.store(1);
    running_.store(0);
  }
  void clearCancel() { cancelled_.store(0); }
  bool running() const { return running_.load() != 0; }
  bool cancelled() const { return cancelled_.load() != 0; }

  int32_t status() const { return status_.status(); }
  void resetStatus() { status_.set(TaskStatus::Idle, 0.0f); }

  // Frames skipped between two keys (0: every frame keyed).
  int32_t framesBetween() const { return framesBetween_.load(); }
  void setFramesBetween(int32_t frames) { framesBetween_.store(frames); }

  // ---- The steps of write, public for tests ---------------------------------------------------
  // Offsets and records of the mode from the T-poses and the frames (each record's fps: the
  // take's `frameRate` when above 0, else its frame's); stops early on a cancel.
  void convertFrames(int mode, const double (*body)[3], const double (*right)[3], const double (*left)[3],
                     const FrameList& frames, double frameRate = 0.0);
  // Builds the skeleton, the bind pose and the keyed animation of the converted records.
  bool buildScene(fbx::FbxScene* scene);
  void releaseRecords();
  uint64_t recordCount() const { return recordCount_; }
  const std::vector<FbxBodyKeyFrame>& bodyRecords() const { return bodyRecords_; }
  const std::vector<FbxHandKeyFrame>& rightRecords() const { return rightRecords_; }
  const std::vector<FbxHandKeyFrame>& leftRecords() const { return leftRecords_; }
  const FbxSkeletonOffsets& offsets() const { return offsets_; }
  // The node of a table index in the scene being built (null outside a build).
  fbx::FbxNode* node(int index) const { return nodes_[index]; }

 private:
  void animate(fbx::FbxScene* scene);
  double recordFps(uint64_t e) const;
  // The values of record e's key set, one per curve in the curves' order (the hip or wrist
  // position, then the angles by joint, Z, Y, X).
  void keySetValues(uint64_t e, float* out) const;
  bool finish(int32_t status, const std::function<void()>& beforeEnd);
  void observe(FbxWriteStage stage, size_t index) const {
    if (observer_) observer_(stage, index);
  }

  int32_t mode_ = FbxExportMode::Body;
  FbxSkeletonOffsets offsets_{};
  uint64_t recordCount_ = 0;
  std::vector<FbxBodyKeyFrame> bodyRecords_;
  std::vector<FbxHandKeyFrame> rightRecords_;
  std::vector<FbxHandKeyFrame> leftRecords_;
  FbxNodeNames names_;
  FbxSkeletonNodes nodes_ = {};
  TaskProgressCell status_;
  std::atomic<uint8_t> running_{0};
  std::atomic<int32_t> framesBetween_{0};
  std::atomic<uint8_t> cancelled_{0};
  FbxStageObserver observer_;
};

// The frames per second a frame is keyed at: the take's own rate when it has one (`takeRate` above
// 0, a text motion file's, which its frames carry rounded), else the frame's rate byte, a rate of
// 0 taken as 60 frames per second. A key step lasts (framesBetween + 1) / rate.
double fbxFrameRate(double takeRate, uint8_t frameRate);

}  // namespace kinolyt

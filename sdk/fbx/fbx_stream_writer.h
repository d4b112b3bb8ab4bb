// FbxStreamWriter: writes a body-and-hands take into an FBX scene key set by key set, without
// converted records of the whole take; the export task uses it for takes with hands of more than
// 100,000 frames. Its scene has the nodes, tree, attributes, bind pose and animation stack and
// layer names of a whole-scene body-and-hands export; its keys differ: the task writes the T-pose
// as the first key set (time 0) and then frame c of every step, frame 0's own motion not written,
// each key set 1 / rate after the previous one (rate: the frame's rate over the step; the take's
// own rate when it has one, as a text motion file's take has).
//
// Per key set: 186 keys (the hip position, 23 body joints and 2 x 19 finger joints, three angles
// each, unwrapped against the previous key set's), each cubic. A frame's key set waits, with the
// frame's rotations, until a block of them is there: their angles (most of the export's work) are
// then computed in parts shared with helper threads, unwrapped in order, and the block's keys are
// added curve by curve (FbxKeySets); flushKeys adds what waits. Memory does not grow with the take
// beyond the scene itself. The scene's time mode is the take's frame rate (every key lies on one of
// the take's frames). Only the export task's thread calls the writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fbx/fbx_kit.h"
#include "sdk/fbx/fbx_export_skeleton.h"
#include "sdk/fbx/fbx_key_sets.h"
#include "sdk/fbx/fbx_node_names.h"

namespace kinolyt {

class FbxStreamWriter {
 public:
  static constexpr int32_t kInterpolation = fbx::FbxAnimCurveDef::eInterpolationCubic;
  static constexpr int kCurveCount = 3 + 3 * (kBodyJointCount + 2 * (kHandJointCount - 1));  // 186

  FbxStreamWriter() = default;
  ~FbxStreamWriter() { destroyScene(); }
  FbxStreamWriter(const FbxStreamWriter&) = delete;
  FbxStreamWriter& operator=(const FbxStreamWriter&) = delete;

  // What the task sets before init: the output path (".fbx" included), the writer format, the bind
  // translations and the take's frame rate (frames per second, the scene's time mode); the writer
  // becomes a body-and-hands writer with no key set written.
  void prepare(const std::string& path, int writerFormat, const FbxSkeletonOffsets& offsets, double frameRate);
  // Builds the empty animated scene. False when the kit cannot create its manager or scene.
  bool init();
  // Makes room for this many key sets on every curve (the task knows how many it will write).
  void reserveKeySets(size_t count);
  // Computes and keys the key sets that wait; the task calls it before the save.
  void flushKeys();
  // Destroys the scene and its manager (after the save, or to abandon it) and clears ready.
  void destroyScene();
  void setReady(bool ready) { ready_ = ready ? 1 : 0; }
  bool ready() const { return ready_ != 0; }

  // The first key set: the T-pose's hip position and the given rotations (identity, from the
  // task). False, writing nothing, while not ready.
  bool writeTposeFrame(double rate, const double body[kBodyJointCount][3], const double bodyQuats[kBodyJointCount][4],
                       const double rightQuats[kHandJointCount][4], const double leftQuats[kHandJointCount][4]);
  // One key set from a frame's stored positions and rotations (x 10,000), kept until its block is
  // complete or flushKeys. False while not ready.
  bool writeFrame(double rate, const float bodyPositions[kBodyJointCount][3], const int16_t bodyQuats[kBodyJointCount][4],
                  const int16_t rightQuats[kHandJointCount][4], const int16_t leftQuats[kHandJointCount][4]);

  fbx::FbxManager* manager() const { return manager_; }
  fbx::FbxScene* scene() const { return scene_; }
  const std::string& path() const { return path_; }
  int writerFormat() const { return writerFormat_; }
  // Key sets written so far (those waiting included) and the time of the last one.
  int32_t keyCount() const { return keyCount_; }
  double time() const { return time_; }
  fbx::FbxNode* node(int index) const { return nodes_[index]; }

 private:
  // A frame's key set before its angles: its time, the hip position (file axes) and the frame's
  // stored rotations.
  struct WaitingKeySet {
    double time;
    bool first;  // the first key set, not unwrapped
    float root[3];
    int16_t body[kBodyJointCount][4];
    int16_t right[kHandJointCount][4];
    int16_t left[kHandJointCount][4];
  };
  struct KeySetAngles {
    float body[kBodyJointCount][3];
    float right[kHandJointCount][3];
    float left[kHandJointCount][3];
  };

  // The next key set's number and time.
  void advance(double rate);
  // The angles of the waiting key sets, which then go to the keys in order.
  void convertWaiting();
  // The current values (the T-pose's) as a key set: unwrapped (but the first), kept as the previous
  // ones, added.
  void keySet(bool first, double time);
  // A hip position and the angles of one key set as the key set at `time`.
  void addKeys(double time, const float root[3], const float (*body)[3], const float (*right)[3],
               const float (*left)[3]);

  fbx::FbxManager* manager_ = nullptr;
  fbx::FbxScene* scene_ = nullptr;
  fbx::FbxAnimLayer* layer_ = nullptr;
  FbxSkeletonNodes nodes_ = {};
  std::string path_;
  int32_t writerFormat_ = 0;
  double frameRate_ = 0.0;
  int32_t withHands_ = 0;
  int32_t keyCount_ = 0;
  double time_ = 0.0;
  FbxSkeletonOffsets offsets_{};
  float root_[3] = {};
  float bodyAngles_[kBodyJointCount][3] = {};
  float rightAngles_[kHandJointCount][3] = {};
  float leftAngles_[kHandJointCount][3] = {};
  float previousBody_[kBodyJointCount][3] = {};
  float previousRight_[kHandJointCount][3] = {};
  float previousLeft_[kHandJointCount][3] = {};
  FbxNodeNames names_;
  uint8_t ready_ = 0;
  std::vector<WaitingKeySet> waiting_;
  std::vector<KeySetAngles> waitingAngles_;
  // The curves in key order, looked up once per scene, with the key sets that wait.
  FbxKeySets keys_;
};

}  // namespace kinolyt

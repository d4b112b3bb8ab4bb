// ExportBvh: the BVH exporter of an import/export instance. It writes the take's frames (the
// file's own frames, user -1, with the current T-pose) as a BVH text file with CRLF line ends:
// the joint tree as the HIERARCHY section, then one MOTION row for the T-pose and one per frame,
// each row holding the root position and every joint's Euler angles relative to its parent.
//
// The tree is built from the take's current T-pose at every start: 23 body joints, or 61 joints
// with the fingers (53 in naming scheme 1, which has no joint for the first bone of the four long
// fingers), End Sites at the toes, the head and the hands or fingertips, and each node's offset
// from its parent in centimetres and BVH axes (X = -x, Y = z, Z = y of the internal axes; the
// skeleton stands Y-up and faces +Z). In scheme 1 the arms and hands are turned by -90 (right)
// and +90 (left) degrees about the BVH Z axis, offsets and rotations alike.
//
// The export runs in one worker thread owned by the exporter. It holds a lease on the take for
// its whole run, so no import or retargeting of user -1 changes the take under it. The file is
// written beside its target and moved into place only when complete: a cancelled or failed
// export leaves an existing file as it was. One export at a time: a start while an export runs is
// refused; the destructor cancels a running export and joins its worker.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/files/bvh_joint_names.h"
#include "sdk/files/bvh_node.h"
#include "sdk/files/data_import.h"
#include "sdk/files/task_progress.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

class ReplacingFile;

// The body joints that may be written as ROOT: the Hips, or one hand with its fingers.
struct BvhRoot {
  static bool valid(int rootJoint) {
    return rootJoint == BodyJoint::Hips || rootJoint == BodyJoint::RightHand || rootJoint == BodyJoint::LeftHand;
  }
};

class ExportBvh {
 public:
  static constexpr int kBodyEnds = 5;  // right toe, left toe, head, right hand, left hand
  static constexpr int kHandEnds = 5;  // thumb, index, middle, ring, pinky
  static constexpr int kMaxChannels = 256;

  explicit ExportBvh(DataImport& take);
  ~ExportBvh();
  ExportBvh(const ExportBvh&) = delete;
  ExportBvh& operator=(const ExportBvh&) = delete;

  // ---- The task --------------------------------------------------------------------------------
  // Prepares the tree from the take and starts the worker; the file is `path` (converted from
  // UTF-8 when pathIsUtf8 is 1) with ".bvh" appended. False with a message for a naming scheme
  // other than 0 and 1, a root joint other than 0, 18 and 22, a path that is empty or only blanks
  // ("请输入正确的文件路径！"), or an export that still runs; false without a message for a null path or when no finished take is there to read (nothing
  // imported, an import under way, or a retargeting of user -1 that rebuilds the frames); false
  // with a message (status 0, as after any refused start) when the worker cannot be started.
  bool start(const char* path, int nameScheme, int rotationOrder, int rootJoint, int pathIsUtf8);
  // Clears running; the worker stops before its next row, removes its file and reports status 3.
  void cancel() { running_.store(0); }
  TaskProgress progress() const { return exportProgress_.snapshot(); }
  bool running() const { return running_.load() != 0; }
  // The file of the last start, ".bvh" included.
  std::string path() const;
  // Called by the worker after each frame row it wrote, with the number of frame rows written so
  // far (the T-pose row not counted). For tools and tests; set it while no export runs.
  void setRowObserver(std::function<void(size_t frameRows)> observer) { rowObserver_ = std::move(observer); }

  // ---- The tree ----------------------------------------------------------------------------------
  // These run on the caller's thread inside start(); they are public so the tree can be checked.
  // They must not be called while an export runs.

  // Prepares the tree for one export. body, right and left are T-pose arrays (metres, internal
  // axes); the hands may be absent (nullptr). False when body is absent. A rotation order outside
  // 0..5 and a scheme other than 0 and 1 keep the order and the names of the previous export.
  bool setSkeleton(int nameScheme, int rotationOrder, const double (*body)[3], const double (*right)[3],
                   const double (*left)[3]);
  void setJointNames(int nameScheme);
  // The 23-joint tree; the wrists end in End Sites when withHandEnds is set.
  void buildBodyTree(const double (*body)[3], bool withHandEnds);
  // The tree with fingers.
  void buildFullTree(const double (*body)[3], const double (*right)[3], const double (*left)[3]);
  // Offsets of every node below `node` from its parent.
  void computeOffsets(BvhNode& node);
  // The scheme-1 turn of one forearm subtree: (X, Y, Z) := (-Y, X, Z) on the right, (Y, -X, Z)
  // on the left, for the node and everything below it.
  void turnForearmOffsets(BvhNode& node, bool right);
  // The offsets as the file holds them: computeOffsets from the Hips, the Hips at (0, 0, 0), and
  // in scheme 1 the forearm turns.
  void prepareOffsets();
  // "HIERARCHY\n" and the tree below body joint rootJoint (line feeds only).
  std::string hierarchyText(int rootJoint);
  // Appends the text of a node and its subtree to the hierarchy text.
  void writeHierarchy(const BvhNode& node);

  // ---- One row -----------------------------------------------------------------------------------
  // The values of one MOTION row: the root position (metres, internal axes) in BVH centimetres,
  // then three angles per joint written, in the order of the HIERARCHY. body, right and left are
  // quaternion arrays (w, x, y, z; 23, 20, 20), each may be absent. Returns the count (0 when all
  // three are absent).
  int frameChannelValues(int rootJoint, const float rootPosition[3], const float (*body)[4],
                         const float (*right)[4], const float (*left)[4], double* values);
  void computeLocalEuler(BvhNode& node);
  void collectChannelValues(const BvhNode& node, double* values, int& count) const;

  // ---- State ---------------------------------------------------------------------------------------
  const BvhJointNames& jointNames() const { return jointNames_; }
  int rotationOrder() const { return rotationOrder_; }
  const std::string& rotationOrderText() const { return rotationOrderText_; }
  int nameScheme() const { return nameScheme_; }
  bool hasHands() const { return hasHands_ != 0; }
  BvhNode& bodyNode(int joint) { return bodyNodes_[joint]; }
  BvhNode& rightNode(int joint) { return rightNodes_[joint]; }
  BvhNode& leftNode(int joint) { return leftNodes_[joint]; }

 private:
  void writeThread(TakeLease take);
  // Writes the row's values with two decimals, each followed by a space, and a line end.
  void writeRow(ReplacingFile& file, const double* values, int count);
  void finish(TakeLease& take, int32_t status, float progress);
  void joinWorker();

  DataImport& take_;

  BvhJointNames jointNames_;
  int32_t rotationOrder_ = 3;
  std::string rotationOrderText_ = "Yrotation Xrotation Zrotation";
  int32_t depth_ = 0;
  BvhNode bodyNodes_[kBodyJointCount];
  BvhNode rightNodes_[kHandJointCount];  // element 0 is not used
  BvhNode leftNodes_[kHandJointCount];   // element 0 is not used
  BvhNode bodyEnds_[kBodyEnds];
  BvhNode rightEnds_[kHandEnds];
  BvhNode leftEnds_[kHandEnds];
  std::string hierarchyText_;
  double channelValues_[kMaxChannels] = {};
  int32_t channelCount_ = 0;
  uint8_t hasHands_ = 0;
  int32_t nameScheme_ = 0;
  std::string path_;
  int32_t rootJoint_ = 0;
  TaskProgressCell exportProgress_;
  std::atomic<uint8_t> running_{0};

  std::function<void(size_t)> rowObserver_;
  mutable std::mutex control_;  // serialises the starts and the destructor
  std::thread worker_;
};

}  // namespace kinolyt

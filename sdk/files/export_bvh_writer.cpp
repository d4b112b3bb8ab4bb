// The BVH export task: start, the worker, and the values of one MOTION row.
#include <cmath>
#include <exception>
#include <string>

#include "platform/os/console.h"
#include "platform/os/thread_start.h"
#include "sdk/files/caller_path.h"
#include "sdk/files/export_bvh.h"
#include "sdk/files/fixed_number_text.h"
#include "sdk/files/recording_format.h"
#include "sdk/files/replacing_file.h"
#include "sdk/motion/axis_conversion.h"

namespace kinolyt {
namespace {

// A quaternion (w, x, y, z) of the internal axes in BVH axes: the vector part moves as a
// position does, X = -x, Y = z, Z = y.
inline void toBvhAxes(const float in[4], float out[4]) {
  out[0] = in[0];
  out[1] = -in[1];
  out[2] = in[3];
  out[3] = in[2];
}

// q := q * (c, 0, 0, s), a turn about the BVH Z axis applied in the joint's own frame.
inline void turnAboutZ(float q[4], float c, float s) {
  const float w = q[0] * c - q[3] * s;
  const float x = q[1] * c + q[2] * s;
  const float y = q[2] * c - q[1] * s;
  const float z = q[0] * s + q[3] * c;
  q[0] = w;
  q[1] = x;
  q[2] = y;
  q[3] = z;
}

// The scheme-1 turn of the arms and hands: -90 degrees on the right, +90 on the left.
void turnArmQuaternions(float (*body)[4], float (*right)[4], float (*left)[4]) {
  const float c = std::sqrt(2.0f) / 2.0f;
  for (int j : {BodyJoint::RightUpperArm, BodyJoint::RightLowerArm, BodyJoint::RightHand}) turnAboutZ(body[j], c, -c);
  for (int j : {BodyJoint::LeftUpperArm, BodyJoint::LeftLowerArm, BodyJoint::LeftHand}) turnAboutZ(body[j], c, c);
  for (int k = 0; k < kHandJointCount; ++k) {
    turnAboutZ(right[k], c, -c);
    turnAboutZ(left[k], c, c);
  }
}

// The frame's rotations (components x 10,000, truncated toward zero) as unit quaternions. The
// truncation shortens a quaternion by up to about 0.02 %, which the Euler conversion would turn
// into errors of a few hundredths of a degree per joint; they are scaled back to unit length
// first (the common factor 0.0001 cancels; a zero quaternion stays as it is).
void rotationsOf(const int16_t (*stored)[4], int count, float (*out)[4]) {
  for (int j = 0; j < count; ++j) {
    const int64_t squares = int64_t{stored[j][0]} * stored[j][0] + int64_t{stored[j][1]} * stored[j][1] +
                            int64_t{stored[j][2]} * stored[j][2] + int64_t{stored[j][3]} * stored[j][3];
    const double scale = squares > 0 ? 1.0 / std::sqrt(static_cast<double>(squares)) : 0.0;
    for (int c = 0; c < 4; ++c) out[j][c] = static_cast<float>(stored[j][c] * scale);
  }
}

// Asks for the rotations of a frame that will be needed soon: the frames are far apart in memory
// and only their rotations are read.
inline void prefetchRotations(const ImportedFrame& frame) {
  for (const auto* block : {reinterpret_cast<const char*>(frame.bodyRotation), reinterpret_cast<const char*>(frame.rightRotation),
                            reinterpret_cast<const char*>(frame.leftRotation)}) {
    for (int line = 0; line < 192; line += 64) __builtin_prefetch(block + line);
  }
}

void toFloat3(const double in[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(in[c]);
}

// The progress of the last rows: 1.0 belongs to the file in place (status 4).
constexpr float kLastRowProgress = 0.99f;

}  // namespace

ExportBvh::ExportBvh(DataImport& take) : take_(take) {}

ExportBvh::~ExportBvh() {
  std::lock_guard<std::mutex> lock(control_);
  running_.store(0);
  joinWorker();
}

void ExportBvh::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

std::string ExportBvh::path() const {
  std::lock_guard<std::mutex> lock(control_);
  return path_;
}

bool ExportBvh::start(const char* path, int nameScheme, int rotationOrder, int rootJoint, int pathIsUtf8) {
  std::lock_guard<std::mutex> lock(control_);
  if (running_.load() != 0) {
    // The running worker reads the tree and owns its file; it is left alone.
    os::consolePrintf("上次BVH导出还未完成，请稍候！\n");
    return false;
  }
  joinWorker();  // a worker that has ended its task may still be leaving
  exportProgress_.set(TaskStatus::Idle, 0.0f);
  if (nameScheme != BvhNameScheme::Standard && nameScheme != BvhNameScheme::Biomechanical) {
    os::consolePrintf("不支持的BVH命名方式：%d（可选 0 或 1）！\n", nameScheme);
    return false;
  }
  if (!BvhRoot::valid(rootJoint)) {
    os::consolePrintf("不支持的BVH根节点：%d（可选 0、18 或 22）！\n", rootJoint);
    return false;
  }
  if (path == nullptr) return false;
  if (blankPath(path)) {
    os::consolePrintf("请输入正确的文件路径！\n");
    return false;
  }
  TakeLease take = take_.leaseTake();
  if (!take) return false;
  const TposeSet& tpose = take.tpose();
  bool prepared = false;
  switch (take.dataSource()) {
    case DataSource::Hands:
    case DataSource::BodyHands:
    case DataSource::HandsBody:
    case DataSource::BodyHandsFace:
      prepared = setSkeleton(nameScheme, rotationOrder, tpose.body, tpose.right, tpose.left);
      break;
    case DataSource::Body:
      prepared = setSkeleton(nameScheme, rotationOrder, tpose.body, nullptr, nullptr);
      break;
    default:
      break;
  }
  if (!prepared) return false;
  path_ = callerPath(path, pathIsUtf8) + ".bvh";
  rootJoint_ = rootJoint;
  running_.store(1);
  exportProgress_.setStatus(TaskStatus::Started);
  if (const int error = os::startThread(worker_, &ExportBvh::writeThread, this, std::move(take))) {
    os::reportThreadStartFailure("BVH导出", error);
    running_.store(0);
    exportProgress_.set(TaskStatus::Idle, 0.0f);
    return false;
  }
  return true;
}

void ExportBvh::finish(TakeLease& take, int32_t status, float progress) {
  // The take is free again before the caller can see the end of the task.
  take.release();
  running_.store(0);
  exportProgress_.set(status, progress);
}

void ExportBvh::writeThread(TakeLease take) {
  ReplacingFile file;
  try {
    if (!file.open(path_)) {
      os::consolePrintf("BVH文件无法写入：%s！\n", file.errorText().c_str());
      finish(take, TaskStatus::Failed, 0.0f);
      return;
    }
    prepareOffsets();
    file.writeText(hierarchyText(rootJoint_));

    const FrameList& frames = take.frames();
    const size_t n = frames.size();
    const int32_t source = take.dataSource();
    std::string header = "MOTION\nFrames: ";
    header += std::to_string(n > 0 ? n + 1 : 0);
    header += "\nFrame Time: ";
    header += fixedText(take.frameTime(), 6);
    header += '\n';
    file.writeText(header);

    if (n > 0) {
      float identityBody[kBodyJointCount][4] = {};
      float identityRight[kHandJointCount][4] = {};
      float identityLeft[kHandJointCount][4] = {};
      for (auto& q : identityBody) q[0] = 1.0f;
      for (auto& q : identityRight) q[0] = 1.0f;
      for (auto& q : identityLeft) q[0] = 1.0f;
      const TposeSet& tpose = take.tpose();
      float root[3];
      if (rootJoint_ == BodyJoint::RightHand) {
        toFloat3(tpose.right[HandJoint::Hand], root);
      } else if (rootJoint_ == BodyJoint::LeftHand) {
        toFloat3(tpose.left[HandJoint::Hand], root);
      } else {
        toFloat3(tpose.body[BodyJoint::Hips], root);
      }
      channelCount_ = frameChannelValues(rootJoint_, root, identityBody, identityRight, identityLeft, channelValues_);
      writeRow(file, channelValues_, channelCount_);
    }
    exportProgress_.setStatus(TaskStatus::Running);

    float body[kBodyJointCount][4];
    float right[kHandJointCount][4];
    float left[kHandJointCount][4];
    for (size_t i = 0; i < n && running_.load(std::memory_order_relaxed) != 0; ++i) {
      const ImportedFrame& frame = frames[i];
      if (i + 2 < n) prefetchRotations(frames[i + 2]);
      const float* root = frame.bodyPosition[rootJoint_];
      switch (source) {
        case DataSource::BodyHands:
        case DataSource::HandsBody:
        case DataSource::BodyHandsFace:
          rotationsOf(frame.bodyRotation, kBodyJointCount, body);
          rotationsOf(frame.rightRotation, kHandJointCount, right);
          rotationsOf(frame.leftRotation, kHandJointCount, left);
          channelCount_ = frameChannelValues(rootJoint_, root, body, right, left, channelValues_);
          break;
        case DataSource::Body:
          rotationsOf(frame.bodyRotation, kBodyJointCount, body);
          channelCount_ = frameChannelValues(rootJoint_, root, body, nullptr, nullptr, channelValues_);
          break;
        case DataSource::Hands:
          if (rootJoint_ == BodyJoint::RightHand) {
            root = frame.rightPosition[HandJoint::Hand];
          } else if (rootJoint_ == BodyJoint::LeftHand) {
            root = frame.leftPosition[HandJoint::Hand];
          } else {
            running_.store(0);  // a hands-only take has no body to write
            continue;
          }
          rotationsOf(frame.rightRotation, kHandJointCount, right);
          rotationsOf(frame.leftRotation, kHandJointCount, left);
          channelCount_ = frameChannelValues(rootJoint_, root, nullptr, right, left, channelValues_);
          break;
        default:
          running_.store(0);
          continue;
      }
      writeRow(file, channelValues_, channelCount_);
      if (file.failed()) break;  // a write error (a full disk, ...) ends the export where it happens
      // 1.0 is reached only once the file is in place.
      const float progress = static_cast<float>(static_cast<int>((i + 1) * 100 / n) * 0.01);
      exportProgress_.setProgress(progress < kLastRowProgress ? progress : kLastRowProgress);
      if (rowObserver_) rowObserver_(i + 1);
    }

    if (running_.load() == 0) {
      // Cancelled, or rows the take cannot give: the progress reached so far stays.
      file.abandon();
      finish(take, TaskStatus::Failed, exportProgress_.progress());
    } else if (file.commit()) {
      finish(take, TaskStatus::Done, 1.0f);
    } else {
      os::consolePrintf("BVH文件写入失败：%s！\n", file.errorText().c_str());
      finish(take, TaskStatus::Failed, 0.0f);
    }
  } catch (const std::exception& e) {
    file.abandon();
    os::consolePrintf("BVH导出失败：%s！\n", e.what());
    finish(take, TaskStatus::Failed, 0.0f);
  }
}

void ExportBvh::writeRow(ReplacingFile& file, const double* values, int count) {
  char* p = file.space(static_cast<size_t>(count) * (kFixed2MaxChars + 1) + 2);
  for (int v = 0; v < count; ++v) {
    p = appendFixed2(p, static_cast<float>(values[v]));
    *p++ = ' ';
  }
  *p++ = '\r';
  *p++ = '\n';
  file.advance(p);
}

int ExportBvh::frameChannelValues(int rootJoint, const float rootPosition[3], const float (*body)[4],
                                  const float (*right)[4], const float (*left)[4], double* values) {
  if (body == nullptr && right == nullptr && left == nullptr) return 0;
  values[0] = -100.0f * rootPosition[0];
  values[1] = 100.0f * rootPosition[2];
  values[2] = 100.0f * rootPosition[1];

  float bodyQ[kBodyJointCount][4] = {};
  float rightQ[kHandJointCount][4] = {};
  float leftQ[kHandJointCount][4] = {};
  for (auto& q : bodyQ) q[0] = 1.0f;
  for (auto& q : rightQ) q[0] = 1.0f;
  for (auto& q : leftQ) q[0] = 1.0f;
  if (body != nullptr) {
    for (int j = 0; j < kBodyJointCount; ++j) toBvhAxes(body[j], bodyQ[j]);
  }
  if (right != nullptr) {
    for (int k = 0; k < kHandJointCount; ++k) toBvhAxes(right[k], rightQ[k]);
    if (hasHands_) std::copy(rightQ[HandJoint::Hand], rightQ[HandJoint::Hand] + 4, bodyQ[BodyJoint::RightHand]);
  }
  if (left != nullptr) {
    for (int k = 0; k < kHandJointCount; ++k) toBvhAxes(left[k], leftQ[k]);
    if (hasHands_) std::copy(leftQ[HandJoint::Hand], leftQ[HandJoint::Hand] + 4, bodyQ[BodyJoint::LeftHand]);
  }
  if (nameScheme_ == BvhNameScheme::Biomechanical) turnArmQuaternions(bodyQ, rightQ, leftQ);

  for (int j = 0; j < kBodyJointCount; ++j) std::copy(bodyQ[j], bodyQ[j] + 4, bodyNodes_[j].rotation);
  for (int k = 1; k < kHandJointCount; ++k) {
    std::copy(rightQ[k], rightQ[k] + 4, rightNodes_[k].rotation);
    std::copy(leftQ[k], leftQ[k] + 4, leftNodes_[k].rotation);
  }

  BvhNode& root = bodyNodes_[rootJoint];
  quatToEuler(root.rotation, root.euler, rotationOrder_);
  computeLocalEuler(root);
  int count = 3;
  values[count++] = root.euler[0];
  values[count++] = root.euler[1];
  values[count++] = root.euler[2];
  for (const BvhNode* c : root.children) collectChannelValues(*c, values, count);
  return count;
}

void ExportBvh::computeLocalEuler(BvhNode& node) {
  for (BvhNode* c : node.children) {
    if (c->isEndSite()) continue;
    relativeQuatToEuler(node.rotation, c->rotation, c->euler, rotationOrder_);
    computeLocalEuler(*c);
  }
}

void ExportBvh::collectChannelValues(const BvhNode& node, double* values, int& count) const {
  if (node.isEndSite() || count + 3 > kMaxChannels) return;
  values[count++] = node.euler[0];
  values[count++] = node.euler[1];
  values[count++] = node.euler[2];
  for (const BvhNode* c : node.children) collectChannelValues(*c, values, count);
}

}  // namespace kinolyt

/*
 * Collects key values in blocks and appends them to FBX animation curves column by column, sharing
 * the curves among helper threads. setCurves and reserve size the block. add copies one key set
 * into a row-major buffer and flushes when the block is full. flush gathers each curve's column
 * and appends it in one call. shareJointGroups splits joint ranges for other per-joint work.
 */
#include "sdk/fbx/fbx_key_sets.h"

#include <algorithm>
#include <cstring>

#include "platform/os/shared_work.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {
namespace {

constexpr size_t kCurvesPerPart = 8;
// The groups of joints that shareJointGroups makes.
constexpr size_t kJointGroups = 4;
// Blocks of fewer values are keyed by the calling thread alone.
constexpr size_t kSharedValues = size_t{1} << 16;

}  // namespace

void shareJointGroups(bool shared, const std::function<void(int b0, int b1, int h0, int h1)>& work) {
  const size_t groups = shared ? kJointGroups : 1;
  os::shareWork(groups, os::helperThreadCount(kFbxWriterThreads), [&](size_t group, bool) {
    // Splits the joints in proportion, with integer division: with 4 groups and 20 hand joints the
    // bounds are 0, 5, 10, 15 and 20.
    const auto bound = [&](size_t g, int joints) { return static_cast<int>(g * static_cast<size_t>(joints) / groups); };
    work(bound(group, kBodyJointCount), bound(group + 1, kBodyJointCount), bound(group, kHandJointCount),
         bound(group + 1, kHandJointCount));
  });
}

void FbxKeySets::setCurves(std::vector<fbx::FbxAnimCurve*> curves, fbx::FbxAnimCurveDef::EInterpolationType interpolation) {
  curves_ = std::move(curves);
  interpolation_ = interpolation;
  times_.clear();
  block_ = kBlockKeySets;
  std::vector<float>().swap(values_);
}

void FbxKeySets::reserve(size_t keySets) {
  for (fbx::FbxAnimCurve* curve : curves_)
    if (curve != nullptr) curve->KeyReserve(keySets);
  if (times_.empty()) {
    // Only changed while nothing waits, since the block size fixes the row layout of values_. For
    // example, 100 key sets give blocks of 100, and 0 gives 1.
    block_ = std::clamp<size_t>(keySets, 1, kBlockKeySets);
    std::vector<float>().swap(values_);
  }
}

void FbxKeySets::makeBlock() {
  times_.reserve(block_);
  values_.assign(curves_.size() * block_, 0.0f);
}

void FbxKeySets::add(fbx::FbxTime time, const float* values) {
  if (full()) flush();
  if (values_.size() < curves_.size() * block_) makeBlock();
  std::memcpy(values_.data() + times_.size() * curves_.size(), values, curves_.size() * sizeof(float));
  times_.push_back(time);
}

bool FbxKeySets::flush(const std::function<bool(size_t curve)>& beforeCurve) {
  if (times_.empty()) return true;
  size_t keyed = curves_.size();
  if (beforeCurve) {
    for (size_t c = 0; c < curves_.size(); ++c) {
      if (!beforeCurve(c)) {
        keyed = c;
        break;
      }
    }
  }
  const size_t count = times_.size(), width = curves_.size();
  const size_t parts = (keyed + kCurvesPerPart - 1) / kCurvesPerPart;
  // Helpers join only for big blocks: 8192 key sets of 8 curves give 65536 values, which is enough
  // to share.
  const unsigned helpers = count * keyed >= kSharedValues ? os::helperThreadCount(kFbxWriterThreads) : 0;
  os::shareWork(parts, helpers, [&](size_t part, bool) {
    // Holds one curve's values. count never exceeds block_, and block_ never exceeds
    // kBlockKeySets.
    float column[kBlockKeySets];
    for (size_t c = part * kCurvesPerPart; c < std::min(keyed, (part + 1) * kCurvesPerPart); ++c) {
      fbx::FbxAnimCurve* curve = curves_[c];
      if (curve == nullptr) continue;
      for (size_t k = 0; k < count; ++k) column[k] = values_[k * width + c];
      curve->KeyModifyBegin();
      curve->KeyAppend(times_.data(), column, count, interpolation_);
      curve->KeyModifyEnd();
    }
  });
  // Cleared even after a stop, so the curves from the refused one onward never receive this block.
  times_.clear();
  return keyed == curves_.size();
}

void FbxKeySets::clear() {
  curves_.clear();
  times_.clear();
  std::vector<float>().swap(values_);
}

}  // namespace kinolyt

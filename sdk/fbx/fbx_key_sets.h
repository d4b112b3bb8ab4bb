// Keys of a fixed list of curves, gathered key set by key set (one value for every curve at one
// time) and added to the curves a block of key sets at a time, curve by curve: each key set's
// values are gathered once from wherever they come from, and a curve's keys go into its arrays
// together (many times faster than one key per curve in turn). The curves of a block are shared
// out to helper threads, each curve keyed by one thread. Both FBX writers key through it, and share
// out the unwrapping of their angles by groups of joints (shareJointGroups).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/fbx/fbx_kit.h"

namespace kinolyt {

// The threads that the FBX writers' shared work (angles, unwrapping, keying) uses at most.
inline constexpr unsigned kFbxWriterThreads = 8;

// Work over the joints of a skeleton done in groups of joints side by side, shared with helper
// threads (one group, on the calling thread, when `shared` is false): work(b0, b1, h0, h1) for the
// body joints [b0, b1) and the hand joints [h0, h1) of a group. For work in which no joint depends
// on another, such as unwrapping every angle against its own previous value along a take.
void shareJointGroups(bool shared, const std::function<void(int b0, int b1, int h0, int h1)>& work);

class FbxKeySets {
 public:
  static constexpr size_t kBlockKeySets = 8192;

  // The curves in key-set order and the interpolation of every key; whatever waited is dropped.
  // A null curve keeps its place in the key sets and gets no keys.
  void setCurves(std::vector<fbx::FbxAnimCurve*> curves, fbx::FbxAnimCurveDef::EInterpolationType interpolation);
  size_t curveCount() const { return curves_.size(); }
  // Makes room for this many keys on every curve; a block is then no longer than that (a short
  // take's keys need no room for kBlockKeySets key sets).
  void reserve(size_t keySets);

  // A key set at `time`, values[c] for curve c. A full block is flushed first (without asking);
  // callers that ask before each curve flush when full() says so.
  void add(fbx::FbxTime time, const float* values);
  bool full() const { return times_.size() == block_; }
  // Adds the waiting key sets to the curves. `beforeCurve(c)` is asked on the calling thread for
  // each curve in turn before any key is added, and false there stops: curve c and the ones after
  // it get none of them. True when every curve got its keys.
  bool flush(const std::function<bool(size_t curve)>& beforeCurve = {});
  // Drops the curves and the waiting key sets and frees the block.
  void clear();

 private:
  std::vector<fbx::FbxAnimCurve*> curves_;
  fbx::FbxAnimCurveDef::EInterpolationType interpolation_ = fbx::FbxAnimCurveDef::eInterpolationCubic;
  std::vector<fbx::FbxTime> times_;
  size_t block_ = kBlockKeySets;  // key sets per block
  std::vector<float> values_;      // key set by key set, curveCount() values each

  // Room for a block of key sets, made when the first key set comes.
  void makeBlock();
};

}  // namespace kinolyt

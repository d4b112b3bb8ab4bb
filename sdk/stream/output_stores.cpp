// The exports' side of the receiver's output stores: a record is copied out once, when it is new.
#include <cstring>

#include "sdk/stream/udp_data_read.h"

namespace kinolyt {
namespace {

// `stored` is the store's record of the source (or model), nullptr when it has none.
template <class Record>
bool copyOutOnce(Record* stored, Record& out) {
  if (stored == nullptr) {
    out.isUpdate = 0;
    return false;
  }
  if (stored->isUpdate != 0) {
    std::memcpy(&out, stored, sizeof out);
    stored->isUpdate = 0;
  } else {
    out.isUpdate = 0;
  }
  return true;
}

template <class Map>
typename Map::mapped_type* find(Map& store, const typename Map::key_type& key) {
  auto it = store.find(key);
  return it == store.end() ? nullptr : &it->second;
}

}  // namespace

bool UdpDataRead::recvMocapData(const SourceKey& source, MocapData& out) {
  std::lock_guard lock(outputMutex_);
  return copyOutOnce(find(processedFrames_, source), out);
}

bool UdpDataRead::recvOriginalMocapData(const SourceKey& source, MocapData& out) {
  std::lock_guard lock(outputMutex_);
  return copyOutOnce(find(originalFrames_, source), out);
}

bool UdpDataRead::recvMocapDataPlus(int modelId, MocapDataPlus& out) {
  if (modelId < 0 || modelId >= kModelIdCount) return false;
  std::lock_guard lock(modelMutexes_[modelId]);
  auto& stored = modelFrames_->processed[modelId];
  return copyOutOnce(stored ? &*stored : nullptr, out);
}

bool UdpDataRead::recvOriginalMocapDataPlus(int modelId, MocapDataPlus& out) {
  if (modelId < 0 || modelId >= kModelIdCount) return false;
  std::lock_guard lock(modelMutexes_[modelId]);
  auto& stored = modelFrames_->original[modelId];
  return copyOutOnce(stored ? &*stored : nullptr, out);
}

}  // namespace kinolyt

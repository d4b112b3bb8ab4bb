#include "platform/nn/weight_store.h"

#include <map>
#include <mutex>
#include <tuple>

namespace kinolyt::nn {
namespace {

using Key = std::tuple<const float*, int, int>;

struct Store {
  std::mutex mutex;
  std::map<Key, std::weak_ptr<const float[]>> entries;
};

// Destroyed with the library (or program). It holds only weak references, so nets that are
// released later never touch it; nets are only built while their owners are alive.
Store& store() {
  static Store instance;
  return instance;
}

}  // namespace

std::shared_ptr<const float[]> shared_transposed(const float* rows, int out, int in) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  const Key key{rows, out, in};
  auto found = s.entries.find(key);
  if (found != s.entries.end()) {
    if (std::shared_ptr<const float[]> existing = found->second.lock()) return existing;
  }
  // Forget the copies no net uses any more.
  for (auto it = s.entries.begin(); it != s.entries.end();) {
    it = it->second.expired() ? s.entries.erase(it) : std::next(it);
  }
  std::shared_ptr<float[]> transposed(new float[static_cast<size_t>(out) * in]);
  for (int o = 0; o < out; ++o) {
    for (int k = 0; k < in; ++k) transposed[static_cast<size_t>(k) * out + o] = rows[static_cast<size_t>(o) * in + k];
  }
  s.entries[key] = transposed;
  return transposed;
}

}  // namespace kinolyt::nn

#include "platform/nn/weight_store.h"

#include <map>
#include <mutex>
#include <tuple>

namespace kinolyt::nn {
namespace {

using Key = std::tuple<const float*, int, int>;

// The lock and the "store gone" mark are trivially destructible, so they stay usable while the
// library (or program) unloads, even after the store itself is destroyed.
constinit std::mutex gMutex;
constinit bool gStoreGone = false;  // guarded by gMutex

// Holds only weak references: nets released later never touch it.
struct Store {
  std::map<Key, std::weak_ptr<const float[]>> entries;
  ~Store() {
    std::lock_guard<std::mutex> lock(gMutex);
    gStoreGone = true;
    entries.clear();
  }
};

// Made when the library loads, not on first use: nets are built on the threads of the library's
// tasks, and what those use must exist before the tasks' owners, which stop them first when the
// program ends.
Store gStore;

std::shared_ptr<float[]> transposedCopy(const float* rows, int out, int in) {
  std::shared_ptr<float[]> transposed(new float[static_cast<size_t>(out) * in]);
  for (int o = 0; o < out; ++o) {
    for (int k = 0; k < in; ++k) transposed[static_cast<size_t>(k) * out + o] = rows[static_cast<size_t>(o) * in + k];
  }
  return transposed;
}

}  // namespace

std::shared_ptr<const float[]> shared_transposed(const float* rows, int out, int in) {
  Store& s = gStore;
  std::lock_guard<std::mutex> lock(gMutex);
  // A net built while the library unloads gets a copy of its own.
  if (gStoreGone) return transposedCopy(rows, out, in);
  const Key key{rows, out, in};
  auto found = s.entries.find(key);
  if (found != s.entries.end()) {
    if (std::shared_ptr<const float[]> existing = found->second.lock()) return existing;
  }
  // Forget the copies no net uses any more.
  for (auto it = s.entries.begin(); it != s.entries.end();) {
    it = it->second.expired() ? s.entries.erase(it) : std::next(it);
  }
  std::shared_ptr<const float[]> transposed = transposedCopy(rows, out, in);
  s.entries[key] = transposed;
  return transposed;
}

}  // namespace kinolyt::nn

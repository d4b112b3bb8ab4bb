/*
 * Implements node storage: per-plug values with type defaults, connection maps that decide which
 * array elements exist, and alias lookup. It also holds the key store of animation curves.
 * AnimCurveKeys keeps keys in a time-ordered map plus a lazily rebuilt vector of map iterators for
 * index access, which set and remove mark stale only when the set of key times changes.
 */
#include "platform/maya/node.h"

#include <algorithm>
#include <set>

namespace kinolyt::maya {

// Replacing the value at an existing time keeps every map iterator valid, so only a new time marks
// the index stale.
void AnimCurveKeys::set(std::int64_t ticks, double value) {
  auto [it, inserted] = keys_.insert_or_assign(ticks, value);
  if (inserted) indexValid_ = false;
}

void AnimCurveKeys::buildIndex() const {
  if (indexValid_) return;
  index_.clear();
  index_.reserve(keys_.size());
  for (auto it = keys_.begin(); it != keys_.end(); ++it) index_.push_back(it);
  indexValid_ = true;
}

// index_.at throws std::out_of_range when index is not below size().
std::pair<std::int64_t, double> AnimCurveKeys::at(std::size_t index) const {
  buildIndex();
  return *index_.at(index);
}

// The index is the key's position in time order, found by walking from the first key.
bool AnimCurveKeys::find(std::int64_t ticks, std::size_t& index) const {
  auto it = keys_.find(ticks);
  if (it == keys_.end()) return false;
  index = static_cast<std::size_t>(std::distance(keys_.begin(), it));
  return true;
}

// The index is built before erasing because the erased key's iterator comes from it; afterwards
// every later position shifts down by one.
bool AnimCurveKeys::remove(std::size_t index) {
  if (index >= keys_.size()) return false;
  buildIndex();
  keys_.erase(index_[index]);
  indexValid_ = false;
  return true;
}

// Before the first key and after the last, the curve holds their values; between keys it
// interpolates linearly. With keys 0->1 and 10->3, ticks 5 gives t = 0.5 and 1 + (3 - 1) * 0.5 =
// 2.
double AnimCurveKeys::evaluate(std::int64_t ticks) const {
  if (keys_.empty()) return 0.0;
  auto after = keys_.lower_bound(ticks);
  if (after == keys_.end()) return std::prev(after)->second;
  if (after->first == ticks || after == keys_.begin()) return after->second;
  auto before = std::prev(after);
  double t = static_cast<double>(ticks - before->first) / static_cast<double>(after->first - before->first);
  return before->second + (after->second - before->second) * t;
}

Node::Node(const NodeType* nodeType, std::uint64_t serialNumber) : type(nodeType), serial(serialNumber) {}

Node::~Node() = default;

// An attribute index outside the type's list, with no stored value, reads 0.
double Node::value(PlugKey key) const {
  auto it = values.find(key);
  if (it != values.end()) return it->second;
  if (key.attribute < 0 || key.attribute >= static_cast<int>(type->attributes.size())) return 0.0;
  return type->attributes[key.attribute].defaultValue;
}

bool Node::hasPlug(PlugKey key) const {
  if (key.attribute < 0 || key.attribute >= static_cast<int>(type->attributes.size())) return false;
  const bool array = type->attributes[key.attribute].array;
  if (!array) return key.element < 0;
  if (key.element < 0) return true;  // the array plug itself
  return values.count(key) != 0 || inputs.count(key) != 0 || outputs.count(key) != 0;
}

// Merges element indexes from values, inputs and outputs. Each map is scanned from element 0 of
// the attribute until another attribute starts, and the set drops duplicates and sorts.
std::vector<int> Node::elements(int attribute) const {
  std::set<int> found;
  auto collect = [&](const auto& map) {
    for (auto it = map.lower_bound(PlugKey{attribute, 0}); it != map.end() && it->first.attribute == attribute; ++it) {
      found.insert(it->first.element);
    }
  };
  collect(values);
  collect(inputs);
  collect(outputs);
  return std::vector<int>(found.begin(), found.end());
}

// An output whose destination list is empty does not count as connected.
std::vector<PlugKey> Node::connectedPlugs() const {
  std::set<PlugKey> keys;
  for (const auto& [key, end] : inputs) keys.insert(key);
  for (const auto& [key, ends] : outputs) {
    if (!ends.empty()) keys.insert(key);
  }
  return std::vector<PlugKey>(keys.begin(), keys.end());
}

// Linear scan in the given order, so the first alias given for the plug wins.
const std::string* Node::aliasOf(PlugKey key) const {
  for (const auto& [alias, aliasKey] : aliases) {
    if (aliasKey == key) return &alias;
  }
  return nullptr;
}

}  // namespace kinolyt::maya

#include "platform/fbx/fbx_animation.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/fbx/fbx_scene.h"

namespace kinolyt::fbx {
namespace {

// Attributes of a new key: cubic interpolation, automatic tangents clamped progressively, the
// default tangent weights (one third each, packed as two 16-bit values) and no velocity.
constexpr int32_t kDefaultKeyFlags = int32_t{FbxAnimCurveDef::eInterpolationCubic} | int32_t{FbxAnimCurveDef::eTangentAuto} |
                                     int32_t{FbxAnimCurveDef::eTangentGenericClampProgressive};
constexpr uint32_t kDefaultWeights = 0x0D050D05u;
const float kDefaultKeyData[4] = {0.0f, 0.0f, std::bit_cast<float>(kDefaultWeights), 0.0f};
constexpr int32_t kInterpolationMask = 0x0000000E;
constexpr int32_t kTangentMask = 0x00007F00;

// A double as a float, beyond float range as an infinity.
float narrow(double v) {
  if (v > 3.4028234663852886e38) return std::numeric_limits<float>::infinity();
  if (v < -3.4028234663852886e38) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

bool sameAttr(const FbxAnimCurve::AttrRun& run, int32_t flags, const float data[4]) {
  return run.flags == flags && std::memcmp(run.data, data, sizeof(run.data)) == 0;
}

// Key flags with another interpolation: constant keys have no tangents, the others keep theirs or
// get the default ones.
int32_t withInterpolation(int32_t flags, FbxAnimCurveDef::EInterpolationType interpolation) {
  flags = (flags & ~kInterpolationMask) | (interpolation & kInterpolationMask);
  if (interpolation == FbxAnimCurveDef::eInterpolationConstant) {
    flags &= ~kTangentMask;
  } else if ((flags & kTangentMask) == 0) {
    flags |= kDefaultKeyFlags & kTangentMask;
  }
  return flags;
}

const Element* childOf(const std::vector<Element>& children, const char* name) {
  for (const Element& e : children)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

FbxAnimStack::FbxAnimStack(FbxManager* manager, const char* name)
    : FbxObject(manager, name, "AnimationStack", "AnimStack", ""), Description(this, "Description") {
  extra_.push_back(Element("Properties70"));
}

FbxAnimStack* FbxAnimStack::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxAnimStack>(container, name) : nullptr;
}

FbxTimeSpan FbxAnimStack::GetLocalTimeSpan() const {
  return {FbxTime(FindProperty("LocalStart").GetInt()), FbxTime(FindProperty("LocalStop").GetInt())};
}

void FbxAnimStack::SetLocalTimeSpan(const FbxTimeSpan& span) {
  FindProperty("LocalStart").SetInt(span.GetStart().Get());
  FindProperty("LocalStop").SetInt(span.GetStop().Get());
}

FbxTimeSpan FbxAnimStack::GetReferenceTimeSpan() const {
  return {FbxTime(FindProperty("ReferenceStart").GetInt()), FbxTime(FindProperty("ReferenceStop").GetInt())};
}

void FbxAnimStack::SetReferenceTimeSpan(const FbxTimeSpan& span) {
  FindProperty("ReferenceStart").SetInt(span.GetStart().Get());
  FindProperty("ReferenceStop").SetInt(span.GetStop().Get());
}

FbxAnimLayer::FbxAnimLayer(FbxManager* manager, const char* name)
    : FbxObject(manager, name, "AnimationLayer", "AnimLayer", "") {
  hasPropertyList_ = false;
}

FbxAnimLayer* FbxAnimLayer::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxAnimLayer>(container, name) : nullptr;
}

// ---------------------------------------------------------------------------------------------

FbxAnimCurveNode::FbxAnimCurveNode(FbxManager* manager, const char* name)
    : FbxObject(manager, name, "AnimationCurveNode", "AnimCurveNode", "") {
  extra_.push_back(Element("Properties70"));
}

FbxAnimCurveNode* FbxAnimCurveNode::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxAnimCurveNode>(container, name) : nullptr;
}

unsigned int FbxAnimCurveNode::GetChannelsCount() const {
  unsigned n = 0;
  for (const PropertyEntry& e : properties_)
    if (!e.verbatim && e.name.starts_with("d|")) ++n;
  return n;
}

FbxString FbxAnimCurveNode::GetChannelName(unsigned int channel) const {
  for (const PropertyEntry& e : properties_)
    if (!e.verbatim && e.name.starts_with("d|") && channel-- == 0) return FbxString(e.name.substr(2));
  return FbxString();
}

int FbxAnimCurveNode::GetChannelIndex(const char* name) const {
  if (!name) return -1;
  int i = 0;
  for (const PropertyEntry& e : properties_) {
    if (e.verbatim || !e.name.starts_with("d|")) continue;
    if (std::string_view(e.name).substr(2) == name) return i;
    ++i;
  }
  return -1;
}

bool FbxAnimCurveNode::AddChannel(const char* name, double value) {
  if (!name || GetChannelIndex(name) >= 0) return false;
  setProperty(std::string("d|") + name, "Number", "", "A", {Value::float64(value)});
  return true;
}

double FbxAnimCurveNode::GetChannelValue(unsigned int channel, double fallback) const {
  for (const PropertyEntry& e : properties_)
    if (!e.verbatim && e.name.starts_with("d|") && channel-- == 0)
      return e.values.empty() ? fallback : e.values[0].toDouble(fallback);
  return fallback;
}

FbxAnimCurve* FbxAnimCurveNode::GetCurve(unsigned int channel, unsigned int index) const {
  std::string prop = "d|" + GetChannelName(channel);
  for (const Link& l : srcs_)
    if (l.property == prop)
      if (auto* c = dynamic_cast<FbxAnimCurve*>(l.object))
        if (index-- == 0) return c;
  return nullptr;
}

int FbxAnimCurveNode::GetCurveCount(unsigned int channel) const {
  std::string prop = "d|" + GetChannelName(channel);
  int n = 0;
  for (const Link& l : srcs_)
    if (l.property == prop && dynamic_cast<FbxAnimCurve*>(l.object)) ++n;
  return n;
}

bool FbxAnimCurveNode::ConnectToChannel(FbxAnimCurve* curve, unsigned int channel) {
  if (!curve || channel >= GetChannelsCount()) return false;
  std::string prop = "d|" + GetChannelName(channel);
  return ConnectSrcObject(curve, prop.c_str());
}

FbxAnimCurve* FbxAnimCurveNode::CreateCurve(unsigned int channel) {
  if (channel >= GetChannelsCount()) return nullptr;
  FbxObject* container = scene_ ? static_cast<FbxObject*>(scene_) : this;
  FbxAnimCurve* curve = FbxAnimCurve::Create(container, "");
  curve->SetDefaultValue(GetChannelValue(channel, 0.0));
  ConnectToChannel(curve, channel);
  return curve;
}

// ---------------------------------------------------------------------------------------------
// Curves

FbxAnimCurve::FbxAnimCurve(FbxManager* manager, const char* name)
    : FbxObject(manager, name, "AnimationCurve", "AnimCurve", "") {
  hasPropertyList_ = false;
  dirty_ = true;
}

FbxAnimCurve* FbxAnimCurve::Create(FbxObject* container, const char* name) {
  return container ? container->GetFbxManager()->createObject<FbxAnimCurve>(container, name) : nullptr;
}

void FbxAnimCurve::KeyModifyBegin() {}

void FbxAnimCurve::KeyModifyEnd() { dirty_ = true; }

void FbxAnimCurve::KeyClear() {
  ensureKeys();
  times_.clear();
  values_.clear();
  attrs_.clear();
  dirty_ = true;
}

namespace {

// An element's one value, moved in. A braced list would copy it (the elements of an initializer
// list are const), and a long take's key arrays are hundreds of megabytes.
std::vector<Value> movedIn(Value value) {
  std::vector<Value> values;
  values.push_back(std::move(value));
  return values;
}

// Makes the free room of a large array resident in one call: a key array filled key by key
// otherwise takes a page fault per page, one at a time, which in a virtual machine costs more
// than writing the keys. Nothing happens where the system does not offer it.
template <class T>
void makeRoomResident(std::vector<T>& v) {
  constexpr uintptr_t kPage = 4096;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(v.data() + v.size());
  const uintptr_t end = reinterpret_cast<uintptr_t>(v.data() + v.capacity());
  const uintptr_t first = (begin + kPage - 1) & ~(kPage - 1), last = end & ~(kPage - 1);
  if (last > first + (uintptr_t{1} << 20)) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

}  // namespace

void FbxAnimCurve::KeyReserve(size_t count) {
  ensureKeys();
  times_.reserve(count);
  values_.reserve(count);
  makeRoomResident(times_);
  makeRoomResident(values_);
}

size_t FbxAnimCurve::runOf(size_t key, size_t& firstKeyOfRun) const {
  // Most calls concern the last key: look from the end.
  size_t end = times_.size();
  for (size_t r = attrs_.size(); r-- > 0;) {
    size_t begin = end - attrs_[r].count;
    if (key >= begin) {
      firstKeyOfRun = begin;
      return r;
    }
    end = begin;
  }
  firstKeyOfRun = 0;
  return 0;
}

void FbxAnimCurve::appendAttr(int32_t flags, const float data[4], uint32_t count) {
  if (!attrs_.empty() && sameAttr(attrs_.back(), flags, data)) {
    attrs_.back().count += count;
    return;
  }
  AttrRun run{flags, {data[0], data[1], data[2], data[3]}, count};
  attrs_.push_back(run);
}

void FbxAnimCurve::insertAttr(size_t key, int32_t flags, const float data[4]) {
  // key is the index of the new key; the runs do not count it yet.
  size_t begin = 0;
  for (size_t r = 0; r < attrs_.size(); ++r) {
    size_t end = begin + attrs_[r].count;
    if (key < end || r + 1 == attrs_.size()) {
      if (sameAttr(attrs_[r], flags, data)) {
        ++attrs_[r].count;
        return;
      }
      AttrRun before = attrs_[r], after = attrs_[r];
      before.count = static_cast<uint32_t>(std::min(key, end) - begin);
      after.count -= before.count;
      AttrRun mid{flags, {data[0], data[1], data[2], data[3]}, 1};
      std::vector<AttrRun> repl;
      if (before.count) repl.push_back(before);
      repl.push_back(mid);
      if (after.count) repl.push_back(after);
      attrs_.erase(attrs_.begin() + static_cast<ptrdiff_t>(r));
      attrs_.insert(attrs_.begin() + static_cast<ptrdiff_t>(r), repl.begin(), repl.end());
      return;
    }
    begin = end;
  }
  appendAttr(flags, data);
}

void FbxAnimCurve::setAttr(size_t key, int32_t flags, const float data[4]) {
  size_t first;
  size_t r = runOf(key, first);
  if (r >= attrs_.size() || sameAttr(attrs_[r], flags, data)) return;
  AttrRun before = attrs_[r], after = attrs_[r];
  before.count = static_cast<uint32_t>(key - first);
  after.count = attrs_[r].count - before.count - 1;
  AttrRun mid{flags, {data[0], data[1], data[2], data[3]}, 1};
  std::vector<AttrRun> repl;
  if (before.count) repl.push_back(before);
  repl.push_back(mid);
  if (after.count) repl.push_back(after);
  attrs_.erase(attrs_.begin() + static_cast<ptrdiff_t>(r));
  attrs_.insert(attrs_.begin() + static_cast<ptrdiff_t>(r), repl.begin(), repl.end());
  // Merge with equal neighbours so that runs stay as long as possible.
  for (size_t i = (r > 0 ? r - 1 : 0); i + 1 < attrs_.size() && i <= r + 1;) {
    if (sameAttr(attrs_[i], attrs_[i + 1].flags, attrs_[i + 1].data)) {
      attrs_[i].count += attrs_[i + 1].count;
      attrs_.erase(attrs_.begin() + static_cast<ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
}

int FbxAnimCurve::KeyAdd(FbxTime time, int* lastIndex) {
  ensureKeys();
  int64_t t = time.Get();
  dirty_ = true;
  if (times_.empty() || t > times_.back()) {
    times_.push_back(t);
    values_.push_back(narrow(default_));
    appendAttr(kDefaultKeyFlags, kDefaultKeyData);
    int index = static_cast<int>(times_.size()) - 1;
    if (lastIndex) *lastIndex = index;
    return index;
  }
  auto it = std::lower_bound(times_.begin(), times_.end(), t);
  size_t index = static_cast<size_t>(it - times_.begin());
  if (it != times_.end() && *it == t) {
    if (lastIndex) *lastIndex = static_cast<int>(index);
    return static_cast<int>(index);
  }
  insertAttr(index, kDefaultKeyFlags, kDefaultKeyData);
  times_.insert(it, t);
  values_.insert(values_.begin() + static_cast<ptrdiff_t>(index), narrow(default_));
  if (lastIndex) *lastIndex = static_cast<int>(index);
  return static_cast<int>(index);
}

bool FbxAnimCurve::KeyRemove(int index) {
  ensureKeys();
  if (index < 0 || index >= KeyGetCount()) return false;
  size_t key = static_cast<size_t>(index), first;
  size_t r = runOf(key, first);
  if (--attrs_[r].count == 0) attrs_.erase(attrs_.begin() + static_cast<ptrdiff_t>(r));
  times_.erase(times_.begin() + index);
  values_.erase(values_.begin() + index);
  dirty_ = true;
  return true;
}

void FbxAnimCurve::KeySet(int index, FbxTime time, float value, FbxAnimCurveDef::EInterpolationType interpolation) {
  ensureKeys();
  if (index < 0 || index >= KeyGetCount()) return;
  times_[static_cast<size_t>(index)] = time.Get();
  KeySetValue(index, value);
  KeySetInterpolation(index, interpolation);
}

void FbxAnimCurve::KeySetValue(int index, float value) {
  ensureKeys();
  if (index < 0 || index >= KeyGetCount()) return;
  values_[static_cast<size_t>(index)] = value;
  dirty_ = true;
}

void FbxAnimCurve::KeySetInterpolation(int index, FbxAnimCurveDef::EInterpolationType interpolation) {
  ensureKeys();
  if (index < 0 || index >= KeyGetCount()) return;
  size_t first;
  size_t r = runOf(static_cast<size_t>(index), first);
  setAttr(static_cast<size_t>(index), withInterpolation(attrs_[r].flags, interpolation), attrs_[r].data);
  dirty_ = true;
}

void FbxAnimCurve::KeyAppend(const FbxTime* times, const float* values, size_t count,
                             FbxAnimCurveDef::EInterpolationType interpolation) {
  ensureKeys();
  const int32_t flags = withInterpolation(kDefaultKeyFlags, interpolation);
  size_t k = 0;
  while (k < count) {
    // The keys from k on that each come after the one before, the first after the last key.
    size_t end = k;
    for (int64_t last = times_.empty() ? 0 : times_.back(); end < count; ++end) {
      const int64_t t = times[end].Get();
      if (!(end == k && times_.empty()) && t <= last) break;
      last = t;
    }
    if (end == k) {
      // Not after the last key: placed as KeyAdd places it.
      const int index = KeyAdd(times[k]);
      KeySetValue(index, values[k]);
      KeySetInterpolation(index, interpolation);
      ++k;
      continue;
    }
    for (size_t i = k; i < end; ++i) times_.push_back(times[i].Get());
    values_.insert(values_.end(), values + k, values + end);
    appendAttr(flags, kDefaultKeyData, static_cast<uint32_t>(end - k));
    k = end;
  }
  dirty_ = true;
}

FbxTime FbxAnimCurve::KeyGetTime(int index) const {
  ensureKeys();
  return (index >= 0 && index < KeyGetCount()) ? FbxTime(times_[static_cast<size_t>(index)]) : FbxTime(0);
}

float FbxAnimCurve::KeyGetValue(int index) const {
  ensureKeys();
  return (index >= 0 && index < KeyGetCount()) ? values_[static_cast<size_t>(index)] : 0.0f;
}

int FbxAnimCurve::KeyGetFlags(int index) const {
  ensureKeys();
  if (index < 0 || index >= KeyGetCount()) return 0;
  size_t first;
  return attrs_[runOf(static_cast<size_t>(index), first)].flags;
}

FbxAnimCurveDef::EInterpolationType FbxAnimCurve::KeyGetInterpolation(int index) const {
  int flags = KeyGetFlags(index) & kInterpolationMask;
  if (flags == FbxAnimCurveDef::eInterpolationConstant) return FbxAnimCurveDef::eInterpolationConstant;
  if (flags == FbxAnimCurveDef::eInterpolationLinear) return FbxAnimCurveDef::eInterpolationLinear;
  return FbxAnimCurveDef::eInterpolationCubic;
}

void FbxAnimCurve::finishRead() {
  dirty_ = false;
  decoded_ = false;
}

void FbxAnimCurve::decodeKeys() {
  // Everything is made aside first and taken over at the end, where nothing can fail: memory that
  // runs out on the way leaves the curve and its elements as they were.
  double defaultValue = default_;
  if (const Element* e = childOf(extra_, "Default"); e && !e->values.empty()) defaultValue = e->values[0].toDouble();
  Element* timesElement = nullptr;
  Element* valuesElement = nullptr;
  for (Element& e : extra_) {
    if (e.name == "KeyTime" && !timesElement) timesElement = &e;
    if (e.name == "KeyValueFloat" && !valuesElement) valuesElement = &e;
  }
  // The arrays are taken over rather than copied when they have the kit's element types; values
  // only when they match the times one to one, otherwise the element stays as read, so that
  // writing the curve back unchanged keeps it.
  Value* timesValue = timesElement && !timesElement->values.empty() ? &timesElement->values[0] : nullptr;
  Value* valuesValue = valuesElement && !valuesElement->values.empty() ? &valuesElement->values[0] : nullptr;
  std::vector<int64_t>* takenTimes = timesValue ? timesValue->arrayIf<int64_t>() : nullptr;
  std::vector<int64_t> times;
  if (timesValue && !takenTimes) times = timesValue->toInt64s();
  const size_t keyCount = takenTimes ? takenTimes->size() : times.size();
  std::vector<float>* takenValues = valuesValue ? valuesValue->arrayIf<float>() : nullptr;
  if (takenValues && takenValues->size() != keyCount) takenValues = nullptr;
  std::vector<float> values;
  if (valuesValue && !takenValues) values = valuesValue->toFloats();
  const size_t valueCount = takenValues ? takenValues->size() : values.size();
  if (!takenValues) values.resize(keyCount, narrow(defaultValue));
  // Key attributes: runs of flags with four data words each; missing or short runs take the
  // defaults so that every key has attributes.
  std::vector<AttrRun> attrs;
  const Element* flags = childOf(extra_, "KeyAttrFlags");
  const Element* data = childOf(extra_, "KeyAttrDataFloat");
  const Element* refs = childOf(extra_, "KeyAttrRefCount");
  std::vector<int32_t> f = (flags && !flags->values.empty()) ? flags->values[0].toInt32s() : std::vector<int32_t>{};
  std::vector<float> dd = (data && !data->values.empty()) ? data->values[0].toFloats() : std::vector<float>{};
  std::vector<int32_t> rc = (refs && !refs->values.empty()) ? refs->values[0].toInt32s() : std::vector<int32_t>{};
  size_t covered = 0;
  for (size_t i = 0; i < f.size() && i < rc.size() && covered < keyCount; ++i) {
    if (rc[i] <= 0) continue;
    float words[4];
    for (size_t k = 0; k < 4; ++k) words[k] = (4 * i + k < dd.size()) ? dd[4 * i + k] : kDefaultKeyData[k];
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(static_cast<size_t>(rc[i]), keyCount - covered));
    AttrRun run{f[i], {words[0], words[1], words[2], words[3]}, n};
    attrs.push_back(run);
    covered += n;
  }
  if (covered < keyCount) {
    AttrRun run{kDefaultKeyFlags, {kDefaultKeyData[0], kDefaultKeyData[1], kDefaultKeyData[2], kDefaultKeyData[3]},
                static_cast<uint32_t>(keyCount - covered)};
    attrs.push_back(run);
  }
  // Nothing below allocates.
  times_ = takenTimes ? std::move(*takenTimes) : std::move(times);
  values_ = takenValues ? std::move(*takenValues) : std::move(values);
  attrs_ = std::move(attrs);
  default_ = defaultValue;
  timesTaken_ = takenTimes != nullptr;
  valuesTaken_ = takenValues != nullptr;
  readTimes_ = keyCount;
  readValues_ = valueCount;
  decoded_ = true;
}

bool FbxAnimCurve::keyArraysMatch(size_t& times, size_t& values) const {
  ensureKeys();
  times = readTimes_;
  values = readValues_;
  return readTimes_ == readValues_;
}

// The keys go into the curve's elements for the write: the key times and values are moved there,
// not copied (a take's curves hold hundreds of megabytes), and the curve takes them back from its
// elements when it is next used, as it does with the keys of a file.
void FbxAnimCurve::prepareForWrite() {
  if (!dirty_) {
    // Unchanged: give back the arrays taken when the keys were decoded.
    if (!decoded_) return;
    for (Element& e : extra_) {
      if (e.name == "KeyTime" && timesTaken_ && !e.values.empty())
        if (auto* a = e.values[0].arrayIf<int64_t>()) *a = std::move(times_);
      if (e.name == "KeyValueFloat" && valuesTaken_ && !e.values.empty())
        if (auto* a = e.values[0].arrayIf<float>()) *a = std::move(values_);
    }
    decoded_ = false;
    timesTaken_ = valuesTaken_ = false;
    return;
  }
  ensureKeys();
  // The new elements are made in full first, with empty stand-ins for what moves into them (the
  // keys and the elements kept), so memory that runs out on the way leaves the curve as it was.
  std::vector<int32_t> flags, refs;
  std::vector<float> data;
  for (const AttrRun& r : attrs_) {
    if (!flags.empty() && flags.back() == r.flags && std::memcmp(&data[data.size() - 4], r.data, sizeof(r.data)) == 0) {
      refs.back() += static_cast<int32_t>(r.count);
      continue;
    }
    flags.push_back(r.flags);
    data.insert(data.end(), r.data, r.data + 4);
    refs.push_back(static_cast<int32_t>(r.count));
  }
  auto kept = [](const Element& e) {
    return e.name != "Default" && e.name != "KeyVer" && e.name != "KeyTime" && e.name != "KeyValueFloat" &&
           e.name != "KeyAttrFlags" && e.name != "KeyAttrDataFloat" && e.name != "KeyAttrRefCount";
  };
  constexpr size_t kKeyElements = 7;
  const size_t keptCount = static_cast<size_t>(std::count_if(extra_.begin(), extra_.end(), kept));
  std::vector<Element> next;
  next.reserve(kKeyElements + keptCount);
  next.emplace_back("Default", std::vector<Value>{Value::float64(default_)});
  next.emplace_back("KeyVer", std::vector<Value>{Value::int32(4008)});
  Element& keyTimes = next.emplace_back("KeyTime", std::vector<Value>(1));
  Element& keyValues = next.emplace_back("KeyValueFloat", std::vector<Value>(1));
  next.emplace_back("KeyAttrFlags", movedIn(Value::int32Array(std::move(flags))));
  next.emplace_back("KeyAttrDataFloat", movedIn(Value::float32Array(std::move(data))));
  next.emplace_back("KeyAttrRefCount", movedIn(Value::int32Array(std::move(refs))));
  next.resize(kKeyElements + keptCount);  // empty slots for the elements kept, within the room made
  // Nothing below allocates.
  static_assert(std::is_nothrow_move_assignable_v<Element>);
  size_t slot = kKeyElements;
  for (Element& e : extra_)
    if (kept(e)) next[slot++] = std::move(e);
  readTimes_ = readValues_ = times_.size();
  keyTimes.values[0] = Value::int64Array(std::move(times_));
  keyValues.values[0] = Value::float32Array(std::move(values_));
  times_.clear();
  values_.clear();
  timesTaken_ = valuesTaken_ = false;
  extra_.swap(next);
  dirty_ = false;
  decoded_ = false;
}

}  // namespace kinolyt::fbx

// Builds the document of a scene. A scene read from a file is written in the order and with the
// elements of that file; a new scene gets the sections that readers expect, global settings
// written out in full (Y up, centimetres, time mode), and time spans taken from its keys.
#include <algorithm>
#include <cmath>
#include <map>
#include <type_traits>
#include <unordered_set>

#include "platform/fbx/fbx_animation.h"
#include "platform/fbx/fbx_ascii_format.h"
#include "platform/fbx/fbx_io.h"
#include "platform/fbx/fbx_node.h"

namespace kinolyt::fbx {

// Large arrays of the scene's objects lent to a document for one write instead of copied. While
// the document is built, each goes in as an empty stand-in and the pair is noted: nothing moves
// while a step of the build can still fail, so a build that runs out of memory leaves the scene
// as it was and no note is ever followed into a value that went with the unwinding. Once the whole
// document stands, lend() moves the arrays in; they go home when this object goes (declare it after
// the document), however the write ends.
class LentArrays {
 public:
  static constexpr size_t kMinElements = 1024;

  LentArrays() = default;
  LentArrays(const LentArrays&) = delete;
  LentArrays& operator=(const LentArrays&) = delete;
  ~LentArrays() { giveBack(); }

  // Whether a value goes into the document as a stand-in: a large array not noted yet (a section
  // that a file has twice is built twice, and its second build gets copies).
  bool lendable(const Value& home) const { return home.arraySize() >= kMinElements && !homes_.contains(&home); }
  void note(Value* home, Value* standIn) {
    homes_.insert(home);
    pairs_.emplace_back(home, standIn);
  }
  void lend() noexcept {
    for (auto& [home, standIn] : pairs_) *standIn = std::move(*home);
    lent_ = true;
  }
  void giveBack() noexcept {
    if (!lent_) return;
    for (auto& [home, standIn] : pairs_) *home = std::move(*standIn);
    lent_ = false;
  }

 private:
  static_assert(std::is_nothrow_move_assignable_v<Value>, "lending and giving back must not fail half-way");
  std::vector<std::pair<Value*, Value*>> pairs_;
  std::unordered_set<const Value*> homes_;
  bool lent_ = false;
};

class SceneWriter {
 public:
  SceneWriter(FbxScene& scene, uint32_t version, LentArrays* lent = nullptr)
      : scene_(scene), version_(version), lent_(lent) {}

  Document run() {
    Document doc;
    build(doc);
    return doc;
  }

  void build(Document& doc) {
    // Filling the time spans reads keys, which decodes curves read from the file; each object
    // brings its keys and other own data into its elements only when its element is built (see
    // objects()), so no step here can leave an element without what it holds.
    fillTimeSpans();
    doc.version = version_;
    if (scene_.fileSections().empty()) {
      if (!scene_.GetGlobalSettings().timeModeChosen()) fillTimeMode();
      doc.roots.push_back(headerExtension());
      doc.roots.emplace_back("FileId", std::vector<Value>{Value::raw(std::string(
                                           "\x28\xb3\x2a\xeb\xb6\x24\xcc\xc2\xbf\xc8\xb0\x2a\xa9\x2b\xfc\xf1", 16))});
      doc.roots.emplace_back("CreationTime", std::vector<Value>{Value::string("1970-01-01 10:00:00:000")});
      doc.roots.emplace_back("Creator", std::vector<Value>{Value::string(kCreator)});
      doc.roots.push_back(globalSettings());
      doc.roots.push_back(documents());
      doc.roots.emplace_back("References");
      doc.roots.push_back(definitions(nullptr));
      doc.roots.push_back(objects());
      doc.roots.push_back(connections());
      doc.roots.push_back(takes());
      return;
    }
    bool haveGlobal = false, haveDefinitions = false, haveObjects = false, haveConnections = false;
    for (const Element& e : scene_.fileSections()) {
      if (e.name == "GlobalSettings" && e.values.empty() && e.children.empty()) {
        doc.roots.push_back(globalSettings());
        haveGlobal = true;
      } else if (e.name == "Objects" && e.values.empty() && e.children.empty()) {
        doc.roots.push_back(objects());
        haveObjects = true;
      } else if (e.name == "Connections" && e.values.empty() && e.children.empty()) {
        doc.roots.push_back(connections());
        haveConnections = true;
      } else if (e.name == "Definitions") {
        doc.roots.push_back(definitions(&e));
        haveDefinitions = true;
      } else if (e.name == "FBXHeaderExtension") {
        Element h = e;
        for (Element& c : h.children)
          if (c.name == "FBXVersion") c.values = {Value::int32(static_cast<int32_t>(version_))};
        doc.roots.push_back(std::move(h));
      } else {
        doc.roots.push_back(e);
      }
    }
    if (!haveGlobal) doc.roots.push_back(globalSettings());
    if (!haveDefinitions) doc.roots.push_back(definitions(nullptr));
    if (!haveObjects) doc.roots.push_back(objects());
    if (!haveConnections) doc.roots.push_back(connections());
  }

 private:
  static constexpr const char* kCreator = kKitCreator;

  bool written(const FbxObject* o) const {
    return o && o->GetScene() == &scene_ && o->GetUniqueID() != 0 && !o->isVerbatim() &&
           o != &scene_.GetGlobalSettings();
  }

  static Element propertyList(const FbxObject& o) {
    Element list("Properties70");
    list.children.reserve(static_cast<size_t>(o.GetPropertyCount()));
    for (int i = 0; i < o.GetPropertyCount(); ++i) {
      const PropertyEntry& p = o.GetPropertyEntry(i);
      if (p.verbatim) {
        list.children.emplace_back(p.verbatimName, p.values);
        continue;
      }
      Element& e = list.children.emplace_back("P");
      e.values.reserve(4 + p.values.size());
      e.values.push_back(Value::string(p.name));
      e.values.push_back(Value::string(p.type));
      e.values.push_back(Value::string(p.label));
      e.values.push_back(Value::string(p.flags));
      e.values.insert(e.values.end(), p.values.begin(), p.values.end());
    }
    return list;
  }

  // A copy of an object's element for the document; when lending, its large arrays go in as
  // stand-ins (see LentArrays).
  Element copyOf(Element& c) {
    if (lent_ == nullptr) return c;
    Element out(c.name);
    out.block = c.block;
    out.values.reserve(c.values.size());
    // The values keep their storage from here on (moving an element moves its values' storage),
    // so the stand-ins noted stay where they are until the document goes.
    for (Value& v : c.values) {
      if (lent_->lendable(v)) {
        lent_->note(&v, &out.values.emplace_back());
      } else {
        out.values.push_back(v);
      }
    }
    out.children.reserve(c.children.size());
    for (Element& child : c.children) out.children.push_back(copyOf(child));
    return out;
  }

  void addChildren(Element& out, FbxObject& o) {
    bool placed = false;
    out.children.reserve(o.extraElements().size() + 1);
    for (Element& c : o.extraElements()) {
      if (c.name == "Properties70" && c.values.empty() && c.children.empty() && !placed) {
        out.children.push_back(propertyList(o));
        placed = true;
      } else {
        out.children.push_back(copyOf(c));
      }
    }
    if (!placed && o.GetPropertyCount() > 0) out.children.push_back(propertyList(o));
  }

  Element objects() {
    Element out("Objects");
    for (FbxObject* o : scene_.members()) {
      if (o->isVerbatim() && o->GetScene() == &scene_) {
        out.children.emplace_back(o->elementName(), o->extraHeaderValues());
        out.children.back().children = o->extraElements();
        out.children.back().block = o->elementBlock();
        continue;
      }
      if (!written(o)) continue;
      o->prepareForWrite();
      Element& e = out.children.emplace_back(o->elementName());
      e.block = o->elementBlock();
      std::string full = o->GetName();
      if (o->hasNameSeparator()) {
        full += ascii::kNameSeparator;
        full += o->nameClass();
      }
      e.values = {Value::int64(o->GetUniqueID()), Value::string(std::move(full)), Value::string(o->subClass())};
      e.values.insert(e.values.end(), o->extraHeaderValues().begin(), o->extraHeaderValues().end());
      addChildren(e, *o);
    }
    return out;
  }

  Element connections() {
    std::vector<std::pair<uint64_t, Element>> all;
    auto collect = [&](const FbxObject* dst) {
      for (const FbxObject::Link& l : dst->srcLinks()) {
        if (!written(l.object)) continue;
        Element c("C");
        if (l.property.empty()) {
          c.values = {Value::string("OO"), Value::int64(l.object->GetUniqueID()), Value::int64(dst->GetUniqueID())};
        } else {
          c.values = {Value::string("OP"), Value::int64(l.object->GetUniqueID()), Value::int64(dst->GetUniqueID()),
                      Value::string(l.property)};
        }
        all.emplace_back(l.order, std::move(c));
      }
    };
    for (FbxObject* o : scene_.members())
      if (written(o) || o == scene_.GetRootNode()) collect(o);
    for (const auto& u : scene_.unresolvedConnections()) all.push_back(u);
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Element out("Connections");
    out.children.reserve(all.size());
    for (auto& c : all) out.children.push_back(std::move(c.second));
    return out;
  }

  Element globalSettings() {
    FbxGlobalSettings& gs = scene_.GetGlobalSettings();
    Element out("GlobalSettings", gs.extraHeaderValues());
    if (gs.extraElements().empty()) {
      out.add("Version", {Value::int32(1000)});
      out.children.push_back(propertyList(gs));
    } else {
      addChildren(out, gs);
    }
    return out;
  }

  Element headerExtension() {
    Element h("FBXHeaderExtension");
    h.add("FBXHeaderVersion", {Value::int32(1003)});
    h.add("FBXVersion", {Value::int32(static_cast<int32_t>(version_))});
    h.add("EncryptionType", {Value::int32(0)});
    Element& ts = h.add("CreationTimeStamp");
    for (auto [name, v] : std::initializer_list<std::pair<const char*, int>>{
             {"Version", 1000}, {"Year", 1970}, {"Month", 1}, {"Day", 1}, {"Hour", 10}, {"Minute", 0}, {"Second", 0},
             {"Millisecond", 0}})
      ts.add(name, {Value::int32(v)});
    h.add("Creator", {Value::string(kCreator)});
    return h;
  }

  Element documents() {
    Element d("Documents");
    d.add("Count", {Value::int32(1)});
    Element& doc = d.add("Document", {Value::int64(scene_.GetUniqueID()), Value::string(scene_.GetName()),
                                      Value::string("Scene")});
    Element& props = doc.add("Properties70");
    props.add("P", {Value::string("SourceObject"), Value::string("object"), Value::string(""), Value::string("")});
    std::string active;
    if (auto* stack = scene_.GetSrcObject<FbxAnimStack>(0)) active = stack->GetName();
    props.add("P", {Value::string("ActiveAnimStackName"), Value::string("KString"), Value::string(""),
                    Value::string(""), Value::string(active)});
    doc.add("RootNode", {Value::int64(0)});
    return d;
  }

  Element definitions(const Element* original) {
    std::map<std::string, int32_t> counts;
    std::vector<std::string> order;
    auto count = [&](const std::string& type) {
      if (!counts.count(type)) order.push_back(type);
      ++counts[type];
    };
    count("GlobalSettings");
    for (FbxObject* o : scene_.members())
      if (written(o) || (o->isVerbatim() && o->GetScene() == &scene_)) count(o->elementName());
    Element out = original ? *original : Element("Definitions");
    if (!original) {
      out.add("Version", {Value::int32(100)});
      out.add("Count", {Value::int32(0)});
    }
    int32_t total = 0;
    std::map<std::string, bool> listed;
    for (Element& type : out.children) {
      if (type.name != "ObjectType" || type.values.empty()) continue;
      std::string name(type.values[0].text());
      listed[name] = true;
      int32_t n = counts.count(name) ? counts[name] : 0;
      auto read = scene_.readCounts().find(name);
      bool unchanged = original && (name == "GlobalSettings" || (read != scene_.readCounts().end() && read->second == n) ||
                                    (read == scene_.readCounts().end() && n == 0));
      for (Element& c : type.children) {
        if (c.name != "Count") continue;
        // A count the file had and that still holds is kept as it was.
        if (unchanged && !c.values.empty()) n = static_cast<int32_t>(c.values[0].toInt64());
        c.values = {Value::int32(n)};
      }
      total += n;
    }
    for (const std::string& name : order) {
      if (listed[name]) continue;
      Element& type = out.add("ObjectType", {Value::string(name)});
      type.add("Count", {Value::int32(counts[name])});
      total += counts[name];
    }
    bool changed = false;
    for (const auto& [name, n] : counts) {
      auto read = scene_.readCounts().find(name);
      if (name != "GlobalSettings" && (read == scene_.readCounts().end() ? n != 0 : read->second != n)) changed = true;
    }
    for (Element& c : out.children)
      if (c.name == "Count" && (!original || changed || c.values.empty())) c.values = {Value::int32(total)};
    return out;
  }

  Element takes() {
    Element t("Takes");
    t.add("Current", {Value::string("")});
    for (FbxObject* o : scene_.members()) {
      auto* stack = dynamic_cast<FbxAnimStack*>(o);
      if (!stack || !written(stack)) continue;
      Element& take = t.add("Take", {Value::string(stack->GetName())});
      take.add("FileName", {Value::string(std::string(stack->GetName()) + ".tak")});
      FbxTimeSpan local = stack->GetLocalTimeSpan(), ref = stack->GetReferenceTimeSpan();
      take.add("LocalTime", {Value::int64(local.GetStart().Get()), Value::int64(local.GetStop().Get())});
      take.add("ReferenceTime", {Value::int64(ref.GetStart().Get()), Value::int64(ref.GetStop().Get())});
    }
    return t;
  }

  static void keyRange(const FbxAnimStack& stack, bool& has, int64_t& lo, int64_t& hi) {
    for (int l = 0; l < stack.GetSrcObjectCount<FbxAnimLayer>(); ++l) {
      FbxAnimLayer* layer = stack.GetSrcObject<FbxAnimLayer>(l);
      for (int n = 0; n < layer->GetSrcObjectCount<FbxAnimCurveNode>(); ++n) {
        FbxAnimCurveNode* cn = layer->GetSrcObject<FbxAnimCurveNode>(n);
        for (int c = 0; c < cn->GetSrcObjectCount<FbxAnimCurve>(); ++c) {
          FbxAnimCurve* curve = cn->GetSrcObject<FbxAnimCurve>(c);
          int k = curve->KeyGetCount();
          if (k == 0) continue;
          int64_t a = curve->KeyGetTime(0).Get(), b = curve->KeyGetTime(k - 1).Get();
          lo = has ? std::min(lo, a) : a;
          hi = has ? std::max(hi, b) : b;
          has = true;
        }
      }
    }
  }

  // Stacks without a time span get the span of their keys, and the scene's timeline the span of
  // all stacks, so that readers do not have to guess the range of the animation.
  void fillTimeSpans() {
    bool anyKeys = false;
    int64_t sceneMin = 0, sceneMax = 0;
    for (FbxObject* o : scene_.members()) {
      auto* stack = dynamic_cast<FbxAnimStack*>(o);
      if (!stack) continue;
      bool has = false;
      int64_t lo = 0, hi = 0;
      FbxTimeSpan span = stack->GetLocalTimeSpan();
      if (span.GetStart().Get() != 0 || span.GetStop().Get() != 0) {
        lo = span.GetStart().Get();
        hi = span.GetStop().Get();
        has = true;
      } else {
        keyRange(*stack, has, lo, hi);
        if (has) {
          stack->SetLocalTimeSpan(FbxTimeSpan(lo, hi));
          if (stack->GetReferenceTimeSpan().GetStop().Get() == 0) stack->SetReferenceTimeSpan(FbxTimeSpan(lo, hi));
        }
      }
      if (has) {
        sceneMin = anyKeys ? std::min(sceneMin, lo) : lo;
        sceneMax = anyKeys ? std::max(sceneMax, hi) : hi;
        anyKeys = true;
      }
    }
    FbxGlobalSettings& gs = scene_.GetGlobalSettings();
    FbxTimeSpan timeline;
    gs.GetTimelineDefaultTimeSpan(timeline);
    if (anyKeys && timeline.GetStart().Get() == 0 && timeline.GetStop().Get() == 0)
      gs.SetTimelineDefaultTimeSpan(FbxTimeSpan(sceneMin, sceneMax));
  }

  // The smallest step between two successive keys of any curve of any stack, in ticks; 0 when no
  // curve has two keys.
  int64_t smallestKeyStep() const {
    int64_t step = 0;
    for (FbxObject* o : scene_.members()) {
      auto* curve = dynamic_cast<FbxAnimCurve*>(o);
      if (!curve) continue;
      const int n = curve->KeyGetCount();
      int64_t previous = n > 0 ? curve->KeyGetTime(0).Get() : 0;
      for (int k = 1; k < n; ++k) {
        const int64_t t = curve->KeyGetTime(k).Get();
        if (t > previous && (step == 0 || t - previous < step)) step = t - previous;
        previous = t;
      }
    }
    return step;
  }

  // The time mode of the keys' rate: the standard mode whose frame is the keys' step (within a
  // millionth, as key times are rounded to ticks), else a custom rate of one frame per step. Left
  // as it is when there is no step (no curve with two keys).
  void fillTimeMode() {
    const int64_t step = smallestKeyStep();
    if (step <= 0) return;
    const double fps = static_cast<double>(FbxTime::kTicksPerSecond) / static_cast<double>(step);
    FbxGlobalSettings& gs = scene_.GetGlobalSettings();
    const FbxTime::EMode mode = FbxTime::ConvertFrameRateToTimeMode(fps);
    gs.FindProperty("TimeMode").SetInt(mode);
    if (mode == FbxTime::eCustom) gs.FindProperty("CustomFrameRate").SetDouble(fps);
  }

  FbxScene& scene_;
  uint32_t version_;
  LentArrays* lent_;
};

uint32_t sceneFileVersion(const FbxScene& scene) {
  uint32_t v = scene.fileVersion();
  return v >= 7100 && v <= 7700 ? v : 7400;
}

Document writeScene(FbxScene& scene, uint32_t version) {
  return SceneWriter(scene, version ? version : sceneFileVersion(scene)).run();
}

namespace {

// Builds the document of a scene with its large arrays lent, lets `check` see it, and hands it to
// `write` in the file version to write. Memory that runs out anywhere on the way unwinds with the
// scene as it was.
ReadResult writeSceneDocument(FbxScene& scene, const WriteOptions& options,
                              const std::function<std::string(const Document&)>& check,
                              const std::function<ReadResult(const Document&, const WriteOptions&)>& write) {
  const uint32_t version = options.version ? options.version : sceneFileVersion(scene);
  Document doc;
  LentArrays lent;  // after the document: the arrays go home before it goes
  SceneWriter(scene, version, &lent).build(doc);
  lent.lend();
  if (check) {
    std::string problem = check(doc);
    if (!problem.empty()) return {false, std::move(problem)};
  }
  WriteOptions written = options;
  written.version = version;
  return write(doc, written);
}

}  // namespace

ReadResult writeSceneFile(FbxScene& scene, const std::string& path, const WriteOptions& options,
                          const std::function<std::string(const Document&)>& check) {
  return writeSceneDocument(scene, options, check, [&](const Document& doc, const WriteOptions& written) {
    return writeDocumentFile(doc, path, written);
  });
}

ReadResult writeSceneFile(FbxScene& scene, int fd, const WriteOptions& options,
                          const std::function<std::string(const Document&)>& check) {
  return writeSceneDocument(scene, options, check, [&](const Document& doc, const WriteOptions& written) {
    return writeDocumentFile(doc, fd, written);
  });
}

}  // namespace kinolyt::fbx

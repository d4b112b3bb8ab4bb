/*
 * Evaluates the nodes' world positions with the transform channels set to their key values at a
 * given tick. sceneNodes lists the nodes under the root breadth-first, fullKeyTimes finds the
 * ticks that every transform curve of a layer keys, and kitWorldPositions writes those key values
 * into the Lcl properties, reads the global translations, and then restores the old values.
 */
#include "tests/platform/fbx/scene_positions.h"

#include <algorithm>

namespace kinolyt::fbx::test {

namespace {

constexpr const char* kTransformProperties[] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
constexpr const char* kChannels[] = {"X", "Y", "Z"};

// Calls f(node, property, channel index, curve) for every transform curve of the layer.
template <typename F>
void forEachTransformCurve(FbxScene* scene, FbxAnimLayer* layer, F f) {
  // A null layer, used for the rest pose, visits no curves, so the callers see no key times and
  // unchanged properties.
  if (!layer) return;
  for (FbxNode* n : sceneNodes(scene))
    for (const char* p : kTransformProperties) {
      FbxProperty property = n->FindProperty(p);
      for (int c = 0; c < 3; ++c)
        if (FbxAnimCurve* curve = property.GetCurve(layer, kChannels[c])) f(n, property, c, curve);
    }
}

// Matches the exact tick with no interpolation; -1 means the curve has no key there.
int keyAt(const FbxAnimCurve* curve, int64_t ticks) {
  for (int k = 0; k < curve->KeyGetCount(); ++k)
    if (curve->KeyGetTime(k).Get() == ticks) return k;
  return -1;
}

}  // namespace

std::vector<FbxNode*> sceneNodes(FbxScene* scene) {
  std::vector<FbxNode*> out;
  // Indexes rather than iterates, because the queue grows while it is walked; the root itself is
  // never added to out.
  std::vector<FbxNode*> queue{scene->GetRootNode()};
  for (size_t q = 0; q < queue.size(); ++q)
    for (int i = 0; i < queue[q]->GetChildCount(); ++i) {
      out.push_back(queue[q]->GetChild(i));
      queue.push_back(queue[q]->GetChild(i));
    }
  return out;
}

std::vector<int64_t> fullKeyTimes(FbxScene* scene, FbxAnimLayer* layer) {
  std::vector<int64_t> times;
  bool first = true;
  forEachTransformCurve(scene, layer, [&](FbxNode*, FbxProperty&, int, FbxAnimCurve* curve) {
    std::vector<int64_t> mine;
    for (int k = 0; k < curve->KeyGetCount(); ++k) mine.push_back(curve->KeyGetTime(k).Get());
    if (first) {
      times = mine;
      first = false;
      return;
    }
    std::vector<int64_t> both;
    // set_intersection needs sorted ranges, so it relies on each curve's keys being in time order.
    // For example, {0, 40} and {0, 20, 40} leave {0, 40}.
    std::set_intersection(times.begin(), times.end(), mine.begin(), mine.end(), std::back_inserter(both));
    times = both;
  });
  return times;
}

std::optional<Positions> kitWorldPositions(FbxScene* scene, FbxAnimLayer* layer, int64_t ticks) {
  struct Saved {
    FbxProperty property;
    FbxDouble3 value;
  };
  std::vector<Saved> saved;
  bool complete = true;
  forEachTransformCurve(scene, layer, [&](FbxNode*, FbxProperty& property, int channel, FbxAnimCurve* curve) {
    int k = keyAt(curve, ticks);
    // Other curves are still applied and saved, so the restore below covers them even when no
    // positions are returned.
    if (k < 0) {
      complete = false;
      return;
    }
    FbxDouble3 v = property.GetDouble3();
    saved.push_back({property, v});
    v[channel] = curve->KeyGetValue(k);
    property.SetDouble3(v);
  });
  std::optional<Positions> out;
  if (complete) {
    out.emplace();
    for (FbxNode* n : sceneNodes(scene)) (*out)[n->GetName()] = n->EvaluateGlobalTransform().GetT();
  }
  // Restore in reverse order, so each property gets its value from before the first change.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) it->property.SetDouble3(it->value);
  return out;
}

}  // namespace kinolyt::fbx::test

/*
 * Test helpers that put animation curves into the current scene, each connected to a plug and
 * filled with keys given in frames of the current UI unit. addTransformCurves and addWeightCurves
 * resolve plugs by name on a node and pass each one to addAnimCurve. A curve that cannot be
 * created becomes a null object in the returned list, so list positions always match the requested
 * attributes.
 */
#include "platform/maya/testing/anim_curves.h"

#include "platform/maya/MTime.h"
#include "platform/maya/scene.h"

namespace kinolyt::maya::testing {

MObject addAnimCurve(const MPlug& plug, MFnAnimCurve::AnimCurveType type, const std::string& name, const Keys& keys) {
  MFnAnimCurve curve;
  MStatus status;
  MObject node = curve.create(plug, type, nullptr, &status);
  // Creation failure returns a null object before renaming or keying, so no half-built curve is
  // returned.
  if (!status) return MObject();
  if (!name.empty()) curve.setName(MString(name));
  // Frames are read in the current UI unit, so the same keys land at different times once the unit
  // changes.
  for (const auto& [frame, value] : keys) curve.addKeyframe(MTime(frame, MTime::uiUnit()), value);
  return node;
}

std::vector<MObject> addTransformCurves(const MObject& node, bool translation, bool rotation, const Keys& keys) {
  Scene& scene = Scene::current();
  std::vector<MObject> curves;
  if (translation) {
    for (const char* attribute : {"translateX", "translateY", "translateZ"}) {
      curves.push_back(addAnimCurve(scene.plug(node, attribute), MFnAnimCurve::kAnimCurveTL, {}, keys));
    }
  }
  if (rotation) {
    for (const char* attribute : {"rotateX", "rotateY", "rotateZ"}) {
      curves.push_back(addAnimCurve(scene.plug(node, attribute), MFnAnimCurve::kAnimCurveTA, {}, keys));
    }
  }
  return curves;
}

std::vector<MObject> addWeightCurves(const MObject& blendShape, const std::vector<std::string>& targets,
                                     const Keys& keys) {
  Scene& scene = Scene::current();
  std::vector<MObject> curves;
  for (const std::string& target : targets) {
    // Targets go through scene.plug, which also accepts aliases, so a target may be an aliased
    // weight element.
    curves.push_back(addAnimCurve(scene.plug(blendShape, target), MFnAnimCurve::kAnimCurveTU, {}, keys));
  }
  return curves;
}

}  // namespace kinolyt::maya::testing

// Animation curves already in a scene, as earlier takes leave them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MObject.h"
#include "platform/maya/MPlug.h"

namespace kinolyt::maya::testing {

// (frame in the UI unit, value) pairs.
using Keys = std::vector<std::pair<double, double>>;

// A curve feeding `plug`, named `name` (empty: "<node>_<attribute>"; the host may alter a taken
// name), with the keys. Null when the plug cannot take a curve.
MObject addAnimCurve(const MPlug& plug, MFnAnimCurve::AnimCurveType type, const std::string& name = {},
                     const Keys& keys = {{1, 0}});

// Time-to-linear curves on translateX/Y/Z and time-to-angular curves on rotateX/Y/Z of a
// transform or joint. Returns the curves (translations first) of the chosen parts.
std::vector<MObject> addTransformCurves(const MObject& node, bool translation, bool rotation, const Keys& keys = {{1, 0}});

// Time-to-unitless curves on the named targets of a blend-shape node, named "<node>_<target>".
std::vector<MObject> addWeightCurves(const MObject& blendShape, const std::vector<std::string>& targets,
                                     const Keys& keys = {{1, 0}});

}  // namespace kinolyt::maya::testing
